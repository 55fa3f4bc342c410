/*
 * Client for the vendor cloud's event services. It declares each event group's parameters, fills
 * the endpoint from the configuration and runs event calls with a uniform log. A call goes through
 * ParametrosEvento, which copies the declared parameters and sets CNPJ and Registro. ExecutaEvento
 * or ExecutaEventoComLinhas then logs the inputs, sends the event and checks transport and error
 * text; the caller checks the server's Result and reads the outputs, mostly through
 * ExecutaEventoComResultado. The phone operations read PESSOA_FONES into a map keyed by a matching
 * form, send the numbers and write each answered number's type back through qryFoneTipo.
 * PreparaModuloComplemento sets host, port and login, so it has to run before any call.
 */
#include "maintenance/UnitDataClientBrelixDW.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <unordered_map>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/Json.h"
#include "platform/Regional.h"

using cloud::Direction;
using cloud::ValueType;

namespace {

// Port used until the preparation, and whenever the configured Porta is missing, not numeric or
// not positive.
constexpr int kPortaPadrao = 299;
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/41.0.2227.0 "
    "Safari/537.36";

// Builds a parameter declaration of the given direction; the type defaults to string, so only
// blobs, booleans, integers and date-times name theirs.
cloud::ParamDecl Entrada(std::string nome, ValueType tipo = ValueType::ovString) {
    return {std::move(nome), Direction::odIN, tipo};
}
cloud::ParamDecl Saida(std::string nome, ValueType tipo = ValueType::ovString) {
    return {std::move(nome), Direction::odOUT, tipo};
}
cloud::ParamDecl EntradaSaida(std::string nome, ValueType tipo = ValueType::ovString) {
    return {std::move(nome), Direction::odINOUT, tipo};
}

// Puts the CNPJ and Registro inputs first in an event's list, because ParametrosEvento fills these
// two by name for every call.
std::vector<cloud::ParamDecl> Identificacao(std::vector<cloud::ParamDecl> demais) {
    std::vector<cloud::ParamDecl> params{Entrada("CNPJ"), Entrada("Registro")};
    params.insert(params.end(), demais.begin(), demais.end());
    return params;
}

// PostTelefone and GetTelefone declare the same list: JsonData comes back as an output, and Result
// tells whether the server accepted the call.
std::vector<cloud::ParamDecl> ParametrosTelefone() {
    return Identificacao({Saida("JsonData"), Saida("Mensagem"), Saida("Result", ValueType::ovBoolean)});
}

// Declares 21 blob inputs, FileSend00 to FileSend20; the suffix is zero-padded to two digits, so
// part 7 gives FileSend07 and part 12 gives FileSend12.
std::vector<cloud::ParamDecl> ParametrosReplicacaoEmPartes() {
    auto params = Identificacao({Entrada("Arquivo"), Entrada("Diretorio")});
    for (int parte = 0; parte <= 20; ++parte) {
        const std::string sufixo = parte < 10 ? "0" + std::to_string(parte) : std::to_string(parte);
        params.push_back(Entrada("FileSend" + sufixo, ValueType::ovBlob));
    }
    params.push_back(Saida("Result", ValueType::ovBoolean));
    return params;
}

// The identification value at the vendor and the login stay out of the log.
std::string Mascarado(const std::string& valor) { return valor.empty() ? valor : "***"; }

// Example: "8080" gives 8080, while "", "abc" and "-5" give 0 or less from StrToIntDef and so fall
// back to kPortaPadrao.
int PortaDoTexto(const std::string& texto) {
    const int porta = platform::StrToIntDef(texto, 0);
    return porta > 0 ? porta : kPortaPadrao;
}

// Accepts the answer's number as a JSON string or as an integer, written in decimal, so
// 11987654321 becomes "11987654321". A missing key, a float or any other type throws, which aborts
// the whole answer.
std::string TextoDoNumero(const nlohmann::json& elemento) {
    const auto numero = elemento.find("numero");
    if (numero == elemento.end()) throw std::runtime_error("Elemento de retorno sem \"numero\"");
    if (numero->is_string()) return numero->get<std::string>();
    if (numero->is_number_integer()) return numero->dump();
    throw std::runtime_error("\"numero\" de retorno não é um texto");
}

// Only a JSON integer is accepted. RegistraFonesRetorno treats 1 as WhatsApp and any other value,
// such as 0 or 2, as another type.
long long InteiroDoWhatsapp(const nlohmann::json& elemento) {
    const auto whatsapp = elemento.find("whatsapp");
    if (whatsapp == elemento.end()) throw std::runtime_error("Elemento de retorno sem \"whatsapp\"");
    if (!whatsapp->is_number_integer()) throw std::runtime_error("\"whatsapp\" de retorno não é um número inteiro");
    return whatsapp->get<long long>();
}

// A text as the database compares it with "=": trailing blanks do not count.
std::string SemBrancosFinais(std::string texto) {
    // Only spaces are removed. For an all-blank or empty text, find_last_not_of gives npos, npos +
    // 1 wraps to 0 and everything is erased, so "   " becomes "". Example: "11 9876  " becomes "11
    // 9876".
    texto.erase(texto.find_last_not_of(' ') + 1);
    return texto;
}

} // namespace

