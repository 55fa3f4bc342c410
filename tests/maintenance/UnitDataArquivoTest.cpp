/*
 * Tests the module that keeps a program up to date. ComandoVerificaAtualizacaoArquivo asks the
 * faked vendor API which version is current and may schedule one cmdArquivoBaixar task.
 * ComandoExecutaDownloadArquivo fetches a package by share, HTTP or browser mode and swaps in the
 * new program, or schedules cmdArquivoInstalar when the swap fails. Each test sets state through
 * ArquivoFixture (installed versions, parameters, the fake server and API), calls MarcaLog before
 * the call under test and reads LogNovo after it. It then checks the schedule tables, the
 * EXECATUALIZACAOARQUIVOS day marker, the installed versions and the log lines.
 */
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>

#include "ArquivoFixture.h"
#include "RenomeacaoRecusada.h"
#include "ScopedEnv.h"
#include "platform/Environment.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// The vendor's answer to cmdAtualizaSistema: its content is plain JSON.
fakes::WebApiAnswer Atualizacao(const std::string& arquivo, const std::string& versao, const std::string& url = "",
                                const std::string& codigo = "006") {
    // ordered_json keeps the keys in insertion order, so the dumped answer is always arquivo,
    // versao, uRL. Code "006" is the default; the table test passes "007" to get the
    // command-not-sent path.
    const nlohmann::ordered_json conteudo{{"arquivo", arquivo}, {"versao", versao}, {"uRL", url}};
    return fakes::FakeWebApi::Reply(codigo, conteudo.dump(), 42);
}

// Adds nothing to ArquivoFixture; it only groups the check-for-update tests under their own name.
class VerificaAtualizacaoTest : public ArquivoFixture {};

class DownloadTest : public ArquivoFixture {
protected:
    // Nothing was installed and no half-written package is left behind.
    void NadaInstalado(const std::string& caso) {
        EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.4") << caso;
        EXPECT_FALSE(fs::exists(Dest() / "Doravel.zip")) << caso;
        EXPECT_FALSE(fs::exists(Dest() / "Doravel.zip.part")) << caso;
        EXPECT_TRUE(Agendamentos("cmdArquivoInstalar").empty()) << caso;
        const std::string log = LogNovo();
        EXPECT_EQ(log.find("-Arquivo baixado: "), std::string::npos) << caso;
        EXPECT_EQ(log.find("DownloadArquivoHTTP = OK;"), std::string::npos) << caso;
        EXPECT_NE(log.find("-Download do arquivo não executado;"), std::string::npos) << caso;
    }
};

} // namespace

TEST_F(VerificaAtualizacaoTest, ANewerVersionSchedulesOneDownloadForThisMachine) {
    api.Answer([&](const fakes::WebApiCall&) { return Atualizacao("Doravel.exe", "1.2.3.5", servidor.Url("/d/Doravel.zip")); });
    MarcaLog();
    EXPECT_TRUE(Modulo()->ComandoVerificaAtualizacaoArquivo("Doravel.exe", ""));

    const auto calls = api.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].envelope["Comando"], "cmdAtualizaSistema");
    // The request names only the file; versao and uRL go out empty whatever is installed, so the
    // vendor answers with its current version and address.
    EXPECT_EQ(calls[0].content, R"({"arquivo":"Doravel.exe","versao":"","uRL":""})");
    const auto agendamentos = Agendamentos("cmdArquivoBaixar");
    ASSERT_EQ(agendamentos.size(), 1u);
    EXPECT_EQ(agendamentos[0].tipoTarefa, "ttaArquivo");
    EXPECT_EQ(agendamentos[0].tipo, "tagUnico");
    // The schedule carries the file, the vendor's address as given, and the offered version as
    // three parameters; these feed the later download step.
    EXPECT_EQ(agendamentos[0].parametros,
              (std::map<std::string, std::string>{
                  {"ARQUIVO", "Doravel.exe"}, {"URL", servidor.Url("/d/Doravel.zip")}, {"VERSAO", "1.2.3.5"}}));
    EXPECT_EQ(Marcadores("EXECATUALIZACAOARQUIVOS"), 1);
    const std::string log = LogNovo();
    EXPECT_NE(log.find("-Atual = Doravel.exe | 1.2.3.5;"), std::string::npos);
    EXPECT_NE(log.find("-DataArquivo.ComandoVerificaAtualizacaoArquivo = OK;"), std::string::npos);
}

