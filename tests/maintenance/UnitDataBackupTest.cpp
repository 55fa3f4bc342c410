/*
 * Tests that drive TDataBackup through ComandoExecutaBackup against a test installation and check
 * what each run leaves behind: the archive or work folder in the dated folder, the SYSTEM_BACKUP
 * row, the BACKUPnnn marker in SISTEMA_REGISTRO, the follow-up schedules and the log lines. The
 * fixture fixes the program's clock, so the dated folder 2024/03/15 and the default file name
 * 20240315102030 follow from agora. Each check on the log calls MarcaLog before the run and then
 * searches LogNovo through NoLog. VolumesTest reuses the fixture with the split-archive parameters
 * and enough rows for several volumes.
 */
#include "maintenance/UnitDataBackup.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "ConexoesFixture.h"
#include "PastaDocumentos.h"
#include "SmallFileSystem.h"
#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// The arguments of one run, as a schedule carries them.
struct Execucao {
    // Left empty, the run writes under Documents/Backup/<year>/<month>/<day>, as PastaDoDia shows;
    // an empty arquivo makes the name from the clock, e.g. 20240315102030.
    std::string caminho{};
    std::string arquivo{};
    bool dados = true;
    bool xml = false;
    bool externo = false;
    std::string extCaminho{};
    bool email = false;
    bool nuvem = false;
    // The marker's number comes from this value, padded to three digits: 7 gives BACKUP007, 0
    // gives BACKUP000, 1234 stays BACKUP1234.
    int idConfig = 0;
};

