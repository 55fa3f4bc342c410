#include "foundation/uAuxVCL.h"
#include "foundation/uWait.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "PeImage.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "platform/EventLoop.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

// Puts the real executable back when a test has pretended to be another one.
struct ExecutableOverride {
    explicit ExecutableOverride(const fs::path& path) { platform::SetExecutablePath(path.string()); }
    ~ExecutableOverride() { platform::SetExecutablePath({}); }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace

TEST(ExecAndWait, PassesEveryArgumentIntactRunsInTheProgramsFolderAndReadsTheExitCode) {
    testsupport::TempFolder temp;
    const auto folder = temp.path() / "pasta com espaço";
    fs::create_directories(folder);
    const auto script = folder / "registra.sh";
    testsupport::WriteFile(script, "#!/bin/sh\n"
                                   "out=\"$1\"; shift\n"
                                   "pwd > \"$out\"\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                                   "exit 7\n");
    fs::permissions(script, fs::perms::owner_all);
    const auto saida = temp.path() / "saida.txt";
    const std::vector<std::string> argumentos = {
        "dois  espaços", "\"aspas\" e 'apóstrofos'", "$(touch invadido)", "; touch invadido2", "*", ""};
    std::vector<std::string> parametros = {saida.string()};
    parametros.insert(parametros.end(), argumentos.begin(), argumentos.end());

    int exitCode = -1;
    ASSERT_TRUE(ExecAndWait(script.string(), parametros, &exitCode));
    EXPECT_EQ(exitCode, 7);
    const auto lines = Lines(testsupport::ReadFile(saida));
    ASSERT_EQ(lines.size(), 1 + argumentos.size());
    EXPECT_EQ(fs::path(lines[0]), fs::canonical(folder));
    for (std::size_t i = 0; i < argumentos.size(); ++i) EXPECT_EQ(lines[i + 1], argumentos[i]);
    EXPECT_FALSE(fs::exists(folder / "invadido"));
    EXPECT_FALSE(fs::exists(folder / "invadido2"));
}

TEST(ExecAndWait, AMissingProgramIsNotStartedAndAPathProgramIsFound) {
    testsupport::TempFolder temp;
    int exitCode = 99;
    EXPECT_FALSE(ExecAndWait((temp.path() / "falta.sh").string(), {}, &exitCode));
    EXPECT_FALSE(ExecAndWait("programa-que-nao-existe", {}));
    EXPECT_EQ(exitCode, 99);
    EXPECT_TRUE(ExecAndWait("false", {}, &exitCode));  // started, failed
    EXPECT_EQ(exitCode, 1);
}

TEST(ExecutavelEstaAberto, FindsTheProgramInAnyLetterCaseButNotWithoutItsExtension) {
    testsupport::TempFolder temp;
    const auto program = temp.path() / "BrelixTeste.exe";
    fs::copy_file(platform::ResolveProgram("sleep"), program);
    const auto pid = platform::StartProcess(program.string(), {"30"}, {});
    ASSERT_TRUE(pid);

    int handle = 0;
    bool found = false;
    for (int attempt = 0; attempt < 200 && !found; ++attempt) {
        found = ExecutavelEstaAberto("brelixteste.EXE", handle);
        if (!found) Wait(10);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(handle, *pid);
    EXPECT_FALSE(ExecutavelEstaAberto("BrelixTeste", handle));
    kill(*pid, SIGKILL);
}

TEST(VersaoExe, WindowsProgramOwnExecutableAndFilesWithoutVersion) {
    testsupport::TempFolder temp;
    const auto program = temp.path() / "Doravel.exe";
    testsupport::PeImageOptions options;
    options.version = {3, 12, 0, 457};
    testsupport::WriteFile(program, testsupport::BuildPeImage(options));
    EXPECT_EQ(VersaoExe(program.string(), false), "3.12.0.457");
    EXPECT_EQ(VersaoExe(program.string(), true), "3120457");
    EXPECT_EQ(VersaoArquivo(program.string()), "3.12.0.457");

    const auto semBloco = temp.path() / "SemBloco.exe";
    options.fixedBlock = false;
    testsupport::WriteFile(semBloco, testsupport::BuildPeImage(options));
    EXPECT_EQ(VersaoExe(semBloco.string(), false), "");
    const auto texto = temp.path() / "leia.txt";
    testsupport::WriteFile(texto, "sem versão");
    EXPECT_EQ(VersaoExe(texto.string(), true), "");
    EXPECT_EQ(VersaoExe((temp.path() / "falta.exe").string(), false), "");

    std::string digits = BRELIX_TEST_PROJECT_VERSION;
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    EXPECT_EQ(VersaoEmExecucao(), digits);
    EXPECT_EQ(VersaoExe(platform::ExecutablePath(), false), BRELIX_TEST_PROJECT_VERSION);
}

TEST(ComparaVersao, FourPartVersionsComparePartByPartAndDigitOnlyTextsAsWholeNumbers) {
    struct Caso { const char* versao; const char* outra; int ordem; };
    const Caso casos[] = {
        {"1.2.3.4", "1.2.3.4", 0},
        {"2.2.3.4", "1.2.3.4", 1},            // each part decides when those before it are equal
        {"1.1.3.4", "1.2.3.4", -1},
        {"1.2.4.0", "1.2.3.9", 1},
        {"1.2.3.4", "1.2.3.5", -1},
        {"2.0.1.0", "2.0.0.10", 1},           // their digits, 2010 and 20010, would say older
        {"1.10.0.0", "1.9.0.0", 1},
        {"10.20.300.4000", "9.99.999.9999", 1},  // beyond a 32-bit number as digits
        {"10.20.300.4000", "10.20.300.4000", 0},
        {" 1.02.3.4 ", "1.2.3.4", 0},
        {"1.2", "1.2.0.0", 0},
        {"", "0.0.0.1", -1},                  // a missing file's version is 0
        {"", "", 0},
        {"", "0.0.0.0", 0},
        {"1235", "1.2.3.5", 0},               // digit-only text: the suite's record of 1.2.3.5
        {"1235", "1.2.3.4", 1},
        {"1233", "1.2.3.4", -1},
        {"1235", "1234", 1},
        {"0001235", "1235", 0},
        {"10203004000", "10.20.300.4000", 0},   // its record, beyond a 32-bit number
        {"10203004001", "10.20.300.4000", 1},
        {"1.2.3.4.5", "", 0},                 // not a version: 0
        {"1.2.x.4", "0", 0},
        {"1..3.4", "0.0.0.0", 0},
        {"-1", "", 0},
        {"v1.2.3.4", "1.2.3.4", -1},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ComparaVersao(c.versao, c.outra), c.ordem) << c.versao << " / " << c.outra;
        EXPECT_EQ(ComparaVersao(c.outra, c.versao), -c.ordem) << c.outra << " / " << c.versao;
    }
}

TEST(ArquivoEmExecucao, NameFolderAndVersionOfTheRunningExecutable) {
    testsupport::TempFolder temp;
    const auto program = temp.path() / "BrelixSvcRegistro.exe";
    testsupport::WriteFile(program, testsupport::BuildPeImage({}));
    const ExecutableOverride running(program);

    const TAux::TArquivo arquivo = ArquivoEmExecucao();
    EXPECT_EQ(arquivo.Nome, "BrelixSvcRegistro.exe");
    EXPECT_EQ(arquivo.Caminho, temp.folder());
    EXPECT_EQ(arquivo.Versao, "1234");
    EXPECT_EQ(arquivo.File64, "");
}

TEST(SerialVolume, StableAndTheSameForADriveLetterMappedToThatFolder) {
    testsupport::TempFolder temp;
    const std::string serial = SerialVolume(temp.path().string());
    ASSERT_TRUE(std::regex_match(serial, std::regex("[0-9A-F]{8}"))) << serial;
    EXPECT_EQ(SerialVolume(temp.path().string()), serial);
    const testsupport::ScopedEnv drive("BRELIX_DRIVE_Q", temp.path().string());
    EXPECT_EQ(SerialVolume("Q"), serial);
    EXPECT_EQ(SerialVolume((temp.path() / "falta").string()), "");
}

TEST(HexToInt, DigitsTrailingHAndInvalidCharacters) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"ffH", 255}, {"FF", 255}, {"1G", 0}, {"", 0}, {"h", 0}, {"0aBc", 0xABC}, {"7FFFFFFFFFFFFFFF", INT64_MAX},
        {"12 ", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(HexToInt(text), value) << text;
}

TEST(UrlDecode, EscapesPlusAndLooseCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"a%20b+c", "a b c"},
        {"%41%42c", "ABc"},
        {"%C3%A9", "\u00C3\u00A9"},  // one character per escaped byte
        {"ação", "ação"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"", ""},
    };
    for (const auto& [encoded, decoded] : cases) EXPECT_EQ(UrlDecode(encoded), decoded) << encoded;
}