// The versao captured by reference lets each call of verifica see a different offer from the same
// fake API.
TEST_F(VerificaAtualizacaoTest, OneDownloadOfAFileAndVersionWaitsAtATime) {
    std::string versao = "1.2.3.5";
    api.Answer([&](const fakes::WebApiCall&) { return Atualizacao("Doravel.exe", versao, servidor.Url("/d/Doravel.zip")); });
    const auto verifica = [&] {
        MarcaLog();
        EXPECT_TRUE(Modulo()->ComandoVerificaAtualizacaoArquivo("Doravel.exe", "")) << LogNovo();
        return Agendamentos("cmdArquivoBaixar").size();
    };
    ASSERT_EQ(verifica(), 1u);
    // A second check for the same file and version adds no schedule, but the day marker still
    // counts it, so there are 2 markers after two checks.
    EXPECT_EQ(verifica(), 1u);  // the first one still waits
    EXPECT_NE(LogNovo().find("-Download já agendado para esta versão;"), std::string::npos);
    EXPECT_EQ(Marcadores("EXECATUALIZACAOARQUIVOS"), 2);
    versao = "1235";  // the same version, spelled without its points
    EXPECT_EQ(verifica(), 1u);
    EXPECT_NE(LogNovo().find("-Download já agendado para esta versão;"), std::string::npos);

    versao = "1.2.3.6";  // a newer one is offered meanwhile
    EXPECT_EQ(verifica(), 2u);
    // Once run, or left from another day (the execution step takes today's only), a
    // download no longer waits.
    Executa({"UPDATE TAREFA_AGENDAMENTO SET EXECUCAO = CURRENT_TIMESTAMP WHERE ID_AGENDAMENTO = " +
                 std::to_string(Agendamentos("cmdArquivoBaixar").back().id),
             "UPDATE TAREFA_AGENDAMENTO SET AGENDAMENTO = AGENDAMENTO - 1 WHERE ID_AGENDAMENTO = " +
                 std::to_string(Agendamentos("cmdArquivoBaixar").front().id)});
    EXPECT_EQ(verifica(), 2u);
    versao = "1.2.3.5";
    EXPECT_EQ(verifica(), 3u);
}

// The address is built to exactly 129 characters. For example, if Url("/d/.zip") were 30
// characters, 99 'a's would be inserted, and 30 + 99 = 129.
TEST_F(VerificaAtualizacaoTest, AnAddressLongerThanItsColumnLeavesNoScheduleBehind) {
    // 129 characters: one more than the parameter's column holds.
    const std::string endereco = servidor.Url("/d/") + std::string(129 - servidor.Url("/d/.zip").size(), 'a') + ".zip";
    ASSERT_EQ(endereco.size(), 129u);
    api.Answer([&](const fakes::WebApiCall&) { return Atualizacao("Doravel.exe", "1.2.3.5", endereco); });
    // Running twice shows a failed write leaves nothing behind that would change the second
    // attempt.
    for (int verificacao = 0; verificacao < 2; ++verificacao) {
        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoVerificaAtualizacaoArquivo("Doravel.exe", ""));
        EXPECT_NE(LogNovo().find("=Agendamento não registrado: o agendamento e seus parâmetros não foram gravados;"),
                  std::string::npos);
    }
    // No schedule that would download from the default address, no day marker.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO"), 0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_PARAMETRO"), 0);
    EXPECT_EQ(Marcadores("EXECATUALIZACAOARQUIVOS"), 0);
}

