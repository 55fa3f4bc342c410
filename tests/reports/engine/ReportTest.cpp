// The band engine over rows in memory, read back from the PDF it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "PdfReadBack.h"
#include "TempFolder.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "reports/engine/Report.h"

using namespace report;
using testsupport::PdfPages;

namespace {

// Each row's situation is one of these three, giving the three groups the group tests count.
const char* const kSituacoes[] = {"Autorizada", "Cancelada", "Denegada"};

// Rows ordered by situation, values with cents that do not add up evenly.
std::unique_ptr<MemoryDataSource> Vendas(int rows) {
    auto source = std::make_unique<MemoryDataSource>(std::vector<FieldInfo>{
        {"NUMERO", FieldKind::Integer}, {"CLIENTE", FieldKind::Text}, {"SITUACAO", FieldKind::Text},
        {"VALOR", FieldKind::Decimal, 2, true}, {"QUANTIDADE", FieldKind::Decimal, 3}, {"LOGO", FieldKind::Blob}});
    for (int i = 1; i <= rows; ++i) {
        // (i - 1) * 3 / rows splits the rows into thirds in order; with 200 rows, rows 1 to 67 are
        // Autorizada, 68 to 134 Cancelada and 135 to 200 Denegada, so the data is already sorted
        // by the group field.
        const char* situacao = kSituacoes[(i - 1) * 3 / std::max(rows, 1)];
        // i * 7919 % 100000 cents gives irregular amounts: row 1 is 79.19, and row 13 is 102947 %
        // 100000 = 2947, that is 29.47. Quantities are i * 1.5 and the logo is always null.
        source->AddRow({i, "Cliente " + std::to_string(i), situacao, (i * 7919 % 100000) / 100.0, i * 1.5,
                        db::Variant()});
    }
    return source;
}

// The single row read by the page header's company name.
std::unique_ptr<MemoryDataSource> Empresa() {
    auto source = std::make_unique<MemoryDataSource>(
        std::vector<FieldInfo>{{"NOME", FieldKind::Text}, {"LOGO", FieldKind::Blob}});
    source->AddRow({"Comercial Exemplo Ltda", db::Variant()});
    return source;
}

// Uses every kind of band at once; the data band prints ini-N at its top and fim-N 5 mm lower, so
// a band split across pages shows as an ini- without its fim- on the same page.
Design Vendas() {
    Design design;
    design.name = "Vendas";
    Band& header = design.AddBand("pgHeader", BandKind::PageHeader, 14);
    header.Add(ObjectKind::Text, "memoTabela", {0, 0, 120, 6}, "Relatório de vendas").style.font.bold = true;
    header.Add(ObjectKind::Text, "Empresa", {0, 7, 120, 6}, "[<DatasetEmitente.\"NOME\">]");
    Band& columns = design.AddBand("Colunas", BandKind::ColumnHeader, 6);
    columns.Add(ObjectKind::Text, "TituloNumero", {0, 0, 20, 5}, "Número");
    columns.Add(ObjectKind::Text, "TituloCliente", {25, 0, 50, 5}, "Cliente");
    Band& group = design.AddBand("GroupHeader", BandKind::GroupHeader, 6);
    group.condition = "Dataset01.\"SITUACAO\"";
    // The condition starts a new group at each change of SITUACAO, giving three groups over the
    // rows from Vendas.
    group.Add(ObjectKind::Text, "MemoGroup", {0, 0, 100, 5}, "Grupo: [<Dataset01.\"SITUACAO\">]");
    Band& master = design.AddBand("MasterData", BandKind::MasterData, 10);
    master.dataSet = "Dataset01";
    master.Add(ObjectKind::Text, "Numero", {0, 0, 20, 5}, "ini-[<Dataset01.\"NUMERO\">]");
    master.Add(ObjectKind::Text, "Cliente", {25, 0, 50, 5}, "[<Dataset01.\"CLIENTE\">]");
    ReportObject& valor = master.Add(ObjectKind::Text, "Valor", {80, 0, 40, 5}, "[<Dataset01.\"VALOR\">]");
    valor.style.halign = HAlign::Right;
    master.Add(ObjectKind::Text, "Quantidade", {125, 0, 30, 5}, "[<Dataset01.\"QUANTIDADE\">]").format =
        DisplayFormat::Of(DisplayFormat::Kind::Number, 3);
    master.Add(ObjectKind::Text, "Fim", {0, 5, 20, 5}, "fim-[<Dataset01.\"NUMERO\">]");
    Band& groupFooter = design.AddBand("GroupFooter", BandKind::GroupFooter, 6);
    groupFooter.group = "GroupHeader";
    groupFooter.Add(ObjectKind::SystemText, "Subtotal", {0, 0, 120, 5},
                    "Subtotal: [SUM(<Dataset01.\"VALOR\">, MasterData)]");
    Band& summary = design.AddBand("Sumario", BandKind::Summary, 12);
    // Without a band name the sum in the summary is the grand total; the same form in the page
    // footer sums that page's rows, as the page-sum check shows.
    summary.Add(ObjectKind::SystemText, "Total", {0, 0, 120, 5}, "Total geral: [SUM(<Dataset01.\"VALOR\">)]");
    summary.Add(ObjectKind::SystemText, "Registros", {0, 6, 120, 5}, "Registros: [COUNT(MasterData)]");
    Band& footer = design.AddBand("pgFooter", BandKind::PageFooter, 8);
    footer.Add(ObjectKind::SystemText, "Pagina", {0, 0, 60, 5}, "Página [Page#] de [TotalPages#]");
    footer.Add(ObjectKind::SystemText, "PaginaSoma", {70, 0, 80, 5}, "Soma da página: [SUM(<Dataset01.\"VALOR\">)]");
    return design;
}

// report is declared last, so it is destroyed before the data sources it was given by reference;
// the constructor body runs after empresa is built, so Bind can hand it over.
class ReportTest : public ::testing::Test {
protected:
    ReportTest() {
        report.design = Vendas();
        Bind(200);
    }
    // Replaces the sales rows and binds both datasets again; the design is left as it is.
    void Bind(int rows) {
        vendas = Vendas(rows);
        report.SetDataSet("Dataset01", *vendas);
        report.SetDataSet("DatasetEmitente", *empresa);
    }
    // Prepares, writes the PDF over the same temporary path and returns the text of each page as
    // read back from that file.
    std::vector<std::string> Run() {
        report.Prepare();
        report.ExportPdf(pdf.string(), {"Vendas", "Brelix", "Vendas", "", {}});
        return PdfPages(pdf);
    }

