// The backup upload in volumes against the fake cloud, which keeps each accepted volume
// by its name: real zip archives, real Info-ZIP volumes, the follow-up schedules in the
// test installation's DADOS.
#include "CloudClientFixture.h"

#include <filesystem>
#include <functional>
#include <iomanip>
#include <random>
#include <set>

#include "ObservaPasta.h"
#include "TempFolder.h"
#include "UmaskDoEscopo.h"
#include "ZipWriter.h"
#include "maintenance/VolumesZip.h"
#include "platform/Paths.h"
#include "platform/Encoding.h"
#include "platform/Process.h"
#include "platform/TextCase.h"

namespace fs = std::filesystem;

namespace {

// Bytes that do not pack, so that a backup of n bytes makes volumes of about n bytes.
std::string Aleatorios(std::size_t tamanho, unsigned semente = 7) {
    std::mt19937 gerador(semente);
    std::string bytes(tamanho, '\0');
    for (char& c : bytes) c = static_cast<char>(gerador() & 0xFF);
    return bytes;
}

struct Envio {
    std::string nome;
    long long parte = 0, total = 0;
};

class BackupNuvemTest : public CloudClientFixture {
protected:
    BackupNuvemTest() { cloud.StoreBackupVolumes([this](const fakes::CloudCall& call) { return aceita(call); }); }

    // A backup archive as the backup run writes it: DADOS.FBK in a zip.
    std::string Backup(const std::string& nome, const std::string& fbk) {
        const fs::path zip = pasta.path() / (nome + ".zip");
        testsupport::WriteZip(zip, {{"DADOS.FBK", fbk}});
        return zip.string();
    }
    bool Envia(const std::string& arquivo) { return Cliente()->EnviaBackupNuvemParticionado(arquivo); }
    // A backup of archive kind 2: DADOS.FBK split by Info-ZIP into volumes of `kb` KB, as
    // the backup run writes them; its last volume NOME.zip. With zip64, in the form
    // Info-ZIP gives a backup past 4 GB (zip64 sizes and end records).
    std::string Conjunto(const std::string& nome, const std::string& fbk, int kb, bool zip64 = false) {
        const fs::path origem = pasta.path() / (nome + ".origem") / "DADOS.FBK";
        testsupport::WriteFile(origem, fbk);
        const fs::path zip = pasta.path() / nome / (nome + ".zip");
        fs::create_directories(zip.parent_path());
        std::vector<std::string> argumentos = {"-q", "-j", "-s", std::to_string(kb) + "k", zip.string(), origem.string()};
        if (zip64) argumentos.insert(argumentos.begin(), "-fz");
        EXPECT_EQ(platform::RunProcess("zip", argumentos, {}), 0);
        return zip.string();
    }
    // Sends the backup and then every later volume its calls schedule, as the executor
    // would; whether every call succeeded.
    bool EnviaTudo(const std::string& backup) {
        std::size_t enviados = Agendados().size();
        if (!Envia(backup)) return false;
        for (; Agendados().size() > enviados; ++enviados)
            if (!Envia(Agendados()[enviados])) return false;
        return true;
    }

