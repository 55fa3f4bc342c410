#include "fiscal/Pastas.h"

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

} // namespace fiscal
