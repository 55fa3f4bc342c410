// Report generation and the PDF action, read back from the PDF files they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "FechamentoFixture.h"
#include "PdfReadBack.h"
#include "ReportFixture.h"
#include "platform/Paths.h"
#include "reports/UnitDataReportDesigns.h"
#include "reports/engine/DesignJson.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PdfPages;

// True when `trecho` appears anywhere in `texto`; an empty `trecho` always matches, because find
// of an empty string returns position 0.
bool Tem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

// Counts every occurrence of `trecho` across all pages; restarting the search at at + 1 also
// counts overlapping matches, so "aa" is found twice in "aaa".
int Ocorrencias(const std::vector<std::string>& paginas, const std::string& trecho) {
    int vezes = 0;
    for (const std::string& pagina : paginas)
        for (std::size_t at = pagina.find(trecho); at != std::string::npos; at = pagina.find(trecho, at + 1)) ++vezes;
    return vezes;
}

// The amounts in cents of the column `coluna` (0 the first amount of the line) on the
// lines that start with `rotulo`.
std::vector<long long> Valores(const std::vector<std::string>& paginas, const std::string& rotulo, int coluna) {
    std::vector<long long> valores;
    // Group 1 is the optional minus, group 2 the integer part with dots as thousand separators,
    // and group 3 the two cent digits; "-R$ 1.234,56" gives "-", "1.234" and "56".
    const std::regex quantia(R"((-?)R\$ ([0-9.]+),([0-9]{2}))");
    for (const std::string& pagina : paginas) {
        std::istringstream linhas(pagina);
        for (std::string linha; std::getline(linhas, linha);) {
            // Skips blank lines and lines whose text after the leading spaces does not begin with
            // `rotulo`; rfind(rotulo, 0) == 0 is a prefix test, so "Total geral (6 registro(s))"
            // matches the label "Total geral".
            if (linha.find_first_not_of(' ') == std::string::npos || linha.substr(linha.find_first_not_of(' ')).rfind(rotulo, 0) != 0)
                continue;
            int indice = 0;
            // `indice` counts every amount on the line, so with coluna 2 the third amount is taken
            // and the two before it are passed over.
            for (std::sregex_iterator it(linha.begin(), linha.end(), quantia), fim; it != fim; ++it, ++indice) {
                if (indice != coluna) continue;
                std::string inteiro = (*it)[2];
                std::erase(inteiro, '.');
                // After the dots are erased, "1.234" becomes 1234, and 1234 * 100 + 56 gives
                // 123456 cents; a "-" in group 1 then makes it -123456.
                const long long centavos = std::stoll(inteiro) * 100 + std::stoll((*it)[3]);
                valores.push_back((*it)[1] == "-" ? -centavos : centavos);
            }
        }
    }
    return valores;
}

// Plain sum of the cents; an empty vector gives 0, so an empty subtotal list compares equal only
// to a zero total.
long long Soma(const std::vector<long long>& valores) {
    long long total = 0;
    for (long long v : valores) total += v;
    return total;
}

// Each test starts from the closing's registrations, which SetUp inserts, and checks the generated
// file against `pasta`, the install root's "Fechamento" folder.
class GeracaoTest : public ReportFixture {
protected:
    void SetUp() override {
        const auto cadastros = fechamento::Cadastros();
        for (const std::string& sql : cadastros) Executa({sql});
        // The trailing slash lets tests build paths by appending names and check that a file lies
        // in the folder with rfind(pasta, 0).
        pasta = (install.Root() / "Fechamento").string() + "/";
    }

    // Report `id` selected and queried with the closing's settings of February 2024.
    std::unique_ptr<TDataReport> Consultado(int id) {
        auto modulo = Modulo();
        // The identifier is set before the closing's settings are applied and the query runs,
        // since both take the same id; EXPECT rather than ASSERT lets a failed query show up later
        // as an empty or failing generation.
        modulo->SetIdentificador(id);
        fechamento::AjustaComoFechamento(*modulo, id, pasta);
        EXPECT_TRUE(modulo->ExecutaConsulta(id));
        return modulo;
    }

