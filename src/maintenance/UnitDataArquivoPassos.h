#pragma once
// Small steps the file module's commands share: names, folders, moves and versions.
#include <string>
#include <string_view>

namespace arquivo {

// DEST: the download folder, EXEC + "Temp/Download/".
std::string PastaDownload();

// A name from outside (the vendor, a schedule) that can stand for a file in a folder:
// one plain component, not "." or "..", without separators or control characters.
bool NomeSimples(std::string_view FNome);
// The file name of a path ("\" and "/" both separate) and its extension with the point.
std::string NomeDoArquivo(const std::string& FCaminho);
std::string Extensao(const std::string& FArquivo);
// The name with its extension replaced ("Doravel.exe", ".zip" -> "Doravel.zip").
std::string TrocaExtensao(const std::string& FArquivo, const std::string& FExtensao);

// Renames FOrigem to FDestino, replacing a file there; across file systems a copy that
// keeps the owner, group and mode, and a delete. False with the cause in FErro.
bool MoveArquivo(const std::string& FOrigem, const std::string& FDestino, std::string& FErro);
// Deletes a file when it exists; false with the cause when it stays.
bool ApagaArquivo(const std::string& FArquivo, std::string& FErro);
// Deletes whatever has the path, a file or a folder with all it holds (a link, not what
// it points to); false with the cause when something stays.
bool ApagaLugar(const std::string& FCaminho, std::string& FErro);

// Whether the file FArquivo, received to be stored as FNome, is whole as what its name
// claims: a ".zip" whose directory reads, a ".exe" (or this program) that reads as a
// whole executable; other names claim no form. False with the cause in FErro.
bool PacoteLegivel(const std::string& FArquivo, const std::string& FNome, std::string& FErro);

// Whether a version text can be compared at all: one to four groups of digits joined by
// points ("12345", "1.2.3.45").
bool VersaoLegivel(std::string_view FVersao);

} // namespace arquivo
