// The output actions besides the PDF: spreadsheet, e-mail, print, preview, and the
// WhatsApp action that reports are not sent by.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FakeSmtp.h"
#include "FechamentoFixture.h"
#include "PdfReadBack.h"
#include "ReportFixture.h"
#include "ScopedEnv.h"
#include "XlsReadBack.h"
#include "messaging/UnitDataEmail.h"
#include "platform/Environment.h"
#include "platform/Process.h"

namespace {

namespace fs = std::filesystem;
using fakes::FakeSmtp;

// True when trecho occurs anywhere in texto; an empty trecho always matches, since find of an
// empty string returns 0.
bool Tem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

// Report 2's title, expected as the mail subject, as the print job's title and in the spreadsheet;
// at 41 characters it is longer than a sheet name may be, so the sheet check at 69 cuts it.
constexpr const char* kTitulo = "002 - Resumo de NFCe (Nota do Consumidor)";

// Every test here starts from the closing's registrations and documents and writes into a Saida
// folder under the install root; the preview and print refusals expect that folder still not to
// exist.
class AcaoTest : public ReportFixture {
protected:
    void SetUp() override {
        // Each registration statement runs before the documents are written.
        for (const std::string& sql : fechamento::Cadastros()) Executa({sql});
        Executa({fechamento::Documentos(1, 6, 2)});
        // Ends with a slash so tests can append a bare file name; nothing creates the folder here.
        pasta = (install.Root() / "Saida").string() + "/";
    }

    // Report 2 of February 2024, generated with `acao` into `pasta`.
    std::unique_ptr<TDataReport> Modulo2() {
        // The identifier is set before AjustaComoFechamento, and the query runs last; EXPECT
        // rather than ASSERT lets a failed query be reported while the test goes on with the
        // module.
        auto modulo = Modulo();
        modulo->SetIdentificador(2);
        fechamento::AjustaComoFechamento(*modulo, 2, pasta);
        EXPECT_TRUE(modulo->ExecutaConsulta(2));
        return modulo;
    }

    // Starts from a null report pointer so GeraRelatorio prepares the report itself; the pointer
    // it leaves is dropped here, unlike the tests that read relatorio->design afterwards.
    bool Gera(TDataReport& modulo, TAux::TReportAction acao) {
        report::Report* relatorio = nullptr;
        return modulo.GeraRelatorio(relatorio, acao);
    }

