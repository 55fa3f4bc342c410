#include "maintenance/UnitDataClientBrelixID.h"

#include <stdexcept>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/Text.h"

namespace {

// The connect and the read time-out, unless Config.ini names others.
constexpr int kTempoLimitePadraoMs = 10000;
constexpr const char* kTipoConteudo = "application/json; charset = \"UTF-8\"";

// The journal key goes into the body in place of the envelope's first "IdcRequisicao": 0.
std::string ComChave(std::string FBody, int FId) {
    const std::string marcador = "\"IdcRequisicao\": 0";
    if (const auto at = FBody.find(marcador); at != std::string::npos)
        FBody.replace(at, marcador.size(), "\"IdcRequisicao\": " + std::to_string(FId));
    return FBody;
}

bool CodigoExecutado(const std::string& FCodigo) { return FCodigo == "006" || FCodigo == "008"; }

} // namespace

TDataClientBrelixID::TDataClientBrelixID() : TDataModulo("DataClientBrelixID") {}

bool TDataClientBrelixID::EnviaComando(TApiWeb::TComando FComando, const std::string& FConteudo,
                                       std::string& FResposta) {
    bool resultado = false;
    AdicionaLog("EnviaComando:");
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        AdicionaLog("-Comando = " + TApiWeb::ComandoToStr(FComando) + ";");
        AdicionaLog("-Prepara: Dados do emitente;");
        const TAux::TPessoa empresa = FDataBase->PessoaFromId(1);
        if (empresa.Identificador > 0) {
            AdicionaLog("-Prepara: Api;");
            TApiWeb api;
            api.FApi = TApiWeb::apiBrelixWeb;
            api.FVersao = VersaoEmExecucao();
            api.FToken = FDataBase->ApiWebTokenFromPessoa(1);
            api.FCNPJ = OnlyNumber(empresa.CNPJCPF);
            api.FUrlBase = TDataAux::FApiUrl();
            api.FComando = FComando;
            api.FConteudo = FConteudo;

            AdicionaLog("-Prepara: Conteudo;");
            api.FRequestJson = api.Envelope();
            AdicionaLog("-Executa: Envio da requisição;");
            if (!ApiWebClientHttpTransmiteRequisicao(api, api.FUrlBase + api.FUrlFuncao, api.FRequestJson, 1)) {
                AdicionaLog("-Não foi possível transmitir a requisição;");
            } else {
                FResposta = api.FResponseJson;
                AdicionaLog("-Verifica resposta;");
                if (!CodigoExecutado(api.FConteudoResposta.FCodigo)) {
                    AdicionaLog("-Comando não executado;");
                } else {
                    AdicionaLog("-EnviaComando = OK;");
                    resultado = true;
                }
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog("=Erro: " + MascaraSegredos(e.what()) + ";");
    }
    AdicionaLog("EnviaComando;");
    return resultado;
}

bool TDataClientBrelixID::ApiWebClientHttpTransmiteRequisicao(TApiWeb& FApiWeb, const std::string& FURL,
                                                              const std::string& FBody, int FMetodo) {
    bool resultado = false;
    AdicionaLog("ApiWebClientHttpTransmiteRequisicao:");
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        AdicionaLog("-Prepara: Conteúdo da requisição;");
        const int id = FDataBase->NovoID("GEN_ID_WEBREQUISICAO", 1);
        FApiWeb.FIdcRequisicao = id;
        const std::string corpo = ComChave(FBody, id);
        const std::string conteudo = JsonTratado(corpo);
        const std::string chave = std::to_string(id);
        const std::string urlMascarada = MascaraSegredos(FURL);

        AdicionaLog("-Registra: Dados da requisição;");
        AdicionaLog("-Idc da requisição = " + chave + ";");
        FDataBase->ExecutaAux("INSERT INTO WEB_REQUISICAO (ID_WEBREQUISICAO, METODO, URL) VALUES (" + chave + ", " +
                              std::to_string(FMetodo) + ", " + QuotedStr(urlMascarada) + "); ");
        FDataBase->ExecutaAuxTexto("INSERT INTO WEB_REQUISICAO_CONTEUDO (ID_WEBREQUISICAO, CONTEUDO) VALUES (" + chave +
                                       ",:CONTEUDO); ",
                                   "CONTEUDO", MascaraSegredos(corpo));
        AdicionaLog("-URL = " + urlMascarada + ";");

        AdicionaLog("-Prepara: Componente de envio;");
        TIdHTTP cliente;
        cliente.Request.method = "POST";
        cliente.Request.url = FURL;
        cliente.Request.headers = {{"Content-Type", kTipoConteudo}};
        // The read time-out is silence, not the whole answer; the request's deadline
        // bounds a peer that trickles (platform/HttpClient.h).
        const int tempoLimite = TempoLimiteIni("API_WEB", kTempoLimitePadraoMs);
        cliente.Request.connectTimeoutMs = tempoLimite;
        cliente.Request.idleTimeoutMs = tempoLimite;
        cliente.Request.body = conteudo;

        AdicionaLog("-Transmite: Requisição http;");
        const platform::HttpResponse resposta = platform::SendHttp(cliente.Request);
        cliente.ResponseCode = resposta.status;
        cliente.ResponseText = resposta.statusLine;
        // As the suite's HTTP client does, an error status arrives as an exception.
        if (resposta.status >= 400) throw std::runtime_error(resposta.statusLine);
        FApiWeb.FResponseJson = resposta.body;
        AdicionaLog("-Retorno = " + std::to_string(cliente.ResponseCode) + " - " + cliente.ResponseText + ";");

        if (cliente.ResponseCode < 200 || cliente.ResponseCode >= 300) {
            AdicionaLog("=Requisição não processada;");
        } else {
            AdicionaLog("-Verifica: Resposta da requisição http;");
            if (!ApiWebClientHttpRecebeResposta(FApiWeb, cliente, id)) AdicionaLog("=Erro ao receber resposta da requisição;");
            else resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog("=Erro: " + MascaraSegredos(e.what()) + ";");
    }
    AdicionaLog("ApiWebClientHttpTransmiteRequisicao;");
    return resultado;
}

bool TDataClientBrelixID::ApiWebClientHttpRecebeResposta(TApiWeb& FApiWeb, const TIdHTTP& FIdHTTP,
                                                         int FIdcRequisicao) {
    bool resultado = false;
    AdicionaLog("ApiWebClientHttpRecebeResposta:");
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        const std::string chave = std::to_string(FIdcRequisicao);
        AdicionaLog("-Idc da requisição = " + chave + ";");
        AdicionaLog("-Verifica: Conteudo da resposta;");
        try {
            FApiWeb.FConteudoResposta.FromJson(FApiWeb.FResponseJson);
            FApiWeb.FIdwRequisicao = FApiWeb.FConteudoResposta.FIdwRequisicao;
            resultado = true;
        } catch (const std::exception& e) {
            AdicionaLog("=Erro: " + MascaraSegredos(e.what()) + ";");
        }

        AdicionaLog("-Exibe: Mensagem de retorno do servidor;");
        const TConteudoResposta& resposta = FApiWeb.FConteudoResposta;
        if (platform::Trim(resposta.FCodigo).empty()) {
            AdicionaLog("=Resposta não informada;");
        } else {
            const std::string idw = std::to_string(FApiWeb.FIdwRequisicao);
            AdicionaLog("-Retorno = " + resposta.FCodigo + " - " + resposta.FMensagem + ";");
            AdicionaLog("=Registra dados da resposta;");
            AdicionaLog("-Idw da requisição = " + idw + ";");
            FDataBase->ExecutaAux("INSERT INTO WEB_RESPOSTA (ID_WEBREQUISICAO, IDW_RESPOSTA, CODIGO, RESPOSTA) VALUES (" +
                                  chave + ", " + idw + ", " + QuotedStr(std::to_string(FIdHTTP.ResponseCode)) + ", " +
                                  QuotedStr(MascaraSegredos(FIdHTTP.ResponseText)) + "); ");
            FDataBase->ExecutaAuxTexto("INSERT INTO WEB_RESPOSTA_CONTEUDO (ID_WEBREQUISICAO, CONTEUDO) VALUES (" + chave +
                                           ",:CONTEUDO); ",
                                       "CONTEUDO", MascaraSegredos(FApiWeb.FResponseJson));
        }
    } catch (const std::exception& e) {
        AdicionaLog("=Erro: " + MascaraSegredos(e.what()) + ";");
    }
    AdicionaLog("ApiWebClientHttpRecebeResposta;");
    return resultado;
}
