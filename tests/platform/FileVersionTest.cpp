/*
 * Checks reading a version of four numbers from program files, and telling whether a file is a
 * complete program of this build's kind. Windows images come from BuildPeImage and ELF images from
 * BuildElfImage, along with this test program and system files. ReadFileVersion,
 * IsNativeExecutable and IsWholeExecutable take paths, so VersionOfBytes and the local lambdas
 * first write the bytes to a temporary file. Bad, cut or missing input is expected to give nullopt
 * or false rather than an exception.
 */
#include "platform/FileVersion.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ElfImage.h"
#include "PeImage.h"
#include "TempFolder.h"

using namespace platform;
using testsupport::BuildPeImage;
using testsupport::PeImageOptions;

namespace {

std::optional<FileVersionNumbers> VersionOfBytes(const testsupport::TempFolder& temp, const std::string& bytes) {
    const auto file = temp.path() / "Program.exe";
    testsupport::WriteFile(file, bytes);
    // The same file name is overwritten on each call, so one temporary folder serves a whole test.
    return ReadFileVersion(file.string());
}

// The file of a library this test program has loaded, found among its mappings.
std::string LoadedLibrary(const std::string& name) {
    // Each mapping line ends with the mapped file's path, which begins at the line's first slash.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (const auto at = line.find('/'); at != std::string::npos && line.find(name, at) != std::string::npos)
            return line.substr(at);
    // ADD_FAILURE marks the test failed, yet the empty path is still returned to the caller.
    ADD_FAILURE() << name << " is not loaded";
    return {};
}

} // namespace

TEST(FileVersion, ReadsTheFixedBlockOfAWindowsVersionResource) {
    testsupport::TempFolder temp;
    // Both image forms must yield the same four numbers.
    for (bool wide : {false, true}) {
        PeImageOptions options;
        options.wide = wide;
        // 65535 is the top of a 16-bit part, so a part read as signed or truncated would show
        // here.
        options.version = {2024, 7, 65535, 0};
        EXPECT_EQ(VersionOfBytes(temp, BuildPeImage(options)), (FileVersionNumbers{2024, 7, 65535, 0})) << wide;
    }
}

TEST(FileVersion, NothingWithoutVersionInformation) {
    testsupport::TempFolder temp;
    PeImageOptions withoutResource;
    withoutResource.versionResource = false;
    EXPECT_EQ(VersionOfBytes(temp, BuildPeImage(withoutResource)), std::nullopt);
    PeImageOptions withoutFixedBlock;
    withoutFixedBlock.fixedBlock = false;
    EXPECT_EQ(VersionOfBytes(temp, BuildPeImage(withoutFixedBlock)), std::nullopt);
    EXPECT_EQ(VersionOfBytes(temp, "plain text, not a program"), std::nullopt);
    EXPECT_EQ(VersionOfBytes(temp, ""), std::nullopt);
    EXPECT_EQ(ReadFileVersion((temp.path() / "missing.exe").string()), std::nullopt);
    EXPECT_EQ(ReadFileVersion("/bin/sh"), std::nullopt);  // an ELF program without our section
}

TEST(FileVersion, CutOrCorruptProgramsGiveNothingInsteadOfGarbage) {
    testsupport::TempFolder temp;
    const std::string image = BuildPeImage({});
    const std::size_t versionEnd = 0x200 + 0x58 + 40 + 16;  // resource section, info block, fixed block
    // With versionEnd at 656, the sizes 0, 7, ... 651 each cut the image before the fixed block
    // ends, and each must give nullopt.
    for (std::size_t size = 0; size < versionEnd; size += 7)
        EXPECT_EQ(VersionOfBytes(temp, image.substr(0, size)), std::nullopt) << size;

    std::string loop = image;
    loop[0x200 + 0x18 + 20] = 0x00;  // the name level points back at the type level
    // A resource tree that loops back on itself must end in nullopt rather than be walked forever.
    EXPECT_EQ(VersionOfBytes(temp, loop), std::nullopt);
}

TEST(FileVersion, OurOwnExecutableCarriesTheProjectVersion) {
    // This test program must carry the version text the build passes in as
    // BRELIX_TEST_PROJECT_VERSION.
    const auto version = ReadFileVersion(ExecutablePath());
    ASSERT_TRUE(version);
    // The parts are joined with dots, so {1, 2, 3, 4} becomes 1.2.3.4.
    const std::string text = std::to_string((*version)[0]) + "." + std::to_string((*version)[1]) + "." +
                             std::to_string((*version)[2]) + "." + std::to_string((*version)[3]);
    EXPECT_EQ(text, BRELIX_TEST_PROJECT_VERSION);
}

