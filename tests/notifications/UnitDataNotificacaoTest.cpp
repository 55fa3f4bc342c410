/*
 * Drives the notification module against a seeded test database. Each test inserts configuration
 * rows, parameter switches and message templates, calls RegistraNotificacoesOperacao through a
 * freshly prepared module, and then reads back what was produced: notices, WhatsApp messages and
 * the notification and link rows. The fixture pins the clock to the member agora, so the one-day
 * event window and the stored timestamps are deterministic, and it removes that clock on teardown.
 * MarcaLog comes before each call whose log is then checked with EmOrdem or LogNovo. Avisos,
 * Mensagens and Notificacoes flatten the results into strings and counts for comparison.
 */
#include "notifications/UnitDataNotificacao.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConexoesFixture.h"
#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"

using platform::EncodeDateTime;
using platform::IncSecond;
using platform::TDateTime;

namespace {

// An operation (10) of the own company (1), sold by Ana (2, a user with a WhatsApp phone)
// to Carlos (3, two WhatsApp phones and a landline), the company's WhatsApp gateway, and a
// clock the test sets.
class NotificacaoTest : public ConexoesFixture {
protected:
    NotificacaoTest() {
        platform::SetClock([this] { return agora; });
        // Operation 10 is dated 09:00 with emitter 1, participant 3 and user 2, and has a total of
        // 250.5. The phones with TIPOF 3 are the ones the WhatsApp tests expect to be used, in
        // ORDEM order. The TIPOF 0 landline is never messaged. The WhatsApp configuration for
        // emitter 1 is active.
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (1, 'Loja Modelo')",
                 "INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (2, 'Ana Vendedora')",
                 "INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (3, 'Carlos Cliente')",
                 "INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, DATAHORA, ID_EMITENTE, ID_PARTICIPANTE, ID_USUARIO) "
                 "VALUES (10, 123, TIMESTAMP '2024-03-15 09:00:00', 1, 3, 2)",
                 "INSERT INTO OPERACAO_TOTAL (ID_OPERACAO, V_OPERACAO) VALUES (10, 250.5)",
                 "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF, ORDEM) VALUES (1, 3, '(61) 98888-1111', 3, 1)",
                 "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF, ORDEM) VALUES (2, 3, '61 97777-2222', 3, 2)",
                 "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF, ORDEM) VALUES (3, 3, '6133334444', 0, 3)",
                 "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF, ORDEM) VALUES (4, 2, '61 96666-3333', 3, 1)",
                 "INSERT INTO WHATSAPP_CONFIG (ID_EMITENTE, API, ATIVO, TOKEN, FONE) VALUES (1, 3, 1, 'CHAVE', '556199990000')"});
    }
    // Passing an empty function removes the installed clock (see the DateTime test), so no later
    // code calls a lambda that points at a destroyed fixture.
    ~NotificacaoTest() override { platform::SetClock({}); }

    // A configuration row of the reason and channel with its switches.
    void Configura(int id, int motivo, int tipo, const std::map<std::string, int>& parametros) {
        // Ids and codes are spliced into the SQL as plain numbers; only parameter names and texts
        // go through QuotedStr.
        Executa({"INSERT INTO CONFIG_NOTIFICACAO (ID_CONFIGNOTIF, MOTIVO, TIPO) VALUES (" + std::to_string(id) + ", " +
                 std::to_string(motivo) + ", " + std::to_string(tipo) + ")"});
        // Each switch becomes its own parameter row keyed by the configuration id, with the value
        // in VINTEGER.
        for (const auto& [nome, valor] : parametros)
            Executa({"INSERT INTO CONFIG_NOTIFICACAO_PARAMETRO (ID_CONFIGNOTIF, PARAMETRO, VINTEGER) VALUES (" +
                     std::to_string(id) + ", " + QuotedStr(nome) + ", " + std::to_string(valor) + ")"});
    }
    // The template id is what an ID_CONFIGNOTMSG switch selects.
    // TemplatesTheirFallbacksAndTheSubjectsSource shows that the subject always comes from the
    // first template of the reason and channel.
    void Modelo(int id, int motivo, int tipo, const std::string& assunto, const std::string& mensagem) {
        Executa({"INSERT INTO CONFIG_NOTIFICACAO_MENSAGEM (ID_CONFIGNOTMSG, MOTIVO, TIPO, ASSUNTO, MENSAGEM) VALUES (" +
                 std::to_string(id) + ", " + std::to_string(motivo) + ", " + std::to_string(tipo) + ", " +
                 QuotedStr(assunto) + ", " + QuotedStr(mensagem) + ")"});
    }

    std::unique_ptr<TDataNotificacao> Modulo() {
        auto modulo = std::make_unique<TDataNotificacao>();
        // EXPECT rather than ASSERT, so a failed preparation is recorded but the module is still
        // returned and used.
        EXPECT_TRUE(modulo->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return modulo;
    }
    bool Registra(TMotivoNotificacao motivo, int operacao, TDateTime evento) {
        // Each call goes through a new module, so between calls only the database carries state.
        // The retry tests depend on this.
        return Modulo()->RegistraNotificacoesOperacao(motivo, operacao, evento);
    }

    // The notices as "person|subject|message", in the order registered.
    std::vector<std::string> Avisos() {
        std::vector<std::string> avisos;
        // Ordered by id, so the vector follows insertion order. ID_USUARIO is the receiving
        // person: 1 for the company and 2 for the user in these tests.
        const auto query = Abre("SELECT * FROM SISTEMA_AVISO ORDER BY ID_AVISO");
        for (; !query->Eof(); query->Next())
            avisos.push_back(query->FieldByName("ID_USUARIO").AsString() + "|" + query->FieldByName("ASSUNTO").AsString() +
                             "|" + query->FieldByName("MENSAGEM").AsString());
        return avisos;
    }
    // The WhatsApp messages as "recipient|text", in the order registered.
    std::vector<std::string> Mensagens() {
        std::vector<std::string> mensagens;
        // The LEFT JOIN keeps a message that has no text row instead of dropping it.
        const auto query = Abre("SELECT m.PARA, t.TEXTO FROM WHATSAPP_MENSAGEM m "
                                "LEFT JOIN WHATSAPP_TEXTO t ON t.ID_WHATSAPPMSG = m.ID_WHATSAPPMSG ORDER BY m.ID_WHATSAPPMSG");
        for (; !query->Eof(); query->Next())
            mensagens.push_back(query->FieldByName("PARA").AsString() + "|" + query->FieldByName("TEXTO").AsString());
        return mensagens;
    }
    // Notifications of the channel that link to operation 10 and to what they produced.
    int Notificacoes(int tipo) {
        // Any channel other than tipnotAviso is treated as WhatsApp.
        const std::string vinculo = tipo == tipnotAviso
                                        ? "JOIN NOTIFICACAO_AVISO v ON v.ID_NOTIFICACAO = n.ID_NOTIFICACAO "
                                          "JOIN SISTEMA_AVISO d ON d.ID_AVISO = v.ID_AVISO "
                                        : "JOIN NOTIFICACAO_WHATSAPP v ON v.ID_NOTIFICACAO = n.ID_NOTIFICACAO "
                                          "JOIN WHATSAPP_MENSAGEM d ON d.ID_WHATSAPPMSG = v.ID_WHATSAPPMSG ";
        // Counts only notifications that are tied to operation 10 by a NOTIFICACAO_REGISTRO row
        // and are also linked to an existing notice or message. A notification missing either side
        // is not counted.
        return Conta("SELECT COUNT(*) FROM NOTIFICACAO n JOIN NOTIFICACAO_REGISTRO r ON r.ID_NOTIFICACAO = "
                     "n.ID_NOTIFICACAO AND r.REGISTRO = 'ID_OPERACAO' AND r.IDENTIFICADOR = 10 " +
                     vinculo + "WHERE n.TIPO = " + std::to_string(tipo));
    }

    // Half an hour after the operation's own timestamp. Event times in the tests are offsets from
    // this value.
    TDateTime agora = EncodeDateTime(2024, 3, 15, 9, 30, 0, 0);
};

