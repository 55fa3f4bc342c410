#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>

#include "ConexoesFixture.h"
#include "FakeWhatsappGW.h"
#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataClientWhatsappGW.h"
#include "platform/Base64.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kChave = "CHAVE-GW-9f3a";
constexpr const char* kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/51.0.2704.103 Safari/537.36";

class WhatsappGWTest : public ConexoesFixture {
protected:
    void SetUp() override { Prepara(gateway.Host()); }
    void TearDown() override { platform::SetClock({}); }

    void Prepara(const std::string& host) {
        GravaParametroIni("WHATSAPP", "Host", host);
        cliente = std::make_unique<TDataClientWhatsappGW>();
        ASSERT_TRUE(cliente->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
    }

    bool EnviaTexto(const std::string& texto) {
        return cliente->EnviaTexto(kChave, "556199990000", "556188880000", texto, "42");
    }

    fakes::FakeWhatsappGW gateway;
    std::unique_ptr<TDataClientWhatsappGW> cliente;
};

TEST_F(WhatsappGWTest, OnlyAResultTextOtherThanFailCountsAsSent) {
    struct Caso {
        const char* nome;
        int status;
        std::string corpo;
        bool enviado;
        std::string linha;
    };
    const std::string profundo = R"({"result":"OK","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const Caso casos[] = {
        {"OK", 200, R"({"result":"OK"})", true, "-EnviaTexto = OK;"},
        {"success", 200, R"({"result":"success","message_id":"77"})", true, "-Result= success;"},
        {"empty text", 200, R"({"result":""})", true, "-EnviaTexto = OK;"},
        {"accented", 201, R"({"result":"Não"})", true, "-Result= N?o;"},
        {"FAIL", 200, R"({"result":"FAIL","message":"número inválido"})", false,
         R"(=Resultado não confirmado. [{"MESSAGE":"N?MERO INV?LIDO","RESULT":"FAIL"}];)"},
        {"fail", 200, R"({"result":"fail"})", false, "=Resultado não confirmado. "},
        {"Fail", 200, R"({"result":"Fail"})", false, "=Resultado não confirmado. "},
        {"empty object", 200, "{}", false, "=Erro: "},
        {"plain text", 200, "enviado", false, "=Erro: "},
        {"number", 200, R"({"result":1})", false, "=Erro: "},
        {"array", 200, R"([{"result":"OK"}])", false, "=Erro: "},
        {"nested too deep", 200, profundo, false, "=Erro: "},
        {"404", 404, R"({"result":"OK"})", false, "=Requisição não enviada;"},
        {"500", 500, R"({"result":"OK"})", false, "=Requisição não enviada;"},
    };
    for (const auto& c : casos) {
        gateway.Answer({c.status, c.corpo, 0});
        MarcaLog();
        EXPECT_EQ(EnviaTexto("oi"), c.enviado) << c.nome;
        const std::string log = LogNovo();
        EXPECT_NE(log.find(c.linha), std::string::npos) << c.nome << "\n" << log;
        EXPECT_TRUE(log.ends_with(": EnviaTexto;\r\n")) << c.nome;
    }
    EXPECT_EQ(gateway.Requests().size(), std::size(casos));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM API_REQUISICAO WHERE API = 3 AND METODO = 2"),
              static_cast<int>(std::size(casos)));
}

