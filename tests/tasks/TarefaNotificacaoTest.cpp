#include "tasks/UnitDataTarefa.h"

#include <memory>
#include <string>

#include "AgendamentoTeste.h"
#include "ConexoesFixture.h"
#include "foundation/uAuxVCL.h"
#include "notifications/UnitDataNotificacao.h"

using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// The notification executor through the frame: an operation of the own company with a
// notice configured for its creation, and a clock the test sets.
class TarefaNotificacao : public ConexoesFixture {
protected:
    TarefaNotificacao() {
        platform::SetClock([this] { return agora; });
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (1, 'Loja Modelo')",
                 "INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, ID_EMITENTE) VALUES (10, 123, 1)",
                 "INSERT INTO CONFIG_NOTIFICACAO (ID_CONFIGNOTIF, MOTIVO, TIPO) VALUES (1, 2, 1)",
                 "INSERT INTO CONFIG_NOTIFICACAO_PARAMETRO (ID_CONFIGNOTIF, PARAMETRO, VINTEGER) VALUES (1, 'EMPRESA', 1)",
                 "INSERT INTO CONFIG_NOTIFICACAO_MENSAGEM (ID_CONFIGNOTMSG, MOTIVO, TIPO, ASSUNTO, MENSAGEM) "
                 "VALUES (1, 2, 1, 'Operação', 'Operação [NUMERO] criada')"});
    }
    ~TarefaNotificacao() override { platform::SetClock({}); }

    std::unique_ptr<TDataTarefa> Modulo() {
        auto tarefa = std::make_unique<TDataTarefa>();
        EXPECT_TRUE(tarefa->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa;
    }

    // The schedule the suite's programs register for an event, as the execution step
    // builds its task.
    std::unique_ptr<TTarefa> Tarefa(TComando comando, int motivo, int operacao) {
        auto tarefa = testtarefa::Agendada(*Modulo(), ttaNotificacao, tagUnico, comando, agora);
        TAgendamento::TParametro parametro;
        parametro.Nome = "MOTIVO";
        parametro.vInteger = motivo;
        tarefa->Agendamento.AdicionaParametro(parametro);
        parametro = {};
        parametro.Nome = "ID_OPERACAO";
        parametro.vInteger = operacao;
        tarefa->Agendamento.AdicionaParametro(parametro);
        parametro = {};
        parametro.Nome = "DATAHORA";
        parametro.vDateTime = platform::IncSecond(agora, -300);
        tarefa->Agendamento.AdicionaParametro(parametro);
        return tarefa;
    }

    int Executado(const TTarefa& tarefa) { return Conta(testtarefa::ContaExecutado(tarefa.Agendamento.Id)); }
    int Tentativas(const TTarefa& tarefa) { return Conta(testtarefa::ContaTentativas(tarefa.Agendamento.Id)); }
    int Avisos() { return Conta("SELECT COUNT(*) FROM SISTEMA_AVISO"); }

    TDateTime agora = EncodeDateTime(2024, 3, 15, 9, 30, 0, 0);
};

} // namespace

TEST_F(TarefaNotificacao, AnOperationEventIsRegisteredAndTheScheduleMarkedExecuted) {
    auto tarefa = Tarefa(cmdNotificacaoVerificacao, motnotOperacaoCriacao, 10);
    MarcaLog();
    EXPECT_TRUE(Modulo()->ExecutaAgendamentoNotificacao(*tarefa));
    EmOrdem({"ExecutaAgendamentoNotificacao:", "-Identificador do agendamento = ", "-Comando = cmdNotificacaoVerificacao;",
             "RegistraNotificacoesOperacao:", "-FDataHora = 15/03/2024 09:25:00.000", "-Aviso para Empresa = OK;",
             "RegistraNotificacoesOperacao = OK;", "=\"ExecutaAgendamentoNotificacao\" executado com sucesso;",
             "-Tentativa: 1;", "ExecutaAgendamentoNotificacao;"});
    for (const char* linha : {"-Executa: comando definido;", "-Verifica: Erro;", "-Registra: Execução;"})
        EXPECT_EQ(LogNovo().find(linha), std::string::npos) << linha;
    EXPECT_EQ(Executado(*tarefa), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_AVISO WHERE ID_USUARIO = 1 AND MENSAGEM = 'Operação 123 criada'"), 1);
}

TEST_F(TarefaNotificacao, AReasonNotAboutAnOperationSucceedsWithNothingToDo) {
    for (const int motivo : {0, 1, 21}) {  // none, other, beyond the last reason
        auto tarefa = Tarefa(cmdNotificacaoVerificacao, motivo, 10);
        MarcaLog();
        EXPECT_TRUE(Modulo()->ExecutaAgendamentoNotificacao(*tarefa)) << motivo;
        EXPECT_EQ(Executado(*tarefa), 1) << motivo;
        EXPECT_EQ(LogNovo().find("RegistraNotificacoesOperacao:"), std::string::npos) << motivo;
        agora = platform::IncSecond(agora, 60);  // a schedule of its own each time
    }
    EXPECT_EQ(Avisos(), 0);
}

TEST_F(TarefaNotificacao, AFailedEventOrAnUnknownCommandLeavesTheSchedulePending) {
    auto falha = Tarefa(cmdNotificacaoVerificacao, motnotOperacaoCriacao, 0);
    MarcaLog();
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoNotificacao(*falha));
    EmOrdem({"=Operação não informada;", "-Tentativa: 1;", "ExecutaAgendamentoNotificacao;"});
    EXPECT_EQ(Executado(*falha), 0);
    EXPECT_EQ(Tentativas(*falha), 1);

    agora = platform::IncSecond(agora, 60);
    auto outro = Tarefa(cmdNotificacaoEnviarNotificacao, motnotOperacaoCriacao, 10);
    MarcaLog();
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoNotificacao(*outro));
    EmOrdem({"=Comando não configurado. Tarefa não executada;", "-Tentativa: 1;"});
    EXPECT_EQ(Executado(*outro), 0);
    EXPECT_EQ(Avisos(), 0);
}
