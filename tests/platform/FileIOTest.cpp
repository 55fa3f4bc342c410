/*
 * Exercises the platform file functions on real files in temporary folders. WriteWholeFile must
 * put complete new bytes in place and leave no helper file. WriteNewFile picks an unused numbered
 * name, or returns the one already holding the same bytes. CopyFileNew must never replace a file
 * and must leave nothing when cut short. Each applies the mode of a FileAccess value, as
 * SetFileAccess does to an existing file. Tests that need process-wide limits or another user run
 * the call in a forked child and read the outcome from its exit status.
 */
#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "TempFolder.h"
#include "UmaskDoEscopo.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(FileIO, WritesTheWholeFileInPlaceOfTheOldOneAndLeavesNothingBeside) {
    TempFolder folder;
    const std::string file = (folder.path() / "doc.xml").string();
    // It holds a NUL, CR LF and a non-ASCII byte, so only a byte-exact write passes; the explicit
    // length keeps the string from ending at the embedded NUL.
    const std::string bytes("<a>\0\r\n\xE7</a>", 12);
    // The old content is longer, so a write that kept old bytes past the new end would fail the
    // next check.
    platform::WriteWholeFile(file, "old content, longer than the new one");
    platform::WriteWholeFile(file, bytes);
    EXPECT_EQ(ReadFile(file), bytes);
    // A single entry: the write leaves no temporary or backup file next to the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(FileIO, AFileHasTheModeOfItsAccessAlsoWhenItReplacesAReadableOne) {
    using platform::FileAccess;
    const struct {
        FileAccess access;
        fs::perms mode;
    } cases[] = {
        {FileAccess::Everyone, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
        {FileAccess::OwnerAndGroup, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {FileAccess::OwnerOnly, fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string file = (folder.path() / "doc.xml").string();
        WriteFile(file, "old");
        // The old file gets mode 0777, so a replacement that inherited its mode would fail the
        // check.
        fs::permissions(file, fs::perms::all);
        platform::WriteWholeFile(file, "customer data", c.access);
        // Masking with perms::all drops set-id and sticky bits, so only the nine permission bits
        // are compared.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.mode) << static_cast<int>(c.access);
        EXPECT_EQ(ReadFile(file), "customer data");
        // WriteNewFile returns the name it chose, and that name is what gets checked.
        const std::string fresh = platform::WriteNewFile((folder.path() / "new").string(), ".xml", "x", c.access);
        EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, c.mode) << static_cast<int>(c.access);
        const std::string copy = (folder.path() / "copy.xml").string();
        platform::CopyFileNew(file, copy, c.access);
        EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, c.mode) << static_cast<int>(c.access);
        // What another program wrote, with its own mode.
        const std::string archived = (folder.path() / "archived.zip").string();
        WriteFile(archived, "zip");
        fs::permissions(archived, fs::perms::all);
        platform::SetFileAccess(archived, c.access);
        EXPECT_EQ(fs::status(archived).permissions() & fs::perms::all, c.mode) << static_cast<int>(c.access);
    }
    // A missing file is reported by throwing, not by a return value.
    EXPECT_THROW(platform::SetFileAccess("/nonexistent/archived.zip", FileAccess::OwnerAndGroup), std::runtime_error);
}

TEST(FileIO, ANewFileReplacesNoneAndTheSameBytesAreKeptOnce) {
    TempFolder folder;
    // The expected names show the scheme: the first file takes stem.xml, and later ones take
    // stem-2.xml, stem-3.xml and so on.
    const std::string stem = (folder.path() / "000000000000105").string();
    const auto keep = [&](const std::string& bytes) {
        return platform::WriteNewFile(stem, ".xml", bytes, platform::FileAccess::OwnerAndGroup);
    };
    EXPECT_EQ(keep("first"), stem + ".xml");
    // Different bytes never replace a taken name; they go to the next free number.
    EXPECT_EQ(keep("second"), stem + "-2.xml");
    EXPECT_EQ(keep("third, longer than the others"), stem + "-3.xml");
    EXPECT_EQ(keep("second"), stem + "-2.xml");  // received again: already kept
    EXPECT_EQ(keep("seco"), stem + "-4.xml");    // a part of a kept file is no copy of it
    EXPECT_EQ(ReadFile(stem + ".xml"), "first");
    EXPECT_EQ(ReadFile(stem + "-2.xml"), "second");
    EXPECT_EQ(ReadFile(stem + "-3.xml"), "third, longer than the others");
    EXPECT_EQ(ReadFile(stem + "-4.xml"), "seco");
    // Five calls make four files, because the second call with "second" made no new file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 4);
}

