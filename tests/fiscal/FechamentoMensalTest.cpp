// The monthly closing package: the month, the folder, the reports, the NF-e and NFC-e
// zips read back with libzip, the closing's rows and schedule, and the runs that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PdfReadBack.h"
#include "ScopedEnv.h"
#include "SmallFileSystem.h"
#include "SuporteFixture.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::EncodeDateTime;

// These tests run the closing command and then inspect the log, the closing folder, the zips read
// back entry by entry, the database rows, the markers and the schedules.
class FechamentoMensalTest : public SuporteFixture {
protected:
    // The closing's identifier, 0 without one.
    int UltimoFechamento() { return Conta("SELECT COALESCE(MAX(ID_FECHAMENTO), 0) FROM SISTEMA_FECHAMENTO"); }
    // The reference is stored as month and year without separator, for example "022024" for
    // February 2024.
    std::string Referencia(int id) {
        return Abre("SELECT REFERENCIA FROM SISTEMA_FECHAMENTO WHERE ID_FECHAMENTO = " + std::to_string(id))
            ->Fields(0)
            .AsString();
    }
    // One of the closing's document parts, run without the other.
    struct TParte {
        // The part's name appears in its log section, DataSuporte.GeraFechamento<nome>, and in its
        // zip name, "<AAAAMM> <nome> Autorizadas.zip".
        const char* nome;
        // This value is written to MensalNFe, so the NF-e part runs only when this part is kNFe.
        const char* mensalNFe;
        // This value is written to MensalNFCe, so the NFC-e part runs only when this part is
        // kNFCe.
        const char* mensalNFCe;
        // This is the marker the part leaves after a successful run for February 2024.
        const char* marcador;
    };
    static constexpr TParte kNFe{"NFe", "True", "False", "NFE202402"};
    static constexpr TParte kNFCe{"NFCe", "False", "True", "NFCE202402"};

    // The closing of February with only `parte` of the documents fails, with `linhas` in
    // order inside the part, and leaves neither the part's zip nor anything recorded.
    void FechamentoFalha(const TParte& parte, const std::vector<std::string>& linhas) {
        // Turning the other part off makes any failure, zip or marker belong to this part alone.
        Parametro("MensalNFe", parte.mensalNFe);
        Parametro("MensalNFCe", parte.mensalNFCe);
        MarcaLog();
        EXPECT_FALSE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
        const std::string nome = std::string("DataSuporte.GeraFechamento") + parte.nome;
        // The expected lines are: the reports done, this part's opening, the case's own lines,
        // this part's closing, and then the end of the command with no "= OK".
        std::vector<std::string> esperadas = {"GeraFechamentoPDF = OK;", nome + ":"};
        esperadas.insert(esperadas.end(), linhas.begin(), linhas.end());
        // The initializer list is inserted after the case's lines, so the part's and the command's
        // closing lines are checked to come last.
        esperadas.insert(esperadas.end(), {nome + ";", "ComandoExecutaFechamentoMensal;"});
        EsperaLinhas(esperadas);
        // The part must not log success, must not get as far as registering the closing, and must
        // not take the document for a missing XML.
        for (const std::string& linha : {std::string("-Arquivo xml não encontrado;"), "-" + nome + " = OK;",
                                         std::string("-Registra: Fechamento;")})
            EXPECT_EQ(LogNovo().find(linha), std::string::npos) << linha;
        // A failing part must leave neither its zip nor its marker, nor the run's marker, closing
        // row or e-mail schedule.
        EXPECT_FALSE(fs::exists(Pasta("202402") + "202402 " + parte.nome + " Autorizadas.zip"));
        EXPECT_EQ(Marcadores(parte.marcador), 0);
        EXPECT_EQ(Marcadores("EXECFECHAMENTOMENSAL202402"), 0);
        EXPECT_EQ(Fechamentos(), 0);
        EXPECT_EQ(AgendamentosEmail(), 0);
    }
    // Page texts are joined with no separator, so a searched phrase may span two pages.
    static std::string Texto(const std::string& pdf) {
        std::string texto;
        for (const auto& pagina : testsupport::PdfPages(pdf)) texto += pagina;
        return texto;
    }
};