// Each case fixes the installed version, the vendor's answer, the expected return value, whether a
// schedule is added, and a log line that must appear.
TEST_F(VerificaAtualizacaoTest, TheAnswerDecidesWhetherADownloadIsScheduled) {
    struct Caso {
        Versao instalada;
        fakes::WebApiAnswer resposta;
        bool resultado;
        bool agenda;
        const char* linha;
    };
    const Caso casos[] = {
        {{1, 2, 3, 45}, Atualizacao("Doravel.exe", "12345"), true, false, "-Arquivo já atualizado;"},
        {{1, 2, 3, 4}, Atualizacao("Doravel.exe", "1.2.3.4"), true, false, "-Arquivo já atualizado;"},
        {{1, 2, 3, 45}, Atualizacao("Doravel.exe", "1.2.3.46"), true, true, "-Agendar download;"},
        {{1, 2, 3, 4}, Atualizacao("Doravel.exe", "10.20.300.4000"), true, true, "-Agendar download;"},
        {{2, 0, 1, 0}, Atualizacao("Doravel.exe", "2.0.0.10"), true, false, "-Arquivo já atualizado;"},
        {{1, 2, 3, 4}, Atualizacao("Doravel.exe", "1.2.3.x"), false, false, "-Versão retornada não reconhecida: 1.2.3.x;"},
        {{1, 2, 3, 4}, Atualizacao("Doravel.exe", ""), false, false, "-Versão retornada não reconhecida: ;"},
        {{1, 2, 3, 4}, Atualizacao(" ", "1.2.3.5"), false, false, "-Nenhum nome de arquivo retornado para atualização;"},
        {{1, 2, 3, 4}, Atualizacao("../x.exe", "1.2.3.5"), false, false, "-Nome de arquivo não aceito: ../x.exe;"},
        {{1, 2, 3, 4}, Atualizacao("Doravel.exe", "1.2.3.5", "", "007"), false, false, "-Comando não enviado;"},
        {{1, 2, 3, 4}, {200, R"({"codigo":"006","conteudo":"não é json"})"}, false, false, "-Erro = "},
    };
    // Schedules from earlier cases stay in the database, so the expected count runs up across the
    // loop instead of being checked per case.
    int agendados = 0;
    for (const auto& caso : casos) {
        Instala("Doravel.exe", caso.instalada);
        // The lambda holds caso by reference; it is used only during this iteration's call, while
        // caso is still alive.
        api.Answer([&](const fakes::WebApiCall&) { return caso.resposta; });
        const int marcadores = Marcadores("EXECATUALIZACAOARQUIVOS");
        MarcaLog();
        EXPECT_EQ(Modulo()->ComandoVerificaAtualizacaoArquivo("Doravel.exe", ""), caso.resultado) << caso.linha;
        agendados += caso.agenda;
        EXPECT_EQ(static_cast<int>(Agendamentos("cmdArquivoBaixar").size()), agendados) << caso.linha;
        // The day marker only when the answer was understood.
        EXPECT_EQ(Marcadores("EXECATUALIZACAOARQUIVOS"), marcadores + (caso.resultado ? 1 : 0)) << caso.linha;
        EXPECT_NE(LogNovo().find(caso.linha), std::string::npos) << caso.linha;
    }
}

// A program that is not installed at all still gets a download scheduled.
TEST_F(VerificaAtualizacaoTest, AMissingProgramIsFetchedAndABadNameIsNeverAskedFor) {
    api.Answer([&](const fakes::WebApiCall&) { return Atualizacao("Quenbrat.exe", "1.0.0.0"); });
    EXPECT_TRUE(Modulo()->ComandoVerificaAtualizacaoArquivo("Quenbrat.exe", ""));
    EXPECT_EQ(Agendamentos("cmdArquivoBaixar").size(), 1u);

    // A name with path parts is refused before any request, so the API call count stays at 1.
    EXPECT_FALSE(Modulo()->ComandoVerificaAtualizacaoArquivo("../../etc/passwd", ""));
    EXPECT_EQ(api.Calls().size(), 1u);
}

TEST_F(DownloadTest, AnHttpPackageIsFetchedAndInstalledKeepingTheOldProgramAndTheEarlierPackage) {
    // Mode 2 selects HTTP, as the DowModHTTP log line confirms. The empty address makes the module
    // fall back to the fixture's default package path.
    Parametro("DownloadModo", "2");
    servidor.Serve("/pacotes/Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}, {"Leia-me.txt", "novo"}}));
    // A package left from an earlier download must survive as Doravel.zip.old rather than be
    // overwritten.
    Baixado("Doravel.zip", "pacote anterior");
    MarcaLog();

    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));

    EXPECT_EQ(servidor.Requests(), std::vector<std::string>{"/pacotes/Doravel.zip"});
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.5");
    // The replaced program is kept as Doravel.old. The new package's zip and extracted copy are
    // both gone from Dest afterwards.
    EXPECT_EQ(VersaoDe(Dest() / "Doravel.old"), "1.2.3.4");
    EXPECT_EQ(testsupport::ReadFile(Dest() / "Doravel.zip.old"), "pacote anterior");
    EXPECT_FALSE(fs::exists(Dest() / "Doravel.zip"));
    EXPECT_FALSE(fs::exists(Dest() / "Doravel.exe"));
    const std::string log = LogNovo();
    EXPECT_NE(log.find("-FModoDownload = DowModHTTP;"), std::string::npos);
    EXPECT_NE(log.find("AfterDownload: FileOK;"), std::string::npos);
    EXPECT_NE(log.find("-Arquivo instalado;"), std::string::npos);
    EXPECT_NE(log.find("-DataArquivo.ComandoExecutaDownloadArquivo = OK;"), std::string::npos);
}

