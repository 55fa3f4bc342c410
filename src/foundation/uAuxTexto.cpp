// Text, number, phone and fiscal-key helpers.
#include "foundation/uAux.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/Base64.h"
#include "platform/DateTime.h"
#include "platform/FileIO.h"
#include "platform/FileReplacement.h"
#include "platform/Machine.h"
#include "platform/Paths.h"
#include "platform/Regional.h"
#include "platform/Text.h"
#include "platform/TextCase.h"

namespace fs = std::filesystem;

namespace {

// Case-insensitive replacement of every occurrence of `pattern` (ASCII) by itself in
// the given case.
void ReplaceIgnoringCase(std::string& text, std::string_view pattern) {
    const auto equalIgnoringCase = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    auto position = text.begin();
    while (true) {
        position = std::search(position, text.end(), pattern.begin(), pattern.end(), equalIgnoringCase);
        if (position == text.end()) return;
        position = std::copy(pattern.begin(), pattern.end(), position);
    }
}

// The text as the suite's 16-bit characters, each cut to its low byte.
std::vector<unsigned char> LowBytes(std::string_view text) {
    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    while (position < text.size()) {
        char32_t c = platform::NextCodePoint(text, position);
        if (c >= 0x10000) {  // a surrogate pair in UTF-16
            c -= 0x10000;
            bytes.push_back(static_cast<unsigned char>(0xD800 | (c >> 10)));
            c = 0xDC00 | (c & 0x3FF);
        }
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
    }
    return bytes;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- Extenso ----

constexpr const char* Unidades[] = {"Um", "Dois", "Três", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
constexpr const char* DezAteDezenove[] = {"Onze", "Doze", "Treze", "Quatorze", "Quinze",
                                          "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
constexpr const char* Dezenas[] = {"Dez", "Vinte", "Trinta", "Quarenta", "Cinqüenta",
                                   "Sessenta", "Setenta", "Oitenta", "Noventa"};
constexpr const char* Centenas[] = {"Cento", "Duzentos", "Trezentos", "Quatrocentos", "Quinhentos",
                                    "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};

// Three digits in words ("101" -> "Cento e Um").
std::string TrioExtenso(std::string_view trio) {
    const int hundreds = trio[0] - '0', tens = trio[1] - '0', units = trio[2] - '0';
    std::string tensWord, unitsWord, hundredsWord;
    if (tens == 1 && units != 0) {
        tensWord = DezAteDezenove[units - 1];
    } else {
        if (tens != 0) tensWord = Dezenas[tens - 1];
        if (units != 0) unitsWord = Unidades[units - 1];
    }
    if (hundreds == 1 && tensWord.empty() && unitsWord.empty()) hundredsWord = "Cem";
    else if (hundreds != 0) hundredsWord = Centenas[hundreds - 1];

    std::string result = hundredsWord;
    if (!hundredsWord.empty() && (!tensWord.empty() || !unitsWord.empty())) result += " e ";
    result += tensWord;
    if (!tensWord.empty() && !unitsWord.empty()) result += " e ";
    return result + unitsWord;
}

// ---- Zip extraction ----

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

ZipArchive OpenZip(const std::string& path, int flags = 0) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | flags, &error);
    if (!archive) {
        zip_error_t detail;
        zip_error_init_with_code(&detail, error);
        const std::string message = "Não foi possível abrir o arquivo zip " + path + ": " + zip_error_strerror(&detail);
        zip_error_fini(&detail);
        throw std::runtime_error(message);
    }
    return ZipArchive(archive);
}

std::string ZipSemArquivos(const std::string& path) { return "O arquivo zip " + path + " não contém arquivos"; }

std::vector<std::string> EntryNames(zip_t* archive) {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name) throw std::runtime_error(zip_strerror(archive));
        names.emplace_back(name);
    }
    return names;
}

// The entry's path below the destination; refused when it would leave it (an absolute
// path, a drive, or a ".." step). Windows archivers may separate folders with "\".
fs::path SafeEntryPath(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    const bool drive = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    const fs::path relative(name);
    bool climbs = false;
    for (const auto& part : relative) climbs = climbs || part == "..";
    if (name.empty() || name.front() == '/' || drive || climbs)
        throw std::runtime_error("Entrada do arquivo zip fora da pasta de destino: " + name);
    return relative;
}

// The size the archive declares for an entry's content.
zip_uint64_t DeclaredSize(zip_t* archive, zip_uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw std::runtime_error(zip_strerror(archive));
    return stat.size;
}

// The sum of the sizes the entries declare. An archive whose sizes do not fit in 64
// bits is refused: four entries declaring 2^62 bytes each would otherwise sum to 0.
zip_uint64_t DeclaredTotal(zip_t* archive, std::size_t count) {
    zip_uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (__builtin_add_overflow(total, DeclaredSize(archive, i), &total))
            throw std::runtime_error("Tamanhos declarados no arquivo zip além de qualquer disco");
    return total;
}

// What an extraction writes at its target, taken back unless it completes: the files it
// wrote and the folders it created, so that a refused archive leaves nothing behind.
class Extraction {
public:
    // Folders for files that only the owner and the group may read are theirs alone too
    // (platform::kFolderMode, whatever the umask); those of a program's files keep the default.
    explicit Extraction(const TOpcoesExtracao& options)
        : dataFolders_(options.Acesso != platform::FileAccess::Everyone) {}
    ~Extraction() {
        if (complete_) return;
        std::error_code ignored;
        for (const auto& file : files_) fs::remove(file, ignored);
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) fs::remove(*folder, ignored);
    }