    std::string pasta;
};

TEST_F(AcaoTest, TheSpreadsheetReadsBackWithTheReportsTextsAmountsAndDates) {
    auto modulo = Modulo2();
    // Given with .txt on purpose: the export must swap the extension for .xls (checked next),
    // while the log still shows the name as it was set.
    modulo->Arquivo = pasta + "nfce.txt";
    MarcaLog();
    ASSERT_TRUE(Gera(*modulo, TAux::racGerarXLS)) << LogNovo();
    EXPECT_EQ(modulo->Arquivo, pasta + "nfce.xls");
    // Lines expected in the log written since MarcaLog; the "-Arquivo" line shows the .txt name,
    // so the renaming happens after it is logged.
    EsperaLinhas({"-Ação = racGerarXLS;", "GeraArquivoXLS:", "-Arquivo = " + pasta + "nfce.txt;",
                  "-Executa: Exportação XLS;", "GeraArquivoXLS;", "AcaoRelatorio = OK;"});

    const testsupport::XlsBook livro = testsupport::ReadXls(modulo->Arquivo);
    ASSERT_EQ(livro.sheets.size(), 1u);
    // A sheet name holds at most 31 characters, so the sheet carries the title cut to its first
    // 31.
    EXPECT_EQ(livro.sheets[0], std::string(kTitulo).substr(0, 31));
    EXPECT_NE(livro.Find(kTitulo).first, -1);
    EXPECT_NE(livro.Find("LOJA EXEMPLO LTDA").first, -1);
    EXPECT_NE(livro.Find("Situação").first, -1);
    EXPECT_NE(livro.Find("100 - Autorizado o uso").first, -1);
    // Document 1: 79,19 of goods on 02/02/2024 10:00, in the row of its number.
    int linha = -1;
    // Finds document 1's row through its amount: a number cell equal to 79.19 in the currency
    // format; the exact double comparison needs the stored value to read back as that same double.
    for (const auto& [posicao, celula] : livro.cells)
        if (celula.type == "number" && celula.number == 79.19 && celula.format == "\"R$ \"#,##0.00") linha = posicao.first;
    ASSERT_NE(linha, -1);
    int datas = 0;
    // Counts the date cells of that row in the date-and-time format holding 02/02/2024 10:00:00;
    // exactly one must match, so the date is neither written as text nor repeated.
    for (const auto& [posicao, celula] : livro.cells)
        if (posicao.first == linha && celula.type == "date" && celula.format == "dd/mm/yyyy hh:mm")
            datas += celula.date == std::vector<int>{2024, 2, 2, 10, 0, 0};
    EXPECT_EQ(datas, 1);
    EXPECT_FALSE(livro.columnWidths.empty());
}

// A failed export reports failure and leaves the file it would have replaced as it was
// (a full disk must not cost the previous spreadsheet), as the PDF does.
TEST_F(AcaoTest, AFailedExportKeepsThePreviousSpreadsheetAndReportsFailure) {
    auto modulo = Modulo2();
    // A previous spreadsheet with known text, to show it survives the failed export unchanged.
    const std::string antigo = pasta + "antigo.xls";
    fs::create_directories(pasta);
    testsupport::WriteFile(antigo, "planilha de ontem");
    modulo->Arquivo = antigo;
    // A Report that was never prepared, handed straight to AcaoRelatorio, makes the export fail
    // with "Relatório não preparado" before anything is written.
    report::Report naoPreparado;
    report::Report* relatorio = &naoPreparado;
    MarcaLog();
    EXPECT_FALSE(modulo->AcaoRelatorio(relatorio, TAux::racGerarXLS));
    EsperaLinhas({"GeraArquivoXLS:", "-Executa: Exportação XLS;", "=Erro: Relatório não preparado;", "AcaoRelatorio;"});
    EXPECT_EQ(testsupport::ReadFile(antigo), "planilha de ontem");
    // The folder must hold only antigo.xls afterwards: no temporary or partial file left beside
    // it.
    std::vector<std::string> restos;
    for (const auto& arquivo : fs::directory_iterator(pasta)) restos.push_back(arquivo.path().filename().string());
    EXPECT_EQ(restos, std::vector<std::string>{"antigo.xls"});

    // A target that is a folder stays one.
    fs::create_directories(pasta + "pasta.xls/dentro");
    modulo->Arquivo = pasta + "pasta.xls";
    // racNenhum prepares the report without producing output, so the next export fails only
    // because its target is a folder.
    ASSERT_TRUE(Gera(*modulo, TAux::racNenhum));
    MarcaLog();
    EXPECT_FALSE(Gera(*modulo, TAux::racGerarXLS));
    EsperaLinhas({"-Executa: Exportação XLS;", "=Erro: "});
    // The folder and its content survive the failed export.
    EXPECT_TRUE(fs::is_directory(pasta + "pasta.xls/dentro"));

    // A good export replaces the old file.
    modulo->Arquivo = antigo;
    // With the prepared report and the real file as target, the export now replaces the old
    // content.
    ASSERT_TRUE(Gera(*modulo, TAux::racGerarXLS)) << LogNovo();
    EXPECT_NE(testsupport::ReadFile(antigo), "planilha de ontem");
}

// The closing's designs are made for portrait; on a landscape page their rules, their
// page numbers and their columns reach across the whole width.
TEST_F(AcaoTest, ALandscapePageIsFilledAcrossItsWidth) {
    // Runs once in portrait (0) and once in landscape (1), each into its own file, so the two PDFs
    // don't overwrite each other.
    for (const int orientacao : {0, 1}) {
        auto modulo = Modulo2();
        modulo->Orientacao = orientacao;
        modulo->Arquivo = pasta + "largura-" + std::to_string(orientacao);
        report::Report* relatorio = nullptr;
        ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
        const fs::path pdf = modulo->Arquivo;
        testsupport::KeepPages(pdf, std::string("report2-") + (orientacao ? "paisagem" : "retrato"));
        const report::PageSetup& pagina = relatorio->design.page;
        // The x of the right margin in page units; the page number and the rightmost amount must
        // each end within 2 units of it.
        const double direita = pagina.Size().width - pagina.marginRight;
        double pagina1 = 0, total = 0;
        for (const auto& palavra : testsupport::PdfWords(pdf, 1)) {
            // A word "1" in the bottom 20 units is taken as the page number of "Página 1 de 1"; if
            // several match, the last one read wins.
            if (palavra.text == "1" && palavra.top > pagina.Size().height - 20) pagina1 = palavra.right;  // "Página 1 de 1"
            // Any word with a comma counts as an amount; the largest right edge marks where the
            // last column ends.
            if (palavra.text.find(',') != std::string::npos) total = std::max(total, palavra.right);
        }
        EXPECT_NEAR(pagina1, direita, 2) << orientacao;
        EXPECT_NEAR(total, direita, 2) << orientacao << ": the last column ends at the right margin";
        const testsupport::GrayPage cinza = testsupport::RenderGray(pdf, 1, 100);
        // The header rule's height on the page: the design object's top plus the page's top
        // margin; a dark pixel just left of the right margin at that height shows the rule reaches
        // across.
        const double regua = pagina.marginTop + relatorio->design.FindObject("LinhaCabecalho")->bounds.top;
        EXPECT_TRUE(cinza.AnyDark(direita - 3, regua - 0.5, 2, 1)) << orientacao << ": the header rule stops short";
    }
}

// ---- E-mail ----

class EmailAcaoTest : public AcaoTest {
protected:
    void SetUp() override {
        AcaoTest::SetUp();
        // Person 1's address, which a mail goes to when no address is given.
        Executa({"INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (1, 1, 'loja@exemplo.test')"});
    }

