#include "maintenance/VolumesZip.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"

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
    return TamanhoArquivo(FArquivoZip) > 0;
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
        return true;
    }
    return false;
}

} // namespace volumes
