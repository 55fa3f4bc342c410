#include "foundation/uAuxVCL.h"

#include "platform/Paths.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

class ConfigIni : public ::testing::Test {
protected:
    void SetUp() override { UseExecutable("BrelixSvcRegistro"); }
    void TearDown() override { SetExecutablePath(""); }
    void UseExecutable(const std::string& name) { SetExecutablePath((exec.path() / name).string()); }
    std::filesystem::path Config() const { return exec.path() / "Config.ini"; }

    TempFolder exec, home;
    ScopedEnv homeEnv{"HOME", home.path().string()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
};

} // namespace

TEST_F(ConfigIni, WithoutTheFileReadsAreEmptyAndNothingIsCreated) {
    EXPECT_EQ(ParametroIni("LOG", "LogAtivo", "1", true), "");
    GravaParametroIni("LOG", "LogAtivo", "1");
    EXPECT_FALSE(std::filesystem::exists(Config()));
}

TEST_F(ConfigIni, ReadingAMissingKeyWritesTheDefaultOnlyWhenAsked) {
    const std::string dados = "[DADOS]\r\nDatabase=/srv/base/DADOS.FDB\r\n";
    struct Case { const char* name; std::string before; bool criar; const char* result; std::string after; };
    const Case cases[] = {
        {"missing section is created", dados, true, "", dados + "\r\n[LOG]\r\nLogAtivo=1\r\n"},
        {"nothing written without FCriar", dados, false, "", dados},
        {"empty value is returned and not rewritten", "[LOG]\r\nLogAtivo=\r\n", true, "", "[LOG]\r\nLogAtivo=\r\n"},
        {"stored value in another letter case", "[log]\r\nlogativo=0\r\n", true, "0", "[log]\r\nlogativo=0\r\n"},
    };
    for (const auto& c : cases) {
        WriteFile(Config(), c.before);
        EXPECT_EQ(ParametroIni("LOG", "LogAtivo", "1", c.criar), c.result) << c.name;
        EXPECT_EQ(ReadFile(Config()), c.after) << c.name;
    }
    WriteFile(Config(), dados);
    ParametroIni("LOG", "LogAtivo", "1", true);
    EXPECT_EQ(ParametroIni("LOG", "LogAtivo", "1", true), "1") << "the default is returned only by the next read";
}

TEST_F(ConfigIni, GravaParametroIniChangesTheValueInPlace) {
    WriteFile(Config(), "[LOG]\r\nLogAtivo=1\r\n[SERVICO_REGISTRO]\r\nTempoExecucao=60\r\n");
    GravaParametroIni("log", "LOGATIVO", "0");
    GravaParametroIni("EQUIPAMENTO", "Equipamento", "1A2B3C4D");
    EXPECT_EQ(ReadFile(Config()),
              "[LOG]\r\nLogAtivo=0\r\n[SERVICO_REGISTRO]\r\nTempoExecucao=60\r\n\r\n[EQUIPAMENTO]\r\nEquipamento=1A2B3C4D\r\n");
}

// One source for the installed defaults: the file the demo script writes from too.
TEST_F(ConfigIni, TheCredentialsDefaultsAreTheInstallationsDefaultsFile) {
    EXPECT_EQ(TextoCredenciaisPadrao(), ReadFile(BRELIX_CREDENCIAIS_PADRAO));
    std::vector<std::string> chaves;
    for (const auto& [chave, valor] : CredenciaisPadrao()) {
        chaves.push_back(chave);
        EXPECT_FALSE(valor.empty()) << chave;
    }
    // Every key a module reads its built-in value from.
    for (const char* chave : {"SenhaBanco", "SerialServidorWeb1", "SerialServidorWeb2", "SerialServidorWeb3",
                              "SerialTerminalSuporte", "NuvemUsuario", "NuvemSenha", "SmtpHost", "SmtpRemetente",
                              "SmtpSenha", "ApiWebChave"})
        EXPECT_NE(std::find(chaves.begin(), chaves.end(), chave), chaves.end()) << chave;
}

TEST_F(ConfigIni, MissingCredentialsGetTheirDefaultsAndTheFileBecomesItsOwnersOnly) {
    const auto padrao = CredenciaisPadrao();
    const auto valor = [&](const std::string& chave) {
        return std::find_if(padrao.begin(), padrao.end(), [&](const auto& par) { return par.first == chave; })->second;
    };
    std::vector<std::string> todas;
    for (const auto& par : padrao) todas.push_back(par.first);
    std::vector<std::string> semSenha(todas);
    std::erase(semSenha, "SenhaBanco");
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no Config.ini
        bool criar;
        std::vector<std::string> gravadas;
        std::string senha;                  // CREDENCIAIS/SenhaBanco afterwards
    };
    const Case cases[] = {
        {"no file, not created", std::nullopt, false, {}, ""},
        {"no file, created", std::nullopt, true, todas, valor("SenhaBanco")},
        {"a value set by hand stays", "[LOG]\r\nLogAtivo=0\r\n[CREDENCIAIS]\r\nSenhaBanco=outra\r\n", false, semSenha,
         "outra"},
        {"nothing missing", "", false, {}, valor("SenhaBanco")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Config());
        if (c.before) {
            std::string texto = *c.before;
            if (texto.empty())
                for (const auto& [chave, v] : padrao) texto += (texto.empty() ? "[CREDENCIAIS]\r\n" : "") + chave + "=" + v + "\r\n";
            WriteFile(Config(), texto);
            std::filesystem::permissions(Config(), std::filesystem::perms(0644));
        }
        EXPECT_EQ(GravaCredenciaisPadrao(c.criar), c.gravadas);
        EXPECT_EQ(std::filesystem::exists(Config()), c.before || c.criar);
        if (!std::filesystem::exists(Config())) continue;
        EXPECT_EQ(std::filesystem::status(Config()).permissions(), std::filesystem::perms(0600));
        EXPECT_EQ(ParametroIni("CREDENCIAIS", "SenhaBanco", "", false), c.senha);
        for (const auto& [chave, v] : padrao) {
            if (chave != "SenhaBanco") {
                EXPECT_EQ(ParametroIni("CREDENCIAIS", chave, "", false), v) << chave;
            }
        }
        if (c.before && c.before->starts_with("[LOG]")) {
            EXPECT_EQ(ParametroIni("LOG", "LogAtivo", "", false), "0");
        }
    }
}

