#include "tasks/UnitDataTarefa.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AgendamentoTeste.h"
#include "ConexoesFixture.h"
#include "FakeWhatsappGW.h"
#include "foundation/uAuxVCL.h"

using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// The WhatsApp task and the greeting through the executor frame, with the gateway fake
// and a clock the test sets far from the database's own date.
class TarefaWhatsapp : public ConexoesFixture {
protected:
    TarefaWhatsapp() {
        platform::SetClock([this] { return agora; });
        GravaParametroIni("WHATSAPP", "Host", gateway.Host());
        Executa({"INSERT INTO WHATSAPP_CONFIG (ID_EMITENTE, API, ATIVO, TOKEN, FONE) "
                 "VALUES (1, 3, 1, 'CHAVE', '556199990000')"});
    }
    ~TarefaWhatsapp() override { platform::SetClock({}); }

    std::unique_ptr<TDataTarefa> Modulo() {
        auto tarefa = std::make_unique<TDataTarefa>();
        EXPECT_TRUE(tarefa->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa;
    }

    // A schedule of the command set for now, as the task the execution step builds.
    std::unique_ptr<TTarefa> Tarefa(TTipoTarefa tipo, TComando comando, const std::string& lista = {}) {
        auto tarefa = testtarefa::Agendada(*Modulo(), tipo, tagUnico, comando, agora);
        if (!lista.empty()) {
            TAgendamento::TParametro parametro;
            parametro.Nome = "LISTA";
            parametro.vString = lista;
            tarefa->Agendamento.AdicionaParametro(parametro);
        }
        return tarefa;
    }

    void Mensagem(int id, int horasAtras, int enviado) {
        const TDateTime datahora = platform::IncSecond(agora, -horasAtras * 3600LL);
        Executa({"INSERT INTO WHATSAPP_MENSAGEM (ID_WHATSAPPMSG, ID_EMITENTE, DATAHORA, DE, PARA, TIPO, ENVIADO) "
                 "VALUES (" + std::to_string(id) + ", 1, TIMESTAMP '" +
                     platform::FormatDateTime("yyyy-MM-dd hh:mm:ss", datahora) + "', '556199990000', '556188880000', 0, " +
                     std::to_string(enviado) + ")",
                 "INSERT INTO WHATSAPP_TEXTO (ID_WHATSAPPMSG, TEXTO) VALUES (" + std::to_string(id) + ", 'oi')"});
    }
    void Parametro(const std::string& chave, const std::string& valor) {
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(chave),
                 "INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, " + QuotedStr(chave) + ", " +
                     QuotedStr(valor) + ")"});
    }

    int Agendamentos() {
        return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO agd JOIN TAREFA tar ON tar.ID_TAREFA = agd.ID_TAREFA "
                     "WHERE tar.TIPO = 'ttaApiWhatsapp' AND agd.TIPO = 'tagUnico' "
                     "AND agd.COMANDO = 'cmdApiWhatsappEnviarMensagem'");
    }
    int Executado(const TTarefa& tarefa) { return Conta(testtarefa::ContaExecutado(tarefa.Agendamento.Id)); }
    int Tentativas(const TTarefa& tarefa) { return Conta(testtarefa::ContaTentativas(tarefa.Agendamento.Id)); }
    fakes::FakeWhatsappGW gateway;
    TDateTime agora = EncodeDateTime(2024, 3, 15, 9, 30, 0, 0);
};

} // namespace

TEST_F(TarefaWhatsapp, TheCreatorRegistersASendingScheduleWhileMessagesWait) {
    struct Caso {
        const char* nome;
        std::function<void()> arranjo;
        const char* linha;
    };
    const Caso recusas[] = {
        {"switch off", [this] { Parametro("TarefaWhatsappVerificar", "0"); }, "=Verificação da tarefa desativada;"},
        {"switch not a number", [this] { Parametro("TarefaWhatsappVerificar", "sim"); }, "-Erro = "},
        {"no gateway", [this] { Executa({"UPDATE WHATSAPP_CONFIG SET ATIVO = 0"}); },
         "-Configuração de whatsapp desativada;"},
        {"only old or sent messages", [this] {
             Mensagem(1, 25, 0);
             Mensagem(2, 1, 1);
         },
         "=Nenhum registro de mensagen(s) não enviada(s);"},
    };
    for (const auto& c : recusas) {
        c.arranjo();
        MarcaLog();
        EXPECT_FALSE(Modulo()->VerificaTarefasWhatsapp()) << c.nome;
        EXPECT_NE(LogNovo().find(c.linha), std::string::npos) << c.nome << "\n" << LogNovo();
        EXPECT_NE(LogNovo().find("VerificaTarefasWhatsapp;"), std::string::npos) << c.nome;
        EXPECT_EQ(Agendamentos(), 0) << c.nome;
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'TarefaWhatsappVerificar'",
                 "UPDATE WHATSAPP_CONFIG SET ATIVO = 1"});
    }

    Mensagem(3, 23, 0);
    MarcaLog();
    EXPECT_TRUE(Modulo()->VerificaTarefasWhatsapp());
    EmOrdem({"VerificaTarefasWhatsapp:", "-Verifica: Whatsapp configurado;", "-Api = 3;",
             "-Verifica: Registro de mensagens não enviadas;", "-Verifica: Agendamento já efetuado;",
             "RegistraAgendamento:", "-VerificaTarefasWhatsapp = OK;", "VerificaTarefasWhatsapp;"});
    EXPECT_EQ(Agendamentos(), 1);

    // Found again while it is pending; once executed, messages still waiting get another.
    MarcaLog();
    EXPECT_TRUE(Modulo()->VerificaTarefasWhatsapp());
    EmOrdem({"=Agendamento já existente;", "=Identificador do agendamento = "});
    EXPECT_EQ(Agendamentos(), 1);
    Executa({"UPDATE TAREFA_AGENDAMENTO SET EXECUCAO = CURRENT_TIMESTAMP"});
    EXPECT_TRUE(Modulo()->VerificaTarefasWhatsapp());
    EXPECT_EQ(Agendamentos(), 2);
}

