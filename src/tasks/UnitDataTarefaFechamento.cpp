// The executors of the support module's tasks: the monthly closing and the yearly
// inventory.
#include "tasks/UnitDataTarefa.h"

#include "fiscal/UnitDataSuporte.h"

namespace {

const TExecutor<TDataSuporte> kExecutorFechamentoMensal{
    .Roteiro = {.Nome = "ExecutaAgendamentoFechamentoMensal", .LinhaExecuta = {}, .PrefixoComando = "-Comando =",
                .PrefixoRecusa = "=", .LinhaVerifica = {}, .LinhaRegistra = {}},
    .Comandos = {
        {cmdFechamentoMensalExecutar,
         [](TDataSuporte& FModulo, const TAgendamento& FAgendamento) {
             return FModulo.ComandoExecutaFechamentoMensal(FAgendamento.ParametroPeloNome("MES").vString, true);
         }},
        {cmdFechamentoMensalEnviarEmail,
         [](TDataSuporte& FModulo, const TAgendamento& FAgendamento) {
             return FModulo.ComandoEnviaEmailFechamentoMensal(FAgendamento.ParametroPeloNome("ID_FECHAMENTO").vInteger);
         }},
    },
};

const TRoteiroExecutor kRoteiroInventarioAnual{.Nome = "ExecutaAgendamentoInventarioAnual", .PrefixoRecusa = "="};

} // namespace

bool TDataTarefa::ExecutaAgendamentoFechamentoMensal(TTarefa& FTarefa) {
    return ExecutaAgendamento(kExecutorFechamentoMensal, FTarefa);
}

bool TDataTarefa::ExecutaAgendamentoInventarioAnual(TTarefa& FTarefa) {
    return ExecutaRoteiro(kRoteiroInventarioAnual, FTarefa, [this](const TAgendamento&) {
        // The worker is made ready as for any command, then the command is refused.
        TDataSuporte modulo;
        modulo.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                             QryXmlDB.GetConnection());
        return TResultadoComando::Recusado;
    });
}
