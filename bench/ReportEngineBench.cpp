// A report of 20,000 rows (eight columns, three groups with subtotals, page header and
// "Página N de M" footer) prepared by the band engine and written as PDF, beside the
// floor measured in the same run (PlainPdf.h): the same cells, with their texts made
// beforehand, drawn straight with cairo and Pango on the same number of pages.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PlainPdf.h"
#include "reports/engine/Report.h"

namespace {

constexpr int kRows = 20000;
constexpr int kRounds = 3;
constexpr int kColumns = 8;
constexpr double kRowHeight = 4.5;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

report::MemoryDataSource Rows() {
    using report::FieldKind;
    report::MemoryDataSource rows({{"NUMERO", FieldKind::Integer},
                                   {"SERIE", FieldKind::Integer},
                                   {"EMISSAO", FieldKind::Date},
                                   {"CLIENTE", FieldKind::Text},
                                   {"RETORNO", FieldKind::Text},
                                   {"V_MERCADORIA", FieldKind::Decimal, 2, true},
                                   {"V_DESCACRE", FieldKind::Decimal, 2, true},
                                   {"V_TOTAL", FieldKind::Decimal, 2, true}});
    const char* situations[] = {"100 - Autorizado o uso", "101 - Cancelamento homologado", "102 - Inutilizada"};
    for (int i = 0; i < kRows; ++i) {
        const double goods = (i * 7919 % 100000) / 100.0;
        rows.AddRow({i + 1, 1, platform::EncodeDate(2024, 5, 1 + i % 28), "Consumidor " + std::to_string(i % 977),
                     situations[i * 3 / kRows], goods, -goods / 20, goods - goods / 20});
    }
    return rows;
}

report::Design Design() {
    using namespace report;
    report::Design design;
    const char* fields[kColumns] = {"NUMERO", "SERIE", "EMISSAO", "CLIENTE", "RETORNO", "V_MERCADORIA", "V_DESCACRE", "V_TOTAL"};
    const double widths[kColumns] = {16, 10, 20, 50, 34, 20, 20, 20};
    Band& header = design.AddBand("pgHeader", BandKind::PageHeader, 16);
    header.Add(ObjectKind::Text, "memoTabela", {0, 0, 190, 6}, "002 - Resumo de NFCe (Nota do Consumidor)").style.font.size = 12;
    header.Add(ObjectKind::Text, "Empresa", {0, 7, 190, 5}, "Comercial Exemplo Ltda");
    Band& columns = design.AddBand("Colunas", BandKind::ColumnHeader, 5);
    Band& group = design.AddBand("GroupHeader", BandKind::GroupHeader, 5);
    group.condition = "Dataset01.\"RETORNO\"";
    group.Add(ObjectKind::Text, "MemoGroup", {0, 0, 190, 5}, "[<Dataset01.\"RETORNO\">]").style.font.bold = true;
    Band& master = design.AddBand("MasterData", BandKind::MasterData, kRowHeight);
    master.dataSet = "Dataset01";
    Band& footer = design.AddBand("GroupFooter", BandKind::GroupFooter, 5);
    footer.group = "GroupHeader";
    Band& summary = design.AddBand("Sumario", BandKind::Summary, 5);
    double left = 0;
    for (int c = 0; c < kColumns; ++c) {
        columns.Add(ObjectKind::Text, std::string("T") + fields[c], {left, 0, widths[c], 5}, fields[c]).style.font.bold = true;
        ReportObject& cell = master.Add(ObjectKind::Text, std::string("C") + fields[c], {left, 0, widths[c], kRowHeight},
                                        std::string("[<Dataset01.\"") + fields[c] + "\">]");
        cell.style.wordWrap = false;
        if (c >= 5) {
            cell.style.halign = HAlign::Right;
            const std::string sum = std::string("[SUM(<Dataset01.\"") + fields[c] + "\">, MasterData)]";
            footer.Add(ObjectKind::SystemText, std::string("S") + fields[c], {left, 0, widths[c], 5}, sum).style.halign = HAlign::Right;
            summary.Add(ObjectKind::SystemText, std::string("G") + fields[c], {left, 0, widths[c], 5}, sum).style.halign = HAlign::Right;
        }
        left += widths[c];
    }
    design.AddBand("pgFooter", BandKind::PageFooter, 6)
        .Add(ObjectKind::SystemText, "Pagina", {0, 0, 190, 5}, "Página [Page#] de [TotalPages#] - [Date] [Time]");
    return design;
}

} // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "brelix-bench-report";
    std::filesystem::create_directories(folder);
    report::MemoryDataSource rows = Rows();
    report::Report engine;
    engine.design = Design();
    engine.SetDataSet("Dataset01", rows);

    double ours = 1e9, floor = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, Seconds([&] {
            engine.Prepare();
            engine.ExportPdf((folder / "engine.pdf").string(), {"Bench", "Brelix", "Bench", "", {}});
        }));
        floor = std::min(floor, Seconds([&] { DrawPlainPdf((folder / "floor.pdf").string(), engine); }));
    }
    const int pages = engine.PageCount();
    std::printf("rows: %d, pages: %d\n", kRows, pages);
    std::printf("band engine (prepare + PDF): %.2f s, %.0f pages/s\n", ours, pages / ours);
    std::printf("floor (cairo + Pango, texts given): %.2f s, %.0f pages/s\n", floor, pages / floor);
    std::printf("ratio: %.2f\n", ours / floor);
    if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(folder);
}