const std::string kAvisoEmpresa = "1|Novo pedido|Pedido 123 de Carlos Cliente: R$ 250,50";
const std::string kAvisoUsuario = "2|Novo pedido|Pedido 123 de Carlos Cliente: R$ 250,50";

} // namespace

// Codes 2 through 20 are operation reasons; -1, 0, 1 and 21 are other. Names come back empty for
// codes outside the enums.
TEST_F(NotificacaoTest, ReasonsChannelsAndTheirNames) {
    const std::pair<int, TTipoMotivo> tipos[] = {{-1, tipmotOutros}, {0, tipmotOutros},    {1, tipmotOutros},
                                                 {2, tipmotOperacao}, {20, tipmotOperacao}, {21, tipmotOutros}};
    for (const auto& [motivo, tipo] : tipos)
        EXPECT_EQ(TipoMotFromMotivo(static_cast<TMotivoNotificacao>(motivo)), tipo) << motivo;
    EXPECT_EQ(MotivoNotificacaoToStr(motnotOperacaoCriacao), "motnotOperacaoCriacao");
    EXPECT_EQ(MotivoNotificacaoToStr(motnotSrvOrdOticaEntrega), "motnotSrvOrdOticaEntrega");
    EXPECT_EQ(MotivoNotificacaoToStr(static_cast<TMotivoNotificacao>(21)), "");
    EXPECT_EQ(TipoNotificacaoToStr(tipnotAviso), "tipnotAviso");
    EXPECT_EQ(TipoNotificacaoToStr(tipnotPushNotf), "tipnotPushNotf");
    EXPECT_EQ(TipoNotificacaoToStr(static_cast<TTipoNotificacao>(5)), "");

    Configura(1, motnotOperacaoCriacao, tipnotAviso, {{"EMPRESA", 1}});
    // A parameter row with a null VINTEGER, used to show that ParametroInteger returns 0 for it
    // rather than the default.
    Executa({"INSERT INTO CONFIG_NOTIFICACAO_PARAMETRO (ID_CONFIGNOTIF, PARAMETRO) VALUES (1, 'USUARIO')"});
    auto modulo = Modulo();
    EXPECT_EQ(modulo->ParametroInteger(1, "EMPRESA", 7), 1);
    EXPECT_EQ(modulo->ParametroInteger(1, "USUARIO", 7), 0);  // a null value
    EXPECT_EQ(modulo->ParametroInteger(1, "PESSOA", 7), 7);
    // A quote in the name finds no row, and the call still returns the default of 7.
    EXPECT_EQ(modulo->ParametroInteger(1, "EMP'RESA", 7), 7);
}

