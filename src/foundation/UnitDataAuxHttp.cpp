// The HTTP request helper with its journal, and the Internet check.
#include "foundation/UnitDataAux.h"

#include <array>

#include "foundation/uAuxVCL.h"
#include "platform/Internet.h"
#include "platform/MessagePump.h"
#include "platform/Text.h"

namespace {

// The entries follow the order of the THttpMethod values. at() throws std::out_of_range for any
// value from 9 up.
std::string MethodToStr(TAux::THttpMethod FMethod) {
    static constexpr std::array<const char*, 9> nomes{"hmHead",  "hmGet",    "hmPost",    "hmOptions", "hmTrace",
                                                      "hmPut",   "hmDelete", "hmConnect", "hmPatch"};
    return nomes.at(static_cast<std::size_t>(FMethod));
}

std::string Verbo(TAux::THttpMethod FMethod) {
    // This table must stay in the same order as the names in MethodToStr.
    static constexpr std::array<const char*, 9> verbos{"HEAD", "GET",    "POST",    "OPTIONS", "TRACE",
                                                       "PUT",  "DELETE", "CONNECT", "PATCH"};
    return verbos.at(static_cast<std::size_t>(FMethod));
}

} // namespace

bool TDataAux::ExecutaAuxTexto(const std::string& FSQL, const std::string& FParametro, const std::string& FTexto) {
    // The text is bound as a named parameter instead of being spliced into the SQL, so quotes in
    // it need no escaping.
    return ExecutaAuxVinculado(FSQL, {{FParametro, db::Variant(FTexto)}});
}

