// The daily log (uAuxVCL).
#include "foundation/uAuxVCL.h"

#include "foundation/uAux.h"
#include "platform/AppendFile.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

namespace {

constexpr int LarguraLog = 75;

std::string PreencheLinha(const std::string& texto) {
    return CompletaString(texto, "-", LarguraLog, true, true).Strings.front();
}

// An entry text longer than the width keeps only its first wrapped line, filled; one
// that has no break character within the width (its first word is longer) is written
// whole, never cut down to that word.
std::string LinhaDeEntrada(const std::string& texto) {
    const std::string primeira = CompletaString(texto, "", LarguraLog, true, true).Strings.front();
    return platform::CharCount(primeira) > LarguraLog ? texto : PreencheLinha(texto);
}

// One entry is one line, whatever its values hold: a control character (CR, LF, NUL,
// tab, DEL ...) of peer text or of an engine's multi-line message is shown escaped
// ("\r\n", "\x00"), so that no value can start a line of its own or put bytes in the
// file that the support tools' CR LF split would misread. Backslashes stay as they are:
// the system's paths are full of them.
bool ControleDeLinha(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The bytes a character of a line takes in the file at most: a control character escaped.
std::size_t TamanhoEscrito(char c) {
    if (!ControleDeLinha(c)) return 1;
    return c == '\r' || c == '\n' || c == '\t' ? 2 : 4;
}

// The length of the longest start of `texto` (whole characters) that the log writes in at
// most `limite` bytes.
std::size_t CorteEscrito(std::string_view texto, std::size_t limite) {
    std::size_t corte = 0;
    for (std::size_t escrito = 0; corte < texto.size(); ++corte) {
        escrito += TamanhoEscrito(texto[corte]);
        if (escrito > limite) break;
    }
    // A UTF-8 character is never cut: continuation bytes look like 10xxxxxx.
    while (corte > 0 && corte < texto.size() && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
    return corte;
}

// Whether the log writes `texto` in more than `limite` bytes.
bool PassaDe(std::string_view texto, std::size_t limite) {
    return texto.size() > limite / 4 && CorteEscrito(texto, limite) < texto.size();
}

// What follows the part kept of a longer text.
std::string TamanhoTodo(std::size_t bytes) { return "... (" + std::to_string(bytes) + " bytes)"; }

// A line's text as written: a value at its longest with the line's own words around it. A
// longer one (a value logged without ValorLog) keeps as much of itself as a value does.
constexpr std::size_t kTamanhoMaximoTextoLog = kTamanhoMaximoValorLog + 1024;

std::string ControlesEscapados(std::string_view texto) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escapado;
    escapado.reserve(texto.size() + 16);
    for (const char c : texto) {
        if (!ControleDeLinha(c)) escapado += c;
        else if (c == '\r') escapado += "\\r";
        else if (c == '\n') escapado += "\\n";
        else if (c == '\t') escapado += "\\t";
        else escapado += {'\\', 'x', hex[static_cast<unsigned char>(c) >> 4], hex[c & 0x0F]};
    }
    return escapado;
}

// What the writer keeps from one line to the next. The service thread and the main
// thread both write; one line at a time (under `mutex`), so that neither loses a line to
// the other.
class Escritor {
public:
    std::mutex mutex;

    // The line of a text read at `agora`: stamped kFormatoHoraLog, in CP1252, valid until
    // the next line. Lines come many to a second: the stamp up to the second is formatted
    // again only when the second changes.
    const std::string& Linha(platform::TDateTime agora, std::string_view texto) {
        const platform::TimeParts hora = platform::DecodeTime(agora);
        const int segundo = (hora.hour * 60 + hora.minute) * 60 + hora.second;
        const platform::TDateTime dia = platform::DateOf(agora);
        if (dia != diaDoCarimbo_ || segundo != segundo_) {
            ateSegundo_ = platform::FormatDateTime(kAteSegundo, agora);
            diaDoCarimbo_ = dia;
            segundo_ = segundo;
        }
        const int ms = hora.millisecond;
        linha_ = ateSegundo_;
        linha_ += '.';
        linha_ += static_cast<char>('0' + ms / 100);
        linha_ += static_cast<char>('0' + ms / 10 % 10);
        linha_ += static_cast<char>('0' + ms % 10);
        linha_ += ": ";
        platform::AppendUtf8AsCp1252(linha_, texto);  // the stamp is ASCII, alike in both
        linha_ += "\r\n";
        return linha_;
    }

    // Log/<program><yyyyMMdd>.log beside the executable for the day of `agora`, named
    // again only when the day or the executable (tests set it) changes.
    const std::string& Arquivo(platform::TDateTime agora) {
        const platform::TDateTime dia = platform::DateOf(agora);
        std::string executavel = platform::ExecutablePath();
        if (dia != diaDoArquivo_ || executavel != executavel_) {
            arquivo_ = PastaExec() + platform::NativePath("Log\\") + std::filesystem::path(executavel).stem().string() +
                       platform::FormatDateTime("yyyyMMdd", agora) + ".log";
            diaDoArquivo_ = dia;
            executavel_ = std::move(executavel);
        }
        return arquivo_;
    }

private:
    static constexpr std::string_view kFormato = kFormatoHoraLog;
    static_assert(kFormato.ends_with(".zzz"));
    static constexpr std::string_view kAteSegundo = kFormato.substr(0, kFormato.size() - 4);

    platform::TDateTime diaDoCarimbo_{-1.0}, diaDoArquivo_{-1.0};
    int segundo_ = -1;
    std::string ateSegundo_, executavel_, arquivo_;
    std::string linha_;  // kept only to spare an allocation per line
};

Escritor escritor;

} // namespace

void AdicionaLog(std::string_view FLinha) noexcept {
    try {
        // Secrets are masked first, as the text came: escaping, filling or wrapping would
        // spell or cut them otherwise.
        std::optional<std::string> mascarado = MascaraSegredosRegistrados(FLinha);
        std::string_view texto = mascarado ? std::string_view(*mascarado) : FLinha;
        std::string preenchido;
        if (PassaDe(texto, kTamanhoMaximoTextoLog))
            texto = preenchido = std::string(texto.substr(0, CorteEscrito(texto, kTamanhoMaximoValorLog))) +
                                 TamanhoTodo(FLinha.size());
        if (std::any_of(texto.begin(), texto.end(), ControleDeLinha)) texto = preenchido = ControlesEscapados(texto);
        if (texto == "--") texto = preenchido = PreencheLinha(std::string(texto));
        if (!texto.empty() && texto.back() == ':') texto = preenchido = LinhaDeEntrada(std::string(texto));

        // The clock is read under the lock too, so the file's time stamps never go back.
        std::lock_guard lock(escritor.mutex);
        const std::string& linha = escritor.Linha(platform::Now(), texto);
        const std::string& arquivo = escritor.Arquivo(platform::Now());
        if (platform::AppendToFile(arquivo, linha)) return;
        // The first line of a new installation creates the folder.
        const auto pasta = std::filesystem::path(arquivo).parent_path();
        std::error_code ignorado;
        if (std::filesystem::exists(pasta, ignorado)) return;
        platform::CreateFolders(pasta.string(), ignorado);
        platform::AppendToFile(arquivo, linha);
    } catch (...) {
        // A log line that cannot be written is lost; the caller goes on.
    }
}

std::string LinhaErro(std::string_view FForma, const std::exception& E) {
    return std::string(FForma) + ValorLog(E.what()) + ";";
}

namespace {

// What a log line keeps of a value that it would write in more than kTamanhoMaximoValorLog
// bytes (control characters escaped): its first characters, written in at most that many,
// with the registered secrets masked, a writing across the cut included, and the text
// that tells the whole size. Only what is kept is masked.
struct Recorte {
    std::string mantido;
    std::string sufixo;
};

std::optional<Recorte> Recorta(std::string_view FValor) {
    if (!PassaDe(FValor, kTamanhoMaximoValorLog)) return std::nullopt;
    std::string mantido = MascaraSegredosRegistradosAte(FValor, CorteEscrito(FValor, kTamanhoMaximoValorLog));
    // A writing masked across the cut ends its "***" a byte or two past the limit.
    mantido.resize(CorteEscrito(mantido, kTamanhoMaximoValorLog));
    return Recorte{std::move(mantido), TamanhoTodo(FValor.size())};
}

} // namespace

std::string ValorLog(std::string_view FValor) {
    // A value shown whole is masked by the log writer with its line.
    const std::optional<Recorte> recorte = Recorta(FValor);
    return recorte ? recorte->mantido + recorte->sufixo : std::string(FValor);
}

std::string ValorLogMascarado(std::string_view FValor) {
    const std::optional<Recorte> recorte = Recorta(FValor);
    return recorte ? MascaraSegredos(recorte->mantido) + recorte->sufixo : MascaraSegredos(FValor);
}
