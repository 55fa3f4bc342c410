// Reports laid out from a grid template: column fitting, the cells made from the
// columns, and the PDFs they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include "FechamentoFixture.h"
#include "PdfReadBack.h"
#include "ReportFixture.h"

namespace {

namespace fs = std::filesystem;

// True when `trecho` occurs anywhere in `texto`, which is usually the whole text read back from a
// PDF page.
bool Tem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

// Counts occurrences and overlapping matches count too, because each search restarts one byte past
// the last match start: "aaa" holds "aa" twice.
int Ocorrencias(const std::string& texto, const std::string& trecho) {
    int vezes = 0;
    for (std::size_t at = texto.find(trecho); at != std::string::npos; at = texto.find(trecho, at + 1)) ++vezes;
    return vezes;
}

// The words a page draws (a cut text shows its "…", not the whole text kept for copying).
std::vector<std::string> Desenhadas(const fs::path& pdf, int pagina) {
    // The words come in the order PdfDrawnWords gives them, and pages are numbered from 1, as in
    // the callers' loops over `1..PageCount()`.
    std::vector<std::string> palavras;
    for (const auto& palavra : testsupport::PdfDrawnWords(pdf, pagina)) palavras.push_back(palavra.text);
    return palavras;
}

// Exact match against whole drawn words, so "12,5" is not found inside "12,50"; the quantities
// test relies on this.
bool Contem(const std::vector<std::string>& palavras, const std::string& palavra) {
    return std::find(palavras.begin(), palavras.end(), palavra) != palavras.end();
}

// Builds an owner-less grid whose columns take the given widths and visibility in order; no field
// names or data source are set, so it only serves the column-width tests.
std::unique_ptr<TDBGrid> Grade(const std::vector<std::pair<int, bool>>& larguras) {
    auto grade = std::make_unique<TDBGrid>(nullptr, "Grade");
    for (const auto& [largura, visivel] : larguras) {
        TColumn coluna;
        coluna.Width = largura;
        coluna.Visible = visivel;
        grade->Columns.push_back(coluna);
    }
    return grade;
}

// Widths in column order, hidden columns included, so the expected vectors also pin that hidden
// columns keep their width.
std::vector<int> Larguras(const TDBGrid& grade) {
    std::vector<int> larguras;
    for (const TColumn& coluna : grade.Columns) larguras.push_back(coluna.Width);
    return larguras;
}

// A grid column bound to `campo` with a caption and title alignment; the width defaults to
// kLarguraColunaPadrao when the caller gives none.
TColumn ColunaGrade(const std::string& campo, const std::string& titulo, TAlignment alinhamento = taLeftJustify,
                   int largura = kLarguraColunaPadrao) {
    TColumn coluna;
    coluna.FieldName = campo;
    coluna.Title.Caption = titulo;
    coluna.Title.Alignment = alinhamento;
    coluna.Width = largura;
    return coluna;
}

// The cases pin FitColumns' pixel shaving against a band width: columns wider than the current
// limit lose one pixel per pass until the visible total fits, and hidden columns are never
// touched.
TEST(FitColumnsTest, WideColumnsLoseAPixelPerPassUntilTheGridFits) {
    struct Caso {
        std::vector<std::pair<int, bool>> colunas;
        int banda;
        std::vector<int> esperado;
    };
    // Worked numbers: 400+300+100 = 800 against 740 leaves 60 over, one pixel from each of the
    // three columns per pass, 20 passes. For 25×3 against 10, 65 over: 21 full passes leave 4,4,4,
    // and the last 2 pixels come off the first two columns, giving 3,3,4. With hidden columns, the
    // visible 300+100 must lose 100, 50 each. In the 40,30,20 case the 20 column is untouched
    // while the other two come down to it.
    const Caso casos[] = {
        {{{400, true}, {300, true}, {100, true}}, 740, {380, 280, 80}},  // all above the limit: 20 passes
        {{{40, true}, {30, true}, {20, true}}, 60, {20, 20, 20}},        // the limit drops after idle passes
        {{{25, true}, {25, true}, {25, true}}, 10, {3, 3, 4}},           // the excess ends mid-pass
        {{{200, true}, {300, true}}, 740, {200, 300}},                   // fits already
        {{{200, true}, {300, true}}, 500, {200, 300}},                   // fits exactly
        {{{50, true}, {50, true}, {50, true}}, 3, {50, 50, 50}},         // band no wider than the columns count
        {{{400, false}, {300, true}, {100, false}, {100, true}}, 300, {400, 250, 100, 50}},  // hidden ones kept
    };
    // `caso.banda` is streamed into each failure so the failing case can be told apart.
    for (const Caso& caso : casos) {
        const auto grade = Grade(caso.colunas);
        TDataReport::FitColumns(*grade, caso.banda);
        EXPECT_EQ(Larguras(*grade), caso.esperado) << caso.banda;
    }
}

// With DefineAutoAjuste, SetWidth shares the new width among the visible columns in proportion,
// within a minimum of 20 and a maximum of 300. Without it the widths stay as they were.
TEST(FitColumnsTest, AnAutoSizingGridSharesItsWidthWithinTheLimits) {
    struct Caso {
        std::vector<std::pair<int, bool>> colunas;
        int largura;
        std::vector<int> esperado;
    };
    // First case: 1064 shared into 740 gives floors 278,69,55,55,55,58,166 = 736. The 4 missing
    // pixels go to the largest fractions, .917 and the three .639, so 166→167 and 55→56, while 69
    // (.549) stays. Second case: 400 would get 433.6 and is capped at 300. 240 then gets 323.8 of
    // the remaining 680 and is capped too. The last 380 goes to 100,80,84 as 144,115,121.
    const Caso casos[] = {
        // In proportion, whole pixels adding up to the width (the largest fractions round up).
        {{{400, true}, {100, true}, {80, true}, {80, true}, {80, true}, {84, true}, {240, true}}, 740,
         {278, 69, 56, 56, 56, 58, 167}},
        // Columns over the maximum take it, and the rest is shared again.
        {{{400, true}, {100, true}, {80, true}, {84, true}, {240, true}}, 980, {300, 144, 115, 121, 300}},
        {{{10, true}, {1000, false}, {10, true}}, 100, {50, 1000, 50}},  // hidden columns keep their width
        {{{64, true}, {64, true}, {64, true}}, 30, {20, 20, 20}},        // never below the minimum
        {{{64, true}, {64, true}}, 2000, {300, 300}},                    // nor above the maximum
    };
    for (const Caso& caso : casos) {
        const auto grade = Grade(caso.colunas);
        // Auto-sizing must be switched on before SetWidth; it is SetWidth that triggers the
        // resharing checked here.
        grade->DefineAutoAjuste();
        grade->SetWidth(caso.largura);
        EXPECT_EQ(Larguras(*grade), caso.esperado) << caso.largura;
    }
    // The control case: the same kind of grid without DefineAutoAjuste, squeezed to 100, keeps 400
    // and 100.
    const auto semAjuste = Grade({{400, true}, {100, true}});
    semAjuste->SetWidth(100);
    EXPECT_EQ(Larguras(*semAjuste), (std::vector<int>{400, 100}));  // a plain grid keeps its widths
}

// Fixture for the grid reports. SetUp loads the shared registration rows, and each test adds its
// own rows, points a module's output at `pasta` and reads the PDF back.
class GradeTest : public ReportFixture {
protected:
    void SetUp() override {
        // Each statement from fechamento::Cadastros runs on its own, before any test inserts rows
        // that refer to those records.
        for (const std::string& sql : fechamento::Cadastros()) Executa({sql});
        // The trailing slash matters: callers append bare file names such as "grade" to `pasta`.
        pasta = (install.Root() / "Grade").string() + "/";
    }