    // Generates the PDF; its pages, or none when the generation failed.
    std::vector<std::string> Gera(TDataReport& modulo) {
        report::Report* relatorio = nullptr;
        // A failed generation returns no pages, which callers turn into a failure with ASSERT on
        // empty or on the page count.
        if (!modulo.GeraRelatorio(relatorio, TAux::racGerarPDF)) return {};
        // GeraRelatorio hands back through `relatorio` the same report object the module keeps for
        // its current identifier.
        EXPECT_EQ(relatorio, modulo.GetReport(modulo.Identificador()));
        // The module's Arquivo holds the final PDF path after generation; it is kept so later
        // checks (metadata, fonts, page sizes, drawn words) read that same file.
        arquivo = modulo.Arquivo;
        return PdfPages(arquivo);
    }

    void GravaModelo(int id, int relatorio, const std::string& blob, int interno) {
        db::SQLQuery query(nullptr, "qryModelo");
        query.SetConnection(&dbx);
        query.SetSQL("INSERT INTO RELATORIO_MODELO (ID_RELMODELO, ID_RELATORIO, DESCRICAO, REPORT, INTERNO) "
                     "VALUES (:ID, :REL, 'Modelo de teste', :REPORT, :INTERNO)");
        query.ParamByName("ID").SetAsInteger(id);
        query.ParamByName("REL").SetAsInteger(relatorio);
        // An empty blob stores REPORT as NULL rather than an empty value; model 10 in the
        // stored-models test relies on this.
        if (blob.empty()) query.ParamByName("REPORT").Clear();
        else query.ParamByName("REPORT").SetAsBlob(blob);
        query.ParamByName("INTERNO").SetAsInteger(interno);
        query.ExecSQL();
    }

    // A month of a shop that sells more than R$ 1 million: a sale of two items (one at
    // R$ 333.333,33 a unit) by NFC-e, an NF-e without items and a purchase.
    void MesDeVulto() {
        // The amounts are chosen to add up exactly: items 999999.99 + 734595.84 = 1734595.83, less
        // the -1234.56 adjustment gives 1733361.27, and adding the purchase's 189285.79 gives
        // 1923881.62, the figures the millions test looks for.
        const std::string operacao = "INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, DATAHORA, ID_NATUREZA, ID_EMITENTE, "
                                     "ID_PARTICIPANTE) VALUES ";
        const std::string total = "INSERT INTO OPERACAO_TOTAL (ID_OPERACAO, V_MERCADORIA, V_DESCACRE, V_OPERACAO) VALUES ";
        const std::string item = "INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, ID_PRODUTO, QUANTIDADE, VL_UNITARIO, "
                                 "VL_PRODUTO, VL_TOTALITEM) VALUES ";
        Executa({operacao + "(1, 1, '2024-02-10 10:00', 1, 1, 2)", operacao + "(2, 2, '2024-02-11 10:00', 1, 1, 2)",
                 operacao + "(3, 3, '2024-02-12 10:00', 2, 1, 2)",
                 total + "(1, 1734595.83, -1234.56, 1733361.27)", total + "(2, 2345678.90, 0, 2345678.90)",
                 total + "(3, 189285.79, 0, 189285.79)",
                 item + "(1, 1, 10, 3, 333333.33, 999999.99, 999999.99)",
                 item + "(2, 1, 11, 2, 367297.92, 734595.84, 734595.84)",
                 item + "(3, 3, 12, 1, 189285.79, 189285.79, 189285.79)",
                 "INSERT INTO NFCE (ID_NFCE, ID_OPERACAO, NUMERO, SERIE, DATAHORA, ID_STATUSNFCE, MOTIVO) VALUES "
                 "(1, 1, 1, 1, '2024-02-10 10:00', 100, '100 - Autorizado o uso')",
                 "INSERT INTO NFE (ID_NFE, ID_OPERACAO, NF_NUMERO, NF_SERIE, DATAHORA, NF_STATUS, NF_MOTIVO) VALUES "
                 "(2, 2, 2, 1, '2024-02-11 10:00', 100, '100 - Autorizado o uso')",
                 "INSERT INTO DOCUMENTO_FISCAL (ID_DOCUMENTO, TP_DOCUMENTO, ID_OPERACAO, ID_EMITENTE, NUMERO, SERIE, "
                 "DATAHORA, DATAHORA_ENTRADA, ID_RETORNO, RETORNO) VALUES (3, 3, 3, 1, 3, 1, '2024-02-12 10:00', "
                 "'2024-02-12 10:00', 100, '100 - Autorizado o uso')"});
    }

    std::string pasta;
    std::string arquivo;
};