    // Creates the folder and its missing parents, remembering each one created.
    void CreateFolder(const fs::path& folder) {
        std::vector<fs::path> missing;
        std::error_code error;
        for (fs::path at = folder; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
            missing.push_back(at);
            if (at == at.parent_path()) break;
        }
        for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
            if (dataFolders_) {
                platform::CreateFolders(at->string(), error);
                if (error) throw fs::filesystem_error("Não foi possível criar a pasta", *at, error);
            } else {
                fs::create_directory(*at);
            }
            folders_.push_back(*at);
        }
    }
    void Wrote(const fs::path& file) { files_.push_back(file.string()); }
    // What was written stays; the caller gets its account when it asks for one.
    void Complete(const TOpcoesExtracao& options) {
        complete_ = true;
        if (options.Extraidos) *options.Extraidos = std::move(files_);
        if (options.PastasCriadas) options.PastasCriadas->assign(folders_.begin(), folders_.end());
    }

private:
    std::vector<std::string> files_;
    std::vector<fs::path> folders_;
    bool dataFolders_;
    bool complete_ = false;
};

// What the entries may still write: each its declared size, all together the free
// space measured before the first byte.
struct Limits {
    zip_uint64_t declared;
    zip_uint64_t* freeLeft;
};

std::string LargerThanDeclared(const std::string& entry) {
    return "Entrada do arquivo zip maior que o tamanho declarado: " + entry;
}

// Writes the entry's content to target, which it takes only once whole; with limits,
// content beyond either fails the entry. An entry that fails leaves no part of itself.
void ExtractEntry(zip_t* archive, zip_uint64_t index, const fs::path& target, std::optional<Limits> limits,
                  const TOpcoesExtracao& options) {
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) throw std::runtime_error(zip_strerror(archive));
    platform::FileReplacement out(target.string(), options.Acesso);
    char buffer[65536];
    zip_int64_t read = 0;
    zip_uint64_t total = 0;
    while ((read = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
        const auto bytes = static_cast<zip_uint64_t>(read);
        total += bytes;
        if (limits && total > limits->declared) throw std::runtime_error(LargerThanDeclared(target.string()));
        if (limits && bytes > *limits->freeLeft)
            throw std::runtime_error("Espaço livre esgotado ao extrair " + target.string());
        if (limits) *limits->freeLeft -= bytes;
        out.Write(buffer, bytes);
    }
    if (read < 0) throw std::runtime_error(zip_file_strerror(entry.get()));
    out.Commit();
}

bool IsFolderEntry(const std::string& name) { return name.back() == '/' || name.back() == '\\'; }

// Two file entries that land on one file: the later one would silently replace the
// earlier (a restore would take whichever "DADOS.FBK" came last).
void RefuseDuplicates(const std::vector<std::string>& names, const std::vector<fs::path>& targets) {
    std::set<fs::path> seen;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!IsFolderEntry(names[i]) && !seen.insert(targets[i].lexically_normal()).second)
            throw std::runtime_error("Entrada repetida no arquivo zip: " + names[i]);
}