    // Two accounts to pay of 1.000,00 and 234,56; one of them paid in part.
    void ContasPagar() {
        // The second account gets a 34,56 expense against it, so the paid column has one nonzero
        // value and the totals read 1.234,56 and 34,56.
        Executa({"INSERT INTO FINANCEIRO_CTA_PAGAR (ID_CTAPAGAR, ID_EMITENTE, DESCRICAO, IDENTIFICACAO, EMISSAO, "
                 "VENCIMENTO, VALOR, TP_DOCUMENTO, NR_DOCUMENTO) VALUES (1, 1, 'ALUGUEL DA LOJA', 'ALG-03', "
                 "'2024-03-01', '2024-03-10', 1000.00, 'NF', '123')",
                 "INSERT INTO FINANCEIRO_CTA_PAGAR (ID_CTAPAGAR, ID_EMITENTE, DESCRICAO, IDENTIFICACAO, EMISSAO, "
                 "VENCIMENTO, VALOR) VALUES (2, 1, 'ENERGIA ELÉTRICA', 'LUZ-03', '2024-03-01', '2024-03-15', 234.56)",
                 "INSERT INTO FINANCEIRO_DESPESAS (ID_DESPESA, ID_EMITENTE, ID_CTAPAGAR, DATAHORA, VALOR) VALUES "
                 "(1, 1, 2, '2024-03-12 10:00:00', 34.56)"});
    }

    // Sets the report's identifier before running its query and names the output file. EXPECT
    // rather than ASSERT lets the caller go on and fail at GeraRelatorio with its own message.
    std::unique_ptr<TDataReport> Consultado(int id) {
        auto modulo = Modulo();
        modulo->SetIdentificador(id);
        modulo->Arquivo = pasta + "grade";
        EXPECT_TRUE(modulo->ExecutaConsulta(id));
        return modulo;
    }

    // The prepared items of the first page whose object's name starts with `prefixo`,
    // from left to right.
    static std::vector<const report::PreparedItem*> Itens(const report::Report& relatorio, const std::string& prefixo) {
        // `at(0)` throws if the report prepared no page; `rfind(prefixo, 0) == 0` is a starts-with
        // test.
        std::vector<const report::PreparedItem*> itens;
        for (const report::PreparedItem& item : relatorio.Pages().at(0).items)
            if (item.object->name.rfind(prefixo, 0) == 0) itens.push_back(&item);
        // Sorted by top and then by left. The sort is stable, so items at the same spot keep the
        // engine's order.
        std::stable_sort(itens.begin(), itens.end(),
                         [](const auto* a, const auto* b) { return a->rect.top < b->rect.top || (a->rect.top == b->rect.top && a->rect.left < b->rect.left); });
        return itens;
    }