    testsupport::TempFolder temp;
    std::filesystem::path pdf = temp.path() / "vendas.pdf";
    std::unique_ptr<MemoryDataSource> vendas;
    std::unique_ptr<MemoryDataSource> empresa = Empresa();
    Report report;
};

bool Has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

// Every amount after `label` on the pages, in cents.
std::vector<long long> Amounts(const std::vector<std::string>& pages, const std::string& label) {
    std::vector<long long> cents;
    const std::regex pattern(label + R"(\s*R\$ ([0-9.]+),([0-9]{2}))");
    for (const std::string& page : pages)
        for (std::sregex_iterator it(page.begin(), page.end(), pattern), end; it != end; ++it) {
            std::string whole = (*it)[1];
            whole.erase(std::remove(whole.begin(), whole.end(), '.'), whole.end());
            cents.push_back(std::stoll(whole) * 100 + std::stoll((*it)[2]));
        }
    return cents;
}

long long Sum(const std::vector<long long>& values) {
    long long total = 0;
    for (long long v : values) total += v;
    return total;
}

} // namespace

TEST_F(ReportTest, PageNumbersCountTheWholeReportOnEveryPage) {
    const auto pages = Run();
    ASSERT_GE(pages.size(), 5u);
    // The page count in the PDF's document information must match the pages read back.
    EXPECT_EQ(testsupport::PdfInfo(pdf).at("Pages"), std::to_string(pages.size()));
    // Every page, the first included, must show its own number over the final total.
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(Has(pages[i], "Página " + std::to_string(i + 1) + " de " + std::to_string(pages.size())))
            << pages[i];
    EXPECT_TRUE(Has(pages.back(), "Registros: 200"));
}

