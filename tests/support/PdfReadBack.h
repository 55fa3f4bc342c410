#pragma once
// PDF files read back with the tools of poppler-utils and zbar-tools, as a reader of the
// file sees them.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Standard output of a program run to its end with an argument vector; throws
// std::runtime_error when it cannot start or ends with another code than 0.
std::string ProgramOutput(const std::string& program, const std::vector<std::string>& arguments);

// The text of each page (pdftotext -layout), split at the form feeds between pages.
std::vector<std::string> PdfPages(const std::filesystem::path& pdf);
// pdfinfo's "Key: value" lines ("Title", "Author", "Pages", "Page size" ...).
std::map<std::string, std::string> PdfInfo(const std::filesystem::path& pdf);

struct PdfFont {
    std::string name;
    std::string type;
    bool embedded = false;
};
std::vector<PdfFont> PdfFonts(const std::filesystem::path& pdf);

// The sizes of the pages, in points as pdfinfo gives them ("595.276 x 841.89").
std::vector<std::string> PdfPageSizes(const std::filesystem::path& pdf);

// A word of a page's text layer where pdftotext places it, in mm from the page's top left
// corner.
struct PdfWord {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf, int page);

// What the page draws, not what its text layer says: a cut text keeps its whole string
// for copying (/ActualText over the "…"), so PdfWords reads "R$ 1.923.881,62" where the
// page shows "R$ 1.923.88…". These read a copy of the PDF whose content streams carry
// no /ActualText ("drawn-<name>" beside it): the words are the glyphs on the page.
std::filesystem::path DrawnPdf(const std::filesystem::path& pdf);
std::vector<PdfWord> PdfDrawnWords(const std::filesystem::path& pdf, int page);
std::vector<std::string> PdfDrawnPages(const std::filesystem::path& pdf);

// One page rendered in shades of grey (0 black, 255 white), addressed in millimetres
// from the page's top left corner.
struct GrayPage {
    int width = 0, height = 0;
    double pixelsPerMm = 0;
    std::vector<unsigned char> pixels;
    int At(double xMm, double yMm) const;
    // Whether any pixel of the area is darker than mid grey.
    bool AnyDark(double leftMm, double topMm, double widthMm, double heightMm) const;
};
GrayPage RenderGray(const std::filesystem::path& pdf, int page, int dpi = 150);

// Renders every page of the PDF at 100 dpi as "<name>-<page>.png" into the folder named by
// BRELIX_TEST_PAGES (the build's "test-pages" under ctest; the PDF's folder otherwise),
// copies the PDF beside them, says where on the test's output, and returns the pages:
// printouts a person looks at.
std::vector<std::filesystem::path> KeepPages(const std::filesystem::path& pdf, const std::string& name);

// The symbols zbarimg finds on one page (1-based) rendered at 300 dpi, as
// "QR-Code:<data>" or "CODE-128:<data>".
std::vector<std::string> PdfBarcodes(const std::filesystem::path& pdf, int page);

} // namespace testsupport
