// A prepared report as a spreadsheet: the pages one under the other, each text in the
// cell where it stands on its page.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "platform/DateTime.h"
#include "platform/Text.h"
#include "reports/engine/Report.h"
#include "reports/engine/Xls.h"

namespace report {
namespace {

// Positions on the sheet's grid, in half millimetres.
long long Key(double mm) { return std::llround(mm * 2); }

// Row heights go to the sheet in points, at 72 points to the inch and 25.4 mm to the inch, so 5 mm
// becomes about 14.17 pt.
double PointsFromMm(double mm) { return mm * 72.0 / 25.4; }

// std::from_chars reads '.' as the decimal point whatever the locale, so callers pass digits with
// the thousands dots removed and the decimal comma already turned into '.'. On a parse failure,
// value keeps its 0.
double Number(const std::string& digits) {
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// When number is false, the cell is written as its printed text. When it is true, value is either
// the amount or the date's value, and format is the Excel number format that shows it.
struct CellValue {
    bool number = false;
    double value = 0;
    std::string format;
};

// Amounts ("R$ 1.234,56", "-R$ 0,50") and numbers printed with decimals or thousands
// ("1.234,567", "8,000") become numbers; dates and times printed as dd/MM/yyyy,
// dd/MM/yyyy hh:mm(:ss) or hh:mm:ss become dates. Anything else, plain digits among it
// (document numbers, codes, CNPJ), stays text as printed.
CellValue Classify(const std::string& text) {
    // Group 1 is a minus before the currency prefix, 2 the "R$ " prefix, 3 a minus after it, 4 the
    // integer part (dot-grouped by threes or plain digits) and 5 the decimals after the comma.
    static const std::regex numero(R"(^(-?)(R\$ )?(-?)(\d{1,3}(?:\.\d{3})+|\d+)(?:,(\d+))?$)");
    static const std::regex data(R"(^(\d{2})/(\d{2})/(\d{4})(?: (\d{2}):(\d{2})(?::(\d{2}))?)?$)");
    static const std::regex hora(R"(^(\d{2}):(\d{2}):(\d{2})$)");
    CellValue cell;
    std::smatch m;
    // A text that matches here is never tried as a date or time. Trace: "-R$ 1.234,56" gives m1
    // "-", m2 matched, inteiro "1234", casas "56", value -1234.56 with the money format. "8,000"
    // gives 8 with "#,##0.000". "12345" has no prefix, dot or comma, so it stays text.
    if (std::regex_match(text, m, numero)) {
        const bool dinheiro = m[2].matched;
        std::string inteiro = m[4];
        const bool agrupado = inteiro.find('.') != std::string::npos;
        std::erase(inteiro, '.');
        const std::string casas = m[5];
        // A minus on both sides of the prefix, as in "-R$ -5", makes the text stay text rather
        // than cancelling out.
        const bool negativo = m[1].length() || m[3].length(), duploSinal = m[1].length() && m[3].length();
        // Ungrouped digits with a leading zero, such as "007,5", look like codes and stay text.
        // "0,50" passes because its integer part is a single digit.
        const bool zeroAEsquerda = !agrupado && inteiro.size() > 1 && inteiro[0] == '0';
        if ((dinheiro || agrupado || m[5].matched) && !duploSinal && !zeroAEsquerda) {
            cell.number = true;
            cell.value = Number(inteiro + (casas.empty() ? "" : "." + casas));
            if (negativo) cell.value = -cell.value;
            // Amounts always get two decimals in their format even when printed with more, but the
            // value keeps every digit. Other numbers keep one '0' per printed decimal.
            cell.format = dinheiro ? "\"R$ \"#,##0.00" : "#,##0" + (casas.empty() ? "" : "." + std::string(casas.size(), '0'));
        }
        return cell;
    }
    // An unmatched optional group reads as 0, so a date printed without a time is encoded at
    // 00:00:00.
    const auto parte = [&](int i) { return m[i].matched ? std::stoi(m[i]) : 0; };
    if (std::regex_match(text, m, data)) {
        const int dia = parte(1), mes = parte(2), ano = parte(3), h = parte(4), min = parte(5), s = parte(6);
        // These checks bound everything but the day's upper limit. That limit is left to the
        // decode round trip below.
        if (mes < 1 || mes > 12 || dia < 1 || ano < 1900 || h > 23 || min > 59 || s > 59) return cell;
        const platform::TDateTime dataHora = platform::EncodeDateTime(ano, mes, dia, h, min, s, 0);
        const platform::DateParts partes = platform::DecodeDate(dataHora);
        if (partes.day != dia || partes.month != mes) return cell;  // 31/02 and the like
        cell.number = true;
        cell.value = dataHora.value;
        // The format follows what was printed: date only, date with hours and minutes, or date
        // with seconds, so the sheet shows the text as it stood.
        cell.format = !m[4].matched ? "dd/mm/yyyy" : m[6].matched ? "dd/mm/yyyy hh:mm:ss" : "dd/mm/yyyy hh:mm";
        return cell;
    }
    // A time alone is checked field by field before encoding, so "24:00:00" or "12:60:00" stays
    // text.
    if (std::regex_match(text, m, hora) && parte(1) < 24 && parte(2) < 60 && parte(3) < 60) {
        cell.number = true;
        cell.value = platform::EncodeTime(parte(1), parte(2), parte(3), 0).value;
        cell.format = "hh:mm:ss";
    }
    return cell;
}

// Every field is in mm. top already includes the heights of the pages above, so all pages share
// one vertical axis.
struct Placed {
    double top = 0, left = 0, right = 0, height = 0;
    const PreparedItem* item = nullptr;
};

} // namespace

// The method needs a prepared report. It collects the texts and checkboxes, snaps their tops and
// lefts to a half-millimetre grid, and turns each distinct position into a row or column. It then
// sizes the rows and columns from the gaps, fills the cells, and merges each text across the
// columns it spans.
void Report::ExportXls(const std::string& path, const std::string& sheetName) const {
    if (!prepared_) throw ReportError("Relatório não preparado");
    std::vector<Placed> placed;
    // Each page's height is added after its items, so page 2's items land below every item of page
    // 1.
    double pageTop = 0;
    for (const PreparedPage& page : prepared_->pages) {
        for (const PreparedItem& item : page.items) {
            const ObjectKind kind = item.object->kind;
            // Blank texts are dropped so they create no empty rows or columns. Checkboxes are kept
            // even without text.
            const bool text = (kind == ObjectKind::Text || kind == ObjectKind::SystemText) &&
                              !platform::Trim(item.text).empty();
            if (text || kind == ObjectKind::CheckBox)
                placed.push_back({pageTop + item.rect.top, item.rect.left, item.rect.Right(), item.rect.height, &item});
        }
        pageTop += page.size.height;
    }
    // Tops of 10.2 mm and 10.0 mm both round to key 20 and share a row. A top of 10.3 mm gives key
    // 21 and a new row.
    std::set<long long> rowKeys, columnKeys;
    for (const Placed& p : placed) {
        rowKeys.insert(Key(p.top));
        columnKeys.insert(Key(p.left));
    }
    if (rowKeys.size() > static_cast<std::size_t>(XlsSheet::kMaxRows) ||
        columnKeys.size() > static_cast<std::size_t>(XlsSheet::kMaxColumns))
        throw ReportError("O relatório não cabe numa planilha: " + std::to_string(rowKeys.size()) + " linhas, " +
                          std::to_string(columnKeys.size()) + " colunas");
    // The sets iterate in ascending order, so these vectors are sorted, as lower_bound needs.
    const std::vector<long long> rows(rowKeys.begin(), rowKeys.end()), columns(columnKeys.begin(), columnKeys.end());
    // Every key looked up here was inserted, so lower_bound finds it exactly and the distance is
    // its row or column index.
    const auto indexOf = [](const std::vector<long long>& keys, long long key) {
        return static_cast<int>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    };

    // The texts of each cell (several in one cell are joined), and how far right each reaches.
    struct Content {
        std::string text;
        const PreparedItem* item = nullptr;
        double right = 0, height = 0;
    };
    // The map orders cells by row, then column. The merge step relies on that order, since the
    // next entry of the same row is the next text to the right.
    std::map<std::pair<int, int>, Content> cells;
    for (const Placed& p : placed) {
        Content& content = cells[{indexOf(rows, Key(p.top)), indexOf(columns, Key(p.left))}];
        // The space is added only between two non-empty texts.
        if (content.item && !content.text.empty() && !p.item->text.empty()) content.text += " ";
        content.text += p.item->text;
        // A text item replaces a checkbox as the cell's source of style and kind. A checkbox is
        // the source only when nothing came first.
        if (!content.item || p.item->object->kind != ObjectKind::CheckBox) content.item = p.item;
        content.right = std::max(content.right, p.right);
        content.height = std::max(content.height, p.height);
    }

    XlsSheet sheet(sheetName);
    std::vector<double> columnRight(columns.size(), 0);
    std::vector<double> rowHeight(rows.size(), 0);
    for (const auto& [position, content] : cells) {
        columnRight[position.second] = std::max(columnRight[position.second], content.right);
        rowHeight[position.first] = std::max(rowHeight[position.first], content.height);
    }
    // A column spans from its left to the next column's left. The last column reaches the farthest
    // right of its texts. Keys 20 and 80 give lefts of 10 and 40 mm, so the width is 30 mm, and
    // never less than 1 mm.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const double left = columns[c] / 2.0;
        const double right = c + 1 < columns.size() ? columns[c + 1] / 2.0 : columnRight[c];
        sheet.SetColumnWidth(static_cast<int>(c), std::max(right - left, 1.0));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double height = rowHeight[r];
        // A row is capped at the gap to the next row. With keys 40 and 50 and an item 8 mm tall,
        // the row gets 5 mm, about 14.17 pt.
        if (r + 1 < rows.size()) height = std::min(height, (rows[r + 1] - rows[r]) / 2.0);
        sheet.SetRowHeight(static_cast<int>(r), PointsFromMm(std::max(height, 1.0)));
    }

    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const auto& [position, content] = *it;
        const auto [row, column] = position;
        const ReportObject& object = *content.item->object;
        XlsStyle style;
        style.font = object.style.font;
        style.halign = object.style.halign;
        style.valign = object.style.valign;
        if (object.kind == ObjectKind::CheckBox) {
            sheet.SetBoolean(row, column, content.item->checked, style);
        } else if (const CellValue value = Classify(content.text); value.number) {
            style.numberFormat = value.format;
            sheet.SetNumber(row, column, value.value, style);
        } else {
            sheet.SetText(row, column, content.text, style);
        }
        // Across the columns the text covers, up to the next text of its row.
        const auto next = std::next(it);
        // The merge stops before the next cell of the same row, or at the sheet's last column when
        // none follows.
        const int limit = next != cells.end() && next->first.first == row ? next->first.second - 1
                                                                            : static_cast<int>(columns.size()) - 1;
        int last = column;
        while (last < limit && columns[last + 1] < Key(content.right) - 1) ++last;
        sheet.MergeAcross(row, column, last);
    }
    sheet.Save(path);
}

} // namespace report
