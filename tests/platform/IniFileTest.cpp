#include "platform/IniFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

class Ini : public ::testing::Test {
protected:
    std::string Path() const { return (temp.path() / "Config.ini").string(); }
    // Writes one value into the file as it stands and returns the bytes afterwards.
    std::string AfterWriting(const std::string& before, const char* section, const char* key, const char* value) {
        WriteFile(Path(), before);
        IniFile ini(Path());
        ini.WriteString(section, key, value);
        ini.UpdateFile();
        return ReadFile(Path());
    }
    TempFolder temp;
};

} // namespace

TEST_F(Ini, ReadsSectionsAndKeysWithoutRegardToCase) {
    WriteFile(Path(),
              "orphan=before any section\r\n"
              "; comment=not a key\r\n"
              "[DADOS]\r\n"
              "  Database = /srv/base/DADOS.FDB  \r\n"
              "User_Name=\r\n"
              "Password=\"with blanks \"\r\n"
              "#Port=3050\r\n"
              "[ xml ]\r\n"
              "database=first\r\n"
              "[XML]\r\n"
              "Database=second section of the same name\r\n");
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("dados", "DATABASE", "x"), "/srv/base/DADOS.FDB");
    EXPECT_EQ(ini.ReadString("XML", "Database", "x"), "first");
    EXPECT_EQ(ini.ReadString("DADOS", "Password", "x"), "with blanks ");
    EXPECT_TRUE(ini.ValueExists("DADOS", "User_Name"));
    EXPECT_EQ(ini.ReadString("DADOS", "User_Name", "x"), "");
    EXPECT_FALSE(ini.ValueExists("DADOS", "Port"));
    EXPECT_FALSE(ini.ValueExists("DADOS", "; comment"));
    EXPECT_EQ(ini.ReadString("DADOS", "orphan", "none"), "none");
    EXPECT_EQ(ini.ReadString("LOG", "LogAtivo", "1"), "1");
    EXPECT_TRUE(ini.SectionExists("Xml"));
    EXPECT_FALSE(ini.SectionExists("LOG"));
    const std::vector<std::pair<std::string, std::string>> dados = {
        {"Database", "/srv/base/DADOS.FDB"}, {"User_Name", ""}, {"Password", "with blanks "}};
    EXPECT_EQ(ini.ReadSectionValues("DADOS"), dados);
}

