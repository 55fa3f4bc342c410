#include "foundation/uAux.h"

#include "platform/TextCase.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <cctype>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <tuple>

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

// The program's own secrets are matched character by character wherever they stand: each
// character as it is or in any encoding a text gets on its way here, and the characters of
// that encoding encoded in turn, up to kNiveis deep (a JSON text echoed inside a JSON text
// and then quoted into SQL). The encodings of one character are
// - JSON's: \uXXXX (either letter case; a pair of them past U+FFFF) and \" \\ \/ \b \f \n \r \t;
// - percent-encoding of each of its UTF-8 bytes (either letter case), "+" for a blank;
// - the doubled apostrophe of a quoted SQL text.
constexpr int kNiveis = 3;

// Every encoding starts with one of these, however deep.
bool InicioDeCodificacao(char c) { return c == '\\' || c == '%' || c == '+' || c == '\''; }

// Encodings nest by these two: a writing of any other character, however deep, begins
// with at most kMaximoDeIntrodutores of them before another byte (seven backslashes: four
// that write the backslash of a "\u", then "\\\u0075" that writes its "u"). A backslash
// alone is written by up to eight of them, a percent sign by one.
bool Introdutor(char c) { return c == '\\' || c == '%'; }
constexpr std::size_t kMaximoDeIntrodutores = 7;
constexpr std::size_t kIntrodutoresDeUmaBarra = 8;