// A test installation whose DADOS and XML hold rows and are held open by the test's own
// connections, as the service holds them; the user's Documents folder in a folder of its
// own; the program's clock fixed.
class DataBackupTest : public ConexoesFixture {
protected:
    // The lambda captures this and returns agora, so a test can move the clock by assigning agora;
    // the destructor clears it before the fixture is gone.
    DataBackupTest() {
        platform::SetClock([this] { return agora; });
        // This row's XNOME is what a restored DADOS must contain, and with MatrizBancoUnico 0 it
        // names the company's folder.
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'Padaria Silva', '12345678000195')"});
        ExecutaXml("INSERT INTO XML (CHAVE, ARQUIVO) VALUES ('nota-1', x'3C6E6F74612F3E')");
    }
    ~DataBackupTest() override { platform::SetClock({}); }

    // Runs one statement on the XML connection dbxXml, not on DADOS; no result is read.
    void ExecutaXml(const std::string& sql) {
        db::SQLQuery query(nullptr, "qryFixtureXml");
        query.SetConnection(&dbxXml);
        query.SetSQL(sql);
        query.ExecSQL();
    }

    // Each run uses a fresh TDataBackup, so runs share only the databases and the files on disk;
    // PreparaModulo must succeed before the command, and the e-mail address is the same for every
    // run.
    bool Roda(const Execucao& e) {
        TDataBackup backup;
        EXPECT_TRUE(backup.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return backup.ComandoExecutaBackup(e.caminho, e.arquivo, e.dados, e.xml, e.externo, e.extCaminho, e.email,
                                           "suporte@example.com", e.idConfig, e.nuvem);
    }

    fs::path Documentos() const { return documentos.path(); }
    // The dated folder of the fixed clock's day.
    fs::path PastaDoDia() const { return Documentos() / "Backup" / "2024" / "03" / "15"; }

    // The entries of a zip, extracted into a folder of their own.
    std::vector<std::string> Extrai(const fs::path& zip, const fs::path& destino) {
        // Sorted so that the comparisons do not depend on the order of the entries inside the zip.
        std::vector<std::string> entradas;
        EXPECT_TRUE(ExtraiZip(zip.string(), destino.string(), false, entradas)) << zip;
        std::sort(entradas.begin(), entradas.end());
        return entradas;
    }
    // The first column of every row of `sql` in the database that real gbak restores
    // from `fbk`, joined by ";".
    std::string Restaurado(const fs::path& fbk, const std::string& sql) {
        // The restored file sits beside the backup: zip/DADOS.FBK gives zip/DADOS-restaurado.FDB;
        // gbak -c must exit with 0.
        const fs::path fdb = fbk.parent_path() / (fbk.stem().string() + "-restaurado.FDB");
        EXPECT_EQ(platform::RunProcess("gbak", {"-c", fbk.string(), fdb.string(), "-user", "SYSDBA"}, {}), 0) << fbk;
        db::FDConnection conexao;
        conexao.Params.SetValue("Database", fdb.string());
        conexao.Params.SetValue("User_Name", "SYSDBA");
        db::FDQuery query(nullptr);
        query.SetConnection(&conexao);
        query.SetSQL(sql);
        query.Open();
        std::string linhas;
        // One row "Padaria Silva" gives "Padaria Silva;"; no rows give an empty string.
        for (; !query.Eof(); query.Next()) linhas += query.Fields(0).AsString() + ";";
        return linhas;
    }
    // Follow-up schedules: command and parameters, in the order they were registered.
    std::vector<std::string> Seguimentos() {
        // One line per schedule: command, schedule type, task type and NAME=value pairs joined by
        // commas, e.g. "cmdBackupEnviarEmail tagUnico ttaBackup ID_BACKUP=5"; COALESCE takes
        // VSTRING and falls back to VINTEGER, and a schedule without parameters ends in an empty
        // string.
        const auto query = Abre(
            "SELECT agd.COMANDO || ' ' || agd.TIPO || ' ' || tar.TIPO || ' ' || COALESCE((SELECT LIST(p.NOME || '=' || "
            "COALESCE(p.VSTRING, p.VINTEGER), ',') FROM TAREFA_AGENDAMENTO_PARAMETRO p WHERE p.ID_AGENDAMENTO = "
            "agd.ID_AGENDAMENTO), '') FROM TAREFA_AGENDAMENTO agd JOIN TAREFA tar ON tar.ID_TAREFA = agd.ID_TAREFA "
            "ORDER BY agd.ID_AGENDAMENTO");
        std::vector<std::string> linhas;
        for (; !query->Eof(); query->Next()) linhas.push_back(query->Fields(0).AsString());
        return linhas;
    }
    int Registros() { return Conta("SELECT COUNT(*) FROM SYSTEM_BACKUP"); }
    // Counts a marker of any idConfig, so a zero proves that no marker at all was written.
    int Marcadores() { return Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO STARTING WITH 'BACKUP'"); }
    bool NoLog(const std::string& linha) const { return LogNovo().find(linha) != std::string::npos; }
    // Makes the first database backup fail: DADOS named where no database lies.
    void DadosInexistente() { dbx.Params.SetValue("Database", (casa / "nada" / "DADOS.FDB").string()); }

    // Declared before casa: members are initialized in declaration order, and casa is bound to a
    // folder that documentos must already hold.
    testsupport::PastaDocumentos documentos;
    const fs::path& casa = documentos.casa();  // a folder for everything else of the test
    // 10:20:30 on 2024-03-15 gives the archive name 20240315102030.zip.
    TDateTime agora = EncodeDateTime(2024, 3, 15, 10, 20, 30, 0);
};

TEST_F(DataBackupTest, ARunBacksUpTheHeldDatabasesIntoOneZipAndRecordsIt) {
    // DADOS under a name without "DADOS.FDB": XML must still be the XML database.
    dbx.Disconnect();
    fd.Disconnect();
    fs::copy_file(install.Database("DADOS"), install.Root() / "Base" / "EMPRESA.FDB");
    dbx.Params.SetValue("Database", (install.Root() / "Base" / "EMPRESA.FDB").string());
    fd.Params.SetValue("Database", (install.Root() / "Base" / "EMPRESA.FDB").string());
    // The query stays open for the whole test, so the backup runs while the test still holds an
    // attachment.
    const auto segura = Abre("SELECT COUNT(*) FROM PESSOAS");  // the test's own connection stays attached

    MarcaLog();
    // Empty caminho and arquivo: the default folder and the name from the clock.
    ASSERT_TRUE(Roda({.xml = true, .externo = true, .extCaminho = "/mnt/copia", .email = true, .nuvem = true,
                      .idConfig = 7}));

    const fs::path zip = PastaDoDia() / "20240315102030.zip";
    ASSERT_TRUE(fs::exists(zip)) << LogNovo();
    EXPECT_FALSE(fs::exists(PastaDoDia() / "20240315102030"));  // the work folder is gone
    // With xml set, the archive holds a gbak backup of each database and nothing else.
    EXPECT_EQ(Extrai(zip, casa / "zip"), (std::vector<std::string>{"DADOS.FBK", "XML.FBK"}));
    EXPECT_EQ(Restaurado(casa / "zip" / "DADOS.FBK", "SELECT XNOME FROM PESSOAS"), "Padaria Silva;");
    EXPECT_EQ(Restaurado(casa / "zip" / "XML.FBK", "SELECT CHAVE FROM XML"), "nota-1;");

    const auto registro = Abre("SELECT ID_BACKUP, PATH, CHECK_BASE, DATAHORA FROM SYSTEM_BACKUP");
    ASSERT_EQ(registro->RecordCount(), 1);
    EXPECT_EQ(registro->FieldByName("PATH").AsString(), zip.string());
    // A successful run records CHECK_BASE as 1.
    EXPECT_EQ(registro->FieldByName("CHECK_BASE").AsInteger(), 1);
    EXPECT_EQ(registro->FieldByName("DATAHORA").AsDateTime(), agora);
    const std::string id = registro->FieldByName("ID_BACKUP").AsString();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO = 'BACKUP007'"), 1);
    // With XML in the backup no upload; the e-mail before the copy.
    EXPECT_EQ(Seguimentos(), (std::vector<std::string>{
                                 "cmdBackupEnviarEmail tagUnico ttaBackup ID_BACKUP=" + id,
                                 "cmdBackupGerarCopia tagUnico ttaBackup ID_BACKUP=" + id + ",EXTCAMINHO=/mnt/copia",
                             }));
    EXPECT_TRUE(NoLog("-Local = " + zip.string() + ";"));
    EXPECT_TRUE(NoLog("-DataBackup.ComandoExecutaBackup = OK;"));
    // The database password must not appear in any line the run logged.
    EXPECT_EQ(LogNovo().find(testsupport::kSenhaBanco), std::string::npos);
}

// Each case names the follow-up commands expected, in order, and the marker the case's idConfig
// gives.
TEST_F(DataBackupTest, FollowUpsFollowTheFlags) {
    struct Caso {
        bool xml, email, externo, nuvem;
        std::vector<std::string> comandos;
        int idConfig;
        const char* marcador;
    };
    // The cloud upload appears only when xml is off (second case); e-mail and copy come after it
    // when their flags are set.
    const Caso casos[] = {
        {false, false, false, true, {"cmdBackupEnviarNuvem"}, 0, "BACKUP000"},
        {true, false, false, true, {}, 45, "BACKUP045"},
        {false, true, true, true, {"cmdBackupEnviarNuvem", "cmdBackupEnviarEmail", "cmdBackupGerarCopia"}, 1234,
         "BACKUP1234"},
        {false, false, false, false, {}, 7, "BACKUP007"},
    };
    int rodada = 0;
    for (const auto& c : casos) {
        // Schedules are cleared before each round, so Seguimentos sees only that round's; each
        // round's own file name keeps runs from meeting an earlier archive.
        Executa({"DELETE FROM TAREFA_AGENDAMENTO_PARAMETRO", "DELETE FROM TAREFA_AGENDAMENTO"});
        ASSERT_TRUE(Roda({.arquivo = "r" + std::to_string(++rodada), .xml = c.xml, .externo = c.externo,
                          .email = c.email, .nuvem = c.nuvem, .idConfig = c.idConfig}));
        std::vector<std::string> comandos;
        // Keeps the command word, up to the first space.
        for (const std::string& s : Seguimentos()) comandos.push_back(s.substr(0, s.find(' ')));
        EXPECT_EQ(comandos, c.comandos) << rodada;
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO = " + QuotedStr(c.marcador)), 1);
    }
}

TEST_F(DataBackupTest, ARowThatCannotBeWrittenStopsTheRunBeforeItsFollowUps) {
    // The trigger raises on every insert into SYSTEM_BACKUP, so the row of this run cannot be
    // written.
    Executa({"CREATE EXCEPTION SEM_REGISTRO 'registro recusado'",
             "CREATE TRIGGER SYSTEM_BACKUP_RECUSA FOR SYSTEM_BACKUP BEFORE INSERT AS BEGIN EXCEPTION SEM_REGISTRO; END"});
    MarcaLog();
    EXPECT_FALSE(Roda({.arquivo = "semregistro", .email = true, .nuvem = true}));
    EXPECT_TRUE(NoLog("-Não foi possível gravar o registro de execução do backup;"));
    EXPECT_TRUE(NoLog("registro recusado"));
    EXPECT_TRUE(Seguimentos().empty());
    EXPECT_TRUE(fs::exists(PastaDoDia() / "semregistro.zip"));  // the backup itself is kept
}

// The path alone is 550 characters of folder names, which the run can create on disk but cannot
// store in PATH.
TEST_F(DataBackupTest, TheMarkerIsWrittenWithItsRowOrNotAtAll) {
    // A folder whose archive path is longer than the row's PATH column holds.
    const fs::path destino = casa / std::string(200, 'a') / std::string(200, 'b') / std::string(150, 'c');
    MarcaLog();
    EXPECT_FALSE(Roda({.caminho = destino.string(), .arquivo = "longo", .email = true, .idConfig = 3}));
    EXPECT_TRUE(NoLog("-Não foi possível gravar o registro de execução do backup;")) << LogNovo();
    EXPECT_TRUE(fs::exists(destino / "longo.zip"));
    // Neither row nor marker: a failing row takes its marker with it.
    EXPECT_EQ(Registros(), 0);
    EXPECT_EQ(Marcadores(), 0);
    EXPECT_TRUE(Seguimentos().empty());

    // The same plan from a folder that fits: marker and row.
    EXPECT_TRUE(Roda({.caminho = (casa / "curto").string(), .arquivo = "longo", .idConfig = 3}));
    EXPECT_EQ(Registros(), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO = 'BACKUP003'"), 1);
}

TEST_F(DataBackupTest, AFailedBackupOverAStaleFileRecordsNothing) {
    const fs::path trabalho = casa / "destino" / "diario";
    fs::create_directories(trabalho);
    // A stale backup file left in the work folder of a run named diario.
    testsupport::WriteFile(trabalho / "DADOS.FBK", "backup of last week");
    // DADOS now points at a file that does not exist, so its backup fails.
    DadosInexistente();

    MarcaLog();
    EXPECT_FALSE(Roda({.caminho = (casa / "destino").string(), .arquivo = "diario", .email = true}));
    // The stale file was removed before the failed attempt, and the run leaves no archive in its
    // place.
    EXPECT_FALSE(fs::exists(trabalho / "DADOS.FBK"));
    EXPECT_FALSE(fs::exists(casa / "destino" / "diario.zip"));
    EXPECT_EQ(Registros(), 0);
    EXPECT_EQ(Marcadores(), 0);
    EXPECT_TRUE(Seguimentos().empty());
    EXPECT_TRUE(NoLog("-Arquivo FBK = " + (trabalho / "DADOS.FBK").string() + " jà existente, o sistema irá substituir;"));
    EXPECT_TRUE(NoLog("-Arquivo FBK = " + (trabalho / "DADOS.FBK").string() + " não existente;"));
    EXPECT_TRUE(NoLog("-Não foi possível gerar o backup dos dados. " + trabalho.string() + "/DADOS.FDB;"));
    // The database already named a file on this machine, so no second attempt with a local path is
    // logged.
    EXPECT_FALSE(NoLog("-Tentativa de arquivo local;"));  // a file on this machine is not tried twice
    EXPECT_TRUE(NoLog("DataBackup.ComandoExecutaBackup;"));
}

TEST_F(DataBackupTest, AServerThatFailsIsRetriedWithTheFileOnThisMachine) {
    const std::string local = dbx.Params.Value("Database");
    // A host and port prefix on the local path; with the server unreachable the run retries the
    // plain local path and logs it.
    dbx.Params.SetValue("Database", "127.0.0.1/1:" + local);  // no server listens there
    MarcaLog();
    EXPECT_TRUE(Roda({.arquivo = "servidor"}));
    EXPECT_TRUE(NoLog("-Tentativa de arquivo local;"));
    EXPECT_TRUE(NoLog("-Arquivo DADOS = " + local + ";"));
    EXPECT_EQ(Extrai(PastaDoDia() / "servidor.zip", casa / "zip"), std::vector<std::string>{"DADOS.FBK"});
}

TEST_F(DataBackupTest, AFailedDatabaseStepTakesBackWhatTheRunWrote) {
    // Copy mode: DADOS is copied, then XML is missing.
    Parametro("BackupGbak", "2");
    dbxXml.Params.SetValue("Database", (casa / "nada" / "XML.FDB").string());
    MarcaLog();
    EXPECT_FALSE(Roda({.arquivo = "copia", .xml = true}));
    EXPECT_TRUE(NoLog("-BackupGbak = 2;"));
    EXPECT_TRUE(NoLog("-Não foi possível copiar os arquivos XML. " + (PastaDoDia() / "copia" / "XML.FDB").string() + ";"));
    // The failed XML step removed the work folder with the DADOS copy already in it.
    EXPECT_FALSE(fs::exists(PastaDoDia() / "copia"));

    // The same run again, with XML where it belongs, finds nothing in its way.
    ConfiguraConexao(dbxXml, "XML");
    EXPECT_TRUE(Roda({.arquivo = "copia", .xml = true}));
    EXPECT_EQ(Extrai(PastaDoDia() / "copia.zip", casa / "zip"),
              (std::vector<std::string>{"DADOS.FDB", "XML.FDB"}));
    // A copy, not a backup: its size equals that of the installation's DADOS.
    EXPECT_EQ(fs::file_size(casa / "zip" / "DADOS.FDB"), fs::file_size(install.Database("DADOS")));

    // An XML connection that names no database is refused, not taken for DADOS.
    dbxXml.Params.SetValue("Database", "");
    MarcaLog();
    // The run is refused before any work folder is made, and the earlier successful run stays the
    // only row.
    EXPECT_FALSE(Roda({.arquivo = "semxml", .xml = true}));
    EXPECT_TRUE(NoLog("-Banco de dados XML não configurado;"));
    EXPECT_FALSE(fs::exists(PastaDoDia() / "semxml"));
    EXPECT_EQ(Registros(), 1);
}

TEST_F(DataBackupTest, AnArchiveThatFailsKeepsTheWorkFolderAndRecordsNothing) {
    // Where the archive and its older copy should go, folders that nothing can replace.
    fs::create_directories(PastaDoDia() / "falha.zip" / "x");
    fs::create_directories(PastaDoDia() / "falha.old" / "x");
    MarcaLog();
    EXPECT_FALSE(Roda({.arquivo = "falha", .email = true, .nuvem = true}));
    EXPECT_TRUE(NoLog("-Não foi possível gerar o arquivo ZIP. " + (PastaDoDia() / "falha.zip").string() + ";"));
    // The work folder with its backup file stays when the archive fails.
    EXPECT_TRUE(fs::exists(PastaDoDia() / "falha" / "DADOS.FBK"));
    EXPECT_EQ(Registros(), 0);
    EXPECT_EQ(Marcadores(), 0);
    EXPECT_TRUE(Seguimentos().empty());
}

TEST_F(DataBackupTest, TheArchiveOfTheSameNameSurvivesOneFurtherRunAsOld) {
    const fs::path destino = casa / "destino";
    // With a dot in the run name only .zip and .old are added: a.b.zip and a.b.old, not a.zip.
    const fs::path zip = destino / "a.b.zip";
    const fs::path old = destino / "a.b.old";
    // A folder inside the work folder stays out of the archive.
    testsupport::WriteFile(destino / "a.b" / "sub" / "nota.txt", "not part of the backup");
    std::vector<std::string> arquivos;
    for (int rodada = 1; rodada <= 3; ++rodada) {
        // A new row each round makes each backup differ from the one before.
        Executa({"INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES ('rodada " + std::to_string(rodada) + "')"});
        MarcaLog();
        ASSERT_TRUE(Roda({.caminho = destino.string(), .arquivo = "a.b"})) << rodada;
        arquivos.push_back(testsupport::ReadFile(zip));
        if (rodada == 1) {
            // The first round's archive holds only DADOS.FBK: the sub folder inside the work
            // folder is left out.
            EXPECT_EQ(Extrai(zip, casa / "zip"), std::vector<std::string>{"DADOS.FBK"});
        }
        if (rodada > 1) {
            // From round 2 on, .old holds exactly the previous round's archive.
            EXPECT_EQ(testsupport::ReadFile(old), arquivos[rodada - 2]) << rodada;
            EXPECT_TRUE(NoLog("-Move para = " + old.string() + ";"));
        }
        // Deleting the old copy is logged only in round 3, the first round that finds a .old
        // already there.
        EXPECT_EQ(NoLog("-Deleta = " + old.string() + ";"), rodada == 3);
    }
    EXPECT_NE(arquivos[1], arquivos[2]);
    // The name recorded is the file written.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SYSTEM_BACKUP WHERE PATH = " + QuotedStr(zip.string())), 3);
}

TEST_F(DataBackupTest, ARunNameIsOnePlainFileName) {
    const fs::path destino = casa / "destino" / "dentro";
    fs::create_directories(destino);
    // Each name reaches outside the destination or names it, and each is refused with its own log
    // line.
    for (const std::string nome : {"..", ".", "a/b", "../x"}) {
        MarcaLog();
        EXPECT_FALSE(Roda({.caminho = destino.string(), .arquivo = nome})) << nome;
        EXPECT_TRUE(NoLog("-Nome de arquivo não aceito: " + nome + ";")) << nome;
    }
    EXPECT_TRUE(fs::exists(destino));
    EXPECT_TRUE(fs::is_empty(destino));
    // casa/destino holds nothing but the folder dentro: no archive or folder was written beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(casa / "destino"), fs::directory_iterator()), 1);
    EXPECT_EQ(Registros(), 0);
}

TEST_F(DataBackupTest, TheCompanysFolderIsOneFolderUnderDocuments) {
    // With 0, the backup goes under a folder named after the company's XNOME.
    Parametro("MatrizBancoUnico", "0");
    struct Caso {
        const char* nome;
        fs::path pasta;  // under Documents
    };
    // Slashes are removed from the name: "Silva/../../Souza Ltda" gives "Silva....Souza Ltda"; a
    // name that is only ".." gives no folder, so the backup lands directly under Documents.
    const Caso casos[] = {
        {"Padaria Silva", "Padaria Silva"},
        {"Silva/../../Souza Ltda", "Silva....Souza Ltda"},
        {"..", ""},
    };
    int rodada = 0;
    for (const auto& c : casos) {
        Executa({"UPDATE PESSOAS SET XNOME = " + QuotedStr(c.nome) + " WHERE ID_PESSOA = 1"});
        const std::string arquivo = "empresa" + std::to_string(++rodada);
        EXPECT_TRUE(Roda({.arquivo = arquivo})) << c.nome;
        EXPECT_TRUE(fs::exists(Documentos() / c.pasta / "Backup" / "2024" / "03" / "15" / (arquivo + ".zip"))) << c.nome;
    }
}

// Archive kind 2: Info-ZIP volumes of 100 KB beside the work folder (Info-ZIP's own
// join, which the test uses to read them back, misreads volumes of 64 or 128 KB).
class VolumesTest : public DataBackupTest {
protected:
    VolumesTest() {
        // Archive kind 2 in volumes of 100 KB, as BackupAnexoTamanho says.
        Parametro("BackupTpZip", "2");
        Parametro("BackupAnexoTamanho", "100");
        // Enough rows that do not pack well for a few volumes.
        Executa({"CREATE TABLE LOTE (ID INTEGER, TEXTO VARCHAR(200))",
                 "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
                 "INSERT INTO LOTE VALUES (:I, UUID_TO_CHAR(GEN_UUID()) || UUID_TO_CHAR(GEN_UUID()) || "
                 "UUID_TO_CHAR(GEN_UUID())); I = I + 1; END END"});
    }
};

TEST_F(VolumesTest, TheSetOutlivesTheWorkFolderAndJoinsBackIntoTheBackup) {
    // Stale volumes of an earlier set; z01 has the name the new set will take, z07 a number it
    // will not reach.
    testsupport::WriteFile(PastaDoDia() / "vol.z07", "stale volume of another run");
    testsupport::WriteFile(PastaDoDia() / "vol.z01", "stale volume of another run");
    MarcaLog();
    ASSERT_TRUE(Roda({.arquivo = "vol", .nuvem = true})) << LogNovo();

    const fs::path zip = PastaDoDia() / "vol.zip";
    EXPECT_FALSE(fs::exists(PastaDoDia() / "vol"));
    EXPECT_TRUE(fs::exists(PastaDoDia() / "vol.z02")) << LogNovo();
    // The new set replaced the whole old one, including volumes beyond its own count.
    EXPECT_FALSE(fs::exists(PastaDoDia() / "vol.z07"));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SYSTEM_BACKUP WHERE PATH = " + QuotedStr(zip.string())), 1);
    // Only the cloud follow-up was asked for.
    EXPECT_EQ(Seguimentos().size(), 1u);

    const fs::path unido = casa / "unido.zip";
    // Info-ZIP's -s 0 joins the split set into one archive that can be extracted.
    ASSERT_EQ(platform::RunProcess("zip", {"-q", "-s", "0", zip.string(), "--out", unido.string()}, {}), 0);
    EXPECT_EQ(Extrai(unido, casa / "zip"), std::vector<std::string>{"DADOS.FBK"});
    EXPECT_EQ(Restaurado(casa / "zip" / "DADOS.FBK", "SELECT COUNT(*) FROM LOTE"), "3000;");
}

TEST_F(VolumesTest, EveryFileABackupLeavesHasTheLogsMode) {
    struct Caso {
        const char* tpZip;
        const char* gbak;
        const char* nome;
        std::vector<std::string> arquivos;  // under the day's folder
    };
    // Each mode's files: one zip, volumes beside their .zip, or, with kind 0, the work folder
    // itself holding a gbak backup or a copied database file.
    const Caso casos[] = {
        {"1", "1", "zip", {"zip.zip"}},
        {"2", "1", "vol", {"vol.z01", "vol.zip"}},
        {"0", "1", "fbk", {"fbk/DADOS.FBK"}},  // no archive: the work folder is the backup
        {"0", "2", "fdb", {"fdb/DADOS.FDB"}},  // the database file copied
    };
    for (const Caso& c : casos) {
        Parametro("BackupTpZip", c.tpZip);
        Parametro("BackupGbak", c.gbak);
        MarcaLog();
        ASSERT_TRUE(Roda({.arquivo = c.nome})) << LogNovo();
        for (const std::string& arquivo : c.arquivos) {
            const fs::path caminho = PastaDoDia() / arquivo;
            ASSERT_TRUE(fs::exists(caminho)) << caminho;
            // Masked with perms::all so only the permission bits are compared: owner read and
            // write, group read, nothing for others.
            EXPECT_EQ(fs::status(caminho).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
                << caminho;
        }
    }
}

TEST_F(VolumesTest, ThePreviousSetStaysWholeUntilTheNewOneIsCompleteThenMovesToOld) {
    const fs::path destino = casa / "destino";
    // The files of the set with the base name `base` in the destination, by extension.
    const auto conjunto = [&](const std::string& base) {
        std::map<std::string, std::string> arquivos;
        for (const auto& entrada : fs::directory_iterator(destino))
            if (entrada.is_regular_file() && entrada.path().stem() == base) arquivos[entrada.path().extension()] = testsupport::ReadFile(entrada.path());
        return arquivos;
    };
    ASSERT_TRUE(Roda({.caminho = destino.string(), .arquivo = "vol"}));
    const auto primeiro = conjunto("vol");
    // At least three files: two volumes or more plus the .zip.
    ASSERT_GE(primeiro.size(), 3u);

    // A run that fails to make its set leaves the previous one as it was.
    Parametro("BackupExecRAR", "/bin/false");
    EXPECT_FALSE(Roda({.caminho = destino.string(), .arquivo = "vol"}));
    EXPECT_TRUE(conjunto("vol") == primeiro);
    // No .old set appears while the new set fails.
    EXPECT_TRUE(conjunto("vol.old").empty());

    // One that succeeds moves it whole to vol.old.z01 ... vol.old.zip, where it still opens.
    Parametro("BackupExecRAR", "");
    fs::remove_all(destino / "vol");
    // Leaves 1000 rows, so the second set differs from the first and the restore tells them apart.
    Executa({"DELETE FROM LOTE WHERE ID >= 1000"});
    MarcaLog();
    ASSERT_TRUE(Roda({.caminho = destino.string(), .arquivo = "vol"})) << LogNovo();
    EXPECT_TRUE(conjunto("vol.old") == primeiro);
    EXPECT_TRUE(NoLog("-Move para = " + (destino / "vol.old.zip").string() + ";"));
    const auto segundo = conjunto("vol");
    EXPECT_FALSE(segundo == primeiro);
    // Each set is joined and restored: the old one still has 3000 rows, the new one 1000.
    for (const auto& [zip, linhas] : {std::pair{destino / "vol.old.zip", "3000;"}, std::pair{destino / "vol.zip", "1000;"}}) {
        const fs::path unido = casa / ("unido-" + zip.stem().string() + ".zip");
        ASSERT_EQ(platform::RunProcess("zip", {"-q", "-s", "0", zip.string(), "--out", unido.string()}, {}), 0);
        const fs::path pasta = casa / ("zip-" + zip.stem().string());
        EXPECT_EQ(Extrai(unido, pasta), std::vector<std::string>{"DADOS.FBK"});
        EXPECT_EQ(Restaurado(pasta / "DADOS.FBK", "SELECT COUNT(*) FROM LOTE"), linhas);
    }

    // The next one deletes that .old set and keeps the second.
    ASSERT_TRUE(Roda({.caminho = destino.string(), .arquivo = "vol"}));
    // The third run replaced vol.old with the second set.
    EXPECT_TRUE(conjunto("vol.old") == segundo);
}

TEST_F(VolumesTest, ASetThatFillsTheDiskLeavesNothingOfItself) {
    // The run's folder on a file system of its own: room for the backup file, not for the set.
    const fs::path disco = casa / "disco";
    TDataBackup medida;
    ASSERT_TRUE(medida.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
    // A plain gbak backup of DADOS measures how big the backup file will be.
    ASSERT_TRUE(medida.GbakBackup(install.Database("DADOS").string(), (casa / "medida.fbk").string()));
    // The backup file plus 150 KB: room for the work folder's backup, not for a set of 100 KB
    // volumes.
    const testsupport::SmallFileSystem pequeno(disco, fs::file_size(casa / "medida.fbk") + 150 * 1024);
    if (!pequeno.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here: " << pequeno.Error();

    MarcaLog();
    EXPECT_FALSE(Roda({.caminho = disco.string(), .arquivo = "vol"}));
    // The archiver's failure is logged with its exit code.
    EXPECT_TRUE(NoLog("=Erro ao executar comando no WinRAR. Código de saída = ")) << LogNovo();
    // Only the work folder with its backup file: no volume, no temporary file of the archiver.
    std::vector<std::string> restou;
    for (const auto& entrada : fs::recursive_directory_iterator(disco))
        restou.push_back(fs::relative(entrada.path(), disco).string());
    std::sort(restou.begin(), restou.end());
    // The failed set removed its volumes and any temporary file, leaving the work folder and its
    // backup.
    EXPECT_EQ(restou, (std::vector<std::string>{"vol", "vol/DADOS.FBK"}));
    EXPECT_EQ(Registros(), 0);
}

TEST_F(VolumesTest, AnArchiverThatFailsLeavesNoVolumeAndKeepsTheWorkFolder) {
    Parametro("BackupExecRAR", "/bin/false");
    MarcaLog();
    EXPECT_FALSE(Roda({.arquivo = "vol"}));
    // /bin/false exits with 1, and that code is logged.
    EXPECT_TRUE(NoLog("=Erro ao executar comando no WinRAR. Código de saída = 1;"));
    EXPECT_TRUE(fs::exists(PastaDoDia() / "vol" / "DADOS.FBK"));
    EXPECT_FALSE(fs::exists(PastaDoDia() / "vol.zip"));
    EXPECT_EQ(Registros(), 0);
}

TEST_F(DataBackupTest, ARestoreMakesANewDatabaseOnlyFromAWholeBackup) {
    ASSERT_TRUE(Roda({.caminho = casa.string(), .arquivo = "base"}));
    const std::vector<std::string> entradas = Extrai(casa / "base.zip", casa / "zip");
    const fs::path fbk = casa / "zip" / "DADOS.FBK";
    const fs::path cortado = casa / "zip" / "CORTADO.FBK";
    // A copy of the backup cut to half its size.
    testsupport::WriteFile(cortado, testsupport::ReadFile(fbk).substr(0, fs::file_size(fbk) / 2));
    const fs::path novo = casa / "restaurado" / "DADOS.FDB";
    fs::create_directories(novo.parent_path());

    TDataBackup backup;
    ASSERT_TRUE(backup.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
    MarcaLog();
    // A restore from a cut backup fails and leaves no database file behind.
    EXPECT_FALSE(backup.GbakRestore(cortado.string(), novo.string()));
    EXPECT_FALSE(fs::exists(novo));
    EXPECT_TRUE(NoLog("-Arquivo FDB = " + novo.string() + " não existente;"));

    EXPECT_TRUE(backup.GbakRestore(fbk.string(), novo.string()));
    const auto tamanho = fs::file_size(novo);
    MarcaLog();
    // Restoring onto an existing database is refused, and the file keeps its size.
    EXPECT_FALSE(backup.GbakRestore(fbk.string(), novo.string()));
    EXPECT_TRUE(NoLog("-Arquivo FDB = " + novo.string() + " jà existente;"));
    EXPECT_EQ(fs::file_size(novo), tamanho);
}

} // namespace
