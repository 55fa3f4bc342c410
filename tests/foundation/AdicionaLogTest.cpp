#include "foundation/uAuxVCL.h"

#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "TempFolder.h"
#include "UmaskDoEscopo.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

class DailyLog : public ::testing::Test {
protected:
    void SetUp() override {
        UseExecutable("BrelixSvcRegistro");
        SetClock([] { return EncodeDateTime(2024, 3, 15, 10, 20, 30, 45); });
    }
    void TearDown() override {
        SetExecutablePath("");
        SetClock({});
    }
    void UseExecutable(const std::string& name) { SetExecutablePath((exec.path() / name).string()); }
    std::filesystem::path LogFile(const std::string& name) const { return exec.path() / "Log" / name; }

    static std::vector<std::string> Lines(const std::string& bytes) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(bytes.substr(start, end - start));
        EXPECT_EQ(start, bytes.size()) << "the file must end with CR LF";
        return lines;
    }

    TempFolder exec;
};

const std::string Stamp = "15/03/2024 10:20:30.045: ";

std::string Repetido(const std::string& texto, std::size_t vezes) {
    std::string repetido;
    for (std::size_t i = 0; i < vezes; ++i) repetido += texto;
    return repetido;
}

} // namespace

TEST_F(DailyLog, WritesEachFormAsOneCp1252LineWithCrLfAndNoByteOrderMark) {
    const std::string words = [] {
        std::string text;
        for (int i = 0; i < 10; ++i) text += "abcdefghi ";
        text.back() = ':';
        return text;  // 100 characters, an entry text
    }();
    struct Case { std::string text; std::string written; };
    const Case cases[] = {
        {"--", std::string(75, '-')},
        {"Consulta:", "Consulta:" + std::string(66, '-')},
        {"", ""},
        {"-Prepara: Configuração padrão;", "-Prepara: Configura\xE7\xE3o padr\xE3o;"},
        {"-Verifica: Configuração:", "-Verifica: Configura\xE7\xE3o:" + std::string(51, '-')},  // 75 characters
        {words, words.substr(0, 70) + std::string(6, '-')},  // first wrapped line only
        {std::string(79, 'x') + ":", std::string(79, 'x') + ":"},  // no break character: whole, no fill
        {std::string(70, 'x') + " abcd-ef:", std::string(70, 'x') + " " + std::string(5, '-')},  // "-" in column 76
        {std::string(70, 'x') + " fim:", std::string(70, 'x') + " fim:"},  // 75 characters: fits, stays whole
        {std::string(75, 'x') + " fim:", std::string(75, 'x') + " fim:"},  // no break within 75 columns: whole
        {std::string(90, 'x') + " fim e mais:", std::string(90, 'x') + " fim e mais:"},  // a first word past the width
        {"=Erro: Falha de conexão;", "=Erro: Falha de conex\xE3o;"},
    };
    for (const auto& c : cases) AdicionaLog(c.text);

    const std::string bytes = ReadFile(LogFile("BrelixSvcRegistro20240315.log"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes.starts_with("15/03/2024")) << "no byte-order mark";
    const std::vector<std::string> lines = Lines(bytes);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], Stamp + cases[i].written) << cases[i].text;
}

TEST_F(DailyLog, OneFilePerDayNamedAfterTheProgram) {
    UseExecutable("a.b");  // a dot in the name must not swallow the date
    AdicionaLog("first day");
    SetClock([] { return EncodeDateTime(2024, 3, 16, 8, 0, 0, 0); });
    AdicionaLog("second day");
    EXPECT_EQ(ReadFile(LogFile("a20240315.log")), Stamp + "first day\r\n");
    EXPECT_EQ(ReadFile(LogFile("a20240316.log")), "16/03/2024 08:00:00.000: second day\r\n");
}

TEST_F(DailyLog, TheFileNameReadsTheClockAgainAtMidnight) {
    std::atomic<int> reading = 0;
    SetClock([&reading] {
        return reading++ == 0 ? EncodeDateTime(2024, 3, 15, 23, 59, 59, 999) : EncodeDateTime(2024, 3, 16, 0, 0, 0, 0);
    });
    AdicionaLog("-Virada;");
    EXPECT_EQ(ReadFile(LogFile("BrelixSvcRegistro20240316.log")), "15/03/2024 23:59:59.999: -Virada;\r\n");
}

