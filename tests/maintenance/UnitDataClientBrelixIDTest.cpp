#include "maintenance/UnitDataClientBrelixID.h"

#include <chrono>
#include <optional>

#include "ElfImage.h"
#include "FakeRawHttp.h"
#include "SegredosDeTeste.h"
#include "WebApiFixture.h"

namespace {

struct Diario {
    int metodo = 0;
    std::string url, envelope;
    std::optional<int> idw;
    std::string codigo, resposta;
    std::optional<std::string> corpoResposta;
};

class EnviaComandoTest : public WebApiFixture {
protected:
    std::unique_ptr<TDataClientBrelixID> Cliente() {
        auto cliente = std::make_unique<TDataClientBrelixID>();
        EXPECT_TRUE(cliente->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return cliente;
    }

    bool Envia(std::string& resposta, const std::string& conteudo = "0a1b2c") {
        return Cliente()->EnviaComando(TApiWeb::cmdAtualizaSistema, conteudo, resposta);
    }

    std::optional<Diario> Linha(int id) {
        const auto query = Abre(
            "SELECT r.METODO, r.URL, c.CONTEUDO, s.ID_WEBREQUISICAO AS TEM_RESPOSTA, s.IDW_RESPOSTA, s.CODIGO, "
            "s.RESPOSTA, t.ID_WEBREQUISICAO AS TEM_CORPO, t.CONTEUDO AS CORPO FROM WEB_REQUISICAO r "
            "LEFT JOIN WEB_REQUISICAO_CONTEUDO c ON c.ID_WEBREQUISICAO = r.ID_WEBREQUISICAO "
            "LEFT JOIN WEB_RESPOSTA s ON s.ID_WEBREQUISICAO = r.ID_WEBREQUISICAO "
            "LEFT JOIN WEB_RESPOSTA_CONTEUDO t ON t.ID_WEBREQUISICAO = r.ID_WEBREQUISICAO "
            "WHERE r.ID_WEBREQUISICAO = " + std::to_string(id));
        if (query->IsEmpty()) return std::nullopt;
        Diario d;
        d.metodo = query->FieldByName("METODO").AsInteger();
        d.url = query->FieldByName("URL").AsString();
        d.envelope = query->FieldByName("CONTEUDO").AsString();
        if (!query->FieldByName("TEM_RESPOSTA").IsNull()) d.idw = query->FieldByName("IDW_RESPOSTA").AsInteger();
        d.codigo = query->FieldByName("CODIGO").AsString();
        d.resposta = query->FieldByName("RESPOSTA").AsString();
        if (!query->FieldByName("TEM_CORPO").IsNull()) d.corpoResposta = query->FieldByName("CORPO").AsString();
        return d;
    }
};

} // namespace

TEST_F(EnviaComandoTest, OnlyTheCodes006And008CountAsExecuted) {
    struct Caso {
        std::string codigo;
        bool executado;
        bool respostaRegistrada;
    };
    const Caso casos[] = {{"006", true, true}, {"008", true, true}, {"007", false, true},
                          {"6", false, true},  {" 006", false, true}, {"", false, false}};
    int idw = 500;
    for (const auto& caso : casos) {
        const int esperado = ++idw;
        api.Answer([&](const fakes::WebApiCall&) { return fakes::FakeWebApi::Reply(caso.codigo, "{}", esperado); });
        MarcaLog();
        std::string resposta;
        EXPECT_EQ(Envia(resposta), caso.executado) << caso.codigo;

        const auto chamada = api.Calls().back();
        EXPECT_EQ(resposta, fakes::FakeWebApi::Reply(caso.codigo, "{}", esperado).body) << caso.codigo;
        const int idc = chamada.envelope.at("IdcRequisicao").get<int>();
        EXPECT_EQ(chamada.envelope.at("IdwRequisicao"), 0);
        const auto diario = Linha(idc);
        ASSERT_TRUE(diario) << caso.codigo;
        EXPECT_NE(diario->envelope.find("\"IdcRequisicao\": " + std::to_string(idc) + ","), std::string::npos);
        EXPECT_EQ(diario->idw.has_value(), caso.respostaRegistrada) << caso.codigo;
        EXPECT_EQ(diario->corpoResposta.has_value(), caso.respostaRegistrada) << caso.codigo;
        if (caso.respostaRegistrada) {
            EXPECT_EQ(diario->idw, esperado);
            EXPECT_EQ(diario->codigo, "200");
            EXPECT_EQ(diario->resposta, "HTTP/1.1 200 OK");
            EXPECT_EQ(diario->corpoResposta, resposta);
        }
        const std::string log = LogNovo();
        EXPECT_NE(log.find(caso.executado ? "-EnviaComando = OK;" : "-Comando não executado;"), std::string::npos)
            << caso.codigo;
        if (!caso.respostaRegistrada) {
            EXPECT_NE(log.find("=Resposta não informada;"), std::string::npos);
        }
    }
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WEB_REQUISICAO"), 6);
}

TEST_F(EnviaComandoTest, TheEnvelopeArrivesWithEveryValueExactlyAndTheTokenMaskedInTheJournal) {
    // The running program's version goes with every command.
    testsupport::WriteFile(install.ExecFolder() / "BrelixSvcRegistro", testsupport::BuildElfImage({3, 1, 4, 15}));
    std::string resposta;
    MarcaLog();
    ASSERT_TRUE(Envia(resposta, "6f6b"));

    const auto calls = api.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& chamada = calls[0];
    EXPECT_EQ(chamada.path, "/");
    EXPECT_EQ(chamada.contentType, "application/json; charset = \"UTF-8\"");
    EXPECT_EQ(chamada.members, (std::vector<std::string>{"IdcRequisicao", "IdwRequisicao", "Versao", "Token", "CNPJ",
                                                         "Comando", "Resposta", "Mensagem", "Conteudo"}));
    EXPECT_EQ(chamada.envelope["Token"], kToken);
    EXPECT_EQ(chamada.envelope["CNPJ"], "12345678000195");
    EXPECT_EQ(chamada.envelope["Versao"], "31415");
    EXPECT_EQ(chamada.envelope["Comando"], "cmdAtualizaSistema");
    EXPECT_EQ(chamada.envelope["Resposta"], "");
    EXPECT_EQ(chamada.envelope["Mensagem"], "");
    EXPECT_EQ(chamada.envelope["Conteudo"], "6f6b");
    EXPECT_EQ(chamada.content, fakes::FakeWebApi::Decipher(kChave, "6f6b"));
    EXPECT_EQ(chamada.body.back(), ' ');
    EXPECT_EQ(chamada.body.find('\n'), std::string::npos);

    const auto diario = Linha(chamada.envelope["IdcRequisicao"].get<int>());
    ASSERT_TRUE(diario);
    EXPECT_EQ(diario->metodo, 1);
    EXPECT_EQ(diario->url, api.Url());
    EXPECT_EQ(diario->envelope.find("tk"), std::string::npos);
    EXPECT_NE(diario->envelope.find("\"Token\": \"***\""), std::string::npos) << diario->envelope;
    EXPECT_EQ(LogNovo().find("tk"), std::string::npos);
}

TEST_F(EnviaComandoTest, TheWebTokenAndEverySecretThatTheServerEchoesAreMaskedInTheLogAndTheJournal) {
    using testsupport::Segredo;
    // The token is read by the command itself; the database password and the web-API key
    // as the program reads them, the others as their modules register what they read.
    Executa({"UPDATE PESSOA_REGISTRO SET IDW_PESSOA = " + QuotedStr(Segredo("token da API web")) +
             " WHERE ID_PESSOA = 1"});
    GravaParametroIni("CREDENCIAIS", "SenhaBanco", Segredo("senha do banco"));
    GravaParametroIni("CREDENCIAIS", "ApiWebChave", Segredo("chave da API web"));
    ASSERT_EQ(SenhaBancoPadrao(), Segredo("senha do banco"));
    ASSERT_EQ(TDataAux::FWebKey(), Segredo("chave da API web"));
    for (const char* tipo : {"senha SMTP", "senha da nuvem", "senha do certificado", "token do gateway"})
        RegistraSegredo(Segredo(tipo));

    // The server refuses the token and echoes it with every other secret, in every
    // spelling, in its message, its content and its status line.
    const std::string resposta = nlohmann::ordered_json{{"codigo", "007"},
                                                        {"mensagem", "Token" + testsupport::TodasAsGrafias() + "nao autorizado"},
                                                        {"conteudo", testsupport::TodasAsGrafias()},
                                                        {"idwRequisicao", 9}}
                                     .dump();
    fakes::FakeRawHttp servidor([&](const std::string&) {
        return fakes::RawHttpAnswer{testsupport::LinhaDeStatus(), resposta};
    });
    GravaParametroIni("API_WEB", "Url", servidor.Url());
    MarcaLog();
    std::string recebida;
    EXPECT_FALSE(Envia(recebida));
    EXPECT_EQ(recebida, resposta);

    const std::string mascarada = "Token" + testsupport::TodasAsGrafiasMascaradas() + "nao autorizado";
    EXPECT_NE(LogNovo().find("-Retorno = 007 - " + mascarada + ";"), std::string::npos) << LogNovo();
    const auto diario = Linha(Conta("SELECT MAX(ID_WEBREQUISICAO) FROM WEB_REQUISICAO"));
    ASSERT_TRUE(diario && diario->corpoResposta);
    EXPECT_NE(diario->envelope.find(R"("Token": "***")"), std::string::npos) << diario->envelope;
    EXPECT_EQ(diario->resposta, testsupport::LinhaDeStatusMascarada());
    const auto conteudo = nlohmann::json::parse(*diario->corpoResposta);
    EXPECT_EQ(conteudo["mensagem"], mascarada);
    EXPECT_EQ(conteudo["conteudo"], testsupport::TodasAsGrafiasMascaradas());
    const std::string gravado =
        testsupport::TextoDaPasta(install.ExecFolder() / "Log") +
        TextoDasTabelas({"WEB_REQUISICAO", "WEB_REQUISICAO_CONTEUDO", "WEB_RESPOSTA", "WEB_RESPOSTA_CONTEUDO"});
    EXPECT_EQ(testsupport::Vazamentos(gravado), std::vector<std::string>{});
}

TEST_F(EnviaComandoTest, AnErrorStatusOrNoAnswerFailsAndKeepsTheRequestInTheJournal) {
    api.Answer([](const fakes::WebApiCall&) { return fakes::WebApiAnswer{500, R"({"codigo":"006"})"}; });
    MarcaLog();
    std::string resposta = "antes";
    EXPECT_FALSE(Envia(resposta));
    EXPECT_EQ(resposta, "antes");
    std::string log = LogNovo();
    EXPECT_NE(log.find("=Erro: HTTP/1.1 500 Internal Server Error;"), std::string::npos) << log;
    EXPECT_NE(log.find("-Não foi possível transmitir a requisição;"), std::string::npos);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WEB_REQUISICAO"), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WEB_RESPOSTA"), 0);

    const std::string fechado = [] {
        fakes::FakeWebApi outra("x");
        return outra.Url();
    }();
    GravaParametroIni("API_WEB", "Url", fechado);
    MarcaLog();
    EXPECT_FALSE(Envia(resposta));
    log = LogNovo();
    EXPECT_NE(log.find("=Erro: "), std::string::npos) << log;
    EXPECT_NE(log.find("-Não foi possível transmitir a requisição;"), std::string::npos);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WEB_REQUISICAO"), 2);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WEB_RESPOSTA"), 0);
}

