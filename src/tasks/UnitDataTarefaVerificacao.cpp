// The steps every schedule creator shares: entry and exit lines, switches, the machine
// condition and the day markers.
#include "tasks/UnitDataTarefa.h"

#include <exception>

#include "foundation/uAuxVCL.h"

using platform::FormatDateTime;
using platform::TDateTime;

bool TDataTarefa::Verificacao(std::string_view FNome, const std::function<bool()>& FCorpo, bool FLinhaOk) {
    const std::string nome(FNome);
    AdicionaLog(nome + ":");
    bool resultado = false;
    try {
        resultado = FCorpo();
        if (resultado && FLinhaOk) AdicionaLog("-" + nome + " = OK;");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
        resultado = false;
    }
    AdicionaLog(nome + ";");
    return resultado;
}

bool TDataTarefa::ParametroIgual(const std::string& FChave, int FPadrao, int FAtivo) {
    return FDataBase->Parametro(FChave, FPadrao).AsInteger() == FAtivo;
}

bool TDataTarefa::ChaveAtiva(const std::string& FChave, int FPadrao, int FAtivo, std::string_view FPrefixo) {
    AdicionaLog("-Verifica: Parâmetro;");
    if (ParametroIgual(FChave, FPadrao, FAtivo)) return true;
    AdicionaLog(std::string(FPrefixo) + "Verificação da tarefa desativada;");
    return false;
}

bool TDataTarefa::EquipamentoCentral(std::string_view FPrefixo) {
    AdicionaLog("-Verifica: Equipamento;");
    if (FDataBase->FEquipamento.Servidor) return true;
    AdicionaLog(std::string(FPrefixo) + "Verificação executada somente pelo equipamento central;");
    return false;
}

bool TDataTarefa::MarcadorExiste(const std::string& FMarcador) { return FDataBase->Registro(FMarcador, false); }

bool TDataTarefa::SemVerificacaoNoDia(const std::string& FMarcador) {
    AdicionaLog("-Verifica registro de tarefa para o dia;");
    if (!MarcadorExiste(FMarcador)) return true;
    AdicionaLog("-Verificação de tarefa já executada para o dia;");
    return false;
}

void TDataTarefa::RegistraVerificacao(const std::string& FMarcador) {
    AdicionaLog("-Registra verificação;");
    // A marker that could not be written is logged by ExecutaAux; the creator has done its work.
    FDataBase->ExecutaAux("INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES (" + QuotedStr(FMarcador) + "); ");
}

bool TDataTarefa::RegistraAgendamentoEquipamento(int& FIdAgendamento, TTipoTarefa FTipoTarefa,
                                                 TTipoAgendamento FTipoAgendamento, TComando FComando,
                                                 TDateTime FAgendamento, const TEscreveParametros& FParametros) {
    return RegistraAgendamentoComParametros(FIdAgendamento, IdEquipamentoAgendamento(), FTipoTarefa, FTipoAgendamento,
                                            FComando, FAgendamento, TDateTime{}, FParametros);
}