TEST_F(DailyLog, TheLogAndTempFoldersAreTheOwnersAndTheGroupsWhateverTheUmask) {
    // Log lines name customers and their numbers.
    const testsupport::UmaskDoEscopo umask(0);
    AdicionaLog("-Primeira linha;");
    EXPECT_EQ(TempDir(), exec.folder() + "Temp/");
    for (const char* pasta : {"Log", "Temp"})
        EXPECT_EQ(std::filesystem::status(exec.path() / pasta).permissions(),
                  std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec)
            << pasta;
    EXPECT_EQ(std::filesystem::status(LogFile("BrelixSvcRegistro20240315.log")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST_F(DailyLog, ALineThatCannotBeWrittenIsLostWithoutRaising) {
    WriteFile(exec.path() / "Log", "a file where the folder should be");
    AdicionaLog("-Perdida;");
    std::filesystem::remove(exec.path() / "Log");
    AdicionaLog("-Gravada;");
    EXPECT_EQ(ReadFile(LogFile("BrelixSvcRegistro20240315.log")), Stamp + "-Gravada;\r\n");
}

TEST_F(DailyLog, ALineTheDiskTakesOnlyPartOfIsCutOffAndTheNextLineStandsAlone) {
    AdicionaLog("-Antes;");
    const auto arquivo = LogFile("BrelixSvcRegistro20240315.log");
    const std::string antes = ReadFile(arquivo);

    // The file may grow by ten bytes only, as on a disk that is full but for a block.
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto sinal = signal(SIGXFSZ, SIG_IGN);
    rlimit apertado = original;
    apertado.rlim_cur = antes.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &apertado), 0);
    AdicionaLog("-Linha que não cabe no disco;");
    setrlimit(RLIMIT_FSIZE, &original);
    signal(SIGXFSZ, sinal);

    EXPECT_EQ(ReadFile(arquivo), antes);
    AdicionaLog("-Depois;");
    EXPECT_EQ(ReadFile(arquivo), antes + Stamp + "-Depois;\r\n");
}

TEST_F(DailyLog, LinesFromSeveralThreadsAreAllWrittenWhole) {
    constexpr int threads = 8, perThread = 250;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                AdicionaLog("-Linha = " + std::to_string(t) + "." + std::to_string(i) + ";");
        });
    for (auto& writer : writers) writer.join();

    const std::vector<std::string> lines = Lines(ReadFile(LogFile("BrelixSvcRegistro20240315.log")));
    const std::set<std::string> distinct(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), size_t{threads * perThread});
    EXPECT_EQ(distinct.size(), size_t{threads * perThread});
    for (int t = 0; t < threads; ++t)
        EXPECT_TRUE(distinct.count(Stamp + "-Linha = " + std::to_string(t) + "." + std::to_string(perThread - 1) + ";"));
}

TEST_F(DailyLog, ControlCharactersOfAValueAreShownEscapedAndNeverStartALine) {
    struct Case { std::string text; std::string written; };
    const Case cases[] = {
        {"-Result= OK\r\n2000-01-01 00:00:00.000: -RegistraFonesRetorno = OK;",
         "-Result= OK\\r\\n2000-01-01 00:00:00.000: -RegistraFonesRetorno = OK;"},
        {"=Erro: Dynamic SQL Error\n-SQL error code = -104\n-Token unknown;",
         "=Erro: Dynamic SQL Error\\n-SQL error code = -104\\n-Token unknown;"},
        {std::string("-Response= a\0b\x07\x1B[2J\tc\x7F;", 23), "-Response= a\\x00b\\x07\\x1B[2J\\tc\\x7F;"},
        {"Consulta\r\n:", "Consulta\\r\\n:" + std::string(62, '-')},  // an entry line still, filled
        {"-Caminho = C:\\Brelix\\Temp\\;", "-Caminho = C:\\Brelix\\Temp\\;"},  // backslashes stay
        {"-Texto = ação\r;", "-Texto = a\xE7\xE3o\\r;"},
    };
    for (const auto& c : cases) AdicionaLog(c.text);

    const std::string bytes = ReadFile(LogFile("BrelixSvcRegistro20240315.log"));
    const std::vector<std::string> lines = Lines(bytes);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], Stamp + cases[i].written) << i;
        for (const char c : lines[i]) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << i;
    }
}

