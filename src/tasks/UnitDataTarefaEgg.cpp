// The daily greeting: tomorrow's schedule on the vendor's web-server machine.
#include "tasks/UnitDataTarefa.h"

#include "foundation/uAuxVCL.h"

using platform::FormatDateTime;
using platform::TDateTime;

bool TDataTarefa::VerificaTarefasEgg() {
    return Verificacao("VerificaTarefasEgg", [this] {
        if (!ChaveAtiva("TarefaEggVerificar", 0, 1, "-")) return false;
        AdicionaLog("-Verifica: Equipamento;");
        if (!FDataBase->FEquipamento.ServidorWeb) {
            AdicionaLog("-Equipamento não programado para esta função;");
            return false;
        }
        const TDateTime agora = platform::Now();
        const TDateTime amanha = platform::DateOf(platform::IncSecond(agora, 24 * 3600));
        AdicionaLog("-Verifica: Egg 01;");
        AdicionaLog("-Dia = " + FormatDateTime("dd/MM/yyyy", agora) + ";");
        if (AgendamentoExistente(ttaEgg, cmdEggLoveYou, tagDiario, CondicaoDia(amanha), true)) return true;
        int idAgendamento = 0;
        return RegistraAgendamentoEquipamento(idAgendamento, ttaEgg, tagDiario, cmdEggLoveYou,
                                              HoraComandoNoDia(HoraComando(cmdEggLoveYou), amanha));
    });
}