    fs::path PastaEnvio() const { return install.ExecFolder() / "Temp" / "BackupNuvem"; }
    // The upload folders that exist.
    std::vector<fs::path> Pastas() const {
        std::vector<fs::path> pastas;
        std::error_code erro;
        for (const auto& entrada : fs::directory_iterator(PastaEnvio(), erro)) pastas.push_back(entrada.path());
        return pastas;
    }
    std::vector<Envio> Envios() const {
        std::vector<Envio> envios;
        for (const auto& call : cloud.Calls())
            envios.push_back({call.Param("NOME").Text(), std::stoll(call.Param("PARTE").Text()),
                              std::stoll(call.Param("TOTAL").Text())});
        return envios;
    }
    // A volume below the program folder as its schedule names it: relative to that folder.
    std::string NoPrograma(const fs::path& volume) const { return volume.lexically_relative(install.ExecFolder()).string(); }
    // The ARQUIVO of every upload schedule of a later volume, in the order registered.
    std::vector<std::string> Agendados() {
        const auto query = Abre(
            "SELECT p.VSTRING FROM TAREFA_AGENDAMENTO agd JOIN TAREFA tar ON tar.ID_TAREFA = agd.ID_TAREFA "
            "JOIN TAREFA_AGENDAMENTO_PARAMETRO p ON p.ID_AGENDAMENTO = agd.ID_AGENDAMENTO "
            "WHERE tar.TIPO = 'ttaBackup' AND agd.COMANDO = 'cmdBackupEnviarNuvem' AND agd.TIPO = 'tagUnico' "
            "AND agd.EXECUCAO IS NULL AND p.NOME = 'ARQUIVO' ORDER BY agd.ID_AGENDAMENTO");
        std::vector<std::string> arquivos;
        for (; !query->Eof(); query->Next()) arquivos.push_back(query->Fields(0).AsString());
        return arquivos;
    }
    bool NoLog(const std::string& linha) const { return LogNovo().find(linha) != std::string::npos; }
    // What a first call records beside a set it wrote (NAMEP.crc: each volume's name, size
    // and CRC-32), for a set the test lays out itself.
    static void RegistraConjunto(const fs::path& zip) {
        std::vector<fs::path> conjunto;
        for (const std::string& volume : volumes::Volumes(zip.string())) conjunto.emplace_back(volume);
        conjunto.push_back(zip);
        testsupport::WriteVolumeRecord(fs::path(zip).replace_extension(".crc"), conjunto);
    }

    // The volumes the cloud keeps, joined in their order (.z01, .z02 ... then .zip) and
    // read by Info-ZIP's unzip as the one archive they make: the DADOS.FBK inside the
    // packed archive inside them.
    std::string Reunido(const std::string& nome) {
        const auto volumes = cloud.BackupVolumes();
        std::string junto;
        for (int i = 1; volumes.count(nome + "P.z" + (i < 10 ? "0" : "") + std::to_string(i)); ++i)
            junto += volumes.at(nome + "P.z" + (i < 10 ? "0" : "") + std::to_string(i));
        junto += volumes.at(nome + "P.zip");
        const fs::path destino = pasta.path() / "reunido";
        fs::create_directories(destino);
        testsupport::WriteFile(destino / "junto.zip", junto);
        // unzip reads a set joined by hand, warning (2) that its offsets count per volume.
        const auto codigo = platform::RunProcess(
            "unzip", {"-q", "-o", (destino / "junto.zip").string(), "-d", (destino / "externo").string()}, {});
        EXPECT_TRUE(codigo == 0 || codigo == 2) << codigo.value_or(-1);
        std::vector<std::string> entradas;
        // Reading the packed archive checks every byte of it against its CRC.
        EXPECT_TRUE(ExtraiZip((destino / "externo" / (nome + ".zip")).string(), (destino / "interno").string(), false,
                              entradas));
        EXPECT_EQ(entradas, std::vector<std::string>{"DADOS.FBK"});
        return testsupport::ReadFile(destino / "interno" / "DADOS.FBK");
    }