TEST_F(Ini, WritingChangesOnlyTheLineConcerned) {
    struct Case { const char* name; std::string before; const char* section; const char* key; const char* value; std::string after; };
    const Case cases[] = {
        {"existing key keeps its spelling and the rest of the file",
         "; settings\r\n[LOG]\r\nlogativo = 1\r\n\r\n[XML]\r\nDatabase=x\r\n", "Log", "LogAtivo", "0",
         "; settings\r\n[LOG]\r\nlogativo =0\r\n\r\n[XML]\r\nDatabase=x\r\n"},
        {"new key goes after the section's last line, before the blank line",
         "[EXECUCAO]\r\nPastaUsuarioDocumentos=\r\n\r\n[XML]\r\n", "EXECUCAO", "PastaUsuarioDownloads", "",
         "[EXECUCAO]\r\nPastaUsuarioDocumentos=\r\nPastaUsuarioDownloads=\r\n\r\n[XML]\r\n"},
        {"new section goes at the end after a blank line",
         "[DADOS]\r\nDatabase=x\r\n", "LOG", "LogAtivo", "1",
         "[DADOS]\r\nDatabase=x\r\n\r\n[LOG]\r\nLogAtivo=1\r\n"},
        {"a file with LF line breaks keeps them",
         "[DADOS]\nDatabase=x\n", "DADOS", "Port", "3050",
         "[DADOS]\nDatabase=x\nPort=3050\n"},
        {"a last line without a line break gets one before the new line",
         "[DADOS]\r\nDatabase=x", "DADOS", "Port", "3050",
         "[DADOS]\r\nDatabase=x\r\nPort=3050\r\n"},
        {"an empty file", "", "LOG", "LogAtivo", "1", "[LOG]\r\nLogAtivo=1\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(AfterWriting(c.before, c.section, c.key, c.value), c.after) << c.name;
}

TEST_F(Ini, KeepsTheEncodingOfTheFile) {
    // CP1252: the accented line comes back as UTF-8 and untouched bytes stay as they were,
    // even a byte that CP1252 leaves undefined.
    const std::string cp1252 = "[EXECUCAO]\r\nPastaUsuarioDocumentos=/srv/Configura\xE7\xE3o\r\nOdd=\x81\r\n";
    WriteFile(Path(), cp1252);
    EXPECT_EQ(IniFile(Path()).ReadString("EXECUCAO", "PastaUsuarioDocumentos", ""), "/srv/Configuração");
    EXPECT_EQ(AfterWriting(cp1252, "EXECUCAO", "PastaUsuarioDownloads", "/srv/Atualizações"),
              cp1252 + "PastaUsuarioDownloads=/srv/Atualiza\xE7\xF5" "es\r\n");

    // UTF-8, with or without a byte-order mark, stays UTF-8.
    const std::string utf8 = "\xEF\xBB\xBF[EXECUCAO]\r\nPastaUsuarioDocumentos=/srv/Configuração\r\n";
    EXPECT_EQ(AfterWriting(utf8, "EXECUCAO", "PastaUsuarioDownloads", "/srv/Ações"),
              utf8 + "PastaUsuarioDownloads=/srv/Ações\r\n");
    const std::string bare = utf8.substr(3);
    WriteFile(Path(), bare);
    EXPECT_EQ(IniFile(Path()).ReadString("execucao", "pastausuariodocumentos", ""), "/srv/Configuração");

    // Plain ASCII counts as CP1252, as the suite's programs write it.
    EXPECT_EQ(AfterWriting("[A]\r\n", "A", "B", "é"), "[A]\r\nB=\xE9\r\n");
}

TEST_F(Ini, MissingFileReadsEmptyAndIsCreatedOnlyByUpdateFile) {
    IniFile ini(Path());
    EXPECT_FALSE(ini.SectionExists("DADOS"));
    EXPECT_EQ(ini.ReadString("DADOS", "Database", "default"), "default");
    ini.WriteString("DADOS", "Database", "/srv/DADOS.FDB");
    EXPECT_FALSE(std::filesystem::exists(Path()));
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[DADOS]\r\nDatabase=/srv/DADOS.FDB\r\n");
}

TEST_F(Ini, RefusesLineBreaksAndReportsFilesItCannotWrite) {
    IniFile ini(Path());
    EXPECT_THROW(ini.WriteString("LOG", "LogAtivo", "1\r\n[DADOS]\r\nDatabase=/elsewhere"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("LOG]\n[DADOS", "Database", "x"), std::invalid_argument);
    EXPECT_THROW(IniFile((temp.path() / "missing-folder" / "Config.ini").string()).UpdateFile(), std::runtime_error);
}

TEST_F(Ini, ANewFileIsReadableByAllUnlessItHoldsSecrets) {
    for (const bool segredos : {false, true}) {
        std::filesystem::remove(Path());
        IniFile ini(Path());
        ini.WriteString("CREDENCIAIS", "SenhaBanco", "x");
        if (segredos) ini.RestrictToOwner();
        ini.UpdateFile();
        struct stat info{};
        ASSERT_EQ(stat(Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, segredos ? 0600u : 0644u) << segredos;
    }
}

// The service (root) rewrites a Config.ini that an administrator's account owns and
// edits: it stays theirs, with its mode, unless it is to hold secrets.
TEST_F(Ini, RewritingKeepsTheOwnerGroupAndModeOfTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner takes root";
    struct Case { const char* name; mode_t before; bool segredos; mode_t after; };
    const Case cases[] = {
        {"mode kept", 0640, false, 0640},
        {"secrets: owner only", 0664, true, 0600},
    };
    for (const auto& c : cases) {
        WriteFile(Path(), "[LOG]\r\nLogAtivo=1\r\n");
        ASSERT_EQ(chown(Path().c_str(), 4321, 4322), 0);
        ASSERT_EQ(chmod(Path().c_str(), c.before), 0);
        IniFile ini(Path());
        ini.WriteString("LOG", "LogAtivo", "0");
        if (c.segredos) ini.RestrictToOwner();
        ini.UpdateFile();
        struct stat info{};
        ASSERT_EQ(stat(Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u) << c.name;
        EXPECT_EQ(info.st_gid, 4322u) << c.name;
        EXPECT_EQ(info.st_mode & 07777, c.after) << c.name;
        EXPECT_EQ(ReadFile(Path()), "[LOG]\r\nLogAtivo=0\r\n") << c.name;
    }
}

TEST_F(Ini, TextHeldInMemoryReadsLikeAFileAndIsNeverWritten) {
    const IniFile ini = IniFile::FromText("; defaults\n[CREDENCIAIS]\nSenhaBanco=um;dois\nNuvem = x \n");
    EXPECT_EQ(ini.ReadSectionValues("credenciais"),
              (std::vector<std::pair<std::string, std::string>>{{"SenhaBanco", "um;dois"}, {"Nuvem", "x"}}));
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
}