// Every entry is checked before the first one is written; an extraction that fails
// takes back what it wrote.
void ExtractAll(zip_t* archive, const std::vector<std::string>& names, const fs::path& destination,
                const TOpcoesExtracao& options = {}) {
    std::vector<fs::path> targets;
    targets.reserve(names.size());
    for (const auto& name : names) targets.push_back(destination / SafeEntryPath(name));
    RefuseDuplicates(names, targets);

    std::error_code error;
    if (options.SemSobrescrever) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!IsFolderEntry(names[i]) && fs::symlink_status(targets[i], error).type() != fs::file_type::not_found)
                throw std::runtime_error("Arquivo já existente no destino: " + targets[i].string());
    }
    Extraction extraction(options);
    extraction.CreateFolder(destination);
    zip_uint64_t freeLeft = 0;
    if (options.LimitaTamanho) {
        const zip_uint64_t declared = DeclaredTotal(archive, names.size());
        freeLeft = fs::space(destination).available;
        if (declared > freeLeft)
            throw std::runtime_error("Espaço livre insuficiente em " + destination.string() + ": " +
                                     std::to_string(declared) + " bytes necessários, " + std::to_string(freeLeft) +
                                     " livres");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (IsFolderEntry(names[i])) {
            extraction.CreateFolder(targets[i]);
            continue;
        }
        extraction.CreateFolder(targets[i].parent_path());
        extraction.Wrote(targets[i]);
        ExtractEntry(archive, i, targets[i],
                     options.LimitaTamanho ? std::optional(Limits{DeclaredSize(archive, i), &freeLeft}) : std::nullopt,
                     options);
    }
    extraction.Complete(options);
}

std::string ZipDestination(const std::string& zipFile, const std::string& destination) {
    if (!destination.empty()) return destination;
    const std::string folder = fs::path(zipFile).parent_path().string();
    return folder.empty() ? "." : folder;  // a bare file name lies in the working folder
}

} // namespace

