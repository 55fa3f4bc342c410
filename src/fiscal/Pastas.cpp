#include "fiscal/Pastas.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "foundation/uAuxVCL.h"
#include "platform/FileIO.h"

namespace fiscal {

namespace {
constexpr std::size_t kTamanhoChave = 64;  // XML.CHAVE
}

bool ArquivoExiste(const std::string& FArquivo) {
    std::error_code erro;
    return std::filesystem::is_regular_file(FArquivo, erro);
}

bool CriaPasta(const std::string& FPasta) {
    std::error_code erro;
    // Most calls find the folder made: one look at it then.
    if (std::filesystem::is_directory(FPasta, erro)) return true;
    platform::CreateFolders(FPasta, erro);
    if (std::filesystem::is_directory(FPasta)) return true;
    AdicionaLog("=Não foi possível criar a pasta " + FPasta + " (" + erro.message() + ");");
    return false;
}

bool GravaArquivo(const std::string& FDestino, const std::string& FBytes) {
    try {
        platform::WriteWholeFile(FDestino, FBytes, platform::FileAccess::OwnerAndGroup);
        return ArquivoExiste(FDestino);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        return false;
    }
}

std::string Visivel(const std::string& FTexto, std::size_t FLimite) {
    std::string texto = FTexto.substr(0, FLimite);
    std::replace_if(texto.begin(), texto.end(), [](unsigned char c) { return c < ' ' || c == 0x7F; }, '?');
    return texto;
}

bool ChaveRecusada(const std::string& FChave) {
    std::string_view digitos(FChave);
    if (digitos.ends_with("DFe")) digitos.remove_suffix(3);
    const bool valida = !digitos.empty() && FChave.size() <= kTamanhoChave &&
                        std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!valida) AdicionaLog("=Chave inválida: \"" + Visivel(FChave) + "\";");
    return !valida;
}

} // namespace fiscal
