// The fiscal-document distribution task: the download of the documents addressed to the
// company, and its daily schedule.
#include "tasks/UnitDataTarefa.h"

#include "fiscal/UnitDataOperacao.h"
#include "foundation/uAuxVCL.h"

using platform::FormatDateTime;

namespace {

const TExecutor<TDataOperacao> kExecutorDFe{
    .Roteiro = {.Nome = "ExecutaAgendamentoDFe", .LinhaExecuta = {}, .PrefixoComando = "-Comando =",
                .PrefixoRecusa = "=", .LinhaVerifica = {}, .LinhaRegistra = {}},
    .Comandos = {
        {cmdDFeDistribuicaoExecutar,
         [](TDataOperacao& FModulo, const TAgendamento&) { return FModulo.ComandoDFeDistribuicaoConsulta(); }},
    },
};

} // namespace

bool TDataTarefa::ExecutaAgendamentoDFe(TTarefa& FTarefa) { return ExecutaAgendamento(kExecutorDFe, FTarefa); }

bool TDataTarefa::VerificaTarefasDFe() {
    return Verificacao("VerificaTarefasDFe", [this] {
        if (!ChaveAtiva("TarefaDFeVerificar", 1, 1, "-") || !EquipamentoCentral("-")) return false;
        const platform::TDateTime agora = platform::Now();
        AdicionaLog("-Verifica: Distribuição de DFe diária;");
        AdicionaLog("-Tarefa: DFe diário;");
        AdicionaLog("-Dia = " + FormatDateTime("dd/MM/yyyy", agora) + ";");
        int idAgendamento = 0;
        return AgendamentoExistente(ttaDFe, cmdDFeDistribuicaoExecutar, tagDiario, CondicaoDia(agora), true) ||
               RegistraAgendamentoEquipamento(idAgendamento, ttaDFe, tagDiario, cmdDFeDistribuicaoExecutar, agora);
    });
}