TEST_F(DownloadTest, AnAddressFromTheVendorIsFetchedAsItIs) {
    Parametro("DownloadModo", "2");
    servidor.Serve("/outro/Pacote Novo.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 9})}}));
    // The vendor's %20 reaches the server unchanged, and the server serves it from the path with a
    // real space; the address is neither decoded nor encoded again.
    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", servidor.Url("/outro/Pacote%20Novo.zip"), {}));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.9");
}

TEST_F(DownloadTest, AFailedDownloadInstallsNothingAndSaysWhy) {
    Parametro("DownloadModo", "2");
    // The cut and held responses fail at transfer time. The others transfer fully and must be
    // rejected when the package is opened or extracted.
    servidor.Cut("/pacotes/Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}}));
    servidor.Hold("/parado/Doravel.zip");
    // The transfer ends well, but with only the bytes announced.
    servidor.Excess("/excesso/Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}}));
    servidor.Serve("/manutencao/Doravel.zip", "<html>Em manutenção</html>");
    // Its directory reads; its program's bytes do not match their CRC.
    servidor.Serve("/crc/Doravel.zip", testsupport::WithFlippedCrc(Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}}), 0));
    // An entry that declares 4 KiB and inflates to 4 MiB, matching its CRC.
    servidor.Serve("/infla/Doravel.zip",
                   testsupport::WithDeclaredSize(
                       Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}, {"Leia-me.txt", std::string(4 << 20, 'x')}}), 1,
                       4096));
    struct Caso {
        const char* nome;
        std::string arquivo;
        std::string caminho;
        const char* linha;
        bool pedido;
    };
    // pedido says whether a request must reach the server. The bad name and the non-web address
    // are refused before any request.
    const Caso casos[] = {
        {"not found", "Doravel.exe", servidor.Url("/faltando/Doravel.zip"), "-Erro = HTTP/1.1 404 Not Found;", true},
        {"connection cut", "Doravel.exe", "", "-Erro = ", true},
        {"held past the wait", "Doravel.exe", servidor.Url("/parado/Doravel.zip"), "-Tempo de espera esgotado;", true},
        {"more bytes than announced", "Doravel.exe", servidor.Url("/excesso/Doravel.zip"),
         "-Erro = Não foi possível abrir o arquivo zip ", true},
        {"a page for a package", "Doravel.exe", servidor.Url("/manutencao/Doravel.zip"),
         "-Erro = Não foi possível abrir o arquivo zip ", true},
        {"an entry that fails its CRC", "Doravel.exe", servidor.Url("/crc/Doravel.zip"), "-Erro = Doravel.exe: CRC", true},
        {"an entry that inflates past its declared size", "Doravel.exe", servidor.Url("/infla/Doravel.zip"),
         "-Erro = Entrada do arquivo zip maior que o tamanho declarado: Leia-me.txt;", true},
        {"name with a folder", "../x.exe", "", "-Nome de arquivo não aceito: ../x.exe;", false},
        {"not a web address", "Doravel.exe", "file:///etc/passwd",
         "-Endereço não aceito (somente http e https): file:///etc/passwd;", false},
    };
    for (const auto& caso : casos) {
        const std::size_t pedidos = servidor.Requests().size();
        MarcaLog();
        auto modulo = Modulo();
        // Shortens the wait so the held response times out quickly instead of stalling the test.
        modulo->FTempoEsperaDownload = 1;
        EXPECT_FALSE(modulo->ComandoExecutaDownloadArquivo(caso.arquivo, caso.caminho, {})) << caso.nome;
        // On failure the whole log is printed, to show which path was taken.
        EXPECT_NE(LogNovo().find(caso.linha), std::string::npos) << caso.nome << "\n" << LogNovo();
        EXPECT_EQ(servidor.Requests().size(), pedidos + (caso.pedido ? 1 : 0)) << caso.nome;
        NadaInstalado(caso.nome);
    }
}

