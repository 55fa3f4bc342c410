#include "maintenance/VolumesZip.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/FileIO.h"

namespace fs = std::filesystem;

namespace volumes {

std::string ComZeros(long long FNumero, std::size_t FDigitos) {
    const std::string texto = std::to_string(FNumero);
    return FNumero < 0 || texto.size() >= FDigitos ? texto : std::string(FDigitos - texto.size(), '0') + texto;
}

std::string Extensao(long long FNumero) { return ".z" + ComZeros(FNumero, 2); }

int Parte(const std::string& FArquivo) {
    std::string digitos;
    for (const char c : fs::path(FArquivo).extension().string())
        if (std::isdigit(static_cast<unsigned char>(c))) digitos.push_back(c);
    if (digitos.empty()) return 0;
    int parte = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), parte);
    if (erro != std::errc() || fim != digitos.data() + digitos.size())
        throw std::invalid_argument("Número de volume inválido: " + FArquivo);
    return parte;
}

std::vector<std::string> Volumes(const std::string& FArquivoZip) {
    const fs::path zip(FArquivoZip);
    const std::string prefixo = zip.stem().string() + ".z";
    std::vector<std::string> volumes;
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(zip.parent_path(), erro)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.size() > prefixo.size() && nome.starts_with(prefixo) &&
            std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(prefixo.size()), nome.end(),
                        [](unsigned char c) { return std::isdigit(c); }))
            volumes.push_back(entrada.path().string());
    }
    // By number: .z99 comes before .z100.
    std::sort(volumes.begin(), volumes.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return volumes;
}

int Total(const std::string& FArquivo) {
    const std::string base = NameOnly(FArquivo);
    int total = 0;
    std::error_code erro;
    while (fs::exists(base + Extensao(total + 1), erro)) ++total;
    return total;
}

bool ConjuntoCompleto(const std::string& FArquivoZip) {
    const std::vector<std::string> volumes = Volumes(FArquivoZip);
    for (std::size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i] != NameOnly(FArquivoZip) + Extensao(static_cast<long long>(i) + 1)) return false;
    if (TamanhoArquivo(FArquivoZip) <= 0) return false;
    try {
        // The last volume's own count: no volume of the set missing, none of another.
        return static_cast<std::size_t>(Discos(FArquivoZip)) == volumes.size() + 1;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

std::uint32_t LeInteiro(const std::string& FBytes, std::size_t FPosicao, std::size_t FTamanho) {
    std::uint32_t valor = 0;
    for (std::size_t i = FTamanho; i-- > 0;) valor = (valor << 8) | static_cast<unsigned char>(FBytes[FPosicao + i]);
    return valor;
}

} // namespace

int Discos(const std::string& FArquivoZip) {
    // The end record (22 bytes and a comment of at most 64 KB) closes the archive; a zip64
    // locator (20 bytes) just before it holds the count of a set too large for the record.
    constexpr std::size_t kFim = 22, kLocalizador = 20, kComentario = 65535;
    std::ifstream arquivo(FArquivoZip, std::ios::binary | std::ios::ate);
    const std::streamoff tamanho = arquivo ? static_cast<std::streamoff>(arquivo.tellg()) : -1;
    if (tamanho < 0) throw std::runtime_error("Não foi possível ler " + FArquivoZip);
    const std::size_t cauda = std::min<std::size_t>(static_cast<std::size_t>(tamanho), kFim + kLocalizador + kComentario);
    std::string bytes(cauda, '\0');
    arquivo.seekg(tamanho - static_cast<std::streamoff>(cauda));
    if (!arquivo.read(bytes.data(), static_cast<std::streamsize>(cauda)))
        throw std::runtime_error("Não foi possível ler " + FArquivoZip);
    for (std::size_t fim = cauda >= kFim ? cauda - kFim + 1 : 0; fim-- > 0;) {
        if (bytes.compare(fim, 4, "PK\x05\x06") != 0 || fim + kFim + LeInteiro(bytes, fim + 20, 2) != cauda) continue;
        if (fim >= kLocalizador && bytes.compare(fim - kLocalizador, 4, "PK\x06\x07") == 0)
            return static_cast<int>(LeInteiro(bytes, fim - kLocalizador + 16, 4));
        return static_cast<int>(LeInteiro(bytes, fim + 4, 2)) + 1;
    }
    throw std::runtime_error("Registro final de ZIP não encontrado em " + FArquivoZip);
}

bool ArquivosDoConjunto(const std::string& FArquivoZip, std::vector<std::string>& FArquivos) {
    FArquivos.clear();
    std::error_code erro;
    if (!fs::is_regular_file(FArquivoZip, erro)) {
        AdicionaLog("-Arquivo " + FArquivoZip + " não encontrado;");
        return false;
    }
    int discos = 0;
    try {
        discos = Discos(FArquivoZip);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
        return false;
    }
    std::vector<std::string> arquivos;
    for (int parte = 1; parte < discos; ++parte) {
        const std::string volume = NameOnly(FArquivoZip) + Extensao(parte);
        if (!fs::is_regular_file(volume, erro)) {
            AdicionaLog("-Arquivo " + volume + " não encontrado;");
            return false;
        }
        arquivos.push_back(volume);
    }
    arquivos.push_back(FArquivoZip);
    FArquivos = std::move(arquivos);
    return true;
}

bool EscreveConjunto(const std::string& FPrograma, const std::vector<std::string>& FArgumentos,
                     const std::string& FArquivoZip, const std::string& FLinhaFalha) {
    int codigo = 0;
    if (!ExecAndWait(FPrograma, FArgumentos, &codigo)) {
        AdicionaLog(FLinhaFalha + ";");
    } else if (codigo != 0) {
        AdicionaLog(FLinhaFalha + ". Código de saída = " + std::to_string(codigo) + ";");
    } else if (!ConjuntoCompleto(FArquivoZip)) {
        AdicionaLog("-Conjunto de volumes incompleto: " + FArquivoZip + ";");
    } else {
        try {
            // A backup: the logs' mode, not the archiver's.
            for (const std::string& volume : Volumes(FArquivoZip))
                platform::SetFileAccess(volume, platform::FileAccess::OwnerAndGroup);
            platform::SetFileAccess(FArquivoZip, platform::FileAccess::OwnerAndGroup);
            return true;
        } catch (const std::exception& e) {
            AdicionaLog(LinhaErro("-Erro = ", e));
        }
    }
    return false;
}

} // namespace volumes
