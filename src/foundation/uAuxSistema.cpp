// System helpers: other programs, file versions, this machine, URLs, waits and files.
#include "foundation/uAuxVCL.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/FileVersion.h"
#include "platform/Text.h"
#include "platform/Machine.h"
#include "platform/MessagePump.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TextCase.h"

namespace fs = std::filesystem;

namespace {

bool IsReadOnly(const fs::path& file) {
    std::error_code error;
    const auto permissions = fs::symlink_status(file, error).permissions();
    return !error && (permissions & fs::perms::owner_write) == fs::perms::none;
}

// The identifiers of the running processes known by that program file name.
std::vector<int> ProcessosDoExecutavel(const std::string& FNome) {
    const std::string wanted = platform::AnsiUpperCase(FNome);
    std::vector<int> pids;
    for (const auto& process : platform::RunningProcesses()) {
        for (const auto& name : process.names) {
            if (platform::AnsiUpperCase(std::string(platform::Trim(name))) != wanted) continue;
            pids.push_back(process.pid);
            break;
        }
    }
    return pids;
}

} // namespace

bool ExecutavelEstaAberto(const std::string& FNome, int& FHandle) {
    const auto pids = ProcessosDoExecutavel(FNome);
    if (!pids.empty()) FHandle = pids.back();
    return !pids.empty();
}

int FechaExecutavel(const std::string& FNome) {
    int pedidos = 0;
    for (const int pid : ProcessosDoExecutavel(FNome))
        if (platform::TerminateProcess(pid)) ++pedidos;
    return pedidos;
}

std::string VersaoArquivo(const std::string& FArquivo) {
    const auto version = platform::ReadFileVersion(FArquivo);
    if (!version) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", (*version)[0], (*version)[1], (*version)[2], (*version)[3]);
    return text;
}

std::string VersaoExe(const std::string& FArquivo, bool FOnlyNumber) {
    std::error_code error;
    if (!fs::exists(FArquivo, error)) return {};
    const std::string versao = VersaoArquivo(FArquivo);
    return FOnlyNumber ? OnlyNumber(versao) : versao;
}

TAux::TArquivo ArquivoEmExecucao() {
    TAux::TArquivo arquivo;
    arquivo.Nome = platform::ExecutableName();
    arquivo.Caminho = platform::ExecutableFolder();
    arquivo.Versao = VersaoEmExecucao();
    return arquivo;
}

std::string VersaoEmExecucao() { return VersaoExe(platform::ExecutablePath(), true); }

namespace {

// A whole number of any length in its shortest decimal form ("007" -> "7", "" -> "0").
std::string NumeroCanonico(std::string_view digitos) {
    const auto primeiro = digitos.find_first_not_of('0');
    return primeiro == std::string_view::npos ? "0" : std::string(digitos.substr(primeiro));
}

int ComparaNumeros(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int ordem = a.compare(b);
    return (ordem > 0) - (ordem < 0);
}

// A version text as far as it can be compared: its parts when it has points, and in
// any case its digits as one number.
struct VersaoLida {
    std::vector<std::string> partes;  // four, or none for a text of digits only
    std::string numero = "0";
};

VersaoLida LeVersao(std::string_view texto) {
    texto = platform::Trim(texto);
    std::vector<std::string> campos;
    for (std::size_t inicio = 0;;) {
        const auto ponto = texto.find('.', inicio);
        const auto campo = texto.substr(inicio, ponto == std::string_view::npos ? ponto : ponto - inicio);
        if (campo.empty() || campo.find_first_not_of("0123456789") != std::string_view::npos || campos.size() == 4)
            return {};
        campos.push_back(NumeroCanonico(campo));
        if (ponto == std::string_view::npos) break;
        inicio = ponto + 1;
    }
    VersaoLida lida;
    std::string digitos;
    for (const auto& campo : campos) digitos += campo;
    lida.numero = NumeroCanonico(digitos);
    if (campos.size() > 1) {
        campos.resize(4, "0");
        lida.partes = std::move(campos);
    }
    return lida;
}

} // namespace

int ComparaVersao(std::string_view FVersao, std::string_view FOutra) {
    const VersaoLida versao = LeVersao(FVersao);
    const VersaoLida outra = LeVersao(FOutra);
    if (versao.partes.empty() || outra.partes.empty()) return ComparaNumeros(versao.numero, outra.numero);
    for (std::size_t parte = 0; parte < versao.partes.size(); ++parte)
        if (const int ordem = ComparaNumeros(versao.partes[parte], outra.partes[parte])) return ordem;
    return 0;
}