// The event is compared with agora. Anything less than a full day away in either direction
// registers a notice. A full day or more, past or future, registers nothing, logs the old-date
// line, and still returns true.
TEST_F(NotificacaoTest, AnEventADayOrMoreAwayRegistersNothing) {
    Configura(1, motnotOperacaoCriacao, tipnotAviso, {{"EMPRESA", 1}});
    Modelo(1, motnotOperacaoCriacao, tipnotAviso, "Novo pedido", "Pedido [NUMERO]");
    const struct {
        const char* nome;
        long long segundos;
        bool registra;
    } casos[] = {
        {"two days ago", -2 * 86400, false},
        {"exactly a day ago", -86400, false},
        {"a second less than a day ago", -86399, true},
        {"30 minutes ahead", 1800, true},
        {"two days ahead", 2 * 86400, false},
    };
    for (const auto& caso : casos) {
        // The count is taken before each case because notices from earlier cases stay in the
        // table. Every case has a distinct event time, so none is treated as already registered.
        const std::size_t antes = Avisos().size();
        MarcaLog();
        EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, IncSecond(agora, caso.segundos))) << caso.nome;
        EXPECT_EQ(Avisos().size(), antes + (caso.registra ? 1 : 0)) << caso.nome;
        // The same line is expected for an event two days ahead, not only for past events.
        const bool antiga = LogNovo().find("-Data da notificação anterior ao dia atual;") != std::string::npos;
        EXPECT_EQ(antiga, !caso.registra) << caso.nome;
    }
}