TEST(FileIO, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    TempFolder folder;
    // A folder at the target's name makes the final replacement fail.
    fs::create_directories(folder.path() / "occupied.xml");
    try {
        platform::WriteWholeFile((folder.path() / "occupied.xml").string(), "x");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The message names the file, so a log shows which write failed.
        EXPECT_NE(std::string(e.what()).find("occupied.xml"), std::string::npos) << e.what();
    }
    // WriteWholeFile does not create a missing parent folder; the call throws.
    EXPECT_THROW(platform::WriteWholeFile((folder.path() / "missing" / "a.xml").string(), "x"), std::runtime_error);
    // The only entry is the occupied.xml folder itself, so neither failed write left a helper file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(FileIO, FoldersAreMadeForOwnerAndGroupWhateverTheUmask) {
    // The masks are octal 000, 022 and 077. The made folders must come out 0750 under each, so
    // their mode cannot come from the umask.
    for (const mode_t mascara : {0000, 0022, 0077}) {
        TempFolder folder;
        const fs::path aberta = folder.path() / "aberta";
        fs::create_directory(aberta);
        fs::permissions(aberta, fs::perms::all);  // made earlier by someone else: stays as it is
        const testsupport::UmaskDoEscopo umask(mascara);
        std::error_code erro;
        // With the trailing slash the call still makes exactly the three folders a, b and c.
        EXPECT_TRUE(platform::CreateFolders((aberta / "a" / "b" / "c").string() + "/", erro)) << mascara;
        EXPECT_FALSE(erro) << erro.message();
        for (const fs::path& feita : {aberta / "a", aberta / "a" / "b", aberta / "a" / "b" / "c"})
            EXPECT_EQ(fs::status(feita).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec)
                << feita << " umask " << mascara;
        // A folder that existed before keeps its 0777; only folders CreateFolders made get 0750.
        EXPECT_EQ(fs::status(aberta).permissions(), fs::perms::all);
        // When nothing had to be made it returns false with no error, so false alone does not mean
        // failure.
        EXPECT_FALSE(platform::CreateFolders((aberta / "a").string(), erro));  // there already
        EXPECT_FALSE(erro);
    }
    TempFolder folder;
    WriteFile(folder.path() / "arquivo", "a file where a folder should be");
    std::error_code erro;
    // A regular file inside the path is a real failure: false, with the reason set in erro.
    EXPECT_FALSE(platform::CreateFolders((folder.path() / "arquivo" / "pasta").string(), erro));
    EXPECT_TRUE(erro);
}

TEST(FileIO, ALinkInPlaceOfTheFileIsRefusedWhenAsked) {
    TempFolder folder;
    WriteFile(folder.path() / "segredo", "somente do dono");
    // volume is a link to segredo, so both names reach the same bytes.
    fs::create_symlink(folder.path() / "segredo", folder.path() / "volume");
    EXPECT_EQ(platform::ReadWholeFile((folder.path() / "volume").string(), 1024), "somente do dono");
    // FinalLink::Refuse rejects a link as the last part of the path, which the default read
    // followed.
    EXPECT_THROW(platform::ReadWholeFile((folder.path() / "volume").string(), 1024, platform::FinalLink::Refuse),
                 std::runtime_error);
    // Refuse concerns only links; the real file still reads normally.
    EXPECT_EQ(platform::ReadWholeFile((folder.path() / "segredo").string(), 1024, platform::FinalLink::Refuse),
              "somente do dono");
}

