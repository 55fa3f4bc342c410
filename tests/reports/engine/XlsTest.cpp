// Spreadsheets written by the engine, read back by an independent reader.
#include <gtest/gtest.h>

#include <cmath>

#include "TempFolder.h"
#include "XlsReadBack.h"
#include "reports/engine/Report.h"
#include "reports/engine/Xls.h"

using namespace report;

namespace {

// Builds two product rows with a leading-zero code, accented text with quotes and angle brackets,
// a negative value, a leap day and both check states; the test expects VALOR, with these field
// settings, to read back with the "R$ " currency format.
std::unique_ptr<MemoryDataSource> Produtos() {
    auto source = std::make_unique<MemoryDataSource>(std::vector<FieldInfo>{
        {"CODIGO", FieldKind::Text}, {"NOME", FieldKind::Text}, {"VALOR", FieldKind::Decimal, 2, true},
        {"QTD", FieldKind::Decimal, 3}, {"VALIDADE", FieldKind::Date}, {"ATIVO", FieldKind::Integer}});
    source->AddRow({"00123", "Feijão Carioca", 1234.56, 8.0, platform::EncodeDate(2024, 3, 10), 1});
    source->AddRow({"00124", "Açúcar \"Cristal\" <1kg>", -0.5, 1234.5, platform::EncodeDate(2024, 2, 29), 0});
    return source;
}

// Places the data fields at left edges 0, 20, 80, 110, 135 and 160 mm, so the export gives them
// columns 0 to 5 in that order. The summary's total sits at 80 mm, under Valor, which puts it in
// column 2.
Design Lista() {
    Design design;
    design.name = "Lista";
    Band& cabecalho = design.AddBand("pgHeader", BandKind::PageHeader, 10);
    cabecalho.Add(ObjectKind::Text, "memoTabela", {0, 0, 190, 8}, "Relatório de preços").style.font.bold = true;
    Band& dados = design.AddBand("MasterData", BandKind::MasterData, 5);
    dados.dataSet = "Dataset01";
    dados.Add(ObjectKind::Text, "Codigo", {0, 0, 20, 5}, "[<Dataset01.\"CODIGO\">]");
    dados.Add(ObjectKind::Text, "Nome", {20, 0, 60, 5}, "[<Dataset01.\"NOME\">]");
    dados.Add(ObjectKind::Text, "Valor", {80, 0, 30, 5}, "[<Dataset01.\"VALOR\">]").style.halign = HAlign::Right;
    dados.Add(ObjectKind::Text, "Qtd", {110, 0, 25, 5}, "[<Dataset01.\"QTD\">]").format =
        DisplayFormat::Of(DisplayFormat::Kind::Number, 3);
    dados.Add(ObjectKind::Text, "Validade", {135, 0, 25, 5}, "[<Dataset01.\"VALIDADE\">]");
    dados.Add(ObjectKind::CheckBox, "Ativo", {160, 0, 10, 5}, "[<Dataset01.\"ATIVO\">]");
    design.AddBand("Total", BandKind::Summary, 6)
        .Add(ObjectKind::SystemText, "Soma", {80, 0, 30, 5}, "[SUM(<Dataset01.\"VALOR\">) #n%2,2n]");
    return design;
}

TEST(XlsTest, APreparedReportReadsBackWithItsTextsNumbersDatesAndLayout) {
    testsupport::TempFolder pasta;
    auto produtos = Produtos();
    Report relatorio;
    relatorio.design = Lista();
    relatorio.SetDataSet("Dataset01", *produtos);
    // Prepare must run before ExportXls; the last test shows that an unprepared report is refused.
    relatorio.Prepare();
    const auto arquivo = pasta.path() / "precos.xls";
    // The sheet name given here reads back as "Preços março2024", without the colon and the slash.
    relatorio.ExportXls(arquivo.string(), "Preços: março/2024");

    const testsupport::XlsBook livro = testsupport::ReadXls(arquivo);
    EXPECT_EQ(livro.sheets, (std::vector<std::string>{"Preços março2024"}));
    // Rows are located by their text instead of fixed indexes, so the checks do not depend on how
    // many rows the header band takes.
    const auto [linhaTitulo, colunaTitulo] = livro.Find("Relatório de preços");
    ASSERT_EQ(colunaTitulo, 0);
    EXPECT_TRUE(livro.At(linhaTitulo, 0).bold);
    EXPECT_EQ(livro.At(linhaTitulo, 0).fontTwips, 160);  // 8 points
    const auto [linha, coluna] = livro.Find("Feijão Carioca");
    ASSERT_EQ(coluna, 1);
    EXPECT_EQ(livro.At(linha, 0).type, "text");  // a code keeps its zeros
    EXPECT_EQ(livro.At(linha, 0).text, "00123");
    EXPECT_EQ(livro.At(linha, 2).type, "number");
    EXPECT_DOUBLE_EQ(livro.At(linha, 2).number, 1234.56);
    EXPECT_EQ(livro.At(linha, 2).format, "\"R$ \"#,##0.00");
    EXPECT_EQ(livro.At(linha, 3).type, "number");
    EXPECT_DOUBLE_EQ(livro.At(linha, 3).number, 8.0);
    EXPECT_EQ(livro.At(linha, 3).format, "#,##0.000");
    EXPECT_EQ(livro.At(linha, 4).type, "date");
    EXPECT_EQ(livro.At(linha, 4).date, (std::vector<int>{2024, 3, 10, 0, 0, 0}));
    EXPECT_EQ(livro.At(linha, 5).type, "boolean");
    EXPECT_EQ(livro.At(linha, 5).number, 1);

    // The second product lands on the very next row, and its quotes and angle brackets read back
    // unchanged.
    EXPECT_EQ(livro.At(linha + 1, 1).text, "Açúcar \"Cristal\" <1kg>");
    EXPECT_DOUBLE_EQ(livro.At(linha + 1, 2).number, -0.5);
    EXPECT_DOUBLE_EQ(livro.At(linha + 1, 3).number, 1234.5);
    EXPECT_EQ(livro.At(linha + 1, 4).date, (std::vector<int>{2024, 2, 29, 0, 0, 0}));
    EXPECT_EQ(livro.At(linha + 1, 5).number, 0);
    // 1234.56 plus -0.5 gives 1234.06.
    EXPECT_DOUBLE_EQ(livro.At(linha + 2, 2).number, 1234.06);  // the summary's total
    EXPECT_EQ(livro.At(linha + 2, 2).format, "#,##0.00");

    // The title spans the columns under it; each column as wide as the space to the next.
    EXPECT_NE(std::find(livro.merged.begin(), livro.merged.end(), std::vector<int>{linhaTitulo, linhaTitulo + 1, 0, 6}),
              livro.merged.end());
    // Asserted first so that a missing column fails clearly instead of letting at() throw.
    ASSERT_TRUE(livro.columnWidths.count(1));
    EXPECT_NEAR(livro.columnWidths.at(1), 3 * livro.columnWidths.at(0), 3);  // 60 mm against 20 mm
}

// Writes a sheet directly, with no report: 3000 accented texts, a 6001-character text ending in
// "ç", a 40000-character text that the sheet cuts, and a number written after them.
TEST(XlsTest, TextsBeyondOneRecordReadBackWhole) {
    testsupport::TempFolder pasta;
    XlsSheet planilha("Textos");
    XlsStyle estilo;
    std::vector<std::string> textos;
    for (int i = 0; i < 3000; ++i) textos.push_back("Cliente nº " + std::to_string(i) + " — São João");
    std::string longo;
    for (int i = 0; i < 6000; ++i) longo += static_cast<char>('a' + i % 26);
    longo += "ç";
    // Each row gets its own text, so the read back can be checked row by row against the same
    // vector.
    for (int i = 0; i < 3000; ++i) planilha.SetText(i, 0, textos[i], estilo);
    planilha.SetText(0, 1, longo, estilo);
    planilha.SetText(1, 1, std::string(40000, 'x'), estilo);  // cut at the cell's limit
    // A number written after the long texts shows that later cells still read back exactly.
    planilha.SetNumber(2, 1, 0.1, estilo);
    const auto arquivo = pasta.path() / "textos.xls";
    planilha.Save(arquivo.string());

    const testsupport::XlsBook livro = testsupport::ReadXls(arquivo);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(livro.At(i, 0).text, textos[i]) << i;
    EXPECT_EQ(livro.At(0, 1).text, longo);
    // The 40000-character text comes back as exactly kMaxTextUnits copies of 'x'.
    EXPECT_EQ(livro.At(1, 1).text, std::string(XlsSheet::kMaxTextUnits, 'x'));
    EXPECT_DOUBLE_EQ(livro.At(2, 1).number, 0.1);
}

// kMaxRows and kMaxColumns are the first indexes past the sheet, so each set call is refused with
// ReportError.
TEST(XlsTest, CellsOutsideTheSheetAndUnpreparedReportsAreRefused) {
    XlsSheet planilha("x");
    EXPECT_THROW(planilha.SetText(XlsSheet::kMaxRows, 0, "a", {}), ReportError);
    EXPECT_THROW(planilha.SetNumber(0, XlsSheet::kMaxColumns, 1, {}), ReportError);
    Report relatorio;
    // A Report that was never prepared is refused with ReportError when exported.
    EXPECT_THROW(relatorio.ExportXls("/tmp/nunca.xls", "x"), ReportError);
}

} // namespace
