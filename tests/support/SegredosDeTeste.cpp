/*
 * Holds a fixed list of test secrets, each a kind and a value mixing quotes, backslashes, slashes,
 * control characters and non-ASCII text. Grafias turns one value into the spellings an encoder may
 * give it: JSON variants, percent-encoding and doubled apostrophes. The whole-list builders join
 * every spelling, or an equal count of "***" masks, with " | ", so a text and its masked form line
 * up field for field. Vazamentos looks for any spelling, or the first or last five bytes, of any
 * secret in a text, such as the files of a folder gathered by TextoDaPasta.
 */
#include "SegredosDeTeste.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Encoding.h"
#include "platform/TextCase.h"

namespace testsupport {

namespace {

// Drops the first and last characters, the quotes that dump puts around a JSON string.
std::string SemAspas(const std::string& json) { return json.substr(1, json.size() - 2); }

// nlohmann's default dump escapes quotes, backslashes and control characters but leaves non-ASCII
// UTF-8 as it is.
std::string Json(const std::string& texto) { return SemAspas(nlohmann::json(texto).dump()); }

// Python's and PHP's default: every non-ASCII character as \u, in lower case.
std::string JsonAscii(const std::string& texto) { return SemAspas(nlohmann::json(texto).dump(-1, ' ', true)); }

// Some writers put the \u digits in upper case.
std::string HexMaiusculo(const std::string& json) {
    std::string out;
    for (std::size_t i = 0; i < json.size(); ++i) {
        out += json[i];
        if (json[i] != '\\') continue;
        out += json[++i];
        if (json[i] != 'u') continue;
        for (int d = 0; d < 4; ++d) out += static_cast<char>(std::toupper(static_cast<unsigned char>(json[++i])));
    }
    return out;
}

// PHP escapes "/" as well.
std::string JsonPhp(const std::string& texto) {
    std::string out;
    // The backslash added here is not escaped again, so "/" comes out as "\/". The "duas vezes"
    // spelling escapes the first pass's backslashes and then the slash again.
    for (const char c : JsonAscii(texto)) out += c == '/' ? std::string("\\/") : std::string(1, c);
    return out;
}

// Every character as \u (a pair of them past U+FFFF), as a valid JSON text may hold it.
std::string JsonTodoEmU(const std::string& texto) {
    std::string out;
    const auto unidade = [&](unsigned valor) {
        char codigo[16];
        std::snprintf(codigo, sizeof codigo, "\\u%04x", valor);
        out += codigo;
    };
    // The loop has no step of its own; platform::NextCodePoint is what moves i forward.
    for (std::size_t i = 0; i < texto.size();) {
        const char32_t c = platform::NextCodePoint(texto, i);
        if (c < 0x10000) {
            // Each code point is written as four lowercase hex digits, quotes and backslashes
            // included.
            unidade(c);
        } else {
            unidade(0xD800 + ((c - 0x10000) >> 10));
            unidade(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Percentual(const std::string& texto, const char* formato, bool mais) {
    std::string out;
    for (const unsigned char c : texto) {
        // The kept set is the unreserved characters of percent-encoding. Every other byte is
        // encoded separately, so a two-byte UTF-8 character becomes two escapes, such as "%C3%A9".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (mais && c == ' ') {
            out += '+';
        } else {
            char codigo[4];
            // "%%%02X" gives "%" and two hex digits; three characters and the terminator fit in
            // codigo.
            std::snprintf(codigo, sizeof codigo, formato, c);
            out += codigo;
        }
    }
    return out;
}

std::string ApostrofosDobrados(const std::string& texto) {
    std::string out;
    // Each apostrophe is doubled, as in SQL string literals: "a'b" becomes "a''b".
    for (const char c : texto) out.append(c == '\'' ? 2 : 1, c);
    return out;
}

} // namespace

const std::vector<SegredoDeTeste>& SegredosDeTeste() {
    // Built once, on the first call; later calls return the same vector, so references from
    // Segredo stay valid for the life of the program.
    static const std::vector<SegredoDeTeste> segredos{
        {"senha do banco", "Bq7Rk/é 'y\"Bz4Wm"},
        {"chave da API web", "Wk9Pd%2f Ä\\Wq3Jt"},
        {"token da API web", "Tk5Vb/é 'x\"\\Tk6Nc"},
        {"senha SMTP", "Sm3Lq\tpw/ç 'Sm8Gd"},
        {"senha da nuvem", "Nv2Xa\r\nS/é'Nv7Fy"},
        {"senha do certificado", "Cp4Hs 'pfx' \xF0\x9F\x98\x80/\\Cp9Ke"},
        {"token do gateway", "Gw4yR/tok'6%\"m\\ZqT8x"},
    };
    return segredos;
}

std::vector<Grafia> Grafias(const std::string& texto) {
    return {
        {"como está", texto},
        {"JSON", Json(texto)},
        {"JSON ASCII", JsonAscii(texto)},
        {"JSON ASCII, \\u maiúsculo", HexMaiusculo(JsonAscii(texto))},
        {"JSON de PHP", JsonPhp(texto)},
        {"JSON todo em \\u", JsonTodoEmU(texto)},
        {"JSON duas vezes", Json(Json(texto))},
        {"JSON ASCII duas vezes", JsonAscii(JsonAscii(texto))},
        {"JSON de PHP duas vezes", JsonPhp(JsonPhp(texto))},
        {"percentual", Percentual(texto, "%%%02X", false)},
        {"percentual minúsculo", Percentual(texto, "%%%02x", false)},
        {"formulário", Percentual(texto, "%%%02X", true)},
        {"apóstrofos dobrados", ApostrofosDobrados(texto)},
    };
}

const std::string& Segredo(const std::string& tipo) {
    for (const auto& segredo : SegredosDeTeste())
        if (segredo.tipo == tipo) return segredo.valor;
    // An unknown kind throws rather than returning an empty secret.
    throw std::invalid_argument("no secret of the kind " + tipo);
}

std::string TodasAsGrafias() {
    std::string todas;
    for (const auto& segredo : SegredosDeTeste())
        for (const auto& grafia : Grafias(segredo.valor)) todas += " | " + grafia.texto;
    return todas + " | ";
}

std::string TodasAsGrafiasMascaradas() {
    std::string todas;
    for (const auto& segredo : SegredosDeTeste())
        for (std::size_t i = 0; i < Grafias(segredo.valor).size(); ++i) todas += " | ***";
    return todas + " | ";
}

std::string LinhaDeStatus() {
    std::string linha = "HTTP/1.1 200 OK";
    for (const auto& segredo : SegredosDeTeste()) {
        const bool controle = std::any_of(segredo.valor.begin(), segredo.valor.end(),
                                          [](unsigned char c) { return c < 0x20; });
        // A value with a byte below 0x20, such as a tab or CR LF, is JSON-escaped so the status
        // line stays on one line; the others are appended raw.
        linha += " " + (controle ? Json(segredo.valor) : segredo.valor);
    }
    return linha;
}

std::string LinhaDeStatusMascarada() {
    std::string linha = "HTTP/1.1 200 OK";
    for (std::size_t i = 0; i < SegredosDeTeste().size(); ++i) linha += " ***";
    return linha;
}

std::vector<std::string> Nucleos(const SegredoDeTeste& segredo) {
    // The value must be at least five bytes long, or the second substr throws.
    return {segredo.valor.substr(0, 5), segredo.valor.substr(segredo.valor.size() - 5)};
}

std::vector<std::string> Vazamentos(const std::string& texto) {
    std::vector<std::string> achados;
    for (const auto& segredo : SegredosDeTeste()) {
        std::vector<std::string> formas = Nucleos(segredo);
        for (const auto& grafia : Grafias(segredo.valor)) {
            formas.push_back(grafia.texto);
            // Each spelling is also searched for in its JSON-escaped form, which is how it looks
            // once embedded in a JSON document. A single secret can produce several findings, one
            // "kind: form" line for each match.
            formas.push_back(Json(grafia.texto));
        }
        for (const auto& forma : formas)
            if (texto.find(forma) != std::string::npos) achados.push_back(segredo.tipo + ": " + forma);
    }
    return achados;
}

std::string TextoDaPasta(const std::filesystem::path& pasta) {
    std::string texto;
    for (const auto& arquivo : std::filesystem::recursive_directory_iterator(pasta)) {
        if (!arquivo.is_regular_file()) continue;
        std::ifstream in(arquivo.path(), std::ios::binary);
        // Every regular file below the folder, in directory iteration order, is passed through
        // platform::Cp1252ToUtf8 and appended.
        texto += platform::Cp1252ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return texto;
}

} // namespace testsupport