// Three batches of six documents each, starting at ids 1, 101 and 201; each case queries one
// report, generates its PDF and looks for its texts on the first page.
TEST_F(GeracaoTest, TheClosingsSixReportsBecomePdfsWithTheirRowsAndTotals) {
    Executa({fechamento::Documentos(1, 6, 2), fechamento::Documentos(101, 6, 1), fechamento::Documentos(201, 6, 3)});
    struct Caso {
        int id;
        std::vector<std::string> trechos;
    };
    const Caso casos[] = {
        {2, {"002 - Resumo de NFCe (Nota do Consumidor)", "Emissão entre '01/02/2024' e '29/02/2024'",
             "100 - Autorizado o uso", "101 - Cancelamento homologado", "CLIENTE UM", "Total geral (6 registro(s))"}},
        {3, {"003 - Resumo de NFe (Nota Fiscal Eletrônica)", "102 - Inutilização homologada", "Total geral (6"}},
        {4, {"004 - Resumo de NF de terceiros", "COMPRA", "Total geral (6"}},
        {21, {"021 - Resumo de movimentação de produtos", "1 - VENDA", "2 - COMPRA", "ARROZ", "Total geral"}},
        {36, {"036 - Movimentação fiscal diária de mercadorias por CFOP", "5102", "1102", "NFCe 3", "NFe 102"}},
        {50, {"050 - Resumo de movimentações", "VENDA", "COMPRA", "FEIJAO", "Total geral (18 registro(s))"}},
    };
    for (const Caso& caso : casos) {
        auto modulo = Consultado(caso.id);
        const auto paginas = Gera(*modulo);
        ASSERT_FALSE(paginas.empty()) << caso.id;
        EXPECT_EQ(arquivo.rfind(pasta, 0), 0u) << arquivo;
        // The path must end in "2024-02.pdf", which is 11 characters, hence size() - 11.
        EXPECT_EQ(arquivo.substr(arquivo.size() - 11), "2024-02.pdf") << arquivo;
        for (const std::string& trecho : caso.trechos) EXPECT_TRUE(Tem(paginas[0], trecho)) << caso.id << ": " << trecho << "\n" << paginas[0];
        // The company name is accepted on either the last or the first page, wherever the design
        // places it.
        EXPECT_TRUE(Tem(paginas.back(), "LOJA EXEMPLO LTDA") || Tem(paginas[0], "LOJA EXEMPLO LTDA"));
        EXPECT_TRUE(Tem(paginas.back(), "Página 1 de 1")) << caso.id;
    }
}

TEST_F(GeracaoTest, TwoHundredDocumentsSpanSeveralNumberedPagesWithEmbeddedFonts) {
    Executa({fechamento::Documentos(1, 200, 2)});
    auto modulo = Consultado(2);
    const auto paginas = Gera(*modulo);
    // Two hundred rows must spill over at least four pages, so the numbering and the repeated
    // column titles are checked across page breaks.
    ASSERT_GE(paginas.size(), 4u);
    const std::string total = std::to_string(paginas.size());
    for (std::size_t i = 0; i < paginas.size(); ++i)
        EXPECT_TRUE(Tem(paginas[i], "Página " + std::to_string(i + 1) + " de " + total)) << paginas[i];
    // "Número" appearing exactly once per page shows the column titles are reprinted on each page
    // and occur nowhere else.
    EXPECT_EQ(Ocorrencias(paginas, "Número"), static_cast<int>(paginas.size()));  // column titles on every page

    const auto info = testsupport::PdfInfo(arquivo);
    // The PDF metadata carries the report title as both Title and Subject.
    EXPECT_EQ(info.at("Title"), "002 - Resumo de NFCe (Nota do Consumidor)");
    EXPECT_EQ(info.at("Subject"), info.at("Title"));
    EXPECT_EQ(info.at("Author"), "Brelix");
    for (const auto& fonte : testsupport::PdfFonts(arquivo)) EXPECT_TRUE(fonte.embedded) << fonte.name;
}

