#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OneDatabase.h"
#include "TestDatabase.h"
#include "foundation/UnitDataOne.h"

namespace {

class DataOneTest : public ::testing::Test {
protected:
    int Telefones() { return one.Conta("SELECT COUNT(*) FROM TELEFONE"); }

    void MarcaLog() { logStart = install.LogText().size(); }
    std::string LogNovo() const { return install.LogText().substr(logStart); }

    testsupport::TestInstallation install;
    testsupport::OneDatabase one{install.Root()};
    TDataOne dataOne;
    std::size_t logStart = 0;
};

TEST_F(DataOneTest, ConnectsByItselfToTheFixedPathWithTheInstallationsPassword) {
    ASSERT_TRUE(dataOne.ExecutaOne("INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (1, '5561999990000')", true));
    EXPECT_EQ(Telefones(), 1);  // the file behind drive C:'s mapping
    const std::vector<std::string> esperados = {"DriverID=FB", "Database=C:\\Brelix\\Gestoran\\Base\\ONE.FDB",
                                                "User_Name=SYSDBA", std::string("Password=") + testsupport::kSenhaBanco,
                                                "CharacterSet=WIN1252"};
    EXPECT_EQ(dataOne.FConONE.Params.Lines(), esperados);
    const std::string log = install.LogText();
    EXPECT_NE(log.find("=FConONEBeforeConnect = OK;"), std::string::npos);
    EXPECT_EQ(log.find(testsupport::kSenhaBanco), std::string::npos);
}

TEST_F(DataOneTest, QueriesLoadOrOpenAndABlankTextLeavesTheQueryAlone) {
    ASSERT_TRUE(dataOne.ExecutaOne("INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (1, '(61) 9999-0000')", true));
    ASSERT_TRUE(dataOne.ConsultaOne("SELECT ONLYNUMBER(NUMERO) AS NUMERO FROM TELEFONE", true));
    EXPECT_EQ(dataOne.QryOne.FieldByName("NUMERO").AsString(), "6199990000");

    const std::string carregada = "SELECT NUMERO FROM TELEFONE WHERE ID_TELEFONE = 1";
    EXPECT_TRUE(dataOne.ConsultaOne(carregada, false));
    EXPECT_FALSE(dataOne.QryOne.Active());
    EXPECT_EQ(dataOne.QryOne.SQL(), carregada);

    for (const char* branco : {"", "  \r\n\t "}) {
        MarcaLog();
        EXPECT_FALSE(dataOne.ConsultaOne(branco, true));
        EXPECT_EQ(dataOne.QryOne.SQL(), carregada);
        EXPECT_NE(LogNovo().find("ConsultaOne;"), std::string::npos);
        EXPECT_FALSE(dataOne.ExecutaOne(branco, true));
    }

    MarcaLog();
    EXPECT_FALSE(dataOne.ConsultaOne("SELECT NADA FROM TABELA_QUE_NAO_EXISTE", true));
    EXPECT_NE(LogNovo().find("=Erro: "), std::string::npos);
}

TEST_F(DataOneTest, AFailedStatementIsReportedAsAFailure) {
    ASSERT_TRUE(dataOne.ExecutaOne("INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (1, '1')", true));
    MarcaLog();
    EXPECT_FALSE(dataOne.ExecutaOne("INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (1, '2')", true));
    const std::string log = LogNovo();
    const auto erro = log.find("=Erro: ");
    ASSERT_NE(erro, std::string::npos) << log;
    EXPECT_NE(log.find("-RowsAffected = 0;", erro), std::string::npos);
    EXPECT_NE(log.find("ExecutaOne;", erro), std::string::npos);

    EXPECT_TRUE(dataOne.ExecutaOne("DELETE FROM TELEFONE", false));  // only loaded
    EXPECT_EQ(Telefones(), 1);
}

TEST_F(DataOneTest, AScriptRunsWholeOrNotAtAll) {
    struct Caso {
        const char* nome;
        std::string script;
        bool exec;
        bool resultado;
        int telefones;
        const char* linha;
    };
    const std::string dois = "INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (10, 'a');\n"
                             "INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (11, 'b');";
    const Caso casos[] = {
        {"second statement fails", "INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (20, 'a');\n"
                                   "INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (20, 'b');",
         true, false, 0, "-OnFDScriptError = "},
        {"malformed", "INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (30, 'a');\nINSERT INTO 'x", true, false, 0,
         "-ValidateAll não executado;"},
        {"validated only", dois, false, true, 0, "ExecutaScriptOne;"},
        {"blank", " \r\n", true, false, 0, "ExecutaScriptOne;"},
        {"whole", dois, true, true, 2, "ExecutaScriptOne;"},
    };
    for (const auto& c : casos) {
        MarcaLog();
        EXPECT_EQ(dataOne.ExecutaScriptOne(c.script, c.exec), c.resultado) << c.nome;
        EXPECT_EQ(Telefones(), c.telefones) << c.nome;
        EXPECT_NE(LogNovo().find(c.linha), std::string::npos) << c.nome << "\n" << LogNovo();
    }
}

TEST_F(DataOneTest, ABlockRunsOnlyWhenAskedTo) {
    const std::string corpo = "INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (GEN_ID(GEN_ID_TELEFONE, 1), 'x');\n"
                              "INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (GEN_ID(GEN_ID_TELEFONE, 1), 'y');";
    EXPECT_TRUE(dataOne.ExecutaBlockOne(corpo, false));
    EXPECT_EQ(Telefones(), 0);
    EXPECT_TRUE(dataOne.ExecutaBlockOne(corpo, true));
    EXPECT_EQ(Telefones(), 2);

    MarcaLog();
    EXPECT_FALSE(dataOne.ExecutaBlockOne("INSERT INTO TELEFONE (ID_TELEFONE) VALUES (100);\n"
                                         "INSERT INTO TELEFONE (ID_TELEFONE) VALUES (100);",
                                         true));
    EXPECT_EQ(Telefones(), 2);
    EXPECT_NE(LogNovo().find("ExecutaBlockOne;"), std::string::npos);
}

TEST_F(DataOneTest, GeneratorValuesAndTheNamesThatGiveNone) {
    EXPECT_EQ(dataOne.GeraID("GEN_ID_TELEFONE", 1), 1);
    EXPECT_EQ(dataOne.GeraID("gen_id_telefone", 5), 6);

    struct Caso {
        const char* nome;
        bool consulta;  // whether a statement was run at all
    };
    const Caso casos[] = {
        {"GEN_NAO_EXISTE", true},
        {"GEN_ID_TELEFONE,1) FROM RDB$DATABASE UNION SELECT 999 FROM RDB$DATABASE --", false},
        {"GEN_ID_TELEFONE; DELETE FROM TELEFONE", false},
        {"1GEN", false},
        {"", false},
        {"\"GEN_ID_TELEFONE\"", false},
    };
    for (const auto& c : casos) {
        MarcaLog();
        EXPECT_EQ(dataOne.GeraID(c.nome, 1), -1) << c.nome;
        const std::string log = LogNovo();
        EXPECT_NE(log.find("-Não foi possível gerar o ID;"), std::string::npos) << c.nome;
        EXPECT_EQ(log.find("ConsultaOne:") != std::string::npos, c.consulta) << c.nome;
        EXPECT_NE(log.find("DataOne.GeraID;"), std::string::npos) << c.nome;
    }
    EXPECT_EQ(dataOne.GeraID("GEN_ID_TELEFONE", 1), 7);
}

} // namespace