TEST_F(ReportTest, PageHeaderOnEveryPageOnTheFirstOnlyOrRemoved) {
    enum class Header { EveryPage, FirstPageOnly, Removed };
    // The design is rebuilt on each pass so one mode's change does not carry into the next.
    for (const Header mode : {Header::EveryPage, Header::FirstPageOnly, Header::Removed}) {
        report.design = Vendas();
        if (mode == Header::FirstPageOnly) report.design.FindBand("pgHeader")->firstPageOnly = true;
        if (mode == Header::Removed) {
            ASSERT_TRUE(report.design.RemoveBand("pgHeader"));
        }
        const auto pages = Run();
        ASSERT_GE(pages.size(), 2u);
        EXPECT_EQ(Has(pages[0], "Relatório de vendas"), mode != Header::Removed);
        // The company name comes from the second dataset, so the whole band, objects of both
        // datasets included, is printed or left out together.
        EXPECT_EQ(Has(pages[0], "Comercial Exemplo Ltda"), mode != Header::Removed);
        for (std::size_t i = 1; i < pages.size(); ++i)
            EXPECT_EQ(Has(pages[i], "Relatório de vendas"), mode == Header::EveryPage) << i;
    }
}

TEST_F(ReportTest, WithoutPageFooterThereAreNoPageNumbersAndMoreRowsFit) {
    const auto withFooter = Run();
    // Removing the footer frees its 8 mm on every page, so the same rows need as many pages or
    // fewer.
    report.design.RemoveBand("pgFooter");
    const auto without = Run();
    for (const std::string& page : without) EXPECT_FALSE(Has(page, "Página ")) << page;
    EXPECT_LE(without.size(), withFooter.size());
    EXPECT_TRUE(Has(without.back(), "Registros: 200"));
}

TEST_F(ReportTest, GroupSubtotalsAndPageSumsAddUpToTheGrandTotal) {
    const auto pages = Run();
    const auto subtotals = Amounts(pages, "Subtotal:");
    const auto total = Amounts(pages, "Total geral:");
    // Three situations give three subtotals and there is one grand total; the subtotals must add
    // up to it to the cent.
    ASSERT_EQ(subtotals.size(), 3u);
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(Sum(subtotals), total[0]);
    // Page sums add up to the grand total as well: each row counts on exactly one page.
    EXPECT_EQ(Sum(Amounts(pages, "Soma da página:")), total[0]);
    long long expected = 0;
    // The expected total comes from the same cent formula as the data, apart from the report.
    for (int i = 1; i <= 200; ++i) expected += i * 7919 % 100000;
    EXPECT_EQ(total[0], expected);

    int headers = 0;
    for (const std::string& page : pages) {
        // A group header never ends a page: its first row follows it.
        for (std::size_t at = page.find("Grupo:"); at != std::string::npos; at = page.find("Grupo:", at + 1)) {
            ++headers;
            EXPECT_NE(page.find("ini-", at), std::string::npos) << page;
        }
    }
    // One header per situation: a group continuing onto a new page does not print its header
    // again.
    EXPECT_EQ(headers, 3);
}

