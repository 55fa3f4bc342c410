// The WhatsApp task: sending the pending messages and the number check, and the sending
// schedule's creator.
#include "tasks/UnitDataTarefa.h"

#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataClientWhatsapp.h"

namespace {

const TExecutor<TDataClientWhatsapp> kExecutorWhatsapp{
    .Roteiro = {.Nome = "ExecutaAgendamentoWhatsapp", .LinhaExecuta = "-Executa: Comando definido;",
                .PrefixoComando = "-Comando =", .PrefixoRecusa = "="},
    .Comandos = {
        {cmdApiWhatsappEnviarMensagem,
         [](TDataClientWhatsapp& FModulo, const TAgendamento&) { return FModulo.ComandoEnviaMensagensPendentes(false); }},
        {cmdApiWhatsappChecarNumero,
         [](TDataClientWhatsapp& FModulo, const TAgendamento& FAgendamento) {
             return FModulo.ComandoChecaNumeros(FAgendamento.ParametroPeloNome("LISTA").vString);
         }},
    },
};

} // namespace

bool TDataTarefa::ExecutaAgendamentoWhatsapp(TTarefa& FTarefa) { return ExecutaAgendamento(kExecutorWhatsapp, FTarefa); }

bool TDataTarefa::VerificaTarefasWhatsapp() {
    return Verificacao("VerificaTarefasWhatsapp", [this] {
        if (!ChaveAtiva("TarefaWhatsappVerificar", 1, 1, "=") || !EquipamentoCentral("=")) return false;

        AdicionaLog("-Verifica: Whatsapp configurado;");
        TAux::TApi api = TAux::apiNenhuma;
        {
            TDataClientWhatsapp whatsapp;
            if (!whatsapp.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                                        QryXmlDB.GetConnection()))
                return false;  // the module logged why
            api = whatsapp.WhatsappApiConfigurada(1);
        }
        if (api == TAux::apiNenhuma) return false;

        AdicionaLog("-Verifica: Registro de mensagens não enviadas;");
        if (!ConsultaMensagensPendentes(*FDataBase)) return false;
        if (FDataBase->qryAux.IsEmpty()) {
            AdicionaLog("=Nenhum registro de mensagen(s) não enviada(s);");
            return false;
        }

        AdicionaLog("-Verifica: Agendamento já efetuado;");
        if (AgendamentoExistente(ttaApiWhatsapp, cmdApiWhatsappEnviarMensagem, tagUnico,
                                 CondicaoDia(platform::Now()) + "AND   (EXECUCAO IS NULL) ", false, "="))
            return true;
        int idAgendamento = 0;
        return RegistraAgendamentoEquipamento(idAgendamento, ttaApiWhatsapp, tagUnico, cmdApiWhatsappEnviarMensagem,
                                              platform::TDateTime{});
    });
}