TEST_F(DownloadTest, AFailedInstallationAfterTheDownloadIsScheduledForLater) {
    Parametro("DownloadModo", "2");
    servidor.Serve("/pacotes/Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}}));
    // While recusa lives, renaming the installed program fails, so the swap cannot happen.
    const RenomeacaoRecusada recusa(Exec() / "Doravel.exe");  // the installed program cannot move aside

    // The download itself succeeded, so the call returns true even though nothing was installed.
    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.4");
    const auto agendamentos = Agendamentos("cmdArquivoInstalar");
    ASSERT_EQ(agendamentos.size(), 1u);
    // The install is scheduled with the file name and an empty VERSAO.
    EXPECT_EQ(agendamentos[0].parametros, (std::map<std::string, std::string>{{"ARQUIVO", "Doravel.exe"}, {"VERSAO", ""}}));
}

TEST_F(DownloadTest, ARefusedPackageLeavesNothingThatStopsTheNextOne) {
    Parametro("DownloadModo", "2");
    // One day's package holds no program, only folders named like the swap's way back.
    servidor.Serve("/pacotes/Doravel.zip", Pacote({{"Doravel.old/sub/x", "x"}}));
    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));
    EXPECT_EQ(Agendamentos("cmdArquivoInstalar").size(), 1u);
    // Nothing named Doravel.old is left in Dest, so the next swap can use that name.
    EXPECT_FALSE(fs::exists(Dest() / "Doravel.old"));

    // The next day's is good.
    servidor.Serve("/pacotes/Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}}));
    MarcaLog();
    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.5");
    EXPECT_NE(LogNovo().find("-Arquivo instalado;"), std::string::npos);
}

TEST_F(DownloadTest, APackageNoNewerThanTheInstalledProgramIsNotReportedInstalled) {
    Parametro("DownloadModo", "2");
    servidor.Serve("/pacotes/Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 3})}}));
    MarcaLog();
    // An older package is not an error: the call returns true, installs nothing and schedules
    // nothing.
    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.4");
    EXPECT_TRUE(Agendamentos("cmdArquivoInstalar").empty());
    const std::string log = LogNovo();
    EXPECT_EQ(log.find("-Arquivo instalado;"), std::string::npos);
    // EmOrdem requires these lines in this order: version check, no install needed, overall OK.
    EmOrdem({"-Versão do arquivo \"exe\" extraído é inferior à instalada atualmente;", "-Nenhuma instalação necessária;",
             "-DataArquivo.ComandoExecutaDownloadArquivo = OK;"});
}

TEST_F(DownloadTest, TheCentralMachineSkipsTheShareAndTheNextModeIsTried) {
    // Mode 0 tries the share first. On the central machine the share is skipped and the HTTP mode
    // runs next, which the log order proves.
    Parametro("DownloadModo", "0");
    servidor.Serve("/pacotes/Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}}));
    MarcaLog();
    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));
    const std::string log = LogNovo();
    EXPECT_NE(log.find("-Equipamento central;"), std::string::npos);
    EXPECT_LT(log.find("-Equipamento central;"), log.find("DataArquivo.DownloadArquivoHTTP:"));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.5");
}

TEST_F(DownloadTest, WithoutADesktopTheBrowserModeFailsAtOnce) {
    Parametro("DownloadModo", "3");
    const auto downloads = install.Root() / "Downloads";
    fs::create_directories(downloads);
    GravaParametroIni("EXECUCAO", "PastaUsuarioDownloads", downloads.string());
    // A nullopt ScopedEnv unsets the variable for this scope, leaving neither X11 nor Wayland.
    testsupport::ScopedEnv display("DISPLAY", std::nullopt);
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    MarcaLog();
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", servidor.Url("/x/Doravel.zip"), {}));
    // The call must fail in under 3 seconds, without waiting for a browser that cannot open.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3));
    EXPECT_NE(LogNovo().find("-Nenhuma sessão gráfica disponível para abrir o navegador;"), std::string::npos);
}