// Around 24 rows the first page is full just before the subtotal: the subtotal takes the
// group's last row with it to the next page, never printing alone at its top.
TEST_F(ReportTest, AGroupFooterKeepsItsLastRowsOnItsPage) {
    // A constant condition makes one group for all rows, so the only subtotal follows the last
    // row.
    report.design.FindBand("GroupHeader")->condition = "1";
    // Sweeping 20 to 28 rows passes the count at which the first page fills just before the
    // subtotal.
    for (int rows = 20; rows <= 28; ++rows) {
        Bind(rows);
        const auto pages = Run();
        int subtotals = 0;
        for (const std::string& page : pages) {
            const std::size_t at = page.find("Subtotal:");
            if (at == std::string::npos) continue;
            ++subtotals;
            // rfind from the subtotal's position looks for the last row's fim- earlier on that
            // same page: the subtotal must share its page with the group's last row.
            EXPECT_NE(page.rfind("fim-" + std::to_string(rows), at), std::string::npos) << rows << " rows:\n" << page;
        }
        EXPECT_EQ(subtotals, 1) << rows;
        // Wherever the subtotal lands, it must equal the grand total, since the one group holds
        // every row.
        EXPECT_EQ(Amounts(pages, "Subtotal:"), Amounts(pages, "Total geral:")) << rows;
    }
}

TEST_F(ReportTest, AConstantConditionMakesOneGroupForTheWholeReport) {
    // With the constant "1" the header prints once at the start and is not repeated at page
    // breaks.
    report.design.FindBand("GroupHeader")->condition = "1";
    const auto pages = Run();
    const auto subtotals = Amounts(pages, "Subtotal:");
    ASSERT_EQ(subtotals.size(), 1u);
    EXPECT_EQ(subtotals[0], Amounts(pages, "Total geral:").at(0));
    int headers = 0;
    for (const std::string& page : pages)
        for (std::size_t at = page.find("Grupo:"); at != std::string::npos; at = page.find("Grupo:", at + 1)) {
            ++headers;
        }
    EXPECT_EQ(headers, 1);
}

TEST_F(ReportTest, BandsNeverSplitAndColumnTitlesRepeatOnEveryPage) {
    const auto pages = Run();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The column header band must repeat on every page.
        EXPECT_TRUE(Has(pages[i], "Número")) << i;
        // Each ini-N found on a page needs its fim-N on the same page: a data band is never split.
        const std::regex start(R"(ini-(\d+))");
        for (std::sregex_iterator it(pages[i].begin(), pages[i].end(), start), end; it != end; ++it)
            EXPECT_TRUE(Has(pages[i], "fim-" + (*it)[1].str())) << "row " << (*it)[1] << " split after page " << i + 1;
    }
}

TEST_F(ReportTest, OrientationSetsThePageSize) {
    // Sizes are in PDF points: portrait is 595.276 by 841.89 and landscape swaps them.
    for (const auto& [orientation, size] : {std::pair{Orientation::Portrait, "595.276 x 841.89"},
                                            std::pair{Orientation::Landscape, "841.89 x 595.276"}}) {
        report.design.page.orientation = orientation;
        const auto pages = Run();
        const auto sizes = testsupport::PdfPageSizes(pdf);
        ASSERT_EQ(sizes.size(), pages.size());
        for (const std::string& pageSize : sizes) EXPECT_EQ(pageSize, size);
    }
}

TEST_F(ReportTest, AnEmptyDatasetGivesOnePageWithZeroTotals) {
    // No rows still give one page with header, summary totals of zero and footer; the group bands
    // print only around rows.
    Bind(0);
    const auto pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Has(pages[0], "Relatório de vendas"));
    EXPECT_TRUE(Has(pages[0], "Total geral: R$ 0,00")) << pages[0];
    EXPECT_TRUE(Has(pages[0], "Registros: 0"));
    EXPECT_TRUE(Has(pages[0], "Página 1 de 1"));
    EXPECT_FALSE(Has(pages[0], "Grupo:"));
    EXPECT_FALSE(Has(pages[0], "Subtotal"));
}

