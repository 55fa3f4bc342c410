#pragma once
// The drawing layer: PDF documents of pages in millimetres, with text laid out by Pango
// (Liberation fonts in place of Arial, embedded in the file), lines, frames, pictures and
// barcodes. Reports and the fiscal printouts draw through it.
//
//   PdfDocument pdf("/path/out.pdf", {.title = "Vendas", .author = "Brelix"});
//   Canvas& page = pdf.AddPage(Oriented(kA4, Orientation::Portrait));
//   page.Text({10, 10, 60, 5}, "Total", style);
//   pdf.Finish();  // the file appears under its name only now
#include <memory>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "reports/engine/Barcode.h"
#include "reports/engine/Geometry.h"
#include "reports/engine/Image.h"

struct _PangoLayout;

namespace report {

// A cell never shows more than this many bytes of text.
inline constexpr std::size_t kMaxCellText = 16 * 1024;

struct PdfMetadata {
    std::string title;
    std::string author;
    std::string subject;
    std::string creator;
    platform::TDateTime created;  // day 0: left out
};

// A text laid out once for a cell's width: its height is known before the page that shows
// it exists (a roll as long as its content), and drawing it lays nothing out again. Copies
// share the layout. Made and drawn by the canvas of one document.
class LaidOutText {
public:
    LaidOutText() = default;
    LaidOutText(const LaidOutText& other);
    LaidOutText& operator=(LaidOutText other);
    ~LaidOutText();

    // Height (padding included) that the text needs at its width.
    double Height() const { return height_ + 2 * style_.padding; }
    // Width (padding included) of its longest line: a text on one line shows whole in a cell
    // at least this wide.
    double Width() const { return width_ + 2 * style_.padding; }

private:
    friend class Canvas;
    _PangoLayout* layout_ = nullptr;  // none for an empty text
    TextStyle style_;
    double width_ = 0, height_ = 0;  // the laid-out text's own size
};

// One page being drawn; coordinates in millimetres from the page's top left corner.
class Canvas {
public:
    // Text in the rectangle, clipped to it. Invalid UTF-8 bytes show as "?"; line breaks
    // start new lines; with word wrap the lines break at the cell's width (between words
    // where a word fits), without it a line wider than the cell ends in "…".
    void Text(const Rect& rect, std::string_view text, const TextStyle& style);
    // Height (padding included) that the text needs at this width.
    double TextHeight(double width, std::string_view text, const TextStyle& style);
    // Width (padding included) that the text's longest line needs without breaking.
    double TextWidth(std::string_view text, const TextStyle& style);
    // The text laid out for a cell of this width, to be drawn later by Text in a rectangle
    // of that width, as Text would draw it.
    LaidOutText LayOut(double width, std::string_view text, const TextStyle& style);
    void Text(const Rect& rect, const LaidOutText& text);
    void Line(double x1, double y1, double x2, double y2, double width = 0.2, Color color = kBlack);
    void FrameRect(const Rect& rect, const Frame& frame);
    void FillRect(const Rect& rect, Color color);
    // The picture scaled into the rectangle; keeping its aspect it is centred in it.
    void DrawImage(const Rect& rect, const Image& image, bool keepAspect = true);
    // CODE-128 fills the rectangle; a QR code is kept square and centred.
    void DrawBarcode(const Rect& rect, const BarcodeSymbol& symbol);

    struct State;

private:
    friend class PdfDocument;
    friend class MeasureCanvas;
    explicit Canvas(State& state) : state_(state) {}
    State& state_;
};

// A canvas that draws nowhere: texts measured on it take on a page what they measured.
class MeasureCanvas {
public:
    MeasureCanvas();
    ~MeasureCanvas();
    MeasureCanvas(const MeasureCanvas&) = delete;
    MeasureCanvas& operator=(const MeasureCanvas&) = delete;
    Canvas& canvas() { return *canvas_; }

private:
    std::unique_ptr<Canvas::State> state_;
    std::unique_ptr<Canvas> canvas_;
};

class PdfDocument {
public:
    // Opens a temporary file beside `path` (its folder must exist); raises ReportError.
    PdfDocument(const std::string& path, const PdfMetadata& metadata);
    // Without a successful Finish the temporary file is removed and `path` is untouched.
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Ends the page before (if any) and starts one of the given size; the canvas stays
    // valid until the next call.
    Canvas& AddPage(PageSize size);
    // The canvas before the first page, to measure and lay out texts when that page's size
    // depends on them (TextHeight, LayOut); drawing waits for AddPage.
    Canvas& BeforeFirstPage();
    int PageCount() const;
    // Writes the document out and renames it to its path; raises ReportError when the
    // file cannot be written or has no page.
    void Finish();

private:
    std::unique_ptr<Canvas::State> state_;
    std::unique_ptr<Canvas> canvas_;
};

} // namespace report