TEST_F(NotificacaoTest, NoticesForTheCompanyAndTheUserEachWithItsNotification) {
    // EMPRESA and USUARIO each give a notice with its own notification.
    Configura(1, motnotOperacaoCriacao, tipnotAviso, {{"EMPRESA", 1}, {"USUARIO", 1}, {"PESSOA", 1}});
    Modelo(1, motnotOperacaoCriacao, tipnotAviso, "Novo pedido", "Pedido [NUMERO] de [PARTICIPANTE]: [V_OPERACAO]");
    MarcaLog();
    EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, IncSecond(agora, -600)));

    // The participant's switch gives no notice: it is for WhatsApp only.
    EXPECT_EQ(Avisos(), (std::vector<std::string>{kAvisoEmpresa, kAvisoUsuario}));
    EXPECT_TRUE(Mensagens().empty());
    // Two notifications, each tied to the operation and to one notice.
    EXPECT_EQ(Notificacoes(tipnotAviso), 2);
    // Two distinct notice ids, so the company and user links do not share a notice.
    EXPECT_EQ(Conta("SELECT COUNT(DISTINCT v.ID_AVISO) FROM NOTIFICACAO_AVISO v"), 2);
    // Registered now; the event's time is kept beside it.
    const auto notificacao = Abre("SELECT * FROM NOTIFICACAO ORDER BY ID_NOTIFICACAO");
    EXPECT_EQ(notificacao->FieldByName("MOTIVO").AsInteger(), motnotOperacaoCriacao);
    EXPECT_EQ(notificacao->FieldByName("DATAHORA").AsDateTime(), agora);
    EXPECT_EQ(notificacao->FieldByName("DATAHORA_EVENTO").AsDateTime(), IncSecond(agora, -600));

    // The expected trail of one registration: input values, checks, the configuration row with
    // every switch (ID_CONFIGNOTMSG 0 means no template was chosen), then for the company the
    // notice, notification, registro and link rows in that order, followed by the user, seller and
    // WhatsApp steps.
    EmOrdem({"RegistraNotificacoesOperacao:", "-FMotivo = motnotOperacaoCriacao", "-FIdOperacao = 10",
             "-FDataHora = 15/03/2024 09:20:00.000", "-Verifica: Dados para notificação;",
             "-Verifica: Motivo configurado;", "-Executa: Registro de notificações;", "-ID_CONFIGNOTIF = 1;",
             "-MOTIVO = motnotOperacaoCriacao;", "-TIPO = tipnotAviso;", "-EMPRESA = Sim;", "-PESSOA = Sim;",
             "-USUARIO = Sim;", "-VENDEDOR = Não;", "-ID_CONFIGNOTMSG = 0;", "-Verifica: Aviso para Empresa;",
             "-Prepara: Aviso para Empresa;", "-Executa: Aviso para Empresa;", "-FIdPessoa = 1",
             "-FAssunto = Novo pedido", "-FMensagem = Pedido 123 de Carlos Cliente: R$ 250,50", "RegistraAviso = OK",
             "RegistraNotificacao = OK", "RegistraNotificacaoRegistro = OK", "RegistraNotificacaoAviso = OK",
             "-Aviso para Empresa = OK;", "-Aviso para Usuário = OK;", "-Verifica: Aviso para Vendedor;",
             "-Verifica: Whatsapp para Empresa;", "-Verifica: Whatsapp para Vendedor;",
             "RegistraNotificacoesOperacao = OK;", "RegistraNotificacoesOperacao;"});
    // No WhatsApp configuration exists, so the WhatsApp steps are only checked and never prepared.
    EXPECT_EQ(LogNovo().find("-Prepara: Whatsapp"), std::string::npos);
}

TEST_F(NotificacaoTest, AWhatsappMessageForEachOfTheParticipantsWhatsappPhones) {
    // With EMPRESA off, only the participant's WhatsApp phones are messaged. Each phone keeps only
    // its digits, with 55 in front: '(61) 98888-1111' becomes 556188881111.
    Configura(1, motnotOperacaoCriacao, tipnotWhatsapp, {{"PESSOA", 1}, {"EMPRESA", 0}});
    Modelo(1, motnotOperacaoCriacao, tipnotWhatsapp, "", "Olá [PARTICIPANTE], seu pedido [NUMERO] foi registrado.");
    MarcaLog();
    EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, agora));
    EXPECT_EQ(Mensagens(), (std::vector<std::string>{
                               "556188881111|Olá Carlos Cliente, seu pedido 123 foi registrado.",
                               "556177772222|Olá Carlos Cliente, seu pedido 123 foi registrado.",
                           }));
    EXPECT_EQ(Notificacoes(tipnotWhatsapp), 2);
    EXPECT_TRUE(Avisos().empty());
    EmOrdem({"-Prepara: Whatsapp para Pessoa;", "-FFone[0] = 556188881111;", "-Executa: Whatsapp para Pessoa;",
             "-FIdPessoa = 3", "-FPara = 556188881111", "WhatsappRegistraMensagem = OK;",
             "RegistraNotificacaoWhatsapp = OK", "-Whatsapp para Pessoa = OK;", "-FFone[1] = 556177772222;",
             "-Whatsapp para Pessoa = OK;", "RegistraNotificacoesOperacao = OK;"});
    EXPECT_EQ(LogNovo().find("-FFone[2]"), std::string::npos);  // the landline is not a WhatsApp phone
}

