// The daily log (uAuxVCL).
#include "foundation/uAuxVCL.h"

#include "foundation/uAux.h"
#include "platform/AppendFile.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"

#include <filesystem>
#include <mutex>

namespace {

constexpr int LarguraLog = 75;

// The service thread and the main thread both write; one line at a time, so that
// neither loses a line to the other.
std::mutex logMutex;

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

} // namespace

void AdicionaLog(std::string_view FLinha) noexcept {
    try {
        std::string texto(FLinha);
        if (texto == "--") texto = PreencheLinha(texto);
        if (!texto.empty() && texto.back() == ':') texto = LinhaDeEntrada(texto);

        const std::string pasta = PastaExec() + platform::NativePath("Log\\");
        const std::string programa = std::filesystem::path(platform::ExecutableName()).stem().string();

        // The clock is read under the lock too, so the file's time stamps never go back.
        std::lock_guard lock(logMutex);
        const std::string linha =
            platform::FormatDateTime(kFormatoHoraLog, platform::Now()) + ": " + texto + "\r\n";
        const std::string arquivo = pasta + programa + platform::FormatDateTime("yyyyMMdd", platform::Now()) + ".log";
        std::error_code ignorado;
        if (!std::filesystem::exists(arquivo, ignorado)) std::filesystem::create_directories(pasta, ignorado);
        platform::AppendToFile(arquivo, platform::Utf8ToCp1252(linha));
    } catch (...) {
        // A log line that cannot be written is lost; the caller goes on.
    }
}

std::string LinhaErro(std::string_view FForma, const std::exception& E) {
    return std::string(FForma) + ValorLog(E.what()) + ";";
}

std::string ValorLog(std::string_view FValor) {
    if (FValor.size() <= kTamanhoMaximoValorLog) return std::string(FValor);
    std::size_t corte = kTamanhoMaximoValorLog;
    // A UTF-8 character is never cut: continuation bytes look like 10xxxxxx.
    while (corte > 0 && (static_cast<unsigned char>(FValor[corte]) & 0xC0) == 0x80) --corte;
    return std::string(FValor.substr(0, corte)) + "... (" + std::to_string(FValor.size()) + " bytes)";
}