bool TDataAux::RequisicaoHTTP(TIdHTTP& FIdHTTP, const std::string& FURL, const std::string& FBody,
                              std::string& FResponse, TAux::THttpMethod FMethod, TAux::TApi FApi) {
    // The field stays 0 unless the journal row below is inserted, so callers can tell whether this
    // request was journaled.
    FIdUltimaRequisicao = 0;
    bool resultado = false;
    const std::string urlMascarada = MascaraSegredos(FURL);
    AdicionaLog("RequisicaoHTTP:");
    AdicionaLog("-URL = " + urlMascarada + ";");
    AdicionaLog("-Api = " + ApiToStr(FApi) + ";");
    AdicionaLog("-Method = " + MethodToStr(FMethod) + ";");
    AdicionaLog("-Prepara: Corpo da requisição;");
    try {
        // The request sends the JsonTratado form of the body, while the journal stores FBody
        // passed through MascaraSegredos.
        const std::string conteudo = JsonTratado(FBody);
        // If inserting the journal row fails, the request is still sent, but FIdUltimaRequisicao
        // remains 0.
        const int id = NovoID("GEN_ID_APIREQUISICAO", 1);
        const std::string chave = std::to_string(id);
        AdicionaLog("-Id. da requisição = " + chave + ";");
        if (ExecutaAux("INSERT INTO API_REQUISICAO (ID_APIREQUISICAO, API, METODO, URL) VALUES (" + chave + ", " +
                       std::to_string(static_cast<int>(FApi)) + ", " + std::to_string(static_cast<int>(FMethod)) +
                       ", " + QuotedStr(urlMascarada) + "); "))
            FIdUltimaRequisicao = id;
        // A body that is blank after trimming gets no body row.
        if (!platform::Trim(FBody).empty())
            ExecutaAuxTexto("INSERT INTO API_REQUISICAO_CORPO (ID_APIREQUISICAO, TXT) VALUES (" + chave + ", :TXT); ",
                            "TXT", MascaraSegredos(FBody));

        AdicionaLog("-Transmite: Requisição HTTP;");
        // The client holds the status of this request's answer only: none until it comes.
        FIdHTTP.ResponseCode = 0;
        FIdHTTP.ResponseText.clear();
        if (FMethod == TAux::hmConnect) {
            // There is no tunnel to open: nothing goes out, and a request that was not
            // sent is a failure, whatever an earlier request was answered.
            AdicionaLog("=Requisição não enviada; Método CONNECT não suportado;");
        } else {
            platform::HttpRequest pedido = FIdHTTP.Request;
            pedido.method = Verbo(FMethod);
            pedido.url = FURL;
            // Only POST, PUT and PATCH carry a body. Every other method is sent with an empty one.
            const bool enviaCorpo = FMethod == TAux::hmPost || FMethod == TAux::hmPut || FMethod == TAux::hmPatch;
            pedido.body = enviaCorpo ? conteudo : std::string();
            const platform::HttpResponse resposta = platform::SendHttp(pedido);
            // The status is stored before the exception below, so the caller can still read the
            // failing code from FIdHTTP.
            FIdHTTP.ResponseCode = resposta.status;
            FIdHTTP.ResponseText = resposta.statusLine;
            // As the suite's HTTP client does, an error status arrives as an exception.
            if (resposta.status >= 400) throw std::runtime_error(resposta.statusLine);
            // The caller gets the body for the methods that return one; the journal keeps
            // what this request received, never a body the caller held from before.
            if (FMethod == TAux::hmGet || enviaCorpo) FResponse = resposta.body;
            AdicionaLog("-Retorno = " + std::to_string(FIdHTTP.ResponseCode) + " - " +
                        ValorLog(FIdHTTP.ResponseText) + ";");

            // Only 2xx counts as success. A 1xx or 3xx status is logged as not processed, and the
            // method returns false without a response row.
            if (FIdHTTP.ResponseCode >= 200 && FIdHTTP.ResponseCode <= 299) {
                AdicionaLog("-Registra: Dados do retorno;");
                // The status code is stored as a quoted string, for example '200'. The results of
                // the two journal writes are not checked, so success does not depend on them.
                ExecutaAux("INSERT INTO API_REQUISICAO_RESPOSTA (ID_APIREQUISICAO, CODIGO, RESPOSTA) VALUES (" +
                           chave + ", " + QuotedStr(std::to_string(FIdHTTP.ResponseCode)) + ", " +
                           QuotedStr(MascaraSegredos(FIdHTTP.ResponseText)) + "); ");
                if (!platform::Trim(resposta.body).empty())
                    ExecutaAuxTexto("UPDATE API_REQUISICAO_RESPOSTA SET CORPOTXT = :CORPOTXT WHERE ID_APIREQUISICAO = " +
                                        chave + "; ",
                                    "CORPOTXT", MascaraSegredos(resposta.body));
                AdicionaLog("-RequisicaoHTTP = OK;");
                resultado = true;
            } else {
                AdicionaLog("=Requisição não processada;");
            }
        }
    } catch (const std::exception& e) {
        // Exceptions from the journal, the transport or an error status all end here with a false
        // result.
        AdicionaLog("=Erro: " + ValorLogMascarado(e.what()) + ";");
    }
    AdicionaLog("RequisicaoHTTP;");
    return resultado;
}

bool TDataAux::InternetOK(bool FShowIfFalse) {
    // The result starts as true, so when the check is switched off, the connection is always
    // reported as available.
    bool resultado = true;
    bool verifica = false;
    try {
        // Parametro is called with 1 as its second argument. A value that cannot be converted
        // leaves verifica false, which skips the check.
        verifica = Parametro("VerificaInternet", 1).AsInteger() == 1;
    } catch (const db::ConversionError&) {
        // Any value other than 1 switches the check off.
    }
    if (verifica) resultado = platform::InternetConnected();
    // Even with FShowIfFalse set, failure only adds a log line, and the return value is the same
    // either way.
    if (!resultado && FShowIfFalse) AdicionaLog("-Verifique a conexão de internet.");
    return resultado;
}

// ---- Vendor web API constants ----

std::string TDataAux::FApiUrl() { return ParametroIni("API_WEB", "Url", "", false); }

// The key read from CREDENCIAIS/ApiWebChave is passed through RegistraSegredo before it is
// returned.
std::string TDataAux::FWebKey() { return RegistraSegredo(ParametroIni("CREDENCIAIS", "ApiWebChave", "", false)); }