TEST_F(GeracaoTest, PageHeaderOnEveryPageOnTheFirstOnlyOrRemoved) {
    Executa({fechamento::Documentos(1, 200, 2)});
    struct Caso {
        bool exibir, primeiraPagina;
        bool naPrimeira, nasOutras;
    };
    // With the header shown, ExibirCabPriPag chooses between the first page only and every page;
    // with the header hidden, it appears on no page whatever the second flag says.
    for (const Caso& caso : {Caso{true, true, true, false}, Caso{true, false, true, true}, Caso{false, true, false, false},
                             Caso{false, false, false, false}}) {
        auto modulo = Consultado(2);
        modulo->ExibirCabecalho = caso.exibir;
        modulo->ExibirCabPriPag = caso.primeiraPagina;
        const auto paginas = Gera(*modulo);
        ASSERT_GE(paginas.size(), 2u);
        EXPECT_EQ(Tem(paginas[0], "LOJA EXEMPLO LTDA"), caso.naPrimeira);
        // The title "Resumo de NFCe" moves with the header, so it follows the same rule as the
        // company name.
        EXPECT_EQ(Tem(paginas[0], "Resumo de NFCe"), caso.naPrimeira);
        for (std::size_t i = 1; i < paginas.size(); ++i) EXPECT_EQ(Tem(paginas[i], "LOJA EXEMPLO LTDA"), caso.nasOutras);
    }
}

TEST_F(GeracaoTest, WithoutPageFooterThereAreNoPageNumbers) {
    Executa({fechamento::Documentos(1, 200, 2)});
    auto modulo = Consultado(2);
    // Turning the footer off removes both the page numbering and the "Emitido em" line, which
    // shows they come only from the footer.
    modulo->ExibirRodape = false;
    const auto paginas = Gera(*modulo);
    ASSERT_GE(paginas.size(), 2u);
    EXPECT_EQ(Ocorrencias(paginas, "Página "), 0);
    EXPECT_EQ(Ocorrencias(paginas, "Emitido em"), 0);
}

TEST_F(GeracaoTest, GroupSubtotalsAddUpToTheGrandTotalWithGroupingOnOrOff) {
    Executa({fechamento::Documentos(1, 200, 2)});
    long long esperado = 0;
    // The grand total is expected in cents to equal this sum over the 200 documents; for i = 1 the
    // term is 7919 - 100 = 7819, and for i = 7 it is 55433 - 0 = 55433.
    for (int i = 1; i <= 200; ++i) esperado += i * 7919 % 100000 - (i % 7) * 100;
    for (const bool agrupar : {true, false}) {
        auto modulo = Consultado(2);
        modulo->Grupo01Agrupar = agrupar;
        MarcaLog();
        const auto paginas = Gera(*modulo);
        // Column 2 is the third amount on the Subtotal and Total geral lines.
        const auto subtotais = Valores(paginas, "Subtotal", 2);
        const auto total = Valores(paginas, "Total geral", 2);
        // Grouping on gives three subtotal lines and grouping off gives a single one, and both
        // must add up to the same grand total.
        ASSERT_EQ(subtotais.size(), agrupar ? 3u : 1u);
        ASSERT_EQ(total.size(), 1u);
        EXPECT_EQ(Soma(subtotais), total[0]);
        EXPECT_EQ(total[0], esperado);
        EXPECT_EQ(Ocorrencias(paginas, "100 - Autorizado o uso"), agrupar ? 1 + 66 : 66);  // header and rows
    }
}

TEST_F(GeracaoTest, OrientationSetsThePageSizeOrKeepsTheDesigns) {
    Executa({fechamento::Documentos(1, 10, 2)});
    // The built-in design of report 2, turned to landscape, is stored as model 5 so that the
    // orientation setting can be tested against a design that has its own orientation.
    report::Design deitado = DesignPadrao("Report002").value();
    deitado.page.orientation = report::Orientation::Landscape;
    GravaModelo(5, 2, report::SaveDesign(deitado), 0);
    // Page sizes as width x height in points, portrait first.
    const std::string retrato = "595.276 x 841.89", paisagem = "841.89 x 595.276";
    struct Caso {
        int orientacao, modelo;
        std::string tamanho;
    };
    // Orientation 0 forces portrait even on the landscape model 5, and 1 forces landscape on the
    // built-in design; 2 keeps what the design says, landscape for model 5 and portrait for model
    // 0.
    for (const Caso& caso : {Caso{0, 5, retrato}, Caso{1, 0, paisagem}, Caso{2, 5, paisagem}, Caso{2, 0, retrato}}) {
        auto modulo = Consultado(2);
        modulo->Orientacao = caso.orientacao;
        modulo->Modelo = caso.modelo;
        ASSERT_FALSE(Gera(*modulo).empty());
        for (const std::string& pagina : testsupport::PdfPageSizes(arquivo))
            EXPECT_EQ(pagina, caso.tamanho) << caso.orientacao << " " << caso.modelo;
    }
}