TEST_F(ReportTest, MoneyFieldsPrintInReaisWhileQuantityCellsKeepTheirNumberFormat) {
    Bind(3);
    const auto pages = Run();
    // Row 1 holds 7919 cents in a money field, so it prints in reais.
    EXPECT_TRUE(Has(pages[0], "R$ 79,19")) << pages[0];  // row 1: 7919 cents
    EXPECT_TRUE(Has(pages[0], "1,500")) << pages[0];     // quantity 1.5 with three places
    // The quantity 1.5 uses the cell's three-place number format, never the money form.
    EXPECT_FALSE(Has(pages[0], "R$ 1,50")) << pages[0];
}

TEST_F(ReportTest, UnknownFieldsDatasetsBandsAndVariablesFailThePreparation) {
    // Each case changes one thing in a fresh design and names a piece of the expected message: an
    // unknown field in a cell or in the group condition, a malformed condition, an unknown
    // dataset, a total over an unknown band, a total in a data band, an undeclared variable and an
    // unclosed bracket.
    const std::pair<std::function<void(Design&)>, std::string> cases[] = {
        {[](Design& d) { d.FindObject("Cliente")->text = "[<Dataset01.\"NOME_CLIENTE\">]"; },
         "Campo não encontrado: Dataset01.\"NOME_CLIENTE\""},
        {[](Design& d) { d.FindBand("GroupHeader")->condition = "Dataset01.\"RETORNO\""; },
         "Campo não encontrado: Dataset01.\"RETORNO\""},
        {[](Design& d) { d.FindBand("GroupHeader")->condition = "Dataset01.\"A\"B\""; },
         "Condição de grupo não reconhecida: Dataset01.\"A\"B\""},
        {[](Design& d) { d.FindObject("Cliente")->text = "[<Dataset09.\"CLIENTE\">]"; }, "Dataset \"Dataset09\""},
        {[](Design& d) { d.FindObject("Total")->text = "[SUM(<Dataset01.\"VALOR\">, Detalhe)]"; }, "Detalhe"},
        {[](Design& d) { d.FindObject("Cliente")->text = "[SUM(<Dataset01.\"VALOR\">)]"; }, "Totais só"},
        {[](Design& d) { d.FindObject("Cliente")->text = "[FSALDO]"; }, "Variável não declarada: FSALDO"},
        {[](Design& d) { d.FindObject("Cliente")->text = "[<Dataset01.\"CLIENTE\">"; }, "sem fechamento"},
    };
    for (const auto& [change, cause] : cases) {
        // Vendas() here is the design overload; rebuilding it makes each case start from a valid
        // design.
        report.design = Vendas();
        change(report.design);
        try {
            report.Prepare();
            ADD_FAILURE() << "prepared despite: " << cause;
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(cause), std::string::npos) << e.what();
        }
        // A failed preparation leaves the report unprepared, and exporting an unprepared report
        // throws.
        EXPECT_FALSE(report.Prepared());
        EXPECT_THROW(report.ExportPdf(pdf.string(), {}), ReportError);
    }
}

TEST_F(ReportTest, VariablesPrintTheirValues) {
    // Declaring the variable makes [FSALDO] valid; the #n%2,2n suffix prints 1500.25 as 1.500,25.
    report.design.variables["FSALDO"] = 1500.25;
    report.design.FindObject("Registros")->text = "Saldo: [FSALDO #n%2,2n]";
    const auto pages = Run();
    EXPECT_TRUE(Has(pages.back(), "Saldo: 1.500,25"));
}

TEST_F(ReportTest, ABandTallerThanThePageStillEndsTheReport) {
    Bind(3);
    // 400 mm is more than any page holds, so the band cannot fit even on an empty page; the report
    // must still print each row once and end.
    report.design.FindBand("MasterData")->height = 400;
    const auto pages = Run();
    for (int row = 1; row <= 3; ++row) {
        // \b keeps ini-1 from matching inside a longer number.
        const std::regex exact("ini-" + std::to_string(row) + R"(\b)");
        const auto on = std::count_if(pages.begin(), pages.end(),
                                      [&](const std::string& p) { return std::regex_search(p, exact); });
        EXPECT_EQ(on, 1) << row;
    }
}