TEST_F(WhatsappGWTest, ATextArrivesExactlyInItsOwnMember) {
    platform::SetClock([] { return platform::EncodeDateTime(2024, 3, 15, 14, 5, 9, 0); });
    const std::string texto = "Pedido \"123\" C:\\pasta\\ ok\r\nsegunda linha\tção é ü";
    const std::string injecao = R"(oi", "contact_phone_number": "5500000000000", "x": ")";
    ASSERT_TRUE(EnviaTexto(texto));
    ASSERT_TRUE(EnviaTexto(injecao));

    const auto pedidos = gateway.Requests();
    ASSERT_EQ(pedidos.size(), 2u);
    const auto& primeiro = pedidos[0];
    ASSERT_EQ(primeiro.parseError, "") << primeiro.body;
    EXPECT_EQ(primeiro.path, "/api/WhatsGw/Send");
    EXPECT_EQ(primeiro.Members(),
              (std::vector<std::string>{"apikey", "phone_number", "contact_phone_number", "message_custom_id",
                                        "message_type", "message_body", "check_status", "schedule",
                                        "message_to_group"}));
    EXPECT_EQ(primeiro.Text("message_body"), texto);
    EXPECT_EQ(primeiro.Text("apikey"), kChave);
    EXPECT_EQ(primeiro.Text("phone_number"), "556199990000");
    EXPECT_EQ(primeiro.Text("contact_phone_number"), "556188880000");
    EXPECT_EQ(primeiro.Text("message_custom_id"), "42");
    EXPECT_EQ(primeiro.Text("message_type"), "text");
    EXPECT_EQ(primeiro.Text("check_status"), "1");
    EXPECT_EQ(primeiro.Text("schedule"), "2024/03/15 14:05:09");
    EXPECT_EQ(primeiro.Text("message_to_group"), "0");
    // The gateway's layout: two blanks after the brace, three after each comma, one
    // before the closing brace, one line.
    EXPECT_EQ(primeiro.body.rfind(std::string("{  \"apikey\": \"") + kChave + "\",   \"phone_number\": ", 0), 0u)
        << primeiro.body;
    EXPECT_TRUE(primeiro.body.ends_with("\"message_to_group\": \"0\" }")) << primeiro.body;
    EXPECT_EQ(primeiro.body.find('\n'), std::string::npos);
    EXPECT_EQ(primeiro.userAgent, kUserAgent);
    EXPECT_EQ(primeiro.contentType, "");

    ASSERT_EQ(pedidos[1].parseError, "") << pedidos[1].body;
    EXPECT_EQ(pedidos[1].Text("message_body"), injecao);
    EXPECT_EQ(pedidos[1].Text("contact_phone_number"), "556188880000");
    EXPECT_EQ(pedidos[1].Members().size(), 9u);
}

TEST_F(WhatsappGWTest, FilesAndNumberChecksCarryTheirMembersInOrder) {
    ASSERT_TRUE(cliente->EnviaArquivo(kChave, "556199990000", "556188880000", "7", "document", "Boleto \"março\"",
                                      "application/pdf", "boleto.pdf", "JVBERi0xLjQK"));
    ASSERT_TRUE(cliente->CheckExistNumbers(kChave, "556199990000", "556188880000,556177770000"));
    ASSERT_TRUE(cliente->CheckExistNumbers(kChave, "556199990000", ""));

    const auto pedidos = gateway.Requests();
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[0].path, "/api/WhatsGw/Send");
    EXPECT_EQ(pedidos[0].Members(),
              (std::vector<std::string>{"apikey", "phone_number", "contact_phone_number", "message_custom_id",
                                        "message_type", "message_caption", "message_body_mimetype",
                                        "message_body_filename", "message_body"}));
    EXPECT_EQ(pedidos[0].Text("message_caption"), "Boleto \"março\"");
    EXPECT_EQ(pedidos[0].Text("message_body"), "JVBERi0xLjQK");
    EXPECT_EQ(pedidos[1].path, "/api/WhatsGw/CheckExistNumbers");
    EXPECT_EQ(pedidos[1].Members(), (std::vector<std::string>{"apikey", "phone_number", "numbers"}));
    EXPECT_EQ(pedidos[1].Text("numbers"), "556188880000,556177770000");
    EXPECT_EQ(pedidos[2].Text("numbers"), "");
}

