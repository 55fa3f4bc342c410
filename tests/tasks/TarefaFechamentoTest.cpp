// The monthly closing and the yearly inventory through the executor frame: the closing
// of a month as the creator schedules it, then its e-mail through the fake SMTP server.
#include "tasks/UnitDataTarefa.h"

#include <memory>
#include <string>

#include "AgendamentoTeste.h"
#include "FakeSmtp.h"
#include "SuporteFixture.h"

namespace {

class TarefaFechamento : public SuporteFixture {
protected:
    std::unique_ptr<TDataTarefa> ModuloTarefa() {
        auto tarefa = std::make_unique<TDataTarefa>();
        EXPECT_TRUE(tarefa->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa;
    }

    // A schedule of the command as the execution step hands it over, with its parameters.
    std::unique_ptr<TTarefa> Tarefa(TTipoTarefa tipo, TComando comando,
                                    const std::vector<TAgendamento::TParametro>& parametros = {}) {
        return testtarefa::Agendada(*ModuloTarefa(), tipo, tagUnico, comando, platform::Now(), parametros);
    }
    static TAgendamento::TParametro Mes(const std::string& mes) {
        TAgendamento::TParametro parametro;
        parametro.Nome = "MES";
        parametro.vString = mes;
        return parametro;
    }

    int Executado(const TTarefa& tarefa) { return Conta(testtarefa::ContaExecutado(tarefa.Agendamento.Id)); }
    int Tentativas(const TTarefa& tarefa) { return Conta(testtarefa::ContaTentativas(tarefa.Agendamento.Id)); }
};

TEST_F(TarefaFechamento, TheClosingOfTheCreatorsMonthThenItsEmail) {
    fakes::FakeSmtp::Options opcoes;
    opcoes.portMax = 32767;
    fakes::FakeSmtp servidor(opcoes);
    Executa({"INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (1, 1, 'financeiro@loja.test')",
             "INSERT INTO CONFIG_MAIL (ID_CONFIGMAIL, FROMMAIL, HOST, FPASSWORD, PORT, SET_SSL, SET_TLS, USERNAME) "
             "VALUES (1, 'conta@loja.test', '127.0.0.1', 'senha', " + std::to_string(servidor.port()) +
                 ", 0, 0, 'conta@loja.test')"});
    NFe(1, "10.02.2024 10:00:00");

    // The creator writes the month as "MMyyyy".
    auto fechamento = Tarefa(ttaFechamentoMensal, cmdFechamentoMensalExecutar, {Mes("022024")});
    MarcaLog();
    ASSERT_TRUE(ModuloTarefa()->ExecutaAgendamentoFechamentoMensal(*fechamento));
    EsperaLinhas({"ExecutaAgendamentoFechamentoMensal:", "-Comando =cmdFechamentoMensalExecutar;",
                  "DataSuporte.PreparaModulo:", "DataSuporte.PreparaModulo = OK;", "-FMes = 022024;",
                  "-FEnviarEmail = Sim;", "ComandoExecutaFechamentoMensal = OK;",
                  "-ExecutaAgendamentoFechamentoMensal = OK;", "-Tentativa: 1;", "ExecutaAgendamentoFechamentoMensal;"});
    EXPECT_EQ(LogNovo().find("-Executa: comando definido;"), std::string::npos);
    EXPECT_EQ(Executado(*fechamento), 1);
    EXPECT_EQ(Tentativas(*fechamento), 1);

    // The e-mail schedule the closing registered, as a later tick takes it.
    auto registrado = Abre(
        "SELECT agd.ID_AGENDAMENTO, prm.VINTEGER FROM TAREFA_AGENDAMENTO agd JOIN TAREFA_AGENDAMENTO_PARAMETRO prm "
        "ON prm.ID_AGENDAMENTO = agd.ID_AGENDAMENTO WHERE agd.COMANDO = 'cmdFechamentoMensalEnviarEmail' "
        "AND prm.NOME = 'ID_FECHAMENTO'");
    ASSERT_FALSE(registrado->IsEmpty());
    TTarefa email;
    email.TpTarefa = ttaFechamentoMensal;
    email.Agendamento.Id = registrado->Fields(0).AsInteger();
    email.Agendamento.Comando = cmdFechamentoMensalEnviarEmail;
    TAgendamento::TParametro id;
    id.Nome = "ID_FECHAMENTO";
    id.vInteger = registrado->Fields(1).AsInteger();
    email.Agendamento.AdicionaParametro(id);
    EXPECT_EQ(id.vInteger, Conta("SELECT ID_FECHAMENTO FROM SISTEMA_FECHAMENTO"));

    ASSERT_TRUE(ModuloTarefa()->ExecutaAgendamentoFechamentoMensal(email));
    EXPECT_EQ(Executado(email), 1);
    const auto mails = servidor.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "02/2024 - LOJA EXEMPLO LTDA");
    EXPECT_EQ(mails[0].attachments.size(), 2u);

