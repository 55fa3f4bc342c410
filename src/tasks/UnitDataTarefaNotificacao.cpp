// The notification task: notifications are registered by the business operations
// themselves, so its creator only checks that it may run.
#include "tasks/UnitDataTarefa.h"

bool TDataTarefa::VerificaTarefasNotificacao() {
    return Verificacao(
        "VerificaTarefasNotificacao",
        [this] { return ChaveAtiva("TarefaNotificacaoVerificar", 1, 1, "=") && EquipamentoCentral("="); },
        false);
}
