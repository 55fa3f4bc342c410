/*
 * Checks where DocumentsFolder and ProfileFolder look. Each case runs under a temporary HOME, with
 * XDG_CONFIG_HOME set or cleared through ScopedEnv for the scope, and writes only the settings
 * file and folders that the case needs.
 */
#include "platform/SpecialFolders.h"

#include "ScopedEnv.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace platform;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(SpecialFolders, DocumentsFollowTheXdgSettingElseTheDocumentsFolderOfHome) {
    struct Case {
        const char* name;
        std::optional<std::string> userDirs;  // content of user-dirs.dirs, none when absent
        bool documentsExists;
        std::string expected;                 // "~" stands for the home folder
    };
    // The cases show that a trailing delimiter is dropped, that a setting equal to home counts as
    // none and falls back to Documents, and that with neither a setting nor a Documents folder the
    // result is empty.
    const Case cases[] = {
        {"setting relative to home", "# xdg\nXDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", false, "~/Documentos"},
        {"absolute setting, the last one wins", "XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", false,
         "/srv/docs"},
        {"setting equal to home means none", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", true, "~/Documents"},
        {"no settings, Documents exists", std::nullopt, true, "~/Documents"},
        {"no settings, no Documents", std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        TempFolder home;
        const ScopedEnv homeEnv("HOME", home.path().string());
        // Clearing it makes the lookup read the settings file under HOME/.config.
        const ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
        if (c.userDirs) WriteFile(home.path() / ".config" / "user-dirs.dirs", *c.userDirs);
        if (c.documentsExists) std::filesystem::create_directory(home.path() / "Documents");
        std::string expected = c.expected;
        // Turns "~" into this case's temporary home path.
        if (expected.starts_with("~")) expected.replace(0, 1, home.path().string());
        EXPECT_EQ(DocumentsFolder(), expected) << c.name;
    }
}

TEST(SpecialFolders, XdgConfigHomeTakesThePlaceOfDotConfig) {
    TempFolder home, config;
    const ScopedEnv homeEnv("HOME", home.path().string());
    const ScopedEnv configEnv("XDG_CONFIG_HOME", config.path().string());
    WriteFile(config.path() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    WriteFile(home.path() / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Other\"\n");
    // Only the file under XDG_CONFIG_HOME is read; the one under HOME/.config is ignored.
    EXPECT_EQ(DocumentsFolder(), home.path().string() + "/Docs");
}

TEST(SpecialFolders, ProfileIsHomeWithoutTrailingDelimiterElseTheAccountsHome) {
    {
        // The trailing delimiter of HOME is removed.
        const ScopedEnv homeEnv("HOME", "/home/brelix/");
        EXPECT_EQ(ProfileFolder(), "/home/brelix");
    }
    const ScopedEnv homeEnv("HOME", std::nullopt);
    // With HOME unset the account's home folder is used, so the result is still not empty.
    EXPECT_FALSE(ProfileFolder().empty());
}