    std::string pasta;
};

// Report 12's template grid is 1064 wide. Portrait must fit it into a 740 band and landscape into
// 980, and the log, the headings' layout and the PDF page size are checked for each orientation.
TEST_F(GradeTest, Report12HasTheGridsCaptionsInOrderWithinTheBandInBothOrientations) {
    ContasPagar();
    const std::vector<std::string> titulos = {"Descrição",      "Identificação", "Vencimento", "Valor original",
                                              "Valor Pago",     "Data do pagto.", "Documento"};
    struct Caso {
        int orientacao;
        int banda;
        std::string tamanho;
    };
    // Page sizes are A4 in points, width first, so landscape swaps the two numbers.
    for (const Caso& caso : {Caso{0, 740, "595.276 x 841.89"}, Caso{1, 980, "841.89 x 595.276"}}) {
        auto modulo = Consultado(12);
        modulo->Orientacao = caso.orientacao;
        // MarcaLog sets the point from which EsperaLinhas and LogNovo read, so only this
        // generation's lines are matched.
        MarcaLog();
        report::Report* relatorio = nullptr;
        ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
        // The log lines are expected in this order: fitting reports the template's total of 1064
        // and the band of this orientation, and preparing the fields reports VLR_CONTA with data
        // type 37.
        EsperaLinhas({"PreparaGridDados:", "FixColumnsWidth:", "-TotalWidthColumns(FJvDBGrid)1 = 1064;",
                      "-FBandWidth = " + std::to_string(caso.banda) + ";", "FixColumnsWidth;", "PreparaColumns = OK;",
                      "PreparaFields:", "VLR_CONTA", "DataType: 37", "PreparaFields = OK;", "PreparaGridDados = OK;"});

        const auto cabecalhos = Itens(*relatorio, "MemoTitulo");
        ASSERT_EQ(cabecalhos.size(), titulos.size());
        double direita = 0;
        for (std::size_t i = 0; i < titulos.size(); ++i) {
            EXPECT_EQ(cabecalhos[i]->text, titulos[i]);
            // Each heading starts no further left than the previous one's right edge, which allows
            // a 1e-6 rounding error, so headings never overlap and keep the grid's column order.
            EXPECT_GE(cabecalhos[i]->rect.left, direita - 1e-6);  // side by side, in the grid's order
            direita = cabecalhos[i]->rect.Right();
        }
        // The columns fill the page between its margins, whatever the grid's band.
        const report::PageSetup& pagina = relatorio->design.page;
        // The last heading's right edge lands on the right margin in both orientations, even
        // though the bands differ.
        EXPECT_NEAR(direita, pagina.Size().width - pagina.marginRight, 1e-6);
        // After FitColumns the template grid itself no longer exceeds the band.
        EXPECT_LE(TDataReport::TotalWidthColumns(*modulo->ClientDBGrid), caso.banda);

        // Every page of the PDF, not just the first, must have this orientation's size.
        for (const std::string& pagina : testsupport::PdfPageSizes(modulo->Arquivo)) EXPECT_EQ(pagina, caso.tamanho);
        const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
        EXPECT_TRUE(Tem(texto, "012 - Resumo de contas à pagar")) << texto;
        EXPECT_TRUE(Tem(texto, "ALUGUEL DA LOJA")) << texto;
        EXPECT_TRUE(Tem(texto, "10/03/2024")) << texto;
    }
}

// The 1000,00 and 234,56 rows must print once each, as amounts in reais. The group footer and the
// report footer both total them, and each footer band has one cell per grid column.
TEST_F(GradeTest, DataCellsPrintOnceAndEachFooterTotalsTheAmounts) {
    ContasPagar();
    auto modulo = Consultado(12);
    report::Report* relatorio = nullptr;
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF));
    const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
    // Rows as amounts, once each; the group's and the report's totals both read 1.234,56.
    EXPECT_EQ(Ocorrencias(texto, "R$ 1.000,00"), 1) << texto;
    EXPECT_EQ(Ocorrencias(texto, "R$ 234,56"), 1) << texto;
    EXPECT_EQ(Ocorrencias(texto, "ALUGUEL DA LOJA"), 1) << texto;
    // Two hits: the group's total and the report's, and neither carries "R$" in a way that changes
    // the count.
    EXPECT_EQ(Ocorrencias(texto, "1.234,56"), 2) << texto;
    EXPECT_EQ(Ocorrencias(texto, "R$ 34,56"), 1) << texto;  // paid
    // The regex ties each 1.234,56 total to the paid total 34,56 that follows it in the text, so
    // both footers carry both sums side by side.
    const std::regex totais(R"(1\.234,56\s+34,56)");
    EXPECT_EQ(std::distance(std::sregex_iterator(texto.begin(), texto.end(), totais), std::sregex_iterator()), 2) << texto;

    const report::Design& design = relatorio->design;
    // Seven objects per band, one for each of the seven grid columns.
    EXPECT_EQ(design.FindBand("MasterData")->objects.size(), 7u);
    EXPECT_EQ(design.FindBand("GroupFooter")->objects.size(), 7u);
    EXPECT_EQ(design.FindBand("ftMaster")->objects.size(), 7u);
}

// Each SQL type maps to the code CodigoTipoCampo returns and to a data cell kind, and only some
// types get a SUM in the report footer. SMALLINT becomes a check box and the numeric types are
// summed.
TEST_F(GradeTest, FieldTypesGiveTheirCodesAndCells) {
    Executa({"CREATE TABLE TIPOS (INTEIRO INTEGER, PEQUENO SMALLINT, GRANDE BIGINT, VALOR NUMERIC(15,2), "
             "TAXA DOUBLE PRECISION, QTD DECIMAL(9,0), NOME VARCHAR(20), DIA DATE, HORA TIME, MOMENTO TIMESTAMP, "
             "FLAG BOOLEAN, TEXTO BLOB SUB_TYPE TEXT, DADOS BLOB SUB_TYPE 0)"});
    // The second row fills the date, time and blob columns with NULL, so empty cells sit next to
    // filled ones. PEQUENO is 1 then 0, so the two check boxes differ.
    Executa({"INSERT INTO TIPOS VALUES (7, 1, 9000000000, 1234.56, 0.5, 3, 'Ação', '2024-03-10', '10:20:30', "
             "'2024-03-10 10:20:30', TRUE, 'memo', x'00')",
             "INSERT INTO TIPOS VALUES (8, 0, 1, 0, 0.25, 4, 'B', NULL, NULL, NULL, FALSE, NULL, NULL)"});
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    ASSERT_TRUE(Consulta(modulo->cdsRelatorio01, modulo->QryRelatorio01, "SELECT * FROM TIPOS"));
    struct Caso {
        std::string campo;
        int codigo;
        report::ObjectKind celula;
        bool soma;
    };
    // The cases follow the table's column order, since they are matched to FieldDefs by index.
    const Caso casos[] = {
        {"INTEIRO", 3, report::ObjectKind::Text, false},      {"PEQUENO", 2, report::ObjectKind::CheckBox, false},
        {"GRANDE", 25, report::ObjectKind::Text, false},      {"VALOR", 37, report::ObjectKind::Text, true},
        {"TAXA", 6, report::ObjectKind::Text, true},          {"QTD", 37, report::ObjectKind::Text, true},
        {"NOME", 1, report::ObjectKind::Text, false},         {"DIA", 9, report::ObjectKind::Text, false},
        {"HORA", 10, report::ObjectKind::Text, false},        {"MOMENTO", 36, report::ObjectKind::Text, false},
        {"FLAG", 5, report::ObjectKind::Text, false},         {"TEXTO", 16, report::ObjectKind::Text, false},
        {"DADOS", 15, report::ObjectKind::Text, false},
    };
    const auto& defs = modulo->cdsRelatorio01.FieldDefs();
    ASSERT_EQ(defs.size(), std::size(casos));
    TDBGrid grade(nullptr, "GradeTipos");
    grade.DataSource = &modulo->dscRelatorio01;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        // The codes are what CodigoTipoCampo returns for each field definition; the log's
        // "DataType:" lines below must agree with them.
        EXPECT_EQ(TDataReport::CodigoTipoCampo(defs[i]), casos[i].codigo) << casos[i].campo;
        TColumn coluna;
        coluna.FieldName = casos[i].campo;
        coluna.Width = 40;
        coluna.Title.Caption = casos[i].campo;
        grade.Columns.push_back(coluna);
    }
    // ClientDBGrid is a raw pointer to the stack grid, which must stay alive until GeraRelatorio
    // returns.
    modulo->ClientDBGrid = &grade;
    modulo->Arquivo = pasta + "tipos";
    MarcaLog();
    report::Report* relatorio = nullptr;
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
    EsperaLinhas({"PEQUENO", "DataType: 2", "GRANDE", "DataType: 25", "VALOR", "DataType: 37", "TAXA", "DataType: 6"});

    const report::Band& dados = *relatorio->design.FindBand("MasterData");
    const report::Band& total = *relatorio->design.FindBand("ftMaster");
    ASSERT_EQ(dados.objects.size(), std::size(casos));
    // Data cells and footer cells are matched to the grid's columns by index. Every data cell
    // shows its field, and only summed fields get a footer formula with two decimal places.
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(dados.objects[i].kind, casos[i].celula) << casos[i].campo;
        EXPECT_EQ(dados.objects[i].text, "[<Dataset01.\"" + casos[i].campo + "\">]");
        EXPECT_EQ(total.objects[i].text, casos[i].soma ? "[SUM(<Dataset01.\"" + casos[i].campo + "\">, MasterData) #n%2,2n]" : "")
            << casos[i].campo;
    }
    // One check box per row, sorted top to bottom: the row with 1 is checked and the row with 0 is
    // not.
    const auto marcas = Itens(*relatorio, "CheckBox");
    ASSERT_EQ(marcas.size(), 2u);
    EXPECT_TRUE(marcas[0]->checked);
    EXPECT_FALSE(marcas[1]->checked);
    const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
    // 0.5 + 0.25 from the DOUBLE PRECISION column, summed and printed with a decimal comma.
    EXPECT_TRUE(Tem(texto, "0,75")) << texto;  // the floating column's total
}

