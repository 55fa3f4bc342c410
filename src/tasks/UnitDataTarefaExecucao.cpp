// The frame every executor runs: the schedule's lines, the command, the execution mark
// and the attempt row.
#include "tasks/UnitDataTarefa.h"

#include <exception>

#include "foundation/uAuxVCL.h"

using platform::FormatDateTime;

bool TDataTarefa::ExecutaRoteiro(const TRoteiroExecutor& FRoteiro, TTarefa& FTarefa, const TExecutaComando& FComando) {
    const std::string nome(FRoteiro.Nome);
    const std::string recusa(FRoteiro.PrefixoRecusa);
    const auto linha = [](std::string_view FLinha) {
        if (!FLinha.empty()) AdicionaLog(FLinha);
    };
    const TAgendamento& agendamento = FTarefa.Agendamento;
    bool tentativa = true;

    const auto executa = [&]() -> bool {
        if (FRoteiro.SomenteServidorWeb) {
            AdicionaLog("-Verifica: Equipamento;");
            if (!FDataBase->FEquipamento.ServidorWeb) {
                AdicionaLog("-Equipamento não programado para esta função;");
                return false;
            }
        }
        AdicionaLog("-Identificador do agendamento = " + std::to_string(agendamento.Id) + ";");
        AdicionaLog("-Agendada para = " + FormatDateTime("dd/MM/yyyy hh:mm", agendamento.Agendamento) + ";");
        // A schedule runs once: handed over again after its execution mark, its work stands
        // done (True) and is not repeated, and no attempt is recorded, as none was made.
        if (!FDataBase->ConsultaAux("SELECT EXECUCAO FROM TAREFA_AGENDAMENTO WHERE ID_AGENDAMENTO = " +
                                    std::to_string(agendamento.Id) + "; ")) {
            AdicionaLog(recusa + "Execução anterior não verificada. Tarefa não executada;");
            return false;
        }
        if (!FDataBase->qryAux.IsEmpty() && !FDataBase->qryAux.Fields(0).IsNull()) {
            AdicionaLog(recusa + "Agendamento já executado em " +
                        FormatDateTime("dd/MM/yyyy hh:mm", FDataBase->qryAux.Fields(0).AsDateTime()) +
                        ". Tarefa não executada;");
            tentativa = false;
            return true;
        }
        linha(FRoteiro.LinhaExecuta);
        AdicionaLog(std::string(FRoteiro.PrefixoComando) + ComandoToStr(agendamento.Comando) + ";");
        switch (FComando(agendamento)) {
        case TResultadoComando::Recusado:
            AdicionaLog(recusa + "Comando não configurado. Tarefa não executada;");
            return false;
        case TResultadoComando::NaoPreparado:
            // The worker logged why; a worker that is not ready must not run the command.
            AdicionaLog(recusa + "Módulo não preparado. Tarefa não executada;");
            return false;
        case TResultadoComando::Falhou:
            return false;
        case TResultadoComando::Executado:
            break;
        }
        linha(FRoteiro.LinhaVerifica);
        if (agendamento.Erro) {
            AdicionaLog("-Erro ao executar tarefa agendada: " + agendamento.ErroMensagem + ";");
            return false;
        }
        linha(FRoteiro.LinhaRegistra);
        FDataBase->ExecutaAux("UPDATE TAREFA_AGENDAMENTO SET EXECUCAO = CURRENT_TIMESTAMP WHERE ID_AGENDAMENTO = " +
                              std::to_string(agendamento.Id) + "; ");
        AdicionaLog(FRoteiro.LinhaSucesso.empty() ? "-" + nome + " = OK;" : std::string(FRoteiro.LinhaSucesso));
        return true;
    };

    AdicionaLog(nome + ":");
    bool resultado = false;
    try {
        // Every run of a pending schedule leaves its attempt row, after the execution mark,
        // refusals and failures included: the retry rule spaces a schedule's runs out by
        // its attempts only, so a schedule without them would be taken again at every phase.
        try {
            resultado = executa();
        } catch (...) {
            AdicionarTentativaExecucao(FTarefa);
            throw;
        }
        if (tentativa) AdicionarTentativaExecucao(FTarefa);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
        resultado = false;
    }
    AdicionaLog(nome + ";");
    return resultado;
}