    void Conta(int porta) {
        Executa({"INSERT INTO CONFIG_MAIL (ID_CONFIGMAIL, FROMMAIL, HOST, FPASSWORD, PORT, READ_CONFIRM, SET_SSL, "
                 "SET_TLS, USERNAME, USARTHREAD) VALUES (1, 'conta@loja.test', '127.0.0.1', 'senha-9', " +
                 std::to_string(porta) + ", 0, 0, 0, 'conta@loja.test', 0)"});
    }

    static FakeSmtp::Options Servidor() {
        FakeSmtp::Options opcoes;
        opcoes.user = "conta@loja.test";
        opcoes.password = "senha-9";
        // The port is stored in a SMALLINT column, so the fake server must pick one no larger than
        // 32767.
        opcoes.portMax = 32767;  // CONFIG_MAIL.PORT is a SMALLINT
        return opcoes;
    }
};

TEST_F(EmailAcaoTest, ThePdfAndTheSpreadsheetGoAsAttachmentsOfOneBaseName) {
    FakeSmtp servidor(Servidor());
    Conta(servidor.port());
    auto modulo = Modulo2();
    modulo->GerarPDF = true;
    modulo->GerarXLS = true;
    MarcaLog();
    ASSERT_TRUE(Gera(*modulo, TAux::racEnviarEmail)) << LogNovo();
    // The file name without its four-character extension; after both files are made Arquivo ends
    // in .xls, and the PDF is expected beside it under the same base.
    const std::string base = modulo->Arquivo.substr(0, modulo->Arquivo.size() - 4);
    EXPECT_EQ(modulo->Arquivo.substr(modulo->Arquivo.size() - 4), ".xls");
    // Subject, text and address are prepared before any file is generated, and the PDF is
    // generated before the spreadsheet.
    EsperaLinhas({"EnviaArquivoEMAIL:", "-Prepara: Assunto;", "-Prepara: Texto;", "-Prepara: Endereço para envio;",
                  "-Executa: Geração de arquivo(s);", "GeraArquivoPDF;", "GeraArquivoXLS;", "-Executa: Envio do email;",
                  "=\"EnviaEmail\" executado com sucesso;", "EnviaArquivoEMAIL = OK;", "EnviaArquivoEMAIL;"});

    const auto mails = servidor.mails();
    ASSERT_EQ(mails.size(), 1u);
    // No address, subject or text was given: the mail goes to the company's address, with the
    // report's title as subject and EmailRodapeHTML as body.
    EXPECT_EQ(mails[0].rcptTo, (std::vector<std::string>{"loja@exemplo.test"}));
    EXPECT_EQ(mails[0].subject, kTitulo);
    EXPECT_EQ(mails[0].body, EmailRodapeHTML);
    // Two attachments in the order PDF then spreadsheet, named by the base name without its
    // folder, each carrying exactly the bytes of the file on disk.
    ASSERT_EQ(mails[0].attachments.size(), 2u);
    const std::string nome = fs::path(base).filename().string();
    EXPECT_EQ(mails[0].attachments[0].name, nome + ".pdf");
    EXPECT_EQ(mails[0].attachments[0].bytes, testsupport::ReadFile(base + ".pdf"));
    EXPECT_EQ(mails[0].attachments[1].name, nome + ".xls");
    EXPECT_EQ(mails[0].attachments[1].bytes, testsupport::ReadFile(base + ".xls"));
}

TEST_F(EmailAcaoTest, GivenTextsAndACopyAddressAreUsedAsTheyAre) {
    FakeSmtp servidor(Servidor());
    Conta(servidor.port());
    auto modulo = Modulo2();
    modulo->GerarPDF = true;
    modulo->EmailEndereco = "contador@escritorio.test";
    modulo->EmailEndCopia = "socio@loja.test";
    modulo->EmailAssunto = "Fechamento de fevereiro";
    modulo->EmailTexto = "<p>Segue o relatório.</p>";
    ASSERT_TRUE(Gera(*modulo, TAux::racEnviarEmail));
    const auto mails = servidor.mails();
    ASSERT_EQ(mails.size(), 1u);
    // The given address and then the copy address are the recipients, in that order; the company's
    // address is not added.
    EXPECT_EQ(mails[0].rcptTo, (std::vector<std::string>{"contador@escritorio.test", "socio@loja.test"}));
    EXPECT_EQ(mails[0].subject, "Fechamento de fevereiro");
    EXPECT_EQ(mails[0].body, "<p>Segue o relatório.</p>");
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    EXPECT_EQ(mails[0].attachments[0].name.substr(mails[0].attachments[0].name.size() - 4), ".pdf");
}

TEST_F(EmailAcaoTest, WithoutSendingTheFilesAreWrittenAndNothingGoesOut) {
    FakeSmtp servidor(Servidor());
    Conta(servidor.port());
    auto modulo = Modulo2();
    modulo->GerarPDF = true;
    modulo->GerarXLS = true;
    modulo->EmailEnviar = false;
    ASSERT_TRUE(Gera(*modulo, TAux::racEnviarEmail));
    const std::string base = modulo->Arquivo.substr(0, modulo->Arquivo.size() - 4);
    EXPECT_TRUE(fs::exists(base + ".pdf"));
    EXPECT_TRUE(fs::exists(base + ".xls"));
    // With EmailEnviar off both files are still written, but no SMTP session is opened at all.
    EXPECT_EQ(servidor.sessions(), 0);
}

TEST_F(EmailAcaoTest, AFailedSendIsAFailureAndKeepsTheFiles) {
    FakeSmtp::Options opcoes = Servidor();
    // The fake server refuses the company's address, so the send fails after the files were
    // written; no mail is recorded and the PDF stays on disk.
    opcoes.rejectRecipients = {"loja@exemplo.test"};
    FakeSmtp servidor(opcoes);
    Conta(servidor.port());
    auto modulo = Modulo2();
    modulo->GerarPDF = true;
    MarcaLog();
    EXPECT_FALSE(Gera(*modulo, TAux::racEnviarEmail));
    EsperaLinhas({"-Executa: Envio do email;", "=Erro: ", "-Email não enviado;", "EnviaArquivoEMAIL;", "AcaoRelatorio;"});
    EXPECT_TRUE(servidor.mails().empty());
    EXPECT_TRUE(fs::exists(modulo->Arquivo));
}

TEST_F(EmailAcaoTest, AMailWithoutTheReportIsRefused) {
    FakeSmtp servidor(Servidor());
    Conta(servidor.port());
    auto modulo = Modulo2();
    modulo->GerarPDF = false;
    modulo->GerarXLS = false;
    MarcaLog();
    // With both formats off the action stops before generating any file or connecting to the
    // server.
    EXPECT_FALSE(Gera(*modulo, TAux::racEnviarEmail));
    EsperaLinhas({"-Executa: Geração de arquivo(s);", "=Nenhum arquivo para enviar (GerarPDF e GerarXLS desligados);",
                  "EnviaArquivoEMAIL;"});
    EXPECT_EQ(servidor.sessions(), 0);
}

TEST_F(EmailAcaoTest, AnOperationsReportGoesToItsParticipantOrIssuerOrTheCompany) {
    FakeSmtp servidor(Servidor());
    Conta(servidor.port());
    // Person 3 is an issuer with an address, person 2 a participant with one, person 4 a
    // participant without; 501 has issuer and participant, 502 only an issuer, 503 neither
    // (participant 0), 504 a participant without an address.
    Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (3, 'EMITENTE FILIAL')",
             "INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (4, 'CLIENTE SEM EMAIL')",
             "INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (2, 2, 'cliente@um.test')",
             "INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (3, 3, 'filial@loja.test')",
             "INSERT INTO OPERACAO (ID_OPERACAO, ID_EMITENTE, ID_PARTICIPANTE) VALUES (501, 3, 2)",
             "INSERT INTO OPERACAO (ID_OPERACAO, ID_EMITENTE, ID_PARTICIPANTE) VALUES (502, 3, NULL)",
             "INSERT INTO OPERACAO (ID_OPERACAO, ID_EMITENTE, ID_PARTICIPANTE) VALUES (503, NULL, 0)",
             "INSERT INTO OPERACAO (ID_OPERACAO, ID_EMITENTE, ID_PARTICIPANTE) VALUES (504, 3, 4)"});
    struct Caso {
        int relatorio, operacao;
        std::string destinatario;
    };
    // Report 33 on 501 goes to its participant; report 34 on 502, with no participant, goes to its
    // issuer; 503, an unknown operation 999 and 504 fall back to the company, as does report 2
    // whatever the operation.
    const Caso casos[] = {
        {33, 501, "cliente@um.test"}, {34, 502, "filial@loja.test"}, {33, 503, "loja@exemplo.test"},
        {33, 999, "loja@exemplo.test"},  // no such operation
        {33, 504, "loja@exemplo.test"},  // a participant without an address
        {2, 501, "loja@exemplo.test"},   // other reports go to the company
    };
    for (const Caso& caso : casos) {
        // Any prepared report serves: 33 and 34 have no built-in design here.
        auto modulo = Modulo2();
        report::Report* relatorio = nullptr;
        // The report is prepared under identifier 2 and only then renumbered, so AcaoRelatorio
        // reuses the prepared design under the new number.
        ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racNenhum));
        modulo->SetIdentificador(caso.relatorio);
        modulo->Arquivo = pasta + "operacao" + std::to_string(caso.operacao);
        modulo->GerarPDF = true;
        db::SQLQuery operacao(nullptr, "qryOperacao");
        operacao.SetConnection(&dbx);
        // The operation comes from a one-row query on RDB$DATABASE loaded into cdsViewOperPrint;
        // the CAST gives ID_OPERACAO an integer type.
        ASSERT_TRUE(Consulta(modulo->cdsViewOperPrint, operacao,
                             "SELECT CAST(" + std::to_string(caso.operacao) + " AS INTEGER) AS ID_OPERACAO FROM RDB$DATABASE"));
        ASSERT_TRUE(modulo->AcaoRelatorio(relatorio, TAux::racEnviarEmail));
        const auto mails = servidor.mails();
        ASSERT_FALSE(mails.empty());
        // The fake server keeps every mail across the loop, so only the latest is this case's.
        EXPECT_EQ(mails.back().rcptTo, (std::vector<std::string>{caso.destinatario})) << caso.operacao;
    }
}