TEST_F(GeracaoTest, AMonthWithoutDocumentsGivesOnePageWithZeroTotals) {
    auto modulo = Consultado(2);
    // The empty dataset shows the query returned no rows, so this test covers what generation does
    // with zero records.
    EXPECT_TRUE(modulo->cdsRelatorio01.IsEmpty());
    const auto paginas = Gera(*modulo);
    ASSERT_EQ(paginas.size(), 1u);
    EXPECT_TRUE(Tem(paginas[0], "Total geral (0 registro(s))")) << paginas[0];
    // The grand total line is still printed, with a single amount of 0 cents in its third column.
    EXPECT_EQ(Valores(paginas, "Total geral", 2), (std::vector<long long>{0}));
    EXPECT_TRUE(Tem(paginas[0], "Página 1 de 1"));
}

TEST_F(GeracaoTest, StepsLogInOrderAndTheFileIsNamedInTheLog) {
    Executa({fechamento::Documentos(1, 3, 2)});
    auto modulo = Consultado(2);
    MarcaLog();
    ASSERT_FALSE(Gera(*modulo).empty());
    // The expected lines trace the whole sequence: the model, the orientation, the header, the
    // formatting, the variables, the monetary fields, the datasets, the grid, the grouping, and
    // only then the action and the PDF export. With model 0, the custom-model step still queries
    // RELATORIO_MODELO for id 0.
    EsperaLinhas({"GeraRelatorio:", "-Identificador = 2;", "-Define: Report utilizado;", "PreparaModeloReport:",
                  "-Report = Report002;", "-Modelo = 0;", "-Prepara: Modelo padrão;", "-Prepara: Modelo personalizado;",
                  "SELECT * FROM RELATORIO_MODELO WHERE ID_RELMODELO = 0;", "PreparaModeloReport;",
                  "PreparaOrientacaoPagina:", "-Orientação = 0;", "PreparaOrientacaoPagina;", "PreparaCabecalho:",
                  "-Titulo = 002 - Resumo de NFCe (Nota do Consumidor);", "-Pesquisa = Emissão entre",
                  "PreparaCabecalho = OK;", "PreparaCabecalho;", "PreparaFormatacaoReport = OK;",
                  "PreparaVariaveisRelatorio = OK;", "PreparaRegistrosMonetarios:", "-Identificador = 2;",
                  "PreparaRegistrosMonetarios = OK;", "PreparaDatasets = OK;", "PreparaGridDados = OK;",
                  "PreparaAgrupamentoOrdem:", "-GroupName = GroupHeader;", "-DataSetName = Dataset01;",
                  "PreparaAgrupamentoOrdem = OK;", "-Executa: Geração do relatório;", "AcaoRelatorio:",
                  "-Ação = racGerarPDF;", "-Executa: Ação;", "GeraArquivoPDF:", "-Arquivo = " + pasta,
                  "-Executa: Exportação PDF;", "GeraArquivoPDF;", "AcaoRelatorio = OK;", "AcaoRelatorio;",
                  "=\"GeraRelatorio\" executado com sucesso;", "--"});
}

TEST_F(GeracaoTest, AnUnknownGroupFieldFailsThePreparationWithItsCause) {
    Executa({fechamento::Documentos(1, 3, 2)});
    auto modulo = Consultado(2);
    // A field name missing from Dataset01 makes grouping preparation fail before any action runs.
    modulo->Grupo01Campo = "SITUACAO_NFCE";
    MarcaLog();
    report::Report* relatorio = nullptr;
    EXPECT_FALSE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF));
    EsperaLinhas({"-Executa: Geração do relatório;", "=Erro: Campo não encontrado: Dataset01.\"SITUACAO_NFCE\";",
                  "=Não foi possível preparar o relatório;", "--"});
    // No "AcaoRelatorio:" line and no PDF on disk show that a failed preparation stops before the
    // action.
    EXPECT_FALSE(Tem(LogNovo(), "AcaoRelatorio:"));
    EXPECT_FALSE(fs::exists(modulo->Arquivo + ".pdf"));
}