TEST_F(WhatsappGWTest, TheKeyNeverReachesTheLogOrTheJournalInClear) {
    gateway.Answer({200, std::string(R"({"result":"FAIL","apikey":")") + kChave + "\"}", 0});
    EXPECT_FALSE(EnviaTexto("oi"));
    gateway.Answer({});
    ASSERT_TRUE(cliente->CheckExistNumbers(kChave, "556199990000", "556188880000"));
    ASSERT_TRUE(cliente->EnviaArquivo(kChave, "5561", "5562", "1", "document", "", "application/pdf", "a.pdf", "QQ=="));

    for (const auto& pedido : gateway.Requests()) EXPECT_EQ(pedido.Text("apikey"), kChave);
    const std::string log = install.LogText();
    EXPECT_EQ(log.find(kChave), std::string::npos);
    EXPECT_NE(log.find("-apikey= ***;"), std::string::npos);
    EXPECT_EQ(Conta(std::string("SELECT COUNT(*) FROM API_REQUISICAO_CORPO WHERE TXT CONTAINING '") + kChave + "'"), 0);
    EXPECT_EQ(Conta(std::string("SELECT COUNT(*) FROM API_REQUISICAO_RESPOSTA WHERE CORPOTXT CONTAINING '") + kChave +
                    "'"),
              0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM API_REQUISICAO_CORPO WHERE TXT CONTAINING '\"apikey\": \"***\"'"), 3);
}

TEST_F(WhatsappGWTest, AnExchangeThatCannotBeMadeOrIsTooSlowIsNotSent) {
    gateway.Answer({200, R"({"result":"OK"})", 7000});
    MarcaLog();
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(EnviaTexto("devagar"));
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_LT(duracao, std::chrono::milliseconds(6500));
    EXPECT_NE(LogNovo().find("=Erro: Operation timed out"), std::string::npos) << LogNovo();
    EXPECT_NE(LogNovo().find("=Requisição não enviada;"), std::string::npos);

    int portaFechada = 0;
    {
        fakes::FakeWhatsappGW outro;
        portaFechada = outro.Port();
    }
    for (const std::string& host : {"127.0.0.1:" + std::to_string(portaFechada), std::string()}) {
        Prepara(host);
        MarcaLog();
        EXPECT_FALSE(EnviaTexto("oi")) << host;
        EXPECT_NE(LogNovo().find("=Requisição não enviada;"), std::string::npos) << host;
    }
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

TEST_F(WhatsappGWTest, AnAnswerHoldingLineBreaksAndControlBytesWritesNoLineOfItsOwn) {
    const std::string forjada = "2000-01-01 00:00:00.000: -EnviaTexto = OK;";
    struct Caso {
        std::string resposta;
        bool enviado;
    };
    const Caso casos[] = {
        {R"({"result":"FAIL\r\n)" + forjada + R"("})", true},  // in the result text: not "FAIL"
        {R"({"result":"FAIL"})" + std::string("\r\n") + forjada + "\r\n-ComandoEnviaMensagem = OK;\r\n", false},
        {std::string("\0\x01\x02lixo\x1B[2J\r\n\x7F", 14), false},  // garbage
    };
    for (const auto& caso : casos) {
        gateway.Answer({200, caso.resposta, 0});
        MarcaLog();
        EXPECT_EQ(EnviaTexto("oi"), caso.enviado);
        LinhasInteiras();
        const std::string log = LogNovo();
        for (const char* forjada : {"\r\n2000-01-01", "\r\n-ComandoEnviaMensagem", "\r\nlixo"})
            EXPECT_EQ(log.find(forjada), std::string::npos) << log;
        EXPECT_TRUE(log.ends_with(": EnviaTexto;\r\n")) << log;
    }
}

// The answers a gateway could send at the most (its 16 MiB limit, less room for the
// status line and headers): the log keeps at most 64 KiB of each value, masked, and the
// journal the whole answer.
TEST_F(WhatsappGWTest, AHugeAnswerIsLoggedInLinesOfAtMost64KiBWithinSeconds) {
    RegistraSegredo("Tk-9f3a/ü\\\"x");  // so that the answer is read for its writings
    const std::size_t tamanho = 16 * 1024 * 1024 - 4096;
    const auto preenchida = [&](const std::string& inicio, char c, const std::string& fim) {
        return inicio + std::string(tamanho - inicio.size() - fim.size(), c) + fim;
    };
    struct Caso {
        const char* nome;
        std::string resposta;
        bool enviado;
        std::string linha;  // the start of the line that holds the answer's text
        std::string escrita = {};  // how the answer's start is written, where it is escaped
    };
    const Caso casos[] = {
        {"backslashes echoed back", preenchida(R"({"result":"FAIL","eco":")", '\\', R"("})"), false,
         "=Resultado não confirmado. [{\"ECO\":\"\\\\\\\\"},
        {"a result of letters", preenchida(R"({"result":")", 'a', R"("})"), true, "-Result= aaaa"},
        {"a text without its end", preenchida(R"({"result":"FAIL","eco":")", 'a', ""), false, "=Erro: "},
        {"control bytes", preenchida(R"({"result":"FAIL","eco":")", '\x01', R"("})"), false, "=Erro: ",
         R"({"result":"FAIL","eco":"\x01\x01\x01\x01)"},
    };
    for (const auto& caso : casos) {
        gateway.Answer({200, caso.resposta, 0});
        MarcaLog();
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(EnviaTexto("oi"), caso.enviado) << caso.nome;
        // Far above a loaded machine's few seconds, far below the minute of a matcher that
        // reads the answer again at each place.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20)) << caso.nome;
        const std::string log = LogNovo();
        EXPECT_NE(log.find(caso.linha), std::string::npos) << caso.nome;
        const std::string comeco = caso.escrita.empty() ? caso.resposta.substr(0, 1000) : caso.escrita;
        EXPECT_NE(log.find("-Response= " + comeco), std::string::npos) << caso.nome;
        EXPECT_NE(log.find(" (" + std::to_string(tamanho) + " bytes);"), std::string::npos) << caso.nome;
        // The value and the line's own text: its stamp, its words, the answer's size.
        EXPECT_LE(MaiorLinha(), kTamanhoMaximoValorLog + 128) << caso.nome;
        EXPECT_EQ(Conta("SELECT OCTET_LENGTH(CORPOTXT) FROM API_REQUISICAO_RESPOSTA WHERE ID_APIREQUISICAO = "
                        "(SELECT MAX(ID_APIREQUISICAO) FROM API_REQUISICAO_RESPOSTA)"),
                  static_cast<int>(tamanho))
            << caso.nome;
    }
}

// A secret with a letter beyond ASCII, echoed by the gateway: the client shows the
// answer's texts in ASCII and upper case, and no spelling of it that these make (nor
// the one it came in) reaches the log.
TEST_F(WhatsappGWTest, AnEchoedTokenNeverReachesTheLogInAnyCaseOrCharacterSet) {
    const std::string token = "Zr5ü/Kd9\"Yx";
    RegistraSegredo(token);
    const std::string emJson = nlohmann::json(token).dump();  // "Zr5ü/Kd9\"Yx", quoted
    struct Caso {
        std::string resposta;
        std::string linha;
    };
    const std::string naoConfirmado = R"(=Resultado não confirmado. [{"ECO":"***","RESULT":"FAIL"}];)";
    const Caso casos[] = {
        {R"({"result":"FAIL","eco":)" + emJson + "}", naoConfirmado},
        {R"({"result":"FAIL","eco":"Zr5\u00FC\/Kd9\"Yx"})", naoConfirmado},
        {R"({"result":)" + emJson + "}", "-Result= ***;"},
        {R"({"result":"FAIL","eco":)" + emJson.substr(0, emJson.size() - 1), "=Erro: "},  // no closing quote
    };
    for (const auto& caso : casos) {
        gateway.Answer({200, caso.resposta, 0});
        MarcaLog();
        EnviaTexto("oi");
        EXPECT_NE(LogNovo().find(caso.linha), std::string::npos) << caso.resposta << "\n" << LogNovo();
    }
    std::string log = install.LogText();
    std::transform(log.begin(), log.end(), log.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* parte : {"zr5", "kd9"}) EXPECT_EQ(log.find(parte), std::string::npos) << parte << "\n" << log;
}

// Keys that the gateway echoes re-spelt: in another letter case, decomposed (NFD, plainly
// or escaped), cut short inside the key, or as they are where a quote of the key breaks
// the answer and the parser's error quotes what it read up to there. No spelling of any
// of them reaches the log or the journal, nor its first characters.
TEST_F(WhatsappGWTest, AKeyThePeerReSpellsReachesNeitherTheLogNorTheJournal) {
    for (const char* chave : {"Rk8vTq3Wz5Hn", "Ké9Lmé4Rtj", "Zr5ü/Kd9\"Yx"}) RegistraSegredo(chave);
    const std::string respostas[] = {
        R"({"result":"invalid apikey RK8VTQ3WZ5HN"})",
        R"({"result":"invalid apikey rk8vtq3wz5hn"})",
        R"({"result":"FAIL","eco":"KÉ9LMÉ4RTJ"})",
        "{\"result\":\"FAIL\",\"eco\":\"Ke\xCC\x81" "9Lme\xCC\x81" "4Rtj\"}",
        R"({"result":"FAIL","eco":"KE\u03019lMe\u03014rTJ"})",
        R"({"result":"invalid apikey Rk8vTq3Wz"})",
        R"({"result":"FAIL","eco":"Rk8vTq3Wz)",
        "{\"result\":\"FAIL\",\"eco\":\"ke\xCC\x81" "9lme\xCC\x81" "4r",
        R"({"result":"invalid apikey Zr5ü/Kd9"Yx"})",
    };
    for (const auto& resposta : respostas) {
        gateway.Answer({200, resposta, 0});
        EnviaTexto("oi");
    }
    // Letter case, accents and combining marks (as they are, escaped or reduced to "?")
    // taken away, and every character but letters and digits.
    const auto achatado = [](const std::string& texto) {
        std::string lido;
        for (std::size_t i = 0; i < texto.size(); ++i) {
            if (texto.compare(i, 6, "\\u0301") == 0) i += 5;
            else if (texto.compare(i, 2, "é") == 0 || texto.compare(i, 2, "É") == 0) lido += 'e', ++i;
            else if (const auto c = static_cast<unsigned char>(texto[i]); c < 0x80 && std::isalnum(c))
                lido += static_cast<char>(std::tolower(c));
        }
        return lido;
    };
    const std::string log = achatado(platform::Cp1252ToUtf8(install.LogText()));
    const std::string diario = achatado(TextoDasTabelas({"API_REQUISICAO_RESPOSTA"}));
    ASSERT_NE(diario.find("invalidapikey"), std::string::npos);
    for (const char* comeco : {"rk8vtq3wz", "ke9lme4rt", "zr5kd9"}) {
        EXPECT_EQ(log.find(comeco), std::string::npos) << comeco << "\n" << install.LogText();
        EXPECT_EQ(diario.find(comeco), std::string::npos) << comeco << "\n" << diario;
    }
}

