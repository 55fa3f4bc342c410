#pragma once
// File-system steps the operation module shares.
#include <string>

namespace fiscal {

bool ArquivoExiste(const std::string& FArquivo);
// Creates the folder with its parents; a failure leaves its cause in the log.
bool CriaPasta(const std::string& FPasta);

} // namespace fiscal
