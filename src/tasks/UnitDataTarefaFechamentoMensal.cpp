// The monthly-closing task: the closing of the month before, registered once a day
// until it has run.
#include "tasks/UnitDataTarefa.h"

#include "foundation/uAuxVCL.h"

using platform::FormatDateTime;
using platform::TDateTime;

bool TDataTarefa::VerificaTarefasFechamentoMensal() {
    return Verificacao("VerificaTarefasFechamentoMensal", [this] {
        AdicionaLog("-Verifica: Fechamento mensal automático;");
        if (!ParametroIgual("MensalModo", 0, 0)) {
            AdicionaLog("-Fechamento mensal automático desativado;");
            return false;
        }
        if (!ChaveAtiva("TarefaFechamentoMensalVerificar", 1, 1, "-") || !EquipamentoCentral("-")) return false;
        const TDateTime agora = platform::Now();
        const TDateTime mes = platform::StartOfTheMonth(agora, -1);

        AdicionaLog("-Verifica: Registro de execução para o mês;");
        if (MarcadorExiste("EXECFECHAMENTOMENSAL" + FormatDateTime("yyyyMM", mes))) {
            AdicionaLog("-Comando já executado neste mês;");
            return false;
        }
        const std::string verificado = "VERIFICACAOTAREFAFECHAMENTOMENSAL" + FormatDateTime("yyyyMMdd", agora);
        if (!SemVerificacaoNoDia(verificado)) return false;

        const std::string mesFechado = FormatDateTime("MMyyyy", mes);
        AdicionaLog("-Fechamento mensal: Executar;");
        AdicionaLog("-Mês = " + mesFechado + ";");
        int idAgendamento = 0;
        if (!AgendamentoExistente(ttaFechamentoMensal, cmdFechamentoMensalExecutar, tagMensal,
                                  CondicaoDia(agora) + CondicaoParametroTexto("MES", mesFechado), false) &&
            !RegistraAgendamentoEquipamento(
                idAgendamento, ttaFechamentoMensal, tagMensal, cmdFechamentoMensalExecutar, {},
                [&](int FId) { return RegistraAgendamentoParametroString(FId, "MES", mesFechado); }))
            return false;

        RegistraVerificacao(verificado);
        return true;
    });
}
