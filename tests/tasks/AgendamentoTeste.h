#pragma once
// What the executor tests share: a stored schedule as the execution step hands it to an
// executor, and the statements that count what the executor left on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "tasks/UnitDataTarefa.h"

namespace testtarefa {

// A schedule of `comando` of kind `agendamento` set for `quando`, stored through
// `tarefas` for the central machine, as the task built from it with `parametros`.
inline std::unique_ptr<TTarefa> Agendada(TDataTarefa& tarefas, TTipoTarefa tipo, TTipoAgendamento agendamento,
                                         TComando comando, platform::TDateTime quando,
                                         const std::vector<TAgendamento::TParametro>& parametros = {}) {
    int id = 0;
    EXPECT_TRUE(tarefas.RegistraAgendamento(id, 0, tipo, agendamento, comando, quando, {}));
    auto tarefa = std::make_unique<TTarefa>();
    tarefa->TpTarefa = tipo;
    tarefa->Agendamento.Id = id;
    tarefa->Agendamento.Comando = comando;
    tarefa->Agendamento.Agendamento = quando;
    for (const auto& parametro : parametros) tarefa->Agendamento.AdicionaParametro(parametro);
    return tarefa;
}

// COUNT statements: the schedule's execution mark (0 or 1) and its attempt rows.
inline std::string ContaExecutado(int idAgendamento) {
    return "SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NOT NULL AND ID_AGENDAMENTO = " +
           std::to_string(idAgendamento);
}
inline std::string ContaTentativas(int idAgendamento) {
    return "SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_EXECUCAO WHERE ID_AGENDAMENTO = " + std::to_string(idAgendamento);
}

} // namespace testtarefa
