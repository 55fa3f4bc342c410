// The daily greeting: tomorrow's schedule on the vendor's web-server machine, and its
// message.
#include "tasks/UnitDataTarefa.h"

#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataClientWhatsapp.h"
#include "platform/Text.h"

using platform::FormatDateTime;
using platform::TDateTime;

bool TDataTarefa::VerificaTarefasEgg() {
    return Verificacao("VerificaTarefasEgg", [this] {
        if (!ChaveAtiva("TarefaEggVerificar", 0, 1, "-")) return false;
        AdicionaLog("-Verifica: Equipamento;");
        if (!FDataBase->FEquipamento.ServidorWeb) {
            AdicionaLog("-Equipamento não programado para esta função;");
            return false;
        }
        const TDateTime agora = platform::Now();
        const TDateTime amanha = platform::DateOf(platform::IncSecond(agora, 24 * 3600));
        AdicionaLog("-Verifica: Egg 01;");
        AdicionaLog("-Dia = " + FormatDateTime("dd/MM/yyyy", agora) + ";");
        if (AgendamentoExistente(ttaEgg, cmdEggLoveYou, tagDiario, CondicaoDia(amanha), true)) return true;
        int idAgendamento = 0;
        return RegistraAgendamentoEquipamento(idAgendamento, ttaEgg, tagDiario, cmdEggLoveYou,
                                              HoraComandoNoDia(HoraComando(cmdEggLoveYou), amanha));
    });
}

namespace {

// The greeting's text and number are the installation's settings: with either blank,
// nothing is registered, so no built-in number is ever written to.
bool RegistraSaudacao(TDataClientWhatsapp& FModulo, const TAgendamento&) {
    const std::string texto = ParametroIni("WHATSAPP", "SaudacaoTexto", "", false);
    const std::string fone = ParametroIni("WHATSAPP", "SaudacaoFone", "", false);
    if (platform::Trim(texto).empty() || platform::Trim(fone).empty()) {
        AdicionaLog("=Saudação não configurada;");
        return false;
    }
    return FModulo.WhatsappRegistraMensagem(texto, fone);
}

const TExecutor<TDataClientWhatsapp> kExecutorEgg{
    .Roteiro = {.Nome = "DataTarefa.ExecutaAgendamentoEgg", .PrefixoComando = "-Comando =", .PrefixoRecusa = "=",
                .SomenteServidorWeb = true},
    .Comandos = {{cmdEggLoveYou, RegistraSaudacao}},
};

} // namespace

bool TDataTarefa::ExecutaAgendamentoEgg(TTarefa& FTarefa) { return ExecutaAgendamento(kExecutorEgg, FTarefa); }
