// The fiscal-document distribution task: its daily schedule.
#include "tasks/UnitDataTarefa.h"

#include "foundation/uAuxVCL.h"

using platform::FormatDateTime;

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