// ---- Preview ----

TEST_F(AcaoTest, WithoutADesktopThePreviewIsRefused) {
    // Both DISPLAY and WAYLAND_DISPLAY are removed for the test's scope; with neither set the
    // preview is refused before any file is written, so the output folder must not exist.
    testsupport::ScopedEnv display("DISPLAY", std::nullopt);
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    auto modulo = Modulo2();
    MarcaLog();
    EXPECT_FALSE(Gera(*modulo, TAux::racExibir));
    EsperaLinhas({"ExibeRelatorio:", "=Visualização não disponível: nenhuma sessão gráfica;", "ExibeRelatorio;"});
    EXPECT_FALSE(fs::exists(pasta));
}

TEST_F(AcaoTest, OnADesktopThePdfIsOpenedWithXdgOpen) {
    // The desktop's opener: an xdg-open that records its arguments.
    const auto programas = install.Root() / "bin";
    fs::create_directories(programas);
    const auto argumentos = install.Root() / "argumentos";
    testsupport::WriteFile(programas / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + argumentos.string() + "'\n");
    chmod((programas / "xdg-open").c_str(), 0755);
    testsupport::ScopedEnv display("DISPLAY", ":99");
    // The script's folder goes first on PATH so it is found before any other xdg-open.
    testsupport::ScopedEnv path("PATH", programas.string() + ":" + platform::EnvironmentVariable("PATH"));
    auto modulo = Modulo2();
    ASSERT_TRUE(Gera(*modulo, TAux::racExibir));
    // The opener may still be running when Gera returns: polls up to 100 times 50 ms, five
    // seconds, for the file to fill.
    for (int espera = 0; espera < 100 && testsupport::ReadFile(argumentos).empty(); ++espera)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Exactly one argument, the generated file's path, and that file is a PDF.
    EXPECT_EQ(testsupport::ReadFile(argumentos), modulo->Arquivo + "|");
    EXPECT_EQ(testsupport::ReadFile(modulo->Arquivo).substr(0, 5), "%PDF-");
}