    testsupport::TempFolder pasta;
    std::function<bool(const fakes::CloudCall&)> aceita = [](const fakes::CloudCall&) { return true; };
};

TEST_F(BackupNuvemTest, ABackupThatFitsInOneVolumeGoesInOneCall) {
    const std::string fbk = Aleatorios(200 * 1024);
    const std::string backup = Backup("20240315102030", fbk);
    MarcaLog();

    ASSERT_TRUE(Envia(backup)) << LogNovo();

    ASSERT_TRUE(cloud.Errors().empty()) << cloud.Errors().front();
    const auto calls = cloud.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ(call.serverEventName, "TDataServerMethods.EventosArquivo");
    EXPECT_EQ(call.event, "EnviaBackupNuvemParticionado");
    EXPECT_EQ(call.Param("NOME").Text(), "20240315102030P.zip");
    EXPECT_EQ(call.Param("PARTE").Text(), "0");
    EXPECT_EQ(call.Param("TOTAL").Text(), "0");
    EXPECT_EQ(call.Param("BKPARQUIVO").Text(), backup);
    EXPECT_EQ(call.Param("CNPJ").Text(), kCnpj);
    EXPECT_EQ(call.Param("REGISTRO").Text(), kRegistro);
    for (const char* zero : {"IDCBACKUP", "BKPID"}) EXPECT_EQ(call.Param(zero).Text(), "0") << zero;
    for (const char* vazio : {"BKPEMAIL", "BKPEXTERNO"}) EXPECT_EQ(call.Param(vazio).Text(), "") << vazio;
    EXPECT_EQ(call.Param("ARQUIVO").valueType, "ovBlob");

    EXPECT_EQ(Reunido("20240315102030"), fbk);
    EXPECT_TRUE(Agendados().empty());
    EXPECT_TRUE(Pastas().empty()) << Pastas().front();  // the volume folder went with the last volume
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_TRUE(NoLog("=\"EnviaBackupNuvemParticionado\" executado com sucesso;"));
    EXPECT_TRUE(NoLog("-Parte = 0;"));
    EXPECT_FALSE(NoLog(kRegistro));
}

TEST_F(BackupNuvemTest, ThreeVolumesGoOneACallEachSchedulingTheNext) {
    Parametro("BackupNuvemTamanho", "1");
    const std::string fbk = Aleatorios(2500 * 1024);
    const std::string backup = Backup("Terça", fbk);
    MarcaLog();

    ASSERT_TRUE(Envia(backup)) << LogNovo();
    EXPECT_TRUE(NoLog(" -s 1024k ")) << LogNovo();
    ASSERT_EQ(Pastas().size(), 1u);
    const fs::path volumes = Pastas().front();
    EXPECT_EQ(Agendados(), std::vector<std::string>{NoPrograma(volumes / "*.z01")});
    for (const auto& volume : fs::directory_iterator(volumes))  // a backup: the logs' mode
        EXPECT_EQ(volume.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << volume.path();

    ASSERT_TRUE(Envia(Agendados().back())) << LogNovo();
    EXPECT_EQ(Agendados().back(), NoPrograma(volumes / "*.z02"));
    ASSERT_TRUE(Envia(Agendados().back())) << LogNovo();
    // The cloud receives each later volume's path under the volume's own name.
    EXPECT_EQ(cloud.Calls().back().Param("BKPARQUIVO").Text(), NoPrograma(volumes / "TerçaP.z02"));

    const auto envios = Envios();
    ASSERT_EQ(envios.size(), 3u);
    const std::pair<std::string, long long> esperados[] = {{"TerçaP.zip", 0}, {"TerçaP.z01", 1}, {"TerçaP.z02", 2}};
    for (std::size_t i = 0; i < envios.size(); ++i) {
        EXPECT_EQ(envios[i].nome, esperados[i].first);
        EXPECT_EQ(envios[i].parte, esperados[i].second);
        EXPECT_EQ(envios[i].total, 2);
    }
    for (const auto& [nome, bytes] : cloud.BackupVolumes()) EXPECT_LE(bytes.size(), 1024u * 1024u) << nome;
    EXPECT_EQ(Reunido("Terça"), fbk);
    EXPECT_EQ(Agendados().size(), 2u);  // the last call scheduled nothing further
    EXPECT_FALSE(fs::exists(volumes));
}

TEST_F(BackupNuvemTest, ALaterVolumeRefusedOrGoneSchedulesNothingAndItsRetrySendsItAgain) {
    Parametro("BackupNuvemTamanho", "1");
    ASSERT_TRUE(Envia(Backup("Quarta", Aleatorios(2500 * 1024))));
    const std::string z01 = Agendados().back();
    const fs::path volumes = Pastas().front();

    aceita = [](const fakes::CloudCall& call) { return call.Param("PARTE").Text() != "1"; };
    MarcaLog();
    EXPECT_FALSE(Envia(z01));
    EXPECT_TRUE(NoLog("-Result = False;")) << LogNovo();
    EXPECT_EQ(Agendados().size(), 1u);
    EXPECT_TRUE(fs::exists(volumes / "QuartaP.z01"));

    aceita = [](const fakes::CloudCall&) { return true; };
    EXPECT_TRUE(Envia(z01));
    EXPECT_EQ(Envios().back().nome, "QuartaP.z01");
    EXPECT_EQ(Agendados().size(), 2u);

    // The next volume deleted meanwhile: nothing goes, and the call says why.
    const std::string z02 = Agendados().back();
    fs::remove(volumes / "QuartaP.z02");
    const auto chamadas = cloud.Calls().size();
    MarcaLog();
    EXPECT_FALSE(Envia(z02));
    EXPECT_TRUE(NoLog("=Arquivo não encontrado;"));
    EXPECT_EQ(cloud.Calls().size(), chamadas);
}

TEST_F(BackupNuvemTest, TwoBackupsOfOneNameKeepTheirOwnVolumes) {
    // The weekday's backup is named after the day; a new one must not spoil a pending set.
    Parametro("BackupNuvemTamanho", "1");
    ASSERT_TRUE(Envia(Backup("Sexta", Aleatorios(2500 * 1024, 1))));
    const std::string pendente = Agendados().back();
    const fs::path volume = Pastas().front() / "SextaP.z01";
    const std::string bytesPendentes = testsupport::ReadFile(volume);
    ASSERT_TRUE(Envia(Backup("Sexta", Aleatorios(2500 * 1024, 2))));

    EXPECT_EQ(Pastas().size(), 2u);
    EXPECT_EQ(testsupport::ReadFile(volume), bytesPendentes);
    ASSERT_TRUE(Envia(pendente));
    EXPECT_EQ(cloud.BackupVolumes().at("SextaP.z01"), bytesPendentes);
}

TEST_F(BackupNuvemTest, AFirstCallThatFailsLeavesNoVolumes) {
    struct Caso {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entradas;
        bool aceito;
        std::string programa;  // the archiver (BackupExecRAR); empty: Info-ZIP
        const char* linha;
    };
    const Caso casos[] = {
        {"no DADOS.FBK", {{"DADOS.FDB", "banco"}}, true, "", "-Arquivo FBK não encontrado no diretório temporário."},
        {"archiver fails", {{"DADOS.FBK", "backup"}}, true, "/bin/false",
         "=Erro ao executar comando WinRAR. Código de saída = 1;"},
        {"archiver writes nothing", {{"DADOS.FBK", "backup"}}, true, "/bin/true", "-Conjunto de volumes incompleto:"},
        {"cloud refuses", {{"DADOS.FBK", "backup"}}, false, "", "-Result = False;"},
    };
    for (const auto& c : casos) {
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'BackupExecRAR'"});
        if (!c.programa.empty()) Parametro("BackupExecRAR", c.programa);
        aceita = [&c](const fakes::CloudCall&) { return c.aceito; };
        const fs::path zip = pasta.path() / "Segunda.zip";
        testsupport::WriteZip(zip, c.entradas);
        MarcaLog();
        EXPECT_FALSE(Envia(zip.string())) << c.what;
        EXPECT_TRUE(NoLog(c.linha)) << c.what << "\n" << LogNovo();
        EXPECT_TRUE(Pastas().empty()) << c.what;
        EXPECT_TRUE(Agendados().empty()) << c.what;
    }
}

TEST_F(BackupNuvemTest, OnlyAFolderOfTheUploadIsEverDeleted) {
    // A schedule row may name a volume anywhere: refused, and its folder stays.
    const fs::path documentos = pasta.path() / "Documents";
    fs::create_directories(documentos);
    testsupport::WriteFile(documentos / "x.z01", "volume");
    testsupport::WriteFile(documentos / "contrato.pdf", "conteúdo");
    // A link inside the upload's folder that leads elsewhere is not one of its folders.
    fs::create_directories(PastaEnvio());
    fs::create_directory_symlink(documentos, PastaEnvio() / "atalho");

    for (const fs::path& volume : {documentos / "x.z01", PastaEnvio() / "atalho" / "x.z01"}) {
        MarcaLog();
        EXPECT_FALSE(Envia(volume.string())) << LogNovo();
        EXPECT_TRUE(NoLog("=Volume recusado: " + volume.string() + " fora da pasta de envio")) << LogNovo();
        EXPECT_TRUE(fs::exists(documentos / "contrato.pdf")) << volume;
        EXPECT_TRUE(fs::exists(documentos / "x.z01")) << volume;
    }
    EXPECT_TRUE(cloud.Calls().empty());
}

TEST_F(BackupNuvemTest, APendingVolumeGoesOnlyAsItsSetRecordedIt) {
    Parametro("BackupNuvemTamanho", "1");
    ASSERT_TRUE(Envia(Backup("Domingo", Aleatorios(2500 * 1024))));
    const std::string z01 = Agendados().back();  // the folder's ".z01", named by extension
    ASSERT_EQ(Pastas().size(), 1u);
    const fs::path volume = Pastas().front() / "DomingoP.z01";
    const fs::path registro = Pastas().front() / "DomingoP.crc";
    const std::string bytes = testsupport::ReadFile(volume), registrado = testsupport::ReadFile(registro);
    const fs::path segredo = pasta.path() / "shadow";
    testsupport::WriteFile(segredo, "root:$6$segredo:19000:0:99999:7:::");
    fs::permissions(segredo, fs::perms::owner_read);

    struct Caso {
        const char* what;
        std::function<void()> planta;
    };
    const Caso casos[] = {
        {"a link to a file of root's",
         [&] {
             fs::remove(volume);
             fs::create_symlink(segredo, volume);
         }},
        {"other bytes of the same size", [&] { testsupport::WriteFile(volume, std::string(bytes.size(), 'x')); }},
        {"a shorter volume", [&] { testsupport::WriteFile(volume, bytes.substr(1)); }},
        {"the set's record gone", [&] { fs::remove(registro); }},
        {"the set's record a link to another",
         [&] {
             testsupport::WriteFile(pasta.path() / "outro.crc", registrado);
             fs::remove(registro);
             fs::create_symlink(pasta.path() / "outro.crc", registro);
         }},
    };
    for (const Caso& c : casos) {
        c.planta();
        const auto chamadas = cloud.Calls().size();
        MarcaLog();
        EXPECT_FALSE(Envia(z01)) << c.what;
        EXPECT_TRUE(NoLog("=Volume recusado: ")) << c.what << "\n" << LogNovo();
        EXPECT_EQ(cloud.Calls().size(), chamadas) << c.what;
        EXPECT_EQ(Agendados().size(), 1u) << c.what;
        fs::remove(volume);
        testsupport::WriteFile(volume, bytes);
        fs::remove(registro);
        testsupport::WriteFile(registro, registrado);
    }
    // The volume as it was written goes.
    ASSERT_TRUE(Envia(z01)) << LogNovo();
    EXPECT_EQ(cloud.BackupVolumes().at("DomingoP.z01"), bytes);
}

TEST_F(BackupNuvemTest, AnUploadsTotalIsWhatItsSetRecordedNotWhatItsFolderHolds) {
    Parametro("BackupNuvemTamanho", "1");
    ASSERT_TRUE(Envia(Backup("Segunda", Aleatorios(2500 * 1024))));
    const fs::path volumes = Pastas().front();
    // The set's last volume gone: the one before it is not the last.
    fs::remove(volumes / "SegundaP.z02");
    MarcaLog();

    ASSERT_TRUE(Envia(Agendados().back())) << LogNovo();
    EXPECT_EQ(Envios().back().parte, 1);
    EXPECT_EQ(Envios().back().total, 2);
    EXPECT_EQ(Agendados().back(), NoPrograma(volumes / "*.z02"));
    EXPECT_TRUE(fs::exists(volumes / "SegundaP.z01"));
    MarcaLog();
    EXPECT_FALSE(Envia(Agendados().back()));
    EXPECT_TRUE(NoLog("=Arquivo não encontrado;")) << LogNovo();
    EXPECT_EQ(cloud.Calls().size(), 2u);
}

TEST_F(BackupNuvemTest, OnlyFoldersThatNoOtherAccountCanChangeCarryAnUpload) {
    Parametro("BackupNuvemTamanho", "1");
    // A set as a first call leaves it, laid out in a folder elsewhere.
    ASSERT_TRUE(Envia(Backup("Terça", Aleatorios(2500 * 1024))));
    const fs::path pendente = pasta.path() / "pendente";
    fs::rename(Pastas().front(), pendente);
    const std::string z01 = "Temp/BackupNuvem/" + pendente.filename().string() + "/*.z01";
    const fs::path segredo = pasta.path() / "segredo.txt";
    testsupport::WriteFile(segredo, "de outra conta");
    const auto aberta = fs::perms::all;

    struct Caso {
        const char* what;
        std::function<void()> prepara;
        std::string linha;  // empty: the volume goes
    };
    const std::string envio = PastaEnvio().string();
    const Caso casos[] = {
        {"Temp/BackupNuvem a link to a folder elsewhere",
         [&] {
             fs::remove_all(PastaEnvio());
             fs::create_directory_symlink(pasta.path(), PastaEnvio());
         },
         "=Volume recusado: Pasta " + envio + " recusada: é um link;"},
        {"the set's folder open to every account",
         [&] {
             fs::remove(PastaEnvio());
             fs::create_directories(PastaEnvio());
             fs::rename(pendente, PastaEnvio() / pendente.filename());
             fs::permissions(PastaEnvio() / pendente.filename(), aberta);
         },
         "=Volume recusado: Pasta " + (PastaEnvio() / pendente.filename()).string() +
             " recusada: outras contas podem gravar nela;"},
        {"the set's folder a link to one elsewhere",
         [&] {
             fs::permissions(PastaEnvio() / pendente.filename(), fs::perms::group_write | fs::perms::others_write,
                             std::filesystem::perm_options::remove);
             fs::rename(PastaEnvio() / pendente.filename(), PastaEnvio() / "outra");
             fs::create_directory_symlink(PastaEnvio() / "outra", PastaEnvio() / pendente.filename());
         },
         "=Volume recusado: Pasta " + (PastaEnvio() / pendente.filename()).string() + " recusada: é um link;"},
        {"Temp/BackupNuvem of the service's account, open to every account: closed, then used",
         [&] {
             fs::remove(PastaEnvio() / pendente.filename());
             fs::rename(PastaEnvio() / "outra", PastaEnvio() / pendente.filename());
             fs::permissions(PastaEnvio(), aberta);
         },
         ""},
    };
    for (const auto& c : casos) {
        c.prepara();
        const auto chamadas = cloud.Calls().size();
        MarcaLog();
        if (c.linha.empty()) {
            ASSERT_TRUE(Envia(z01)) << c.what << "\n" << LogNovo();
            EXPECT_TRUE(NoLog("-Pasta " + envio + "/ aberta a outras contas: fechada;")) << LogNovo();
            EXPECT_EQ(fs::status(PastaEnvio()).permissions(),
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
            EXPECT_EQ(Envios().back().nome, "TerçaP.z01");
        } else {
            EXPECT_FALSE(Envia(z01)) << c.what;
            EXPECT_TRUE(NoLog(c.linha)) << c.what << "\n" << LogNovo();
            EXPECT_EQ(cloud.Calls().size(), chamadas) << c.what;
        }
    }
    // A first call makes its folder in no folder it cannot trust either.
    fs::remove_all(PastaEnvio());
    fs::create_directory_symlink(pasta.path(), PastaEnvio());
    const auto chamadas = cloud.Calls().size();
    MarcaLog();
    EXPECT_FALSE(Envia(Backup("Quarta", Aleatorios(1000))));
    EXPECT_TRUE(NoLog("=Erro: Pasta " + envio + " recusada: é um link;")) << LogNovo();
    EXPECT_EQ(cloud.Calls().size(), chamadas);
    EXPECT_EQ(testsupport::ReadFile(segredo), "de outra conta");
}

// Under a umask that keeps nothing from anybody, every folder an upload makes, also those
// it has only while it runs (the joined set's, the unpacked backup's), is the owner's and
// the group's alone.
TEST_F(BackupNuvemTest, EveryFolderOfAnUploadIsTheOwnersAndTheGroupsWhateverTheUmask) {
    Parametro("BackupNuvemTamanho", "1");
    const std::string backup = Conjunto("Semanal", Aleatorios(2500 * 1024, 4), 1000);
    const fs::path temp = install.ExecFolder() / "Temp";
    fs::create_directories(temp);
    const testsupport::UmaskDoEscopo umask(0);
    testsupport::ObservaPasta observa(temp, true);
    MarcaLog();
    ASSERT_TRUE(EnviaTudo(backup)) << LogNovo();
    std::set<std::string> pastas;
    for (const auto& visto : observa.Encerra()) {
        if (!S_ISDIR(visto.modo)) continue;
        pastas.insert(visto.caminho.filename().string());
        // 0750, or 0700 where the archive is packed again.
        EXPECT_EQ(visto.modo & 0027, 0u) << visto.caminho << " " << std::oct << visto.modo;
    }
    // Temp/BackupNuvem, the upload's own, the joined set's and the unpacked backup's.
    EXPECT_TRUE(pastas.count("BackupNuvem") && pastas.count("conjunto") && pastas.count("Semanal"));
    EXPECT_GE(pastas.size(), 4u);
}

TEST_F(BackupNuvemTest, VolumesPastNinetyNineAreCounted) {
    // Info-ZIP names them .z100, .z101 ...
    const fs::path volumes = PastaEnvio() / "Grande.20240315102030000";
    fs::create_directories(volumes);
    for (int i = 1; i <= 101; ++i)
        testsupport::WriteFile(volumes / ("GrandeP.z" + std::string(i < 10 ? "0" : "") + std::to_string(i)), "v");
    testsupport::WriteFile(volumes / "GrandeP.zip", "v");
    RegistraConjunto(volumes / "GrandeP.zip");

    ASSERT_TRUE(Envia((volumes / "GrandeP.z99").string()));
    EXPECT_EQ(Envios().back().total, 101);
    EXPECT_EQ(Agendados(), std::vector<std::string>{NoPrograma(volumes / "*.z100")});
    ASSERT_TRUE(Envia((volumes / "GrandeP.z101").string()));
    EXPECT_EQ(Envios().back().parte, 101);
    EXPECT_FALSE(fs::exists(volumes));
}

TEST_F(BackupNuvemTest, AVolumeSetOfAnySizeIsJoinedWholeAndReachesTheCloud) {
    // Info-ZIP's own join cuts the archive short for some of these sizes.
    Parametro("BackupNuvemTamanho", "1");
    const std::string fbk = Aleatorios(4500 * 1024, 3);
    const std::pair<int, bool> casos[] = {{64, false}, {1000, false}, {1024, false}, {2048, false}, {64, true}};
    for (const auto& [kb, zip64] : casos) {
        SCOPED_TRACE(std::to_string(kb) + (zip64 ? " KB, zip64" : " KB"));
        const std::string nome = "Semana" + std::to_string(kb) + (zip64 ? "z" : "");
        const std::string backup = Conjunto(nome, fbk, kb, zip64);
        ASSERT_GE(volumes::Volumes(backup).size(), 2u);
        MarcaLog();

        ASSERT_TRUE(EnviaTudo(backup)) << LogNovo();
        EXPECT_EQ(Reunido(nome), fbk);
        EXPECT_TRUE(Pastas().empty()) << Pastas().front();
    }
}

TEST_F(BackupNuvemTest, AVolumeSetWhoseDataIsDamagedSendsNothing) {
    const std::string backup = Conjunto("Domingo", Aleatorios(300 * 1024), 64);
    // One byte of the data changed inside a middle volume: every record still reads.
    const fs::path meio = NameOnly(backup) + volumes::Extensao(2);
    std::string bytes = testsupport::ReadFile(meio);
    bytes[bytes.size() / 2] ^= 0x01;
    testsupport::WriteFile(meio, bytes);
    MarcaLog();

    EXPECT_FALSE(Envia(backup));
    EXPECT_TRUE(NoLog("-Conjunto de volumes não legível: ")) << LogNovo();
    EXPECT_TRUE(cloud.Calls().empty());
    EXPECT_TRUE(Pastas().empty()) << Pastas().front();
}

TEST_F(BackupNuvemTest, LaterVolumesAreScheduledBelowAProgramFolderOfAnyLength) {
    // The schedule's parameter holds 128 characters; the user chooses where the program goes.
    const fs::path raiz = install.Root() / "Programas";
    const fs::path exec = raiz / std::string(150 - raiz.string().size() - 1, 'b');
    ASSERT_EQ(exec.string().size(), 150u);
    fs::create_directories(exec);
    fs::copy_file(install.ConfigIni(), exec / "Config.ini");
    struct Programa {
        explicit Programa(const fs::path& pasta) { platform::SetExecutablePath((pasta / "BrelixSvcRegistro").string()); }
        ~Programa() { platform::SetExecutablePath(anterior); }
        const std::string anterior = platform::ExecutablePath();
    } programa(exec);

    Parametro("BackupNuvemTamanho", "1");
    const std::string fbk = Aleatorios(2500 * 1024);
    ASSERT_TRUE(EnviaTudo(Backup("20240315102030", fbk)));
    ASSERT_EQ(Agendados().size(), 2u);
    for (const auto& agendado : Agendados())
        EXPECT_TRUE(agendado.starts_with("Temp/BackupNuvem/")) << agendado;
    EXPECT_EQ(Envios().size(), 3u);
    EXPECT_EQ(Reunido("20240315102030"), fbk);
    EXPECT_TRUE(fs::is_empty(exec / "Temp" / "BackupNuvem"));
}

TEST_F(BackupNuvemTest, ABackupOfAnyNameItsSettingCanHoldIsUploadedWhole) {
    // A run's name is its schedule's ARQUIVO, a text of up to 128 characters; its later
    // volumes' schedules hold 128 characters too.
    Parametro("BackupNuvemTamanho", "1");
    const std::string fbk = Aleatorios(2500 * 1024, 5);
    std::string maior;
    for (int i = 0; i < 4; ++i) maior += "Cópia_de_segurança_mensal_Loja_Matriz_";
    maior = platform::Utf8Left(maior, 128);
    const std::pair<std::string, std::size_t> nomes[] = {
        {"Backup_Semanal_Loja_Centro_Padaria_Sao_Joao1", 44},
        {"Backup_Mensal_Loja_Centro_Padaria_Sao_Joao_Filial_Zona_Norte", 60},
        {maior, 128}};
    for (const auto& [nome, caracteres] : nomes) {
        SCOPED_TRACE(std::to_string(caracteres) + " characters");
        // As the column counts them: in the database's WIN1252.
        ASSERT_EQ(platform::Utf8ToCp1252(nome).size(), caracteres);
        const std::size_t antes = cloud.Calls().size();
        MarcaLog();

        ASSERT_TRUE(EnviaTudo(Backup(nome, fbk))) << LogNovo();
        const auto envios = Envios();
        ASSERT_EQ(envios.size() - antes, 3u);
        const std::string esperados[] = {nome + "P.zip", nome + "P.z01", nome + "P.z02"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(envios[antes + i].nome, esperados[i]);
            EXPECT_EQ(envios[antes + i].parte, static_cast<long long>(i));
            EXPECT_EQ(envios[antes + i].total, 2);
        }
        EXPECT_EQ(Reunido(nome), fbk);
        EXPECT_TRUE(Pastas().empty()) << Pastas().front();
    }
}

TEST_F(BackupNuvemTest, ASetPendingInAFolderOfAnEarlierVersionIsCompleted) {
    // An earlier version named the upload's folder after the backup and the moment, and
    // each later volume's schedule the volume by its path.
    Parametro("BackupNuvemTamanho", "1");
    const std::string fbk = Aleatorios(2500 * 1024, 9);
    ASSERT_TRUE(Envia(Backup("Quinta", fbk)));
    const fs::path anterior = PastaEnvio() / "Quinta.20240315102030000";
    fs::rename(Pastas().front(), anterior);
    MarcaLog();

    ASSERT_TRUE(Envia(NoPrograma(anterior / "QuintaP.z01"))) << LogNovo();
    EXPECT_EQ(cloud.Calls().back().Param("BKPARQUIVO").Text(), NoPrograma(anterior / "QuintaP.z01"));
    ASSERT_EQ(Agendados().size(), 2u);
    ASSERT_TRUE(Envia(Agendados().back())) << LogNovo();
    EXPECT_EQ(Envios().back().nome, "QuintaP.z02");
    EXPECT_EQ(Reunido("Quinta"), fbk);
    EXPECT_TRUE(Pastas().empty()) << Pastas().front();
}

TEST_F(BackupNuvemTest, AVolumeNamedByItsExtensionIsTheOnlyOneOfItsFolder) {
    const fs::path pasta = PastaEnvio() / "20240315102030000";
    fs::create_directories(pasta);
    testsupport::WriteFile(pasta / "SabadoP.z01", "um");
    testsupport::WriteFile(pasta / "DomingoP.z01", "outro");
    MarcaLog();

    EXPECT_FALSE(Envia(NoPrograma(pasta / "*.z01")));
    EXPECT_TRUE(NoLog("-Mais de um volume .z01 em " + pasta.string() + ";")) << LogNovo();
    EXPECT_TRUE(NoLog("=Arquivo não encontrado;"));
    EXPECT_TRUE(cloud.Calls().empty());

    // A backup archive is the file named, whatever its name: never another beside it.
    Backup("Outro", "outro");
    ASSERT_TRUE(Envia(Backup("*", Aleatorios(1000))));
    EXPECT_EQ(Envios().back().nome, "*P.zip");
}

} // namespace