// Each group holds its log name, the server-side event path and, per event, its parameters in the
// order they are declared.
const cloud::EventGroup TDataClientBrelixDW::EventosArquivo{
    "EventosArquivo",
    "TDataServerMethods.EventosArquivo",
    {
        {"FileList", {Saida("result", ValueType::ovBlob)}},
        {"DownloadFile", {Entrada("Arquivo"), Saida("Result", ValueType::ovBlob)}},
        {"SendReplicationFile",
         Identificacao({Entrada("Arquivo"), Entrada("Diretorio"), Entrada("FileSend", ValueType::ovBlob),
                        Saida("Result", ValueType::ovBoolean)})},
        {"SendReplicationFileParts", ParametrosReplicacaoEmPartes()},
        {"EnviaBackupNuvemParticionado",
         Identificacao({Entrada("Parte", ValueType::ovInteger), Entrada("Total", ValueType::ovInteger),
                        Entrada("Nome"), Entrada("Arquivo", ValueType::ovBlob),
                        Entrada("IdcBackup", ValueType::ovInteger), Entrada("BkpId", ValueType::ovInteger),
                        Entrada("BkpDataHora", ValueType::ovDateTime), Entrada("BkpArquivo"), Entrada("BkpEmail"),
                        Entrada("BkpExterno"), Saida("Mensagem"), Saida("Result", ValueType::ovBoolean)})},
    },
};

const cloud::EventGroup TDataClientBrelixDW::EventosRegistro{
    "EventosRegistro",
    "TDataServerMethods.EventosRegistro",
    {
        {"ConsultaFaturasEmpresa",
         Identificacao({Saida("JsonData"), Saida("Mensagem"), Saida("Result", ValueType::ovBoolean)})},
        {"BaixaDocumentoFatura",
         Identificacao({EntradaSaida("IdwRegFatura"), Saida("Arquivo", ValueType::ovBlob), Saida("Mensagem"),
                        Saida("Result", ValueType::ovBoolean)})},
    },
};

const cloud::EventGroup TDataClientBrelixDW::EventosPessoa{
    "EventosPessoa",
    "TDataServerMethods.EventosPessoa",
    {
        {"VerificaWhatsappFones",
         Identificacao({EntradaSaida("JsonData"), Saida("Mensagem"), Saida("Result", ValueType::ovBoolean)})},
    },
};

const cloud::EventGroup TDataClientBrelixDW::EventosOne{
    "EventosOne",
    "TDataServerMethods.EventosOne",
    {
        {"PostTelefone", ParametrosTelefone()},
        {"GetTelefone", ParametrosTelefone()},
    },
};

