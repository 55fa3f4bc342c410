// The backup's delivery (e-mail through the fake SMTP server, upload to the fake cloud,
// external copy) and the restores, with real backup files of the test installation's
// databases and the embedded engine.
#include "maintenance/UnitDataBackup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "CloudClientFixture.h"
#include "FakeSmtp.h"
#include "ObservaPasta.h"
#include "OutraConta.h"
#include "PastaDocumentos.h"
#include "ServidorFirebird.h"
#include "TempFolder.h"
#include "UmaskDoEscopo.h"
#include "ZipWriter.h"
#include "platform/DateTime.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using fakes::FakeSmtp;
using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

class EntregaTest : public CloudClientFixture {
protected:
    // A fresh module for each call: every command in these tests runs on its own TDataBackup, so
    // nothing one call leaves in the object reaches the next. A preparation that fails marks the
    // test failed but still returns the module.
    std::unique_ptr<TDataBackup> Modulo() {
        auto backup = std::make_unique<TDataBackup>();
        EXPECT_TRUE(backup->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return backup;
    }

    // A SYSTEM_BACKUP row for the archive `arquivo`, made at `quando`.
    int Registra(const fs::path& arquivo, TDateTime quando) {
        // Ids count up from 1 within each test, so the first Registra makes ID_BACKUP 1. The tests
        // keep the returned id, and id + 1 names a backup that is not recorded yet.
        const int id = ++ultimoId;
        // The time goes in as a Firebird TIMESTAMP literal in day.month.year form. The e-mail
        // subject and the copy's dated folder that the tests expect are built from it. CHECK_BASE
        // is always 1 here.
        Executa({"INSERT INTO SYSTEM_BACKUP (ID_BACKUP, PATH, CHECK_BASE, DATAHORA) VALUES (" + std::to_string(id) +
                 ", " + QuotedStr(arquivo.string()) + ", 1, TIMESTAMP " +
                 QuotedStr(platform::FormatDateTime("dd.MM.yyyy hh:mm:ss", quando)) + ")"});
        return id;
    }
    // An archive of the run's form: DADOS.FBK in a zip.
    fs::path Arquivo(const std::string& nome, const std::string& bytes) {
        // The zip lies straight in the test's temp folder, so this path is both what Registra
        // records and what the commands look for.
        const fs::path zip = pasta.path() / nome;
        testsupport::WriteZip(zip, {{"DADOS.FBK", bytes}});
        return zip;
    }
    // A backup of archive kind 2: `arquivos` packed by Info-ZIP into volumes of 100 KB,
    // NOME.z01, NOME.z02 ... and NOME.zip (returned), the set's last volume.
    fs::path Conjunto(const std::string& nome, const std::map<std::string, std::string>& arquivos) {
        const fs::path origem = pasta.path() / (nome + ".origem");
        // -q keeps zip quiet, -j stores no folder names in the entries, and -s 100k splits the
        // output into volumes of 100 KB. The output is NOME.zip, and zip writes the .zNN volumes
        // beside it.
        std::vector<std::string> argumentos = {"-q", "-j", "-s", "100k", (pasta.path() / (nome + ".zip")).string()};
        // Each source file is written under NOME.origem and its path is handed to zip. The map
        // iterates sorted by name, so the entries go in name order.
        for (const auto& [arquivo, bytes] : arquivos) {
            testsupport::WriteFile(origem / arquivo, bytes);
            argumentos.push_back((origem / arquivo).string());
        }
        // A zip that fails or cannot be run fails the test here. The returned path then names no
        // set.
        EXPECT_EQ(platform::RunProcess("zip", argumentos, {}), 0);
        // The sources must go: "NOME.origem" also has the stem NOME, so Volumes, which matches by
        // stem, would otherwise take that folder for a volume.
        fs::remove_all(origem);
        return pasta.path() / (nome + ".zip");
    }
    // Bytes that do not pack: n of them make about n bytes of volumes.
    static std::string Aleatorios(std::size_t tamanho, unsigned semente = 11) {
        // A fixed seed gives the same bytes on every run for a given size. Another seed (12
        // further down) gives a different backup of the same size, which the case of a volume from
        // another backup needs.
        std::mt19937 gerador(semente);
        std::string bytes(tamanho, '\0');
        // Only the low byte of each 32-bit draw is kept. Random bytes deflate to about their own
        // size, so 250000 of them split at 100 KB give three volumes: .z01, .z02 and .zip.
        for (char& c : bytes) c = static_cast<char>(gerador() & 0xFF);
        return bytes;
    }
    // The files of the set NOME (.z01 ... .zip) by name, with their bytes.
    std::map<std::string, std::string> Volumes(const fs::path& pastaDoConjunto, const std::string& nome) {
        // The map's keys are file names, so two sets compare with == name for name and byte for
        // byte.
        std::map<std::string, std::string> volumes;
        // The match is by stem, not by prefix: "semanal.z01" and "semanal.zip" match "semanal",
        // but "semanal1.zip" and "outro.z01" do not. Sets of other names in the same folder are
        // left out.
        for (const auto& entrada : fs::directory_iterator(pastaDoConjunto))
            if (entrada.path().stem() == nome) volumes[entrada.path().filename().string()] = testsupport::ReadFile(entrada.path());
        return volumes;
    }
    // This is a substring search of LogNovo(), so a text also matches inside a longer log line. A
    // test that runs two commands calls MarcaLog again before the second check.
    bool NoLog(const std::string& linha) const { return LogNovo().find(linha) != std::string::npos; }

    testsupport::TempFolder pasta;
    int ultimoId = 0;
    // Every Registra in these tests uses this single time. The subject's date and the
    // year/month/day folders of the external copy come from it.
    const TDateTime fimDeJaneiro = EncodeDateTime(2024, 1, 31, 23, 0, 0, 0);
};

// ---- Other accounts ----

// A backup run of each archive kind, its external copy and the first call of its upload,
// while another account looks through every folder they write, under the usual umask and
// under one that keeps nothing from anybody: it reads nothing of them, and what they made
// is the owner's and the group's alone.
TEST_F(EntregaTest, AnotherAccountReadsNothingOfABackupItsCopyOrItsUploadWhileTheyRun) {
    // OutraConta can only look as nobody when the tests run as root; otherwise the test is
    // skipped, not failed.
    if (!testsupport::OutraConta::Disponivel()) GTEST_SKIP() << "needs root to look as another account (nobody)";
    // The fake cloud accepts the upload here. With a predicate, as in the upload test further
    // down, it can refuse some calls.
    cloud.StoreBackupVolumes();
    Parametro("BackupAnexoTamanho", "200");
    Parametro("BackupNuvemTamanho", "1");
    // Rows that do not pack well: a backup of a few megabytes, written for a while.
    Executa({"CREATE TABLE LOTE (ID INTEGER, TEXTO VARCHAR(200))",
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 15000) DO BEGIN "
             "INSERT INTO LOTE VALUES (:I, UUID_TO_CHAR(GEN_UUID()) || UUID_TO_CHAR(GEN_UUID()) || "
             "UUID_TO_CHAR(GEN_UUID())); I = I + 1; END END"});
    // A documents folder under a home folder (casa). The backup run writes its dated folders under
    // its Backup subfolder.
    testsupport::PastaDocumentos documentos;
    // These are the three roots the other account watches and whose modes are checked afterwards:
    // the run's backups, the external copy, and the upload's staging folder under the program's
    // Temp.
    const fs::path backups = documentos.path() / "Backup", copia = pasta.path() / "copia",
                   envio = install.ExecFolder() / "Temp" / "BackupNuvem";
    // Everything up to these folders is open to everybody, as a home or a share may be.
    fs::create_directories(install.ExecFolder() / "Temp");
    // Each ancestor is set to 0755 so the other account can walk down to the three folders.
    // Whatever it still fails to read is then shut by the modes the service sets, not by a closed
    // parent folder.
    for (const fs::path& aberta : {documentos.casa(), documentos.path(), pasta.path(), install.Root(),
                                   install.ExecFolder(), install.ExecFolder() / "Temp"})
        fs::permissions(aberta, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path publico = documentos.path() / "publico.txt";  // shows that the account reads what it may
    testsupport::WriteFile(publico, "aviso");
    // The mode is 0604: others may read this file. The expected set of reads holds this one path,
    // which proves the watcher is really reading and reads nothing else.
    fs::permissions(publico, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    // 0022 is the usual mask. 0000 removes no bit, so a file made 0666 or a folder made 0777 would
    // stay open to everybody unless the service sets the modes itself.
    for (const mode_t mascara : {0022, 0000}) {
        // Each umask starts from no backups, copies or staged uploads, so the mode checks after
        // the inner loop see only what this umask's runs made.
        for (const fs::path& feita : {backups, copia, envio}) fs::remove_all(feita);
        // The umask holds for the rest of this pass: both kinds' runs and the mode checks that
        // follow.
        const testsupport::UmaskDoEscopo umask(mascara);
        // Kind 1 is a single archive and kind 2 a set of volumes, as Conjunto's comment describes;
        // BackupTpZip chooses between them.
        for (const char* tipo : {"1", "2"}) {
            Parametro("BackupTpZip", tipo);
            // The run name tells the masks and kinds apart, for example "umask000-2". The four
            // runs therefore leave four differently named archives.
            const std::string nome = std::string(mascara ? "umask022-" : "umask000-") + tipo;
            // The watch starts before the run and lasts until Encerra, so it covers the backup,
            // the copy and the upload.
            testsupport::OutraConta outra({documentos.path(), copia, envio});
            MarcaLog();
            // The run's log goes with a failure so the cause shows in the test output.
            ASSERT_TRUE(Modulo()->ComandoExecutaBackup("", nome, true, false, false, "", false, "", 0, false))
                << LogNovo();
            // The run's own row is the highest id, since this test records nothing with Registra.
            const int id = Conta("SELECT MAX(ID_BACKUP) FROM SYSTEM_BACKUP");
            ASSERT_TRUE(Modulo()->ComandoGeraCopiaBackup(id, copia.string())) << LogNovo();
            ASSERT_TRUE(Modulo()->ComandoEnviaBackupNuvem(id)) << LogNovo();
            // Encerra stops the watch. Its result gives the number of passes made and the paths
            // actually read.
            const auto resultado = outra.Encerra();
            // More than one pass shows the watch went on while the work ran, not just once at the
            // start.
            EXPECT_GT(resultado.voltas, 1) << nome;
            EXPECT_EQ(resultado.lidos, std::set<std::string>{publico.string()}) << nome;
        }
        // Every folder made 0750 and every file 0640, whatever the umask.
        std::size_t pastas = 0, arquivos = 0;
        for (const fs::path& raiz : {backups, copia, envio}) {
            // The three roots themselves must be 0750 under both masks, not only what lies inside
            // them.
            EXPECT_EQ(fs::status(raiz).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec)
                << raiz << " umask " << mascara;
            // The walk is recursive over each root and counts folders and files. Each file must be
            // 0640 and each folder 0750.
            for (const auto& entrada : fs::recursive_directory_iterator(raiz)) {
                const bool pasta = entrada.is_directory();
                (pasta ? pastas : arquivos)++;
                EXPECT_EQ(entrada.status().permissions(),
                          pasta ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
                    << entrada.path() << " umask " << mascara;
            }
        }
        EXPECT_GE(pastas, 8u);     // the dated folders, the copy's tree, the upload's folders
        EXPECT_GE(arquivos, 10u);  // the archives, the volumes, their copies, the pending volumes
    }
}

// ---- E-mail ----

class EmailBackupTest : public EntregaTest {
protected:
    // A fake SMTP server that demands this login, on a port that fits in a SMALLINT. The
    // CONFIG_MAIL row points the mail settings at it with neither SSL nor TLS.
    EmailBackupTest() {
        FakeSmtp::Options opcoes;
        opcoes.user = "conta@loja.test";
        opcoes.password = "senha-da-conta";
        opcoes.portMax = 32767;  // CONFIG_MAIL.PORT is a SMALLINT
        servidor = std::make_unique<FakeSmtp>(opcoes);
        // Person 1 is the company. Its name is set here because it goes into the e-mail subject.
        Executa({"INSERT INTO CONFIG_MAIL (ID_CONFIGMAIL, FROMMAIL, HOST, FPASSWORD, PORT, READ_CONFIRM, SET_SSL, "
                 "SET_TLS, USERNAME, USARTHREAD) VALUES (1, 'conta@loja.test', '127.0.0.1', 'senha-da-conta', " +
                 std::to_string(servidor->port()) + ", 0, 0, 0, 'conta@loja.test', 0)",
                 "UPDATE PESSOAS SET XNOME = 'Padaria Silva' WHERE ID_PESSOA = 1"});
    }
    // Adds an address for person 1, the company, which is used when BackupEmail is empty. The id
    // decides which address comes first.
    void Email(int id, const std::string& email) {
        Executa({"INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (" + std::to_string(id) + ", 1, " +
                 QuotedStr(email) + ")"});
    }

    std::unique_ptr<FakeSmtp> servidor;
};

TEST_F(EmailBackupTest, TheArchiveGoesAsAnAttachmentUnderTheBackupsDateAndTheCompanysName) {
    // The bytes include 0x01, 0x02 and 0xFF, so the attachment check shows that binary content
    // arrives unchanged.
    const fs::path arquivo = Arquivo("20240131230000.zip", "backup \x01\x02\xff");
    const int id = Registra(arquivo, fimDeJaneiro);
    // The spaces around the setting are trimmed: rcptTo holds the bare address. With the setting
    // present, the company's own address is not used.
    Parametro("BackupEmail", "  backup@loja.test ");
    Email(1, "outro@loja.test");
    MarcaLog();

    ASSERT_TRUE(Modulo()->ComandoEnviaBackupEmail(id)) << LogNovo();

    const auto mails = servidor->mails();
    ASSERT_EQ(mails.size(), 1u);
    // The subject is "Backup", then the row's DATAHORA as day/month/year hours:minutes, then " - "
    // and the company's name.
    EXPECT_EQ(mails[0].subject, "Backup 31/01/2024 23:00 - Padaria Silva");
    EXPECT_EQ(mails[0].rcptTo, std::vector<std::string>{"backup@loja.test"});
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    // The attachment keeps the archive's file name.
    EXPECT_EQ(mails[0].attachments[0].name, "20240131230000.zip");
    EXPECT_TRUE(mails[0].attachments[0].bytes == testsupport::ReadFile(arquivo));
    EXPECT_TRUE(NoLog("ComandoEnviaBackupEmail = OK;"));
}

TEST_F(EmailBackupTest, WithoutTheSettingTheCompanysFirstAddressReceivesIt) {
    const int id = Registra(Arquivo("b.zip", "x"), fimDeJaneiro);
    // Id 7 is inserted before id 3, yet id 3 receives the mail. The lowest id wins, not the first
    // row inserted.
    Email(7, "segundo@loja.test");
    Email(3, "primeiro@loja.test");
    ASSERT_TRUE(Modulo()->ComandoEnviaBackupEmail(id));
    ASSERT_EQ(servidor->mails().size(), 1u);
    EXPECT_EQ(servidor->mails()[0].rcptTo, std::vector<std::string>{"primeiro@loja.test"});
}

TEST_F(EmailBackupTest, AnInvalidAddressOrAnUnknownBackupSendsNothing) {
    const int id = Registra(Arquivo("b.zip", "x"), fimDeJaneiro);
    struct Caso {
        const char* setting;
        int backup;
        const char* linha;
    };
    // Each case fails for its own reason. With the setting empty and no company address in this
    // test, the message quotes an empty address. The third case asks for an id that was never
    // recorded.
    const Caso casos[] = {
        {"backup.loja.test", id, "-Email \"backup.loja.test\" inválido;"},
        {"", id, "-Email \"\" inválido;"},  // no setting and no address of the company
        {"backup@loja.test", id + 1, "-Backup não encontrado no registro;"},
    };
    for (const auto& c : casos) {
        Parametro("BackupEmail", c.setting);
        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoEnviaBackupEmail(c.backup)) << c.setting;
        EXPECT_TRUE(NoLog(c.linha)) << c.setting << "\n" << LogNovo();
        // A failed send still logs the command's line, ending in ";" instead of "= OK;".
        EXPECT_TRUE(NoLog("ComandoEnviaBackupEmail;"));
    }
    // Checked once after all cases: not one of them reached the server.
    EXPECT_TRUE(servidor->mails().empty());
}

TEST_F(EmailBackupTest, ABackupWhoseArchiveIsGoneIsNotMailed) {
    Parametro("BackupEmail", "backup@loja.test");
    const fs::path arquivo = Arquivo("diario.zip", "backup");
    const int id = Registra(arquivo, fimDeJaneiro);
    struct Caso {
        const char* what;
        std::function<void()> some;
    };
    // The cases run in order and build on each other. First the archive is renamed to diario.old,
    // then that .old is deleted. Either way, the recorded path no longer exists.
    const Caso casos[] = {
        {"moved to .old by a later run of the same name", [&] { fs::rename(arquivo, pasta.path() / "diario.old"); }},
        {"deleted", [&] { fs::remove(pasta.path() / "diario.old"); }},
    };
    for (const auto& c : casos) {
        c.some();
        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoEnviaBackupEmail(id)) << c.what;
        // The message names the recorded path, not the .old that the first case left.
        EXPECT_TRUE(NoLog("-Arquivo " + arquivo.string() + " não encontrado;")) << c.what << "\n" << LogNovo();
        EXPECT_FALSE(NoLog("ComandoEnviaBackupEmail = OK;")) << c.what;
    }
    EXPECT_TRUE(servidor->mails().empty());
}

TEST_F(EmailBackupTest, AVolumeSetGoesWholeOrNotAtAll) {
    Parametro("BackupEmail", "backup@loja.test");
    // 250000 random bytes give three volumes, as the assertion below requires.
    const fs::path zip = Conjunto("semanal", {{"DADOS.FBK", Aleatorios(250000)}});
    const auto volumes = Volumes(pasta.path(), "semanal");
    ASSERT_EQ(volumes.size(), 3u);
    const int id = Registra(zip, fimDeJaneiro);
    MarcaLog();
    ASSERT_TRUE(Modulo()->ComandoEnviaBackupEmail(id)) << LogNovo();
    const auto mails = servidor->mails();
    ASSERT_EQ(mails.size(), 1u);
    std::map<std::string, std::string> anexos;
    // The attachments are keyed by name, so their order does not matter. Each volume must arrive
    // as its own attachment under its own name, with its own bytes.
    for (const auto& anexo : mails[0].attachments) anexos[anexo.name] = anexo.bytes;
    EXPECT_TRUE(anexos == volumes);

    // A set that lost a volume is not sent as if it were whole.
    fs::remove(pasta.path() / "semanal.z02");
    MarcaLog();
    EXPECT_FALSE(Modulo()->ComandoEnviaBackupEmail(id));
    EXPECT_TRUE(NoLog("-Arquivo " + (pasta.path() / "semanal.z02").string() + " não encontrado;")) << LogNovo();
    // Still one mail: the one sent before the volume was removed.
    EXPECT_EQ(servidor->mails().size(), 1u);
}

// A Temp that an earlier version left open to everybody, in which another account made
// Temp/BackupEntrega and Temp/BackupNuvem its own beforehand, with links where the
// service's files go and a set of volumes of its own: the service writes no file of that
// account's or of root's, sends nothing of that account's, reports no upload complete and
// names the folder it refuses; Temp is closed to others.
TEST_F(EmailBackupTest, FoldersAnotherAccountMadeInAnOpenTempSteerNoDelivery) {
    if (!testsupport::OutraConta::Disponivel()) GTEST_SKIP() << "needs root to act as another account (nobody)";
    cloud.StoreBackupVolumes();
    Parametro("BackupEmail", "backup@loja.test");
    const int semanal = Registra(Conjunto("semanal", {{"DADOS.FBK", Aleatorios(250000)}}), fimDeJaneiro);
    const int mensal = Registra(Conjunto("mensal", {{"DADOS.FBK", Aleatorios(250000, 12)}}), fimDeJaneiro);

    // Temp is in the program's folder. BackupEntrega and BackupNuvem are the folders there where
    // the service stages e-mail and uploads.
    const fs::path temp = install.ExecFolder() / "Temp", entrega = temp / "BackupEntrega", nuvem = temp / "BackupNuvem";
    fs::create_directories(temp);
    // 0777, as an earlier version is said to have left it, so another account could create folders
    // inside.
    fs::permissions(temp, fs::perms::all);
    const fs::path segredo = pasta.path() / "segredo";  // root's alone
    testsupport::WriteFile(segredo, "root:$6$segredo:19000:0:99999:7:::");
    // 0600: only root can read the file the link below points to.
    fs::permissions(segredo, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(entrega);
    const fs::path dela = entrega / "dela.txt";
    testsupport::WriteFile(dela, "da outra conta");
    // Links stand where the service would stage the two sets' last volumes: one points to root's
    // file, the other to the other account's own file.
    fs::create_symlink(segredo, entrega / "semanal.zip");
    fs::create_symlink(dela, entrega / "mensal.zip");
    // An upload staged by the other account: two volumes and a record of them. The last upload
    // call below names them by a pattern.
    const fs::path propria = nuvem / "20240101000000000";
    fs::create_directories(propria);
    testsupport::WriteFile(propria / "xP.z01", "volume da outra conta");
    testsupport::WriteFile(propria / "xP.zip", "último volume da outra conta");
    testsupport::WriteVolumeRecord(propria / "xP.crc", {propria / "xP.z01", propria / "xP.zip"});
    constexpr uid_t nobody = testsupport::OutraConta::kNobody;
    // lchown changes the links themselves, not their targets. Root's file stays root's, while the
    // two folders and everything in them become nobody's.
    for (const fs::path& raiz : {entrega, nuvem}) {
        ASSERT_EQ(lchown(raiz.c_str(), nobody, nobody), 0);
        for (const auto& entrada : fs::recursive_directory_iterator(raiz))
            ASSERT_EQ(lchown(entrada.path().c_str(), nobody, nobody), 0);
    }
    // Content, mode and owner of a file. lstat reads a link as itself, so a link swapped in for a
    // file would also show.
    const auto estado = [](const fs::path& arquivo) {
        struct stat s {};
        lstat(arquivo.c_str(), &s);
        return std::tuple(testsupport::ReadFile(arquivo), s.st_mode, s.st_uid);
    };
    // Taken before any command, to show afterwards that neither file was written, moved or
    // re-owned.
    const auto segredoAntes = estado(segredo), delaAntes = estado(dela);

    MarcaLog();
    // Each of the five calls must fail. The last one passes a pattern relative to the program
    // folder instead of a recorded id.
    EXPECT_FALSE(Modulo()->ComandoEnviaBackupEmail(semanal));
    EXPECT_FALSE(Modulo()->ComandoEnviaBackupEmail(mensal));
    EXPECT_FALSE(Modulo()->ComandoGeraCopiaBackup(mensal, (pasta.path() / "externo").string()));
    EXPECT_FALSE(Modulo()->ComandoEnviaBackupNuvem(semanal));
    EXPECT_FALSE(Modulo()->ComandoEnviaBackupNuvem("Temp/BackupNuvem/20240101000000000/*.z01"));

    EXPECT_EQ(estado(segredo), segredoAntes);
    EXPECT_EQ(estado(dela), delaAntes);
    // Nothing reached the mail server or the cloud, and no run reported success.
    EXPECT_TRUE(servidor->mails().empty());
    EXPECT_TRUE(cloud.Calls().empty());
    EXPECT_FALSE(NoLog("executado com sucesso"));
    // The log says first that Temp was found open and closed, then names each refused folder and
    // its reason, in this order.
    EmOrdem({"-Pasta " + temp.string() + "/ aberta a outras contas: fechada;",
             "-Erro = Pasta " + entrega.string() + " recusada: é de outra conta;",
             "=Erro: Pasta " + nuvem.string() + " recusada: é de outra conta;",
             "=Volume recusado: Pasta " + nuvem.string() + " recusada: é de outra conta;"});
    // Temp ends 0750: the service closed it to others.
    EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(EmailBackupTest, ABackupDamagedAfterItsRunIsNeitherMailedNorCopied) {
    // Every record of a set still reads when the data inside is damaged: only reading the
    // entries through tells.
    Parametro("BackupEmail", "backup@loja.test");
    // The path of the volume of set `nome` with the given extension, in the temp folder.
    const auto volume = [&](const std::string& nome, const char* extensao) {
        return pasta.path() / (nome + extensao);
    };
    // Reads the whole file, applies the change to its bytes and writes it back under the same
    // name.
    const auto altera = [](const fs::path& arquivo, const std::function<void(std::string&)>& mudanca) {
        std::string bytes = testsupport::ReadFile(arquivo);
        mudanca(bytes);
        testsupport::WriteFile(arquivo, bytes);
    };
    struct Caso {
        const char* what;
        bool conjunto;  // a set of volumes (kind 2), else one archive (kind 1)
        std::function<void(const std::string&)> dano;
        const char* linha;
    };
    // Three kinds of damage give the unreadable-set line. An emptied volume gives a different
    // line, naming volume 1 as out of the set. The last case is one archive of kind 1.
    const Caso casos[] = {
        {"a byte flipped mid-volume", true,
         [&](const std::string& nome) { altera(volume(nome, ".z01"), [](std::string& b) { b[b.size() / 2] ^= 0x01; }); },
         "-Conjunto de volumes não legível: "},
        {"a volume cut", true,
         [&](const std::string& nome) { altera(volume(nome, ".z02"), [](std::string& b) { b.resize(b.size() / 2); }); },
         "-Conjunto de volumes não legível: "},
        {"a volume emptied", true,
         [&](const std::string& nome) { altera(volume(nome, ".z01"), [](std::string& b) { b.clear(); }); },
         "-Erro = Posição fora do conjunto de volumes: volume 1;"},
        {"a volume of another backup in its place", true,
         [&](const std::string& nome) {
             // A set of the same size but seed 12: its .z01 is a sound volume, but of other data.
             Conjunto("outro", {{"DADOS.FBK", Aleatorios(250000, 12)}});
             fs::copy_file(volume("outro", ".z01"), volume(nome, ".z01"), fs::copy_options::overwrite_existing);
         },
         "-Conjunto de volumes não legível: "},
        {"a byte flipped in one archive", false,
         [&](const std::string& nome) { altera(volume(nome, ".zip"), [](std::string& b) { b[b.size() / 2] ^= 0x01; }); },
         "-Arquivo de backup não legível: "},
    };
    // Each case gets its own set, semanal1, semanal2 and so on, so one case's damage never reaches
    // another's.
    int rodada = 0;
    for (const auto& c : casos) {
        const std::string nome = "semanal" + std::to_string(++rodada);
        // The kind-1 case gets a single zip holding 250000 random bytes as DADOS.FBK.
        const fs::path zip = c.conjunto ? Conjunto(nome, {{"DADOS.FBK", Aleatorios(250000)}})
                                        : Arquivo(nome + ".zip", Aleatorios(250000));
        const int id = Registra(zip, fimDeJaneiro);
        // The damage comes after Registra, so the row is of a sound backup that was spoiled after
        // its run.
        c.dano(nome);
        const fs::path externo = pasta.path() / ("externo" + std::to_string(rodada));

        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoEnviaBackupEmail(id)) << c.what;
        EXPECT_TRUE(NoLog(c.linha)) << c.what << "\n" << LogNovo();
        // Marked again so that the second check sees only the copy's log.
        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoGeraCopiaBackup(id, externo.string())) << c.what;
        EXPECT_TRUE(NoLog(c.linha)) << c.what << "\n" << LogNovo();
        // The copy may have made folders, but it left no file behind.
        for (const auto& entrada : fs::recursive_directory_iterator(externo))
            EXPECT_TRUE(entrada.is_directory()) << c.what << ": " << entrada.path();
        // The upload is refused too; the empty cloud log checked after the loop shows that nothing
        // was sent.
        EXPECT_FALSE(Modulo()->ComandoEnviaBackupNuvem(id)) << c.what;  // as the upload refuses it
    }
    EXPECT_TRUE(servidor->mails().empty());
    EXPECT_TRUE(cloud.Calls().empty());
    // The e-mail staging folder is left empty after all five refusals.
    EXPECT_TRUE(fs::is_empty(install.ExecFolder() / "Temp" / "BackupEntrega"));
}

// ---- Upload ----

TEST_F(EntregaTest, TheUploadOfARecordedBackupSendsItsFirstVolume) {
    // The fake cloud refuses any call whose NOME is "recusadoP.zip" and keeps the others.
    cloud.StoreBackupVolumes([](const fakes::CloudCall& call) { return call.Param("NOME").Text() != "recusadoP.zip"; });
    const int id = Registra(Arquivo("20240131230000.zip", "backup"), fimDeJaneiro);
    MarcaLog();
    EXPECT_TRUE(Modulo()->ComandoEnviaBackupNuvem(id)) << LogNovo();
    // The upload's name is the archive's stem plus "P.zip".
    EXPECT_EQ(cloud.BackupVolumes().count("20240131230000P.zip"), 1u);
    EXPECT_TRUE(NoLog("-ComandoEnviaBackupNuvem = OK;"));
    EXPECT_TRUE(NoLog("ComandoEnviaBackupNuvem = OK;"));

    const int recusado = Registra(Arquivo("recusado.zip", "backup"), fimDeJaneiro);
    MarcaLog();
    EXPECT_FALSE(Modulo()->ComandoEnviaBackupNuvem(recusado));
    // A refused upload is reported as not completed, and there is no OK line.
    EXPECT_TRUE(NoLog("-Upload do(s) arquivo(s) não concluído;"));
    EXPECT_FALSE(NoLog("ComandoEnviaBackupNuvem = OK;"));
}

TEST_F(EntregaTest, AVolumeSetIsJoinedAndUploadedAsOneArchive) {
    cloud.StoreBackupVolumes();
    const fs::path fbk = pasta.path() / "DADOS.FBK";
    // A real gbak backup of DADOS, so what comes out of the upload can be compared byte for byte.
    ASSERT_TRUE(Modulo()->GbakBackup(install.Database("DADOS").string(), fbk.string()));
    const std::string backup = testsupport::ReadFile(fbk);
    // The second, random entry makes the set span three volumes or more.
    const fs::path zip = Conjunto("semanal", {{"DADOS.FBK", backup}, {"LEIAME.bin", Aleatorios(250000)}});
    const auto volumes = Volumes(pasta.path(), "semanal");
    ASSERT_GE(volumes.size(), 3u);
    const int id = Registra(zip, fimDeJaneiro);
    MarcaLog();
    ASSERT_TRUE(Modulo()->ComandoEnviaBackupNuvem(id)) << LogNovo();

    // One volume of the upload, holding the backup packed again: DADOS.FBK as it was saved.
    const auto enviados = cloud.BackupVolumes();
    ASSERT_EQ(enviados.size(), 1u);
    ASSERT_EQ(enviados.count("semanalP.zip"), 1u);
    // The uploaded archive holds semanal.zip, the joined set. That in turn holds DADOS.FBK alone,
    // equal to the gbak output; LEIAME.bin does not come through.
    testsupport::WriteFile(pasta.path() / "recebido" / "semanalP.zip", enviados.at("semanalP.zip"));
    std::vector<std::string> entradas;
    ASSERT_TRUE(ExtraiZip((pasta.path() / "recebido" / "semanalP.zip").string(), (pasta.path() / "recebido").string(),
                          false, entradas));
    ASSERT_TRUE(ExtraiZip((pasta.path() / "recebido" / "semanal.zip").string(),
                          (pasta.path() / "recebido" / "dentro").string(), false, entradas));
    EXPECT_EQ(entradas, std::vector<std::string>{"DADOS.FBK"});
    EXPECT_TRUE(testsupport::ReadFile(pasta.path() / "recebido" / "dentro" / "DADOS.FBK") == backup);
    // The set stays as it was, and the upload keeps nothing of its own.
    EXPECT_TRUE(Volumes(pasta.path(), "semanal") == volumes);
    EXPECT_TRUE(fs::is_empty(install.ExecFolder() / "Temp" / "BackupNuvem"));

    // A set that lost a volume is not uploaded.
    fs::remove(pasta.path() / "semanal.z02");
    MarcaLog();
    EXPECT_FALSE(Modulo()->ComandoEnviaBackupNuvem(id));
    EXPECT_TRUE(NoLog("-Arquivo " + (pasta.path() / "semanal.z02").string() + " não encontrado;")) << LogNovo();
    // The failed upload added nothing to the cloud.
    EXPECT_EQ(cloud.BackupVolumes().size(), 1u);
}

// ---- External copy ----

TEST_F(EntregaTest, TheCopyGoesIntoTheBackupsDatedFolderOnceAndWhole) {
    // The company's name has a slash. The dated folder below shows it replaced by an underscore.
    Executa({"UPDATE PESSOAS SET XNOME = 'LOJA S/A' WHERE ID_PESSOA = 1"});
    const fs::path arquivo = Arquivo("20240131230000.zip", std::string(300000, 'b'));
    // The source is 0777, yet the copy checked below is 0640: the source's mode is not carried
    // over.
    fs::permissions(arquivo, fs::perms::all);  // of an earlier version, readable by everyone
    const int id = Registra(arquivo, fimDeJaneiro);
    const fs::path externo = pasta.path() / "externo";
    // The copy goes into the destination, then a folder named after the company, then Backup,
    // year, month and day of the row's DATAHORA.
    const fs::path destino = externo / "LOJA S_A" / "Backup" / "2024" / "01" / "31";
    const fs::path copia = destino / "20240131230000.zip";
    // What an interrupted copy left under a temporary name stops nothing.
    fs::create_directories(destino);
    // A leftover of an interrupted copy, with a random suffix. It neither blocks the copy nor is
    // removed, as the count of two at the end shows.
    testsupport::WriteFile(destino / "20240131230000.zip.a1B2c3", "metade");

    MarcaLog();
    ASSERT_TRUE(Modulo()->ComandoGeraCopiaBackup(id, externo.string())) << LogNovo();
    EXPECT_TRUE(testsupport::ReadFile(copia) == testsupport::ReadFile(arquivo));
    EXPECT_EQ(fs::status(copia).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The log gives the final folder with a trailing slash.
    EXPECT_TRUE(NoLog("-Destino final da cópia = " + destino.string() + "/;"));
    EXPECT_TRUE(NoLog("-DataBackup.ComandoGeraCopiaBackup = OK;"));

    // A copy there already stays as it is.
    testsupport::WriteFile(copia, "copia anterior");
    MarcaLog();
    EXPECT_FALSE(Modulo()->ComandoGeraCopiaBackup(id, externo.string()));
    EXPECT_TRUE(NoLog("-Não foi possível gerar cópia do arquivo \"" + (pasta.path() / "20240131230000.zip").string() +
                      "\" em \"" + copia.string() + "\";"))
        << LogNovo();
    EXPECT_EQ(testsupport::ReadFile(copia), "copia anterior");
    std::size_t arquivos = 0;
    for ([[maybe_unused]] const auto& entrada : fs::directory_iterator(destino)) ++arquivos;
    EXPECT_EQ(arquivos, 2u);  // the copy and the old leftover: no new temporary file
}

TEST_F(EntregaTest, AVolumeSetIsCopiedWholeEachVolumeUnderItsOwnName) {
    // The fresh installation's company is named "Empresa", as Pessoas shows below, so its dated
    // folder starts with that name.
    const fs::path zip = Conjunto("semanal", {{"DADOS.FBK", Aleatorios(250000)}});
    const auto volumes = Volumes(pasta.path(), "semanal");
    ASSERT_EQ(volumes.size(), 3u);
    const int id = Registra(zip, fimDeJaneiro);
    const fs::path externo = pasta.path() / "externo";
    const fs::path destino = externo / "Empresa" / "Backup" / "2024" / "01" / "31";
    MarcaLog();
    ASSERT_TRUE(Modulo()->ComandoGeraCopiaBackup(id, externo.string())) << LogNovo();
    // Each volume is copied under its own name with its own bytes.
    EXPECT_TRUE(Volumes(destino, "semanal") == volumes);

    // A volume there already: refused, and the volumes this copy wrote before it go again.
    fs::remove_all(destino);
    testsupport::WriteFile(destino / "semanal.zip", "copia anterior");
    MarcaLog();
    EXPECT_FALSE(Modulo()->ComandoGeraCopiaBackup(id, externo.string()));
    EXPECT_TRUE(NoLog("em \"" + (destino / "semanal.zip").string() + "\";")) << LogNovo();
    // Only the pre-existing last volume remains, with its old bytes. The other volumes are not
    // left behind.
    EXPECT_EQ(Volumes(destino, "semanal"), (std::map<std::string, std::string>{{"semanal.zip", "copia anterior"}}));

    // A set that lost a volume is not copied as if it were whole.
    fs::remove_all(destino);
    // With the first volume gone, nothing is copied.
    fs::remove(pasta.path() / "semanal.z01");
    MarcaLog();
    EXPECT_FALSE(Modulo()->ComandoGeraCopiaBackup(id, externo.string()));
    EXPECT_TRUE(NoLog("-Arquivo " + (pasta.path() / "semanal.z01").string() + " não encontrado;")) << LogNovo();
    // The dated folder exists afterwards but holds nothing.
    EXPECT_TRUE(fs::is_empty(destino));
}

TEST_F(EntregaTest, ACopyWithoutItsArchiveOrFolderSaysWhy) {
    // The recorded path is never written, so the archive is missing from the start.
    const fs::path sumiu = pasta.path() / "sumiu.zip";
    const int id = Registra(sumiu, fimDeJaneiro);
    struct Caso {
        const char* what;
        std::string local;
        std::string linha;
    };
    const Caso casos[] = {
        {"archive gone", (pasta.path() / "externo").string(), "-Arquivo " + sumiu.string() + " não encontrado;"},
        {"no folder given", "  ", "-Não foi possível verificar o local de destino final da cópia;"},
    };
    for (const auto& c : casos) {
        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoGeraCopiaBackup(id, c.local)) << c.what;
        EXPECT_TRUE(NoLog(c.linha)) << c.what << "\n" << LogNovo();
    }
}

// ---- Restores ----

// A backup file of the test installation's DADOS holding a row the fresh databases lack.
class RestauraTest : public EntregaTest {
protected:
    // Person 2 is added to the live DADOS before its gbak backup. A restored database then lists
    // "Empresa;Cliente do backup;", while a fresh one lacks the second name. backup.zip holds both
    // FBKs.
    RestauraTest() {
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (2, 'Cliente do backup')"});
        fbk = pasta.path() / "DADOS.FBK";
        EXPECT_TRUE(Modulo()->GbakBackup(install.Database("DADOS").string(), fbk.string()));
        EXPECT_TRUE(Modulo()->GbakBackup(install.Database("XML").string(), (pasta.path() / "XML.FBK").string()));
        testsupport::WriteZip(pasta.path() / "backup.zip", {{"DADOS.FBK", testsupport::ReadFile(fbk)},
                                                             {"XML.FBK", testsupport::ReadFile(pasta.path() / "XML.FBK")}});
    }