TEST_F(FechamentoMensalTest, AnEmptyMonthOn15March2024ClosesFebruaryWithTheDefaultReports) {
    // Five report identifiers are set. Each becomes a PDF named with the identifier padded to
    // three digits, as in the package list below.
    Parametro("MensalRelatoriosID", "02,03,04,21,36");
    // The last moment of February is inside; the first of March and the last of January
    // are not.
    const std::string dentro = NFe(1, "29.02.2024 23:59:59.999");
    NFe(2, "01.03.2024 00:00:00");
    NFe(3, "31.01.2024 23:59:59.999");
    // NF-e 4 lies inside the month but has a status other than 100, and the zip below holds NF-e 1
    // only.
    NFe(4, "10.02.2024 12:00:00", 110);  // denied: not in the package

    auto modulo = Suporte();
    MarcaLog();
    // An empty month means the month before the current date. On 15 March 2024 that is February,
    // 01/02 to 29/02.
    ASSERT_TRUE(modulo->ComandoExecutaFechamentoMensal("", true));
    // There is no NFC-e, so its part logs that no records were found and still lets the closing
    // register.
    EsperaLinhas({"ComandoExecutaFechamentoMensal:", "-FMes = ;", "-FEnviarEmail = Sim;", "-Mês = 02/2024;",
                  "-Período = 01/02/2024 à 29/02/2024;", "-Diretório = " + Pasta("202402") + ";",
                  "GeraFechamentoPDF = OK;", "-DataSuporte.GeraFechamentoNFe = OK;", "DataSuporte.GeraFechamentoNFCe:",
                  "-Nenhum registro encontrado;", "-Registra: Execução;", "-Registra: Fechamento;",
                  "-Registra: Agendamento para envio por email;", "ComandoExecutaFechamentoMensal = OK;",
                  "ComandoExecutaFechamentoMensal;"});

    const std::string relatorios = Pasta("202402") + "202402 Relatórios/";
    const std::string zip = Pasta("202402") + "202402 NFe Autorizadas.zip";
    // The package lists the reports in the order of MensalRelatoriosID, followed by the NF-e zip.
    const std::vector<std::string> pacote = {relatorios + "002 - Resumo de NFCe 2024-02.pdf",
                                             relatorios + "003 - Resumo de NFe 2024-02.pdf",
                                             relatorios + "004 - Resumo de NF de terceiros 2024-02.pdf",
                                             relatorios + "021 - Resumo de movimentação de produtos 2024-02.pdf",
                                             relatorios + "036 - Movimentação fiscal de mercadorias por CFOP 2024-02.pdf",
                                             zip};
    const int id = UltimoFechamento();
    ASSERT_GT(id, 0);
    EXPECT_EQ(ArquivosRegistrados(id), pacote);
    // The module's own file list holds the same six files, with the zip last.
    ASSERT_EQ(modulo->Arquivos().size(), pacote.size());
    EXPECT_EQ(modulo->Arquivos().back().Nome, "202402 NFe Autorizadas.zip");
    EXPECT_EQ(Referencia(id), "022024");
    // The closing row's ARQUIVO holds the month's folder, and the individual files go to
    // SISTEMA_FECHAMENTO_ARQUIVO.
    EXPECT_EQ(Abre("SELECT ARQUIVO FROM SISTEMA_FECHAMENTO")->Fields(0).AsString(), Pasta("202402"));
    // The NFC-e summary prints the closing's period, which shows the month was passed to the
    // report.
    EXPECT_NE(Texto(pacote[0]).find("Emissão entre '01/02/2024' e '29/02/2024'"), std::string::npos);

    // The XML bytes as archived and the DANFE beside them, no folder names.
    const auto entradas = Entradas(zip);
    // Entries are stored by base name only. The XML ends in "-NFe.xml" and the DANFE in lowercase
    // "-nfe.pdf".
    ASSERT_EQ(Nomes(zip), (std::vector<std::string>{dentro + "-NFe.xml", dentro + "-nfe.pdf"}));
    // The XML is compared with the bytes held in the XML database, not with any regenerated
    // document.
    EXPECT_EQ(entradas.at(dentro + "-NFe.xml"), Arquivado(dentro));
    // rfind at position 0 checks only that the entry starts with the PDF signature.
    EXPECT_EQ(entradas.at(dentro + "-nfe.pdf").rfind("%PDF-", 0), 0u);
    // Fiscal documents and reports, packed or not: the logs' mode.
    for (const auto& arquivo : fs::recursive_directory_iterator(Pasta("202402"))) {
        if (arquivo.is_regular_file()) {
            EXPECT_EQ(arquivo.status().permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
                << arquivo.path();
        }
    }

    // A successful run leaves one marker each for the reports, the NF-e part and the whole run.
    // With no NFC-e, no NFC-e marker is written.
    for (const char* marcador : {"REL202402", "NFE202402", "EXECFECHAMENTOMENSAL202402"})
        EXPECT_EQ(Marcadores(marcador), 1) << marcador;
    EXPECT_EQ(Marcadores("NFCE202402"), 0);

    // One e-mail schedule for this machine, now, with the closing's identifier.
    auto agendamento = Abre(
        "SELECT agd.TIPO, agd.EXECUCAO, agd.AGENDAMENTO, prm.VINTEGER FROM TAREFA_AGENDAMENTO agd "
        "JOIN TAREFA_AGENDAMENTO_PARAMETRO prm ON prm.ID_AGENDAMENTO = agd.ID_AGENDAMENTO AND prm.NOME = "
        "'ID_FECHAMENTO' WHERE agd.COMANDO = 'cmdFechamentoMensalEnviarEmail'");
    // The schedule is single-shot, not yet executed, and its ID_FECHAMENTO parameter equals the
    // new closing's identifier.
    ASSERT_FALSE(agendamento->IsEmpty());
    EXPECT_EQ(agendamento->FieldByName("TIPO").AsString(), "tagUnico");
    EXPECT_TRUE(agendamento->FieldByName("EXECUCAO").IsNull());
    EXPECT_EQ(agendamento->FieldByName("VINTEGER").AsInteger(), id);
    EXPECT_EQ(AgendamentosEmail(), 1);
}

TEST_F(FechamentoMensalTest, TheMonthArgumentNamesTheMonthItsFolderReferenceAndMarkers) {
    NFe(1, "20.05.2024 08:00:00");
    // Each case gives the month argument, the clock at run time, the expected result, a log line,
    // and for valid months the folder name and reference it should produce.
    const struct {
        const char* mes;
        platform::TDateTime agora;
        bool resultado;
        const char* linha;
        const char* pasta;
        const char* referencia;
    } casos[] = {
        // The report marker carries the closing month, whatever today's date.
        {"05/2024", EncodeDateTime(2024, 8, 10, 9, 0, 0, 0), true, "-Período = 01/05/2024 à 31/05/2024;", "202405",
         "052024"},
        {" 2/2024", EncodeDateTime(2024, 8, 10, 9, 0, 0, 0), false, "=Erro: Mês inválido: \" 2/2024\";", "", ""},
        {"13/2024", EncodeDateTime(2024, 8, 10, 9, 0, 0, 0), false, "=Erro: Mês inválido: \"13/2024\";", "", ""},
        {"", EncodeDateTime(2024, 1, 5, 9, 0, 0, 0), true, "-Período = 01/12/2023 à 31/12/2023;", "202312",
         "122023"},
        // A month without NF-e: the part succeeds without zip or marker.
        {"06/2024", EncodeDateTime(2024, 8, 10, 9, 0, 0, 0), true, "-Nenhum registro encontrado;", "202406",
         "062024"},
    };
    // The cases share one database, so each compares the closing count against the value taken
    // before it runs.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.mes);
        // Relogio sets the time the module sees. For an empty month argument this picks the month,
        // as in 5 January 2024 giving December 2023 across the year boundary.
        Relogio(caso.agora);
        const int antes = Fechamentos();
        MarcaLog();
        // false means no e-mail, so no case leaves a schedule.
        EXPECT_EQ(Suporte()->ComandoExecutaFechamentoMensal(caso.mes, false), caso.resultado);
        EsperaLinhas({caso.linha, "ComandoExecutaFechamentoMensal;"});
        // An invalid month fails before any folder is chosen and adds no closing.
        if (!caso.resultado) {
            EXPECT_EQ(Fechamentos(), antes);
            EXPECT_EQ(LogNovo().find("-Diretório ="), std::string::npos);
            continue;
        }
        EXPECT_TRUE(fs::is_directory(Pasta(caso.pasta)));
        EXPECT_EQ(Referencia(UltimoFechamento()), caso.referencia);
        EXPECT_EQ(Marcadores(std::string("REL") + caso.pasta), 1);
        EXPECT_EQ(Marcadores(std::string("EXECFECHAMENTOMENSAL") + caso.pasta), 1);
        // The only NF-e is dated 20 May, so only May gets an NF-e marker and an NF-e zip.
        EXPECT_EQ(Marcadores(std::string("NFE") + caso.pasta), caso.pasta == std::string("202405") ? 1 : 0);
        EXPECT_EQ(fs::exists(Pasta(caso.pasta) + caso.pasta + " NFe Autorizadas.zip"),
                  caso.pasta == std::string("202405"));
        EXPECT_NE(LogNovo().find("-Envio por email não definido;"), std::string::npos);
    }
    // Every clock in the cases before the empty one is in August, yet no July marker appears. The
    // report marker follows the closed month and never the current date.
    EXPECT_EQ(Marcadores("REL202407"), 0);
    EXPECT_EQ(AgendamentosEmail(), 0);
}

