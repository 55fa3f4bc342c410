/*
 * Checks FileReplacement, which writes a new version of a file and puts it under the name only on
 * Commit. Until then the old file, or no file, stays visible. An object destroyed without Commit
 * leaves the folder as it was. Entries counts a folder's entries. ExpectAlone checks bytes, sole
 * presence and permission bits together.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "TempFolder.h"
#include "platform/FileReplacement.h"

using platform::FileReplacement;

namespace {

std::size_t Entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// The folder holds the file alone, with these bytes and permission bits.
void ExpectAlone(const std::filesystem::path& file, const std::string& bytes, unsigned mode) {
    EXPECT_EQ(testsupport::ReadFile(file), bytes);
    EXPECT_EQ(Entries(file.parent_path()), 1u);
    struct stat info{};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The file-type bits of st_mode are masked off, so only the permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, mode);
}

} // namespace

TEST(FileReplacement, TheOldFileStaysUntilTheNewOneIsComplete) {
    testsupport::TempFolder temp;
    const auto file = temp.path() / "report.pdf";
    testsupport::WriteFile(file, "old");
    {
        FileReplacement replacement(file.string());
        ASSERT_TRUE(replacement.Write("half", 4));
        EXPECT_EQ(testsupport::ReadFile(file), "old");
    }  // abandoned: as after an error half way
    EXPECT_EQ(testsupport::ReadFile(file), "old");
    // A single entry: the abandoned replacement left no unfinished file beside report.pdf.
    EXPECT_EQ(Entries(temp.path()), 1u);

    // The second argument is the mode the file ends with, 0640 here, as ExpectAlone then checks.
    FileReplacement replacement(file.string(), 0640);
    ASSERT_TRUE(replacement.Write("new ", 4));
    ASSERT_TRUE(replacement.Write("content", 7));
    replacement.Commit();
    ExpectAlone(file, "new content", 0640);
}

TEST(FileReplacement, AFolderThatCannotHoldTheFileIsReportedWithItsReason) {
    testsupport::TempFolder temp;
    try {
        FileReplacement replacement((temp.path() / "missing" / "x.pdf").string());
        FAIL() << "created";
    } catch (const std::runtime_error& e) {
        // The constructor fails at once, before any Write, with the system's reason in the
        // message.
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
}

TEST(FileReplacement, ANewFileTakesItsNameOnlyWhenCompleteAndAnAbandonedOneLeavesNothing) {
    testsupport::TempFolder temp;
    const auto file = temp.path() / "nota-nfce.xml";
    {
        FileReplacement abandoned(file.string());
        ASSERT_TRUE(abandoned.Write("<half", 5));
    }
    EXPECT_EQ(Entries(temp.path()), 0u);

    FileReplacement replacement(file.string(), 0640);
    ASSERT_TRUE(replacement.Write("<nfe/>", 6));
    // Before Commit the name is still free, even though the bytes were written.
    EXPECT_FALSE(std::filesystem::exists(file));
    replacement.Commit();
    ExpectAlone(file, "<nfe/>", 0640);
}
