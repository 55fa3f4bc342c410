#include "foundation/uAux.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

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
    static constexpr std::array<std::string_view, 7> partes{"token",  "senha",  "password",  "passwd",
                                                            "secret", "apikey", "privatekey"};
    static constexpr std::array<std::string_view, 5> inteiros{"key", "pwd", "pass", "chave", "authorization"};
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

// Masks the plain value (text, number, literal) that starts at `inicio` into `out`;
// returns where it ends.
size_t MascaraEscalar(std::string_view texto, size_t inicio, std::string& out) {
    size_t fim = inicio;
    if (texto[inicio] == '"') {
        fim = FimDoTexto(texto, inicio);
    } else {
        while (fim < texto.size() && texto[fim] != ',' && texto[fim] != '}' && texto[fim] != ']' &&
               !std::isspace(static_cast<unsigned char>(texto[fim])))
            ++fim;
    }
    out += '"';
    out += kMascara;
    out += '"';
    return fim;
}

// A secret's list ("pwd": ["a", "b"]) keeps its shape; every plain value in it, however
// deep, becomes "***". Returns where the list ends.
size_t MascaraLista(std::string_view texto, size_t inicio, std::string& out) {
    int nivel = 0;
    size_t i = inicio;
    while (i < texto.size()) {
        const char c = texto[i];
        if (c == '[' || c == '{') {
            ++nivel;
        } else if (c == ']' || c == '}') {
            --nivel;
        } else if (c != ',' && c != ':' && !std::isspace(static_cast<unsigned char>(c))) {
            i = MascaraEscalar(texto, i, out);
            continue;
        }
        out.push_back(c);
        ++i;
        if (nivel == 0) break;
    }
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
        if (valor >= texto.size() || texto[valor] == '{') continue;
        out.append(texto.substr(fimNome, valor - fimNome));
        i = texto[valor] == '[' ? MascaraLista(texto, valor, out) : MascaraEscalar(texto, valor, out);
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

// The forms in which a secret of the program can travel: as it is, inside a JSON text
// (escaped once, and twice when that text is itself echoed as a string), and in an
// address or form (percent-encoded), and in a quoted SQL text (its quotes doubled). Writers
// of JSON differ on whether "/" is escaped.
std::vector<std::string> FormasDoSegredo(std::string_view valor) {
    const auto escapaJson = [](std::string_view texto, bool barra) {
        std::string out;
        for (unsigned char c : texto) {
            if (c == '"' || c == '\\' || (barra && c == '/')) {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                char codigo[8];
                std::snprintf(codigo, sizeof codigo, "\\u%04x", c);
                out += codigo;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    };
    std::string percentual;
    for (unsigned char c : valor) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            percentual += static_cast<char>(c);
        } else {
            char codigo[4];
            std::snprintf(codigo, sizeof codigo, "%%%02X", c);
            percentual += codigo;
        }
    }
    std::string sql;
    for (char c : valor) sql.append(c == '\'' ? 2 : 1, c);
    const std::string json = escapaJson(valor, false);
    return {std::string(valor),        json, escapaJson(valor, true), escapaJson(json, false), std::move(percentual),
            std::move(sql)};
}

// The program's own secrets, in every form, longest first so that a form that holds a
// shorter one is masked whole. Written when settings are read (the service thread's log
// lines read it too).
class Segredos {
public:
    void Registra(std::string_view valor) {
        std::unique_lock lock(mutex_);
        for (auto& forma : FormasDoSegredo(valor)) {
            if (std::find(formas_.begin(), formas_.end(), forma) != formas_.end()) continue;
            formas_.insert(std::upper_bound(formas_.begin(), formas_.end(), forma,
                                            [](const std::string& a, const std::string& b) { return a.size() > b.size(); }),
                           std::move(forma));
        }
        algum_ = true;
    }

    std::optional<std::string> Mascara(std::string_view texto) const {
        if (!algum_) return std::nullopt;
        std::shared_lock lock(mutex_);
        std::optional<std::string> out;
        for (const auto& forma : formas_) {
            const std::string_view atual = out ? std::string_view(*out) : texto;
            size_t pos = atual.find(forma);
            if (pos == std::string_view::npos) continue;
            std::string novo;
            size_t de = 0;
            for (; pos != std::string_view::npos; pos = atual.find(forma, de)) {
                novo.append(atual.substr(de, pos - de));
                novo += kMascara;
                de = pos + forma.size();
            }
            novo.append(atual.substr(de));
            out = std::move(novo);
        }
        return out;
    }

private:
    mutable std::shared_mutex mutex_;
    std::vector<std::string> formas_;
    std::atomic<bool> algum_{false};
};

Segredos& SegredosRegistrados() {
    static Segredos segredos;
    return segredos;
}

} // namespace

std::string RegistraSegredo(std::string FValor) {
    if (FValor.size() >= kTamanhoMinimoSegredo) SegredosRegistrados().Registra(FValor);
    return FValor;
}

std::optional<std::string> MascaraSegredosRegistrados(std::string_view FTexto) {
    return SegredosRegistrados().Mascara(FTexto);
}

std::string MascaraSegredos(std::string_view FTexto) {
    const auto semRegistrados = MascaraSegredosRegistrados(FTexto);
    return MascaraPares(MascaraJson(semRegistrados ? std::string_view(*semRegistrados) : FTexto));
}