// The schema's quantities (NUMERIC(15,4)) and unit prices print as the numbers they are,
// grouped, with two places at least and more only where the value has them; only its
// amounts (two places) in reais.
TEST_F(GradeTest, QuantitiesPrintAsNumbersAndOnlyAmountsInReais) {
    // Three-decimal quantities and prices must print unrounded, in groups and with at least two
    // places. Only VL_TOTALITEM is an amount in reais.
    const std::string item = "INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, CFOP, QUANTIDADE, VL_UNITARIO, "
                             "VL_TOTALITEM) VALUES ";
    Executa({item + "(1, 1, 5102, 0.375, 5.899, 2.21)", item + "(2, 1, 5102, 1, 12.5, 12.5)",
             item + "(3, 1, 5102, 2, 1999, 3998)", item + "(4, 1, 5102, 1250, 88888.88, 111111100)"});
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    ASSERT_TRUE(Consulta(modulo->cdsRelatorio01, modulo->QryRelatorio01,
                         "SELECT ID_OPERITEM, QUANTIDADE, VL_UNITARIO, VL_TOTALITEM FROM OPERACAO_ITEM"));
    TDBGrid grade(nullptr, "GradeItens");
    grade.DataSource = &modulo->dscRelatorio01;
    for (const char* campo : {"ID_OPERITEM", "QUANTIDADE", "VL_UNITARIO", "VL_TOTALITEM"})
        grade.Columns.push_back(ColunaGrade(campo, campo, taLeftJustify, 120));
    modulo->ClientDBGrid = &grade;
    modulo->Arquivo = pasta + "itens";
    report::Report* relatorio = nullptr;
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
    testsupport::KeepPages(modulo->Arquivo, "report0-quantidades");
    const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
    EXPECT_TRUE(Tem(texto, "0,375")) << texto;
    EXPECT_TRUE(Tem(texto, "5,899")) << texto;
    EXPECT_TRUE(Tem(texto, "R$ 2,21")) << texto;
    // 0.375 must not be rounded to 0,38 or shown in reais, and 5.899 must not become R$ 5,9.
    EXPECT_FALSE(Tem(texto, "R$ 0,38")) << texto;
    EXPECT_FALSE(Tem(texto, "R$ 5,9")) << texto;
    // Exact drawn words: 1 prints as "1,00", 12.5 as "12,50" and 1250 as "1.250,00", so the
    // shorter forms in the next loop must not appear.
    const auto desenhadas = Desenhadas(modulo->Arquivo, 1);
    for (const char* valor : {"0,375", "1,00", "1.250,00", "5,899", "12,50", "1.999,00", "88.888,88", "111.111.100,00"})
        EXPECT_TRUE(Contem(desenhadas, valor)) << valor;
    for (const char* nu : {"12,5", "1999", "88888,88", "1250"}) EXPECT_FALSE(Contem(desenhadas, nu)) << nu;
}

// The grid names APELIDO, which the query does not select. Preparing the fields logs the missing
// field and stops, so the report action never runs and no PDF is written.
TEST_F(GradeTest, AColumnMissingFromTheDatasetFailsTheReport) {
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    ASSERT_TRUE(Consulta(modulo->cdsRelatorio01, modulo->QryRelatorio01, "SELECT ID_PESSOA, XNOME FROM PESSOAS"));
    TDBGrid grade(nullptr, "GradeGeral");
    grade.DataSource = &modulo->dscRelatorio01;
    for (const char* campo : {"ID_PESSOA", "APELIDO", "XNOME"}) grade.Columns.push_back(ColunaGrade(campo, campo));
    modulo->ClientDBGrid = &grade;
    modulo->Arquivo = pasta + "geral";
    MarcaLog();
    report::Report* relatorio = nullptr;
    // The failure arrives as a false return value, not an exception.
    EXPECT_FALSE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF));
    EsperaLinhas({"PreparaFields:", "ID_PESSOA", "DataType: 3", "APELIDO", "=Erro: Campo não encontrado: Dataset01.\"APELIDO\";",
                  "PreparaFields;", "PreparaGridDados;", "-\"PreparaGridDados\" não executado;", "--"});
    // "AcaoRelatorio:" is never logged, so the report action was not reached.
    EXPECT_FALSE(Tem(LogNovo(), "AcaoRelatorio:"));
    EXPECT_FALSE(fs::exists(pasta + "geral.pdf"));
}