TEST_F(EnviaComandoTest, AnAnswerThatKeepsComingIsReadPastTheReadTimeOut) {
    GravaParametroIni("API_WEB", "TempoLimite", "200");
    api.Answer([](const fakes::WebApiCall&) {
        fakes::WebApiAnswer resposta = fakes::FakeWebApi::Reply("006", "{}", 7);
        resposta.trickleMs = 10;  // a byte every 10 ms, about a second in all
        return resposta;
    });
    const auto inicio = std::chrono::steady_clock::now();
    std::string resposta;
    EXPECT_TRUE(Envia(resposta));
    EXPECT_GT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(500));
    EXPECT_EQ(resposta, fakes::FakeWebApi::Reply("006", "{}", 7).body);
}

TEST_F(EnviaComandoTest, AnUnreadableAnswerIsAFailedTransmission) {
    const std::string profundo = std::string(50000, '[') + std::string(50000, ']');
    for (const std::string& corpo : {std::string("não é json"), R"({"codigo":"006","conteudo":)" + profundo + "}"}) {
        api.Answer([&](const fakes::WebApiCall&) { return fakes::WebApiAnswer{200, corpo}; });
        MarcaLog();
        std::string resposta;
        EXPECT_FALSE(Envia(resposta));
        const std::string log = LogNovo();
        const auto erro = log.find("ApiWebClientHttpRecebeResposta:");
        ASSERT_NE(erro, std::string::npos);
        EXPECT_NE(log.find("=Erro: ", erro), std::string::npos);
        EXPECT_NE(log.find("=Resposta não informada;", erro), std::string::npos);
        EXPECT_NE(log.find("=Erro ao receber resposta da requisição;", erro), std::string::npos);
        EXPECT_NE(log.find("-Não foi possível transmitir a requisição;", erro), std::string::npos);
    }
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WEB_RESPOSTA"), 0);
}

TEST_F(EnviaComandoTest, WithoutTheOwnCompanyNothingIsSent) {
    Executa({"DELETE FROM PESSOA_REGISTRO", "DELETE FROM PESSOAS"});
    MarcaLog();
    std::string resposta;
    EXPECT_FALSE(Envia(resposta));
    EXPECT_TRUE(api.Calls().empty());
    const std::string log = LogNovo();
    EXPECT_EQ(log.find("-Prepara: Api;"), std::string::npos);
    EXPECT_NE(log.find("EnviaComando;"), std::string::npos);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WEB_REQUISICAO"), 0);
}