TEST_F(ConfigIni, WorkingFoldersLieBesideTheExecutable) {
    const std::string exe = exec.folder();
    EXPECT_EQ(PastaExec(), exe);
    EXPECT_EQ(PastaExecArquivos(), exe + "Arquivos/");
    EXPECT_EQ(PastaExecTempDownload(), exe + "Temp/Download/");
    EXPECT_FALSE(std::filesystem::exists(exe + "Arquivos"));
    EXPECT_EQ(TempDir(), exe + "Temp/");
    EXPECT_TRUE(std::filesystem::is_directory(exe + "Temp"));
}

TEST_F(ConfigIni, TempDirThatCannotBeCreatedIsLoggedAndReturnedAllTheSame) {
    WriteFile(exec.path() / "Temp", "a file where the folder should be");
    EXPECT_EQ(TempDir(), exec.folder() + "Temp/");
    EXPECT_FALSE(std::filesystem::is_directory(exec.path() / "Temp"));
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(exec.path() / "Log")) log += ReadFile(entry.path());
    EXPECT_NE(log.find(": -N\xE3o foi poss\xEDvel criar o diret\xF3rio tempor\xE1rio. (" + exec.folder() + "Temp/);\r\n"),
              std::string::npos)
        << log;
}

TEST_F(ConfigIni, DocumentsFolderFallsBackToTheSettingThenToArquivos) {
    const ScopedEnv driveC("BRELIX_DRIVE_C", "/mnt/c");
    struct Case { const char* name; bool documents; std::optional<std::string> config; std::string expected; };
    const Case cases[] = {
        {"the user's Documents", true, "[EXECUCAO]\r\nPastaUsuarioDocumentos=/srv/docs\r\n", "~/Documents/"},
        {"native setting", false, "[EXECUCAO]\r\nPastaUsuarioDocumentos=/srv/docs\r\n", "/srv/docs/"},
        {"Windows setting", false, "[EXECUCAO]\r\nPastaUsuarioDocumentos=C:\\Brelix\\Docs\r\n", "/mnt/c/Brelix/Docs/"},
        {"blank setting", false, "[EXECUCAO]\r\nPastaUsuarioDocumentos=  \r\n", "@Arquivos/"},
        {"no Config.ini", false, std::nullopt, "@Arquivos/"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(home.path() / "Documents");
        std::filesystem::remove(Config());
        if (c.documents) std::filesystem::create_directory(home.path() / "Documents");
        if (c.config) WriteFile(Config(), *c.config);
        std::string expected = c.expected;
        if (expected.starts_with("~")) expected.replace(0, 2, home.folder());
        if (expected.starts_with("@")) expected.replace(0, 1, exec.folder());
        EXPECT_EQ(PastaUsuarioDocumentos(), expected) << c.name;
    }
    WriteFile(Config(), "[DADOS]\r\n");
    PastaUsuarioDocumentos();
    EXPECT_EQ(ReadFile(Config()), "[DADOS]\r\n\r\n[EXECUCAO]\r\nPastaUsuarioDocumentos=\r\n") << "missing key written empty";
}

TEST_F(ConfigIni, DownloadsFolderIsTheSettingForTheServicesAndTheProfilesForOthers) {
    struct Case { const char* executable; const char* setting; std::string expected; };
    const Case cases[] = {
        {"BrelixSvcRegistro", "/srv/downloads", "/srv/downloads/"},
        {"BrelixSvcBackup", "", "@Temp/Download/"},
        {"Doravel", "/srv/downloads", "~Downloads/"},
        {"brelixsvcregistro", "/srv/downloads", "~Downloads/"},  // the prefix is case-sensitive
    };
    for (const auto& c : cases) {
        UseExecutable(c.executable);
        WriteFile(Config(), std::string("[EXECUCAO]\r\nPastaUsuarioDownloads=") + c.setting + "\r\n");
        std::string expected = c.expected;
        if (expected.starts_with("~")) expected.replace(0, 1, home.folder());
        if (expected.starts_with("@")) expected.replace(0, 1, exec.folder());
        EXPECT_EQ(PastaUsuarioDownloads(), expected) << c.executable;
    }
}

TEST_F(ConfigIni, SpecialFolderCodesAnswerWithoutTrailingDelimiter) {
    std::filesystem::create_directory(home.path() / "Documents");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), home.path().string() + "/Documents");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), home.path().string());
    EXPECT_EQ(GetSpecialFolderPath(26), "");
}