// With no ClientDBGrid, identifier 0 cannot lay out anything: PreparaGridDados logs that no grid
// was given and the generation fails.
TEST_F(GradeTest, TheGeneralReportNeedsAGridFromItsCaller) {
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    EXPECT_EQ(modulo->ClientDBGrid, nullptr);
    MarcaLog();
    report::Report* relatorio = nullptr;
    EXPECT_FALSE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF));
    EsperaLinhas({"PreparaGridDados:", "=Grid não informado;", "PreparaGridDados;", "-\"PreparaGridDados\" não executado;"});
}

// Two receivables of 500,00 due in different months are grouped. Reports 11 and 13 must each show
// a heading of their own template and the right totals.
TEST_F(GradeTest, ReportsElevenAndThirteenLayOutTheirTemplatesAndGroupByDueDate) {
    Executa({"INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_EMITENTE, ID_PESSOA, DESCRICAO, IDENTIFICACAO, "
             "VENCIMENTO, VALOR) VALUES (1, 1, 2, 'VENDA A PRAZO', 'VND-1', '2024-03-10', 500.00)",
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_EMITENTE, ID_PESSOA, DESCRICAO, IDENTIFICACAO, "
             "VENCIMENTO, VALOR) VALUES (2, 1, 2, 'VENDA A PRAZO', 'VND-2', '2024-04-10', 500.00)"});
    // Each report is identified by a heading that only its template has.
    for (const auto& [id, titulo] : {std::pair{11, "Tipo de conta à prazo"}, std::pair{13, "Valor Recebido"}}) {
        auto modulo = Consultado(id);
        modulo->Grupo01Agrupar = true;
        report::Report* relatorio = nullptr;
        ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << id;
        const auto cabecalhos = Itens(*relatorio, "MemoTitulo");
        EXPECT_TRUE(std::any_of(cabecalhos.begin(), cabecalhos.end(), [&](const auto* item) { return item->text == titulo; }));
        const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
        EXPECT_EQ(Ocorrencias(texto, "VENDA A PRAZO"), 2) << texto;
        // One group per due date: each amount column of 500,00 a row gives a total of
        // 500,00 in each of the two groups and one of 1.000,00 for the report.
        const int colunas = Ocorrencias(texto, "R$ 500,00") / 2;
        EXPECT_GE(colunas, 1) << texto;
        // Bare "500,00" beyond the R$ ones are the group totals, one per group and column.
        // "1.000,00" is the report total, once per column.
        EXPECT_EQ(Ocorrencias(texto, "500,00") - Ocorrencias(texto, "R$ 500,00"), 2 * colunas) << texto;
        EXPECT_EQ(Ocorrencias(texto, "1.000,00"), colunas) << texto;
    }
}

