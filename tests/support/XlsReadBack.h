#pragma once
// .xls files read back with an independent reader (xlrd of python3-xlrd), as another
// program opening the spreadsheet sees them.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct XlsCell {
    std::string type;    // "text", "number", "date", "boolean"
    std::string text;    // a text cell's text
    double number = 0;   // a number's value, a flag as 0 or 1
    std::vector<int> date;  // a date's year, month, day, hour, minute, second
    std::string format;  // the number format
    std::string font;
    bool bold = false;
    int fontTwips = 0;
};

struct XlsBook {
    std::vector<std::string> sheets;
    std::map<std::pair<int, int>, XlsCell> cells;  // (row, column) of the first sheet
    std::vector<std::vector<int>> merged;          // first row, last row + 1, first column, last column + 1
    std::map<int, int> columnWidths;               // in 1/256 of a character

    // The cell at (row, column); a blank XlsCell when there is none.
    const XlsCell& At(int row, int column) const;
    // The position of the first cell whose text is `text`; (-1, -1) when there is none.
    std::pair<int, int> Find(const std::string& text) const;
};

// Throws std::runtime_error when the reader refuses the file (its message goes to the
// standard error).
XlsBook ReadXls(const std::filesystem::path& xls);

} // namespace testsupport
