#pragma once
// File-system steps and log forms the operation module shares.
#include <cstddef>
#include <string>

namespace fiscal {

bool ArquivoExiste(const std::string& FArquivo);
// Creates the folder with its parents; a failure leaves its cause in the log.
bool CriaPasta(const std::string& FPasta);
// A text from outside as a log line shows it: at most FLimite bytes, control characters
// as "?", so it cannot start a line of its own.
std::string Visivel(const std::string& FTexto, std::size_t FLimite = 128);

} // namespace fiscal