TEST(FileIO, ReadsUpToTheLimitAndRefusesMore) {
    TempFolder folder;
    const std::string file = (folder.path() / "a.bin").string();
    WriteFile(file, std::string(100000, 'x'));
    // A limit equal to the size is allowed; one byte less makes the read throw rather than return
    // a cut file.
    EXPECT_EQ(platform::ReadWholeFile(file, 100000).size(), 100000u);
    EXPECT_THROW(platform::ReadWholeFile(file, 99999), std::runtime_error);
    EXPECT_THROW(platform::ReadWholeFile((folder.path() / "none").string(), 10), std::runtime_error);
}

TEST(FileIO, WhatIsNoDocumentIsRefusedWithoutWaitingOnIt) {
    TempFolder folder;
    const fs::path pipe = folder.path() / "fila";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);  // opened for reading, it waits for a writer
    // stat calls /proc/kmsg an empty regular file, and a read waits for kernel messages;
    // only root may open it, any other process meets the same refusal in its own status.
    const std::string kernelFile = access("/proc/kmsg", R_OK) == 0 ? "/proc/kmsg" : "/proc/self/status";
    // A FIFO, a device with endless bytes, a folder and a kernel file must each be refused by
    // type, before any read that could block or never end.
    for (const std::string& path : {pipe.string(), std::string("/dev/zero"), folder.path().string(), kernelFile}) {
        try {
            platform::ReadWholeFile(path, 1000);
            ADD_FAILURE() << path << " read";
        } catch (const std::runtime_error& e) {
            // The message is exact: the fixed text, the path, then the reason that it is not a
            // regular file.
            EXPECT_EQ(std::string(e.what()), "Não foi possível ler o arquivo " + path + ": não é um arquivo comum");
        }
    }
}

