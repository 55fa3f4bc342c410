#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "DataAuxFixture.h"
#include "foundation/uAuxVCL.h"

namespace fs = std::filesystem;

namespace {

// Serials of the vendor's machines as an installation's settings hold them.
constexpr const char* kWeb1 = "7A3C1F02";
constexpr const char* kWeb2 = "7A3C1F03";
constexpr const char* kWeb3 = "7A3C1F04";
constexpr const char* kSuporte = "5E9D0B61";

class EquipamentoTest : public DataAuxFixture {
protected:
    // Config.ini with the database password and the given lines after it.
    void Config(const std::string& linhas) {
        testsupport::WriteFile(install.ConfigIni(),
                               std::string("[CREDENCIAIS]\r\nSenhaBanco=") + testsupport::kSenhaBanco + "\r\n" + linhas);
    }
    static std::string Seriais(const std::string& web1, const std::string& web2, const std::string& web3,
                               const std::string& suporte) {
        return "SerialServidorWeb1=" + web1 + "\r\nSerialServidorWeb2=" + web2 + "\r\nSerialServidorWeb3=" + web3 +
               "\r\nSerialTerminalSuporte=" + suporte + "\r\n";
    }
    std::string Volume() const { return SerialVolume(PastaExec()); }
};

TEST_F(EquipamentoTest, ThisMachineOnTheCentralMachineAndItsRegisterIdentifier) {
    Prepara();
    MarcaLog();
    TAux::TEquipamentoPC local = aux.EquipamentoPCLocal();
    EXPECT_EQ(local.Nome, NomeMaquina());
    EXPECT_TRUE(std::regex_match(local.Volume, std::regex("[0-9A-F]{8}"))) << local.Volume;
    EXPECT_TRUE(local.Servidor);
    EXPECT_EQ(local.IdEquipamento, 0);  // not registered, and nothing is written
    const std::string log = LogNovo();
    for (const std::string& linha : std::vector<std::string>{
             "EquipamentoPCLocal:", "-Nome da máquina = " + local.Nome + ";", "-IPv4 = " + local.IPv4 + ";",
          "-Volume = " + local.Volume + ";", "-Servidor dados = 1;", "-Servidor web = 0;", "-Terminal de suporte = 0;",
          "-EquipamentoPCLocal = OK;", "EquipamentoPCLocal;"})
        EXPECT_NE(log.find(linha), std::string::npos) << linha;

    Executa({"INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP, TP_EQUIPAMENTO) VALUES (41, 1)",
             "INSERT INTO CONFIG_EQUIPAMENTO_PC (ID_CONFIGEQUIP, PC_CODIGO) VALUES (41, '" + local.Volume + "')"});
    EXPECT_EQ(aux.EquipamentoPCLocal().IdEquipamento, 41);
}

TEST_F(EquipamentoTest, OnlyTheDatabaseUnderTheParentOfTheExecutableFolderMakesTheCentralMachine) {
    Prepara();
    fs::rename(install.Database("DADOS"), install.Root() / "DADOS.FDB.fora");
    EXPECT_FALSE(aux.EquipamentoPCLocal().Servidor);
    fs::create_directories(install.ExecFolder() / "Base");
    testsupport::WriteFile(install.ExecFolder() / "Base" / "DADOS.FDB", "x");
    EXPECT_FALSE(aux.EquipamentoPCLocal().Servidor);
    fs::rename(install.Root() / "DADOS.FDB.fora", install.Database("DADOS"));
    EXPECT_TRUE(aux.EquipamentoPCLocal().Servidor);
}

TEST_F(EquipamentoTest, WebServerAndSupportTerminalFromTheVolumeOrTheMarkInConfig) {
    Prepara();
    const std::string volume = Volume();
    ASSERT_FALSE(volume.empty());
    struct Caso { const char* nome; std::string config; bool web, suporte; };
    const Caso casos[] = {
        {"volume is the third web serial", Seriais(kWeb1, kWeb2, volume, kSuporte), true, false},
        {"volume is the support serial", Seriais(kWeb1, kWeb2, kWeb3, volume), false, true},
        {"mark is the first web serial", Seriais(kWeb1, kWeb2, kWeb3, kSuporte) + "[EQUIPAMENTO]\r\nEquipamento=" + kWeb1 + "\r\n", true, false},
        {"mark is the second web serial", Seriais(kWeb1, kWeb2, kWeb3, kSuporte) + "[EQUIPAMENTO]\r\nEquipamento=" + kWeb2 + "\r\n", false, false},
        {"mark is the support serial", Seriais(kWeb1, kWeb2, kWeb3, kSuporte) + "[EQUIPAMENTO]\r\nEquipamento=" + kSuporte + "\r\n", false, true},
        {"mark in other letter case", Seriais(kWeb1, kWeb2, kWeb3, kSuporte) + "[EQUIPAMENTO]\r\nEquipamento=7a3c1f02\r\n", false, false},
        {"no serials and no mark", "", false, false},
        {"empty serials and an empty mark", Seriais("", "", "", "") + "[EQUIPAMENTO]\r\nEquipamento=\r\n", false, false},
    };
    for (const auto& caso : casos) {
        Config(caso.config);
        const TAux::TEquipamentoPC local = aux.EquipamentoPCLocal();
        EXPECT_EQ(local.ServidorWeb, caso.web) << caso.nome;
        EXPECT_EQ(local.TerminalSuporte, caso.suporte) << caso.nome;
    }
    fs::remove(install.ConfigIni());
    EXPECT_FALSE(aux.EquipamentoPCLocal().ServidorWeb);
    EXPECT_FALSE(aux.EquipamentoPCLocal().TerminalSuporte);
}

TEST_F(EquipamentoTest, RegisterLookupsAndTheCentralMachineWithTheHighestIdentifier) {
    Prepara();
    EXPECT_EQ(aux.IdEquipamentoPCServidor(), 0);
    EXPECT_EQ(aux.EquipamentoPCCentral().IdEquipamento, 0);

    Executa({"INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP) VALUES (1)",
             "INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP) VALUES (2)",
             "INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP) VALUES (3)",
             "INSERT INTO CONFIG_EQUIPAMENTO_PC VALUES (1, 1, 'CAIXA-01', 'ABCD0001', '10.0.0.1')",
             "INSERT INTO CONFIG_EQUIPAMENTO_PC VALUES (2, 0, 'CAIXA-02', 'ABCD0002', '10.0.0.2')",
             "INSERT INTO CONFIG_EQUIPAMENTO_PC VALUES (3, 1, 'SERVIDOR', 'ABCD0003', '10.0.0.3')"});
    EXPECT_EQ(aux.IdEquipamentoPCServidor(), 3);
    MarcaLog();
    const TAux::TEquipamentoPC central = aux.EquipamentoPCCentral();
    EXPECT_EQ(central.IdEquipamento, 3);
    EXPECT_EQ(central.Nome, "SERVIDOR");
    EXPECT_NE(LogNovo().find("-FEquipIdent = 3;"), std::string::npos);

    const TAux::TEquipamentoPC caixa = aux.EquipamentoPCFromId(2);
    EXPECT_EQ(caixa.Nome, "CAIXA-02");
    EXPECT_EQ(caixa.Volume, "ABCD0002");
    EXPECT_EQ(caixa.IPv4, "10.0.0.2");
    EXPECT_FALSE(caixa.Servidor);
    EXPECT_TRUE(aux.EquipamentoPCFromId(1).Servidor);
    EXPECT_EQ(aux.EquipamentoPCFromId(9).IdEquipamento, 0);
    EXPECT_EQ(aux.IdEquipamentoPCFromVolume("ABCD0002"), 2);
    EXPECT_EQ(aux.IdEquipamentoPCFromVolume("abcd0002"), 0);  // serials compare exactly
    EXPECT_EQ(aux.IdEquipamentoPCFromVolume("X' OR '1'='1"), 0);
}

TEST_F(EquipamentoTest, RegisteringCreatesBothRowsOnceAndThenUpdatesThemUnderTheSameIdentifier) {
    Prepara();
    TAux::TEquipamentoPC maquina;
    maquina.Nome = "PC d'Ana";
    maquina.IPv4 = "192.168.0.9";
    maquina.Volume = "0BADF00D";
    maquina.Servidor = true;
    ASSERT_TRUE(aux.VerificaRegistroEquipamento(maquina));
    const int identificador = aux.IdEquipamentoPCFromVolume("0BADF00D");
    ASSERT_GT(identificador, 0);
    EXPECT_EQ(maquina.IdEquipamento, 0);  // the caller's record is not touched

    maquina.Nome = "PC-ANA";
    maquina.IPv4 = "192.168.0.10";
    maquina.Servidor = false;
    MarcaLog();
    ASSERT_TRUE(aux.VerificaRegistroEquipamento(maquina));
    EXPECT_NE(LogNovo().find("-Atualiza registro do equipamento;"), std::string::npos);
    EXPECT_NE(LogNovo().find("-Identificador do equipamento = " + std::to_string(identificador) + ";"),
              std::string::npos);

    const TAux::TEquipamentoPC registrado = aux.EquipamentoPCFromId(identificador);
    EXPECT_EQ(registrado.Nome, "PC-ANA");
    EXPECT_EQ(registrado.IPv4, "192.168.0.10");
    EXPECT_FALSE(registrado.Servidor);
    ASSERT_TRUE(aux.ConsultaAux("SELECT COUNT(*) AS N, MAX(DESCRICAO) AS D, MAX(TP_EQUIPAMENTO) AS T, "
                                "MAX(ATIVO) AS A FROM CONFIG_EQUIPAMENTO; "));
    EXPECT_EQ(aux.qryAux.FieldByName("N").AsInteger(), 1);
    EXPECT_EQ(aux.qryAux.FieldByName("D").AsString(), "PC-ANA");
    EXPECT_EQ(aux.qryAux.FieldByName("T").AsInteger(), 1);
    EXPECT_EQ(aux.qryAux.FieldByName("A").AsInteger(), 1);
}

TEST_F(EquipamentoTest, ARegistrationThatFailsHalfWayLeavesTheRegisterAsItWas) {
    Prepara();
    TAux::TEquipamentoPC antigo;
    antigo.Nome = "PC-ANTIGO";
    antigo.IPv4 = "10.0.0.1";
    antigo.Volume = "0000AAAA";
    ASSERT_TRUE(aux.VerificaRegistroEquipamento(antigo));
    const auto registro = [this] {
        return std::to_string(Conta("SELECT COUNT(*) FROM CONFIG_EQUIPAMENTO")) + " " +
               Abre("SELECT LIST(DESCRICAO, ',') FROM CONFIG_EQUIPAMENTO")->Fields(0).AsString() + " " +
               std::to_string(Conta("SELECT COUNT(*) FROM CONFIG_EQUIPAMENTO_PC"));
    };
    const std::string antes = registro();

    // An address longer than its column fails the statement on CONFIG_EQUIPAMENTO_PC,
    // after the one on CONFIG_EQUIPAMENTO went through.
    TAux::TEquipamentoPC novo = antigo;
    novo.Volume = "0000BBBB";
    novo.Nome = "PC-NOVO";
    novo.IPv4 = "192.168.100.100:8080";
    TAux::TEquipamentoPC renomeado = novo;
    renomeado.Volume = antigo.Volume;
    struct Caso { const char* what; TAux::TEquipamentoPC maquina; bool ocupada; };
    const Caso casos[] = {
        {"new machine, second insert fails", novo, false},
        {"known machine, second update fails", renomeado, false},
        {"work query busy", novo, true},
    };
    for (const auto& c : casos) {
        aux.qryAux.Tag = c.ocupada ? 1 : 0;
        MarcaLog();
        EXPECT_FALSE(aux.VerificaRegistroEquipamento(c.maquina)) << c.what;
        aux.qryAux.Tag = 0;
        EXPECT_NE(LogNovo().find("=Erro: "), std::string::npos) << c.what;
        EXPECT_EQ(registro(), antes) << c.what;
    }
}

TEST_F(EquipamentoTest, RegisteringWithoutAConnectionIsRefused) {
    TDataAux semConexao;
    dbx.Disconnect();
    DefineConexao(semConexao, &dbx, &dbxXml);
    MarcaLog();
    EXPECT_FALSE(semConexao.VerificaRegistroEquipamento(TAux::TEquipamentoPC{}));
    EXPECT_NE(LogNovo().find("-Sem conexão ao banco de dados;"), std::string::npos);
}

TEST_F(EquipamentoTest, ABusyWorkQueryGivesTheEmptyRecord) {
    Prepara();
    Executa({"INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP) VALUES (5)",
             "INSERT INTO CONFIG_EQUIPAMENTO_PC VALUES (5, 1, 'SERVIDOR', 'ABCD0005', '10.0.0.5')"});
    aux.qryAux.Tag = 1;
    MarcaLog();
    EXPECT_EQ(aux.EquipamentoPCFromId(5).IdEquipamento, 0);
    EXPECT_EQ(aux.IdEquipamentoPCServidor(), 0);
    EXPECT_NE(LogNovo().find("=Dataset(qryAux) em uso;"), std::string::npos);
    aux.qryAux.Tag = 0;
    EXPECT_EQ(aux.EquipamentoPCFromId(5).IdEquipamento, 5);
}

TEST_F(EquipamentoTest, ThePreparationLoadsThisMachineTheCompanyAndThePhoneDefaults) {
    Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (1, 'Empresa Própria')",
             "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO) VALUES (1, 1, '9876-5432')"});
    Prepara();
    EXPECT_EQ(aux.Equipamento().Volume, Volume());
    EXPECT_TRUE(aux.Equipamento().Servidor);
    EXPECT_EQ(aux.Empresa().Nome, "Empresa Própria");
    EXPECT_EQ(aux.FoneCodPaisPadrao(), "55");
    EXPECT_EQ(aux.FoneCodDDDPadrao(), "61");
    ASSERT_EQ(aux.Empresa().Telefones.size(), 1u);
    EXPECT_EQ(aux.Empresa().Telefones[0].Numero, "556198765432");  // normalised with the defaults
}

} // namespace