// The first registration has no template and gives a notice with an empty subject and message.
// After that, the ID_CONFIGNOTMSG switch picks the message: 0 or the unknown 99 falls back to
// template A, 6 picks B, and 7, a template of another reason and channel, is still used. The
// subject stays A throughout.
TEST_F(NotificacaoTest, TemplatesTheirFallbacksAndTheSubjectsSource) {
    Configura(1, motnotOperacaoCriacao, tipnotAviso, {{"EMPRESA", 1}});
    // No template at all: the notice goes out empty.
    EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, agora));
    Modelo(5, motnotOperacaoCriacao, tipnotAviso, "Assunto A", "Mensagem A");
    Modelo(6, motnotOperacaoCriacao, tipnotAviso, "Assunto B", "Mensagem B");
    Modelo(7, motnotOperacaoEdicao, tipnotWhatsapp, "Assunto C", "Mensagem C");
    const std::pair<int, const char*> escolhas[] = {{0, "A"}, {6, "B"}, {99, "A"}, {7, "C"}};
    for (std::size_t i = 0; i < std::size(escolhas); ++i) {
        // UPDATE OR INSERT ... MATCHING replaces the switch on each pass instead of adding a
        // second row.
        Executa({"UPDATE OR INSERT INTO CONFIG_NOTIFICACAO_PARAMETRO (ID_CONFIGNOTIF, PARAMETRO, VINTEGER) VALUES "
                 "(1, 'ID_CONFIGNOTMSG', " + std::to_string(escolhas[i].first) + ") MATCHING (ID_CONFIGNOTIF, PARAMETRO)"});
        // A later event second on each pass makes it a new event rather than one already
        // registered.
        EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, IncSecond(agora, static_cast<long long>(i) + 1)));
    }
    // The subject always comes from the reason and channel's first template.
    EXPECT_EQ(Avisos(), (std::vector<std::string>{"1||", "1|Assunto A|Mensagem A", "1|Assunto A|Mensagem B",
                                                  "1|Assunto A|Mensagem A", "1|Assunto A|Mensagem C"}));

    // An empty WhatsApp template registers no message, and that is no failure.
    Configura(2, motnotOperacaoEdicao, tipnotWhatsapp, {{"PESSOA", 1}});
    // A notice configuration for the edit reason. Once the templates are deleted it has none, so
    // its notice comes out empty.
    Configura(3, motnotOperacaoEdicao, tipnotAviso, {{"EMPRESA", 1}});
    Executa({"DELETE FROM CONFIG_NOTIFICACAO_MENSAGEM"});
    Modelo(8, motnotOperacaoEdicao, tipnotWhatsapp, "", "");
    MarcaLog();
    EXPECT_TRUE(Registra(motnotOperacaoEdicao, 10, agora));
    EXPECT_TRUE(Mensagens().empty());
    EXPECT_EQ(Avisos().back(), "1||");
    // The phones are still read, but with an empty template nothing is executed for them.
    EmOrdem({"-FFone[0] = 556188881111;", "-FFone[1] = 556177772222;", "RegistraNotificacoesOperacao = OK;"});
    EXPECT_EQ(LogNovo().find("-Executa: Whatsapp"), std::string::npos);
}

// The placeholders are filled from the sales order of the operation. With no PEDIDO_DE_VENDA row
// the text is left as written. Once the row exists, [NUMERO] becomes the order's 4521, not the
// operation's 123. The unknown [nao] is never replaced.
TEST_F(NotificacaoTest, PlaceholdersAreFilledFromTheReasonsViewRow) {
    Configura(1, motnotVndPedidoFinalizado, tipnotAviso, {{"EMPRESA", 1}});
    Modelo(1, motnotVndPedidoFinalizado, tipnotAviso, "Pedido", "Pedido [NUMERO] de [CLIENTE] por [VENDEDOR] [nao]");
    // No sales order for the operation: the template goes out unfilled.
    EXPECT_TRUE(Registra(motnotVndPedidoFinalizado, 10, agora));
    Executa({"INSERT INTO PEDIDO_DE_VENDA (ID_PEDIDO, ID_OPERACAO, NUMERO, DH_ABERTURA) "
             "VALUES (77, 10, 4521, TIMESTAMP '2024-03-15 09:10:00')"});
    // One second later, so it counts as a new event.
    EXPECT_TRUE(Registra(motnotVndPedidoFinalizado, 10, IncSecond(agora, 1)));
    EXPECT_EQ(Avisos(), (std::vector<std::string>{"1|Pedido|Pedido [NUMERO] de [CLIENTE] por [VENDEDOR] [nao]",
                                                  "1|Pedido|Pedido 4521 de Carlos Cliente por Ana Vendedora [nao]"}));
}