    // The names of the people in the database `banco` (a file here or a server's), joined by ";".
    std::string Pessoas(const std::string& banco) {
        // A connection of its own for each call, as SYSDBA. `banco` may be a local file or a
        // server's path string, as the server test uses.
        db::FDConnection conexao;
        conexao.Params.SetValue("Database", banco);
        conexao.Params.SetValue("User_Name", "SYSDBA");
        conexao.Params.SetValue("Password", testsupport::kSenhaBanco);
        db::FDQuery query(nullptr);
        query.SetConnection(&conexao);
        query.SetSQL("SELECT XNOME FROM PESSOAS ORDER BY ID_PESSOA");
        query.Open();
        std::string nomes;
        // The names in id order, each followed by ";".
        for (; !query.Eof(); query.Next()) nomes += query.Fields(0).AsString() + ";";
        return nomes;
    }
    // A database in place of the one a restore replaces: a fresh DADOS.
    void BancoExistente(const fs::path& fdb) {
        fs::create_directories(fdb.parent_path());
        // A fresh DADOS, so it lacks person 2 and shows whether the restore replaced it.
        testsupport::CreateFreshDatabase("DADOS", fdb);
    }
    std::vector<std::string> Conteudo(const fs::path& pasta) {
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(pasta)) nomes.push_back(entrada.path().filename().string());
        // Sorted so the comparisons with expected vectors do not depend on directory order.
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    fs::path fbk;
};

TEST_F(RestauraTest, ABackupFileReplacesAnExistingDatabaseAndStaysWhereItWas) {
    const fs::path fdb = pasta.path() / "restaurado" / "DADOS.FDB";
    BancoExistente(fdb);
    // A stale DADOS.old, which the restore deletes before moving the existing database there.
    // Afterwards no .old remains either.
    testsupport::WriteFile(pasta.path() / "restaurado" / "DADOS.old", "a stale safety copy");
    MarcaLog();

    ASSERT_TRUE(Modulo()->ComandoRestauraBackup(fbk.string(), fdb.string())) << LogNovo();
    EXPECT_EQ(Pessoas(fdb), "Empresa;Cliente do backup;");
    EXPECT_EQ(Conteudo(fdb.parent_path()), std::vector<std::string>{"DADOS.FDB"});
    EXPECT_TRUE(fs::exists(fbk));  // the caller's only backup file
    // The order is: delete the stale .old, move the database to .old, restore, clean up, OK.
    EmOrdem({"ComandoRestauraBackup.fbk:", "-Deleta = " + (pasta.path() / "restaurado" / "DADOS.old").string() + ";",
             "-Move para = " + (pasta.path() / "restaurado" / "DADOS.old").string() + ";", "-Executa: Restauração;",
             "-Executa: Limpeza;", "ComandoRestauraBackup.fbk = OK;"});
}

TEST_F(RestauraTest, ACutBackupFileGivesTheOldDatabaseBack) {
    const fs::path cortado = pasta.path() / "CORTADO.FBK";
    // Half of a real backup, which gbak cannot restore.
    testsupport::WriteFile(cortado, testsupport::ReadFile(fbk).substr(0, fs::file_size(fbk) / 2));
    const fs::path fdb = pasta.path() / "restaurado" / "DADOS.FDB";
    BancoExistente(fdb);
    const std::string antes = testsupport::ReadFile(fdb);
    MarcaLog();

    EXPECT_FALSE(Modulo()->ComandoRestauraBackup(cortado.string(), fdb.string()));
    // The old database's bytes are back, unchanged.
    EXPECT_EQ(testsupport::ReadFile(fdb), antes);
    EXPECT_EQ(Conteudo(fdb.parent_path()), std::vector<std::string>{"DADOS.FDB"});  // no half database, no .old
    EXPECT_TRUE(fs::exists(cortado));
    EmOrdem({"-Não foi possível restaurar o backup dos dados. " + cortado.string() + ";",
             "-Banco de dados anterior restabelecido = " + fdb.string() + ";", "ComandoRestauraBackup.fbk;"});
}

TEST_F(RestauraTest, TheServicesOwnDatabasesAreNeverRestoredOver) {
    // Both of the service's own databases are refused by path. Their size stays the same and no
    // .old appears beside them.
    for (const char* banco : {"DADOS", "XML"}) {
        const fs::path fdb = install.Database(banco);
        const auto tamanho = fs::file_size(fdb);
        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoRestauraBackup(fbk.string(), fdb.string())) << banco;
        EXPECT_TRUE(NoLog("-Banco de dados em uso pelo serviço: " + fdb.string() + ". Restauração recusada;"))
            << LogNovo();
        EXPECT_FALSE(fs::exists(fdb.parent_path() / (std::string(banco) + ".old")));
        EXPECT_EQ(fs::file_size(fdb), tamanho);
    }
    // The same file by another way of writing its path.
    const fs::path outroCaminho = install.Root() / "Base" / ".." / "Base" / "DADOS.FDB";
    EXPECT_FALSE(Modulo()->ComandoRestauraBackup(fbk.string(), outroCaminho.string()));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM PESSOAS WHERE ID_PESSOA = 2"), 1);
}