TEST(GetURLFilename, DecodedLastSegmentThatNeverLeavesItsFolder) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"http://servidor/pasta/Meu%20Arquivo.zip", "/", "Meu Arquivo.zip"},
        {"C:\\Brelix\\Exec\\Doravel.exe", "\\", "Doravel.exe"},
        {"http://h/x\\y.zip", "/\\", "y.zip"},
        {"arquivo.zip", "/", "arquivo.zip"},
        {"http://h/a/..%2F..%2Fevil.sh", "/", "evil.sh"},
        {"http://h/a/..%5C..%5Cevil.sh", "/", "evil.sh"},
        {"http://h/a/%2E%2E", "/", ""},
        {"http://h/a/..%00.zip", "/", ""},             // the file system stops at the NUL
        {"http://h/a/x%00%2F..%2Fevil.sh", "/", "x"},
        {"http://h/a/..", "/", ""},
        {"http://h/a/", "/", ""},
    };
    for (const auto& [url, delimiter, name] : cases) EXPECT_EQ(GetURLFilename(url, delimiter), name) << url;
}

TEST(CorrectFileName, TrimsAndDropsTheFirstOfEachForbiddenCharacterAndEverySeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {" a:b:c ", "ab:c"},
        {"a/b/c", "abc"},
        {"x?y*z|w\"q", "xyzwq"},
        {"<a\\b>", "<ab>"},
        {"   ", ""},
        {"x/../../../etc/cron.d/y", "x......etccron.dy"},
        {"..\\..\\Exec\\Config.ini", "....ExecConfig.ini"},
        {"/", ""},
        {"..", ""},
        {" . ", ""},
        {"../", ""},
        {"...", "..."},
    };
    for (const auto& [name, cleaned] : cases) {
        const std::string result = CorrectFileName(name);
        EXPECT_EQ(result, cleaned) << name;
        // Whatever the name, the result stays one entry of the folder it is put in.
        EXPECT_EQ(fs::path("/pasta/Temp/" + result).lexically_normal().parent_path(), fs::path("/pasta/Temp")) << name;
    }
}