TEST_F(FechamentoMensalTest, TheDanfeIsPackedBesideTheXmlOnlyWhenAsked) {
    const std::string chave = NFe(1, "10.02.2024 10:00:00");
    const struct {
        const char* danfe;
        std::vector<std::string> entradas;
    } casos[] = {
        {"0", {chave + "-NFe.xml"}},
        {"1", {chave + "-NFe.xml", chave + "-nfe.pdf"}},
    };
    // The same month is closed twice, and the second run rebuilds the zip rather than keeping the
    // first run's entries.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.danfe);
        // "0" packs the XML alone, while "1" adds the DANFE beside it.
        Parametro("MensalDANFe", caso.danfe);
        ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", false));
        const std::string zip = Pasta("202402") + "202402 NFe Autorizadas.zip";
        EXPECT_EQ(Nomes(zip), caso.entradas);
        EXPECT_EQ(Entradas(zip).at(chave + "-NFe.xml"), Arquivado(chave));
    }
}

TEST_F(FechamentoMensalTest, EachNFCeSituationHasItsOwnZipAndACancellationIsNotPrinted) {
    // DANFCe generation is turned on, but the cancelled zip below still holds only the event XML.
    Parametro("MensalDANFCe", "1");
    const std::string autorizada = NFCe(1, "05.02.2024 10:00:00", 100);
    const std::string cancelada = NFCe(2, "06.02.2024 10:00:00", 101);
    // The cancellation event's key names its file in the cancelled zip.
    const std::string cancelamento =
        Evento(1, 2, "110111", cancelada, "06.02.2024 10:05:00", testenota::EventoCancelamento(cancelada));
    const std::string inutilizada = NFCe(3, "07.02.2024 10:00:00", 102);
    const std::string inutilizacao = Evento(2, 3, "102", inutilizada, "07.02.2024 10:05:00", "<procInutNFe/>");
    // Status 0 is logged as not processed and appears in no zip.
    NFCe(4, "08.02.2024 10:00:00", 0);  // never processed
    // Voided in February, its NFC-e of January: found by the event's date only.
    const std::string antiga = NFCe(5, "31.01.2024 10:00:00", 102);
    const std::string inutilizacaoAntiga = Evento(3, 5, "102", antiga, "02.02.2024 09:00:00", "<procInutNFe n=\"5\"/>");
    // This event has NFC-e 5's key with its first two digits changed to 55 and a final argument of
    // 0. The voided zips below do not contain it.
    Evento(4, 5, "102", "55" + antiga.substr(2), "03.02.2024 09:00:00", "<naoConfirmado/>", 0);

    auto modulo = Suporte();
    MarcaLog();
    ASSERT_TRUE(modulo->ComandoExecutaFechamentoMensal("02/2024", false));
    // The lines run in this order: preparation, the skipped unprocessed note, the first zip
    // (Autorizadas) and the last one (Inutilizadas by event date).
    EsperaLinhas({"-Executa: Preparação do(s) arquivo(s) processado(s);", "-Nº = 4; -Situação = 0;", "-Não processado;",
                  "-Executa: Compactação dos arquivo(s) gerado(s) = Autorizadas",
                  "-Executa: Compactação dos arquivo(s) gerado(s) = Inutilizadas (Data do evento)",
                  "-DataSuporte.GeraFechamentoNFCe = OK;"});
    // The log records at least one DANFE that was not generated, yet the part still ends with OK.
    EXPECT_NE(LogNovo().find("=DANFE não gerado:"), std::string::npos);

    const std::string pasta = Pasta("202402") + "202402 NFCe ";
    EXPECT_EQ(Nomes(pasta + "Autorizadas.zip"),
              (std::vector<std::string>{autorizada + "-nfce.xml", autorizada + "-nfe.pdf"}));
    EXPECT_EQ(Entradas(pasta + "Autorizadas.zip").at(autorizada + "-nfce.xml"), Arquivado(autorizada));
    // Cancelled and voided files are named by the event's key, with "-nfce-can.xml" and
    // "-nfce-inu.xml" suffixes.
    EXPECT_EQ(Nomes(pasta + "Canceladas.zip"), std::vector<std::string>{cancelamento + "-nfce-can.xml"});
    EXPECT_EQ(Entradas(pasta + "Canceladas.zip").at(cancelamento + "-nfce-can.xml"), Arquivado(cancelamento));
    // Voided by operation date holds only the February NFC-e. Voided by event date adds the
    // January one whose event falls in February.
    EXPECT_EQ(Nomes(pasta + "Inutilizadas (Data da operação).zip"),
              std::vector<std::string>{inutilizacao + "-nfce-inu.xml"});
    EXPECT_EQ(Nomes(pasta + "Inutilizadas (Data do evento).zip"),
              (std::vector<std::string>{inutilizacao + "-nfce-inu.xml", inutilizacaoAntiga + "-nfce-inu.xml"}));

    const auto& pacote = modulo->Arquivos();
    // The default report list here yields one PDF, so the count is 1 report plus 4 zips.
    ASSERT_EQ(pacote.size(), 5u);  // the report and the four zips, in this order
    EXPECT_EQ(pacote[1].Caminho, pasta + "Autorizadas.zip");
    EXPECT_EQ(pacote[4].Caminho, pasta + "Inutilizadas (Data do evento).zip");
    EXPECT_EQ(Marcadores("NFCE202402"), 1);
}