std::string OnlyNumber(std::string_view AValue) {
    std::string digits;
    for (char c : AValue)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

bool IntToBool(int FInt) { return FInt == 1; }

int BoolToInt(bool FBool) { return FBool ? 1 : 0; }

std::string IntToSimNao(int FInt) {
    if (FInt == 1) return "Sim";
    if (FInt == 0) return "Não";
    return {};
}

std::string BoolToSimNao(bool FBool) { return FBool ? "Sim" : "Não"; }

std::string NomeFormatado(const std::string& FNome) {
    const std::string lower = platform::AnsiLowerCase(FNome);
    std::string result;
    result.reserve(lower.size());
    bool capitalize = true;
    std::size_t position = 0;
    while (position < lower.size()) {
        const std::size_t start = position;
        platform::NextCodePoint(lower, position);
        const std::string_view character(lower.data() + start, position - start);
        result += capitalize ? platform::AnsiUpperCase(character) : std::string(character);
        capitalize = character == " ";
    }
    for (const char* particle : {" da ", " de ", " do ", " das ", " dos ", " e "}) ReplaceIgnoringCase(result, particle);
    return result;
}

TForcarGeracaoTag StrToForcarGeracaoTag(const std::string& FString) {
    int value = 0;
    if (!platform::TryStrToInt(FString, value) || value < fgtNunca || value > fgtSempre) return fgtNunca;
    return static_cast<TForcarGeracaoTag>(value);
}

std::string FoneFuncaoToString(TAux::TFoneFuncao FFoneFuncao) {
    static const auto table = [] {
        std::pair<std::vector<std::string>, std::vector<TAux::TFoneFuncao>> lists;
        for (int ordinal = 0; ordinal <= TAux::fonfunWhatsappSuportePedidoVendaLimiteDesconto; ++ordinal) {
            lists.first.push_back(std::string(ordinal < 10 ? "00" : "0") + std::to_string(ordinal));
            lists.second.push_back(static_cast<TAux::TFoneFuncao>(ordinal));
        }
        return lists;
    }();
    return EnumeradoToStr(FFoneFuncao, table.first, table.second);
}

std::string FoneNumeroTratado(const std::string& FNumero, TAux::TFoneTipo FFoneTipo, const std::string& FCodPais,
                              const std::string& FDDD) {
    std::string numero = OnlyNumber(FNumero);
    if (FFoneTipo != TAux::fontipWhatsapp || numero.size() <= 7) return numero;
    if (numero.size() == 8) numero = FCodPais + FDDD + numero;
    if (numero.size() == 10) numero = FCodPais + numero;
    if (numero.size() == 11 && numero[2] == '9') numero = FCodPais + numero.erase(2, 1);
    if (numero.size() == 13 && numero[4] == '9') numero.erase(4, 1);
    return numero;
}

std::string FoneNumeroMascara(const std::string& FNumero, TAux::TFoneTipo) { return FNumero; }

std::string Extenso(double Valor) {
    if (!(Valor >= 0 && Valor <= 999999.99)) return {};
    const std::string digits = platform::FormatFloat("000000.00", Valor);  // "000002,50"
    const std::string milhar = TrioExtenso(std::string_view(digits).substr(0, 3));
    const std::string_view unidadeTrio = std::string_view(digits).substr(3, 3);
    const std::string unidade = TrioExtenso(unidadeTrio);
    const std::string centavos = TrioExtenso("0" + digits.substr(7, 2));

    std::string result = milhar;
    if (!milhar.empty()) result += unidadeTrio != "000" ? " Mil, e " : " Mil Reais";
    if (!milhar.empty() || !unidade.empty()) result += unidade;
    if (milhar.empty() && unidadeTrio == "001") result += " Real";
    else if (unidadeTrio != "000") result += " Reais";
    if (centavos.empty()) return result;
    result = (!milhar.empty() || !unidade.empty()) ? result + ", e " + centavos : centavos;
    return result + (digits.substr(7, 2) == "01" ? " Centavo" : " Centavos");
}

std::string DiaSemanaExtenso() { return DiaSemanaExtenso(platform::Now()); }

std::string DiaSemanaExtenso(platform::TDateTime FData) {
    static const char* const dias[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
    return dias[platform::DayOfWeek(FData) - 1];
}

std::string JsonTratado(const std::string& FJson) {
    std::string result = FJson;
    if (const auto at = result.find("\r\n"); at != std::string::npos) result.erase(at, 2);
    return result;
}

std::string FileToBase64(const std::string& FFilePath, std::size_t FTamanhoMaximo) {
    return platform::Base64Encode(platform::ReadWholeFile(FFilePath, FTamanhoMaximo));
}

std::string CriptografaByte(const std::string& FChave, const std::string& FTexto) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto chave = LowBytes(FChave);
    const auto texto = LowBytes(FTexto);
    std::string result;
    result.reserve(texto.size() * 2);
    for (std::size_t i = 0; i < texto.size(); ++i) {
        unsigned char byte = texto[i];
        if (!chave.empty()) byte ^= chave[i % chave.size()];
        result.push_back(hex[byte >> 4]);
        result.push_back(hex[byte & 0x0F]);
    }
    return result;
}

std::string DescriptografaByte(const std::string& FChave, const std::string& FTexto) {
    const auto chave = LowBytes(FChave);
    std::string result;
    for (std::size_t pair = 0; pair * 2 + 1 < FTexto.size(); ++pair) {
        const int high = HexDigit(FTexto[pair * 2]), low = HexDigit(FTexto[pair * 2 + 1]);
        unsigned char byte = (high < 0 || low < 0) ? 32 : static_cast<unsigned char>(high * 16 + low);
        if (!chave.empty()) byte ^= chave[pair % chave.size()];
        platform::AppendUtf8(result, byte);
    }
    return result;
}

bool ExtraiZip(const std::string& FArquivoZip, const std::string& FPathDestino, bool /*FAutoDelete*/) {
    try {
        const ZipArchive archive = OpenZip(FArquivoZip);
        ExtractAll(archive.get(), EntryNames(archive.get()), ZipDestination(FArquivoZip, FPathDestino));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ExtraiZip(const std::string& FArquivoZip, const std::string& FPathDestino, bool FAutoDelete,
               std::vector<std::string>& FFiles) {
    return ExtraiZip(FArquivoZip, FPathDestino, FAutoDelete, FFiles, {});
}

bool ExtraiZip(const std::string& FArquivoZip, const std::string& FPathDestino, bool FAutoDelete,
               std::vector<std::string>& FFiles, const TOpcoesExtracao& FOpcoes) {
    const std::string destination = ZipDestination(FArquivoZip, FPathDestino);
    {
        const ZipArchive archive = OpenZip(FArquivoZip);
        FFiles = EntryNames(archive.get());
    }
    if (FFiles.empty()) throw std::runtime_error(ZipSemArquivos(FArquivoZip));
    {
        const ZipArchive archive = OpenZip(FArquivoZip);
        ExtractAll(archive.get(), FFiles, destination, FOpcoes);
    }
    std::error_code error;
    const bool extracted = fs::is_regular_file(fs::path(WithDelim(destination)) / SafeEntryPath(FFiles.front()), error);
    if (extracted && FAutoDelete) fs::remove(FArquivoZip, error);
    return extracted;
}

bool ZipLegivel(const std::string& FArquivoZip, std::string& FErro, std::map<std::string, std::uint64_t>* FEntradas) {
    if (FEntradas) FEntradas->clear();
    try {
        const ZipArchive archive = OpenZip(FArquivoZip, ZIP_CHECKCONS);
        const std::vector<std::string> names = EntryNames(archive.get());
        if (names.empty()) throw std::runtime_error(ZipSemArquivos(FArquivoZip));
        // A directory that reads says nothing of the data: each entry is inflated to its
        // end, where libzip checks it against its CRC. libzip inflates past the size an
        // entry declares without a word, so the bytes are counted here.
        char buffer[65536];
        for (zip_uint64_t i = 0; i < names.size(); ++i) {
            const zip_uint64_t declared = DeclaredSize(archive.get(), i);
            std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), i, 0));
            if (!entry) throw std::runtime_error(names[i] + ": " + zip_strerror(archive.get()));
            zip_int64_t read = 0;
            zip_uint64_t total = 0;
            while ((read = zip_fread(entry.get(), buffer, sizeof buffer)) > 0)
                if ((total += static_cast<zip_uint64_t>(read)) > declared)
                    throw std::runtime_error(LargerThanDeclared(names[i]));
            if (read < 0) throw std::runtime_error(names[i] + ": " + zip_file_strerror(entry.get()));
            if (FEntradas) (*FEntradas)[names[i]] = total;
        }
        return true;
    } catch (const std::exception& e) {
        FErro = e.what();
        return false;
    }
}

