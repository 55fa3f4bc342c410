#pragma once
// A spreadsheet of one sheet in the .xls format (BIFF8 records inside an OLE2 compound
// document), as the suite's users open it in any spreadsheet program: texts, numbers
// with their number format, dates, flags, fonts, alignment, column widths, row heights
// and merged cells.
//
//   XlsSheet sheet("Relatório");
//   XlsStyle bold; bold.font.bold = true;
//   sheet.SetText(0, 0, "Total", bold);
//   XlsStyle money; money.numberFormat = "\"R$ \"#,##0.00";
//   sheet.SetNumber(0, 1, 1234.56, money);
//   sheet.Save(path);          // written under a temporary name, then renamed
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "reports/engine/Geometry.h"

namespace report {

struct XlsStyle {
    Font font;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Bottom;
    std::string numberFormat;  // an Excel number format ("dd/mm/yyyy", "#,##0.00"); empty: General
};

class XlsSheet {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr std::size_t kMaxTextUnits = 32767;  // UTF-16 units in a cell; longer texts are cut

    // The name is made fit for a sheet (at most 31 characters, none of []:*?/\); blank
    // gives "Planilha".
    explicit XlsSheet(const std::string& name);

    // A cell outside the sheet's limits raises ReportError; a cell set again is replaced.
    void SetText(int row, int column, const std::string& utf8, const XlsStyle& style);
    void SetNumber(int row, int column, double value, const XlsStyle& style);
    void SetBoolean(int row, int column, bool value, const XlsStyle& style);
    // Width in millimetres, height in points.
    void SetColumnWidth(int column, double mm);
    void SetRowHeight(int row, double points);
    // Cells from (row, firstColumn) to (row, lastColumn) shown as one.
    void MergeAcross(int row, int firstColumn, int lastColumn);

    // The whole .xls file.
    std::string Bytes() const;
    // Writes it whole or leaves whatever was at `path`; raises ReportError with the cause.
    void Save(const std::string& path) const;

private:
    struct Cell {
        enum class Kind { Text, Number, Boolean } kind = Kind::Text;
        std::u16string text;
        double number = 0;
        int style = 0;  // index into styles_
    };
    int StyleIndex(const XlsStyle& style);
    Cell& At(int row, int column);

    std::string name_;
    std::map<std::pair<int, int>, Cell> cells_;  // (row, column)
    std::vector<XlsStyle> styles_;
    std::map<int, double> columnWidths_;  // mm
    std::map<int, double> rowHeights_;    // points
    std::vector<std::tuple<int, int, int>> merges_;  // row, first column, last column
};

} // namespace report