// The column titles stand on every page: over the zero totals of a report without rows,
// and again at the top of each page a group continues on.
TEST_F(GradeTest, ColumnTitlesOnEveryPageAlsoWithoutRows) {
    // Report 12 runs first with no payable rows at all: the titles must still be drawn, over 0,00
    // totals.
    const std::vector<std::string> titulos = {"Descrição", "Identificação", "Vencimento", "Documento"};
    auto vazio = Consultado(12);
    report::Report* relatorio = nullptr;
    ASSERT_TRUE(vazio->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
    testsupport::KeepPages(vazio->Arquivo, "report12-vazio");
    auto desenhadas = Desenhadas(vazio->Arquivo, 1);
    for (const std::string& titulo : titulos) EXPECT_TRUE(Contem(desenhadas, titulo)) << "no rows: " << titulo;
    EXPECT_TRUE(Contem(desenhadas, "0,00"));

    // Ninety accounts due on one day: one group over two pages.
    Executa({"EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 90) DO BEGIN "
             "INSERT INTO FINANCEIRO_CTA_PAGAR (ID_CTAPAGAR, ID_EMITENTE, DESCRICAO, IDENTIFICACAO, EMISSAO, VENCIMENTO, "
             "VALOR) VALUES (:i, 1, 'PARCELA ' || :i, 'P-' || :i, '2024-03-01', '2024-03-10', 100); i = i + 1; END END"});
    // Ninety rows of 100 due on one day form one group that runs over two or more pages. Every
    // page must draw all four titles, and the last page both totals, 90 × 100 = 9.000,00.
    auto modulo = Consultado(12);
    modulo->Grupo01Agrupar = true;
    modulo->Grupo01Campo = "VENCIMENTO";
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
    testsupport::KeepPages(modulo->Arquivo, "report12-paginas");
    ASSERT_GE(relatorio->PageCount(), 2);
    for (int pagina = 1; pagina <= relatorio->PageCount(); ++pagina) {
        desenhadas = Desenhadas(modulo->Arquivo, pagina);
        for (const std::string& titulo : titulos) EXPECT_TRUE(Contem(desenhadas, titulo)) << "page " << pagina << ": " << titulo;
    }
    // The last page's drawn text holds the group footer and the report footer.
    const std::string texto = testsupport::PdfDrawnPages(modulo->Arquivo).back();
    EXPECT_EQ(Ocorrencias(texto, "9.000,00"), 2) << texto;  // the group's total and the report's
}

// ---- The printed page: every value whole, inside its own column ----

// What the page draws of each cell of the grid's columns, checked against where the
// engine put the cell: every word drawn lies inside the cell whose middle it is in, a gap
// away from its edges (nothing clipped, nothing running into the next column); the words
// of titles, numbers, dates and totals are all there, whole, and a text is whole or its
// beginning ending in "…".
void ConfereCelulas(const fs::path& pdf, const report::Report& relatorio, const std::string& caso) {
    // The tolerance applies on both sides of a cell: a word must start at least kFolga inside the
    // left edge and end kFolga before the right edge.
    constexpr double kFolga = 0.3;  // mm: what the text layer's boxes may differ by
    const auto& paginas = relatorio.Pages();
    for (std::size_t p = 0; p < paginas.size(); ++p) {
        // The PDF's pages are 1-based while `paginas` is 0-based, so engine page p is read back as
        // PDF page p+1.
        const auto palavras = testsupport::PdfDrawnWords(pdf, static_cast<int>(p) + 1);
        for (const report::PreparedItem& item : paginas[p].items) {
            const std::string& nome = item.object->name;
            // Only the grid's cells are checked: titles, data cells, footer totals and the group
            // caption. Cells with empty text are skipped.
            const bool grade = nome.rfind("MemoTitulo", 0) == 0 || nome.rfind("MemoDados", 0) == 0 ||
                               nome.rfind("SysMemoTotal", 0) == 0 || nome == "MemoGroup";
            if (!grade || item.text.empty()) continue;
            const report::Rect& r = item.rect;
            std::vector<std::string> vistas;
            for (const auto& palavra : palavras) {
                // A word belongs to the cell that holds its centre, so a word spilling into the
                // next column still counts for its own cell and fails the edge checks.
                const double meioX = (palavra.left + palavra.right) / 2, meioY = (palavra.top + palavra.bottom) / 2;
                if (meioX < r.left || meioX > r.Right() || meioY < r.top || meioY > r.Bottom()) continue;
                vistas.push_back(palavra.text);
                EXPECT_GE(palavra.left, r.left + kFolga) << caso << " p" << p + 1 << " " << nome << " \"" << item.text
                                                         << "\": \"" << palavra.text << "\" starts outside its column";
                EXPECT_LE(palavra.right, r.Right() - kFolga) << caso << " p" << p + 1 << " " << nome << " \"" << item.text
                                                             << "\": \"" << palavra.text << "\" runs past its column";
            }
            // Titles, numbers, dates and totals show every word whole; a title's word may
            // break across two lines, with a hyphen (U+2010) drawn at the break.
            const bool titulo = nome.rfind("MemoTitulo", 0) == 0;
            // Titles, totals and data cells not aligned left must show every word whole.
            // Left-aligned data and the group caption may instead be cut with an ellipsis.
            const bool inteiro = titulo || nome.rfind("SysMemoTotal", 0) == 0 ||
                                 (nome.rfind("MemoDados", 0) == 0 && item.object->style.halign != report::HAlign::Left);
            std::vector<std::string> lidas = vistas;
            const std::string hifen = "‐";
            // A title word ending in the hyphen is joined with the next drawn word. "movimen‐"
            // followed by "tação" adds "movimentação", so a title broken inside a word still
            // passes the whole-word check.
            for (std::size_t i = 0; titulo && i + 1 < vistas.size(); ++i)
                if (vistas[i].size() > hifen.size() && vistas[i].ends_with(hifen))
                    lidas.push_back(vistas[i].substr(0, vistas[i].size() - hifen.size()) + vistas[i + 1]);
            std::istringstream texto(item.text);
            std::string esperado, visto;
            // The expected text is the item's words joined by single spaces, so line breaks and
            // repeated spaces in the cell's text do not count as differences.
            for (std::string palavra; texto >> palavra;) {
                esperado += (esperado.empty() ? "" : " ") + palavra;
                if (inteiro) {
                    EXPECT_TRUE(std::find(lidas.begin(), lidas.end(), palavra) != lidas.end())
                        << caso << " p" << p + 1 << " " << nome << ": \"" << palavra << "\" of \"" << item.text
                        << "\" not printed whole";
                }
            }
            for (const std::string& palavra : vistas) visto += (visto.empty() ? "" : " ") + palavra;
            // A cell that may be cut must either read exactly as expected or be an ellipsis after
            // a non-empty beginning of the text. "COMERCIALIZAÇÃO DE MAT…" passes for
            // "COMERCIALIZAÇÃO DE MATERIAIS …", and a lone "…" fails. Lengths here are in bytes.
            if (!inteiro && visto != esperado) {
                const std::string reticencias = "…";
                const bool cortado = visto.size() > reticencias.size() &&
                                     visto.compare(visto.size() - reticencias.size(), reticencias.size(), reticencias) == 0 &&
                                     esperado.rfind(visto.substr(0, visto.size() - reticencias.size()), 0) == 0;
                EXPECT_TRUE(cortado) << caso << " p" << p + 1 << " " << nome << ": \"" << visto << "\" for \"" << esperado << "\"";
            }
        }
    }
}

// Whether a text was cut with an ellipsis somewhere on the page.
bool TemReticencias(const fs::path& pdf, int pagina) {
    // Any drawn word containing the ellipsis counts, wherever it sits on the page.
    for (const std::string& palavra : Desenhadas(pdf, pagina))
        if (palavra.find("…") != std::string::npos) return true;
    return false;
}

// A grid for the general report over the accounts to pay, columns as the caller left them.
std::unique_ptr<TDBGrid> GradeGeral(TDataReport& modulo) {
    // Captions come from the column definitions of the GridFinCtasPagar template, and a field with
    // no caption there is titled with its own name.
    const TDataGrid modelos;
    auto grade = std::make_unique<TDBGrid>(nullptr, "GradeGeral");
    grade->DataSource = &modulo.dscRelatorio01;
    // Texts are aligned left, dates centred and amounts right. Right and centre alignment make
    // ConfereCelulas require those values whole.
    const std::pair<const char*, TAlignment> campos[] = {
        {"NOME", taLeftJustify},         {"CNPJCPF", taLeftJustify},      {"DESCRICAO", taLeftJustify},
        {"FMAPGTO", taLeftJustify},      {"EMISSAO", taCenter},           {"VENCIMENTO", taCenter},
        {"VLR_CONTA", taRightJustify},   {"VLR_PAGO", taRightJustify},    {"DATA_PAGAMENTO", taCenter},
        {"VLR_PAGAR", taRightJustify}};
    for (const auto& [campo, alinhamento] : campos) {
        const std::string titulo = TDataGrid::CaptionForField(*modelos.GridByName("GridFinCtasPagar"), campo);
        grade->Columns.push_back(ColunaGrade(campo, titulo.empty() ? campo : titulo, alinhamento));
    }
    return grade;
}

class PaginaGradeTest : public GradeTest {
protected:
    // The accounts of a run that found the faults: seven-digit amounts, long names and
    // descriptions that must be cut, in two due dates.
    void ContasDeVulto() {
        // Person 3's long name, the long description and seven-digit amounts overflow the columns,
        // and the two due dates give two groups.
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (3, 'Irmãos Ribeiro Comércio de Materiais de "
                   "Construção Ltda', '00604207806')",
                   "INSERT INTO FINANCEIRO_FORMAS_PAGAMENTO (ID_FMAPGTO, DESCRICAO) VALUES (1, 'Boleto bancário registrado')"});
        // Each entry carries its table name plus its key column and the opening parenthesis, so
        // one statement text serves both tables and the column list continues after it.
        for (const char* tabela : {"FINANCEIRO_CTA_PAGAR (ID_CTAPAGAR", "FINANCEIRO_CTA_RECEBER (ID_CTARECEBER"}) {
            const std::string insere = std::string("INSERT INTO ") + tabela +
                                       ", ID_EMITENTE, ID_PESSOA, DESCRICAO, IDENTIFICACAO, PARCELA, EMISSAO, VENCIMENTO, "
                                       "ID_FMAPGTO, VALOR, TP_DOCUMENTO, NR_DOCUMENTO) VALUES ";
            // Rows 21 and 22 are due on 01/11 and 30/11. Row 23, of 0,01, belongs to person 2 and
            // has one-letter texts.
            Executa({insere + "(21, 1, 3, 'COMERCIALIZAÇÃO DE MATERIAIS DE CONSTRUÇÃO CONFORME CONTRATO 1102/2024', "
                                "'006.042.078-06', '001/012', '2024-11-01', '2024-11-01', 1, 1234567.89, 'NF', '1102')",
                       insere + "(22, 1, 3, 'SERVIÇOS DE TERRAPLANAGEM', 'NF 1103', '002/012', '2024-11-01', '2024-11-30', "
                                "1, 999999.99, 'NF', '1103')",
                       insere + "(23, 1, 2, 'TAXA', 'T', '1', '2024-11-01', '2024-11-30', 1, 0.01, 'NF', '1')"});
        }
        // Account 21 is settled in full on both sides, so the paid and received columns carry
        // seven-digit values too.
        Executa({"INSERT INTO FINANCEIRO_DESPESAS (ID_DESPESA, ID_EMITENTE, ID_CTAPAGAR, DATAHORA, VALOR) VALUES "
                   "(21, 1, 21, '2024-11-21 10:00:00', 1234567.89)",
                   "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_EMITENTE, ID_CTARECEBER, DATAHORA, VALOR) VALUES "
                   "(21, 1, 21, '2024-11-21 10:00:00', 1234567.89)"});
    }
};