TEST(FileIO, ACopyTakesANewNameOnlyWholeAndNeverReplaces) {
    TempFolder folder;
    const fs::path source = folder.path() / "backup.zip";
    // Three MiB plus 17 bytes, an uneven size that shows whether any tail is lost.
    const std::string bytes(3 * 1024 * 1024 + 17, 'b');
    WriteFile(source, bytes);
    const fs::path target = folder.path() / "copia" / "backup.zip";
    fs::create_directories(target.parent_path());

    platform::CopyFileNew(source.string(), target.string(), platform::FileAccess::OwnerAndGroup);
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of both strings.
    EXPECT_TRUE(ReadFile(target) == bytes);

    WriteFile(target, "the copy that was there");
    try {
        platform::CopyFileNew(source.string(), target.string(), platform::FileAccess::OwnerAndGroup);
        ADD_FAILURE() << "a file was replaced";
    } catch (const std::runtime_error& e) {
        // The message carries the system's text for a name that already exists.
        EXPECT_NE(std::string(e.what()).find("File exists"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(target), "the copy that was there");
    // A single entry: the refused copy left no partial file beside the one that was there.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST(FileIO, ACopyCutOffHalfwayLeavesNothing) {
    TempFolder folder;
    const fs::path source = folder.path() / "backup.zip";
    WriteFile(source, std::string(1024 * 1024, 'b'));
    const fs::path target = folder.path() / "copia" / "backup.zip";
    fs::create_directories(target.parent_path());
    // In a process of its own whose files may not grow past 64 KB, as when the disk fills.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            platform::CopyFileNew(source.string(), target.string(), platform::FileAccess::OwnerAndGroup);
        } catch (const std::runtime_error&) {
            // _exit skips the test framework's cleanup in the child; exit 0 means the copy threw
            // as expected.
            _exit(0);
        }
        // Exit 1 means the copy succeeded in spite of the size limit.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy did not fail";
    // Zero entries: the failed copy left neither the target nor any partial file.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 0);
}

// Another file's owner, group and mode are taken where the account may give them; where it
// may not, the file keeps its own and no set-user or set-group bit that went with them.
TEST(FileIO, AFileTakesTheOwnerGroupAndModeOfAnotherOrNoSetIdBitOfThoseItCannotTake) {
    // Changing a file's owner needs root, so without it the test is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner takes root";
    // Ids no account of this machine has: the kernel needs no name to run as one.
    constexpr uid_t conta = 64101;
    constexpr gid_t grupoDaConta = 64101, grupo = 64110, outroGrupo = 64111;
    struct Caso {
        const char* what;
        uid_t modelOwner;
        gid_t modelGroup;
        mode_t modelMode;
        bool asAccount;  // else as root
        uid_t owner;
        gid_t group;
        mode_t mode;
        // causeGiven expects a non-empty cause from TakeOwnerAndMode; setIdDropped expects it to
        // report a removed set-user or set-group bit.
        bool causeGiven, setIdDropped;
    };
    // Example, the second case: the model belongs to root with 04755, and an account cannot hand
    // its file to root. So the file keeps owner 64101 and group 64101, with mode 0755, and the
    // set-user bit is dropped.
    const Caso cases[] = {
        {"root gives any owner and group", conta, grupo, 04750, false, conta, grupo, 04750, false, false},
        {"an account gives no file away", 0, 0, 04755, true, conta, grupoDaConta, 0755, true, true},
        {"an account gives its file a group it is in", 0, grupo, 02750, true, conta, grupo, 02750, true, false},
        {"nor a group it is not in", 0, outroGrupo, 06711, true, conta, grupoDaConta, 0711, true, true},
        {"its own owner and group are kept", conta, grupo, 06750, true, conta, grupo, 06750, false, false},
    };
    TempFolder folder;
    // Mode 0777 on the folder lets the child write the new file there after it leaves root.
    fs::permissions(folder.path(), fs::perms::all);
    const fs::path model = folder.path() / "instalado", file = folder.path() / "novo";
    for (const auto& c : cases) {
        // The file is made anew in each case by the child, so its owner is whoever the child runs
        // as.
        fs::remove(file);
        WriteFile(model, "programa");
        ASSERT_EQ(chown(model.c_str(), c.modelOwner, c.modelGroup), 0);
        ASSERT_EQ(chmod(model.c_str(), c.modelMode), 0);
        // In a process of its own, which may become another account. Exit status: 4, plus 1
        // when a cause was given, plus 2 when a bit was dropped.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t grupos[] = {grupo};
            // The order is supplementary groups, then group, then user, since after setuid the
            // others can no longer be changed. Exit 2 marks a failed switch.
            if (c.asAccount && (setgroups(1, grupos) != 0 || setgid(grupoDaConta) != 0 || setuid(conta) != 0)) _exit(2);
            try {
                WriteFile(file, "programa novo");
                const auto lost = platform::TakeOwnerAndMode(file.string(), model.string());
                // For example, a case with a cause and a dropped bit exits with 4 + 1 + 2 = 7.
                _exit(4 + (lost.cause.empty() ? 0 : 1) + (lost.setIdDropped ? 2 : 0));
            } catch (const std::runtime_error&) {
                // Exit 1 means TakeOwnerAndMode threw, which no case expects.
                _exit(1);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), 4 + (c.causeGiven ? 1 : 0) + (c.setIdDropped ? 2 : 0)) << c.what;
        struct stat taken {};
        ASSERT_EQ(stat(file.c_str(), &taken), 0) << c.what;
        EXPECT_EQ(taken.st_uid, c.owner) << c.what;
        EXPECT_EQ(taken.st_gid, c.group) << c.what;
        // Masking with 07777 keeps the set-id and sticky bits these cases are about.
        EXPECT_EQ(taken.st_mode & 07777, c.mode) << c.what;
        EXPECT_EQ(ReadFile(file), "programa novo") << c.what;
    }
}

} // namespace
