#pragma once
// File-system steps and log forms the operation module shares, and the check of the
// archive keys that become file names.
#include <cstddef>
#include <string>

namespace fiscal {

bool ArquivoExiste(const std::string& FArquivo);
// Creates the folder with its parents; a failure leaves its cause in the log.
bool CriaPasta(const std::string& FPasta);
// A text from outside as a log line shows it: at most FLimite bytes, control characters
// as "?", so it cannot start a line of its own.
std::string Visivel(const std::string& FTexto, std::size_t FLimite = 128);

// Writes a document's bytes (to a new name, renamed into place), readable by the owner
// and the group only, as the logs; a write that fails leaves its cause in the log and no
// file, and gives false.
bool GravaArquivo(const std::string& FDestino, const std::string& FBytes);

// Keys name the archive's rows and become file and folder names: digits only (at most
// 64), or an access key followed by "DFe" (a document taken from the downloads folder).
// True, with the line "=Chave inválida: ...;", for any other key.
bool ChaveRecusada(const std::string& FChave);

} // namespace fiscal
