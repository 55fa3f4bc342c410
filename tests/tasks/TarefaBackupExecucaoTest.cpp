// The backup task's six commands through the executor frame, on a test installation
// whose databases the test's connections hold, as the service holds them.
#include "tasks/UnitDataTarefa.h"

#include <filesystem>
#include <functional>
#include <memory>

#include "AgendamentoTeste.h"
#include "CloudClientFixture.h"
#include "TempFolder.h"
#include "ZipWriter.h"
#include "maintenance/UnitDataBackup.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

using TParametro = TAgendamento::TParametro;

// Builds a parameter with only its string value set; Inteiro below sets only the integer value.
TParametro Texto(const std::string& nome, const std::string& valor) {
    TParametro parametro;
    parametro.Nome = nome;
    parametro.vString = valor;
    return parametro;
}
TParametro Inteiro(const std::string& nome, int valor) {
    TParametro parametro;
    parametro.Nome = nome;
    parametro.vInteger = valor;
    return parametro;
}

class TarefaBackupExecucaoTest : public CloudClientFixture {
protected:
    // The fake cloud keeps uploaded volumes, which the upload case reads through BackupVolumes.
    // The PESSOAS row gives the held database a record to back up.
    TarefaBackupExecucaoTest() {
        cloud.StoreBackupVolumes();
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (2, 'Cliente do backup')"});
    }