TEST_F(GeracaoTest, AReportWithoutADesignStopsAtTheModelStep) {
    // 31 is in the catalogue of designs but not built here (a stored model may print it);
    // 52 has no design at all.
    for (const auto& [id, report] : {std::pair{31, "-Report = Report031;"}, std::pair{52, "-Define: Report utilizado;"}}) {
        auto modulo = Modulo();
        modulo->SetIdentificador(id);
        MarcaLog();
        report::Report* relatorio = nullptr;
        EXPECT_FALSE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF));
        // The report pointer stays null only for 52; for 31 a report object is handed back even
        // though the call fails at the model step.
        EXPECT_EQ(relatorio == nullptr, id == 52);
        // Both cases end at the model step with the same error line, so no later step, such as the
        // orientation, is logged.
        EsperaLinhas({report, "=Erro: Nenhum design para o relatório " + TDataReport::IdentificadorTexto(id) + ";",
                      "PreparaModeloReport;", "-\"PreparaModeloReport\" não executado;", "--"});
        EXPECT_FALSE(Tem(LogNovo(), "PreparaOrientacaoPagina:"));
    }
}

TEST_F(GeracaoTest, StoredModelsAreUsedAndThoseOfAnotherEngineFallBackToTheBuiltInDesign) {
    Executa({fechamento::Documentos(1, 3, 2)});
    report::Design proprio;
    proprio.name = "Meu modelo";
    report::Band& dados = proprio.AddBand("Dados", report::BandKind::MasterData, 5);
    dados.dataSet = "Dataset01";
    dados.Add(report::ObjectKind::Text, "Numero", {0, 0, 100, 5}, "Documento nº [<Dataset01.\"NUMERO\">]");
    GravaModelo(7, 2, report::SaveDesign(proprio), 0);
    // A stored model that is not JSON cannot be loaded; the test expects the built-in design to be
    // used instead.
    GravaModelo(8, 2, "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"2023.1\"/>", 0);
    // Model 9 belongs to report 33 and is marked internal with no content; model 10 belongs to
    // report 2 but its REPORT is NULL. Model 11 is not stored at all.
    GravaModelo(9, 33, "", 1);
    GravaModelo(10, 2, "", 0);
    struct Caso {
        int modelo;
        std::string linha;
        bool proprio;
    };
    // Only model 7 prints its own band ("Documento nº 1"); every other case logs its own line and
    // prints the built-in report's title instead, always on one page.
    for (const Caso& caso : {Caso{7, "-Modelo usuario;", true},
                             Caso{8, "=Modelo 8 não carregado (Modelo em formato desconhecido (não é JSON)", false},
                             Caso{9, "-Modelo interno;", false}, Caso{10, "-Prepara: Modelo personalizado;", false},
                             Caso{11, "-Prepara: Modelo personalizado;", false}}) {
        auto modulo = Consultado(2);
        modulo->Modelo = caso.modelo;
        MarcaLog();
        const auto paginas = Gera(*modulo);
        ASSERT_EQ(paginas.size(), 1u) << caso.modelo;
        EsperaLinhas({caso.linha});
        EXPECT_EQ(Tem(paginas[0], "Documento nº 1"), caso.proprio) << caso.modelo;
        EXPECT_EQ(Tem(paginas[0], "Resumo de NFCe"), !caso.proprio) << caso.modelo;
    }
}

TEST_F(GeracaoTest, QuantitiesOfTheProductsReportKeepANumberFormat) {
    Executa({fechamento::Documentos(1, 6, 2)});
    auto modulo = Consultado(21);
    modulo->Grupo01Agrupar = true;  // report 21 keeps its own grouping by nature
    modulo->Grupo01Campo = "PRODUTO_NOME";
    const auto paginas = Gera(*modulo);
    ASSERT_EQ(paginas.size(), 1u);
    // Authorised documents 3 and 6: products 10 (4.5 units) and 10 (3.5 units) are ARROZ.
    EXPECT_TRUE(std::regex_search(paginas[0], std::regex(R"(ARROZ\s+KG\s+8,000\s+R\$)"))) << paginas[0];
    // The quantity 8,000 is formatted as a number with three decimals and never as the currency
    // "R$ 8,00".
    EXPECT_FALSE(Tem(paginas[0], "R$ 8,00")) << paginas[0];
    // Grouping by PRODUTO_NOME is expected to give exactly one subtotal line here.
    EXPECT_EQ(Ocorrencias(paginas, "Subtotal"), 1);
}

