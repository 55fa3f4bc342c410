/*
 * Tests the data helper unit against a real installation and database, reading back its log.
 * ConfiguraConexao is checked first: it fills the parameters of both connection kinds
 * (SQLConnection and FDConnection) from defaults and from Config.ini. DefineConexao and
 * PreparaModulo are then checked for how they attach a module's queries to the DADOS or XML
 * connection. The remaining tests cover the helpers of the prepared TDataAux module: queries
 * guarded by a busy mark in Tag, write-back of a client dataset, the CONFIG_PARAMETRO store and
 * the SISTEMA_REGISTRO markers. Most tests check results through LogNovo, which they pair with
 * MarcaLog to read the log lines written since the mark, and through Linhas, which reduces those
 * lines to comparable text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DataAuxFixture.h"
#include "TestDatabase.h"
#include "foundation/UnitDataAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/Encoding.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TestInstallation;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The texts of the log's lines, without their time stamps and the fill of entry lines;
// error lines keep only their form ("-Erro = " or "=Erro: "), not the server's message.
std::vector<std::string> Linhas(const std::string& log) {
    // A tail with no closing CRLF is not a line here and is dropped, so only finished log lines
    // are compared.
    std::vector<std::string> linhas;
    for (std::size_t inicio = 0, fim; (fim = log.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
        std::string texto = log.substr(inicio, fim - inicio);
        // Removes everything up to and including the first ": ", the time stamp part, so
        // expectations do not depend on when the line was written.
        texto.erase(0, texto.find(": ") + 2);
        // Dashes are cut only after a final ':', so "DataAux.ConfiguraConexao:-----" becomes
        // "DataAux.ConfiguraConexao:". A line made only of dashes has no such character and is
        // kept whole.
        const auto fill = texto.find_last_not_of('-');
        if (fill != std::string::npos && texto[fill] == ':') texto.erase(fill + 1);
        // Collapsing the error lines to their prefix keeps the comparison independent of the
        // database engine's wording.
        for (const char* forma : {"-Erro = ", "=Erro: "})
            if (texto.starts_with(forma)) texto = forma;
        linhas.push_back(texto);
    }
    return linhas;
}

// ---- ConfiguraConexao ----

class ConfiguraConexaoTest : public ::testing::Test {
protected:
    // The path a connection gets when no Config.ini section gives one. For "XML" this is
    // <Root>/Base/XML.FDB.
    std::string Padrao(const std::string& nome) const { return (install->Root() / "Base" / (nome + ".FDB")).string(); }
    // Every written config starts with the CREDENCIAIS section holding the suite's password, so
    // the text passed in only adds connection sections after it.
    void WriteConfig(const std::string& text) {
        testsupport::WriteFile(install->ConfigIni(), std::string("[CREDENCIAIS]\r\nSenhaBanco=") +
                                                         testsupport::kSenhaBanco + "\r\n" + text);
    }
    // Built inside each test, because the tests need installations with different Options flags.
    std::unique_ptr<TestInstallation> install;
    // The names "ConDadosDB" and "ConDados" are what the log shows as FConexao, which is how the
    // two kinds are told apart in the log checks.
    db::SQLConnection dbx{"ConDadosDB"};
    db::FDConnection fd{"ConDados"};
};

// With neither file, the two kinds still get different defaults. SQLConnection takes charset and
// unicode flags, while FDConnection takes a driver id and an empty password. No Registra or
// Carrega line appears, because nothing is written or read.
TEST_F(ConfiguraConexaoTest, WithoutConfigAndDatabaseBothKindsTakeTheDefaultsAndNoFileIsCreated) {
    install = std::make_unique<TestInstallation>(TestInstallation::Options{false, false});
    ConfiguraConexao(dbx, "DADOS");
    ConfiguraConexao(fd, "DADOS");
    EXPECT_FALSE(fs::exists(install->ConfigIni()));
    EXPECT_EQ(dbx.ConnectionName, "DADOS");
    EXPECT_EQ(dbx.DriverName, "Firebird");
    EXPECT_EQ(dbx.Params.Lines(), (std::vector<std::string>{"Database=" + Padrao("DADOS"), "User_Name=SYSDBA",
                                                            "ServerCharSet=win1252", "UseUnicode=False"}));
    EXPECT_EQ(fd.Params.Lines(), (std::vector<std::string>{"DriverID=FB", "Database=" + Padrao("DADOS"),
                                                           "User_Name=SYSDBA", "Password=", "CharacterSet=WIN1252"}));
    const std::string log = install->LogText();
    for (const char* line : {"DataAux.ConfiguraConexao:", "-FConexao = ConDadosDB;", "-FNome = DADOS;",
                             "-Prepara: Configuração padrão;", "-Verifica: Arquivo de configuração;",
                             "-Prepara: Configuração definida;", "-DataAux.ConfiguraConexao = OK;",
                             "DataAux.ConfiguraConexao;"})
        EXPECT_TRUE(Contains(log, line)) << line;
    EXPECT_FALSE(Contains(log, "-Registra:"));
    EXPECT_FALSE(Contains(log, "-Carrega:"));
}

// The first call both creates the file and already reads the password from it. A later call for
// XML does not add an XML section, so only DADOS is written.
TEST_F(ConfiguraConexaoTest, AMissingConfigIsCreatedForTheFirstConnectionWhoseDatabaseExists) {
    install = std::make_unique<TestInstallation>(TestInstallation::Options{true, false});
    ConfiguraConexao(dbx, "DADOS");
    ASSERT_TRUE(fs::exists(install->ConfigIni()));
    // With the installed credentials, readable by its owner only; the first connection
    // already takes the database password from it.
    EXPECT_EQ(fs::status(install->ConfigIni()).permissions(), fs::perms(0600));
    const std::string senha = ParametroIni("CREDENCIAIS", "SenhaBanco", "", false);
    EXPECT_FALSE(senha.empty());
    EXPECT_EQ(dbx.Params.Value("Password"), senha);
    EXPECT_TRUE(Contains(install->LogText(), "-Registra: Arquivo de configuração = " + install->ExecFolder().string() +
                                                 "/Config.ini;"));
    // The XML call runs against a file that now exists but has no [XML] section, which is the case
    // the following checks examine.
    ConfiguraConexao(dbx, "XML");
    const std::string ini = testsupport::ReadFile(install->ConfigIni());
    EXPECT_TRUE(Contains(ini, "[DADOS]")) << ini;
    EXPECT_TRUE(Contains(ini, "Database=" + Padrao("DADOS"))) << ini;
    EXPECT_FALSE(Contains(ini, "[XML]")) << ini;
    // The XML connection keeps its default database although the file lacks its section.
    EXPECT_EQ(dbx.Params.Value("Database"), Padrao("XML"));
}

// Same as the previous test, but with an FDConnection as the first caller, so both kinds are
// checked to take the password from the new file at once.
TEST_F(ConfiguraConexaoTest, AConfigCreatedByAFireDacConnectionGivesItThePasswordAtOnce) {
    install = std::make_unique<TestInstallation>(TestInstallation::Options{true, false});
    ConfiguraConexao(fd, "DADOS");
    ASSERT_TRUE(fs::exists(install->ConfigIni()));
    const std::string senha = ParametroIni("CREDENCIAIS", "SenhaBanco", "", false);
    EXPECT_FALSE(senha.empty());
    EXPECT_EQ(fd.Params.Value("Password"), senha);
}

// A database path outside ASCII, from a Config.ini the suite wrote (CP1252) or one saved
// as UTF-8: both kinds connect.
TEST_F(ConfiguraConexaoTest, ADatabasePathOutsideAsciiConnectsFromEitherEncodingOfConfigIni) {
    install = std::make_unique<TestInstallation>(TestInstallation::Options{false, false});
    // The non-ASCII folder name is a UTF-8 literal, and the CP1252 copy of the section is made
    // from it with Utf8ToCp1252.
    const fs::path pasta = install->Root() / "açaí";
    testsupport::CreateFreshDatabase("DADOS", pasta / "DADOS.FDB");
    const std::string secao = "[DADOS]\r\nDatabase=" + (pasta / "DADOS.FDB").string() + "\r\n";
    // The first round writes the section in CP1252 and the second writes the same text in UTF-8.
    // Both rounds must reach the same database file.
    for (const std::string& arquivo : {platform::Utf8ToCp1252(secao), secao}) {
        WriteConfig(arquivo);
        ConfiguraConexao(dbx, "DADOS");
        ConfiguraConexao(fd, "DADOS");
        EXPECT_NO_THROW(dbx.Connect());
        EXPECT_NO_THROW(fd.Connect());
        // Disconnecting lets the second round configure and connect closed connections again.
        dbx.Disconnect();
        fd.Disconnect();
    }
}

TEST_F(ConfiguraConexaoTest, ASectionWithOnlyDatabaseGivesEachKindItsOwnDefaults) {
    install = std::make_unique<TestInstallation>(TestInstallation::Options{false, false});
    // The section sets Database and an empty Port, with no user or password.
    WriteConfig("[DADOS]\r\nDatabase=/outro/DADOS.FDB\r\nPort=\r\n");
    // SQLConnection keeps the section's lines as written, empty Port included, and adds User_Name
    // and Password after them. FDConnection replaces only its default Database and ignores the
    // empty Port.
    ConfiguraConexao(dbx, "DADOS");
    EXPECT_EQ(dbx.Params.Lines(), (std::vector<std::string>{"Database=/outro/DADOS.FDB", "Port=", "User_Name=SYSDBA",
                                                            std::string("Password=") + testsupport::kSenhaBanco}));
    ConfiguraConexao(fd, "DADOS");
    EXPECT_EQ(fd.Params.Lines(), (std::vector<std::string>{"DriverID=FB", "Database=/outro/DADOS.FDB", "User_Name=SYSDBA",
                                                           std::string("Password=") + testsupport::kSenhaBanco,
                                                           "CharacterSet=WIN1252"}));
    EXPECT_FALSE(fd.Params.Has("Port"));
    const std::string log = install->LogText();
    EXPECT_TRUE(Contains(log, "-Carrega: Arquivo de configuração = "));
    // Neither the password nor any other part of the credentials may reach the log, even though
    // the file was loaded.
    EXPECT_FALSE(Contains(log, testsupport::kSenhaBanco));
}

// Each file key overrides the matching FDConnection default in place. A non-default key such as
// Port is appended at the end, and an unknown key such as Extra is dropped.
TEST_F(ConfiguraConexaoTest, FileValuesReplaceTheFireDacDefaultsOneByOne) {
    install = std::make_unique<TestInstallation>(TestInstallation::Options{false, false});
    WriteConfig("[XML]\r\nUser_Name=OUTRO\r\nPassword=segredo\r\nPort=3051\r\nCharacterSet=UTF8\r\nExtra=1\r\n");
    ConfiguraConexao(fd, "XML");
    EXPECT_EQ(fd.Params.Lines(), (std::vector<std::string>{"DriverID=FB", "Database=" + Padrao("XML"), "User_Name=OUTRO",
                                                           "Password=segredo", "CharacterSet=UTF8", "Port=3051"}));
    // No Database line appears for SQLConnection here, because the section has none and that kind
    // takes the section as it is.
    ConfiguraConexao(dbx, "XML");  // dbExpress takes the whole section
    EXPECT_EQ(dbx.Params.Lines(), (std::vector<std::string>{"User_Name=OUTRO", "Password=segredo", "Port=3051",
                                                            "CharacterSet=UTF8", "Extra=1"}));
    EXPECT_FALSE(Contains(install->LogText(), "segredo"));
}

// Only the FDConnection sequence has a Carrega line. The SQLConnection sequence goes straight from
// Verifica to the second Prepara line.
TEST_F(ConfiguraConexaoTest, EachKindLogsItsOwnStepsInOrder) {
    install = std::make_unique<TestInstallation>();
    WriteConfig("[DADOS]\r\nDatabase=" + Padrao("DADOS") + "\r\n");
    ConfiguraConexao(dbx, "DADOS");
    const std::string dbExpress = install->LogText();
    ConfiguraConexao(fd, "DADOS");
    EXPECT_EQ(Linhas(dbExpress),
              (std::vector<std::string>{"DataAux.ConfiguraConexao:", "-FConexao = ConDadosDB;", "-FNome = DADOS;",
                                        "-Prepara: Configuração padrão;", "-Verifica: Arquivo de configuração;",
                                        "-Prepara: Configuração definida;", "-DataAux.ConfiguraConexao = OK;",
                                        "DataAux.ConfiguraConexao;"}));
    // Cutting at the size of the first capture leaves only the lines written by the FDConnection
    // call.
    EXPECT_EQ(Linhas(install->LogText().substr(dbExpress.size())),
              (std::vector<std::string>{"DataAux.ConfiguraConexao:", "-FConexao = ConDados;", "-FNome = DADOS;",
                                        "-Prepara: Configuração padrão;", "-Verifica: Arquivo de configuração;",
                                        "-Carrega: Arquivo de configuração = " + install->ExecFolder().string() +
                                            "/Config.ini;",
                                        "-DataAux.ConfiguraConexao = OK;", "DataAux.ConfiguraConexao;"}));
}

// A directory at the Config.ini path makes the file exist but fail to read. The error must end up
// in the log while the call returns normally.
TEST_F(ConfiguraConexaoTest, AnUnreadableConfigIsLoggedNeverRaised) {
    install = std::make_unique<TestInstallation>(TestInstallation::Options{false, false});
    fs::create_directories(install->ConfigIni());  // exists, but cannot be read as a file
    // ConfiguraConexao is called through the concrete type of each connection, so dynamic_cast
    // chooses the matching overload.
    for (db::Connection* conexao : std::initializer_list<db::Connection*>{&dbx, &fd}) {
        // The log size before the call marks where this connection's lines start.
        const std::size_t antes = install->LogText().size();
        if (auto* dbExpress = dynamic_cast<db::SQLConnection*>(conexao))
            EXPECT_NO_THROW(ConfiguraConexao(*dbExpress, "DADOS"));
        else
            EXPECT_NO_THROW(ConfiguraConexao(*static_cast<db::FDConnection*>(conexao), "DADOS"));
        const auto linhas = Linhas(install->LogText().substr(antes));
        ASSERT_GE(linhas.size(), 2u) << conexao->Name();
        // The error line comes right before the exit line, and no OK line is written in between.
        EXPECT_EQ(linhas[linhas.size() - 2], "-Erro = ") << conexao->Name();
        EXPECT_EQ(linhas.back(), "DataAux.ConfiguraConexao;") << conexao->Name();
        EXPECT_FALSE(Contains(install->LogText().substr(antes), "= OK;")) << conexao->Name();
    }
}

// With only a DADOS section, both XML connections fall back to the default XML path, and all four
// connections must open.
TEST_F(ConfiguraConexaoTest, AConfigWithOnlyTheDadosSectionStillConnectsBothDatabasesOfBothKinds) {
    install = std::make_unique<TestInstallation>();
    WriteConfig("[DADOS]\r\nDatabase=" + Padrao("DADOS") + "\r\n");
    db::SQLConnection dbxXml("ConXmlDB");
    db::FDConnection fdXml("ConXml");
    ConfiguraConexao(dbx, "DADOS");
    ConfiguraConexao(dbxXml, "XML");
    ConfiguraConexao(fd, "DADOS");
    ConfiguraConexao(fdXml, "XML");
    for (db::Connection* connection : std::initializer_list<db::Connection*>{&dbx, &dbxXml, &fd, &fdXml}) {
        EXPECT_NO_THROW(connection->Connect()) << connection->Name();
        EXPECT_TRUE(connection->Connected()) << connection->Name();
    }
}

// ---- DefineConexao ----

class ModuloTeste : public db::DataModule {
public:
    ModuloTeste() : db::DataModule("DataTeste") {}
    // Five queries whose names differ from "QryXmlDB" and "QryXml" only in letter case, or
    // entirely. They show that the name match for the XML connection is exact and case-sensitive.
    db::SQLQuery QryXmlDB{this, "QryXmlDB"};
    db::SQLQuery qryXmlDbOutraCaixa{this, "qryxmldb"};
    db::SQLQuery qryOutra{this, "qryOutra"};
    db::FDQuery QryXml{this, "QryXml"};
    db::FDQuery QryXmlCaixa{this, "QRYXML"};
};

// "qryxmldb" and "QRYXML" stay on the DADOS connection, and only the exact names go to the XML
// one.
TEST(DefineConexaoTest, OnlyTheExactXmlCarrierNameGoesToTheXmlConnection) {
    ModuloTeste modulo;
    db::SQLConnection dados("D"), xml("X");
    db::FDConnection fdDados("FD"), fdXml("FX");
    EXPECT_TRUE(DefineConexao(modulo, &dados, &xml));
    EXPECT_TRUE(DefineConexao(modulo, &fdDados, &fdXml));
    EXPECT_EQ(modulo.QryXmlDB.GetConnection(), &xml);
    EXPECT_EQ(modulo.qryXmlDbOutraCaixa.GetConnection(), &dados);
    EXPECT_EQ(modulo.qryOutra.GetConnection(), &dados);
    EXPECT_EQ(modulo.QryXml.GetConnection(), &fdXml);
    EXPECT_EQ(modulo.QryXmlCaixa.GetConnection(), &fdDados);
    // Without an XML connection the XML carrier stays on DADOS.
    ModuloTeste outro;
    // A null XML connection leaves even the exact XML name on DADOS.
    DefineConexao(outro, &dados, nullptr);
    EXPECT_EQ(outro.QryXmlDB.GetConnection(), &dados);
}

// ---- Modules on a prepared installation ----

using PreparacaoTest = DataAuxFixture;

// Each test starts on a prepared installation. MarcaLog is called here and again before every case
// whose new log lines are read with LogNovo.
class DataAuxPreparadoTest : public DataAuxFixture {
protected:
    void SetUp() override {
        Prepara();
        MarcaLog();
    }
};

class DataTeste : public TDataModulo {
public:
    DataTeste() : TDataModulo("DataTeste") {}
    db::SQLQuery qryPropria{this, "qryPropria"};
    // Setting this to false makes the overridden PreparaModuloComplemento fail, so PreparaModulo
    // can be tested on a failing step.
    bool complementoOk = true;
    TDataAux* Base() const { return FDataBase.get(); }

protected:
    bool PreparaModuloComplemento() override { return complementoOk; }
};

// The arguments go in the order FD data, FD XML, SQL data, SQL XML. The module's own queries and
// those of its helper module must end up on the matching ones. The helper module's phone defaults
// come from the parameter store as 55 and 61.
TEST_F(PreparacaoTest, ThePreparationWiresTheModuleAndItsOwnHelperModule) {
    DataTeste modulo;
    ASSERT_TRUE(modulo.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
    EXPECT_EQ(modulo.qryPropria.GetConnection(), &dbx);
    EXPECT_EQ(modulo.QryXmlDB.GetConnection(), &dbxXml);
    ASSERT_NE(modulo.Base(), nullptr);
    EXPECT_EQ(modulo.Base()->qryAux.GetConnection(), &dbx);
    EXPECT_EQ(modulo.Base()->QryXmlDB.GetConnection(), &dbxXml);
    EXPECT_EQ(modulo.Base()->QryDados.GetConnection(), &fd);
    EXPECT_EQ(modulo.Base()->QryXml.GetConnection(), &fdXml);
    EXPECT_EQ(modulo.Base()->FFoneCodPaisPadrao, "55");
    EXPECT_EQ(modulo.Base()->FFoneCodDDDPadrao, "61");
    // The helper module's OK line must fall between the module's entry line and its own OK line,
    // which comes before its exit line.
    const std::string log = install.LogText();
    const auto entrada = log.find("DataTeste.PreparaModulo:");
    const auto auxiliar = log.find("DataAux.PreparaModulo = OK;");
    const auto ok = log.find("DataTeste.PreparaModulo = OK;");
    const auto saida = log.find("DataTeste.PreparaModulo;");
    ASSERT_NE(entrada, std::string::npos);
    EXPECT_LT(entrada, auxiliar);
    EXPECT_LT(auxiliar, ok);
    EXPECT_LT(ok, saida);
    EXPECT_NE(saida, std::string::npos);
}

// The exit line is still written when a step fails. Only the OK line is missing.
TEST_F(PreparacaoTest, AFailingStepOfTheModuleFailsThePreparationWithoutTheOkLine) {
    DataTeste modulo;
    modulo.complementoOk = false;
    EXPECT_FALSE(modulo.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
    EXPECT_FALSE(Contains(install.LogText(), "DataTeste.PreparaModulo = OK;"));
    EXPECT_TRUE(Contains(install.LogText(), "DataTeste.PreparaModulo;"));
}

// ---- Query helpers ----

TEST_F(DataAuxPreparadoTest, ABusyComponentIsRefusedAtOnceWithTheBusyLine) {
    // Pairs a component with a call that uses it, so one loop can check each helper's busy
    // refusal.
    struct Caso {
        db::Component& componente;
        std::function<bool()> chamada;
    };
    const std::vector<Caso> casos = {
        {aux.qryAux, [&] { return aux.ConsultaAux("SELECT 1 FROM RDB$DATABASE;"); }},
        {aux.qryAux2, [&] { return aux.ConsultaAux("SELECT 1 FROM RDB$DATABASE;", true, 2); }},
        {aux.qryAux, [&] { return aux.ExecutaAux("DELETE FROM SISTEMA_REGISTRO;"); }},
        {aux.QryXmlDB, [&] { return aux.ExecutaXml("UPDATE RDB$DATABASE SET RDB$DESCRIPTION = NULL WHERE 1 = 0;"); }},
        {aux.cdsParametro, [&] { return Consulta(aux.cdsParametro, aux.qryParametro, "SELECT * FROM CONFIG_PARAMETRO;"); }},
    };
    for (const auto& caso : casos) {
        MarcaLog();
        auto* query = dynamic_cast<db::Query*>(&caso.componente);
        // A known statement is loaded first, so the test can prove that a refused call does not
        // replace it.
        if (query) query->SetSQL("SELECT 'antes' FROM RDB$DATABASE");
        // Tag 1 marks the component as busy. The refused call must leave the mark as it found it,
        // and the loop resets it afterwards so the next case starts free.
        caso.componente.Tag = 1;
        EXPECT_FALSE(caso.chamada()) << caso.componente.Name();
        EXPECT_TRUE(Contains(LogNovo(), "=Dataset(" + caso.componente.Name() + ") em uso;")) << LogNovo();
        if (query) {
            EXPECT_EQ(query->SQL(), "SELECT 'antes' FROM RDB$DATABASE");
        }
        EXPECT_EQ(caso.componente.Tag, 1);
        caso.componente.Tag = 0;
    }
}

// Values 5 and 7 do not block the call the way 1 did in the test above. Whether the call succeeds
// or fails, the helper leaves Tag at 0.
TEST_F(DataAuxPreparadoTest, HelpersLeaveTheBusyMarkAtZeroWhateverItHeld) {
    aux.qryAux.Tag = 5;
    EXPECT_TRUE(aux.ConsultaAux("SELECT 1 AS N FROM RDB$DATABASE;"));
    EXPECT_EQ(aux.qryAux.Tag, 0);
    EXPECT_EQ(aux.qryAux.FieldByName("N").AsInteger(), 1);
    aux.qryAux.Tag = 7;
    EXPECT_FALSE(aux.ConsultaAux("SELECT * FROM NAO_EXISTE;"));
    EXPECT_EQ(aux.qryAux.Tag, 0);
    EXPECT_TRUE(Contains(LogNovo(), "=Erro: "));
}

// Passing false only loads and prepares the statement and returns false. The query stays closed,
// so the caller can fill in :P and open it.
TEST_F(DataAuxPreparadoTest, ConsultaAuxWithoutExecLeavesTheStatementLoadedAndClosed) {
    EXPECT_FALSE(aux.ConsultaAux("SELECT * FROM CONFIG_PARAMETRO WHERE PARAMETRO = :P;", false));
    EXPECT_FALSE(aux.qryAux.Active());
    EXPECT_EQ(aux.qryAux.Tag, 0);
    aux.qryAux.ParamByName("P").SetAsString("FoneNumeroTratadoDDDPadrao");
    aux.qryAux.Open();
    EXPECT_EQ(aux.qryAux.FieldByName("VALOR").AsString(), "61");
    // A statement of spaces is refused as well.
    EXPECT_FALSE(aux.ConsultaAux("   "));
}

TEST_F(DataAuxPreparadoTest, ExecutaAuxLogsTheStatementAndTheRowsAffected) {
    const std::string sql = "UPDATE CONFIG_PARAMETRO SET VALOR = 'x' WHERE PARAMETRO = 'NaoExiste'; ";
    EXPECT_TRUE(aux.ExecutaAux(sql));
    EXPECT_TRUE(Contains(LogNovo(), sql));
    EXPECT_TRUE(Contains(LogNovo(), ": -RowsAffected = 0;"));
    MarcaLog();
    EXPECT_TRUE(aux.ExecutaAux("UPDATE CONFIG_PARAMETRO SET VALOR = VALOR;"));
    // Rewriting VALOR touches each row, and the prepared table holds exactly the two phone
    // defaults.
    EXPECT_TRUE(Contains(LogNovo(), ": -RowsAffected = 2;"));  // the two phone defaults
    EXPECT_FALSE(aux.ExecutaAux("UPDATE NAO_EXISTE SET A = 1;"));
    // With false the statement is only loaded. It is not run, and the call returns false.
    EXPECT_FALSE(aux.ExecutaAux("DELETE FROM SISTEMA_REGISTRO;", false));
    EXPECT_EQ(aux.qryAux.SQL(), "DELETE FROM SISTEMA_REGISTRO;");
}

TEST_F(DataAuxPreparadoTest, ExecutaXmlReportsSuccessAfterAStatementThatRan) {
    EXPECT_TRUE(aux.ExecutaXml("CREATE TABLE XML_TESTE (CHAVE VARCHAR(44), XML BLOB SUB_TYPE 0);"));
    // As with ExecutaAux, false loads the insert into QryXmlDB so its parameters can be set before
    // ExecSQL.
    EXPECT_FALSE(aux.ExecutaXml("INSERT INTO XML_TESTE (CHAVE, XML) VALUES (:CHAVE, :XML);", false));
    aux.QryXmlDB.ParamByName("CHAVE").SetAsString("123");
    aux.QryXmlDB.ParamByName("XML").SetAsBlob("<nfe/>");
    aux.QryXmlDB.ExecSQL();
    EXPECT_TRUE(aux.ConsultaXml("SELECT XML FROM XML_TESTE WHERE CHAVE = '123';"));
    EXPECT_EQ(aux.QryXmlDB.FieldByName("XML").AsString(), "<nfe/>");
    EXPECT_FALSE(aux.ExecutaXml("INSERT INTO NAO_EXISTE VALUES (1);"));
    // Unlike the other helpers, which return false, ConsultaXml lets the database error propagate.
    EXPECT_THROW(aux.ConsultaXml("SELECT * FROM NAO_EXISTE;"), db::DatabaseError);
    // The XML statements really go to the XML database.
    EXPECT_FALSE(aux.ConsultaAux("SELECT * FROM XML_TESTE;"));
}

// Each helper has its own entry line and error form. Only the FDQuery variant of Consulta writes
// an exit line after its error. ExecutaAux logs the statement before running it.
TEST_F(DataAuxPreparadoTest, EachHelperReportsAFailingStatementInItsOwnLogForm) {
    db::DataModule modulo("DataTeste");
    db::FDQuery qryTeste(&modulo, "qryTeste");
    db::ClientDataSet cdsTeste(&modulo, "cdsTeste");
    qryTeste.SetConnection(&fd);
    const std::string falha = "SELECT * FROM NAO_EXISTE;";
    struct Caso {
        std::function<bool()> chamada;
        std::vector<std::string> linhas;
    };
    const std::vector<Caso> casos = {
        {[&] { return Consulta(aux.cdsParametro, aux.qryParametro, falha); }, {"Consulta:", "-Erro = "}},
        {[&] { return Consulta(cdsTeste, qryTeste, falha); }, {"ConsultaFD:", "=Erro: ", "ConsultaFD;"}},
        {[&] { return aux.ConsultaAux(falha); }, {"ConsultaAux:", "=Erro: "}},
        {[&] { return aux.ExecutaAux(falha); }, {"ExecutaAux:", falha, "=Erro: "}},
        {[&] { return aux.ExecutaXml(falha); }, {"ExecutaXml:", "=Erro: "}},
    };
    for (const auto& caso : casos) {
        MarcaLog();
        EXPECT_FALSE(caso.chamada()) << caso.linhas[0];
        EXPECT_EQ(Linhas(LogNovo()), caso.linhas);
        LinhasInteiras();  // the engine's message runs over several lines of its own
    }
}

TEST_F(DataAuxPreparadoTest, ABlankStatementIsRefusedRightAfterTheEntryLine) {
    // A statement made only of spaces, CRLF and a tab counts as blank, and only the helper's entry
    // line is logged.
    const std::string branco = " \r\n\t ";
    struct Caso {
        std::function<bool()> chamada;
        const char* entrada;
    };
    const std::vector<Caso> casos = {
        {[&] { return aux.ConsultaAux(branco); }, "ConsultaAux:"},
        {[&] { return aux.ConsultaXml(branco); }, "ConsultaXml:"},
        {[&] { return aux.ExecutaAux(branco); }, "ExecutaAux:"},
        {[&] { return aux.ExecutaXml(branco); }, "ExecutaXml:"},
    };
    for (const auto& caso : casos) {
        MarcaLog();
        EXPECT_FALSE(caso.chamada()) << caso.entrada;
        EXPECT_EQ(Linhas(LogNovo()), std::vector<std::string>{caso.entrada});
    }
}

// GEN_ID returns the generator after adding the increment. The calls trace as 1 from step 1, then
// 1 from step 0 twice, then 1+5=6. The statement text has no spaces around its arguments and ends
// with "; ".
TEST_F(DataAuxPreparadoTest, NovoIDSendsTheExactStatementAndIncrementZeroReadsWithoutAdvancing) {
    EXPECT_EQ(aux.NovoID("GEN_ID_AVISO", 1), 1);
    EXPECT_EQ(aux.qryID.SQL(), "SELECT GEN_ID(GEN_ID_AVISO,1) FROM RDB$DATABASE; ");
    EXPECT_EQ(aux.NovoID("GEN_ID_AVISO", 0), 1);
    EXPECT_EQ(aux.qryID.SQL(), "SELECT GEN_ID(GEN_ID_AVISO,0) FROM RDB$DATABASE; ");
    EXPECT_EQ(aux.NovoID("GEN_ID_AVISO", 0), 1);
    EXPECT_EQ(aux.NovoID("GEN_ID_AVISO", 5), 6);
    EXPECT_THROW(aux.NovoID("GEN_NAO_EXISTE", 1), db::DatabaseError);
}

// The count moves the cursor back from the last row to the first. Under ORDER BY PARAMETRO the
// first row is the CodPais key, because "C" sorts before "D".
TEST_F(DataAuxPreparadoTest, RecordCountAuxCountsTheRowsAndReturnsToTheFirst) {
    aux.ConsultaAux("SELECT PARAMETRO FROM CONFIG_PARAMETRO ORDER BY PARAMETRO;");
    aux.qryAux.Last();
    EXPECT_EQ(aux.RecordCountAux(), 2);
    EXPECT_EQ(aux.qryAux.FieldByName("PARAMETRO").AsString(), "FoneNumeroTratadoCodPaisPadrao");
}

// ---- Write-back ----

TEST_F(DataAuxPreparadoTest, WriteBackWithoutChangesSucceedsAndLogsTheSuccessLine) {
    // Applying with no pending changes still counts as success and logs the success line.
    ASSERT_TRUE(Consulta(aux.cdsParametro, aux.qryParametro, "SELECT * FROM CONFIG_PARAMETRO;"));
    EXPECT_TRUE(AplicaAtualizacoes(aux.cdsParametro));
    EXPECT_TRUE(Contains(LogNovo(), ": Registro(s) do Parametro gravado(s) com sucesso\r\n"));
}

// The edit, the delete and the append give three pending changes. After applying, two rows remain:
// the edited first one and the new one. The database replaces the client's -1 with its own key,
// and that key sorts after the existing row.
TEST_F(DataAuxPreparadoTest, WriteBackEditsInsertsAndDeletesByKey) {
    ASSERT_TRUE(Consulta(aux.cdsParametro, aux.qryParametro, "SELECT * FROM CONFIG_PARAMETRO ORDER BY ID_PARAMETRO;"));
    auto& cds = aux.cdsParametro;
    cds.Edit();
    cds.FieldByName("VALOR").SetAsString("56");
    cds.Post();
    cds.Next();
    cds.Delete();
    cds.Append();
    cds.FieldByName("ID_PARAMETRO").SetAsInteger(-1);
    cds.FieldByName("PARAMETRO").SetAsString("Novo");
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 3);
    ASSERT_TRUE(AplicaAtualizacoes(cds));
    EXPECT_EQ(cds.ChangeCount(), 0);
    aux.ConsultaAux("SELECT PARAMETRO, VALOR, ID_PARAMETRO FROM CONFIG_PARAMETRO ORDER BY ID_PARAMETRO;");
    ASSERT_EQ(aux.RecordCountAux(), 2);
    EXPECT_EQ(aux.qryAux.FieldByName("VALOR").AsString(), "56");
    aux.qryAux.Next();
    EXPECT_EQ(aux.qryAux.FieldByName("PARAMETRO").AsString(), "Novo");
    EXPECT_GT(aux.qryAux.FieldByName("ID_PARAMETRO").AsInteger(), 0);  // numbered by the database
}

// Reusing an existing key breaks the write-back.
TEST_F(DataAuxPreparadoTest, AKeyViolationFailsTheWriteBackKeepsTheMessageAndLogsNothing) {
    ASSERT_TRUE(Consulta(aux.cdsParametro, aux.qryParametro, "SELECT * FROM CONFIG_PARAMETRO;"));
    auto& cds = aux.cdsParametro;
    const int existente = cds.FieldByName("ID_PARAMETRO").AsInteger();
    cds.Edit();
    cds.FieldByName("VALOR").SetAsString("alterado");
    cds.Post();
    cds.Append();
    cds.FieldByName("ID_PARAMETRO").SetAsInteger(existente);
    cds.FieldByName("PARAMETRO").SetAsString("Duplicado");
    cds.Post();
    // Cleared so that only this write-back's reconcile message is checked.
    FReconcile.clear();
    EXPECT_FALSE(AplicaAtualizacoes(cds));
    EXPECT_TRUE(Contains(FReconcile, "PRIMARY or UNIQUE KEY")) << FReconcile;
    EXPECT_FALSE(Contains(LogNovo(), "gravado(s) com sucesso"));
    EXPECT_FALSE(Contains(LogNovo(), "PRIMARY"));
    // Nothing of the failed write-back reached the database.
    aux.ConsultaAux("SELECT COUNT(*) AS N FROM CONFIG_PARAMETRO WHERE VALOR = 'alterado' OR PARAMETRO = 'Duplicado';");
    EXPECT_EQ(aux.qryAux.FieldByName("N").AsInteger(), 0);
}

// ---- Parameter store ----

std::string Acentos(int n) { std::string s; for (int i = 0; i < n; ++i) s += "é"; return s; }

// The quote in the key must survive the insert. DESCRICAO is filled with the key itself.
TEST_F(DataAuxPreparadoTest, AMissingKeyIsInsertedWithItsDefault) {
    EXPECT_EQ(aux.Parametro("Chave'Com aspas", 55).AsString(), "55");
    EXPECT_TRUE(Contains(LogNovo(), "-Parâmetro: Chave'Com aspas = 55;"));
    aux.ConsultaAux("SELECT * FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'Chave''Com aspas';");
    ASSERT_EQ(aux.RecordCountAux(), 1);
    EXPECT_EQ(aux.qryAux.FieldByName("VALOR").AsString(), "55");
    EXPECT_EQ(aux.qryAux.FieldByName("DESCRICAO").AsString(), "Chave'Com aspas");
    // Once the key exists, its stored value is returned and the new default 99 is ignored.
    EXPECT_EQ(aux.Parametro("Chave'Com aspas", 99).AsInteger(), 55);  // read back, not the new default
}

// Defaults are stored as their text: true becomes "True", 1.5 is written with a decimal comma as
// "1,5", and a null default becomes an empty text rather than NULL.
TEST_F(DataAuxPreparadoTest, ValuesAreStoredAsTheirText) {
    struct Caso { const char* chave; db::Variant padrao; const char* texto; };
    const Caso casos[] = {
        {"Flag", true, "True"},
        {"Numero", 1.5, "1,5"},
        {"Nulo", db::Variant(), ""},
        {"Texto", "Ação", "Ação"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(aux.Parametro(caso.chave, caso.padrao).AsString(), caso.texto) << caso.chave;
        aux.ConsultaAux(std::string("SELECT VALOR FROM CONFIG_PARAMETRO WHERE PARAMETRO = '") + caso.chave + "';");
        EXPECT_EQ(aux.qryAux.FieldByName("VALOR").AsString(), caso.texto) << caso.chave;
        EXPECT_FALSE(aux.qryAux.FieldByName("VALOR").IsNull()) << caso.chave;
    }
}

// A row stored with NULL VALOR is read back as null. The default "x" is not used or written, yet
// the log line shows an empty value.
TEST_F(DataAuxPreparadoTest, ANullValueIsReadBackAsNull) {
    aux.ExecutaAux("INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO) VALUES (-1, 'SemValor');");
    MarcaLog();
    EXPECT_TRUE(aux.Parametro("SemValor", "x").IsNull());
    EXPECT_TRUE(Contains(LogNovo(), "-Parâmetro: SemValor = ;"));
}

// A key of 64 "é" is accepted and 65 is refused, and a value of 100 is accepted and 101 refused.
// In these UTF-8 literals each "é" takes two bytes, so the limits count characters. A refused
// write stores nothing and does not cut the text to fit.
TEST_F(DataAuxPreparadoTest, OverLongKeysAndValuesAreRefusedNeverCut) {
    struct Caso { std::string chave, valor; bool aceito; const char* linha; };
    const Caso casos[] = {
        {Acentos(64), "v", true, nullptr},
        {Acentos(65), "v", false, "=GravaParametro: Tamanho do nome do parâmetro maior que o permitido;"},
        {"ValorCem", Acentos(100), true, nullptr},
        {"ValorCentoEUm", Acentos(101), false, "=GravaParametro: Tamanho do valor do parâmetro maior que o permitido;"},
    };
    for (const auto& caso : casos) {
        MarcaLog();
        EXPECT_EQ(aux.GravaParametro(caso.chave, caso.valor), caso.aceito) << caso.chave;
        if (caso.linha) {
            EXPECT_TRUE(Contains(LogNovo(), caso.linha)) << LogNovo();
        }
        // A closing line of 75 dashes is logged whether the write is accepted or refused.
        EXPECT_TRUE(Contains(LogNovo(), ": " + std::string(75, '-') + "\r\n"));
        aux.ConsultaAux("SELECT VALOR FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(caso.chave) + ";");
        if (caso.aceito) {
            EXPECT_EQ(aux.qryAux.FieldByName("VALOR").AsString(), caso.valor);
        } else {
            EXPECT_TRUE(aux.qryAux.IsEmpty());
        }
    }
}

// Writing over an existing key also resets DESCRICAO to the key name, replacing the older text.
TEST_F(DataAuxPreparadoTest, WritingAnExistingKeyOverwritesValueAndDescription) {
    aux.ExecutaAux("UPDATE CONFIG_PARAMETRO SET DESCRICAO = 'antiga' WHERE PARAMETRO = 'FoneNumeroTratadoDDDPadrao';");
    EXPECT_TRUE(aux.GravaParametro("FoneNumeroTratadoDDDPadrao", 11));
    aux.ConsultaAux("SELECT * FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'FoneNumeroTratadoDDDPadrao';");
    EXPECT_EQ(aux.RecordCountAux(), 1);
    EXPECT_EQ(aux.qryAux.FieldByName("VALOR").AsString(), "11");
    EXPECT_EQ(aux.qryAux.FieldByName("DESCRICAO").AsString(), "FoneNumeroTratadoDDDPadrao");
}

// While cdsParametro is open, a write is refused with the "em execução" line instead of reusing
// the dataset.
TEST_F(DataAuxPreparadoTest, AWriteIsRefusedWhileTheParameterDatasetIsOpen) {
    ASSERT_TRUE(Consulta(aux.cdsParametro, aux.qryParametro, "SELECT * FROM CONFIG_PARAMETRO;"));
    MarcaLog();
    EXPECT_FALSE(aux.GravaParametro("Outro", 1));
    EXPECT_TRUE(Contains(LogNovo(), "=GravaParametro: DataSet em execução;"));
}

// A NOT NULL column that the store does not fill makes posting a new key fail with the field's
// error. The dataset must be closed after that failure, so the next write, an edit of an existing
// key, is not refused as busy.
TEST_F(DataAuxPreparadoTest, AWriteThatFailsWhilePostingDoesNotBlockTheNextWrites) {
    // A column of a newer version of the suite that the store does not fill: a new key
    // cannot be posted.
    Executa({"ALTER TABLE CONFIG_PARAMETRO ADD ORIGEM INTEGER DEFAULT 0 NOT NULL"});
    MarcaLog();
    EXPECT_FALSE(aux.GravaParametro("ChaveNova", 1));
    EXPECT_NE(LogNovo().find("=Erro: Field 'ORIGEM' must have a value;"), std::string::npos) << LogNovo();
    EXPECT_FALSE(aux.cdsParametro.Active());

    MarcaLog();
    EXPECT_TRUE(aux.GravaParametro("FoneNumeroTratadoDDDPadrao", 11));  // an existing key is edited
    EXPECT_EQ(LogNovo().find("=GravaParametro: DataSet em execução;"), std::string::npos) << LogNovo();
    EXPECT_EQ(aux.Parametro("FoneNumeroTratadoDDDPadrao", 0).AsString(), "11");
}

// ---- Marker store ----

TEST_F(DataAuxPreparadoTest, MarkersAreLikePatternsAndEveryWriteAddsARow) {
    // With true the marker is written. The call returns false the first time and true once the row
    // exists. With false it is only checked, as a LIKE pattern, so "Tarefa %" matches the stored
    // row. Only the two true calls add rows, even though the second one found its marker.
    EXPECT_FALSE(aux.Registro("Tarefa 15/03/2024", true));
    EXPECT_TRUE(aux.Registro("Tarefa 15/03/2024", true));
    EXPECT_TRUE(aux.Registro("Tarefa %", false));
    EXPECT_FALSE(aux.Registro("O'Brien", false));
    aux.ConsultaAux("SELECT COUNT(*) AS N FROM SISTEMA_REGISTRO;");
    EXPECT_EQ(aux.qryAux.FieldByName("N").AsInteger(), 2);
}

// The exception's message is logged as it is, with no prefix of its own.
TEST_F(DataAuxPreparadoTest, AppEventsExceptionWritesTheMessageUnchanged) {
    aux.AppEventsException(std::runtime_error("Falha inesperada"));
    EXPECT_TRUE(Contains(LogNovo(), ": Falha inesperada\r\n"));
}

} // namespace