TEST(DeleteDir, RemovesTheTreeButLeavesAReadOnlyFileAndItsFolders) {
    testsupport::TempFolder temp;
    const auto root = temp.path() / "raiz";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(root / "c");
    testsupport::WriteFile(root / "topo.txt", "x");
    testsupport::WriteFile(root / "a" / "b" / "somente-leitura.txt", "x");
    testsupport::WriteFile(root / "a" / "b" / "comum.txt", "x");
    testsupport::WriteFile(root / "c" / "comum.txt", "x");
    fs::permissions(root / "a" / "b" / "somente-leitura.txt", fs::perms::owner_read | fs::perms::group_read);

    DeleteDir(root.string());
    EXPECT_TRUE(fs::exists(root / "a" / "b" / "somente-leitura.txt"));
    EXPECT_FALSE(fs::exists(root / "a" / "b" / "comum.txt"));
    EXPECT_FALSE(fs::exists(root / "c"));
    EXPECT_FALSE(fs::exists(root / "topo.txt"));

    fs::permissions(root / "a" / "b" / "somente-leitura.txt", fs::perms::owner_write, fs::perm_options::add);
    DeleteDir(root.string());
    EXPECT_FALSE(fs::exists(root));
}

TEST(DeleteDir, FollowsNoLinkOutOfTheTree) {
    testsupport::TempFolder temp;
    fs::create_directories(temp.path() / "fora");
    testsupport::WriteFile(temp.path() / "fora" / "guardado.txt", "x");
    fs::create_directories(temp.path() / "raiz");
    fs::create_directory_symlink(temp.path() / "fora", temp.path() / "raiz" / "atalho");

    DeleteDir((temp.path() / "raiz").string());
    EXPECT_FALSE(fs::exists(temp.path() / "raiz"));
    EXPECT_TRUE(fs::exists(temp.path() / "fora" / "guardado.txt"));
}

TEST(TamanhoArquivo, SizesBeyondFourGibibytesAndMissingFiles) {
    testsupport::TempFolder temp;
    const auto big = temp.path() / "grande.bin";
    testsupport::WriteFile(big, "");
    fs::resize_file(big, 5ull * 1024 * 1024 * 1024);  // sparse
    EXPECT_EQ(TamanhoArquivo(big.string()), 5ll * 1024 * 1024 * 1024);
    EXPECT_EQ(TamanhoArquivo((temp.path() / "falta.bin").string()), -1);
}

TEST(Wait, LetsTheMainLoopRunItsPendingWork) {
    platform::EventLoop loop;
    int ran = 0;
    loop.Post([&] { ++ran; });
    Wait(1);
    EXPECT_EQ(ran, 1);
    loop.Post([&] { ++ran; });
    TWait::Exec(0);
    EXPECT_EQ(ran, 2);
}

TEST(WaitThread, ReturnsWhenTheWorkIsDoneAndKeepsTheLoopRunningMeanwhile) {
    platform::EventLoop loop;
    std::atomic<bool> posted{false};
    bool ranWhileWaiting = false;
    std::future<void> worker = std::async(std::launch::async, [&] {
        loop.Post([&] { ranWhileWaiting = true; });
        posted = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    WaitThread(worker, 60000);
    EXPECT_EQ(worker.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(ranWhileWaiting);

    std::future<void> none;
    WaitThread(none, 60000);  // nothing to wait for
}

TEST(ServiceStop, OtherMachinesAreNotReached) {
    EXPECT_FALSE(ServiceStop("outra-maquina-" + NomeMaquina(), "BrelixSvcArquivo"));
}