// Reports 0, 11, 12 and 13 are generated in portrait and landscape over the large accounts. Every
// cell must be whole inside its column, the long description is cut in portrait, and the page
// number and the header rule reach the right margin.
TEST_F(PaginaGradeTest, EveryPrintedValueIsWholeInsideItsColumnInBothOrientations) {
    ContasDeVulto();
    // The general report's grid lives in `geral`, outside the loop body, because the module only
    // holds a raw pointer to it through ClientDBGrid.
    std::unique_ptr<TDBGrid> geral;
    for (const int id : {0, 11, 12, 13})
        for (const int orientacao : {0, 1}) {
            const std::string caso = "report " + std::to_string(id) + (orientacao ? " landscape" : " portrait");
            auto modulo = Modulo();
            modulo->SetIdentificador(id);
            // Identifier 0 has no query or template of its own, so it runs a query on the view and
            // gets a grid from GradeGeral. The other reports run their own query.
            if (id == 0) {
                ASSERT_TRUE(Consulta(modulo->cdsRelatorio01, modulo->QryRelatorio01,
                                     "SELECT * FROM VIEW_GRID_FINANCEIRO_CTA_PAGAR ORDER BY VENCIMENTO"));
                geral = GradeGeral(*modulo);
                modulo->ClientDBGrid = geral.get();
            } else {
                ASSERT_TRUE(modulo->ExecutaConsulta(id)) << caso;
            }
            modulo->Orientacao = orientacao;
            modulo->Grupo01Agrupar = true;
            modulo->Grupo01Campo = "VENCIMENTO";
            // Each id and orientation gets its own file name, so one run's PDF never replaces
            // another's before it is checked.
            modulo->Arquivo = pasta + "grade-" + std::to_string(id) + "-" + std::to_string(orientacao);
            report::Report* relatorio = nullptr;
            ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << caso << LogNovo();
            const fs::path pdf = modulo->Arquivo;
            testsupport::KeepPages(pdf, "report" + std::to_string(id) + (orientacao ? "-paisagem" : "-retrato"));
            ConfereCelulas(pdf, *relatorio, caso);

            std::string texto;
            for (const std::string& pagina : testsupport::PdfPages(pdf)) texto += pagina;
            for (const char* valor : {"1.234.567,89", "999.999,99", "01/11/2024", "30/11/2024"})
                EXPECT_TRUE(Tem(texto, valor)) << caso << ": " << valor;
            if (orientacao == 0) {  // a portrait page has no room for the long description
                EXPECT_TRUE(TemReticencias(pdf, 1)) << caso << ": the long description is cut with an ellipsis";
            }

            // The page's furniture reaches across the page in both orientations.
            const report::PageSetup& pagina = relatorio->design.page;
            // Coordinates below are in the page's own units, and the right margin lies at the page
            // width less marginRight.
            const double direita = pagina.Size().width - pagina.marginRight;
            const auto palavras = testsupport::PdfWords(pdf, 1);
            double maisDireita = 0;
            for (const auto& palavra : palavras) maisDireita = std::max(maisDireita, palavra.right);
            // The rightmost word on page 1, normally the page count, must end within 2 of the
            // margin.
            EXPECT_GT(maisDireita, direita - 2) << caso << ": nothing near the right margin (Página N de M)";
            // The page is rendered in gray, and a spot just left of the right margin at the height
            // of the LinhaCabecalho rule must be dark. The rule's top is offset by the top margin,
            // because its bounds are relative to its band.
            const testsupport::GrayPage cinza = testsupport::RenderGray(pdf, 1, 100);
            const report::ReportObject* linha = relatorio->design.FindObject("LinhaCabecalho");
            ASSERT_NE(linha, nullptr);
            EXPECT_TRUE(cinza.AnyDark(direita - 3, pagina.marginTop + linha->bounds.top - 0.5, 2, 1))
                << caso << ": the header rule stops short of the right margin";
        }
}