    // Handed over again: the e-mail went once.
    MarcaLog();
    EXPECT_TRUE(ModuloTarefa()->ExecutaAgendamentoFechamentoMensal(email));
    EsperaLinhas({"=Agendamento já executado em ", ". Tarefa não executada;", "ExecutaAgendamentoFechamentoMensal;"});
    EXPECT_EQ(LogNovo().find("ComandoEnviaEmailFechamentoMensal:"), std::string::npos);
    EXPECT_EQ(servidor.mails().size(), 1u);
    EXPECT_EQ(Tentativas(email), 1);
}

TEST_F(TarefaFechamento, AFailedClosingOrAnotherCommandLeavesTheSchedulePending) {
    const struct {
        TComando comando;
        std::string mes;
        std::string linha;
    } casos[] = {
        {cmdFechamentoMensalExecutar, "132024", "=Erro: Mês inválido: \"132024\";"},
        {cmdInventarioAnualExecutar, "", "=Comando não configurado. Tarefa não executada;"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.linha);
        auto tarefa = Tarefa(ttaFechamentoMensal, caso.comando, {Mes(caso.mes)});
        MarcaLog();
        EXPECT_FALSE(ModuloTarefa()->ExecutaAgendamentoFechamentoMensal(*tarefa));
        EsperaLinhas({caso.linha, "-Tentativa: 1;", "ExecutaAgendamentoFechamentoMensal;"});
        EXPECT_EQ(Executado(*tarefa), 0);
        EXPECT_EQ(Tentativas(*tarefa), 1);
    }
    EXPECT_EQ(Fechamentos(), 0);
}

TEST_F(TarefaFechamento, TheYearlyInventoryPreparesItsWorkerAndRefusesEveryCommand) {
    for (TComando comando : {cmdInventarioAnualExecutar, cmdInventarioAnualEnviarAviso, cmdInventarioAnualEnviarEmail}) {
        SCOPED_TRACE(ComandoToStr(comando));
        auto tarefa = Tarefa(ttaInventarioAnual, comando);
        MarcaLog();
        EXPECT_FALSE(ModuloTarefa()->ExecutaAgendamentoInventarioAnual(*tarefa));
        EsperaLinhas({"ExecutaAgendamentoInventarioAnual:", "-Comando = " + ComandoToStr(comando) + ";",
                      "DataSuporte.PreparaModulo:", "DataSuporte.PreparaModulo = OK;",
                      "=Comando não configurado. Tarefa não executada;", "-Tentativa: 1;",
                      "ExecutaAgendamentoInventarioAnual;"});
        EXPECT_EQ(Executado(*tarefa), 0);
        // Recorded all the same, so that the retry rule spaces its runs out.
        EXPECT_EQ(Tentativas(*tarefa), 1);
    }
}

} // namespace