TEST_F(FechamentoMensalTest, OnlyTheAuthorisedFolderIsZippedWhenEveryNFCeIsAuthorised) {
    // Statuses 100 and 150 both go to the authorised folder. No folder or zip is made for a
    // situation that has no documents.
    NFCe(1, "05.02.2024 10:00:00", 100);
    NFCe(2, "05.02.2024 11:00:00", 150);
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", false));
    std::vector<std::string> conteudo;
    // The listing is sorted because directory_iterator yields entries in no set order.
    for (const auto& entrada : fs::directory_iterator(Pasta("202402")))
        conteudo.push_back(entrada.path().filename().string());
    std::sort(conteudo.begin(), conteudo.end());
    EXPECT_EQ(conteudo, (std::vector<std::string>{"202402 NFCe Autorizadas", "202402 NFCe Autorizadas.zip",
                                                  "202402 Relatórios"}));
    EXPECT_EQ(Nomes(Pasta("202402") + "202402 NFCe Autorizadas.zip").size(), 2u);
}

TEST_F(FechamentoMensalTest, ARunAfterASituationChangedHoldsOnlyThisRunsFiles) {
    const std::string chave = NFCe(1, "05.02.2024 10:00:00", 100);
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", false));
    const std::string pasta = Pasta("202402") + "202402 NFCe ";
    ASSERT_TRUE(fs::exists(pasta + "Autorizadas.zip"));
    // This stray file in the earlier run's folder shows that the folder is deleted as a whole, not
    // just its known documents.
    testsupport::WriteFile(pasta + "Autorizadas/esquecido.xml", "<deixado/>");

    // Cancelled since: the earlier folder, its zip and the stray file go.
    Executa({"UPDATE NFCE SET ID_STATUSNFCE = 101 WHERE ID_NFCE = 1"});
    const std::string evento = Evento(1, 1, "110111", chave, "06.02.2024 10:00:00", testenota::EventoCancelamento(chave));
    MarcaLog();
    auto modulo = Suporte();
    // After the cancellation, the earlier authorised folder, its zip and the stray file are
    // removed, and the log states it.
    ASSERT_TRUE(modulo->ComandoExecutaFechamentoMensal("02/2024", false));
    EXPECT_NE(LogNovo().find("-Arquivos de execução anterior removidos;"), std::string::npos);
    EXPECT_FALSE(fs::exists(pasta + "Autorizadas"));
    EXPECT_FALSE(fs::exists(pasta + "Autorizadas.zip"));
    EXPECT_EQ(Nomes(pasta + "Canceladas.zip"), std::vector<std::string>{evento + "-nfce-can.xml"});
    // The closing registers only this run's files: the report and the cancelled zip.
    EXPECT_EQ(ArquivosRegistrados(UltimoFechamento()),
              (std::vector<std::string>{Pasta("202402") + "202402 Relatórios/002 - Resumo de NFCe 2024-02.pdf",
                                        pasta + "Canceladas.zip"}));
}