TEST_F(DailyLog, TheFileIsReadableByItsOwnerAndGroupOnly) {
    const mode_t before = umask(0);  // the process's mask may narrow the mode, never widen it
    AdicionaLog("-Fone = 5561999990000;");
    umask(before);
    const auto permissions = std::filesystem::status(LogFile("BrelixSvcRegistro20240315.log")).permissions();
    EXPECT_EQ(permissions & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST_F(DailyLog, ASecretIsMaskedBeforeTheLineEscapesOrCutsIt) {
    const std::string chave = "Ch4ve\tcom\r\nquebra";  // a key that holds control characters
    RegistraSegredo(chave);
    const std::string antes(kTamanhoMaximoValorLog - 5, 'x');  // the cut falls inside the key
    const std::pair<std::string, std::string> casos[] = {
        {"-Chave = " + chave + ";", "-Chave = ***;"},
        {"-Eco = \"" + chave + "\"\t;", "-Eco = \"***\"\\t;"},
        {"Chave " + chave + ":", "Chave ***:" + std::string(65, '-')},
        {"-Resposta = " + ValorLog(antes + chave + "fim") + ";",
         "-Resposta = " + antes + "***... (" + std::to_string(antes.size() + chave.size() + 3) + " bytes);"},
    };
    for (const auto& caso : casos) AdicionaLog(caso.first);
    const auto lines = Lines(ReadFile(LogFile("BrelixSvcRegistro20240315.log")));
    ASSERT_EQ(lines.size(), std::size(casos));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], Stamp + casos[i].second) << i;
}

// A value keeps at most 64 KiB as it is written, its escapes counted; a line that holds a
// longer text without ValorLog keeps as much of it. A value of 64 KiB stays whole.
TEST_F(DailyLog, EveryLineKeepsAtMost64KiBOfItsTextAsWritten) {
    const std::size_t mega = 1024 * 1024;
    const std::string letras(mega, 'a');
    const std::pair<std::string, std::string> casos[] = {
        {"-Response=" + ValorLog(std::string(mega, '\x01')) + ";",
         "-Response=" + Repetido("\\x01", kTamanhoMaximoValorLog / 4) + "... (1048576 bytes);"},
        {"-Response=" + ValorLog("z" + std::string(mega, '\n')) + ";",
         "-Response=z" + Repetido("\\n", kTamanhoMaximoValorLog / 2 - 1) + "... (1048577 bytes);"},
        {"-Texto = " + letras + ";", "-Texto = " + letras.substr(0, kTamanhoMaximoValorLog - 9) + "... (1048586 bytes)"},
        {"-Valor = " + ValorLog(letras.substr(0, kTamanhoMaximoValorLog)) + ";",
         "-Valor = " + letras.substr(0, kTamanhoMaximoValorLog) + ";"},
    };
    for (const auto& caso : casos) AdicionaLog(caso.first);
    const auto lines = Lines(ReadFile(LogFile("BrelixSvcRegistro20240315.log")));
    ASSERT_EQ(lines.size(), std::size(casos));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i] == Stamp + casos[i].second) << i;
}

TEST_F(DailyLog, ARegisteredSecretNeverReachesALine) {
    RegistraSegredo("SenhaDoBanco#1");
    AdicionaLog("-Password=SenhaDoBanco#1;");
    AdicionaLog(R"({"erro":"login \"SenhaDoBanco#1\" recusado"})");
    EXPECT_EQ(Lines(ReadFile(LogFile("BrelixSvcRegistro20240315.log"))),
              (std::vector<std::string>{Stamp + "-Password=***;", Stamp + R"({"erro":"login \"***\" recusado"})"}));
}