TEST_F(DownloadTest, TheBrowserModeTakesOnlyTheFileThisRunsBrowserSaved) {
    Parametro("DownloadModo", "3");
    const auto downloads = install.Root() / "Downloads";
    fs::create_directories(downloads);
    GravaParametroIni("EXECUCAO", "PastaUsuarioDownloads", downloads.string());
    testsupport::WriteFile(downloads / "Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 3})}}));

    // The browser: an xdg-open that records its arguments and saves the package.
    const auto navegador = install.Root() / "bin";
    fs::create_directories(navegador);
    const auto novo = install.Root() / "novo.zip";
    testsupport::WriteFile(novo, Pacote({{"Doravel.exe", Programa({1, 2, 3, 8})}}));
    const auto argumentos = install.Root() / "argumentos";
    testsupport::WriteFile(navegador / "xdg-open",
                           "#!/bin/sh\nprintf '%s|' \"$@\" > '" + argumentos.string() + "'\nsleep 1\ncp '" +
                               novo.string() + "' '" + (downloads / "Doravel.zip").string() + "'\n");
    chmod((navegador / "xdg-open").c_str(), 0755);
    testsupport::ScopedEnv display("DISPLAY", ":99");
    // Putting the fake browser's folder first on PATH makes it the xdg-open that runs.
    testsupport::ScopedEnv path("PATH", navegador.string() + ":" + platform::EnvironmentVariable("PATH"));
    // The space, semicolon and $(id) check that the address reaches the browser as one argument
    // with no shell expansion; the file content must equal the address plus one '|'.
    const std::string endereco = "http://127.0.0.1:1/a b;$(id)/Doravel.zip";
    MarcaLog();

    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", endereco, {}));
    EXPECT_EQ(testsupport::ReadFile(argumentos), endereco + "|");
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.8");
    // The package that was already there is moved aside to Doravel.zip.old before the browser
    // saves the new one.
    EXPECT_FALSE(testsupport::ReadFile(downloads / "Doravel.zip.old").empty());
    const std::string log = LogNovo();
    EXPECT_NE(log.find("-Arquivo download anterior existente = " + (downloads / "Doravel.zip").string() + ";"),
              std::string::npos);
    EXPECT_NE(log.find("-DataArquivo.DownloadArquivoNavegador = OK;"), std::string::npos);
}

TEST_F(DownloadTest, AChosenSetRunsEachChosenModeWhateverTheOthersDid) {
    servidor.Serve("/pacotes/Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 5})}}));
    MarcaLog();
    // An explicit mode set runs every listed mode. The share step fails on the central machine,
    // and HTTP still runs and installs 1.2.3.5.
    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {TAux::DowModRede, TAux::DowModHTTP}));
    const std::string log = LogNovo();
    EXPECT_NE(log.find("-Equipamento central;"), std::string::npos);
    EXPECT_NE(log.find("-Download do arquivo não executado;"), std::string::npos);
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.5");
}

// Away from the central machine: the executable in a folder of its own, whose parent
// holds no Base/DADOS.FDB.
class DownloadTerminalTest : public ArquivoFixture {
protected:
    void SetUp() override {
        fs::create_directories(terminal);
        fs::copy_file(install.ConfigIni(), terminal / "Config.ini");
        platform::SetExecutablePath((terminal / "BrelixSvcRegistro").string());
        Executa({"INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP, DESCRICAO) VALUES (7, 'Central')",
                 "INSERT INTO CONFIG_EQUIPAMENTO_PC (ID_CONFIGEQUIP, SERVIDOR, PC_NOME, PC_IPV4) VALUES "
                 "(7, 1, 'CENTRAL', '10.0.0.5')"});
        Parametro("DownloadModo", "1");
    }
    // Reads today's log from the terminal's Log folder, named after the executable plus a yyyyMMdd
    // date. The tests convert it from Cp1252 to UTF-8 before searching.
    std::string Log() const {
        return testsupport::ReadFile(terminal / "Log" /
                                     ("BrelixSvcRegistro" + platform::FormatDateTime("yyyyMMdd", platform::Now()) + ".log"));
    }
    fs::path terminal = install.Root() / "Terminal" / "Exec";
    // Share contents for the tests go under rede/<name or address>/Exec.
    fs::path rede = install.Root() / "rede";
};