TEST_F(ReportTest, APictureThatCannotBeReadIsLeftOutWithAWarning) {
    auto logos = std::make_unique<MemoryDataSource>(std::vector<FieldInfo>{{"NOME", FieldKind::Text}, {"LOGO", FieldKind::Blob}});
    // The blob's bytes are in no image format the engine decodes.
    logos->AddRow({"Comercial Exemplo Ltda", std::string("GIF89a not supported")});
    report.SetDataSet("DatasetEmitente", *logos);
    report.design.FindBand("pgHeader")->Add(ObjectKind::Picture, "Logo", {150, 0, 30, 14}, "[<DatasetEmitente.\"LOGO\">]");
    const auto pages = Run();
    // The header repeats on every page, yet the picture is decoded only once, so there is one
    // warning.
    ASSERT_EQ(report.Warnings().size(), 1u);  // decoded once for all pages
    EXPECT_NE(report.Warnings()[0].find("Imagem não exibida (objeto Logo): Formato de imagem não reconhecido"),
              std::string::npos);
    // The rest of the header still prints without the picture.
    EXPECT_TRUE(Has(pages[0], "Relatório de vendas"));
}

TEST_F(ReportTest, TheReportPdfEmbedsItsFonts) {
    Run();
    const auto fonts = testsupport::PdfFonts(pdf);
    ASSERT_FALSE(fonts.empty());
    // Each font in the PDF must be embedded; its name goes with any failure.
    for (const auto& font : fonts) EXPECT_TRUE(font.embedded) << font.name;
}

// A number, date or total wider than its cell prints whole: over the free width beside
// it, else in a smaller font (below the legible size only with a warning); only a text is
// cut with "…". Read from what the page draws.
TEST_F(ReportTest, ValuesWiderThanTheirCellsPrintWholeAndOnlyTextsAreCut) {
    struct Case {
        std::string name;
        bool tight;            // a text cell reaches up to the value's (or ends at 40 mm)
        double valueWidth;     // mm: the value's cell, right-aligned from x = 100
        bool smaller, warned;  // whether the value shrinks, and below the legible size
    };
    const Case cases[] = {
        {"free width beside it", false, 12, false, false},
        {"a neighbour right up to it", true, 17, true, false},
        {"no room even at the legible size", true, 8, true, true},
    };
    auto rows = std::make_unique<MemoryDataSource>(std::vector<FieldInfo>{
        {"CLIENTE", FieldKind::Text}, {"VALOR", FieldKind::Decimal, 2, true}, {"DIA", FieldKind::Date}});
    rows->AddRow({"Irmãos Ribeiro Comércio de Materiais de Construção Ltda e Filhos Reunidos", 1234567.89,
                  platform::EncodeDate(2024, 11, 30)});
    for (const Case& c : cases) {
        Design design;
        Band& master = design.AddBand("MasterData", BandKind::MasterData, 6);
        master.dataSet = "Dataset01";
        TextStyle style;
        style.font.size = 8;
        style.wordWrap = false;
        // The value's cell ends at x = 100: a 12 mm cell starts at 88 and leaves 40 to 88 free
        // beside it; 17 mm with the name reaching 83 leaves no free width, so the value shrinks; 8
        // mm is too narrow even at the legible size.
        const double valueLeft = 100 - c.valueWidth;
        master.Add(ObjectKind::Text, "Cliente", {0, 0, c.tight ? valueLeft : 40, 5}, "[<Dataset01.\"CLIENTE\">]").style = style;
        master.Add(ObjectKind::Text, "Dia", {100, 0, 10, 5}, "[<Dataset01.\"DIA\">]").style = style;  // room on its right
        style.halign = HAlign::Right;
        master.Add(ObjectKind::Text, "Valor", {valueLeft, 0, c.valueWidth, 5}, "[<Dataset01.\"VALOR\">]").style = style;
        Report run;
        run.design = design;
        run.SetDataSet("Dataset01", *rows);
        run.Prepare();
        run.ExportPdf(pdf.string(), {});
        std::vector<std::string> drawn;
        // Only words drawn on the first page are checked, and compared whole, so a cut or split
        // value would not match.
        for (const auto& word : testsupport::PdfDrawnWords(pdf, 1)) drawn.push_back(word.text);
        for (const char* whole : {"1.234.567,89", "30/11/2024"})
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), whole), drawn.end()) << c.name << ": " << whole;
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const std::string& w) { return Has(w, "…"); }))
            << c.name << ": the long name is cut";
        double valueSize = 0;
        for (const PreparedItem& item : run.Pages().at(0).items)
            if (item.object->name == "Valor") valueSize = item.fontSize > 0 ? item.fontSize : item.object->style.font.size;
        EXPECT_EQ(valueSize < 8, c.smaller) << c.name << ": " << valueSize;
        // Only a shrink below kLegibleFontSize brings a warning, exactly one.
        EXPECT_EQ(valueSize < kLegibleFontSize, c.warned) << c.name << ": " << valueSize;
        EXPECT_EQ(run.Warnings().size(), c.warned ? 1u : 0u) << c.name;
    }
}

