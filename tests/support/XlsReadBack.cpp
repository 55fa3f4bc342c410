#include "XlsReadBack.h"

#include <nlohmann/json.hpp>

#include "PdfReadBack.h"

namespace testsupport {
namespace {

// The first sheet's cells with their formats and fonts, as JSON.
constexpr const char* kLeitor = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
         xlrd.XL_CELL_BOOLEAN: "boolean"}
cells = []
for row in range(sheet.nrows):
    for column in range(sheet.ncols):
        cell = sheet.cell(row, column)
        if cell.ctype not in kinds:
            continue
        xf = book.xf_list[cell.xf_index]
        font = book.font_list[xf.font_index]
        item = {"row": row, "column": column, "type": kinds[cell.ctype],
                "format": book.format_map[xf.format_key].format_str, "font": font.name,
                "bold": bool(font.bold), "twips": font.height}
        if cell.ctype == xlrd.XL_CELL_TEXT:
            item["text"] = cell.value
        elif cell.ctype == xlrd.XL_CELL_DATE:
            item["date"] = list(xlrd.xldate_as_tuple(cell.value, book.datemode))
        else:
            item["number"] = float(cell.value)
        cells.append(item)
print(json.dumps({"sheets": book.sheet_names(), "cells": cells,
                  "merged": [list(m) for m in sheet.merged_cells],
                  "widths": {str(k): v.width for k, v in sheet.colinfo_map.items()}}))
)";

} // namespace

const XlsCell& XlsBook::At(int row, int column) const {
    static const XlsCell none;
    const auto found = cells.find({row, column});
    return found == cells.end() ? none : found->second;
}

std::pair<int, int> XlsBook::Find(const std::string& text) const {
    for (const auto& [position, cell] : cells)
        if (cell.type == "text" && cell.text == text) return position;
    return {-1, -1};
}

XlsBook ReadXls(const std::filesystem::path& xls) {
    // The system's interpreter, the one python3-xlrd is installed for.
    const auto json = nlohmann::json::parse(ProgramOutput("/usr/bin/python3", {"-c", kLeitor, xls.string()}));
    XlsBook book;
    book.sheets = json.at("sheets").get<std::vector<std::string>>();
    for (const auto& item : json.at("cells")) {
        XlsCell cell;
        cell.type = item.at("type");
        cell.text = item.value("text", "");
        cell.number = item.value("number", 0.0);
        cell.date = item.value("date", std::vector<int>{});
        cell.format = item.at("format");
        cell.font = item.at("font");
        cell.bold = item.at("bold");
        cell.fontTwips = item.at("twips");
        book.cells[{item.at("row"), item.at("column")}] = cell;
    }
    book.merged = json.at("merged").get<std::vector<std::vector<int>>>();
    for (const auto& [column, width] : json.at("widths").items()) book.columnWidths[std::stoi(column)] = width;
    return book;
}

} // namespace testsupport