// The inserted execution, sales order and service order rows give every operation reason a row for
// operation 10, so [ID_OPERACAO] fills in as 10 for each reason.
TEST_F(NotificacaoTest, EveryOperationReasonReadsItsSourceByTheOperation) {
    Executa({"INSERT INTO OPERACAO_EXECUCAO (ID_OPEREXEC, ID_OPERACAO, EXECUCAO, ID_USUARIO, DATAHORA) "
             "VALUES (1, 10, 'Impressão', 2, TIMESTAMP '2024-03-15 09:15:00')",
             "INSERT INTO PEDIDO_DE_VENDA (ID_PEDIDO, ID_OPERACAO, NUMERO) VALUES (77, 10, 4521)",
             "INSERT INTO ORDEM_DE_SERVICO (ID_ORDEM, ID_OPERACAO, NUMERO, ABERTURA) "
             "VALUES (5, 10, 88, TIMESTAMP '2024-03-15 09:05:00')",
             "INSERT INTO ORDEM_DE_SERVICO_OTICA (ID_ORDEM, ARMACAO, LENTE) VALUES (5, 'Aro preto', 'Multifocal')"});
    for (int motivo = motnotOperacaoCriacao; motivo <= motnotSrvOrdOticaEntrega; ++motivo) {
        // The configuration id, template id and reason share one number. Earlier configurations
        // stay in place but belong to other reasons.
        Configura(motivo, motivo, tipnotAviso, {{"EMPRESA", 1}});
        Modelo(motivo, motivo, tipnotAviso, "", "[ID_OPERACAO]");
        EXPECT_TRUE(Registra(static_cast<TMotivoNotificacao>(motivo), 10, agora)) << motivo;
        EXPECT_EQ(Avisos().back(), "1||10") << motivo;
    }
    // Template 100 reaches configuration 20 through the parameter row inserted next. ARMACAO and
    // LENTE come from the optical order, and ENTREGA is printed as dd/MM/yyyy hh:mm:ss.zzz.
    Modelo(100, motnotSrvOrdOticaEntrega, tipnotAviso, "", "[ARMACAO], [LENTE], [ENTREGA]");
    Executa({"UPDATE ORDEM_DE_SERVICO SET ENTREGA = TIMESTAMP '2024-03-20 17:00:00'",
             "INSERT INTO CONFIG_NOTIFICACAO_PARAMETRO (ID_CONFIGNOTIF, PARAMETRO, VINTEGER) "
             "VALUES (20, 'ID_CONFIGNOTMSG', 100)"});
    EXPECT_TRUE(Registra(motnotSrvOrdOticaEntrega, 10, IncSecond(agora, 1)));
    EXPECT_EQ(Avisos().back(), "1||Aro preto, Multifocal, 20/03/2024 17:00:00.000");
}

// E-mail and push configurations are read and logged by type, but they produce no notification,
// notice or message, and log no error.
TEST_F(NotificacaoTest, EmailAndPushRowsProduceNothing) {
    Configura(1, motnotOperacaoCriacao, tipnotEmail, {{"EMPRESA", 1}, {"PESSOA", 1}, {"USUARIO", 1}, {"VENDEDOR", 1}});
    Configura(2, motnotOperacaoCriacao, tipnotPushNotf, {{"EMPRESA", 1}, {"PESSOA", 1}, {"USUARIO", 1}, {"VENDEDOR", 1}});
    Modelo(1, motnotOperacaoCriacao, tipnotEmail, "a", "b");
    MarcaLog();
    EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, agora));
    EXPECT_TRUE(Avisos().empty());
    EXPECT_TRUE(Mensagens().empty());
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NOTIFICACAO"), 0);
    EmOrdem({"-TIPO = tipnotEmail;", "-TIPO = tipnotPushNotf;", "RegistraNotificacoesOperacao = OK;"});
    EXPECT_EQ(LogNovo().find("=Erro"), std::string::npos);
    EXPECT_EQ(LogNovo().find("-Prepara:"), std::string::npos);
}