// A group header marked to reprint (the grid reports' column titles) starts every page its
// group continues on, and stands once over the totals of a report without rows; the
// groups' totals are those of their rows all the same.
TEST_F(ReportTest, AGroupHeaderMarkedToReprintStartsEveryPageItsGroupContinuesOn) {
    // Marked to reprint, the group header comes before the first row on every page.
    report.design.FindBand("GroupHeader")->reprintOnNewPage = true;
    auto pages = Run();
    ASSERT_GE(pages.size(), 5u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // group and row are the first positions of each text on the page; the header must come
        // before the page's first row.
        const std::size_t group = pages[i].find("Grupo: "), row = pages[i].find("ini-");
        EXPECT_NE(group, std::string::npos) << "page " << i + 1;
        if (row != std::string::npos) {
            EXPECT_LT(group, row) << "page " << i + 1;
        }
    }
    // Reprinting the header does not split the groups: there are still three subtotals adding up
    // to the grand total.
    const auto subtotals = Amounts(pages, "Subtotal:");
    EXPECT_EQ(subtotals.size(), 3u);
    EXPECT_EQ(Sum(subtotals), Amounts(pages, "Total geral:").at(0));

    // Without rows the marked header stands once over the totals, while its footer does not print.
    Bind(0);
    pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Has(pages[0], "Grupo:")) << pages[0];
    EXPECT_FALSE(Has(pages[0], "Subtotal")) << pages[0];
}

TEST_F(ReportTest, APrintoutHasTheLogsModeAlsoOverAFileEveryoneReads) {
    const struct {
        const char* name;
        void (*write)(const Report&, const std::string&);
    } kinds[] = {
        {"vendas.pdf", [](const Report& r, const std::string& path) { r.ExportPdf(path, {}); }},
        {"vendas.xls", [](const Report& r, const std::string& path) { r.ExportXls(path, "Vendas"); }},
    };
    // Prepared once, both exports read the same prepared pages.
    report.Prepare();
    for (const auto& kind : kinds) {
        const std::filesystem::path file = temp.path() / kind.name;
        // A file from an earlier run already sits at the path with every permission bit set, so
        // writing must set the mode rather than keep the old one.
        testsupport::WriteFile(file, "of an earlier run");
        std::filesystem::permissions(file, std::filesystem::perms::all);
        kind.write(report, file.string());
        // Afterwards only the owner reads and writes and the group reads; others get no access,
        // for both the PDF and the spreadsheet.
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read)
            << kind.name;
    }
}
