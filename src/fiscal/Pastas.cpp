#include "fiscal/Pastas.h"

#include <algorithm>
#include <filesystem>

#include "foundation/uAuxVCL.h"

namespace fiscal {

bool ArquivoExiste(const std::string& FArquivo) {
    std::error_code erro;
    return std::filesystem::is_regular_file(FArquivo, erro);
}

bool CriaPasta(const std::string& FPasta) {
    std::error_code erro;
    std::filesystem::create_directories(FPasta, erro);
    if (std::filesystem::is_directory(FPasta)) return true;
    AdicionaLog("=Não foi possível criar a pasta " + FPasta + " (" + erro.message() + ");");
    return false;
}

std::string Visivel(const std::string& FTexto, std::size_t FLimite) {
    std::string texto = FTexto.substr(0, FLimite);
    std::replace_if(texto.begin(), texto.end(), [](unsigned char c) { return c < ' ' || c == 0x7F; }, '?');
    return texto;
}

} // namespace fiscal
