// The execution phase of the service module: the schedule the retry rule admits, the
// task built from it and its run by the task module.
#include "service/UnitPrincipal.h"

#include <exception>
#include <memory>

#include "foundation/UnitDataAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/Regional.h"
#include "platform/Text.h"
#include "tasks/UnitDataTarefa.h"

namespace UnitPrincipal {

using platform::FormatDateTime;

namespace {

// Joins a number and its text with one space, so the log shows an enumeration's value beside the
// text it was converted from; for example, 3 and "X" give "3 X".
std::string Ordinal(int FValor, const std::string& FTexto) { return std::to_string(FValor) + " " + FTexto; }

} // namespace

// Only the earliest such row is returned (FIRST 1 ordered by AGENDAMENTO). The date filter means a
// schedule left unexecuted on an earlier day is never picked by this query.
std::string SqlTarefaPendente(int FIdEquipamento, platform::TDateTime FAgora) {
    // "Now" is the program's clock, the clock the schedules are set by.
    const std::string agora = "CAST(" + QuotedStr(FormatDateTime("dd.MM.yyyy hh:mm:ss.zzz", FAgora)) + " AS TIMESTAMP)";
    // Only the day of FAgora is kept, and it is compared with the day part of AGENDAMENTO. A
    // schedule's time of day therefore does not hold it back until that time.
    const std::string hoje = "CAST(" + QuotedStr(FormatDateTime("dd.MM.yyyy", FAgora)) + " AS DATE)";
    // The retry limit grows by 3 for each whole hour since the last attempt. If TENTATIVAS is 4
    // and the last attempt was 90 minutes ago, DATEDIFF gives 90, 90/60 truncates to 1, and the
    // limit is (1+1)*3=6, so the row is admitted. At 0 minutes the limit is 3, and a NULL
    // TENTATIVAS counts as 0.
    return "SELECT FIRST 1 * FROM VIEW_GRID_AGENDAMENTO WHERE (EXECUCAO IS NULL) AND   (CAST(AGENDAMENTO AS DATE) = " +
           hoje + ") AND   (ID_EQUIPAMENTO = " + std::to_string(FIdEquipamento) + ") " +
           "AND   (COALESCE(TENTATIVAS,0) < ((1+TRUNC(DATEDIFF(MINUTE,COALESCE(TENTATIVA,AGENDAMENTO)," + agora +
           ")/60))*3)) " + "AND   (TIPO_TAREFA = " + QuotedStr(TipoTarefaToStr(ttaRegistro)) + ") " +
           "ORDER BY AGENDAMENTO ASC; ";
}

// Returns nothing: the outcome reaches only the log. Every exception raised inside the lambda is
// caught below, so the timer's caller never sees it.
void TBrelixRegistro::ExecutaTarefa(int FIdTarefa) {
    // The task and the task module live inside, so an exception frees them before its line.
    const auto executa = [&] {
        AdicionaLog("-FIdTarefa = " + std::to_string(FIdTarefa) + ";");
        // Taken before the schedule query, so a long step counts toward the next interval.
        SetHoraExecucao(platform::Now());
        AdicionaLog("-Verifica: Tarefa à ser executada;");
        // With 0, the row comes from the retry rule at FHoraExecucao, which was just set. With any
        // other id, the schedule is loaded whatever its day, type, attempts or execution state;
        // the task module's frame refuses one that is executed already.
        if (FIdTarefa == 0) {
            // This machine's schedules lie under the id the verification phase files them
            // under: the central machine's while this one is not in the register.
            TDataAux dataBase;
            DefineConexao(dataBase, &xCon, &xXml);
            const int idEquipamento = dataBase.IdEquipamentoAgendamento(FEquipamento.IdEquipamento);
            // A failed query and an empty result end the phase in the same way, with one line and
            // no attempt recorded.
            if (!Consulta(CdsExecAgendamento, QryExecAgendamento, SqlTarefaPendente(idEquipamento, FHoraExecucao)) ||
                CdsExecAgendamento.IsEmpty()) {
                AdicionaLog("-Nenhuma tarefa pendente para execução;");
                return;
            }
            AdicionaLog("-Identificador da tarefa = " + CdsExecAgendamento.FieldByName("ID_AGENDAMENTO").AsString() + ";");
        } else if (!Consulta(CdsExecAgendamento, QryExecAgendamento,
                             "SELECT * FROM VIEW_GRID_AGENDAMENTO WHERE ID_AGENDAMENTO = " + std::to_string(FIdTarefa) + "; ") ||
                   CdsExecAgendamento.IsEmpty()) {
            AdicionaLog("-Nenhum agendamento encontrado para esta tarefa;");
            return;
        }

        // Both branches leave exactly one schedule row current in CdsExecAgendamento, and the rest
        // of the lambda reads only that row.
        const int idAgendamento = CdsExecAgendamento.FieldByName("ID_AGENDAMENTO").AsInteger();
        // A failed parameter query is logged by Consulta; the task then runs without parameters.
        Consulta(CdsAgendParametro, QryAgendParametro,
                 "SELECT * FROM TAREFA_AGENDAMENTO_PARAMETRO WHERE ID_AGENDAMENTO = " + std::to_string(idAgendamento) + "; ");

        AdicionaLog("-Prepara: Dados da tarefa;");
        auto tarefa = std::make_unique<TTarefa>();
        const std::string tipoTarefa = CdsExecAgendamento.FieldByName("TIPO_TAREFA").AsString();
        tarefa->Id = CdsExecAgendamento.FieldByName("ID_TAREFA").AsInteger();
        tarefa->TpTarefa = StrToTipoTarefa(tipoTarefa);
        tarefa->Nome = CdsExecAgendamento.FieldByName("TAREFA").AsString();
        AdicionaLog("-FTarefa.Id = " + std::to_string(tarefa->Id) + ";");
        // The converted value is logged next to the text it came from, so a text that
        // StrToTipoTarefa does not recognise shows up as a mismatch in the log.
        AdicionaLog("-FTarefa.TpTarefa = " + Ordinal(tarefa->TpTarefa, tipoTarefa) + ";");
        AdicionaLog("-FTarefa.Nome = " + tarefa->Nome + ";");

        AdicionaLog("-Prepara: Dados do agendamento;");
        TAgendamento& agendamento = tarefa->Agendamento;
        const std::string tipo = CdsExecAgendamento.FieldByName("TIPO").AsString();
        const std::string comando = CdsExecAgendamento.FieldByName("COMANDO").AsString();
        agendamento.Id = idAgendamento;
        agendamento.TpAgendamento = StrToTipoAgendamento(tipo);
        agendamento.Comando = StrToComando(comando);
        agendamento.Descricao = CdsExecAgendamento.FieldByName("DESCRICAO").AsString();
        agendamento.Agendamento = CdsExecAgendamento.FieldByName("AGENDAMENTO").AsDateTime();
        agendamento.Tentativas = CdsExecAgendamento.FieldByName("TENTATIVAS").AsInteger();
        AdicionaLog("-FTarefa.Agendamento.Id = " + std::to_string(agendamento.Id) + ";");
        AdicionaLog("-FTarefa.Agendamento.TpAgendamento = " + Ordinal(agendamento.TpAgendamento, tipo) + ";");
        AdicionaLog("-FTarefa.Agendamento.Comando = " + Ordinal(agendamento.Comando, comando) + ";");
        AdicionaLog("-FTarefa.Agendamento.Descricao = " + agendamento.Descricao + ";");
        AdicionaLog("-FTarefa.Agendamento.Agendamento = " + FormatDateTime(kFormatoHoraLog, agendamento.Agendamento) + ";");
        AdicionaLog("-FTarefa.Agendamento.Tentativas = " + std::to_string(agendamento.Tentativas) + ";");

        // Parameters are read only while the dataset is active, so the task may carry none.
        if (CdsAgendParametro.Active()) {
            for (CdsAgendParametro.First(); !CdsAgendParametro.Eof(); CdsAgendParametro.Next()) {
                TAgendamento::TParametro parametro;
                parametro.Nome = CdsAgendParametro.FieldByName("NOME").AsString();
                // A row whose name is blank after trimming is neither logged nor passed to the
                // task.
                if (platform::Trim(parametro.Nome).empty()) continue;
                parametro.vString = CdsAgendParametro.FieldByName("VSTRING").AsString();
                parametro.vFloat = CdsAgendParametro.FieldByName("VFLOAT").AsFloat();
                parametro.vInteger = CdsAgendParametro.FieldByName("VINTEGER").AsInteger();
                parametro.vDate = CdsAgendParametro.FieldByName("VDATE").AsDateTime();
                parametro.vTime = CdsAgendParametro.FieldByName("VTIME").AsDateTime();
                parametro.vDateTime = CdsAgendParametro.FieldByName("VDATETIME").AsDateTime();
                AdicionaLog("-FParametro.Nome = " + parametro.Nome + ";");
                AdicionaLog("-FParametro.vString = " + parametro.vString + ";");
                AdicionaLog("-FParametro.vFloat = " + platform::FloatToStr(parametro.vFloat) + ";");
                AdicionaLog("-FParametro.vInteger = " + std::to_string(parametro.vInteger) + ";");
                AdicionaLog("-FParametro.vDate = " + FormatDateTime("dd/MM/yyyy", parametro.vDate) + ";");
                AdicionaLog("-FParametro.vTime = " + FormatDateTime("hh:mm:ss.zzz", parametro.vTime) + ";");
                AdicionaLog("-FParametro.vDateTime = " + FormatDateTime(kFormatoHoraLog, parametro.vDateTime) + ";");
                // The move comes after the logging lines because they read parametro's fields.
                agendamento.AdicionaParametro(std::move(parametro));
            }
        }

        AdicionaLog("-Executa: Tarefa agendada;");
        AdicionaLog("-Tarefa = " + TipoTarefaToStr(tarefa->TpTarefa) + ";");
        auto dataTarefa = std::make_unique<TDataTarefa>();
        // The task module works on the service's own four connections and does not open its own.
        dataTarefa->PreparaModulo(&FConDADOS, &FConXML, &xCon, &xXml);
        // Only a registration task is run. Another type can arrive only through an explicit
        // FIdTarefa, because the pending query selects the registration type alone; such a
        // schedule is left untouched, with no attempt row.
        if (tarefa->TpTarefa == ttaRegistro) {
            dataTarefa->ExecutaAgendamentoRegistro(*tarefa);
            // The task module is freed before the task it used. The OK line means only that the
            // call returned without an exception: its boolean result is not consulted here.
            dataTarefa.reset();
            tarefa.reset();
            AdicionaLog("-ExecutaTarefa = OK;");
        } else {
            AdicionaLog("-Tipo de tarefa dirente do esperado;");
        }
    };

    // The entry and exit lines bracket every path of the lambda, including its early returns and a
    // caught exception.
    AdicionaLog("BrelixRegistro.ExecutaTarefa:");
    try {
        executa();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("BrelixRegistro.ExecutaTarefa;");
}

} // namespace UnitPrincipal
