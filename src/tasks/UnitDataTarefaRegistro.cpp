// The data-registration task: its daily schedule, and the two executors that send the
// customer's phone numbers to the vendor's cloud.
#include "tasks/UnitDataTarefa.h"

#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataClientBrelixDW.h"

using platform::FormatDateTime;

namespace {

// Parameter store: 1 lets the verification phase create the day's schedule.
constexpr const char* kChaveVerificacao = "TarefaRegistroVerificacao";
// Marker store: this word followed by a day ("yyyyMMdd") switches that day's creation off.
constexpr const char* kMarcadorDia = "TarefaRegistroDia";

const std::vector<TComandoExecutor<TDataClientBrelixDW>> kComandosNumeros{
    {cmdRegistroRegistrarNumero, [](TDataClientBrelixDW& FCliente, const TAgendamento&) { return FCliente.OnePostTelefone(); }},
};

const TExecutor<TDataClientBrelixDW> kExecutorRegistro{
    .Roteiro = {.Nome = "DataTarefa.ExecutaAgendamentoRegistro"},
    .Comandos = kComandosNumeros,
};

const TExecutor<TDataClientBrelixDW> kExecutorOne{
    .Roteiro = {.Nome = "ExecutaAgendamentoOne", .PrefixoComando = "-Comando =", .PrefixoRecusa = "="},
    .Comandos = kComandosNumeros,
};

} // namespace

bool TDataTarefa::VerificaTarefasRegistro() {
    return Verificacao("DataTarefa.VerificaTarefasRegistro", [this] {
        if (!ChaveAtiva(kChaveVerificacao, 1, 1, "-") || !EquipamentoCentral("-")) return false;
        const platform::TDateTime agora = platform::Now();
        AdicionaLog("-Verifica: Registro de tarefa para o dia;");
        if (MarcadorExiste(kMarcadorDia + FormatDateTime("yyyyMMdd", agora))) {
            AdicionaLog("-Verificação de tarefa já executada para o dia;");
            return false;
        }
        AdicionaLog("-Verifica: Checagem de telefone(s) diária;");
        AdicionaLog("-Dia = " + FormatDateTime("dd/MM/yyyy", agora) + ";");
        int idAgendamento = 0;
        return AgendamentoExistente(ttaRegistro, cmdRegistroRegistrarNumero, tagDiario, CondicaoDia(agora), true) ||
               RegistraAgendamentoEquipamento(idAgendamento, ttaRegistro, tagDiario, cmdRegistroRegistrarNumero, agora);
    });
}

bool TDataTarefa::ExecutaAgendamentoRegistro(TTarefa& FTarefa) { return ExecutaAgendamento(kExecutorRegistro, FTarefa); }

bool TDataTarefa::ExecutaAgendamentoOne(TTarefa& FTarefa) { return ExecutaAgendamento(kExecutorOne, FTarefa); }
