#pragma once
// Distinctive values for every kind of secret the program reads, and the ways a text is
// spelt by the peers and the journals it passes through: a test plants each secret in
// every spelling and then looks for each of them in the log and the journals.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct SegredoDeTeste {
    std::string tipo;
    std::string valor;  // starts and ends with five letters and digits of its own
};

// A quote, a backslash, a slash, an apostrophe, blanks, control characters, accented
// letters, a character beyond U+FFFF and a percent sign, spread over the kinds.
const std::vector<SegredoDeTeste>& SegredosDeTeste();

struct Grafia {
    std::string nome;
    std::string texto;
};

// The text as it is, inside a JSON string as writers escape it (UTF-8 kept; every
// non-ASCII character as \u in lower or upper case; "/" as "\/" the way PHP writes; every
// character as \u), each of those escaped a second time as an echo does, percent-encoded
// (upper and lower case, and a form's "+" for a blank) and with its apostrophes doubled.
std::vector<Grafia> Grafias(const std::string& texto);

// The value of the secret of that kind.
const std::string& Segredo(const std::string& tipo);

// Every spelling of every secret, each between " | ": what an echoing peer sends back;
// and the same text with every spelling masked.
std::string TodasAsGrafias();
std::string TodasAsGrafiasMascaradas();
// A status line that holds every secret (as JSON writes the ones with control
// characters), and the same line masked.
std::string LinhaDeStatus();
std::string LinhaDeStatusMascarada();

// The first and the last five characters of the secret: no writing of it leaves them out,
// so a text that keeps either of them holds all or part of the secret.
std::vector<std::string> Nucleos(const SegredoDeTeste& segredo);

// The places where a text holds a secret: any spelling of it, that spelling once more
// inside a JSON string, or a core. Empty when there is none.
std::vector<std::string> Vazamentos(const std::string& texto);

// Every file of the folder, read as the log is written (CP1252) and given as UTF-8.
std::string TextoDaPasta(const std::filesystem::path& pasta);

} // namespace testsupport