TEST_F(RestauraTest, AZipRestoresTheDatabasesItsFlagsName) {
    struct Caso {
        const char* what;
        bool dados, xml;
        std::vector<std::string> pasta;
    };
    // A flagged database is restored to .FDB, with its .FBK gone from the folder. An unflagged one
    // stays as its extracted .FBK.
    const Caso casos[] = {
        {"both", true, true, {"DADOS.FDB", "XML.FDB"}},
        {"DADOS only", true, false, {"DADOS.FDB", "XML.FBK"}},
        {"neither: extracted only", false, false, {"DADOS.FBK", "XML.FBK"}},
    };
    int rodada = 0;
    for (const auto& c : casos) {
        // A folder that is there already and open to everybody, as the suite's Base may be.
        const fs::path destino = pasta.path() / ("restaurar" + std::to_string(++rodada));
        fs::create_directories(destino);
        fs::permissions(destino, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        MarcaLog();
        // The folder is given with a trailing slash.
        ASSERT_TRUE(Modulo()->ComandoRestauraBackup((pasta.path() / "backup.zip").string(), destino.string() + "/",
                                                     c.dados, c.xml))
            << c.what << "\n" << LogNovo();
        EXPECT_EQ(Conteudo(destino), c.pasta) << c.what;
        // The backups it unpacked were never anybody else's to read.
        for (const auto& arquivo : fs::directory_iterator(destino)) {
            if (arquivo.path().extension() != ".FBK") continue;
            EXPECT_EQ(arquivo.status().permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
                << c.what << " " << arquivo.path();
        }
        if (c.dados) {
            EXPECT_EQ(Pessoas(destino / "DADOS.FDB"), "Empresa;Cliente do backup;") << c.what;
        }
        EXPECT_TRUE(fs::exists(pasta.path() / "backup.zip")) << c.what;
        EXPECT_TRUE(NoLog("-Arquivo extraído = DADOS.FBK;")) << c.what;
        EXPECT_TRUE(NoLog("ComandoRestauraBackup.zip = OK;")) << c.what;
    }
}

TEST_F(RestauraTest, AZipInsideTheZipIsUnpackedOnceWhenItsNameEndsInLowerCaseZip) {
    // The bytes of backup.zip are stored as the single entry of an outer zip.
    const std::string interno = testsupport::ReadFile(pasta.path() / "backup.zip");
    struct Caso {
        const char* entrada;
        bool desempacota;
    };
    // Only a name ending in lowercase ".zip" is unpacked a second time.
    const Caso casos[] = {{"20240131230000.zip", true}, {"20240131230000.ZIP", false}};
    int rodada = 0;
    for (const auto& c : casos) {
        const fs::path externo = pasta.path() / ("externo" + std::to_string(++rodada) + ".zip");
        testsupport::WriteZip(externo, {{c.entrada, interno}});
        const fs::path destino = pasta.path() / ("restaurar" + std::to_string(rodada));
        // An existing DADOS.FDB, which the failing case must leave as it is.
        BancoExistente(destino / "DADOS.FDB");
        MarcaLog();
        EXPECT_EQ(Modulo()->ComandoRestauraBackup(externo.string(), destino.string(), true, false), c.desempacota)
            << c.entrada << "\n" << LogNovo();
        if (c.desempacota) {
            EXPECT_EQ(Conteudo(destino), (std::vector<std::string>{"DADOS.FDB", "XML.FBK"}));
            EXPECT_EQ(Pessoas(destino / "DADOS.FDB"), "Empresa;Cliente do backup;");
            EXPECT_TRUE(NoLog("-Arquivo extraído também é ZIP, executa descompactação do mesmo;"));
        } else {
            // No DADOS.FBK came out: the restore fails and takes back what it extracted.
            EXPECT_EQ(Conteudo(destino), std::vector<std::string>{"DADOS.FDB"});
            EXPECT_TRUE(NoLog("-ArquivoFBK não encontrado;"));
        }
    }
}

TEST_F(RestauraTest, AnArchiveWritesOverNothingAndAFailedRestoreTakesBackWhatItExtracted) {
    const fs::path destino = pasta.path() / "restaurar";
    BancoExistente(destino / "DADOS.FDB");
    const std::string antes = testsupport::ReadFile(destino / "DADOS.FDB");
    // A copy-mode archive: the database file itself, beside other entries.
    const fs::path copia = pasta.path() / "copia.zip";
    // This archive holds DADOS.FDB itself. Extracting it would write over the existing database,
    // so the unzip is refused, and LEIAME.txt does not remain either.
    testsupport::WriteZip(copia, {{"LEIAME.txt", "antes"}, {"DADOS.FDB", "not a database"}});
    MarcaLog();
    EXPECT_FALSE(Modulo()->ComandoRestauraBackup(copia.string(), destino.string(), true, false));
    EXPECT_TRUE(NoLog("-Não foi possível descompactar o arquivo ZIP. " + copia.string() + ";"));
    EXPECT_TRUE(NoLog("Arquivo já existente no destino: " + (destino / "DADOS.FDB").string())) << LogNovo();
    EXPECT_EQ(testsupport::ReadFile(destino / "DADOS.FDB"), antes);
    EXPECT_EQ(Conteudo(destino), std::vector<std::string>{"DADOS.FDB"});

    // DADOS restores, XML's backup is cut: XML.FBK and the extracted DADOS.FBK go again.
    const fs::path cortado = pasta.path() / "cortado.zip";
    const std::string xml = testsupport::ReadFile(pasta.path() / "XML.FBK");
    // DADOS.FBK is whole and XML.FBK is cut in half.
    testsupport::WriteZip(cortado, {{"DADOS.FBK", testsupport::ReadFile(fbk)}, {"XML.FBK", xml.substr(0, xml.size() / 2)}});
    const fs::path outro = pasta.path() / "restaurar2";
    MarcaLog();
    // Both flags are set: DADOS restores, then XML fails. The folder ends with DADOS.FDB alone,
    // the FBKs removed.
    EXPECT_FALSE(Modulo()->ComandoRestauraBackup(cortado.string(), outro.string(), true, true));
    EXPECT_TRUE(NoLog("-Não foi possível restaurar o arquivo de XML. " + (outro / "XML.FBK").string() + ";"));
    EXPECT_EQ(Conteudo(outro), std::vector<std::string>{"DADOS.FDB"});
    EXPECT_TRUE(fs::exists(cortado));
}

// A restore into a folder that was there and open to everybody, as the suite's Base may
// be, while another account reads whatever it can there, under the usual umask and under
// one that keeps nothing from anybody: it reads nothing of the database at any moment, and
// the database appears there only whole, under its name.
TEST_F(RestauraTest, AnotherAccountReadsNothingOfARestoreWhileTheEngineWritesIt) {
    if (!testsupport::OutraConta::Disponivel()) GTEST_SKIP() << "needs root to look as another account (nobody)";
    // Rows that do not pack well: a restore that takes a while.
    Executa({"CREATE TABLE LOTE (ID INTEGER, TEXTO VARCHAR(200))",
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 15000) DO BEGIN "
             "INSERT INTO LOTE VALUES (:I, UUID_TO_CHAR(GEN_UUID()) || UUID_TO_CHAR(GEN_UUID()) || "
             "UUID_TO_CHAR(GEN_UUID())); I = I + 1; END END"});
    // A backup of the grown DADOS, large enough for the restore to take a while.
    const fs::path grande = pasta.path() / "GRANDE.FBK";
    ASSERT_TRUE(Modulo()->GbakBackup(install.Database("DADOS").string(), grande.string()));
    const fs::path zip = pasta.path() / "grande.zip";
    testsupport::WriteZip(zip, {{"DADOS.FBK", testsupport::ReadFile(grande)}});
    const auto aberta = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec;
    // The temp folder is made 0755 so the other account can reach each Base folder.
    fs::permissions(pasta.path(), aberta);

    int rodada = 0;
    for (const mode_t mascara : {0022, 0000}) {
        // Both forms are tried: a single FBK restored to a named DADOS.FDB, and a zip restored
        // into a folder.
        for (const bool doZip : {false, true}) {
            const std::string caso = (doZip ? "zip, umask " : "fbk, umask ") + std::to_string(mascara);
            // A fresh Base folder for each round, so each starts with only LEIAME.txt.
            const fs::path destino = pasta.path() / ("Base" + std::to_string(++rodada));
            fs::create_directories(destino);
            fs::permissions(destino, aberta);
            const fs::path publico = destino / "LEIAME.txt";  // shows that the account reads what it may
            testsupport::WriteFile(publico, "aviso");
            fs::permissions(publico, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
            // The umask is set after LEIAME.txt is written, so that file keeps its mode, and it
            // covers the whole restore.
            const testsupport::UmaskDoEscopo umask(mascara);
            // The other account watches the folder's reads. ObservaPasta records each path that
            // appears there, with its mode and whether it came by rename.
            testsupport::OutraConta outra({destino});
            testsupport::ObservaPasta observa(destino, false);
            MarcaLog();
            const bool restaurado =
                doZip ? Modulo()->ComandoRestauraBackup(zip.string(), destino.string(), true, false)
                      : Modulo()->ComandoRestauraBackup(grande.string(), (destino / "DADOS.FDB").string());
            // Both watches are stopped before the assertion, so they end even when the restore
            // failed.
            const auto vistos = observa.Encerra();
            const auto resultado = outra.Encerra();
            ASSERT_TRUE(restaurado) << caso << "\n" << LogNovo();
            EXPECT_GT(resultado.voltas, 1) << caso;
            EXPECT_EQ(resultado.lidos, std::set<std::string>{publico.string()}) << caso;
            bool banco = false;
            for (const auto& visto : vistos) {
                // No entry seen at any moment had any bit for others.
                EXPECT_EQ(visto.modo & 0007, 0u) << caso << ": " << visto.caminho << " " << std::oct << visto.modo;
                if (visto.caminho.filename() != "DADOS.FDB") continue;
                banco = true;
                // DADOS.FDB must arrive by rename: it is written elsewhere or under another name
                // and moved in whole.
                EXPECT_TRUE(visto.renomeado) << caso << ": the database was made in the open folder";
            }
            EXPECT_TRUE(banco) << caso;
            EXPECT_EQ(fs::status(destino / "DADOS.FDB").permissions() & fs::perms::others_all, fs::perms::none) << caso;
            EXPECT_EQ(Conteudo(destino), (std::vector<std::string>{"DADOS.FDB", "LEIAME.txt"})) << caso;
        }
    }
    // The live DADOS still holds its 15000 rows: the restores went into the Base folders only.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM LOTE"), 15000);
}

// A database on a server is the server's to write: a restore into it makes no folder of
// its path here, also when the program runs in a folder where nothing can be made (the
// root folder of a service that is not root's; here a folder that is gone). Through a
// server that answers, the restored database opens there with the backup's rows.
TEST_F(RestauraTest, ARestoreIntoAServersDatabaseMakesNoLocalFolder) {
    // A Firebird server with the test password. Banco gives the connection string for a database
    // file it holds.
    const testsupport::ServidorFirebird servidor(testsupport::kSenhaBanco);
    const fs::path trabalho = pasta.path() / "trabalho", doServidor = pasta.path() / "servidor";
    fs::create_directories(trabalho);
    fs::create_directories(doServidor);  // where the server keeps its databases
    // Moves into the working folder for the rest of the test and moves back at scope end. The
    // member initialiser runs before the constructor body, so anterior is the folder from before.
    struct PastaDeTrabalho {
        explicit PastaDeTrabalho(const fs::path& pasta) { fs::current_path(pasta); }
        ~PastaDeTrabalho() { fs::current_path(anterior); }
        const fs::path anterior = fs::current_path();
    } emTrabalho(trabalho);
    struct Caso {
        const char* what;
        bool pastaSumiu;
        std::string banco;
        bool responde;  // a server listens there
    };
    // The first two cases go through the server. The third uses a server string on port 1, where
    // the case says nothing answers.
    const Caso casos[] = {
        {"a server, from a working folder", false, servidor.Banco(doServidor / "NOVO.FDB"), true},
        {"a server, from a working folder that is gone", true, servidor.Banco(doServidor / "OUTRO.FDB"), true},
        {"no server, from a working folder that is gone", true,
         "127.0.0.1/1:" + (pasta.path() / "nenhum" / "NOVO.FDB").string(), false},
    };
    for (const auto& c : casos) {
        // The removal lasts, so the second and third cases run from a working folder that no
        // longer exists.
        if (c.pastaSumiu) fs::remove_all(trabalho);
        MarcaLog();
        const bool restaurado = Modulo()->ComandoRestauraBackup(fbk.string(), c.banco);
        EXPECT_EQ(restaurado, c.responde) << c.what << "\n" << LogNovo();
        // What decides is the server's word, not a folder here.
        EmOrdem({"-Verifica: Arquivo FDB;", "-Executa: Restauração;", "-Executa: GbakRestore;",
                 c.responde ? "ComandoRestauraBackup.fbk = OK;"
                            : "-Não foi possível restaurar o backup dos dados. " + fbk.string() + ";"});
        if (restaurado) {
            EXPECT_EQ(Pessoas(c.banco), "Empresa;Cliente do backup;") << c.what;
        }
        // No attempt was made to create a local folder or move an old database aside, and the
        // working folder holds nothing.
        EXPECT_FALSE(NoLog("-Não foi possível criar o diretório de destino;")) << c.what;
        EXPECT_FALSE(NoLog("-Move para = ")) << c.what;
        EXPECT_EQ(fs::exists(trabalho), !c.pastaSumiu) << c.what;
        EXPECT_TRUE(c.pastaSumiu || fs::is_empty(trabalho)) << c.what;
        EXPECT_TRUE(fs::exists(fbk)) << c.what;
    }
    // Nothing here but what the server wrote.
    EXPECT_EQ(Conteudo(doServidor), (std::vector<std::string>{"NOVO.FDB", "OUTRO.FDB"}));
    EXPECT_FALSE(fs::exists(pasta.path() / "nenhum"));
}

TEST_F(RestauraTest, WhatIsMissingSaysWhy) {
    struct Caso {
        const char* what;
        std::function<bool(TDataBackup&)> restaura;
        const char* linha;
    };
    // A path that is never created, with .zip, .fbk or .fdb appended per case.
    const std::string nada = (pasta.path() / "nada").string();
    const Caso casos[] = {
        {"zip missing", [&](TDataBackup& b) { return b.ComandoRestauraBackup(nada + ".zip", nada, true, true); },
         "-ArquivoZIP não encontrado;"},
        {"no folder given",
         [&](TDataBackup& b) { return b.ComandoRestauraBackup((pasta.path() / "backup.zip").string(), "", true, true); },
         "-Não foi possível verificar o diretório de destino;"},
        {"fbk missing", [&](TDataBackup& b) { return b.ComandoRestauraBackup(nada + ".fbk", nada + ".fdb"); },
         "-ArquivoFBK não encontrado;"},
    };
    for (const auto& c : casos) {
        MarcaLog();
        // Each case logs its own reason for the missing input.
        EXPECT_FALSE(c.restaura(*Modulo())) << c.what;
        EXPECT_TRUE(NoLog(c.linha)) << c.what << "\n" << LogNovo();
    }
}

} // namespace
