#include "foundation/uAux.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr std::string_view kMascara = "***";

// "api_key", "Api-Key" and "apikey" are the same name.
std::string NomeNormalizado(std::string_view nome) {
    std::string out;
    for (unsigned char c : nome)
        if (std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

bool NomeDeSegredo(std::string_view nome) {
    static constexpr std::array<std::string_view, 6> partes{"token", "senha", "password", "passwd", "secret", "apikey"};
    static constexpr std::array<std::string_view, 4> inteiros{"key", "pwd", "pass", "authorization"};
    const std::string normalizado = NomeNormalizado(nome);
    return std::any_of(partes.begin(), partes.end(),
                       [&](std::string_view parte) { return normalizado.find(parte) != std::string::npos; }) ||
           std::find(inteiros.begin(), inteiros.end(), normalizado) != inteiros.end();
}

// End (one past the closing quote) of the JSON string that opens at `inicio`.
size_t FimDoTexto(std::string_view texto, size_t inicio) {
    for (size_t i = inicio + 1; i < texto.size(); ++i) {
        if (texto[i] == '\\') ++i;
        else if (texto[i] == '"') return i + 1;
    }
    return texto.size();
}

size_t PulaBrancos(std::string_view texto, size_t i) {
    while (i < texto.size() && std::isspace(static_cast<unsigned char>(texto[i]))) ++i;
    return i;
}

// JSON members ("apikey": "valor") keep their name; their value becomes "***".
std::string MascaraJson(std::string_view texto) {
    std::string out;
    size_t i = 0;
    while (i < texto.size()) {
        if (texto[i] != '"') {
            out.push_back(texto[i++]);
            continue;
        }
        const size_t fimNome = FimDoTexto(texto, i);
        out.append(texto.substr(i, fimNome - i));
        const size_t doisPontos = PulaBrancos(texto, fimNome);
        const std::string_view nome = texto.substr(i, fimNome - i);
        i = fimNome;
        if (doisPontos >= texto.size() || texto[doisPontos] != ':' || !NomeDeSegredo(nome)) continue;
        const size_t valor = PulaBrancos(texto, doisPontos + 1);
        if (valor >= texto.size() || texto[valor] == '{' || texto[valor] == '[') continue;
        size_t fimValor = valor;
        if (texto[valor] == '"') {
            fimValor = FimDoTexto(texto, valor);
        } else {
            while (fimValor < texto.size() && texto[fimValor] != ',' && texto[fimValor] != '}' &&
                   texto[fimValor] != ']' && !std::isspace(static_cast<unsigned char>(texto[fimValor])))
                ++fimValor;
        }
        out.append(texto.substr(fimNome, valor - fimNome));
        out += '"';
        out += kMascara;
        out += '"';
        i = fimValor;
    }
    return out;
}

// Address queries and form bodies (apikey=valor&...): the value becomes "***".
std::string MascaraPares(std::string_view texto) {
    std::string out;
    size_t i = 0;
    while (i < texto.size()) {
        const size_t igual = texto.find('=', i);
        if (igual == std::string_view::npos) break;
        size_t inicioNome = igual;
        while (inicioNome > i && (std::isalnum(static_cast<unsigned char>(texto[inicioNome - 1])) ||
                                  texto[inicioNome - 1] == '_' || texto[inicioNome - 1] == '-'))
            --inicioNome;
        size_t fimValor = igual + 1;
        while (fimValor < texto.size() && texto[fimValor] != '&' && texto[fimValor] != '"' &&
               !std::isspace(static_cast<unsigned char>(texto[fimValor])))
            ++fimValor;
        out.append(texto.substr(i, igual + 1 - i));
        if (inicioNome < igual && NomeDeSegredo(texto.substr(inicioNome, igual - inicioNome)) && fimValor > igual + 1)
            out += kMascara;
        else
            out.append(texto.substr(igual + 1, fimValor - igual - 1));
        i = fimValor;
    }
    out.append(texto.substr(std::min(i, texto.size())));
    return out;
}

} // namespace

std::string MascaraSegredos(std::string_view FTexto) { return MascaraPares(MascaraJson(FTexto)); }