// Operation 0 returns false with its own log line. Having no configuration returns true.
TEST_F(NotificacaoTest, MissingOperationConfigurationOrRecipient) {
    MarcaLog();
    EXPECT_FALSE(Registra(motnotOperacaoCriacao, 0, agora));
    EmOrdem({"=Operação não informada;", "RegistraNotificacoesOperacao;"});

    MarcaLog();
    EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, agora));
    EmOrdem({"-Nenhuma notificação configurada;", "RegistraNotificacoesOperacao;"});

    // An operation without a user has nobody to tell: nothing is missing.
    Executa({"UPDATE OPERACAO SET ID_USUARIO = NULL"});
    Configura(1, motnotOperacaoCriacao, tipnotAviso, {{"USUARIO", 1}});
    MarcaLog();
    EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, agora));
    EmOrdem({"-FIdPessoa = 0", "-Aviso para Usuário sem destinatário;", "RegistraNotificacoesOperacao = OK;"});
    EXPECT_TRUE(Avisos().empty());
}

// The test expects the seller switch to find the notice and message that the user switch
// registered, and to add nothing. User 2's WhatsApp goes to that user's own phone.
TEST_F(NotificacaoTest, TheUserAndTheSellerAreOnePersonAndHearOnce) {
    Configura(1, motnotOperacaoCriacao, tipnotAviso, {{"USUARIO", 1}, {"VENDEDOR", 1}});
    Configura(2, motnotOperacaoCriacao, tipnotWhatsapp, {{"USUARIO", 1}, {"VENDEDOR", 1}});
    Modelo(1, motnotOperacaoCriacao, tipnotAviso, "Novo pedido", "Pedido [NUMERO] de [PARTICIPANTE]: [V_OPERACAO]");
    Modelo(2, motnotOperacaoCriacao, tipnotWhatsapp, "", "Pedido [NUMERO]");
    MarcaLog();
    EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, agora));
    EXPECT_EQ(Avisos(), (std::vector<std::string>{kAvisoUsuario}));
    EXPECT_EQ(Mensagens(), (std::vector<std::string>{"556166663333|Pedido 123"}));
    EmOrdem({"-Aviso para Usuário = OK;", "-Aviso para Vendedor já registrado;", "-Whatsapp para Usuário = OK;",
             "-Whatsapp para Vendedor já registrado;", "RegistraNotificacoesOperacao = OK;"});
}

// A refused WhatsApp message makes the call return false but keeps the notice already registered.
// The log reports 2 unregistered, one per phone.
TEST_F(NotificacaoTest, ARefusedMessageFailsTheEventAndARetryAddsOnlyWhatIsMissing) {
    Configura(1, motnotOperacaoCriacao, tipnotAviso, {{"EMPRESA", 1}});
    Configura(2, motnotOperacaoCriacao, tipnotWhatsapp, {{"PESSOA", 1}});
    Modelo(1, motnotOperacaoCriacao, tipnotAviso, "Novo pedido", "Pedido [NUMERO] de [PARTICIPANTE]: [V_OPERACAO]");
    Modelo(2, motnotOperacaoCriacao, tipnotWhatsapp, "", "Pedido [NUMERO]");
    // The sender's number is too short and the store is told to refuse such numbers.
    Executa({"UPDATE WHATSAPP_CONFIG SET FONE = '12345'",
             "INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('WhatsappTelefoneRemetenteVerificar', '1')"});
    MarcaLog();
    EXPECT_FALSE(Registra(motnotOperacaoCriacao, 10, agora));
    EXPECT_EQ(Avisos(), (std::vector<std::string>{kAvisoEmpresa}));
    EXPECT_TRUE(Mensagens().empty());
    // No WhatsApp notification is left behind without its message.
    EXPECT_EQ(Notificacoes(tipnotWhatsapp), 0);
    EmOrdem({"-Aviso para Empresa = OK;", "-FPara = 556188881111", "=Tamanho do telefone do remetente inválido;",
             "=Whatsapp para Pessoa não registrado;", "-FPara = 556177772222", "=Whatsapp para Pessoa não registrado;",
             "=Notificações não registradas = 2;", "RegistraNotificacoesOperacao;"});
    EXPECT_EQ(LogNovo().find("-Whatsapp para Pessoa = OK;"), std::string::npos);
    EXPECT_EQ(LogNovo().find("RegistraNotificacoesOperacao = OK;"), std::string::npos);

    // Set right, the retry registers the two messages and nothing twice; a further retry
    // finds everything there.
    Executa({"UPDATE WHATSAPP_CONFIG SET FONE = '556199990000'"});
    // The first pass adds only the two missing messages. The second finds everything present and
    // must change nothing.
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        MarcaLog();
        EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, agora)) << tentativa;
        EXPECT_EQ(Avisos(), (std::vector<std::string>{kAvisoEmpresa})) << tentativa;
        EXPECT_EQ(Mensagens(), (std::vector<std::string>{"556188881111|Pedido 123", "556177772222|Pedido 123"}))
            << tentativa;
        EXPECT_EQ(Notificacoes(tipnotAviso), 1) << tentativa;
        EXPECT_EQ(Notificacoes(tipnotWhatsapp), 2) << tentativa;
        EmOrdem({"-Aviso para Empresa já registrado;", "RegistraNotificacoesOperacao = OK;"});
    }

    // Another event on the same operation is news of its own.
    EXPECT_TRUE(Registra(motnotOperacaoCriacao, 10, IncSecond(agora, 60)));
    EXPECT_EQ(Avisos().size(), 2u);
    EXPECT_EQ(Mensagens().size(), 4u);
}