TEST_F(TarefaWhatsapp, AnHourPastMidnightMakesNoSecondSendingSchedule) {
    Mensagem(1, 2, 0);
    Parametro("TarefaAgendamentoHoraComando34", "2500");
    MarcaLog();
    for (int vez = 0; vez < 10; ++vez) EXPECT_TRUE(Modulo()->VerificaTarefasWhatsapp());
    EXPECT_EQ(Agendamentos(), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE AGENDAMENTO = TIMESTAMP '2024-03-15 09:30:00'"), 1);
    EmOrdem({"-TarefaAgendamentoHoraComando34 = 2500;",
             "=Horário recusado, fora de 00:00 a 23:59: TarefaAgendamentoHoraComando34 = 2500; usado o padrão 0;"});
}

TEST_F(TarefaWhatsapp, TheExecutorSendsThePendingMessagesOrChecksTheNumbers) {
    Mensagem(1, 2, 0);
    auto envio = Tarefa(ttaApiWhatsapp, cmdApiWhatsappEnviarMensagem);
    MarcaLog();
    EXPECT_TRUE(Modulo()->ExecutaAgendamentoWhatsapp(*envio));
    EmOrdem({"ExecutaAgendamentoWhatsapp:", "-Executa: Comando definido;", "-Comando =cmdApiWhatsappEnviarMensagem;",
             "ComandoEnviaMensagensPendentes = OK;", "-Registra: Execução;", "-ExecutaAgendamentoWhatsapp = OK;",
             "-Tentativa: 1;", "ExecutaAgendamentoWhatsapp;"});
    EXPECT_EQ(Executado(*envio), 1);
    EXPECT_EQ(Conta("SELECT ENVIADO FROM WHATSAPP_MENSAGEM WHERE ID_WHATSAPPMSG = 1"), 1);

    auto checagem = Tarefa(ttaApiWhatsapp, cmdApiWhatsappChecarNumero, "556188887777,556177776666");
    EXPECT_TRUE(Modulo()->ExecutaAgendamentoWhatsapp(*checagem));
    ASSERT_EQ(gateway.Requests().size(), 2u);
    EXPECT_EQ(gateway.Requests()[1].path, "/api/WhatsGw/CheckExistNumbers");
    EXPECT_EQ(gateway.Requests()[1].Text("numbers"), "556188887777,556177776666");
    EXPECT_EQ(Executado(*checagem), 1);

    // A check the gateway does not confirm leaves the schedule pending, with its attempt.
    gateway.Answer({200, R"({"result":"FAIL"})", 0});
    agora = platform::IncSecond(agora, 60);  // a check set for the same time is the same schedule
    auto falha = Tarefa(ttaApiWhatsapp, cmdApiWhatsappChecarNumero, "556188887777");
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoWhatsapp(*falha));
    EXPECT_EQ(Executado(*falha), 0);
    EXPECT_EQ(Tentativas(*falha), 1);

    auto outro = Tarefa(ttaApiWhatsapp, cmdEggLoveYou);
    MarcaLog();
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoWhatsapp(*outro));
    EmOrdem({"=Comando não configurado. Tarefa não executada;", "-Tentativa: 1;"});
    EXPECT_EQ(Executado(*outro), 0);
}

TEST_F(TarefaWhatsapp, TheGreetingRunsOnlyOnTheWebServerAndOnlyWhenItIsConfigured) {
    auto tarefa = Tarefa(ttaEgg, cmdEggLoveYou);
    MarcaLog();
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoEgg(*tarefa));
    EmOrdem({"DataTarefa.ExecutaAgendamentoEgg:", "-Verifica: Equipamento;",
             "-Equipamento não programado para esta função;", "-Tentativa: 1;", "DataTarefa.ExecutaAgendamentoEgg;"});
    EXPECT_EQ(LogNovo().find("-Identificador do agendamento"), std::string::npos);

    GravaParametroIni("EQUIPAMENTO", "Equipamento", "ABCD1234");
    GravaParametroIni("CREDENCIAIS", "SerialServidorWeb1", "ABCD1234");
    MarcaLog();
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoEgg(*tarefa));
    EXPECT_NE(LogNovo().find("=Saudação não configurada;"), std::string::npos) << LogNovo();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WHATSAPP_MENSAGEM"), 0);
    EXPECT_EQ(Executado(*tarefa), 0);

    GravaParametroIni("WHATSAPP", "SaudacaoTexto", "Bom dia!");
    GravaParametroIni("WHATSAPP", "SaudacaoFone", "556188887777");
    MarcaLog();
    EXPECT_TRUE(Modulo()->ExecutaAgendamentoEgg(*tarefa));
    EmOrdem({"-Comando =cmdEggLoveYou;", "WhatsappRegistraMensagem = OK;", "-DataTarefa.ExecutaAgendamentoEgg = OK;"});
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM WHATSAPP_MENSAGEM m JOIN WHATSAPP_TEXTO t ON t.ID_WHATSAPPMSG = "
                    "m.ID_WHATSAPPMSG WHERE m.PARA = '556188887777' AND t.TEXTO = 'Bom dia!'"),
              1);
    EXPECT_EQ(Executado(*tarefa), 1);
    EXPECT_EQ(Tentativas(*tarefa), 3);
    EXPECT_TRUE(gateway.Requests().empty());  // registered; the sending task sends it
}