TEST_F(WhatsappGWTest, AFileOnASlowUplinkIsSentWhileItsBytesMove) {
    GravaParametroIni("WHATSAPP", "TempoLimite", "300");
    Prepara(gateway.Host());
    gateway.Answer({.readBytesPerSecond = 2'000'000 / 8});  // a 2 Mbit/s uplink
    const std::string base64 = platform::Base64Encode(std::string(300 * 1024, '\x5A'));  // 1.6 s at that pace
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_TRUE(cliente->EnviaArquivo(kChave, "556199990000", "556188880000", "43", "document", "Boleto",
                                      "application/pdf", "boleto.pdf", base64));
    EXPECT_GT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(1));  // far past the time-out
    const auto pedidos = gateway.Requests();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].Text("message_body"), base64);
}

TEST_F(WhatsappGWTest, AGatewayThatTricklesItsAnswerIsCutAtTheRequestsDeadline) {
    GravaParametroIni("WHATSAPP", "TempoLimite", "50");
    Prepara(gateway.Host());
    // A byte every 5 ms: never silent for the time-out, 25 s for the whole answer.
    gateway.Answer({.body = R"({"result":"OK"})" + std::string(5000, ' '), .trickleMs = 5});
    MarcaLog();
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(EnviaTexto("oi"));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(4));
    EXPECT_NE(LogNovo().find("=Erro: Operation timed out"), std::string::npos) << LogNovo();
    EXPECT_NE(LogNovo().find("=Requisição não enviada;"), std::string::npos);
}

} // namespace