// Triggers make every link insert raise. The test expects each notice and message, together with
// its notification and registro rows, to be undone. The 3 failures are the company notice plus one
// message per WhatsApp phone.
TEST_F(NotificacaoTest, ANoticeOrMessageIsNeverLeftWithoutItsNotification) {
    Configura(1, motnotOperacaoCriacao, tipnotAviso, {{"EMPRESA", 1}});
    Configura(2, motnotOperacaoCriacao, tipnotWhatsapp, {{"PESSOA", 1}});
    Modelo(1, motnotOperacaoCriacao, tipnotAviso, "Novo pedido", "Pedido [NUMERO]");
    Modelo(2, motnotOperacaoCriacao, tipnotWhatsapp, "", "Pedido [NUMERO]");
    // The last link of each is refused by the database.
    Executa({"CREATE EXCEPTION E_VINCULO_RECUSADO 'vinculo recusado'",
             "CREATE TRIGGER TESTE_AVISO_BI FOR NOTIFICACAO_AVISO BEFORE INSERT AS BEGIN EXCEPTION E_VINCULO_RECUSADO; END",
             "CREATE TRIGGER TESTE_WHATSAPP_BI FOR NOTIFICACAO_WHATSAPP BEFORE INSERT AS "
             "BEGIN EXCEPTION E_VINCULO_RECUSADO; END"});
    MarcaLog();
    EXPECT_FALSE(Registra(motnotOperacaoCriacao, 10, agora));
    EXPECT_TRUE(Avisos().empty());
    EXPECT_TRUE(Mensagens().empty());
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NOTIFICACAO"), 0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NOTIFICACAO_REGISTRO"), 0);
    EmOrdem({"RegistraAviso = OK", "vinculo recusado", "=Aviso para Empresa não registrado;",
             "WhatsappRegistraMensagem = OK;", "vinculo recusado", "=Whatsapp para Pessoa não registrado;",
             "=Notificações não registradas = 3;"});
}

// Registering the same e-mail link or registro link twice writes one row, and both calls return
// true.
TEST_F(NotificacaoTest, ALinkIsWrittenOnceHoweverOftenItIsRegistered) {
    auto modulo = Modulo();
    int id = 0;
    // ASSERT because the loop below needs the new notification id.
    ASSERT_TRUE(modulo->RegistraNotificacao(id, motnotOperacaoCriacao, tipnotEmail, agora));
    MarcaLog();
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_TRUE(modulo->RegistraNotificacaoEmail(id, 9));
        EXPECT_TRUE(modulo->RegistraNotificacaoRegistro(id, 10, "ID_OPERACAO"));
    }
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NOTIFICACAO_EMAIL WHERE ID_EMAIL = 9"), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NOTIFICACAO_REGISTRO WHERE IDENTIFICADOR = 10"), 1);
    EmOrdem({"RegistraNotificacaoEmail:", "-FIdNotificacao = " + std::to_string(id), "-FIdEmail = 9",
             "RegistraNotificacaoEmail = OK", "RegistraNotificacaoEmail;", "RegistraNotificacaoRegistro:",
             "-FIdentificador = 10", "-FRegistro = ID_OPERACAO", "RegistraNotificacaoRegistro = OK"});
    // A link to a notification that does not exist is refused, and says why.
    MarcaLog();
    // Only one notification exists, so id + 1000 names none, and the link fails with an error line
    // in the log.
    EXPECT_FALSE(modulo->RegistraNotificacaoEmail(id + 1000, 9));
    EmOrdem({"RegistraNotificacaoEmail:", "=Erro: ", "RegistraNotificacaoEmail;"});
}