// Defaults before the configuration is read: a 3-second connect timeout, a 60-second idle timeout
// and a fixed browser user agent.
TDataClientBrelixDW::TDataClientBrelixDW() : TDataModulo("DataClientBrelixDW") {
    RESTClientPooler.port = kPortaPadrao;
    RESTClientPooler.connectTimeoutMs = 3000;
    RESTClientPooler.idleTimeoutMs = 60000;
    RESTClientPooler.userAgent = kUserAgent;
}

// Missing keys read as empty, so an absent host stays empty rather than failing here. The password
// passes through RegistraSegredo before it is stored. The method returns true whatever was read.
bool TDataClientBrelixDW::PreparaModuloComplemento() {
    RESTClientPooler.host = ParametroIni("NUVEM", "Host", "", false);
    RESTClientPooler.port = PortaDoTexto(ParametroIni("NUVEM", "Porta", "", false));
    RESTClientPooler.user = ParametroIni("CREDENCIAIS", "NuvemUsuario", "", false);
    RESTClientPooler.password = RegistraSegredo(ParametroIni("CREDENCIAIS", "NuvemSenha", "", false));
    return true;
}

// Copies the event's declared parameters and fills the identification from the open database's
// company. Without FDataBase it throws, and the callers log that as an error.
cloud::EventParams TDataClientBrelixDW::ParametrosEvento(const cloud::EventGroup& FGrupo,
                                                         const std::string& FEvento) const {
    if (!FDataBase) throw std::runtime_error("Módulo não preparado");
    cloud::EventParams params(FGrupo.Event(FEvento));
    params.ByName("CNPJ").SetString(FDataBase->FEmpresa.CNPJCPF);
    params.ByName("Registro").SetString(FDataBase->FEmpresa.Registro.IdwPessoa);
    return params;
}

// The names in FEntradas are logged in the given order with each parameter's text; only these,
// plus CNPJ and Registro, appear in the log.
bool TDataClientBrelixDW::ExecutaEvento(const cloud::EventGroup& FGrupo, cloud::EventParams& FParametros,
                                        const std::vector<std::string>& FEntradas) {
    TLinhasEntrada linhas;
    for (const auto& nome : FEntradas) {
        const auto& param = FParametros.ByName(nome);
        linhas.emplace_back(param.Name(), param.AsString());
    }
    return ExecutaEventoComLinhas(FGrupo, FParametros, linhas);
}

// Returns true as soon as the transport succeeded and no error text came back, even when the
// server's Result is false; each caller checks Result itself.
bool TDataClientBrelixDW::ExecutaEventoComLinhas(const cloud::EventGroup& FGrupo, cloud::EventParams& FParametros,
                                                 const TLinhasEntrada& FLinhas) {
    AdicionaLog("-Executa: Envio de requisição;");
    AdicionaLog("-CNPJ = " + FParametros.ByName("CNPJ").AsString() + ";");
    AdicionaLog("-Registro = " + Mascarado(FParametros.ByName("Registro").AsString()) + ";");
    for (const auto& [nome, valor] : FLinhas) AdicionaLog("-" + nome + " = " + ValorLog(valor) + ";");
    const cloud::CallOutcome envio = cloud::SendEvent(RESTClientPooler, FGrupo, FParametros);
    if (!envio.sent) {
        AdicionaLog("=Requisição não enviada; " + ValorLog(envio.error) + ";");
        return false;
    }
    AdicionaLog("-Verifica: Mensagem de erro;");
    if (!envio.error.empty()) {
        AdicionaLog("=Erro no retorno da requisição (" + ValorLog(envio.error) + ");");
        return false;
    }
    return true;
}

