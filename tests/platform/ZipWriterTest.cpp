#include "platform/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ObservaPasta.h"
#include "TempFolder.h"
#include "UmaskDoEscopo.h"
#include "platform/Process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

class ZipWriterTest : public ::testing::Test {
protected:
    // The archive's entries as Info-ZIP's unzip extracts them, into a folder of their own.
    fs::path Unzip() {
        const fs::path destino = folder.path() / "extraido";
        EXPECT_EQ(platform::RunProcess("unzip", {"-q", "-o", archive.string(), "-d", destino.string()}, {}), 0);
        return destino;
    }
    // Names in the folder of the archive: a failed write leaves no temporary file there.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(archive.parent_path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempFolder folder;
    fs::path archive = folder.path() / "zip" / "BACKUP.zip";

    void SetUp() override { fs::create_directories(archive.parent_path()); }
};

TEST_F(ZipWriterTest, WritesFilesUnzipReadsBackOverAnOlderFile) {
    WriteFile(archive, "not a zip at all");
    fs::permissions(archive, fs::perms::all);
    std::string grande;
    for (int i = 0; i < 200000; ++i) grande += std::to_string(i * 7919 % 100003) + ";";
    WriteFile(folder.path() / "DADOS.FBK", grande);
    WriteFile(folder.path() / "XML.FBK", std::string("\0\1\2\3", 4));

    platform::ZipWriter zip(archive.string(), platform::FileAccess::OwnerAndGroup);
    zip.AddFile("DADOS.FBK", (folder.path() / "DADOS.FBK").string());
    zip.AddFile("XML.FBK", (folder.path() / "XML.FBK").string());
    zip.Close();

    EXPECT_LT(fs::file_size(archive), grande.size() / 2);  // deflated
    // Not the mode of the file it replaced: the customers' data, the logs' mode.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path extraido = Unzip();
    EXPECT_EQ(ReadFile(extraido / "DADOS.FBK"), grande);
    EXPECT_EQ(ReadFile(extraido / "XML.FBK"), std::string("\0\1\2\3", 4));
    EXPECT_EQ(Names(), std::vector<std::string>{"BACKUP.zip"});
}

TEST_F(ZipWriterTest, AnArchiveNotClosedOrThatFailsLeavesTheOlderFileAndNothingElse) {
    WriteFile(archive, "older archive");
    WriteFile(folder.path() / "A.FBK", "a");
    {
        platform::ZipWriter zip(archive.string(), platform::FileAccess::OwnerAndGroup);
        zip.AddFile("A.FBK", (folder.path() / "A.FBK").string());
    }
    EXPECT_EQ(ReadFile(archive), "older archive");

    // A file that is gone by the time the archive is written, and one that never was.
    for (const bool existiu : {true, false}) {
        if (existiu) WriteFile(folder.path() / "B.FBK", "b");
        platform::ZipWriter zip(archive.string(), platform::FileAccess::OwnerAndGroup);
        zip.AddFile("A.FBK", (folder.path() / "A.FBK").string());
        try {
            zip.AddFile("B.FBK", (folder.path() / "B.FBK").string());
            fs::remove(folder.path() / "B.FBK");
            zip.Close();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ReadFile(archive), "older archive");
    EXPECT_EQ(Names(), std::vector<std::string>{"BACKUP.zip"});
}

TEST_F(ZipWriterTest, AnArchiveInAFolderThatDoesNotExistFails) {
    WriteFile(folder.path() / "A.FBK", "a");
    // A folder that does not exist.
    EXPECT_THROW(
        {
            platform::ZipWriter zip((folder.path() / "nada" / "X.zip").string(), platform::FileAccess::OwnerAndGroup);
            zip.AddFile("A.FBK", (folder.path() / "A.FBK").string());
            zip.Close();
        },
        std::runtime_error);
}

TEST_F(ZipWriterTest, NoOtherAccountCanLookAtTheArchiveWhileItIsWritten) {
    // Bytes that do not pack, so that the write takes a while.
    std::mt19937 gerador(5);
    std::string dados(8 * 1024 * 1024, '\0');
    for (char& c : dados) c = static_cast<char>(gerador());
    WriteFile(folder.path() / "DADOS.FBK", dados);
    const testsupport::UmaskDoEscopo umask(0);

    // Whatever appears in the archive's folder, with the mode it has when it appears.
    testsupport::ObservaPasta observa(archive.parent_path(), false);
    {
        platform::ZipWriter zip(archive.string(), platform::FileAccess::OwnerAndGroup);
        zip.AddFile("DADOS.FBK", (folder.path() / "DADOS.FBK").string());
        zip.Close();
    }
    const auto vistos = observa.Encerra();

    ASSERT_FALSE(vistos.empty());
    for (const auto& visto : vistos) EXPECT_EQ(visto.modo & 0007, 0u) << visto.caminho << " " << std::oct << visto.modo;
    EXPECT_EQ(fs::status(archive).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(), std::vector<std::string>{"BACKUP.zip"});
    EXPECT_EQ(ReadFile(Unzip() / "DADOS.FBK"), dados);
}

} // namespace