TEST_F(FechamentoMensalTest, AnArchiverThatCannotRunOrFailsEndsTheClosingBeforeItsRecords) {
    NFe(1, "10.02.2024 10:00:00");
    // An empty folder used as PATH means no archiver can be found by name.
    testsupport::TempFolder vazia;
    const struct {
        const char* caso;
        std::string execRAR;
        std::string path;
        std::string linha;
    } casos[] = {
        {"no zip program", "", vazia.folder(), " (não iniciado);"},
        {"an archiver that fails", "/bin/false", "/usr/bin:/bin", " (código de saída 1);"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // The first case leaves BackupExecRAR unset so that the default program is looked up
        // through PATH. The second sets a program that always exits 1.
        if (!caso.execRAR.empty()) Parametro("BackupExecRAR", caso.execRAR);
        // ScopedEnv restores PATH when the iteration ends, so later code sees the original value.
        testsupport::ScopedEnv path("PATH", caso.path);
        MarcaLog();
        EXPECT_FALSE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
        // The archiver's failure is reported with how it ended: either it never started or it gave
        // an exit code. The NF-e part then closes and the command ends without records.
        EsperaLinhas({"-Executa: Compactação dos arquivo(s) gerado(s);", "=Erro ao comprimir arquivos. ", caso.linha,
                      "DataSuporte.GeraFechamentoNFe;", "ComandoExecutaFechamentoMensal;"});
        EXPECT_EQ(Fechamentos(), 0);
        EXPECT_EQ(Marcadores("NFE202402"), 0);
        EXPECT_EQ(Marcadores("EXECFECHAMENTOMENSAL202402"), 0);
        EXPECT_EQ(AgendamentosEmail(), 0);
    }
}

TEST_F(FechamentoMensalTest, AnArchiverThatWritesNoZipOfAFolderWithDocumentsFailsTheClosing) {
    NFe(1, "10.02.2024 10:00:00");
    // An NF-e and an authorised NFC-e make each part's folder non-empty, so a missing zip counts
    // as an error for both parts.
    NFCe(2, "10.02.2024 11:00:00", 100);
    // It runs, reports success and writes nothing: the package would hold the reports only.
    Parametro("BackupExecRAR", "/bin/true");
    const struct {
        TParte parte;
        std::string semZip;
    } casos[] = {
        {kNFe, "-Arquivo zip não encontrado;"},
        {kNFCe, "-Arquivo zip(" + Pasta("202402") + "202402 NFCe Autorizadas.zip) não encontrado;"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.parte.nome);
        FechamentoFalha(caso.parte,
                        {caso.semZip, "=Erro ao comprimir arquivos. /bin/true ", " (arquivo zip não gravado);"});
    }
}

TEST_F(FechamentoMensalTest, AnArchiverThatFailsLeavesNoTemporaryFile) {
    // A document of a megabyte that does not compress.
    std::string bytes(1024 * 1024, '\0');
    std::uint32_t semente = 42;
    // The 32-bit state wraps modulo 2^32 on each step, and each byte takes the state's top 8 bits
    // after shifting right by 24.
    for (char& c : bytes) c = static_cast<char>((semente = semente * 1664525u + 1013904223u) >> 24);
    const std::string nfe = NFe(1, "10.02.2024 10:00:00");
    // Arquiva replaces the NF-e's archived XML with these bytes.
    Arquiva(nfe, bytes);
    // With DANFE off, the document's folder holds only the XML, which keeps the expected listing
    // below to four entries.
    Parametro("MensalDANFe", "0");
    // An archiver stopped before it cleans up leaves its temporary file where Info-ZIP
    // puts it: in the folder of -b, else beside the zip.
    testsupport::TempFolder programas;
    const std::string interrompido = (programas.path() / "zip-interrompido").string();
    // The script puts a temporary file in the folder given with -b, or else beside the zip named
    // in its arguments, and then exits 14 without removing it.
    testsupport::WriteFile(interrompido, "#!/bin/sh\n"
                                         "pasta=\n"
                                         "while [ $# -gt 0 ]; do\n"
                                         "  case \"$1\" in\n"
                                         "    -b) pasta=\"$2\"; shift ;;\n"
                                         "    *.zip) [ -n \"$pasta\" ] || pasta=$(dirname \"$1\") ;;\n"
                                         "  esac\n"
                                         "  shift\n"
                                         "done\n"
                                         ": > \"$pasta/zi8VbQ2x\"\n"
                                         "exit 14\n");
    // owner_all makes the script executable, which the closing needs to start it.
    fs::permissions(interrompido, fs::perms::owner_all);
    const struct {
        const char* caso;
        std::string arquivador;
        // A 1.5 MiB file system fits the report and the 1 MiB document, but not a second MiB for
        // the zip.
        bool discoCheio;  // the closings' folder has room for the document, not for its zip
    } casos[] = {
        {"an archiver stopped before its clean-up", interrompido, false},
        {"zip on a full disk", "", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // An empty value selects the default archiver, which the full-disk case needs.
        Parametro("BackupExecRAR", caso.arquivador);
        // The small file system exists only for the full-disk case, and the optional unmounts it
        // when the iteration ends.
        std::optional<testsupport::SmallFileSystem> disco;
        if (caso.discoCheio) {
            disco.emplace(Exec() + "Temp", 1536 * 1024);
            if (!disco->Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here: " << disco->Error();
        }
        // Only the exit-code prefix is checked, because the two archivers end with different
        // codes.
        FechamentoFalha(kNFe, {"=Erro ao comprimir arquivos. ", " (código de saída "});
        // Nothing of the archiver's is left: the report's and the document's folders only.
        std::vector<std::string> conteudo;
        // Paths are relative to the month's folder, so the expected list does not depend on where
        // the installation lies.
        for (const auto& entrada : fs::recursive_directory_iterator(Pasta("202402")))
            conteudo.push_back(fs::relative(entrada.path(), Pasta("202402")).string());
        std::sort(conteudo.begin(), conteudo.end());
        EXPECT_EQ(conteudo,
                  (std::vector<std::string>{"202402 NFe Autorizadas", "202402 NFe Autorizadas/" + nfe + "-NFe.xml",
                                            "202402 Relatórios", "202402 Relatórios/002 - Resumo de NFCe 2024-02.pdf"}));
    }
}

TEST_F(FechamentoMensalTest, AZipThatDoesNotReadWholeOrLacksAFileOfItsFolderFailsTheClosing) {
    const std::string nfe1 = NFe(1, "10.02.2024 10:00:00"), nfe2 = NFe(2, "11.02.2024 10:00:00");
    const std::string nfce1 = NFCe(3, "10.02.2024 11:00:00", 100), nfce2 = NFCe(4, "11.02.2024 11:00:00", 100);
    // Archivers that end with 0 and leave a zip that is not the folder's. Each takes the
    // zip and the folder from its last two arguments; Info-ZIP makes what they damage.
    testsupport::TempFolder programas;
    // Each script is given its own body. Its loop leaves the last argument in pasta and the one
    // before it in zip.
    const auto arquivador = [&](const std::string& nome, const std::string& corpo) {
        const std::string programa = (programas.path() / nome).string();
        testsupport::WriteFile(programa, "#!/bin/sh\nfor a; do zip=$pasta; pasta=$a; done\n" + corpo + "\n");
        fs::permissions(programa, fs::perms::owner_all);
        return programa;
    };
    // This zips the first half of the folder's files in C sort order. Four NF-e files give two,
    // with the larger key's XML and PDF missing, since "N" sorts before "n". Two NFC-e files give
    // one.
    const std::string metade =
        arquivador("zip-metade", "n=$(ls \"$pasta\" | wc -l)\n"
                                 "LC_ALL=C ls \"$pasta\" | head -n $((n / 2)) | while read f; do\n"
                                 "  zip -q -j \"$zip\" \"$pasta$f\" || exit 1\n"
                                 "done");
    // This is the opening of the message for a zip that cannot be read whole, with the reason
    // following it.
    const std::string ilegivel = "(arquivo zip não legível: ";
    const struct {
        const char* caso;
        std::string programa;
        TParte parte;
        std::vector<std::string> linhas;
    } casos[] = {
        {"an empty file", arquivador("zip-vazio", ": > \"$zip\""), kNFe, {ilegivel}},
        {"a zip cut in half",
         arquivador("zip-cortado", "zip -q -r -j -D \"$zip\" \"$pasta\" &&\n"
                                   "truncate -s $(($(stat -c %s \"$zip\") / 2)) \"$zip\""),
         kNFe,
         {ilegivel}},
        // Stored, so only the entry's CRC tells the byte changed.
        {"a zip with a byte of a document changed",
         arquivador("zip-adulterado", "zip -q -0 -X -r -j -D \"$zip\" \"$pasta\" &&\n"
                                      "printf '\\001' | dd of=\"$zip\" bs=1 seek=200 conv=notrunc 2>/dev/null"),
         kNFe,
         {ilegivel, "CRC"}},
        {"a zip of half the NF-e folder", metade, kNFe,
         {"(arquivo zip sem 2 de 4 arquivo(s) da pasta: " + std::max(nfe1, nfe2) + "-NFe.xml, " +
          std::max(nfe1, nfe2) + "-nfe.pdf);"}},
        {"a zip holding a shorter document under a file's name",
         arquivador("zip-trocado", "zip -q -r -j -D \"$zip\" \"$pasta\" || exit 1\n"
                                   "outro=$(mktemp -d) && f=$(LC_ALL=C ls \"$pasta\" | head -n 1) &&\n"
                                   "printf '<NFe/>' > \"$outro/$f\" && zip -q -j \"$zip\" \"$outro/$f\"\n"
                                   "r=$?; rm -r \"$outro\"; exit $r"),
         kNFe,
         {"(arquivo zip sem 1 de 4 arquivo(s) da pasta: " + std::min(nfe1, nfe2) + "-NFe.xml);"}},
        {"a zip of half the NFC-e folder", metade, kNFCe,
         {"(arquivo zip sem 1 de 2 arquivo(s) da pasta: " + std::max(nfce1, nfce2) + "-nfce.xml);"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        Parametro("BackupExecRAR", caso.programa);
        // The first line names the failing program and is followed by a space.
        std::vector<std::string> linhas = {"=Erro ao comprimir arquivos. " + caso.programa + " "};
        linhas.insert(linhas.end(), caso.linhas.begin(), caso.linhas.end());
        FechamentoFalha(caso.parte, linhas);
    }

    // Info-ZIP's package of the same folders is whole: the closing is done.
    Parametro("BackupExecRAR", "");
    Parametro("MensalNFe", "True");
    Parametro("MensalNFCe", "True");
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
    EXPECT_EQ(Nomes(Pasta("202402") + "202402 NFe Autorizadas.zip"),
              (std::vector<std::string>{std::min(nfe1, nfe2) + "-NFe.xml", std::min(nfe1, nfe2) + "-nfe.pdf",
                                        std::max(nfe1, nfe2) + "-NFe.xml", std::max(nfe1, nfe2) + "-nfe.pdf"}));
    EXPECT_EQ(Nomes(Pasta("202402") + "202402 NFCe Autorizadas.zip"),
              (std::vector<std::string>{std::min(nfce1, nfce2) + "-nfce.xml", std::max(nfce1, nfce2) + "-nfce.xml"}));
    EXPECT_EQ(ArquivosRegistrados(UltimoFechamento()).size(), 3u);
    EXPECT_EQ(Marcadores("EXECFECHAMENTOMENSAL202402"), 1);
    EXPECT_EQ(AgendamentosEmail(), 1);
}

TEST_F(FechamentoMensalTest, ADocumentArchivedWithoutContentFailsTheClosing) {
    const std::string nfe = NFe(1, "10.02.2024 10:00:00"), nfeVazia = NFe(2, "11.02.2024 10:00:00");
    const std::string nfce = NFCe(3, "10.02.2024 11:00:00", 100), nfceVazia = NFCe(4, "11.02.2024 11:00:00", 100);
    const std::string nfePasta = Pasta("202402") + "202402 NFe Autorizadas/";
    const std::string nfcePasta = Pasta("202402") + "202402 NFCe Autorizadas/";
    const struct {
        TParte parte;
        // This is the key whose archived XML is set to NULL or an empty string.
        std::string vazia;
        const char* conteudo;
        std::string legivel;  // the document written before it
        std::string arquivo;  // where the empty one would go
    } casos[] = {
        {kNFe, nfeVazia, "NULL", nfePasta + nfe + "-NFe.xml", nfePasta + nfeVazia + "-NFe.xml"},
        {kNFe, nfeVazia, "''", nfePasta + nfe + "-NFe.xml", nfePasta + nfeVazia + "-NFe.xml"},
        {kNFCe, nfceVazia, "NULL", nfcePasta + nfce + "-nfce.xml", nfcePasta + nfceVazia + "-nfce.xml"},
        {kNFCe, nfceVazia, "''", nfcePasta + nfce + "-nfce.xml", nfcePasta + nfceVazia + "-nfce.xml"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.parte.nome) + " " + caso.conteudo);
        // ExecutaXml writes to the XML database, where the archived documents are kept.
        ExecutaXml("UPDATE XML SET ARQUIVO = " + std::string(caso.conteudo) + " WHERE CHAVE = '" + caso.vazia + "'");
        // The smaller key's document is written first. The run then stops at the empty one and
        // never creates a file for it.
        FechamentoFalha(caso.parte, {"-Arquivo XML = " + caso.legivel + ";",
                                     "-Erro = O XML arquivado da chave " + caso.vazia + " está vazio;"});
        EXPECT_FALSE(fs::exists(caso.arquivo));
    }
}

TEST_F(FechamentoMensalTest, ADocumentWhoseXmlCannotBeWrittenFailsTheClosing) {
    // The closings' folder on a file system with room for the month's report, not for a
    // document of a megabyte.
    const testsupport::SmallFileSystem disco(Exec() + "Temp", 512 * 1024);
    if (!disco.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here: " << disco.Error();
    // This is one MiB of spaces wrapped in a root element, so the document is over a megabyte.
    const std::string grande = "<nfeProc>" + std::string(1024 * 1024, ' ') + "</nfeProc>";
    const std::string nfe = NFe(1, "10.02.2024 10:00:00");
    Arquiva(nfe, grande);
    const std::string nfce = NFCe(2, "10.02.2024 11:00:00", 100);
    Arquiva(nfce, grande);
    const struct {
        TParte parte;
        std::string arquivo;
    } casos[] = {
        {kNFe, Pasta("202402") + "202402 NFe Autorizadas/" + nfe + "-NFe.xml"},
        {kNFCe, Pasta("202402") + "202402 NFCe Autorizadas/" + nfce + "-nfce.xml"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.parte.nome);
        // The write failure names the file and the system's reason.
        FechamentoFalha(caso.parte,
                        {"-Erro = Não foi possível gravar o arquivo " + caso.arquivo, "(No space left on device);"});
        EXPECT_FALSE(fs::exists(caso.arquivo));  // no half-written document
    }
}

TEST_F(FechamentoMensalTest, ADocumentWhoseArchivedXmlCannotBeReadFailsTheClosing) {
    const std::string nfe = NFe(1, "10.02.2024 10:00:00");
    const std::string nfeIlegivel = NFe(2, "11.02.2024 10:00:00");
    const std::string nfce = NFCe(3, "10.02.2024 11:00:00", 100);
    const std::string nfceIlegivel = NFCe(4, "11.02.2024 11:00:00", 100);
    // One document of each kind is a record the XML database cannot read, as a damaged
    // one: ARQUIVO becomes a column computed through a procedure that raises for it.
    ExecutaXml("CREATE EXCEPTION E_REGISTRO_DANIFICADO 'Registro danificado'");
    // The stored bytes move to GUARDADO before ARQUIVO is dropped, and ARQUIVO is then re-added as
    // a computed column, so every read of it passes through LE_ARQUIVO.
    ExecutaXml("ALTER TABLE XML ADD GUARDADO BLOB SUB_TYPE 0");
    ExecutaXml("UPDATE XML SET GUARDADO = ARQUIVO");
    ExecutaXml("ALTER TABLE XML DROP ARQUIVO");
    // The procedure raises E_REGISTRO_DANIFICADO for the two named keys and returns the stored
    // bytes for every other key.
    ExecutaXml("CREATE PROCEDURE LE_ARQUIVO (C VARCHAR(64), A BLOB SUB_TYPE 0) RETURNS (R BLOB SUB_TYPE 0) AS "
               "BEGIN IF (C IN ('" + nfeIlegivel + "', '" + nfceIlegivel + "')) THEN EXCEPTION "
               "E_REGISTRO_DANIFICADO; R = A; SUSPEND; END");
    ExecutaXml("ALTER TABLE XML ADD ARQUIVO COMPUTED BY ((SELECT R FROM LE_ARQUIVO(CHAVE, GUARDADO)))");
    const struct {
        TParte parte;
        std::string ilegivel;
        std::string legivel;  // the document read before it
    } casos[] = {
        {kNFe, nfeIlegivel, Pasta("202402") + "202402 NFe Autorizadas/" + nfe + "-NFe.xml"},
        {kNFCe, nfceIlegivel, Pasta("202402") + "202402 NFCe Autorizadas/" + nfce + "-nfce.xml"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.parte.nome);
        // The readable document is written before the damaged one, and the database's exception
        // text appears in the error line.
        FechamentoFalha(caso.parte, {"-Arquivo XML = " + caso.legivel + ";",
                                     "-Erro = Não foi possível ler o XML arquivado da chave " + caso.ilegivel + ": ",
                                     "Registro danificado"});
    }
}

TEST_F(FechamentoMensalTest, AnNFCeWhoseArchiveKeyCannotBeReadFailsTheClosing) {
    NFCe(3, "10.02.2024 11:00:00", 100);
    // Authorised without its key: its file is named by its event, whose row cannot be read.
    const std::string chave = NFCe(4, "11.02.2024 11:00:00", 100);
    Executa({"UPDATE NFCE SET CHAVE = NULL WHERE ID_NFCE = 4"});
    Evento(1, 4, "110112", chave, "11.02.2024 11:05:00", "<procEventoNFe/>");
    // The computed DANIFICADO column raises for every event row of NFC-e 4, so reading that event
    // fails.
    Executa({"CREATE EXCEPTION E_REGISTRO_DANIFICADO 'Registro danificado'",
             "CREATE PROCEDURE LE_EVENTO (N INTEGER) RETURNS (R INTEGER) AS BEGIN IF (N = 4) THEN EXCEPTION "
             "E_REGISTRO_DANIFICADO; R = 0; SUSPEND; END",
             "ALTER TABLE NFCE_EVENTO ADD DANIFICADO COMPUTED BY ((SELECT R FROM LE_EVENTO(ID_NFCE)))"});
    // The database error is followed by the module's own message for NFC-e 4, and the part fails.
    FechamentoFalha(kNFCe, {"-Nº = 4;", "=Erro: ", "Registro danificado",
                            "-Erro = Não foi possível consultar o arquivo da NFC-e 4;"});
    // A read failure is not reported as an invalid key.
    EXPECT_EQ(LogNovo().find("=Chave inválida"), std::string::npos);
}

TEST_F(FechamentoMensalTest, AFailedRecordLeavesNoClosingMarkerOrSchedule) {
    NFe(1, "10.02.2024 10:00:00");
    // Each case refuses one of the closing's writes with a check of the table.
    const struct {
        const char* tabela;
        const char* condicao;
        const char* causa;
    } casos[] = {
        {"SISTEMA_FECHAMENTO_ARQUIVO", "ARQUIVO NOT LIKE '%.zip'", "=Erro: Arquivo do fechamento não gravado;"},
        {"TAREFA_AGENDAMENTO_PARAMETRO", "NOME <> 'ID_FECHAMENTO'",
         "=Erro: Agendamento do envio por email não registrado;"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.tabela);
        Executa({std::string("ALTER TABLE ") + caso.tabela + " ADD CONSTRAINT CK_TESTE CHECK (" + caso.condicao + ")"});
        MarcaLog();
        EXPECT_FALSE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
        // The log has no "= OK" for the command, and no closing row, file row, run marker,
        // schedule or parameter is left.
        EsperaLinhas({"-Registra: Fechamento;", caso.causa, "ComandoExecutaFechamentoMensal;"});
        EXPECT_EQ(Fechamentos(), 0);
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_FECHAMENTO_ARQUIVO"), 0);
        EXPECT_EQ(Marcadores("EXECFECHAMENTOMENSAL202402"), 0);
        EXPECT_EQ(AgendamentosEmail(), 0);
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_PARAMETRO"), 0);
        // The constraint is dropped so the next case and the retry below start with unrestricted
        // tables.
        Executa({std::string("ALTER TABLE ") + caso.tabela + " DROP CONSTRAINT CK_TESTE"});
    }
    // Once the cause is gone, a retry makes one closing with one schedule.
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
    EXPECT_EQ(Fechamentos(), 1);
    EXPECT_EQ(AgendamentosEmail(), 1);
    EXPECT_EQ(Marcadores("EXECFECHAMENTOMENSAL202402"), 1);
}

TEST_F(FechamentoMensalTest, KeysThatAreNotDigitsNeverBecomeFileNames) {
    const std::string boa = NFe(1, "10.02.2024 10:00:00");
    // This NF-e's key is a relative path. Its archived XML exists, so only a check on the key can
    // keep it out.
    Executa({"INSERT INTO NFE (ID_NFE, NF_CHAVE, NF_STATUS, DATAHORA) VALUES (2, '../../../fora', 100, "
             "'11.02.2024 10:00:00')"});
    Arquiva("../../../fora", "<fora/>");
    const std::string antiga = NFCe(5, "31.01.2024 10:00:00", 102);
    // The event's ID_ARQUIVO is a relative path as well, on the January NFC-e voided in February.
    Executa({"INSERT INTO NFCE_EVENTO (ID_NFCEEVENTO, ID_NFCE, TP_EVENTO, ID_ARQUIVO, CONFIRMADO, DATAHORA) "
             "VALUES (9, 5, '102', '../../evento', 1, '02.02.2024 09:00:00')"});
    MarcaLog();
    // The invalid keys are logged and skipped, and the run still succeeds with the valid NF-e
    // alone.
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", false));
    EsperaLinhas({"=Chave inválida: \"../../../fora\";", "=Chave inválida: \"../../evento\";"});
    EXPECT_EQ(Nomes(Pasta("202402") + "202402 NFe Autorizadas.zip"),
              (std::vector<std::string>{boa + "-NFe.xml", boa + "-nfe.pdf"}));
    // Nothing anywhere under the installation root may carry either path's name.
    for (const auto& entrada : fs::recursive_directory_iterator(install.Root())) {
        const std::string nome = entrada.path().filename().string();
        EXPECT_TRUE(nome.find("fora") == std::string::npos && nome.find("evento-") == std::string::npos) << nome;
    }
}

TEST_F(FechamentoMensalTest, TheReportListEndsTheClosingAtAnIdentifierItDoesNotKnow) {
    const struct {
        // Each list ends the closing at its bad entry: the PDFs made before it remain in the
        // module's list, and nothing is recorded.
        const char* lista;
        std::string linha;
        int pdfs;
    } casos[] = {
        {"02,99", "=Relatório não previsto no fechamento: 99;", 1},
        {" ", "=Nenhum relatório definido para o fechamento (MensalRelatoriosID);", 0},
        {"02,x", "=Erro: \"x\" não é um identificador de relatório;", 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.lista);
        Parametro("MensalRelatoriosID", caso.lista);
        MarcaLog();
        auto modulo = Suporte();
        EXPECT_FALSE(modulo->ComandoExecutaFechamentoMensal("02/2024", true));
        EsperaLinhas({"GeraFechamentoPDF:", caso.linha, "GeraFechamentoPDF;", "ComandoExecutaFechamentoMensal;"});
        // The reports stage runs first, so its failure keeps the NF-e part from starting.
        EXPECT_EQ(LogNovo().find("DataSuporte.GeraFechamentoNFe:"), std::string::npos);
        EXPECT_EQ(static_cast<int>(modulo->Arquivos().size()), caso.pdfs);
        EXPECT_EQ(Marcadores("REL202402"), 0);
        EXPECT_EQ(Fechamentos(), 0);
    }
}

TEST_F(FechamentoMensalTest, Report50KeepsEachNatureInOneGroup) {
    // Sales under two CFOPs and a bonus whose CFOP lies between them: ordered by CFOP
    // alone, the sales would be split around the bonus.
    Executa({"INSERT INTO FISCAL_NATUREZAS (ID_NATUREZA, TP_OPERACAO, DESCRICAO, CFOPD, ESTOQUE) VALUES "
             "(1, 1, 'VENDA', '5102', 1)",
             "INSERT INTO FISCAL_NATUREZAS (ID_NATUREZA, TP_OPERACAO, DESCRICAO, CFOPD, ESTOQUE) VALUES "
             "(2, 1, 'BONIFICACAO', '5910', 1)",
             "INSERT INTO PRODUTOS (ID_PRODUTO, XPROD, UN) VALUES (10, 'ARROZ', 'KG')"});
    const struct {
        // The three operations fall on 11, 12 and 13 February, since "1" is placed before each
        // one-digit identifier.
        int operacao, natureza, cfop;
    } itens[] = {{1, 1, 5102}, {2, 2, 5910}, {3, 1, 6102}};
    for (const auto& item : itens) {
        const std::string id = std::to_string(item.operacao);
        Executa({"INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, DATAHORA, ID_NATUREZA, ID_EMITENTE) VALUES (" + id +
                     ", " + id + ", '1" + id + ".02.2024 10:00:00', " + std::to_string(item.natureza) + ", 1)",
                 "INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, ID_PRODUTO, CFOP, QUANTIDADE, VL_UNITARIO, "
                 "VL_TOTALITEM) VALUES (" + id + ", " + id + ", 10, " + std::to_string(item.cfop) + ", 1, 10, 10)",
                 "INSERT INTO NFE (ID_NFE, ID_OPERACAO, NF_NUMERO, NF_STATUS, DATAHORA) VALUES (" + id + ", " + id +
                     ", " + id + ", 100, '1" + id + ".02.2024 10:00:00')"});
    }
    Parametro("MensalRelatoriosID", "50");
    // With NF-e off, the module's first file is report 50.
    Parametro("MensalNFe", "False");
    auto modulo = Suporte();
    ASSERT_TRUE(modulo->ComandoExecutaFechamentoMensal("02/2024", false));
    const std::string texto = Texto(modulo->Arquivos().front().Caminho);
    std::size_t subtotais = 0;
    // Each search restarts one character past the last match. Two subtotals means one group per
    // nature, so VENDA's two CFOPs are not split by the bonus.
    for (auto at = texto.find("Subtotal"); at != std::string::npos; at = texto.find("Subtotal", at + 1)) ++subtotais;
    EXPECT_EQ(subtotais, 2u) << texto;
    // The bonus group is expected before the sale group in the printed text.
    EXPECT_LT(texto.find("BONIFICACAO"), texto.find("VENDA")) << texto;
}

} // namespace