std::string NameOnly(const std::string& FFileName) {
    const auto dot = FFileName.find_last_of(".\\/:");
    if (dot == std::string::npos || FFileName[dot] != '.') return FFileName;
    return FFileName.substr(0, dot);
}

std::string IPv4Maquina() { return platform::FirstIPv4(); }

std::string WithDelim(const std::string& FPath) {
    return FPath.empty() ? FPath : platform::IncludeTrailingPathDelimiter(FPath);
}

std::string NomePasta(const std::string& FNome) {
    std::string nome;
    for (const char c : platform::Trim(FNome)) {
        const bool proibido = static_cast<unsigned char>(c) < ' ' || c == 0x7F ||
                              std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        nome += proibido ? '_' : c;
    }
    const auto inicio = nome.find_first_not_of(" .");
    if (inicio == std::string::npos) return {};
    return nome.substr(inicio, nome.find_last_not_of(" .") - inicio + 1);
}

int OccurrencesOfChar(const std::string& S, char C) { return static_cast<int>(std::count(S.begin(), S.end(), C)); }

int DFeTipoFromChave(const std::string& FChave) {
    int modelo = 0;
    return FChave.size() > 20 && platform::TryStrToInt(FChave.substr(20, 2), modelo) ? modelo : 0;
}

bool DFeSituacaoProcessado(int FIdSituacao) {
    static constexpr int codigos[] = {100, 101, 102, 110, 135, 150, 151, 205, 206, 218, 240, 256, 301, 303, 420};
    return std::find(std::begin(codigos), std::end(codigos), FIdSituacao) != std::end(codigos);
}

bool DFeSituacaoAutorizado(int FIdSituacao) { return FIdSituacao == 100 || FIdSituacao == 150; }

bool DFeSituacaoCancelado(int FIdSituacao) { return FIdSituacao == 101; }

bool DFeSituacaoInutilizado(int FIdSituacao) { return FIdSituacao == 102; }