// Only the address folder holds a program, so the name path is logged first and fails, then the
// address path is used.
TEST_F(DownloadTerminalTest, TheShareIsReachedByNameOrElseByAddressAndOnlyThisRunsCopyCounts) {
    testsupport::WriteFile(terminal / "Doravel.exe", Programa({1, 2, 3, 4}));
    fs::create_directories(rede / "10.0.0.5" / "Exec");
    testsupport::WriteFile(rede / "10.0.0.5" / "Exec" / "Doravel.exe", Programa({1, 2, 3, 6}));
    fs::create_directories(terminal / "Temp" / "Download");
    testsupport::WriteFile(terminal / "Temp" / "Download" / "Doravel.exe", Programa({1, 2, 3, 5}));  // an earlier run's

    EXPECT_TRUE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));

    const std::string log = platform::Cp1252ToUtf8(Log());
    const auto porNome = log.find("-Caminho = " + (rede / "CENTRAL" / "Exec").string() + "/;");
    const auto porEndereco = log.find("-Caminho = " + (rede / "10.0.0.5" / "Exec").string() + "/;");
    EXPECT_NE(porNome, std::string::npos) << log;
    EXPECT_NE(porEndereco, std::string::npos);
    EXPECT_LT(porNome, porEndereco);
    EXPECT_EQ(VersaoDe(terminal / "Doravel.exe"), "1.2.3.6");
    // The share's copy is copied, not moved; it is still on the share afterwards.
    EXPECT_TRUE(fs::exists(rede / "10.0.0.5" / "Exec" / "Doravel.exe"));
}

TEST_F(DownloadTerminalTest, AProgramCutShortOnTheShareIsNotTakenForTheProgram) {
    testsupport::WriteFile(terminal / "Doravel.exe", Programa({1, 2, 3, 4}));
    const std::string programa = Programa({1, 2, 3, 6});
    fs::create_directories(rede / "CENTRAL" / "Exec");
    // The program minus its last 100 bytes is still a file with that name, but it must be rejected
    // as incomplete.
    testsupport::WriteFile(rede / "CENTRAL" / "Exec" / "Doravel.exe", programa.substr(0, programa.size() - 100));

    EXPECT_FALSE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));
    const std::string log = platform::Cp1252ToUtf8(Log());
    EXPECT_NE(log.find("-Erro = O arquivo Doravel.exe recebido não é um executável completo;"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("-Arquivo baixado: "), std::string::npos);
    EXPECT_NE(log.find("-Download do arquivo não executado;"), std::string::npos);
    // Neither the rejected copy nor a .part file is left in Temp/Download.
    EXPECT_FALSE(fs::exists(terminal / "Temp" / "Download" / "Doravel.exe"));
    EXPECT_FALSE(fs::exists(terminal / "Temp" / "Download" / "Doravel.exe.part"));
    EXPECT_TRUE(Agendamentos("cmdArquivoInstalar").empty());
    EXPECT_EQ(VersaoDe(terminal / "Doravel.exe"), "1.2.3.4");
}

TEST_F(DownloadTerminalTest, NothingOnTheShareIsAFailure) {
    // Neither share path holds the file, so the call returns false and logs that the file was not
    // found.
    EXPECT_FALSE(Modulo()->ComandoExecutaDownloadArquivo("Doravel.exe", "", {}));
    const std::string log = platform::Cp1252ToUtf8(Log());
    EXPECT_NE(log.find("-Arquivo para download não encontrado;"), std::string::npos);
    EXPECT_NE(log.find("-Download do arquivo não executado;"), std::string::npos);
}

TEST_F(DownloadTerminalTest, AwayFromTheCentralMachineADownloadWaitsForTheRegisteredVersion) {
    testsupport::WriteFile(terminal / "Doravel.exe", Programa({1, 2, 3, 4}));
    fs::create_directories(terminal / "Temp" / "Download");
    testsupport::WriteFile(terminal / "Temp" / "Download" / "Doravel.exe", Programa({1, 2, 3, 5}));

    // The register shows the central machine still on the installed version.
    Executa({"INSERT INTO SISTEMA_ARQUIVOS (ARQUIVO, VERSAO) VALUES ('Doravel.exe', '1234')"});
    EXPECT_TRUE(Modulo()->ComandoVerificaInstalacaoArquivos());
    EXPECT_EQ(VersaoDe(terminal / "Doravel.exe"), "1.2.3.4");

    Executa({"UPDATE SISTEMA_ARQUIVOS SET VERSAO = '1.2.3.5' WHERE ARQUIVO = 'Doravel.exe'"});
    EXPECT_TRUE(Modulo()->ComandoVerificaInstalacaoArquivos());
    EXPECT_EQ(VersaoDe(terminal / "Doravel.exe"), "1.2.3.5");
    // The register's version is logged without points, as 1235.
    EXPECT_NE(platform::Cp1252ToUtf8(Log()).find("-Versão registro = 1235;"), std::string::npos);
}
