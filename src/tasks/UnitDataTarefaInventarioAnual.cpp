// The yearly-inventory task: one notice schedule a year for the inventory of the last
// day of the year before.
#include "tasks/UnitDataTarefa.h"

#include "foundation/uAuxVCL.h"

using platform::FormatDateTime;
using platform::TDateTime;

bool TDataTarefa::VerificaTarefasInventarioAnual() {
    return Verificacao("VerificaTarefasInventarioAnual", [this] {
        if (!ChaveAtiva("TarefaInventarioAnualVerificar", 1, 1, "-") || !EquipamentoCentral("-")) return false;
        const TDateTime agora = platform::Now();
        const int ano = platform::DecodeDate(agora).year;
        const TDateTime inventario = platform::EncodeDate(ano - 1, 12, 31);

        AdicionaLog("-Verifica: Registro de execução para a data;");
        if (FDataBase->ConsultaAux(
                "SELECT REGISTRO FROM SISTEMA_REGISTRO WHERE (REGISTRO LIKE " +
                QuotedStr("EXECINVENTARIOANUAL" + FormatDateTime("ddMMyyyy", inventario)) + ") " +
                "OR    (REGISTRO LIKE " + QuotedStr("EXECUCAOENVIOCONFERENCIAINVENTARIO" + std::to_string(ano)) +
                "); ") &&
            !FDataBase->qryAux.IsEmpty()) {
            AdicionaLog("-Comando já executado para o ano;");
            return false;
        }
        const std::string verificado = "VERIFICACAOTAREFAINVENTARIOANUAL" + FormatDateTime("yyyyMMdd", agora);
        if (!SemVerificacaoNoDia(verificado)) return false;

        AdicionaLog("-Inventário anual: Executar;");
        AdicionaLog("-Data = " + FormatDateTime("dd/MM/yyyy", inventario) + ";");
        // Any schedule of the year for that inventory date counts, pending or executed:
        // one notice a year, not one more for every day it waits.
        const std::string doAno =
            "AND   (EXTRACT(YEAR FROM agd.AGENDAMENTO) = " + std::to_string(ano) + ") " +
            "AND   ((SELECT prm.VDATE FROM TAREFA_AGENDAMENTO_PARAMETRO prm WHERE prm.ID_AGENDAMENTO = "
            "agd.ID_AGENDAMENTO AND prm.NOME = " + QuotedStr("DATA") + ") = DATE " +
            QuotedStr(FormatDateTime("dd.MM.yyyy", inventario)) + ") ";
        int idAgendamento = 0;
        if (!AgendamentoExistente(ttaInventarioAnual, cmdInventarioAnualEnviarAviso, tagAnual, doAno, false) &&
            !RegistraAgendamentoEquipamento(
                idAgendamento, ttaInventarioAnual, tagAnual, cmdInventarioAnualEnviarAviso, {},
                [&](int FId) { return RegistraAgendamentoParametroDate(FId, "DATA", inventario); }))
            return false;

        RegistraVerificacao(verificado);
        return true;
    });
}
