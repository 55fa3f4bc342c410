// The data-registration task: its daily schedule and its executor.
#include "tasks/UnitDataTarefa.h"

#include <exception>
#include <memory>

#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataClientBrelixDW.h"

using platform::FormatDateTime;

namespace {

// Parameter store: 1 lets the verification phase create the day's schedule.
constexpr const char* kChaveVerificacao = "TarefaRegistroVerificacao";
// Marker store: this word followed by a day ("yyyyMMdd") switches that day's creation off.
constexpr const char* kMarcadorDia = "TarefaRegistroDia";

} // namespace

bool TDataTarefa::VerificaTarefasRegistro() {
    const auto verifica = [this]() -> bool {
        AdicionaLog("-Verifica: Parâmetro;");
        if (FDataBase->Parametro(kChaveVerificacao, 1).AsInteger() != 1) {
            AdicionaLog("-Verificação da tarefa desativada;");
            return false;
        }
        AdicionaLog("-Verifica: Equipamento;");
        if (!FDataBase->FEquipamento.Servidor) {
            AdicionaLog("-Verificação executada somente pelo equipamento central;");
            return false;
        }
        // The scheduler's day is the program's clock, the same clock that sets the
        // schedule's time and that the execution step compares against.
        const platform::TDateTime agora = platform::Now();
        AdicionaLog("-Verifica: Registro de tarefa para o dia;");
        if (FDataBase->Registro(kMarcadorDia + FormatDateTime("yyyyMMdd", agora), false)) {
            AdicionaLog("-Verificação de tarefa já executada para o dia;");
            return false;
        }
        AdicionaLog("-Verifica: Checagem de telefone(s) diária;");
        AdicionaLog("-Dia = " + FormatDateTime("dd/MM/yyyy", agora) + ";");
        // Looking under the id RegistraAgendamento files it under keeps it one schedule a day.
        const int idEquipamento = FDataBase->IdEquipamentoAgendamento(FDataBase->FEquipamento.IdEquipamento);
        db::SQLQuery& qryAux = FDataBase->qryAux;
        if (FDataBase->ConsultaAux(
                "SELECT agd.ID_AGENDAMENTO, AGENDAMENTO FROM TAREFA_AGENDAMENTO agd LEFT JOIN TAREFA tar ON "
                "tar.ID_TAREFA = agd.ID_TAREFA WHERE (agd.ID_EQUIPAMENTO = " + std::to_string(idEquipamento) + ") " +
                "AND   (tar.TIPO = " + QuotedStr(TipoTarefaToStr(ttaRegistro)) + ") " +
                "AND   (agd.COMANDO = " + QuotedStr(ComandoToStr(cmdRegistroRegistrarNumero)) + ") " +
                "AND   (agd.TIPO = " + QuotedStr(TipoAgendamentoToStr(tagDiario)) + ") " +
                "AND   (CAST(agd.AGENDAMENTO AS DATE) = " + QuotedStr(FormatDateTime("dd.MM.yyyy", agora)) + "); ") &&
            !qryAux.IsEmpty()) {
            const platform::TDateTime agendamento = qryAux.FieldByName("AGENDAMENTO").AsDateTime();
            AdicionaLog("-Agendamento já existente;");
            AdicionaLog("-Identificador do agendamento = " + qryAux.FieldByName("ID_AGENDAMENTO").AsString() + ";");
            AdicionaLog("-Diário: " + FormatDateTime("dd/MM/yyyy", agendamento) + " às " +
                        FormatDateTime("hh:mm", agendamento) + " (existente);");
        } else {
            int idAgendamento = 0;
            if (!RegistraAgendamento(idAgendamento, idEquipamento, ttaRegistro, tagDiario, cmdRegistroRegistrarNumero,
                                     agora, platform::TDateTime{}))
                return false;
        }
        AdicionaLog("-DataTarefa.VerificaTarefasRegistro = OK;");
        return true;
    };

    AdicionaLog("DataTarefa.VerificaTarefasRegistro:");
    bool resultado = false;
    try {
        resultado = verifica();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataTarefa.VerificaTarefasRegistro;");
    return resultado;
}

bool TDataTarefa::ExecutaAgendamentoRegistro(TTarefa& FTarefa) {
    AdicionaLog("DataTarefa.ExecutaAgendamentoRegistro:");
    bool resultado = false;
    bool tentativa = false;
    try {
        try {
            AdicionaLog("-Identificador do agendamento = " + std::to_string(FTarefa.Agendamento.Id) + ";");
            AdicionaLog("-Agendada para = " + FormatDateTime("dd/MM/yyyy hh:mm", FTarefa.Agendamento.Agendamento) + ";");
            AdicionaLog("-Executa: comando definido;");
            tentativa = true;
            AdicionaLog("-Comando = " + ComandoToStr(FTarefa.Agendamento.Comando) + ";");
            bool executado = false;
            if (FTarefa.Agendamento.Comando == cmdRegistroRegistrarNumero) {
                TDataClientBrelixDW cliente;
                cliente.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                                      QryXmlDB.GetConnection());
                executado = cliente.OnePostTelefone();
            } else {
                AdicionaLog("-Comando não configurado. Tarefa não executada;");
                tentativa = false;
            }
            if (executado) {
                AdicionaLog("-Verifica: Erro;");
                if (!FTarefa.Agendamento.Erro) {
                    AdicionaLog("-Registra: Execução;");
                    FDataBase->ExecutaAux("UPDATE TAREFA_AGENDAMENTO SET EXECUCAO = CURRENT_TIMESTAMP WHERE ID_AGENDAMENTO = " +
                                          std::to_string(FTarefa.Agendamento.Id) + "; ");
                    resultado = true;
                    AdicionaLog("-DataTarefa.ExecutaAgendamentoRegistro = OK;");
                } else {
                    AdicionaLog("-Erro ao executar tarefa agendada: " + FTarefa.Agendamento.ErroMensagem + ";");
                }
            }
        } catch (...) {
            if (tentativa) AdicionarTentativaExecucao(FTarefa);
            throw;
        }
        if (tentativa) AdicionarTentativaExecucao(FTarefa);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
        resultado = false;
    }
    AdicionaLog("DataTarefa.ExecutaAgendamentoRegistro;");
    return resultado;
}
