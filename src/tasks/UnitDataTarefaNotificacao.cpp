// The notification task: notifications are registered by the business operations
// themselves, so its creator only checks that it may run; its executor turns one event
// (the schedule's MOTIVO, ID_OPERACAO and DATAHORA) into the notices and messages the
// reason is configured to produce.
#include "tasks/UnitDataTarefa.h"

#include "notifications/UnitDataNotificacao.h"

namespace {

const TExecutor<TDataNotificacao> kExecutorNotificacao{
    .Roteiro = {.Nome = "ExecutaAgendamentoNotificacao", .LinhaExecuta = {}, .PrefixoRecusa = "=",
                .LinhaVerifica = {}, .LinhaRegistra = {},
                .LinhaSucesso = "=\"ExecutaAgendamentoNotificacao\" executado com sucesso;"},
    .Comandos = {
        {cmdNotificacaoVerificacao,
         [](TDataNotificacao& FModulo, const TAgendamento& FAgendamento) {
             const auto motivo = static_cast<TMotivoNotificacao>(FAgendamento.ParametroPeloNome("MOTIVO").vInteger);
             // Only the reasons about an operation produce anything here.
             if (TipoMotFromMotivo(motivo) != tipmotOperacao) return true;
             return FModulo.RegistraNotificacoesOperacao(motivo, FAgendamento.ParametroPeloNome("ID_OPERACAO").vInteger,
                                                         FAgendamento.ParametroPeloNome("DATAHORA").vDateTime);
         }},
    },
};

} // namespace

bool TDataTarefa::ExecutaAgendamentoNotificacao(TTarefa& FTarefa) {
    return ExecutaAgendamento(kExecutorNotificacao, FTarefa);
}

bool TDataTarefa::VerificaTarefasNotificacao() {
    return Verificacao(
        "VerificaTarefasNotificacao",
        [this] { return ChaveAtiva("TarefaNotificacaoVerificar", 1, 1, "=") && EquipamentoCentral("="); },
        false);
}
