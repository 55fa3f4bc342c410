#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(FileIO, WritesTheWholeFileInPlaceOfTheOldOneAndLeavesNothingBeside) {
    TempFolder folder;
    const std::string file = (folder.path() / "doc.xml").string();
    const std::string bytes("<a>\0\r\n\xE7</a>", 12);
    platform::WriteWholeFile(file, "old content, longer than the new one");
    platform::WriteWholeFile(file, bytes);
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(FileIO, APrivateFileIsTheOwnersOnlyAlsoWhenItReplacesAReadableOne) {
    TempFolder folder;
    const std::string file = (folder.path() / "cert.pfx").string();
    WriteFile(file, "old");
    fs::permissions(file, fs::perms::all);
    platform::WriteWholeFile(file, "key material", true);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(file), "key material");
}

TEST(FileIO, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    TempFolder folder;
    fs::create_directories(folder.path() / "occupied.xml");
    try {
        platform::WriteWholeFile((folder.path() / "occupied.xml").string(), "x");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("occupied.xml"), std::string::npos) << e.what();
    }
    EXPECT_THROW(platform::WriteWholeFile((folder.path() / "missing" / "a.xml").string(), "x"), std::runtime_error);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(FileIO, ReadsUpToTheLimitAndRefusesMore) {
    TempFolder folder;
    const std::string file = (folder.path() / "a.bin").string();
    WriteFile(file, std::string(100000, 'x'));
    EXPECT_EQ(platform::ReadWholeFile(file, 100000).size(), 100000u);
    EXPECT_THROW(platform::ReadWholeFile(file, 99999), std::runtime_error);
    EXPECT_THROW(platform::ReadWholeFile((folder.path() / "none").string(), 10), std::runtime_error);
}

} // namespace