    std::unique_ptr<TDataTarefa> Modulo() {
        auto tarefa = std::make_unique<TDataTarefa>();
        EXPECT_TRUE(tarefa->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa;
    }
    // A schedule of the backup task as the execution step hands it over.
    std::unique_ptr<TTarefa> Tarefa(TComando comando, const std::vector<TParametro>& parametros) {
        // As in the file tests, the schedule is registered through a temporary module, and each
        // case later runs it through another.
        return testtarefa::Agendada(*Modulo(), ttaBackup, tagUnico, comando, platform::Now(), parametros);
    }
    int Executado(const TTarefa& tarefa) { return Conta(testtarefa::ContaExecutado(tarefa.Agendamento.Id)); }
    int Tentativas(const TTarefa& tarefa) { return Conta(testtarefa::ContaTentativas(tarefa.Agendamento.Id)); }
    // Backups recorded so far (the runs' rows).
    int RegistraBackup(const fs::path& arquivo) {
        // Ids start at 101, because ultimoId is incremented before use. Every row has the
        // timestamp 31.01.2024 23:00. That matches the archive name 20240131230000.zip and the
        // 2024/01/31 folder that the external copy case expects.
        Executa({"INSERT INTO SYSTEM_BACKUP (ID_BACKUP, PATH, CHECK_BASE, DATAHORA) VALUES (" +
                 std::to_string(++ultimoId) + ", " + QuotedStr(arquivo.string()) +
                 ", 1, TIMESTAMP '31.01.2024 23:00:00')"});
        return ultimoId;
    }
    bool NoLog(const std::string& linha) const { return LogNovo().find(linha) != std::string::npos; }

    testsupport::TempFolder pasta;
    int ultimoId = 100;
};

TEST_F(TarefaBackupExecucaoTest, EachCommandRunsItsOperationWithTheSchedulesParameters) {
    // A backup file and an archive of it, from the held database.
    const fs::path fbk = pasta.path() / "DADOS.FBK";
    {
        TDataBackup backup;
        ASSERT_TRUE(backup.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        // Writes a real gbak backup of the held DADOS database. Both the archive and the restore
        // case use it.
        ASSERT_TRUE(backup.GbakBackup(install.Database("DADOS").string(), fbk.string()));
    }
    const fs::path zip = pasta.path() / "20240131230000.zip";
    // A single-entry archive holding the backup file under the name DADOS.FBK.
    testsupport::WriteZip(zip, {{"DADOS.FBK", testsupport::ReadFile(fbk)}});
    const int backup = RegistraBackup(zip);
    // A backup of archive kind 2 damaged after its run: a byte of its first volume changed.
    const fs::path conjunto = pasta.path() / "semanal" / "semanal.zip";
    fs::create_directories(conjunto.parent_path());
    // Info-ZIP with -j (no folder paths), -0 (stored, not compressed) and -s 64k (split). This
    // writes semanal.z01 onward and ends with semanal.zip. A first volume exists only because the
    // stored backup is larger than 64k.
    ASSERT_EQ(platform::RunProcess("zip", {"-q", "-j", "-0", "-s", "64k", conjunto.string(), fbk.string()}, {}), 0);
    const fs::path primeiro = pasta.path() / "semanal" / "semanal.z01";
    std::string bytes = testsupport::ReadFile(primeiro);
    // Flips the lowest bit of the first volume's middle byte. The external copy case then expects
    // "-Conjunto de volumes não legível: " and no file copied.
    bytes[bytes.size() / 2] ^= 0x01;
    testsupport::WriteFile(primeiro, bytes);
    const int danificado = RegistraBackup(conjunto);

    struct Caso {
        const char* what;
        TComando comando;
        std::vector<TParametro> parametros;
        bool executado;
        std::string linha;                 // of the worker's operation
        std::function<bool()> confere{};   // what the operation left
    };
    // The cases run in order on one folder, one database and one fake cloud. Later cases use the
    // archive and the damaged set recorded above, so moving or removing a case can change what the
    // others see.
    const Caso casos[] = {
        {"backup run", cmdBackupExecutar,
         {Texto("CAMINHO", pasta.path().string()), Texto("ARQUIVO", "execucao"), Inteiro("DADOS", 1),
          Inteiro("XML", 0), Inteiro("EXTERNO", 2), Texto("EXTERNO_CAMINHO", (pasta.path() / "ext").string()),
          Inteiro("EMAIL", 0), Texto("EMAIL_ENDERECO", ""), Inteiro("ID_CONFIGBACKUP", 9), Inteiro("NUVEM", 2)},
         true, "-Externo = Sim;",
         [&] {
             // 2 is yes for the copy, and only 1 is for the upload.
             return fs::exists(pasta.path() / "execucao.zip") &&
                    Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE COMANDO = 'cmdBackupGerarCopia'") == 1 &&
                    Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE COMANDO = 'cmdBackupEnviarNuvem'") == 0;
         }},
        {"e-mail of a backup that is not recorded", cmdBackupEnviarEmail, {Inteiro("ID_BACKUP", 999)}, false,
         "-Backup não encontrado no registro;"},
        {"upload by backup", cmdBackupEnviarNuvem, {Inteiro("ID_BACKUP", backup)}, true,
         "-ComandoEnviaBackupNuvem = OK;", [&] { return cloud.BackupVolumes().count("20240131230000P.zip") == 1; }},
        {"upload with neither parameter", cmdBackupEnviarNuvem, {}, true, "-Comando = cmdBackupEnviarNuvem;",
         [&] { return cloud.Calls().size() == 1; }},
        {"upload by a file that is gone", cmdBackupEnviarNuvem,
         {Inteiro("ID_BACKUP", 0), Texto("ARQUIVO", (pasta.path() / "sumiu.z01").string())}, false,
         "=Arquivo não encontrado;"},
        {"external copy", cmdBackupGerarCopia,
         {Inteiro("ID_BACKUP", backup), Texto("EXTCAMINHO", (pasta.path() / "externo").string())}, true,
         "-DataBackup.ComandoGeraCopiaBackup = OK;",
         [&] { return fs::exists(pasta.path() / "externo" / "Empresa" / "Backup" / "2024" / "01" / "31" / zip.filename()); }},
        {"external copy of a set damaged after its run", cmdBackupGerarCopia,
         {Inteiro("ID_BACKUP", danificado), Texto("EXTCAMINHO", (pasta.path() / "danificado").string())}, false,
         "-Conjunto de volumes não legível: ",
         [&] {
             // The iterator throws if the folder is missing. This check therefore passes only when
             // the folder exists and holds nothing but folders, meaning no file of the damaged set
             // was copied.
             for (const auto& entrada : fs::recursive_directory_iterator(pasta.path() / "danificado"))
                 if (!entrada.is_directory()) return false;
             return true;
         }},
        {"restore of a backup file", cmdBackupRestaurar,
         {Texto("ARQUIVOFBK", fbk.string()), Texto("ARQUIVOFDB", (pasta.path() / "fbk" / "DADOS.FDB").string())},
         true, "ComandoRestauraBackup.fbk = OK;",
         [&] { return fs::exists(pasta.path() / "fbk" / "DADOS.FDB") && fs::exists(fbk); }},
        {"restore of an archive", cmdBackupRestaurarZip,
         {Texto("ARQUIVOZIP", zip.string()), Texto("LOCALFDB", (pasta.path() / "zip").string()), Inteiro("DADOS", 3),
          Inteiro("XML", 0)},
         true, "ComandoRestauraBackup.zip = OK;",
         [&] { return fs::exists(pasta.path() / "zip" / "DADOS.FDB") && !fs::exists(pasta.path() / "zip" / "DADOS.FBK"); }},
        {"a command of another task", cmdArquivoLimparLog, {}, false,
         "=Comando não configurado. Tarefa não executada;"},
    };
    // Each case registers its own schedule and runs it through a new module. Its log is read from
    // the mark set just before the run.
    for (const auto& c : casos) {
        auto tarefa = Tarefa(c.comando, c.parametros);
        MarcaLog();
        EXPECT_EQ(Modulo()->ExecutaAgendamentoBackup(*tarefa), c.executado) << c.what << "\n" << LogNovo();
        EXPECT_TRUE(NoLog(c.linha)) << c.what << "\n" << LogNovo();
        EXPECT_EQ(Executado(*tarefa), c.executado ? 1 : 0) << c.what;
        // Every case leaves exactly one attempt row, refusals and failures included. Only cases
        // expected to run leave the executed mark.
        EXPECT_EQ(Tentativas(*tarefa), 1) << c.what;  // refusals included
        // On failure only the closing "ExecutaAgendamentoBackup;" line is expected. The success
        // line differs because a space follows the name, not a semicolon.
        EXPECT_TRUE(NoLog(c.executado ? "-ExecutaAgendamentoBackup = OK;" : "ExecutaAgendamentoBackup;")) << c.what;
        EXPECT_FALSE(NoLog("-Executa: comando definido;")) << c.what;
        EXPECT_FALSE(NoLog("-Registra: Execução;")) << c.what;
        if (c.confere) {
            EXPECT_TRUE(c.confere()) << c.what;
        }
    }
}

} // namespace
