#include "maintenance/UnitApiWeb.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <stdexcept>

#include "foundation/UnitDataAux.h"
#include "foundation/uAux.h"
#include "platform/TextCase.h"

namespace {

using Json = nlohmann::ordered_json;

// The messages are flat objects; anything nested deeper is not one of them, and a parse
// that never goes deeper than this cannot exhaust the stack either.
constexpr int kProfundidadeMaxima = 16;

Json LeJson(const std::string& texto) {
    const Json::parser_callback_t limite = [](int profundidade, Json::parse_event_t, Json&) {
        if (profundidade > kProfundidadeMaxima)
            throw std::runtime_error("JSON com mais de " + std::to_string(kProfundidadeMaxima) + " níveis");
        return true;
    };
    return Json::parse(texto, limite);
}

// A JSON string of any text: what is not valid UTF-8 becomes U+FFFD rather than an error.
std::string TextoJson(const std::string& valor) {
    return Json(valor).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string TextoDoMembro(const Json& valor, const std::string& nome) {
    if (valor.is_string()) return valor.get<std::string>();
    if (valor.is_null()) return {};
    if (valor.is_number() || valor.is_boolean()) return valor.dump();
    throw std::runtime_error("O membro \"" + nome + "\" não é um texto");
}

std::int32_t InteiroDoMembro(const Json& valor, const std::string& nome) {
    if (valor.is_null()) return 0;
    if (valor.is_number_integer()) {
        const auto numero = valor.get<long long>();
        if (numero >= std::numeric_limits<std::int32_t>::min() && numero <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(numero);
    }
    throw std::runtime_error("O membro \"" + nome + "\" não é um número inteiro de 32 bits");
}

} // namespace

// ---- TJsonDTO ----

std::string TJsonDTO::NomeMembro(const std::string& FCampo) {
    std::string nome = FCampo.starts_with("F") ? FCampo.substr(1) : FCampo;
    if (!nome.empty()) nome = platform::AnsiLowerCase(nome.substr(0, 1)) + nome.substr(1);
    return nome;
}

std::string TJsonDTO::AsJson() const {
    Json objeto = Json::object();
    for (const TCampo& campo : const_cast<TJsonDTO*>(this)->Campos()) {
        if (campo.Texto) objeto[NomeMembro(campo.Nome)] = *campo.Texto;
        else objeto[NomeMembro(campo.Nome)] = *campo.Inteiro;
    }
    return objeto.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void TJsonDTO::FromJson(const std::string& FJson) {
    const Json objeto = LeJson(FJson);
    if (!objeto.is_object()) throw std::runtime_error("O conteúdo não é um objeto JSON");
    for (const TCampo& campo : Campos()) {
        const std::string procurado = platform::AnsiLowerCase(NomeMembro(campo.Nome));
        for (const auto& [nome, valor] : objeto.items()) {
            if (platform::AnsiLowerCase(nome) != procurado) continue;
            if (campo.Texto) *campo.Texto = TextoDoMembro(valor, nome);
            else *campo.Inteiro = InteiroDoMembro(valor, nome);
            break;
        }
    }
}

std::vector<TJsonDTO::TCampo> TConteudoResposta::Campos() {
    return {{"FCodigo", &FCodigo}, {"FMensagem", &FMensagem}, {"FConteudo", &FConteudo},
            {"FIdwRequisicao", nullptr, &FIdwRequisicao}};
}

std::vector<TJsonDTO::TCampo> TConteudoAtualizaSistema::Campos() {
    return {{"FArquivo", &FArquivo}, {"FVersao", &FVersao}, {"FURL", &FURL}};
}

std::vector<TJsonDTO::TCampo> TConteudoSolicitaToken::Campos() { return {{"FCNPJ", &FCNPJ}, {"FToken", &FToken}}; }

std::vector<TJsonDTO::TCampo> TConteudoWhatsappSuporte::Campos() { return {{"FFone", &FFone}, {"FTexto", &FTexto}}; }

// ---- TApiWeb ----

std::string TApiWeb::ComandoToStr(TComando FComando) {
    switch (FComando) {
    case cmdNenhum: return "cmdNenhum";
    case cmdSolicitaToken: return "cmdSolicitaToken";
    case cmdWhatsappSuporte: return "cmdWhatsappSuporte";
    case cmdAtualizaSistema: return "cmdAtualizaSistema";
    case cmdRecebeWebHook: return "cmdRecebeWebHook";
    }
    return {};
}

std::string TApiWeb::ConteudoJson() const { return DescriptografaByte(TDataAux::FWebKey(), FConteudo); }

std::string TApiWeb::Envelope() const {
    const std::array<std::pair<const char*, std::string>, 9> membros{{
        {"IdcRequisicao", std::to_string(FIdcRequisicao)},
        {"IdwRequisicao", "0"},
        {"Versao", TextoJson(FVersao)},
        {"Token", TextoJson(FToken)},
        {"CNPJ", TextoJson(FCNPJ)},
        {"Comando", TextoJson(ComandoToStr(FComando))},
        {"Resposta", TextoJson(FResposta)},
        {"Mensagem", TextoJson(FMensagem)},
        {"Conteudo", TextoJson(FConteudo)},
    }};
    std::string envelope = "{";
    for (std::size_t i = 0; i < membros.size(); ++i) {
        envelope += std::string("  \"") + membros[i].first + "\": " + membros[i].second;
        if (i + 1 < membros.size()) envelope += ",";
    }
    return envelope + " } ";
}