// Report 11 gives its values their width before its titles: the short texts of a column
// ("Receber", "001/012", "006.042.078-06") print whole in both orientations while the
// titles wrap between words, and a title wider than its column's values ("Parcelamento"
// over "001/012", an empty column's "movimentação") breaks inside its word. Texts are cut
// only where all the columns' widest values cannot fit (the long description and name).
TEST_F(PaginaGradeTest, ShortTextsPrintWholeWhileTitlesWrapAndEmptyColumnsGiveWay) {
    // Report 11 over the large accounts, in each orientation. The case's short values and dates
    // must be drawn as whole words, the long description cut, and some titles narrower than their
    // text so they wrap or break inside a word.
    ContasDeVulto();
    const struct {
        int orientacao;
        const char* caso;
        std::vector<const char*> inteiras;
    } casos[] = {
        {0, "portrait", {"Receber", "Pagar", "001/012", "002/012", "01/11/2024", "006.042.078-06", "Vencimento"}},
        {1, "landscape", {"Receber", "Pagar", "001/012", "002/012", "01/11/2024", "006.042.078-06", "Boleto", "bancário", "registrado"}},
    };
    // Landscape also has room for "Boleto bancário registrado" whole, so that case lists its words
    // as well.
    for (const auto& [orientacao, caso, inteiras] : casos) {
        auto modulo = Modulo();
        modulo->SetIdentificador(11);
        ASSERT_TRUE(modulo->ExecutaConsulta(11));
        modulo->Orientacao = orientacao;
        modulo->Arquivo = pasta + "prazo-" + std::to_string(orientacao);
        report::Report* relatorio = nullptr;
        ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << caso << LogNovo();
        const fs::path pdf = modulo->Arquivo;
        testsupport::KeepPages(pdf, std::string("report11-valores-") + (orientacao ? "paisagem" : "retrato"));
        ConfereCelulas(pdf, *relatorio, caso);

        const auto desenhadas = Desenhadas(pdf, 1);
        for (const char* inteira : inteiras) EXPECT_TRUE(Contem(desenhadas, inteira)) << caso << ": " << inteira;
        EXPECT_TRUE(TemReticencias(pdf, 1)) << caso << ": the long description is cut";

        // TextWidth measures a text in the item's own style, which makes it comparable with the
        // item's rect width.
        report::MeasureCanvas medida;
        for (const report::PreparedItem* titulo : Itens(*relatorio, "MemoTitulo")) {
            // A title narrower than its own text must have wrapped.
            if (titulo->text == "Tipo de conta à prazo") {
                EXPECT_LT(titulo->rect.width, medida.canvas().TextWidth(titulo->text, titulo->object->style))
                    << caso << ": the title wraps to leave its values room";
            }
            // This column has no values, and its title is narrower than even its longest word, so
            // the word must break. ConfereCelulas accepts the break through the hyphen join.
            if (titulo->text == "Conta de movimentação") {
                EXPECT_LT(titulo->rect.width, medida.canvas().TextWidth("movimentação", titulo->object->style))
                    << caso << ": an empty column gives way to the values, its title breaking inside its word";
            }
        }
        for (const report::PreparedItem* parcela : Itens(*relatorio, "MemoDados")) {
            if (parcela->text != "001/012") continue;
            // The 0.01 tolerance allows for rounding: the Parcelamento column is no wider than the
            // widest "001/012" it shows.
            EXPECT_LE(parcela->rect.width, medida.canvas().TextWidth(parcela->text, parcela->object->style) + 0.01)
                << caso << ": \"Parcelamento\" holds its column no wider than its values";
        }
    }
}

// Twelve columns of amounts and dates do not fit a portrait page at 8 pt: the font
// shrinks until they do, and every value still prints whole.
TEST_F(PaginaGradeTest, TheFontShrinksBeforeAnyValueIsCut) {
    // Twelve right-aligned columns over the payables view cannot fit a portrait page at 8 pt. The
    // log must report a reduced font, every data cell's size must fall in [6, 8), and the values
    // must still print whole.
    ContasDeVulto();
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    ASSERT_TRUE(Consulta(modulo->cdsRelatorio01, modulo->QryRelatorio01, "SELECT * FROM VIEW_GRID_FINANCEIRO_CTA_PAGAR"));
    TDBGrid grade(nullptr, "GradeValores");
    grade.DataSource = &modulo->dscRelatorio01;
    const std::pair<const char*, const char*> campos[] = {
        {"ID_CTAPAGAR", "Código"},          {"EMISSAO", "Emissão"},          {"VENCIMENTO", "Vencimento"},
        {"DATA_PAGAMENTO", "Data do pagto."}, {"VLR_CONTA", "Valor original"}, {"VLR_PREVISTO", "Valor previsto"},
        {"VLR_PAGO", "Valor pago"},         {"VLR_DESCONTO", "Desconto"},    {"VLR_ACRESCIM", "Acréscimo"},
        {"VLR_JUROS", "Juros"},             {"VLR_PAGAR", "Valor a pagar"},  {"CRIADO", "Criado em"}};
    // Right alignment on every column makes ConfereCelulas require every value whole, not cut.
    for (const auto& [campo, titulo] : campos) grade.Columns.push_back(ColunaGrade(campo, titulo, taRightJustify));
    modulo->ClientDBGrid = &grade;
    modulo->Arquivo = pasta + "valores";
    MarcaLog();
    report::Report* relatorio = nullptr;
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
    // Only the start of the message is matched; the amount of reduction that follows it is not
    // checked.
    EsperaLinhas({"-Fonte das colunas reduzida em "});
    const fs::path pdf = modulo->Arquivo;
    testsupport::KeepPages(pdf, "report0-fonte-reduzida");
    ConfereCelulas(pdf, *relatorio, "twelve value columns");
    for (const report::PreparedItem& item : relatorio->Pages().at(0).items)
        if (item.object->name.rfind("MemoDados", 0) == 0) {
            EXPECT_LT(item.object->style.font.size, 8) << item.object->name;
            EXPECT_GE(item.object->style.font.size, 6) << item.object->name;
        }
    const std::string texto = testsupport::PdfPages(pdf).at(0);
    // 2.234.567,89 is the VLR_CONTA total, 1234567.89 + 999999.99 + 0.01, the widest value on the
    // page.
    for (const char* valor : {"1.234.567,89", "999.999,99", "2.234.567,89"}) EXPECT_TRUE(Tem(texto, valor)) << valor;
}

} // namespace