// What each closing report draws of a month of millions: every amount, quantity and date
// whole (no glyph "…" anywhere: none of its texts is long enough to be cut either).
TEST_F(GeracaoTest, AmountsOfMillionsAndTheirTotalsPrintWholeInEveryDesign) {
    MesDeVulto();
    struct Caso {
        int id;
        std::vector<std::string> palavras;  // as drawn, one word each
    };
    const Caso casos[] = {
        {2, {"1.734.595,83", "-R$", "1.234,56", "1.733.361,27", "10/02/2024"}},
        {3, {"2.345.678,90"}},
        {4, {"189.285,79", "12/02/2024"}},
        {21, {"999.999,99", "734.595,84", "1.734.595,83", "1.923.881,62", "3,000"}},
        {36, {"1.734.595,83", "1.923.881,62", "10/02/2024"}},
        {50, {"333.333,33", "367.297,92", "999.999,99", "1.734.595,83", "189.285,79", "1.923.881,62", "10/02/2024"}},
    };
    for (const Caso& caso : casos) {
        auto modulo = Consultado(caso.id);
        ASSERT_FALSE(Gera(*modulo).empty()) << caso.id;
        testsupport::KeepPages(arquivo, "report" + std::to_string(caso.id) + "-milhoes");
        std::vector<std::string> desenhadas;
        // The check works on the words as they are drawn on the page, so an amount cut short or
        // split across words would not match the whole strings listed above.
        for (const auto& palavra : testsupport::PdfDrawnWords(arquivo, 1)) desenhadas.push_back(palavra.text);
        for (const std::string& palavra : caso.palavras)
            EXPECT_NE(std::find(desenhadas.begin(), desenhadas.end(), palavra), desenhadas.end())
                << caso.id << ": " << palavra << " not drawn whole";
        for (const std::string& palavra : desenhadas) EXPECT_FALSE(Tem(palavra, "…")) << caso.id << ": " << palavra;
    }
}

TEST_F(GeracaoTest, TheOpeningBalanceIsThatOfTheMovementsBeforeThePeriod) {
    // Account 1 (CAIXA) receives 500.25 on January 10 and pays 100 on January 20; account 2
    // (BANCO) receives 9999 in January; account 1 receives 50 more on February 5.
    Executa({"INSERT INTO FINANCEIRO_CONTA_MOVIMENTO (ID_CTAMVTO, DESCRICAO, TIPO) VALUES (1, 'CAIXA', 1)",
             "INSERT INTO FINANCEIRO_CONTA_MOVIMENTO (ID_CTAMVTO, DESCRICAO, TIPO) VALUES (2, 'BANCO', 2)",
             "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_EMITENTE, ID_CTAMVTO, DATAHORA, VALOR) VALUES "
             "(1, 1, 1, '10.01.2024 09:00', 500.25)",
             "INSERT INTO FINANCEIRO_DESPESAS (ID_DESPESA, ID_EMITENTE, ID_CTAMVTO, DATAHORA, VALOR) VALUES "
             "(1, 1, 1, '20.01.2024 09:00', 100)",
             "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_EMITENTE, ID_CTAMVTO, DATAHORA, VALOR) VALUES "
             "(2, 1, 2, '15.01.2024 09:00', 9999)",
             "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_EMITENTE, ID_CTAMVTO, DATAHORA, VALOR) VALUES "
             "(3, 1, 1, '05.02.2024 09:00', 50)"});
    report::Design modelo;
    modelo.name = "Caixa";
    report::Band& dados = modelo.AddBand("Dados", report::BandKind::MasterData, 5);
    dados.dataSet = "Dataset01";
    dados.Add(report::ObjectKind::Text, "Valor", {0, 0, 100, 5}, "Movimento [<Dataset01.\"VALOR\">]");
    modelo.AddBand("Resumo", report::BandKind::Summary, 5)
        .Add(report::ObjectKind::Text, "Saldo", {0, 0, 150, 5}, "Saldo anterior [FSALDOINICIAL #n%2,2n]");
    GravaModelo(20, 10, report::SaveDesign(modelo), 0);
    // Report 10 has no design of its own here: a stored model prints it.
    Executa({"INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, 'RelatorioModelo010', '20')"});
    // For February on account 1, the balance before the period is 500.25 - 100 = 400.25; the 9999
    // of account 2 is left out by the account filter, and the 50 of February 5 falls inside the
    // period. The March filter names no account, and the expected balance is 0,00.
    for (const auto& [filtro, saldo] : {std::pair{"WHERE (DATA BETWEEN '01.02.2024' AND '29.02.2024') AND ID_CTAMVTO = 1",
                                                  "Saldo anterior 400,25"},
                                        std::pair{"WHERE (DATA BETWEEN '01.03.2024' AND '31.03.2024')",
                                                  "Saldo anterior 0,00"}}) {
        auto modulo = Modulo();
        modulo->SetIdentificador(10);
        modulo->Dataset01SQL = filtro;
        // Consultado is not used here, so the output path is set by hand inside the closing
        // folder.
        modulo->Arquivo = pasta + "caixa";
        ASSERT_TRUE(modulo->ExecutaConsulta(10));
        MarcaLog();
        const auto paginas = Gera(*modulo);
        ASSERT_EQ(paginas.size(), 1u) << LogNovo();
        EXPECT_TRUE(Tem(paginas[0], saldo)) << paginas[0];
        EsperaLinhas({"RetornaSaldoAnterior:", "RetornaSaldoAnterior;"});
    }
}