int DigitoHex(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// What an encoded passage of the text stands for, and where the passage ends: a character,
// or one byte of a percent-encoded character.
struct Leitura {
    char32_t valor;
    bool byte;
    std::size_t fim;
};

// What a thread's maskings keep of the text they read, made once for each thread so that
// reading allocates nothing once its lists have grown: what the escapes starting at each
// of the last kJanela places stand for (one further back, asked for again, is worked out
// again), and the lists a reading needs on its way.
constexpr std::size_t kJanela = 1024;

struct Lida {
    std::uint64_t texto = 0;  // the masking that worked it out (see Memoria::textos)
    std::size_t inicio = 0;
    std::vector<Leitura> leituras;
};

using Lugares = std::vector<std::pair<std::size_t, std::uint32_t>>;  // a place, and the number read there

// The lists of one depth's reading (a reading calls only deeper ones while it runs).
struct Apoio {
    std::vector<Leitura> leituras;
    std::vector<std::size_t> barras, percentuais, apostrofos, us, aposBarraU;
    Lugares hex, hexDoPar, atuais, proximos;
};

// The lists a secret's matching reuses from one place to the next: the places its
// writings have reached, those after one more character, those between the two code
// points of a decomposed letter, and those of a character read byte by byte.
struct Rascunho {
    std::vector<std::size_t> atuais, proximos, daForma, bytesAtuais, bytesProximos;
};

struct Memoria {
    std::vector<Lida> lidas = std::vector<Lida>(kJanela * (kNiveis + 1));  // kNiveis + 1 for each place
    std::array<Apoio, kNiveis + 1> apoios;
    Rascunho rascunho;
    std::uint64_t textos = 0;  // maskings so far: each marks what it works out with its own number
};

Memoria& MemoriaDaThread() {
    thread_local Memoria memoria;
    return memoria;
}

// The text being masked, with what its encoded passages stand for: worked out once for
// each place and depth, and only where an encoding can start, so that a text of nothing
// but escapes costs a bounded amount per byte.
class TextoLido {
public:
    explicit TextoLido(std::string_view texto)
        : texto_(texto), memoria_(MemoriaDaThread()), numero_(++memoria_.textos) {}

    std::string_view Bytes() const { return texto_; }

    bool Codificavel(std::size_t posicao) const {
        return posicao < texto_.size() && InicioDeCodificacao(texto_[posicao]);
    }

    // What the encoded passages that start at `inicio`, with up to `nivel` encodings one
    // inside the other, stand for. Valid until the next call.
    const std::vector<Leitura>& Codificadas(std::size_t inicio, int nivel) {
        Lida& lida = memoria_.lidas[(inicio % kJanela) * (kNiveis + 1) + static_cast<std::size_t>(nivel)];
        if (lida.texto == numero_ && lida.inicio == inicio) return lida.leituras;
        lida.texto = 0;  // a place read again on the way is worked out afresh
        std::vector<Leitura>& leituras = memoria_.apoios[static_cast<std::size_t>(nivel)].leituras;
        leituras.clear();
        if (nivel > 0 && Codificavel(inicio)) Le(inicio, nivel - 1, leituras);
        lida.leituras.assign(leituras.begin(), leituras.end());
        lida.texto = numero_;
        lida.inicio = inicio;
        return lida.leituras;
    }

    Rascunho& Listas() { return memoria_.rascunho; }

private:
    // Calls `toma(c, fim)` for each ASCII character that can be read at `posicao`, as it
    // is or encoded up to `nivel` deep, with where it ends.
    template <class Toma>
    void LeAscii(std::size_t posicao, int nivel, Toma&& toma) {
        if (posicao < texto_.size() && static_cast<unsigned char>(texto_[posicao]) < 0x80)
            toma(static_cast<char32_t>(texto_[posicao]), posicao + 1);
        if (nivel > 0 && Codificavel(posicao))
            for (const Leitura& lida : Codificadas(posicao, nivel))
                if (!lida.byte && lida.valor < 0x80) toma(lida.valor, lida.fim);
    }

    // Into `lidos`: the places after `digitos` hexadecimal digits read from each of
    // `inicios`, with the number read.
    void Hex(const std::vector<std::size_t>& inicios, int nivel, int digitos, Lugares& lidos) {
        Apoio& r = memoria_.apoios[static_cast<std::size_t>(nivel)];
        r.atuais.clear();
        for (const std::size_t inicio : inicios) r.atuais.emplace_back(inicio, 0);
        for (int i = 0; i < digitos && !r.atuais.empty(); ++i) {
            r.proximos.clear();
            for (const auto& [posicao, valor] : r.atuais)
                LeAscii(posicao, nivel, [&](char32_t c, std::size_t fim) {
                    if (const int digito = DigitoHex(c); digito >= 0)
                        r.proximos.emplace_back(fim, valor * 16 + static_cast<unsigned>(digito));
                });
            std::sort(r.proximos.begin(), r.proximos.end());
            r.proximos.erase(std::unique(r.proximos.begin(), r.proximos.end()), r.proximos.end());
            std::swap(r.atuais, r.proximos);
        }
        lidos.assign(r.atuais.begin(), r.atuais.end());
    }

    // Into `us`: the places after "\u" read from `inicio`.
    void AposBarraU(std::size_t inicio, int nivel, std::vector<std::size_t>& barras, std::vector<std::size_t>& us) {
        barras.clear();
        us.clear();
        LeAscii(inicio, nivel, [&](char32_t c, std::size_t fim) {
            if (c == '\\') barras.push_back(fim);
        });
        for (const std::size_t barra : barras)
            LeAscii(barra, nivel, [&](char32_t c, std::size_t fim) {
                if (c == 'u') us.push_back(fim);
            });
    }

    // Reads the encodings that start at `inicio`, their characters encoded up to `nivel` deep.
    void Le(std::size_t inicio, int nivel, std::vector<Leitura>& leituras) {
        Apoio& r = memoria_.apoios[static_cast<std::size_t>(nivel)];
        r.barras.clear();
        r.percentuais.clear();
        r.apostrofos.clear();
        r.us.clear();
        LeAscii(inicio, nivel, [&](char32_t c, std::size_t fim) {
            if (c == '\\') r.barras.push_back(fim);
            else if (c == '%') r.percentuais.push_back(fim);
            else if (c == '\'') r.apostrofos.push_back(fim);
            else if (c == '+') leituras.push_back({' ', false, fim});
        });
        static constexpr std::string_view curtas = "\"\\/bfnrt", valores = "\"\\/\b\f\n\r\t";
        for (const std::size_t barra : r.barras)
            LeAscii(barra, nivel, [&](char32_t c, std::size_t fim) {
                if (c == 'u') r.us.push_back(fim);
                else if (const auto curta = curtas.find(static_cast<char>(c)); curta != std::string_view::npos)
                    leituras.push_back({static_cast<unsigned char>(valores[curta]), false, fim});
            });
        Hex(r.us, nivel, 4, r.hex);
        for (const auto& [fim, unidade] : r.hex) {
            if (unidade >= 0xD800 && unidade < 0xDC00) {
                AposBarraU(fim, nivel, r.barras, r.aposBarraU);
                Hex(r.aposBarraU, nivel, 4, r.hexDoPar);
                for (const auto& [fimDoPar, segunda] : r.hexDoPar)
                    if (segunda >= 0xDC00 && segunda < 0xE000)
                        leituras.push_back({0x10000 + ((unidade - 0xD800) << 10) + (segunda - 0xDC00), false, fimDoPar});
            } else if (unidade < 0xDC00 || unidade >= 0xE000) {
                leituras.push_back({unidade, false, fim});
            }
        }
        Hex(r.percentuais, nivel, 2, r.hex);
        for (const auto& [fim, byte] : r.hex) leituras.push_back({byte, byte >= 0x80, fim});
        for (const std::size_t apostrofo : r.apostrofos)
            LeAscii(apostrofo, nivel, [&](char32_t c, std::size_t fim) {
                if (c == '\'') leituras.push_back({'\'', false, fim});
            });
        std::sort(leituras.begin(), leituras.end(), [](const Leitura& a, const Leitura& b) {
            return std::tie(a.fim, a.valor, a.byte) < std::tie(b.fim, b.valor, b.byte);
        });
        leituras.erase(std::unique(leituras.begin(), leituras.end(),
                                   [](const Leitura& a, const Leitura& b) {
                                       return a.fim == b.fim && a.valor == b.valor && a.byte == b.byte;
                                   }),
                       leituras.end());
    }

    std::string_view texto_;
    Memoria& memoria_;
    std::uint64_t numero_;  // this masking's number
};

// A value that ends with this many of a secret's first characters or more shows none of
// them: fewer are the words and numbers that a secret may begin with.
constexpr std::size_t kCaracteresDeUmComeco = 6;

// Whether a writing that reached `fim` ends a value there: the text ends, or goes on with
// no letter or digit (nor a character beyond ASCII) that would continue it.
bool FimDeValor(std::string_view texto, std::size_t fim) {
    if (fim >= texto.size()) return true;
    const auto c = static_cast<unsigned char>(texto[fim]);
    return c < 0x80 && !std::isalnum(c);
}

class Segredo {
public:
    explicit Segredo(std::string valor) : valor_(std::move(valor)) {
        for (std::size_t posicao = 0; posicao < valor_.size();) {
            const std::size_t inicio = posicao;
            bool valido = false;
            char32_t codigo = platform::NextCodePoint(valor_, posicao, &valido);
            if (!valido) {
                caracteres_.emplace_back().Acrescenta({Escrita{valor_.substr(inicio, posicao - inicio), std::nullopt}});
                continue;
            }
            // A letter kept decomposed is the same letter as its composed form.
            std::size_t aposMarca = posicao;
            bool marcaValida = false;
            if (posicao < valor_.size())
                if (const auto marca = platform::NextCodePoint(valor_, aposMarca, &marcaValida); marcaValida)
                    if (const auto composto = platform::Composed(codigo, marca)) {
                        codigo = *composto;
                        posicao = aposMarca;
                    }
            caracteres_.push_back(Caractere::DeCodigo(codigo));
        }
        for (const auto& forma : caracteres_.front().formas) {
            const auto byte = static_cast<unsigned char>(forma.front().bytes.front());
            umByte_.set(byte);
            if (forma.size() > 1 || forma.front().bytes.size() > 1) outrosComecos_.set(byte);
        }
        for (const char c : {'\\', '%', '+', '\''}) outrosComecos_.set(static_cast<unsigned char>(c));
        umByte_ &= ~outrosComecos_;
        const std::size_t introdutores =
            std::find_if_not(valor_.begin(), valor_.end(), Introdutor) - valor_.begin();
        if (introdutores < valor_.size())
            alcance_ = introdutores * kIntrodutoresDeUmaBarra + kMaximoDeIntrodutores;
    }

    const std::string& Valor() const { return valor_; }

    // The most backslashes and percent signs in a row that a writing of it can start
    // with: no writing of it starts inside a longer run of them.
    std::size_t Alcance() const { return alcance_; }

    // The bytes a writing of it can start with.
    std::vector<unsigned char> Inicios() const {
        std::vector<unsigned char> inicios{'\\', '%'};
        for (const auto& forma : caracteres_.front().formas)
            inicios.push_back(static_cast<unsigned char>(forma.front().bytes.front()));
        if (valor_.front() == ' ') inicios.push_back('+');
        std::sort(inicios.begin(), inicios.end());
        inicios.erase(std::unique(inicios.begin(), inicios.end()), inicios.end());
        return inicios;
    }

    // Where the longest writing of it that starts at `inicio` ends, also one of its first
    // kCaracteresDeUmComeco characters or more that ends a value; `inicio` when none does.
    std::size_t Fim(TextoLido& texto, std::size_t inicio) const {
        // Most places are refused at once: the first character written as it is, in its
        // one byte, and a next byte that begins no writing of the second.
        const std::string_view bytes = texto.Bytes();
        if (umByte_[static_cast<unsigned char>(bytes[inicio])] && caracteres_.size() > 1 &&
            (inicio + 1 == bytes.size() || !caracteres_[1].comecos[static_cast<unsigned char>(bytes[inicio + 1])]))
            return inicio;
        Rascunho& r = texto.Listas();
        r.atuais.clear();
        caracteres_.front().Fins(texto, inicio, r.atuais);
        if (r.atuais.empty()) return inicio;
        for (std::size_t lidos = 1; lidos < caracteres_.size(); ++lidos) {
            r.proximos.clear();
            for (const std::size_t posicao : r.atuais) caracteres_[lidos].Fins(texto, posicao, r.proximos);
            if (r.proximos.empty()) return lidos >= kCaracteresDeUmComeco ? FimDeUmComeco(texto, inicio) : inicio;
            if (r.proximos.size() > 1) {
                std::sort(r.proximos.begin(), r.proximos.end());
                r.proximos.erase(std::unique(r.proximos.begin(), r.proximos.end()), r.proximos.end());
            }
            std::swap(r.atuais, r.proximos);
        }
        return r.atuais.back();
    }

private:
    // One code point as it can be written, or a byte that starts none.
    struct Escrita {
        std::string bytes;               // UTF-8, or that byte
        std::optional<char32_t> codigo;  // none for such a byte

        static Escrita De(char32_t codigo) {
            Escrita escrita{{}, codigo};
            platform::AppendUtf8(escrita.bytes, codigo);
            return escrita;
        }

        // Adds to `fins` the end of each writing of it that starts at `inicio`.
        void Fins(TextoLido& texto, std::size_t inicio, std::vector<std::size_t>& fins) const {
            const std::string_view resto = texto.Bytes().substr(inicio);
            if (resto.size() >= bytes.size() && resto[0] == bytes[0] &&
                std::equal(bytes.begin() + 1, bytes.end(), resto.begin() + 1))
                fins.push_back(inicio + bytes.size());
            if (codigo && texto.Codificavel(inicio))
                for (const Leitura& lida : texto.Codificadas(inicio, kNiveis))
                    if (!lida.byte && lida.valor == *codigo) fins.push_back(lida.fim);
            if (bytes.size() == 1 && codigo) return;
            // Byte by byte: percent-encoded, or as it is.
            Rascunho& r = texto.Listas();
            r.bytesAtuais.assign(1, inicio);
            for (const unsigned char byte : bytes) {
                r.bytesProximos.clear();
                for (const std::size_t posicao : r.bytesAtuais) {
                    if (posicao < texto.Bytes().size() && static_cast<unsigned char>(texto.Bytes()[posicao]) == byte)
                        r.bytesProximos.push_back(posicao + 1);
                    if (texto.Codificavel(posicao))
                        for (const Leitura& lida : texto.Codificadas(posicao, kNiveis))
                            if (lida.valor == byte && (lida.byte || byte < 0x80)) r.bytesProximos.push_back(lida.fim);
                }
                std::swap(r.bytesAtuais, r.bytesProximos);
            }
            fins.insert(fins.end(), r.bytesAtuais.begin(), r.bytesAtuais.end());
        }
    };

    // One character of the secret and its forms: in either letter case, each composed or
    // decomposed (a base letter, then its combining mark).
    struct Caractere {
        std::vector<std::vector<Escrita>> formas;
        std::bitset<256> comecos;  // the bytes a writing of it can start with

        static Caractere DeCodigo(char32_t codigo) {
            Caractere caractere;
            for (const char32_t variante : {codigo, platform::UpperCodePoint(codigo), platform::LowerCodePoint(codigo)}) {
                caractere.Acrescenta({Escrita::De(variante)});
                if (const auto partes = platform::Decomposed(variante))
                    caractere.Acrescenta({Escrita::De(partes->first), Escrita::De(partes->second)});
            }
            return caractere;
        }

        void Acrescenta(std::vector<Escrita> forma) {
            const auto igual = [&](const std::vector<Escrita>& outra) {
                return std::equal(outra.begin(), outra.end(), forma.begin(), forma.end(),
                                  [](const Escrita& a, const Escrita& b) { return a.bytes == b.bytes; });
            };
            if (std::any_of(formas.begin(), formas.end(), igual)) return;
            comecos.set(static_cast<unsigned char>(forma.front().bytes.front()));
            for (const char c : {'\\', '%', '+', '\''}) comecos.set(static_cast<unsigned char>(c));
            formas.push_back(std::move(forma));
        }

        // Adds to `fins` the end of each writing of it that starts at `inicio`.
        void Fins(TextoLido& texto, std::size_t inicio, std::vector<std::size_t>& fins) const {
            if (inicio >= texto.Bytes().size() || !comecos[static_cast<unsigned char>(texto.Bytes()[inicio])]) return;
            for (const auto& forma : formas) {
                if (forma.size() == 1) {
                    forma.front().Fins(texto, inicio, fins);
                    continue;
                }
                std::vector<std::size_t>& daForma = texto.Listas().daForma;
                daForma.clear();
                forma.front().Fins(texto, inicio, daForma);
                for (const std::size_t posicao : daForma) forma.back().Fins(texto, posicao, fins);
            }
        }
    };

    // Of the places the writings of its first characters reached (Fim's current list),
    // the last one that ends a value there.
    static std::size_t FimDeUmComeco(TextoLido& texto, std::size_t inicio) {
        const std::vector<std::size_t>& atuais = texto.Listas().atuais;
        for (auto fim = atuais.rbegin(); fim != atuais.rend(); ++fim)
            if (FimDeValor(texto.Bytes(), *fim)) return *fim;
        return inicio;
    }

    std::string valor_;
    std::vector<Caractere> caracteres_;
    // The bytes that begin its first character only as that one byte, and those that
    // begin it otherwise too (a longer form, an escape).
    std::bitset<256> umByte_, outrosComecos_;
    // The most backslashes and percent signs a writing of it can start with.
    std::size_t alcance_ = std::numeric_limits<std::size_t>::max();
};

// The program's own secrets. Written when settings are read (the service thread's log
// lines read it too).
class Segredos {
public:
    void Registra(std::string_view valor) {
        std::unique_lock lock(mutex_);
        if (std::any_of(segredos_.begin(), segredos_.end(), [&](const Segredo& s) { return s.Valor() == valor; }))
            return;
        segredos_.emplace_back(std::string(valor));
        for (const unsigned char byte : segredos_.back().Inicios()) comecamCom_[byte].push_back(segredos_.size() - 1);
        alcance_ = std::max(alcance_, segredos_.back().Alcance());
        algum_ = true;
    }

    struct Mascarado {
        std::optional<std::string> texto;  // none when no writing was found
        std::size_t fim;                   // where in the text it ends
    };

    // Each writing of a secret that starts before `limite`, from its first byte to its
    // last, becomes "***"; where two start at the same place, the longer one. The text
    // ends at `limite`, or past it where such a writing does.
    Mascarado Mascara(std::string_view texto, std::size_t limite) const {
        limite = std::min(limite, texto.size());
        if (!algum_) return {std::nullopt, limite};
        std::shared_lock lock(mutex_);
        TextoLido lido(texto);
        std::optional<std::string> out;
        std::size_t copiado = 0;
        std::size_t fimDosIntrodutores = 0;  // of the run of backslashes and percent signs at i
        for (std::size_t i = 0; i < limite;) {
            if (i >= fimDosIntrodutores && Introdutor(texto[i]))
                fimDosIntrodutores = std::find_if_not(texto.begin() + i, texto.end(), Introdutor) - texto.begin();
            const std::size_t introdutores = fimDosIntrodutores > i ? fimDosIntrodutores - i : 0;
            if (introdutores > alcance_) {  // a run that no writing starts in, passed over at once
                i = fimDosIntrodutores - alcance_;
                continue;
            }
            std::size_t fim = i;
            for (const std::size_t indice : comecamCom_[static_cast<unsigned char>(texto[i])])
                if (introdutores <= segredos_[indice].Alcance()) fim = std::max(fim, segredos_[indice].Fim(lido, i));
            if (fim == i) {
                ++i;
                continue;
            }
            if (!out) out.emplace();
            out->append(texto.substr(copiado, i - copiado));
            *out += kMascara;
            copiado = i = fim;
        }
        const std::size_t fim = std::max(limite, copiado);
        if (out) out->append(texto.substr(copiado, fim - copiado));
        return {std::move(out), fim};
    }

private:
    mutable std::shared_mutex mutex_;
    std::vector<Segredo> segredos_;
    std::array<std::vector<std::size_t>, 256> comecamCom_;  // the secrets a writing starting with that byte may be
    std::size_t alcance_ = 0;  // the longest of the secrets' Alcance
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
    return SegredosRegistrados().Mascara(FTexto, FTexto.size()).texto;
}

std::string MascaraSegredosRegistradosAte(std::string_view FTexto, std::size_t FLimite) {
    auto [mascarado, fim] = SegredosRegistrados().Mascara(FTexto, FLimite);
    return mascarado ? std::move(*mascarado) : std::string(FTexto.substr(0, fim));
}

std::string MascaraSegredos(std::string_view FTexto) {
    const auto semRegistrados = MascaraSegredosRegistrados(FTexto);
    return MascaraPares(MascaraJson(semRegistrados ? std::string_view(*semRegistrados) : FTexto));
}
