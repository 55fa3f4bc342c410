// The DF-e download through the executor frame, against the faked distribution service.
#include "tasks/UnitDataTarefa.h"

#include <memory>
#include <string>

#include "AgendamentoTeste.h"
#include "DFeFixture.h"

namespace {

class TarefaDFe : public DFeFixture {
protected:
    std::unique_ptr<TDataTarefa> ModuloTarefa() {
        auto tarefa = std::make_unique<TDataTarefa>();
        EXPECT_TRUE(tarefa->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa;
    }

    // The day's distribution schedule, as the execution step hands it over.
    std::unique_ptr<TTarefa> Tarefa(TComando comando = cmdDFeDistribuicaoExecutar) {
        return testtarefa::Agendada(*ModuloTarefa(), ttaDFe, tagDiario, comando, platform::Now());
    }
    int Executado(const TTarefa& tarefa) { return Conta(testtarefa::ContaExecutado(tarefa.Agendamento.Id)); }
    int Tentativas(const TTarefa& tarefa) { return Conta(testtarefa::ContaTentativas(tarefa.Agendamento.Id)); }
};

TEST_F(TarefaDFe, ADownloadThatFetchedEverythingMarksTheScheduleExecuted) {
    servico.Responde({dfe::Pagina(102, 102, {dfe::Item(101, "resNFe_v1.01.xsd",
                                                       dfe::ResNFe(dfe::Chave("11222333000181", 1, 7)))})});
    auto tarefa = Tarefa();
    MarcaLog();
    EXPECT_TRUE(ModuloTarefa()->ExecutaAgendamentoDFe(*tarefa));
    EsperaLinhas({"ExecutaAgendamentoDFe:", "-Comando =cmdDFeDistribuicaoExecutar;", "DataOperacao.PreparaModulo:",
                  "ComandoDFeDistribuicaoConsulta:", "=\"ComandoDFeDistribuicaoConsulta\" executado com sucesso;",
                  "-ExecutaAgendamentoDFe = OK;", "-Tentativa: 1;", "ExecutaAgendamentoDFe;"});
    EXPECT_EQ(LogNovo().find("-Executa: comando definido;"), std::string::npos);
    EXPECT_EQ(LogNovo().find("-Registra: Execução;"), std::string::npos);
    EXPECT_EQ(Executado(*tarefa), 1);
    EXPECT_EQ(Tentativas(*tarefa), 1);
    EXPECT_EQ(UltimoNSURegistrado(), dfe::NSU(102));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NFCOMPRA_MANIFESTO"), 1);
}

TEST_F(TarefaDFe, AFailedDownloadLeavesTheSchedulePendingWithOneMoreAttempt) {
    Executa({"DELETE FROM CONFIG_CERTIFICADO"});
    auto tarefa = Tarefa();
    MarcaLog();
    EXPECT_FALSE(ModuloTarefa()->ExecutaAgendamentoDFe(*tarefa));
    EsperaLinhas({"ExecutaAgendamentoDFe:", "=Erro: Certificado digital não configurado;", "-Tentativa: 1;",
                  "ExecutaAgendamentoDFe;"});
    EXPECT_EQ(LogNovo().find("-ExecutaAgendamentoDFe = OK;"), std::string::npos);
    EXPECT_EQ(Executado(*tarefa), 0);
    EXPECT_EQ(Tentativas(*tarefa), 1);
}

TEST_F(TarefaDFe, AnotherCommandIsRefused) {
    auto tarefa = Tarefa(cmdArquivoLimparLog);
    MarcaLog();
    EXPECT_FALSE(ModuloTarefa()->ExecutaAgendamentoDFe(*tarefa));
    EsperaLinhas({"=Comando não configurado. Tarefa não executada;", "-Tentativa: 1;", "ExecutaAgendamentoDFe;"});
    EXPECT_TRUE(servico.Pedidos().empty());
    EXPECT_EQ(Executado(*tarefa), 0);
}

} // namespace
