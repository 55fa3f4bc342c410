// Config.ini, the working folders and the shell's special folders (uAuxVCL).
#include "foundation/uAuxVCL.h"

#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/OwnFolders.h"
#include "platform/Paths.h"
#include "platform/Regional.h"
#include "platform/SpecialFolders.h"
#include "platform/Text.h"

#include <filesystem>

namespace {

// The section used both in the compiled-in defaults text and in Config.ini.
constexpr const char* kSecaoCredenciais = "CREDENCIAIS";

// A text of only blanks counts as empty, so a key set to "  " falls back as a missing one does.
bool VazioSemBrancos(const std::string& texto) { return platform::Trim(texto).empty(); }

// A failed existence check counts as a missing file; it never raises.
bool ExisteConfig() {
    std::error_code ignorado;
    return std::filesystem::exists(ArquivoConfig(), ignorado);
}

// A folder from Config.ini, written by hand in the Windows or the native form.
std::string PastaDoConfig(const std::string& chave) {
    // With FCriar set, a missing key is written empty into an existing Config.ini, leaving a place
    // to fill in by hand; a blank value gives "". A value such as C:\Dados goes through NativePath
    // and gets a trailing delimiter.
    const std::string pasta = ParametroIni("EXECUCAO", chave, "", true);
    return VazioSemBrancos(pasta) ? std::string() : platform::IncludeTrailingPathDelimiter(platform::NativePath(pasta));
}

} // namespace

// PastaExec ends with a delimiter, so the name is appended directly.
std::string ArquivoConfig() { return PastaExec() + "Config.ini"; }

std::string ParametroIni(const std::string& FSecao, const std::string& FParametro, const std::string& FDefault,
                         bool FCriar) {
    // Without Config.ini the result is empty and nothing is written. A key that is present returns
    // its stored value, even an empty one, and is not rewritten.
    if (!ExisteConfig()) return "";
    const platform::IniFile ini(ArquivoConfig());
    if (ini.ValueExists(FSecao, FParametro)) return ini.ReadString(FSecao, FParametro, "");
    // The result is empty, not FDefault, even on the call that writes the default.
    if (FCriar) GravaParametroIni(FSecao, FParametro, FDefault);
    return "";
}

void GravaParametroIni(const std::string& FSecao, const std::string& FParametro, const std::string& FValor) {
    // Without the file, nothing is written and nothing is reported.
    if (!ExisteConfig()) return;
    platform::IniFile ini(ArquivoConfig());
    ini.WriteString(FSecao, FParametro, FValor);
    ini.UpdateFile();
}

int TempoLimiteIni(const std::string& FSecao, int FPadrao) {
    int tempo = 0;
    // "30000" gives 30000; "0", "-5", "abc" or a missing key give FPadrao.
    return platform::TryStrToInt(ParametroIni(FSecao, "TempoLimite", "", false), tempo) && tempo > 0 ? tempo : FPadrao;
}

std::vector<std::pair<std::string, std::string>> CredenciaisPadrao() {
    // Parsed from the compiled-in text, with keys in file order.
    return platform::IniFile::FromText(TextoCredenciaisPadrao()).ReadSectionValues(kSecaoCredenciais);
}

std::vector<std::string> GravaCredenciaisPadrao(bool FCriar) {
    std::vector<std::string> gravadas;
    // Without FCriar and without a file, the result is an empty list and nothing is touched. With
    // FCriar, the file opened here may not exist yet.
    if (!FCriar && !ExisteConfig()) return gravadas;
    platform::IniFile ini(ArquivoConfig());
    for (const auto& [chave, valor] : CredenciaisPadrao()) {
        // A key that is already present stays as it is, even when its value is empty.
        if (ini.ValueExists(kSecaoCredenciais, chave)) continue;
        ini.WriteString(kSecaoCredenciais, chave, valor);
        gravadas.push_back(chave);
    }
    // Runs even when no key was written, so an existing file is limited to its owner on every
    // call.
    ini.RestrictToOwner();
    ini.UpdateFile();
    return gravadas;
}

std::string PastaExec() { return platform::ExecutableFolder(); }

std::string TempDir() {
    const std::string pasta = PastaExec() + platform::NativePath("Temp\\");
    std::error_code erro;
    platform::CreateFolders(pasta, erro);
    // A failed creation is only logged, and the path is returned anyway.
    if (erro) AdicionaLog("-Não foi possível criar o diretório temporário. (" + pasta + ");");
    return pasta;
}

std::string PastaTrabalho(const std::string& FNome) {
    const std::string temp = TempDir();
    const std::string pasta = temp + FNome + platform::PathDelim;
    // Temp comes first, with its link followed, then the named folder, where a link is refused.
    // MakeOwnFolder returns true when it had to close a folder to other accounts, and that case is
    // logged.
    for (const auto& [caminho, link] : {std::pair{temp, platform::FinalLink::Follow},
                                        std::pair{pasta, platform::FinalLink::Refuse}})
        if (platform::MakeOwnFolder(caminho, link))
            AdicionaLog("-Pasta " + caminho + " aberta a outras contas: fechada;");
    return pasta;
}

std::string PastaExecArquivos() { return PastaExec() + platform::NativePath("Arquivos\\"); }

std::string PastaExecTempDownload() { return PastaExec() + platform::NativePath("Temp\\Download\\"); }

std::string PastaUsuarioDocumentos() {
    // The order is the system's Documents folder, then the Config.ini key, then Arquivos.
    std::string pasta = GetSpecialFolderPath(CSIDL_PERSONAL);
    if (!VazioSemBrancos(pasta)) return platform::IncludeTrailingPathDelimiter(pasta);
    pasta = PastaDoConfig("PastaUsuarioDocumentos");
    return pasta.empty() ? PastaExecArquivos() : pasta;
}

std::string PastaUsuarioDownloads() {
    std::string pasta;
    // The prefix test is case-sensitive. The suite's services read only Config.ini.
    if (platform::ExecutableName().starts_with("BrelixSvc")) {
        pasta = PastaDoConfig("PastaUsuarioDownloads");
    } else {
        pasta = GetSpecialFolderPath(CSIDL_PROFILE);
        if (!VazioSemBrancos(pasta)) pasta = platform::IncludeTrailingPathDelimiter(pasta);
        pasta += platform::NativePath("Downloads\\");
    }
    // A blank result, such as a service with no key set, falls back to Temp\Download.
    return VazioSemBrancos(pasta) ? PastaExecTempDownload() : pasta;
}

std::string GetSpecialFolderPath(int CSIDLFolder) {
    // Only the two codes are known; any other gives the empty text.
    switch (CSIDLFolder) {
    case CSIDL_PERSONAL: return platform::DocumentsFolder();
    case CSIDL_PROFILE: return platform::ProfileFolder();
    default: return "";
    }
}