// The outcome is true only when the call succeeded, Result was true and the answer was stored. A
// false Result still logs "-PostTelefone = OK" but returns false.
bool TDataClientBrelixDW::OnePostTelefone() {
    AdicionaLog("PostTelefone:");
    AdicionaLog("-Prepara: Parâmetros;");
    bool resultado = false;
    try {
        cloud::EventParams params = ParametrosEvento(EventosOne, "PostTelefone");
        AdicionaLog("-Prepara: Numeros;");
        // One read of the rows serves the request (each digit string of at least 8
        // digits once, in ascending order) and the storing of the answer.
        const auto digitos = [](const std::string& numero) { return OnlyNumber(numero); };
        // The map is keyed by digits, so "(11) 9876-5432" and "11 98765432" share the key
        // "1198765432". The number is sent once, and both rows are updated from its answer.
        const TFonesPorNumero fones = LeFones(digitos);
        // The std::set drops repeated keys and sorts them. Keys under 8 digits, such as "1234567",
        // stay in the map but are not sent.
        std::set<std::string> numeros;
        for (const auto& [numero, ids] : fones)
            if (numero.size() >= 8) numeros.insert(numero);
        // The numbers are digits only, so the request is written as it stands; a JSON
        // document per number cost more than the rest of the request's making.
        std::string lista = "[";
        for (const auto& numero : numeros) {
            // After the opening bracket the size is 1, so the first element gets no comma and each
            // later one does.
            if (lista.size() > 1) lista += ',';
            lista += R"({"numero":")" + numero + R"(","whatsapp":0})";
        }
        lista += ']';
        params.ByName("JsonData").SetString(lista);

        if (ExecutaEvento(EventosOne, params, {"JsonData"})) {
            AdicionaLog("-Verifica: Dados de retorno;");
            if (!params.ByName("Result").AsBoolean()) {
                AdicionaLog("-Result = " + params.ByName("Result").AsString() + ";");
            } else {
                AdicionaLog("-FJsonRetorno;");
                const std::string retorno = params.ByName("JsonData").AsString();
                AdicionaLog("-FJsonRetorno = " + ValorLog(retorno) + ";");
                AdicionaLog("-Registra: Fones de retorno;");
                RegistraFonesRetorno(retorno, fones, digitos);
                AdicionaLog("-Result = OK;");
                resultado = true;
            }
            AdicionaLog("-PostTelefone = OK;");
        }
    } catch (const std::exception& e) {
        // A failure to read rows, to parse the answer or to update rows lands here; rows already
        // written by RegistraFonesRetorno stay committed.
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog("PostTelefone;");
    return resultado;
}

// The rows are read again only after the answer arrives. A returned number updates rows only when
// it equals a stored text once trailing blanks are removed from both.
bool TDataClientBrelixDW::VerificaWhatsappFones() {
    return ExecutaEventoComResultado(
        "VerificaWhatsappFones", EventosPessoa, "VerificaWhatsappFones",
        [this](cloud::EventParams& FParametros) -> std::vector<std::string> {
            AdicionaLog("-Prepara: Numeros;");
            // DISTINCT applies to the stored text, so two texts with the same digits each add an
            // element.
            if (!FDataBase->ConsultaAux("SELECT DISTINCT NUMERO FROM PESSOA_FONES;"))
                throw std::runtime_error("Números não consultados");
            // ordered_json keeps "numero" before "whatsapp" in each element, as PostTelefone
            // writes them by hand.
            auto numeros = nlohmann::ordered_json::array();
            db::SQLQuery& qryAux = FDataBase->qryAux;
            for (qryAux.First(); !qryAux.Eof(); qryAux.Next())
                numeros.push_back({{"numero", OnlyNumber(qryAux.FieldByName("NUMERO").AsString())}, {"whatsapp", 0}});
            FParametros.ByName("JsonData").SetString(numeros.dump());
            return {"JsonData"};
        },
        [this](const cloud::EventParams& FParametros) {
            const std::string retorno = FParametros.ByName("JsonData").AsString();
            AdicionaLog("-FJsonRetorno = " + ValorLog(retorno) + ";");
            AdicionaLog("-Registra: Fones de retorno;");
            RegistraFonesRetorno(retorno, LeFones(SemBrancosFinais), SemBrancosFinais);
        });
}

// No inputs beyond the identification, so the log shows only CNPJ and the masked Registro.
bool TDataClientBrelixDW::ConsultaFaturasEmpresa(std::string& FJsonData) {
    return ExecutaEventoComResultado(
        "ConsultaFaturasEmpresa", EventosRegistro, "ConsultaFaturasEmpresa",
        [](cloud::EventParams&) { return std::vector<std::string>{}; },
        [&](const cloud::EventParams& FParametros) {
            FJsonData = FParametros.ByName("JsonData").AsString();
        });
}

// IdwRegFatura is declared as input and output; only its input is read here, and it is logged and
// sent.
bool TDataClientBrelixDW::BaixaDocumentoFatura(const std::string& FIdwRegFatura, std::string& FArquivo) {
    return ExecutaEventoComResultado(
        "BaixaDocumentoFatura", EventosRegistro, "BaixaDocumentoFatura",
        [&](cloud::EventParams& FParametros) {
            FParametros.ByName("IdwRegFatura").SetString(FIdwRegFatura);
            return std::vector<std::string>{"IdwRegFatura"};
        },
        [&](const cloud::EventParams& FParametros) { FArquivo = FParametros.ByName("Arquivo").AsString(); });
}

// FEntradas runs inside the try, so a failed database query while it prepares the inputs is logged
// as an error and returns false, like a failed send.
bool TDataClientBrelixDW::ExecutaEventoComResultado(const std::string& FNome, const cloud::EventGroup& FGrupo,
                                                    const std::string& FEvento, const TEntradas& FEntradas,
                                                    const TSaidas& FSaidas) {
    AdicionaLog(FNome + ":");
    AdicionaLog("-Prepara: Parâmetros;");
    bool resultado = false;
    try {
        cloud::EventParams params = ParametrosEvento(FGrupo, FEvento);
        if (ExecutaEvento(FGrupo, params, FEntradas(params))) {
            AdicionaLog("-Verifica: Dados de retorno;");
            const bool result = params.ByName("Result").AsBoolean();
            // FSaidas runs before the result lines. If it throws, as RegistraFonesRetorno does on
            // a malformed answer, the catch logs the error and the result is false.
            if (result) FSaidas(params);
            AdicionaLog("-Verifica: Resultado;");
            if (result) {
                AdicionaLog("-Result = OK;");
                resultado = true;
            } else {
                AdicionaLog("-Result = " + params.ByName("Result").AsString() + ";");
            }
            AdicionaLog("-" + FNome + " = OK;");
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog(FNome + ";");
    return resultado;
}

// Rows whose NUMERO is NULL are skipped. Several rows may share a key, and each keeps its id and
// the text as read, so RegistraFonesRetorno can address it exactly.
TDataClientBrelixDW::TFonesPorNumero TDataClientBrelixDW::LeFones(const TChaveNumero& FChave) {
    if (!FDataBase->ConsultaAux("SELECT ID_PESFONE, NUMERO FROM PESSOA_FONES WHERE NUMERO IS NOT NULL; "))
        throw std::runtime_error("Fones não consultados");
    TFonesPorNumero fones;
    db::SQLQuery& qryAux = FDataBase->qryAux;
    fones.reserve(static_cast<std::size_t>(qryAux.RecordCount()));
    // Both field references are taken once and read again on each row as the query moves.
    db::Field& id = qryAux.FieldByName("ID_PESFONE");
    db::Field& numero = qryAux.FieldByName("NUMERO");
    for (qryAux.First(); !qryAux.Eof(); qryAux.Next())
        fones[FChave(numero.AsString())].push_back({id.AsInteger(), numero.AsString()});
    return fones;
}

void TDataClientBrelixDW::RegistraFonesRetorno(const std::string& FJsonRetorno, const TFonesPorNumero& FFones,
                                               const TChaveNumero& FChave) {
    nlohmann::json retorno;
    try {
        retorno = platform::ParseJson(FJsonRetorno);
    } catch (const platform::JsonError& e) {
        throw std::runtime_error("Retorno não é uma lista JSON (" + std::string(e.what()) +
                                 "): " + FJsonRetorno.substr(0, 200));
    }
    // The error message carries at most the first 200 characters of the answer.
    if (!retorno.is_array()) throw std::runtime_error("Retorno não é uma lista JSON: " + FJsonRetorno.substr(0, 200));
    // An empty list returns before any transaction is touched.
    if (retorno.empty()) return;

    db::Connection& conexao = *QryDadosDB.GetConnection();
    // A transaction already open belongs to the caller, who commits it. Only a transaction started
    // here is committed here.
    const bool transacaoPropria = !conexao.InTransaction();
    if (transacaoPropria) conexao.StartTransaction();
    try {
        qryFoneTipo.SetSQL(
            "UPDATE PESSOA_FONES SET TIPOF = :TIPOF WHERE ID_PESFONE = :ID_PESFONE AND NUMERO = :NUMERO");
        // Elements are handled in the answer's order. Numbers whose key has no stored row are
        // logged and skipped.
        for (const auto& elemento : retorno) {
            if (!elemento.is_object()) throw std::runtime_error("Elemento de retorno não é um objeto JSON");
            const std::string numeroRetorno = TextoDoNumero(elemento);
            AdicionaLog("-numero: " + ValorLog(numeroRetorno) + ";");
            const long long whatsapp = InteiroDoWhatsapp(elemento);
            AdicionaLog("-whatsapp: " + std::to_string(whatsapp) + ";");
            const auto fones = FFones.find(FChave(numeroRetorno));
            if (fones == FFones.end()) continue;
            // TIPOF is set once per element and kept for all the rows under its key. The id and
            // number are set again for each row.
            qryFoneTipo.ParamByName("TIPOF").SetAsInteger(whatsapp == 1 ? TAux::fontipWhatsapp : TAux::fontipOutro);
            for (const TFoneLido& fone : fones->second) {
                qryFoneTipo.ParamByName("ID_PESFONE").SetAsInteger(fone.IdPesFone);
                qryFoneTipo.ParamByName("NUMERO").SetAsString(fone.Numero);
                qryFoneTipo.ExecSQL();
            }
        }
    } catch (...) {
        // What was stored before the fault stays, as if each row had been written alone.
        if (transacaoPropria) conexao.Commit();
        throw;
    }
    if (transacaoPropria) conexao.Commit();
}

// The server name is not used; only the message goes to the log.
void TDataClientBrelixDW::RESTClientPoolerFailOverError(const std::string& /*ConnectionServer*/,
                                                        const std::string& MessageError) {
    AdicionaLog("=FailOverError: " + MessageError + ";");
}

void TDataClientBrelixDW::RESTClientPoolerFailOverExecute(const std::string& /*ConnectionServer*/) {
    AdicionaLog("=FailOverError;");
}

// Copies whatever the pooler holds at the time. Before the preparation that is an empty host, port
// 299 and empty credentials. The component's Active flag is not changed here.
void TDataClientBrelixDW::RESTDataBaseCentralBeforeConnect() {
    RESTDataBaseCentral.PoolerService = RESTClientPooler.host;
    RESTDataBaseCentral.PoolerPort = RESTClientPooler.port;
    RESTDataBaseCentral.Compression = true;
    RESTDataBaseCentral.AccessTag.clear();
    RESTDataBaseCentral.WelcomeMessage.clear();
    RESTDataBaseCentral.PlainHttp = true;
    RESTDataBaseCentral.Login = RESTClientPooler.user;
    RESTDataBaseCentral.Password = RESTClientPooler.password;
    // The pooler already carries the same host, port and login since the preparation.
}
