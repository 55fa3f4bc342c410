/*
 * Exercises TDataClientWhatsapp against the database prepared by ConexoesFixture, a gateway object
 * that records every request it gets, and a second database reached through OneDatabase. Each test
 * writes configuration rows and parameters, then calls a registering method, which writes
 * WHATSAPP_MENSAGEM rows with their text or file rows, or a command that reads those rows and
 * posts to the gateway. Results are checked in the tables, in the gateway's recorded requests and
 * in the log lines written after MarcaLog. The clock is pinned to kAgora, so message ages and
 * stored DATAHORA values are fixed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ConexoesFixture.h"
#include "FakeWhatsappGW.h"
#include "OneDatabase.h"
#include "TempFolder.h"
#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataClientWhatsapp.h"
#include "platform/Base64.h"
#include "platform/DateTime.h"

namespace {

// Fixed moment the pinned clock returns. Every age built by HorasAtras or DiasAtras, and the
// DATAHORA a registration stores, is measured from it.
const platform::TDateTime kAgora = platform::EncodeDateTime(2024, 3, 15, 12, 0, 0, 0);

// Renders a moment as a quoted SQL literal in yyyy-MM-dd hh:mm:ss form, ready to splice into an
// INSERT.
std::string Momento(platform::TDateTime momento) {
    return "'" + platform::FormatDateTime("yyyy-MM-dd hh:mm:ss", momento) + "'";
}
// Moves kAgora back by whole hours counted in seconds. For example, 25 hours gives -90000 s. The
// LL suffix makes the product a long long.
std::string HorasAtras(int horas) { return Momento(platform::IncSecond(kAgora, -horas * 3600LL)); }
// Same as HorasAtras but in days of 86400 s each, so 31 days is -2678400 s.
std::string DiasAtras(int dias) { return Momento(platform::IncSecond(kAgora, -dias * 86400LL)); }

class WhatsappTest : public ConexoesFixture {
protected:
    // Each field is built before this body runs, so gateway.Host() already exists here. The clock
    // is pinned first. The WHATSAPP Host parameter is pointed at the gateway object, and company 1
    // gets API 3 with sender 556199990000 before the module is prepared.
    WhatsappTest() {
        platform::SetClock([] { return kAgora; });
        GravaParametroIni("WHATSAPP", "Host", gateway.Host());
        Configura(3, 1, "CHAVE-DO-EMITENTE", "556199990000");
        Prepara();
    }
    // Passing an empty callable to SetClock undoes the pinning, so no later test inherits kAgora.
    ~WhatsappTest() override { platform::SetClock({}); }

    // Builds a fresh module and hands it the fixture's four connections. A failed ASSERT_TRUE in
    // this void helper only returns from the helper; it does not end the constructor.
    void Prepara() {
        whatsapp = std::make_unique<TDataClientWhatsapp>();
        ASSERT_TRUE(whatsapp->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
    }

    // Company 1's gateway configuration; api -1 leaves no row.
    void Configura(int api, int ativo, const std::string& token, const std::string& fone) {
        // Clears every row first, so each call leaves at most one configuration row. A negative
        // api stops right after the delete and builds the unconfigured case.
        Executa({"DELETE FROM WHATSAPP_CONFIG"});
        if (api < 0) return;
        Executa({"INSERT INTO WHATSAPP_CONFIG (ID_EMITENTE, API, ATIVO, TOKEN, FONE) VALUES (1, " +
                 std::to_string(api) + ", " + std::to_string(ativo) + ", '" + token + "', '" + fone + "')"});
    }

    void Parametro(const std::string& chave, const std::string& valor) {
        // Delete then insert keeps exactly one row per key, so a later call overrides an earlier
        // one.
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = '" + chave + "'",
                 "INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('" + chave + "', '" + valor + "')"});
    }

    // A message written the way another program of the suite leaves it.
    void Mensagem(int id, const std::string& datahora, int tipo, int enviado, const std::string& texto = "oi") {
        // Always company 1, with DE equal to the configured sender and a fixed PARA. The datahora
        // argument must already be a quoted literal such as HorasAtras returns.
        Executa({"INSERT INTO WHATSAPP_MENSAGEM (ID_WHATSAPPMSG, ID_EMITENTE, DATAHORA, DE, PARA, TIPO, ENVIADO) "
                 "VALUES (" + std::to_string(id) + ", 1, " + datahora + ", '556199990000', '556188880000', " +
                 std::to_string(tipo) + ", " + std::to_string(enviado) + ")"});
        // An empty texto writes no WHATSAPP_TEXTO row. That is how the missing-text case is built.
        // No file row is ever written here, so a TIPO 1 message made this way has no file.
        if (!texto.empty())
            Executa({"INSERT INTO WHATSAPP_TEXTO (ID_WHATSAPPMSG, TEXTO) VALUES (" + std::to_string(id) + ", '" +
                     texto + "')"});
    }

    int Mensagens() { return Conta("SELECT COUNT(*) FROM WHATSAPP_MENSAGEM"); }
    int Enviado(int id) {
        // Reads the flag through Conta, so an unsent message reads 0 and a sent one reads 1.
        return Conta("SELECT ENVIADO FROM WHATSAPP_MENSAGEM WHERE ID_WHATSAPPMSG = " + std::to_string(id));
    }
    // One value per recorded request, in the order the gateway received them, so tests can compare
    // sequences.
    std::vector<std::string> Recebidos(const std::string& membro) {
        std::vector<std::string> valores;
        for (const auto& pedido : gateway.Requests()) valores.push_back(pedido.Text(membro));
        return valores;
    }

    fakes::FakeWhatsappGW gateway;
    // Rooted in the same install folder as the fixture, which the file tests also use to place
    // documents under C/Docs.
    testsupport::OneDatabase one{install.Root()};
    std::unique_ptr<TDataClientWhatsapp> whatsapp;
};

TEST_F(WhatsappTest, NumbersAreNormalisedOrRefusedAsTheParametersSay) {
    // One row per parameter combination. The four switch strings are written verbatim into the
    // Tratar/Verificar parameters. registrada is the expected return. de and paraGravado are the
    // expected stored columns. linha is a fragment the new log must contain.
    struct Caso {
        const char* nome;
        int api;  // -1: no configuration row
        int ativo;
        std::string fone;
        std::string remTratar, remVerificar, destTratar, destVerificar;
        std::string para;
        bool registrada;
        std::string de, paraGravado;
        std::string linha;
    };
    // Traced cases. In "defaults", sender 6199990000 is stored as 556199990000, and recipient
    // 61988887777 is stored as 556188887777. "8 digits" gets both 55 and the default area code 61.
    // A text "sim" in a switch fails the call with an "=Erro: " line.
    const Caso casos[] = {
        {"defaults", 3, 1, "6199990000", "1", "0", "1", "0", "61988887777", true, "556199990000",
         "556188887777", "-Tratamento fone;"},
        {"8 digits get both codes", 3, 1, "556199990000", "1", "0", "1", "0", "8888-7777", true, "556199990000",
         "556188887777", "-FFoneCodDDDPadrao = 61;"},
        {"recipient left as it is", 3, 1, "556199990000", "1", "0", "0", "0", "61988887777", true, "556199990000",
         "61988887777", "WhatsappRegistraMensagem = OK;"},
        {"short recipient refused", 3, 1, "556199990000", "1", "0", "0", "1", "61988887777", false, "", "",
         "=Tamanho do telefone do destinatário inválido;"},
        {"12 characters or more untouched", 3, 1, "556199990000", "1", "0", "1", "1", "+55 (61) 98888-7777", true,
         "556199990000", "+55 (61) 98888-7777", "WhatsappRegistraMensagem = OK;"},
        {"no configuration", -1, 1, "", "1", "0", "1", "0", "556188887777", true, "", "556188887777",
         "-Whatsapp não configurado;"},
        {"configuration off", 3, 0, "556199990000", "1", "0", "1", "0", "556188887777", true, "", "556188887777",
         "-Configuração de whatsapp desativada;"},
        {"blank sender refused", 3, 1, " ", "1", "1", "1", "0", "556188887777", false, "", "",
         "=Tamanho do telefone do remetente inválido;"},
        {"short sender kept", 3, 1, "99990000", "0", "0", "1", "0", "556188887777", true, "99990000",
         "556188887777", "WhatsappRegistraMensagem = OK;"},
        {"recipient longer than its column", 3, 1, "556199990000", "1", "0", "1", "0", std::string(129, '5'), false,
         "", "", "=Tamanho do telefone do destinatário maior que o permitido;"},
        {"non-numeric switch", 3, 1, "556199990000", "sim", "0", "1", "0", "556188887777", false, "", "", "=Erro: "},
    };
    for (const auto& c : casos) {
        // Removes texts before messages and empties both tables, so the count below sees only this
        // case's row.
        Executa({"DELETE FROM WHATSAPP_TEXTO", "DELETE FROM WHATSAPP_MENSAGEM"});
        Configura(c.api, c.ativo, "CHAVE", c.fone);
        Parametro("WhatsappTelefoneRemetenteTratar", c.remTratar);
        Parametro("WhatsappTelefoneRemetenteVerificar", c.remVerificar);
        Parametro("WhatsappTelefoneDestinatarioTratar", c.destTratar);
        Parametro("WhatsappTelefoneDestinatarioVerificar", c.destVerificar);
        // LogNovo returns only what was logged after this mark, so each case's lines are judged
        // alone.
        MarcaLog();
        EXPECT_EQ(whatsapp->WhatsappRegistraMensagem("Olá", c.para), c.registrada) << c.nome;
        const std::string log = LogNovo();
        EXPECT_NE(log.find(c.linha), std::string::npos) << c.nome << "\n" << log;
        // Whatever the outcome, the last log line names the method.
        EXPECT_TRUE(log.ends_with(": WhatsappRegistraMensagem;\r\n")) << c.nome;
        // ASSERT stops here on a wrong count, since reading SELECT * below would otherwise check a
        // stray or missing row.
        ASSERT_EQ(Mensagens(), c.registrada ? 1 : 0) << c.nome;
        if (!c.registrada) continue;
        const auto linha = Abre("SELECT * FROM WHATSAPP_MENSAGEM");
        EXPECT_EQ(linha->FieldByName("DE").AsString(), c.de) << c.nome;
        EXPECT_EQ(linha->FieldByName("PARA").AsString(), c.paraGravado) << c.nome;
    }
}

// Registers one text and one file message, then checks every stored column. A path longer than its
// column must fail without leaving a row.
TEST_F(WhatsappTest, AMessageIsStoredWithItsContent) {
    const std::string texto = "Seu pedido \"12\" saiu.\r\nObrigado! ção";
    ASSERT_TRUE(whatsapp->WhatsappRegistraMensagem(texto, "556188887777"));
    // FWhatsappMesgId holds the id of the last registration only, so it is read right after each
    // call.
    const int idTexto = whatsapp->FWhatsappMesgId;
    TAux::TArquivo arquivo;
    arquivo.Nome = std::string(140, 'N');  // a name longer than its column keeps what fits
    arquivo.Caminho = "C:\\Docs\\boleto.pdf";
    ASSERT_TRUE(whatsapp->WhatsappRegistraMensagem(arquivo, "556188887777"));
    const int idArquivo = whatsapp->FWhatsappMesgId;
    EXPECT_GT(idArquivo, idTexto);

    const auto mensagem = Abre("SELECT * FROM WHATSAPP_MENSAGEM WHERE ID_WHATSAPPMSG = " + std::to_string(idTexto));
    // Text messages carry TIPO 0 and file messages TIPO 1. A new message starts unsent under
    // company 1.
    EXPECT_EQ(mensagem->FieldByName("TIPO").AsInteger(), 0);
    EXPECT_EQ(mensagem->FieldByName("ID_EMITENTE").AsInteger(), 1);
    EXPECT_EQ(mensagem->FieldByName("ENVIADO").AsInteger(), 0);
    // DATAHORA comes from the pinned clock, so it equals kAgora exactly.
    EXPECT_EQ(mensagem->FieldByName("DATAHORA").AsDateTime(), kAgora);
    EXPECT_EQ(Abre("SELECT TEXTO FROM WHATSAPP_TEXTO WHERE ID_WHATSAPPMSG = " + std::to_string(idTexto))
                  ->Fields(0)
                  .AsString(),
              texto);

    const auto anexo = Abre("SELECT m.TIPO AS TIPOMSG, a.* FROM WHATSAPP_ARQUIVO a JOIN WHATSAPP_MENSAGEM m "
                            "ON m.ID_WHATSAPPMSG = a.ID_WHATSAPPMSG WHERE a.ID_WHATSAPPMSG = " +
                            std::to_string(idArquivo));
    EXPECT_EQ(anexo->FieldByName("TIPOMSG").AsInteger(), 1);
    // The file row has its own TIPO column, read here as the string "1", apart from the message's
    // TIPOMSG.
    EXPECT_EQ(anexo->FieldByName("TIPO").AsString(), "1");
    // The 140-character name is cut to 128 characters instead of being refused.
    EXPECT_EQ(anexo->FieldByName("NOME").AsString(), std::string(128, 'N'));
    EXPECT_EQ(anexo->FieldByName("ARQUIVO").AsString(), arquivo.Caminho);

    // A path of 3 + 1030 + 4 = 1037 characters is refused. The count stays at 2, so a refused file
    // leaves no message row behind.
    arquivo.Caminho = "C:\\" + std::string(1030, 'p') + ".pdf";
    MarcaLog();
    EXPECT_FALSE(whatsapp->WhatsappRegistraMensagem(arquivo, "556188887777"));
    EXPECT_NE(LogNovo().find("=Tamanho do caminho do arquivo maior que o permitido;"), std::string::npos);
    EXPECT_EQ(Mensagens(), 2);
}

TEST_F(WhatsappTest, AContentThatCannotBeWrittenLeavesNoMessage) {
    // The trigger makes every WHATSAPP_TEXTO insert raise, so the message row written just before
    // it must be undone with it.
    Executa({"CREATE EXCEPTION E_TEXTO_RECUSADO 'texto recusado'",
             "CREATE TRIGGER WHATSAPP_TEXTO_RECUSA FOR WHATSAPP_TEXTO ACTIVE BEFORE INSERT POSITION 10 AS "
             "BEGIN EXCEPTION E_TEXTO_RECUSADO; END"});
    MarcaLog();
    EXPECT_FALSE(whatsapp->WhatsappRegistraMensagem("oi", "556188887777"));
    EXPECT_NE(LogNovo().find("texto recusado"), std::string::npos) << LogNovo();
    // Neither table keeps anything from the failed call.
    EXPECT_EQ(Mensagens(), 0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WHATSAPP_TEXTO"), 0);

    // The module's connection is left without a transaction: the next one goes through.
    Executa({"DROP TRIGGER WHATSAPP_TEXTO_RECUSA"});
    // Once the trigger is gone, the same module succeeds on its own connection.
    EXPECT_TRUE(whatsapp->WhatsappRegistraMensagem("oi", "556188887777"));
    EXPECT_EQ(Mensagens(), 1);
}

TEST_F(WhatsappTest, TheListFormRegistersEveryTextAndFileForEveryPhone) {
    TAux::TPesFones fones;
    // Two phones of the whatsapp kind with country 55 and area 61. The second file below has a
    // blank path.
    TPesFonesAdd(fones, 1, 10, "(61) 98888-7777", "", TAux::fontipWhatsapp, "55", "61");
    TPesFonesAdd(fones, 2, 11, "(61) 97777-6666", "", TAux::fontipWhatsapp, "55", "61");
    TAux::TArquivos arquivos;
    TArquivosAdd(arquivos, "boleto.pdf", "C:\\Docs\\boleto.pdf", "", "", platform::TDateTime{});
    TArquivosAdd(arquivos, "sem caminho", "  ", "", "", platform::TDateTime{});

    // Each phone gets one text message and one file message. The blank-path file adds nothing, so
    // the result is 2 of TIPO 0 and 2 of TIPO 1.
    EXPECT_TRUE(whatsapp->WhatsappRegistraMensagem("Segue o boleto", fones, arquivos));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WHATSAPP_MENSAGEM WHERE TIPO = 0"), 2);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WHATSAPP_MENSAGEM WHERE TIPO = 1"), 2);
    EXPECT_EQ(Conta("SELECT COUNT(DISTINCT PARA) FROM WHATSAPP_MENSAGEM"), 2);

    // A blank text registers no text message, while the files still add one per phone, taking TIPO
    // 1 from 2 to 4.
    EXPECT_TRUE(whatsapp->WhatsappRegistraMensagem(" ", fones, arquivos));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WHATSAPP_MENSAGEM WHERE TIPO = 0"), 2);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WHATSAPP_MENSAGEM WHERE TIPO = 1"), 4);

    // One phone that cannot be registered makes the whole list fail; the others stay.
    fones[1].Numero = std::string(200, '5');
    MarcaLog();
    // With no files, the first phone registers its text, taking TIPO 0 from 2 to 3. The 200-digit
    // second phone is refused, and the call returns false.
    EXPECT_FALSE(whatsapp->WhatsappRegistraMensagem("Outra", fones, {}));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WHATSAPP_MENSAGEM WHERE TIPO = 0"), 3);
    EXPECT_NE(LogNovo().find("=Mensagem(ns) não registrada(s);"), std::string::npos);
}

TEST_F(WhatsappTest, OnlyUnsentMessagesYoungerThanADayAreSent) {
    // Only messages 1 and 4 are both unsent and younger than 24 hours. Message 2 is 25 hours old,
    // and message 3 is already sent.
    Mensagem(1, HorasAtras(23), 0, 0, "vinte e três horas");
    Mensagem(2, HorasAtras(25), 0, 0, "vinte e cinco horas");
    Mensagem(3, HorasAtras(1), 0, 1, "já enviada");
    Mensagem(4, HorasAtras(2), 0, 0, "duas horas");

    EXPECT_TRUE(whatsapp->ComandoEnviaMensagensPendentes(false));
    // Bodies and custom ids show the send order follows the ids, 1 then 4. The custom id carries
    // ID_WHATSAPPMSG as text.
    EXPECT_EQ(Recebidos("message_body"), (std::vector<std::string>{"vinte e três horas", "duas horas"}));
    EXPECT_EQ(Recebidos("message_custom_id"), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(Enviado(1), 1);
    EXPECT_EQ(Enviado(2), 0);
    EXPECT_EQ(Enviado(4), 1);

    MarcaLog();
    // A second run finds nothing pending, logs so, still returns true and posts nothing new.
    EXPECT_TRUE(whatsapp->ComandoEnviaMensagensPendentes(false));
    EXPECT_NE(LogNovo().find("=Nenhuma mensagem de whatsapp pendente de envio encontrada;"), std::string::npos);
    EXPECT_EQ(gateway.Requests().size(), 2u);
}

TEST_F(WhatsappTest, AMessageTheGatewayDidNotConfirmStaysPending) {
    Mensagem(1, HorasAtras(1), 0, 0);
    // An HTTP 200 whose result is not success counts as a failed send. The command still returns
    // true, and the message stays unsent.
    gateway.Answer({200, R"({"result":"FAIL"})", 0});
    MarcaLog();
    EXPECT_TRUE(whatsapp->ComandoEnviaMensagensPendentes(false));
    EXPECT_NE(LogNovo().find("=Erro ao enviar mensagem de whatsapp;"), std::string::npos);
    EXPECT_EQ(Enviado(1), 0);

    // An empty answer restores the gateway's default reply, which the module takes as confirmed.
    gateway.Answer({});
    EXPECT_TRUE(whatsapp->ComandoEnviaMensagensPendentes(false));
    EXPECT_EQ(Enviado(1), 1);
    EXPECT_EQ(gateway.Requests().size(), 2u);
    EXPECT_EQ(gateway.Requests().back().Text("apikey"), "CHAVE-DO-EMITENTE");
    // Once the module has read the token, MascaraSegredos hides it in any text.
    EXPECT_EQ(MascaraSegredos("a CHAVE-DO-EMITENTE"), "a ***");  // once read, masked wherever it appears
    // phone_number is the configured sender, and contact_phone_number is the message's PARA.
    EXPECT_EQ(gateway.Requests().back().Text("phone_number"), "556199990000");
    EXPECT_EQ(gateway.Requests().back().Text("contact_phone_number"), "556188880000");
}

// A gateway that took the message may say so beside malformed text: any kind of
// malformed UTF-8, or an escaped surrogate without its pair, reads as a stray byte does,
// and the answer is judged by its "result". A message it took goes once, marked sent.
TEST_F(WhatsappTest, AnAnswerHoldingMalformedTextIsJudgedByItsResult) {
    // Each case sends one message under a crafted answer, then runs again with the default answer.
    // A message taken the first time is posted once; one refused is posted twice.
    struct Caso {
        const char* nome;
        std::string resposta;
        bool enviada;
    };
    const Caso casos[] = {
        {"overlong forms", "{\"result\":\"success\",\"text\":\"\xC0\xAF\xE0\x80\xAF\"}", true},
        {"surrogates in UTF-8", "{\"result\":\"success\",\"text\":\"\xED\xA0\x80\xED\xB0\x80\"}", true},
        {"an escaped surrogate alone", R"({"result":"success","text":"\ud800"})", true},
        {"in the result itself", "{\"result\":\"succ\xC0\xAF" "ess\\udc00\"}", true},
        {"a failure beside them", "{\"result\":\"FAIL\",\"text\":\"\xC0\xAF\\ud800\"}", false},
    };
    // Each case adds its own message id, so the counts below are per case.
    int id = 0;
    for (const auto& c : casos) {
        Mensagem(++id, HorasAtras(1), 0, 0);
        gateway.Answer({200, c.resposta, 0});
        MarcaLog();
        EXPECT_TRUE(whatsapp->ComandoEnviaMensagensPendentes(false)) << c.nome;
        // Malformed text never turns into an error line; only the result decides.
        EXPECT_EQ(LogNovo().find("=Erro: "), std::string::npos) << c.nome << "\n" << LogNovo();
        gateway.Answer({});
        EXPECT_TRUE(whatsapp->ComandoEnviaMensagensPendentes(false)) << c.nome;
        const auto pedidos = Recebidos("message_custom_id");
        // A count of 1 means the first answer marked the message sent, so the second run skipped
        // it. A count of 2 means the first run left it pending.
        EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), std::to_string(id)), c.enviada ? 1 : 2) << c.nome;
        // Every case ends sent, by the first run or by the default answer in the second.
        EXPECT_EQ(Enviado(id), 1) << c.nome;
    }
}

TEST_F(WhatsappTest, NothingTransmittedIsNeverMarkedSent) {
    struct Caso {
        const char* nome;
        int api, ativo, tipo;
        bool comTexto;
        std::string linha;
    };
    // Each case should make ComandoEnviaMensagem fail before any request. APIs 1, 2 and 4 do not
    // send, 9 is unknown, TIPO 7 is unknown, and a message without its text or file row has no
    // content.
    const Caso casos[] = {
        {"apiBrelix", 1, 1, 0, true, "=Api sem envio de mensagens;"},
        {"apiConnectZap", 2, 1, 0, true, "=Api sem envio de mensagens;"},
        {"apiGoogleFCM", 4, 1, 0, true, "=Api sem envio de mensagens;"},
        {"configuration off", 3, 0, 0, true, "-Configuração de whatsapp desativada;"},
        {"unknown kind", 9, 1, 0, true, "-Api não definida na configuração;"},
        {"unknown type", 3, 1, 7, true, "=Tipo de mensagem desconhecido;"},
        {"text missing", 3, 1, 0, false, "=Texto da mensagem não encontrado;"},
        {"file missing", 3, 1, 1, false, "=Arquivo da mensagem não encontrado;"},
    };
    int id = 0;
    for (const auto& c : casos) {
        // Rewrites the single configuration row before each case; messages from earlier cases stay
        // but are not sent.
        Configura(c.api, c.ativo, "CHAVE", "556199990000");
        Mensagem(++id, HorasAtras(1), c.tipo, 0, c.comTexto ? "oi" : "");
        MarcaLog();
        EXPECT_FALSE(whatsapp->ComandoEnviaMensagem(id)) << c.nome;
        EXPECT_NE(LogNovo().find(c.linha), std::string::npos) << c.nome << "\n" << LogNovo();
        // Every refusal still ends the log with the command's name line.
        EXPECT_TRUE(LogNovo().ends_with(": ComandoEnviaMensagem;\r\n")) << c.nome;
        EXPECT_EQ(Enviado(id), 0) << c.nome;
    }
    MarcaLog();
    // An id that matches no message fails with its own line.
    EXPECT_FALSE(whatsapp->ComandoEnviaMensagem(999));
    EXPECT_NE(LogNovo().find("=Mensagem não encontrada;"), std::string::npos);
    // No case above reached the gateway.
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(WhatsappTest, AFileTravelsAsItsBytesInBase64AndItsLogLineKeepsAPartOfThem) {
    std::string bytes;
    // 300000 bytes cycling through all 256 values, so the Base64 round trip covers every byte.
    for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i % 256));
    // Written under install.Root()/C/Docs, while the message is registered with the C:\\Docs path
    // of the same file.
    testsupport::WriteFile(install.Root() / "C" / "Docs" / "boleto março.pdf", bytes);
    TAux::TArquivo arquivo;
    arquivo.Nome = "Boleto de março";
    arquivo.Caminho = "C:\\Docs\\boleto março.pdf";
    ASSERT_TRUE(whatsapp->WhatsappRegistraMensagem(arquivo, "556188887777"));
    const int id = whatsapp->FWhatsappMesgId;

    MarcaLog();
    ASSERT_TRUE(whatsapp->ComandoEnviaMensagem(id));
    const auto pedidos = gateway.Requests();
    ASSERT_EQ(pedidos.size(), 1u);
    const auto& pedido = pedidos[0];
    // The body is the Base64 of the file's bytes, and decoding it gives back every byte.
    EXPECT_EQ(platform::Base64Decode(pedido.Text("message_body")), bytes);
    const std::string log = LogNovo();
    // The log line shows only the first 1000 characters of the Base64 text.
    EXPECT_NE(log.find("-FileBase64 = " + pedido.Text("message_body").substr(0, 1000)), std::string::npos);
    EXPECT_LE(MaiorLinha(), kTamanhoMaximoValorLog + 128);  // the value, its stamp, words and size
    // The filename is the path's last part, the caption is the registered Nome, and the .pdf
    // ending gives the PDF mimetype and the document type.
    EXPECT_EQ(pedido.Text("message_body_filename"), "boleto março.pdf");
    EXPECT_EQ(pedido.Text("message_body_mimetype"), "application/pdf");
    EXPECT_EQ(pedido.Text("message_type"), "document");
    EXPECT_EQ(pedido.Text("message_caption"), "Boleto de março");
    EXPECT_EQ(pedido.Text("message_custom_id"), std::to_string(id));
    EXPECT_EQ(Enviado(id), 1);

    // Registering does not look at the file, so a missing file only fails at sending, without a
    // request and without marking it sent.
    arquivo.Caminho = "C:\\Docs\\nao-existe.pdf";
    ASSERT_TRUE(whatsapp->WhatsappRegistraMensagem(arquivo, "556188887777"));
    MarcaLog();
    EXPECT_FALSE(whatsapp->ComandoEnviaMensagem(whatsapp->FWhatsappMesgId));
    EXPECT_NE(LogNovo().find("=Erro: "), std::string::npos);
    EXPECT_EQ(Enviado(whatsapp->FWhatsappMesgId), 0);
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

// A text of 1 MB, line breaks and tabs among its words, goes whole to the gateway; each
// line that shows it keeps a part, its escapes counted, as every value line does.
TEST_F(WhatsappTest, AHugeTextTravelsWholeAndItsLogLinesKeepAPartOfIt) {
    // Repeats a phrase until the text holds at least 1024 * 1024 bytes.
    std::string texto;
    while (texto.size() < 1024 * 1024) texto += "Olá,\r\n\tsegue o boleto de março. ";
    TAux::TPesFones fones;
    TPesFonesAdd(fones, 1, 10, "(61) 98888-7777", "", TAux::fontipWhatsapp, "55", "61");
    MarcaLog();
    // Registers with an empty file list; FWhatsappMesgId then holds the text message just written.
    ASSERT_TRUE(whatsapp->WhatsappRegistraMensagem(texto, fones, {}));
    ASSERT_TRUE(whatsapp->ComandoEnviaMensagem(whatsapp->FWhatsappMesgId));
    ASSERT_EQ(gateway.Requests().size(), 1u);
    EXPECT_EQ(gateway.Requests()[0].Text("message_body"), texto);
    const std::string log = LogNovo();
    // Both log lines show CR, LF and tab as backslash escapes.
    for (const char* nome : {"-FTexto = Olá,\\r\\n\\tsegue", "-Texto = Olá,\\r\\n\\tsegue"})
        EXPECT_NE(log.find(nome), std::string::npos) << nome;
    EXPECT_LE(MaiorLinha(), kTamanhoMaximoValorLog + 128);  // the value, its stamp, words and size
}

TEST_F(WhatsappTest, AFileThatIsNoRegularFileOrPastTheLimitIsNotSent) {
    // Sparse: the size is there, the disk blocks are not.
    const auto grande = install.Root() / "C" / "Docs" / "grande.pdf";
    // Creates an empty file, then grows it to one byte past the limit.
    testsupport::WriteFile(grande, "");
    std::filesystem::resize_file(grande, kTamanhoMaximoArquivoWhatsapp + 1);
    // stat calls /proc/kmsg an empty regular file, and a read waits for kernel messages;
    // only root may open it, any other process meets the same refusal in its own status.
    const std::string kmsg = access("/proc/kmsg", R_OK) == 0 ? "/proc/kmsg" : "/proc/self/status";
    struct Caso { std::string caminho, causa; };
    // One path is too large; the other three are not regular files: a character device, a
    // directory, and kmsg or the process's status.
    for (const auto& [caminho, causa] : {Caso{"C:\\Docs\\grande.pdf", "Arquivo maior que o permitido"},
                                        Caso{"/dev/zero", "não é um arquivo comum"},
                                        Caso{"C:\\Docs", "não é um arquivo comum"},
                                        Caso{kmsg, "não é um arquivo comum"}}) {
        TAux::TArquivo arquivo;
        arquivo.Nome = "Anexo";
        arquivo.Caminho = caminho;
        ASSERT_TRUE(whatsapp->WhatsappRegistraMensagem(arquivo, "556188887777"));
        MarcaLog();
        EXPECT_FALSE(whatsapp->ComandoEnviaMensagem(whatsapp->FWhatsappMesgId)) << caminho;
        // Each refusal is logged as an error naming its cause, and nothing is marked sent.
        EXPECT_NE(LogNovo().find("=Erro: "), std::string::npos) << LogNovo();
        EXPECT_NE(LogNovo().find(causa), std::string::npos) << LogNovo();
        EXPECT_EQ(Enviado(whatsapp->FWhatsappMesgId), 0) << caminho;
    }
    EXPECT_TRUE(gateway.Requests().empty());
}

// Adds helpers that write TELEFONE and TELEFONE_VERIFICACAO rows in the ONE database.
class ChecaNumerosTest : public WhatsappTest {
protected:
    void Telefone(int id, const std::string& numero) {
        one.Executa("INSERT INTO TELEFONE (ID_TELEFONE, NUMERO) VALUES (" + std::to_string(id) + ", '" + numero + "')");
    }
    void Verificacao(int id, const std::string& numero, const std::string& datahora) {
        one.Executa("INSERT INTO TELEFONE_VERIFICACAO (ID_TELEFONEVERIF, NUMERO, DATAHORA) VALUES (" +
                    std::to_string(id) + ", '" + numero + "', " + datahora + ")");
    }
};

// Numbers 1 and 2 qualify, the second because its last check is 31 days old. Number 3 was checked
// 5 days ago and is left out. Numbers 4 and 5 share digits and go once, and "sem número" has no
// digits.
TEST_F(ChecaNumerosTest, TheOneDatabaseGivesTheNumbersNotCheckedForAMonth) {
    Telefone(1, "(61) 91111-0000");    // never checked
    Telefone(2, "61 92222-0000");      // checked 31 days ago, and 40 before that
    Verificacao(1, "61 92222-0000", DiasAtras(40));
    Verificacao(2, "61 92222-0000", DiasAtras(31));
    Telefone(3, "61 93333-0000");      // checked 31 days ago, and again 5 days ago
    Verificacao(3, "61 93333-0000", DiasAtras(31));
    Verificacao(4, "61 93333-0000", DiasAtras(5));
    Telefone(4, "6194444-0000");       // the same digits twice
    Telefone(5, "61 944440000");
    Telefone(6, "sem número");

    ASSERT_TRUE(whatsapp->ComandoChecaNumeros(""));
    ASSERT_EQ(gateway.Requests().size(), 1u);
    EXPECT_EQ(gateway.Requests()[0].path, "/api/WhatsGw/CheckExistNumbers");
    // Only digits are kept, with no country code added, comma separated in telephone id order.
    EXPECT_EQ(gateway.Requests()[0].Text("numbers"), "61911110000,61922220000,61944440000");

    one.Executa("DELETE FROM TELEFONE");
    ASSERT_TRUE(whatsapp->ComandoChecaNumeros(""));
    // An empty TELEFONE still posts a check, with an empty list.
    EXPECT_EQ(gateway.Requests()[1].Text("numbers"), "");

    // A given list goes as it is, without asking ONE.
    ASSERT_TRUE(whatsapp->ComandoChecaNumeros("5561900000000,x"));
    EXPECT_EQ(gateway.Requests()[2].Text("numbers"), "5561900000000,x");
}

TEST_F(ChecaNumerosTest, TheSenderIsNormalisedWhateverItsLengthAndOnlyTheGatewayChecks) {
    // A 15-character sender with spaces is still normalised to 556199990000 for the check.
    Configura(3, 1, "CHAVE", "55 61 9 9999-0000");
    ASSERT_TRUE(whatsapp->ComandoChecaNumeros("556188887777"));
    EXPECT_EQ(gateway.Requests().back().Text("phone_number"), "556199990000");
    EXPECT_EQ(gateway.Requests().back().Text("apikey"), "CHAVE");

    // With sender handling off, the sender goes exactly as configured.
    Parametro("WhatsappTelefoneRemetenteTratar", "0");
    ASSERT_TRUE(whatsapp->ComandoChecaNumeros("556188887777"));
    EXPECT_EQ(gateway.Requests().back().Text("phone_number"), "55 61 9 9999-0000");

    // APIs 1, 2 and 0 refuse the check, log the command name last, and post nothing, leaving the
    // count at 2.
    for (const int api : {1, 2, 0}) {
        Configura(api, 1, "CHAVE", "556199990000");
        MarcaLog();
        EXPECT_FALSE(whatsapp->ComandoChecaNumeros("556188887777")) << api;
        EXPECT_TRUE(LogNovo().ends_with(": ComandoChecaNumeros;\r\n")) << api;
    }
    EXPECT_EQ(gateway.Requests().size(), 2u);
}

TEST_F(ChecaNumerosTest, AOneDatabaseThatCannotBeReadFailsTheCheck) {
    // Deleting the ONE database file makes reading the numbers fail before any request.
    std::filesystem::remove(one.File());
    MarcaLog();
    EXPECT_FALSE(whatsapp->ComandoChecaNumeros(""));
    EXPECT_NE(LogNovo().find("=Erro: "), std::string::npos);
    EXPECT_TRUE(gateway.Requests().empty());
}

} // namespace