TEST(FileVersion, NativeExecutableIsAnElfProgramOfThisBuildsKind) {
    testsupport::TempFolder temp;
    // /proc/self/exe is this running test program, which must count as native.
    EXPECT_TRUE(IsNativeExecutable("/proc/self/exe"));
    const auto elf = temp.path() / "BrelixSvcRegistro";
    using testsupport::ElfKind;
    for (const ElfKind kind : {ElfKind::Program, ElfKind::FixedProgram, ElfKind::StaticProgram}) {
        testsupport::WriteFile(elf, testsupport::BuildElfImage({1, 2, 3, 4}, kind));
        EXPECT_TRUE(IsNativeExecutable(elf.string())) << static_cast<int>(kind);
        EXPECT_EQ(ReadFileVersion(elf.string()), (FileVersionNumbers{1, 2, 3, 4})) << static_cast<int>(kind);
    }
    // Libraries load at any address too, but started they crash at once.
    testsupport::WriteFile(elf, testsupport::BuildElfImage({1, 2, 3, 4}, ElfKind::SharedLibrary));
    EXPECT_FALSE(IsNativeExecutable(elf.string()));
    // A real library of this process, not only a built image, must be refused.
    EXPECT_FALSE(IsNativeExecutable(LoadedLibrary("libstdc++.so")));

    std::string otherMachine = testsupport::BuildElfImage({1, 2, 3, 4});
    // One changed header byte is enough to make the file no longer native.
    otherMachine[0x12] = static_cast<char>(otherMachine[0x12] ^ 0x40);
    std::string otherWordSize = testsupport::BuildElfImage({1, 2, 3, 4});
    otherWordSize[4] = 1;
    std::string notAProgram = testsupport::BuildElfImage({1, 2, 3, 4});
    notAProgram[0x10] = 1;  // a relocatable object
    // None of these may count as native: a Windows program, three altered headers, a script and a
    // header cut to 10 bytes.
    const std::pair<const char*, std::string> refused[] = {
        {"Windows program", BuildPeImage(PeImageOptions{})},
        {"other machine", otherMachine},
        {"other word size", otherWordSize},
        {"object file", notAProgram},
        {"script", "#!/bin/sh\necho hi\n"},
        {"cut header", testsupport::BuildElfImage({1, 2, 3, 4}).substr(0, 10)},
    };
    for (const auto& [what, bytes] : refused) {
        testsupport::WriteFile(elf, bytes);
        EXPECT_FALSE(IsNativeExecutable(elf.string())) << what;
    }
    // A missing file gives false rather than an exception.
    EXPECT_FALSE(IsNativeExecutable((temp.path() / "missing").string()));
}

TEST(FileVersion, AWholeExecutableHasEveryPartInItsFile) {
    testsupport::TempFolder temp;
    const auto file = temp.path() / "Program.exe";
    const auto whole = [&](const std::string& bytes) {
        testsupport::WriteFile(file, bytes);
        return IsWholeExecutable(file.string());
    };
    PeImageOptions wide;
    wide.wide = true;
    PeImageOptions withoutResource;
    withoutResource.versionResource = false;
    const std::string pe = BuildPeImage({});
    const std::string elf = testsupport::BuildElfImage({1, 2, 3, 4});
    // A real system program, read whole, is an image these helpers did not build.
    const std::string shell = testsupport::ReadFile("/bin/sh");
    const std::pair<const char*, std::string> accepted[] = {
        {"Windows program", pe},
        {"64-bit Windows program", BuildPeImage(wide)},
        {"Windows program without resources", BuildPeImage(withoutResource)},
        {"our own kind of program", elf},
        {"a system program", shell},
    };
    for (const auto& [what, bytes] : accepted) EXPECT_TRUE(whole(bytes)) << what;

    // A transfer cut anywhere after the headers leaves a part outside the file.
    const std::pair<const char*, std::string> refused[] = {
        {"Windows program short of its last byte", pe.substr(0, pe.size() - 1)},
        {"Windows program cut in half", pe.substr(0, pe.size() / 2)},
        {"Windows program cut in its headers", pe.substr(0, 0x90)},
        {"ELF short of its last byte", elf.substr(0, elf.size() - 1)},
        {"system program cut in half", shell.substr(0, shell.size() / 2)},
        {"system program short of its last byte", shell.substr(0, shell.size() - 1)},
        {"text", "<html>Em manutenção</html>"},
        {"nothing", ""},
    };
    // Each must give false, the empty file included.
    for (const auto& [what, bytes] : refused) EXPECT_FALSE(whole(bytes)) << what;
    // A missing file is not a whole program either, and gives false without throwing.
    EXPECT_FALSE(IsWholeExecutable((temp.path() / "missing.exe").string()));
}