std::string SerialVolume(const std::string& FDrive) {
    const bool driveLetter = FDrive.size() == 1 && std::isalpha(static_cast<unsigned char>(FDrive[0]));
    return platform::VolumeSerial(driveLetter ? platform::NativePath(FDrive + ":\\") : FDrive);
}

std::string NomeMaquina() { return platform::ComputerName(); }

std::int64_t HexToInt(const std::string& HexStr) {
    std::string text = platform::AnsiUpperCase(HexStr);
    if (!text.empty() && text.back() == 'H') text.pop_back();
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return 0;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return static_cast<std::int64_t>(value);
}

std::string UrlDecode(const std::string& EncodedStr) {
    std::string result;
    std::size_t i = 0;
    while (i < EncodedStr.size()) {
        const char c = EncodedStr[i];
        if (c == '%' && i + 2 < EncodedStr.size()) {
            // One character per escaped byte, as the suite's programs decode it.
            platform::AppendUtf8(result, static_cast<char32_t>(HexToInt(EncodedStr.substr(i + 1, 2)) & 0xFF));
            i += 3;
            continue;
        }
        result.push_back(c == '+' ? ' ' : c);  // a "%" among the last two characters stays
        ++i;
    }
    return result;
}

std::string GetURLFilename(const std::string& FilePath, const std::string& Delimiter) {
    const auto cut = FilePath.find_last_of(Delimiter);
    std::string name = UrlDecode(cut == std::string::npos ? FilePath : FilePath.substr(cut + 1));
    // The file system reads a name only up to an escaped NUL ("..%00x" would be "..").
    name.resize(std::min(name.find('\0'), name.size()));
    // An escaped separator or a bare ".." must not lead the name out of its folder.
    if (const auto separator = name.find_last_of("/\\"); separator != std::string::npos) name.erase(0, separator + 1);
    return name == "." || name == ".." ? std::string() : name;
}

void Wait(int FInterval) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(FInterval, 0)));
    platform::ProcessMessages();
}

void WaitThread(std::future<void>& FThread, int /*FTimeOut*/) {
    while (FThread.valid() && FThread.wait_for(std::chrono::seconds(0)) != std::future_status::ready) Wait(1);
}

bool ExecAndWait(const std::string& aFileName, const std::vector<std::string>& aParams, int* aExitCode) {
    const std::string program = platform::ResolveProgram(aFileName);
    if (program.empty()) return false;
    const auto exitCode = platform::RunProcess(program, aParams, fs::path(program).parent_path().string());
    if (exitCode && aExitCode) *aExitCode = *exitCode;
    return exitCode.has_value();
}

void DeleteDir(const std::string& FDirName) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FDirName, error)) {
        std::error_code entryError;
        if (entry.is_directory(entryError) && !entry.is_symlink(entryError)) DeleteDir(entry.path().string());
        else if (!IsReadOnly(entry.path())) fs::remove(entry.path(), entryError);
    }
    fs::remove(FDirName, error);  // fails, and the folder stays, while anything is left in it
}

std::int64_t TamanhoArquivo(const std::string& aFilename) {
    std::error_code error;
    const auto size = fs::file_size(aFilename, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

void GravaERRO(const std::string& /*FException*/, const std::string& /*FMessage*/, bool /*FShowError*/,
               const std::string& /*FArqName*/) {}

std::string CorrectFileName(const std::string& FFileName) {
    std::string result(platform::Trim(FFileName));
    // Callers append the result to a folder: no separator may stay, "\" included, which
    // the system's path texts turn into "/".
    std::erase_if(result, [](char c) { return c == '/' || c == '\\'; });
    for (char c : {'?', '"', '*', ':', '|'})
        if (const auto at = result.find(c); at != std::string::npos) result.erase(at, 1);
    // "." and ".." name a folder, not a file in it.
    if (result == "." || result == "..") result.clear();
    return result;
}

bool ServiceStop(const std::string& FMachine, const std::string& FService) {
    // Services of other machines are not reachable from here.
    if (!FMachine.empty() && platform::AnsiUpperCase(FMachine) != platform::AnsiUpperCase(NomeMaquina())) return false;
    return platform::StopService(FService);
}