// ---- Printing ----

TEST_F(AcaoTest, WithoutAPrintSchedulerOrItsProgramsPrintingIsRefused) {
    auto modulo = Modulo2();
    {
        // A socket path nothing listens on, scoped to this block so CUPS_SERVER is restored before
        // the second case.
        testsupport::ScopedEnv servidor("CUPS_SERVER", (install.Root() / "nenhum.sock").string());
        // The expected refusal needs lpstat to exist and fail to reach a scheduler.
        if (platform::ResolveProgram("lpstat").empty()) GTEST_SKIP() << "needs cups-client";
        MarcaLog();
        EXPECT_FALSE(Gera(*modulo, TAux::racImprimir));
        EsperaLinhas({"ImprimeRelatorio:", "=Impressão não realizada: nenhum servidor de impressão (CUPS) respondeu;",
                      "ImprimeRelatorio;", "AcaoRelatorio;"});
    }
    // PATH names a folder that is never created, so lp and lpstat can't be found and the refusal
    // names the missing programs.
    testsupport::ScopedEnv path("PATH", (install.Root() / "vazia").string());
    MarcaLog();
    EXPECT_FALSE(Gera(*modulo, TAux::racImprimir));
    EsperaLinhas({"=Impressão não realizada: programas do CUPS (lp, lpstat) não instalados;", "ImprimeRelatorio;"});
    // Neither refusal leaves the output folder behind.
    EXPECT_FALSE(fs::exists(pasta));
}

