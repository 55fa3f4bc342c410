// The file-update task: its daily schedules of version checks, installations and log
// cleaning, and the executors that run them on the file module.
#include "tasks/UnitDataTarefa.h"

#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataArquivo.h"

using platform::FormatDateTime;

namespace {

bool LimpaLog(TDataArquivo& FArquivo, const TAgendamento&) { return FArquivo.ComandoExecutaLimpezaLog(); }

const TExecutor<TDataArquivo> kExecutorArquivo{
    .Roteiro = {.Nome = "DataTarefa.ExecutaAgendamentoArquivo",
                .LinhaExecuta = "-Executa: Comando definido;",
                .PrefixoComando = "-Comando =",
                .LinhaVerifica = "-Verifica: Conclusão;"},
    .Comandos = {
        {cmdArquivoVerificar,
         [](TDataArquivo& FArquivo, const TAgendamento& FAgendamento) {
             return FArquivo.ComandoVerificaAtualizacaoArquivo(FAgendamento.ParametroPeloNome("ARQUIVO").vString,
                                                               FAgendamento.ParametroPeloNome("VERSAO").vString);
         }},
        {cmdArquivoBaixar,
         [](TDataArquivo& FArquivo, const TAgendamento& FAgendamento) {
             return FArquivo.ComandoExecutaDownloadArquivo(FAgendamento.ParametroPeloNome("ARQUIVO").vString,
                                                           FAgendamento.ParametroPeloNome("URL").vString, {});
         }},
        {cmdArquivoInstalar,
         [](TDataArquivo& FArquivo, const TAgendamento& FAgendamento) {
             bool finalizar = false;  // nothing here acts on it
             return FArquivo.ComandoExecutaInstalacaoArquivo(FAgendamento.ParametroPeloNome("ARQUIVO").vString,
                                                             FAgendamento.ParametroPeloNome("VERSAO").vString, finalizar);
         }},
        {cmdArquivoLimparLog, LimpaLog},
    },
};

const TExecutor<TDataArquivo> kExecutorLog{
    .Roteiro = {.Nome = "ExecutaAgendamentoLog",
                .LinhaExecuta = {},
                .PrefixoComando = "-Comando =",
                .PrefixoRecusa = "=",
                .LinhaVerifica = {},
                .LinhaRegistra = {}},
    .Comandos = {{cmdArquivoLimparLog, LimpaLog}},
};

} // namespace

bool TDataTarefa::VerificaTarefasArquivo() {
    return Verificacao("DataTarefa.VerificaTarefasArquivo", [this] {
        if (!ChaveAtiva("TarefaAtualizacaoSistemaVerificar", 1, 1, "-")) return false;
        const platform::TDateTime agora = platform::Now();
        const std::string hoje = CondicaoDia(agora);
        int idAgendamento = 0;
        const auto registra = [&](TComando FComando, const std::string& FArquivo, const std::string& FVersao) {
            return RegistraAgendamentoEquipamento(idAgendamento, ttaArquivo, tagDiario, FComando, {}, [&](int FId) {
                return RegistraAgendamentoParametroString(FId, "ARQUIVO", FArquivo) &&
                       RegistraAgendamentoParametroString(FId, "VERSAO", FVersao);
            });
        };

        AdicionaLog("-Verifica: Atualização de arquivo(s);");
        for (const std::string& arquivo : TAux::FExecList) {
            AdicionaLog("-Arquivo = " + arquivo + ";");
            AdicionaLog("-Versão execução = " + VersaoExe(PastaExec() + arquivo, true) + ";");
            if (!AgendamentoExistente(ttaArquivo, cmdArquivoVerificar, tagDiario,
                                      hoje + CondicaoParametroTexto("ARQUIVO", arquivo), false) &&
                !registra(cmdArquivoVerificar, arquivo, ""))
                return false;
        }

        AdicionaLog("-Verifica: Instalação de arquivo(s);");
        for (const std::string& arquivo : TAux::FExecList) {
            // Versions of files in their four parts; the register holds the suite's record.
            const std::string execucao = VersaoExe(PastaExec() + arquivo, false);
            const std::string download = VersaoExe(PastaExecTempDownload() + arquivo, false);
            std::string registro;
            if (FDataBase->ConsultaAux("SELECT VERSAO FROM SISTEMA_ARQUIVOS WHERE ARQUIVO LIKE " + QuotedStr(arquivo) +
                                       ";") &&
                !FDataBase->qryAux.IsEmpty())
                registro = FDataBase->qryAux.FieldByName("VERSAO").AsString();
            AdicionaLog("-Arquivo = " + arquivo + ";");
            AdicionaLog("-Versão execução = " + OnlyNumber(execucao) + ";");
            AdicionaLog("-Versão download = " + OnlyNumber(download) + ";");
            AdicionaLog("-Versão registro = " + registro + ";");
            if (ComparaVersao(execucao, download) >= 0 && ComparaVersao(execucao, registro) >= 0) {
                AdicionaLog("-Instalação não necessária para o arquivo = " + arquivo + ";");
                continue;
            }
            // Written in the suite's record form, as the installation and the register expect it.
            const std::string versao = ComparaVersao(registro, download) > 0 ? registro : OnlyNumber(download);
            if (!AgendamentoExistente(ttaArquivo, cmdArquivoInstalar, tagDiario,
                                      hoje + CondicaoParametroTexto("ARQUIVO", arquivo), false) &&
                !registra(cmdArquivoInstalar, arquivo, versao))
                return false;
        }

        AdicionaLog("-Verifica: Limpeza de log diária;");
        AdicionaLog("-Dia = " + FormatDateTime("dd/MM/yyyy", agora) + ";");
        return AgendamentoExistente(ttaArquivo, cmdArquivoLimparLog, tagDiario, hoje, true) ||
               RegistraAgendamentoEquipamento(idAgendamento, ttaArquivo, tagDiario, cmdArquivoLimparLog, agora);
    });
}

bool TDataTarefa::ExecutaAgendamentoArquivo(TTarefa& FTarefa) { return ExecutaAgendamento(kExecutorArquivo, FTarefa); }

bool TDataTarefa::ExecutaAgendamentoLog(TTarefa& FTarefa) { return ExecutaAgendamento(kExecutorLog, FTarefa); }