TEST_F(GeracaoTest, ThePdfPathFollowsItsRules) {
    Executa({fechamento::Documentos(1, 3, 2)});
    auto modulo = Consultado(2);
    report::Report* relatorio = nullptr;
    // racNenhum prepares the report without writing a file, so GeraArquivoPDF can then be called
    // directly, once per case, on the same report.
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racNenhum));
    const std::string temp = platform::ExecutableFolder() + "Temp/";
    struct Caso {
        std::string arquivo, titulo, esperado;
    };
    // The cases show the rules. An empty Arquivo goes to the Temp folder beside the executable,
    // named after the title, or "Arquivo" when the title is empty. Any extension is replaced by
    // ".pdf", whatever its case. A dot in a folder name is not taken as an extension. Slashes in a
    // title are dropped. Missing folders are created.
    const Caso casos[] = {
        {"", "013 - Resumo de contas à receber", temp + "013 - Resumo de contas à receber.pdf"},
        {pasta + "x.txt", "T", pasta + "x.pdf"},
        {pasta + "X.PDF", "T", pasta + "X.pdf"},
        {"", "", temp + "Arquivo.pdf"},
        {pasta + "a.b/c", "T", pasta + "a.b/c.pdf"},
        {"", "Entrada/Saída/../../../fora", temp + "EntradaSaída......fora.pdf"},
        {pasta + "novo/sub/pasta/r", "T", pasta + "novo/sub/pasta/r.pdf"},
    };
    for (const Caso& caso : casos) {
        modulo->Arquivo = caso.arquivo;
        modulo->Titulo = caso.titulo;
        EXPECT_TRUE(modulo->GeraArquivoPDF(*relatorio)) << caso.arquivo;
        EXPECT_EQ(modulo->Arquivo, caso.esperado);
        // Each expected path must hold a real PDF, which starts with the "%PDF-" signature.
        EXPECT_EQ(testsupport::ReadFile(caso.esperado).substr(0, 5), "%PDF-") << caso.esperado;
    }
    // A bare name has no folder, and "x.pdf/dentro" needs a folder where the earlier case left a
    // file called x.pdf; both must fail and log their cause.
    for (const std::string& arquivo : {std::string("solto.pdf"), pasta + "x.pdf/dentro"}) {  // x.pdf is a file
        modulo->Arquivo = arquivo;
        MarcaLog();
        EXPECT_FALSE(modulo->GeraArquivoPDF(*relatorio)) << arquivo;
        EXPECT_TRUE(Tem(LogNovo(), arquivo == "solto.pdf" ? "=Erro: Arquivo sem pasta: solto.pdf;"
                                                          : "=Não foi possível criar a pasta " + pasta + "x.pdf"))
            << LogNovo();
    }
}

TEST_F(GeracaoTest, NoActionSucceedsWithoutAFileAndWhatsappIsRefused) {
    auto modulo = Consultado(2);
    // racNenhum succeeds without producing a file, while racEnviarWhatsapp makes the whole call
    // fail and logs that the action is not available.
    for (const auto& [acao, resultado] : {std::pair{TAux::racNenhum, true}, std::pair{TAux::racEnviarWhatsapp, false}}) {
        MarcaLog();
        report::Report* relatorio = nullptr;
        EXPECT_EQ(modulo->GeraRelatorio(relatorio, acao), resultado) << acao;
        EXPECT_EQ(Tem(LogNovo(), "=Ação não disponível: racEnviarWhatsapp;"), !resultado) << LogNovo();
    }
    // Neither action creates the closing folder, so no file was written.
    EXPECT_FALSE(fs::exists(pasta));
}

} // namespace