// A CUPS scheduler of the test's own, reached through a socket in its folder, with one
// queue "Arquivo" whose device copies each job to a file and its arguments beside it.
class Agendador {
public:
    explicit Agendador(const fs::path& pasta) : pasta_(pasta) {
        // Configuration, cache, state, spool, logs, the server's programs and the job output, all
        // inside the given folder.
        for (const char* sub : {"root", "cache", "state", "spool/tmp", "log", "bin/backend", "bin/daemon", "saida"})
            fs::create_directories(pasta_ / sub);
        // Listens only on the folder's socket, with no web interface or browsing, and allows
        // everything at the root location.
        testsupport::WriteFile(pasta_ / "root/cupsd.conf", "Listen " + Socket() +
                                                               "\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                                               "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
        const std::string p = pasta_.string();
        // Puts every path of the scheduler inside the folder except the system's data directory,
        // and runs it under user and group lp.
        testsupport::WriteFile(pasta_ / "root/cups-files.conf",
                               "ServerRoot " + p + "/root\nServerBin " + p + "/bin\nCacheDir " + p + "/cache\nStateDir " +
                                   p + "/state\nRequestRoot " + p + "/spool\nTempDir " + p + "/spool/tmp\nAccessLog " +
                                   p + "/log/access_log\nErrorLog " + p + "/log/error_log\nPageLog " + p +
                                   "/log/page_log\nDataDir /usr/share/cups\nUser lp\nGroup lp\n");
        // The queue Arquivo is declared directly, idle and accepting, with a device address of
        // arquivo: followed by the output file.
        testsupport::WriteFile(pasta_ / "root/printers.conf", "<Printer Arquivo>\nDeviceURI arquivo:" + Saida().string() +
                                                                  "\nState Idle\nAccepting Yes\nShared No\n</Printer>\n");
        // The device: copies the job (a file argument, or standard input) to the file its
        // address names, and the job's arguments beside it. Kept to root (0700), so the
        // scheduler runs it as root.
        const auto backend = pasta_ / "bin/backend/arquivo";
        // Without arguments the script answers the device listing and exits; with a job it strips
        // the scheme from DEVICE_URI, writes the arguments, then copies the file in $6 or standard
        // input to .tmp and renames it, so the test's poll never sees a partial file.
        testsupport::WriteFile(backend, "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct arquivo \"Teste\" \"Arquivo\"'; exit 0; }\n"
                                        "destino=\"${DEVICE_URI#arquivo:}\"\nprintf '%s|' \"$@\" > \"$destino.args\"\n"
                                        "if [ -n \"$6\" ]; then cat \"$6\" > \"$destino.tmp\"; else cat > \"$destino.tmp\"; fi\n"
                                        "mv \"$destino.tmp\" \"$destino\"\n");
        chmod(backend.c_str(), 0700);
        // ServerBin points into the folder, so the system's cups-exec is linked in where the
        // scheduler looks for it.
        fs::create_symlink("/usr/lib/cups/daemon/cups-exec", pasta_ / "bin/daemon/cups-exec");
        // -f keeps cupsd in the foreground so the returned pid is the scheduler's own; -c and -s
        // give it the two files written above.
        const auto pid = platform::StartProcess("/usr/sbin/cupsd",
                                                {"-f", "-c", (pasta_ / "root/cupsd.conf").string(), "-s",
                                                 (pasta_ / "root/cups-files.conf").string()},
                                                {});
        // If cupsd didn't start, pid_ stays 0 and pronto_ false: Pronto() fails the test and the
        // destructor does nothing.
        if (!pid) return;
        pid_ = *pid;
        // Polls lpstat -r on the socket up to 100 times 100 ms; LC_ALL=C keeps the answer in
        // English so "scheduler is running" can match.
        for (int espera = 0; espera < 100 && !pronto_; ++espera) {
            const auto estado = platform::RunProcessOutput("lpstat", {"-r"}, {"CUPS_SERVER=" + Socket(), "LC_ALL=C"});
            pronto_ = estado && Tem(estado->output, "scheduler is running");
            if (!pronto_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Agendador() {
        if (pid_ <= 0) return;
        platform::TerminateProcess(pid_);
        // Signal 0 only tests whether the process still exists; waits up to 100 times 50 ms for it
        // to end.
        for (int espera = 0; espera < 100 && kill(pid_, 0) == 0; ++espera)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Not copyable: a copy would terminate the same scheduler a second time.
    Agendador(const Agendador&) = delete;
    Agendador& operator=(const Agendador&) = delete;

    bool Pronto() const { return pronto_; }
    std::string Socket() const { return (pasta_ / "cups.sock").string(); }
    fs::path Saida() const { return pasta_ / "saida/trabalho.prn"; }
    // The scheduler's error log, appended to failure messages.
    std::string Log() const { return testsupport::ReadFile(pasta_ / "log/error_log"); }

private:
    fs::path pasta_;
    int pid_ = 0;
    bool pronto_ = false;
};

TEST_F(AcaoTest, APrintJobCarriesThePdfAndThePrintSettings) {
    // Needs root because the device program is kept to root, besides the scheduler and the lp
    // client.
    if (geteuid() != 0 || !platform::IsExecutableFile("/usr/sbin/cupsd") || platform::ResolveProgram("lp").empty())
        GTEST_SKIP() << "needs root, cups-daemon and cups-client to start a scheduler of its own";
    Agendador agendador(install.Root() / "cups");
    ASSERT_TRUE(agendador.Pronto()) << agendador.Log();
    testsupport::ScopedEnv servidor("CUPS_SERVER", agendador.Socket());

    auto modulo = Modulo2();
    // The queue defined by Agendador, two copies and odd pages only, each expected to reach the
    // job.
    modulo->PrintPrinter = "Arquivo";
    modulo->PrintCopies = 2;
    modulo->PrintPages = ppOdd;
    MarcaLog();
    ASSERT_TRUE(Gera(*modulo, TAux::racImprimir)) << LogNovo() << agendador.Log();
    EsperaLinhas({"ImprimeRelatorio:", "GeraArquivoPDF;", "-Impressora = Arquivo;", "-Cópias = 2;",
                  "-Executa: Impressão;", "-request id is Arquivo-", "ImprimeRelatorio;", "AcaoRelatorio = OK;"});
    // The job is handled after lp returns: polls up to 200 times 50 ms, ten seconds, for the
    // output file, which appears only after the device's rename.
    for (int espera = 0; espera < 200 && !fs::exists(agendador.Saida()); ++espera)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(testsupport::ReadFile(agendador.Saida()), testsupport::ReadFile(modulo->Arquivo)) << agendador.Log();
    // A device program gets job id, user, title, copies, options and file in that order, so "|2|"
    // is the copy count between separators, page-set=odd is among the options and kTitulo is the
    // title.
    const std::string argumentos = testsupport::ReadFile(agendador.Saida().string() + ".args");
    EXPECT_TRUE(Tem(argumentos, "|2|")) << argumentos;  // copies
    EXPECT_TRUE(Tem(argumentos, "page-set=odd")) << argumentos;
    EXPECT_TRUE(Tem(argumentos, kTitulo)) << argumentos;

    // A queue the scheduler does not know: lp's own words in the log.
    modulo->PrintPrinter = "Inexistente";
    MarcaLog();
    // An unknown queue makes lp fail, and the refusal carries lp's own message.
    EXPECT_FALSE(Gera(*modulo, TAux::racImprimir));
    EsperaLinhas({"-Impressora = Inexistente;", "=Impressão não realizada: lp: ", "ImprimeRelatorio;"});
}

} // namespace
