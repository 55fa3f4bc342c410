#include "reports/engine/Canvas.h"

#include "platform/FileReplacement.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib-object.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <stdexcept>

namespace report {

_cairo_surface* ImageSurface(const Image& image);

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// Valid UTF-8 of at most kMaxCellText bytes: a malformed byte becomes "?", and a longer
// text is cut at a character boundary.
std::string CleanText(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kMaxCellText));
    while (!text.empty() && out.size() < kMaxCellText) {
        const char* end = nullptr;
        const bool valid = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end);
        const std::size_t good = valid ? text.size() : static_cast<std::size_t>(end - text.data());
        std::size_t take = std::min(good, kMaxCellText - out.size());
        while (take < good && take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
        out.append(text.substr(0, take));
        if (take < good) break;
        text.remove_prefix(good);
        if (!text.empty()) {  // the malformed byte
            out.push_back('?');
            text.remove_prefix(1);
        }
    }
    return out;
}

std::string IsoDate(platform::TDateTime moment) {
    return platform::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", moment);
}

} // namespace

struct Canvas::State {
    std::optional<platform::FileReplacement> file;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoLayout* layout = nullptr;
    // Descriptions by family, size, bold and italic.
    std::map<std::tuple<std::string, double, bool, bool>, PangoFontDescription*> fonts;
    int pages = 0;

    ~State() {
        for (auto& [key, description] : fonts) pango_font_description_free(description);
        if (layout) g_object_unref(layout);
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }

    // The drawing context on the surface, in millimetres, and the text layout on it.
    void Start() {
        cr = cairo_create(surface);
        cairo_scale(cr, kPointsPerMm, kPointsPerMm);
        layout = pango_cairo_create_layout(cr);
        // Font sizes in points on a page measured in millimetres: 25.4 units an inch.
        // Metrics unhinted, so that text measures the same on every machine, at every
        // size and on every surface (a measure taken beforehand holds on the page).
        PangoContext* context = pango_layout_get_context(layout);
        pango_cairo_context_set_resolution(context, 25.4);
        pango_context_set_round_glyph_positions(context, FALSE);  // a unit is a millimetre, not a pixel
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_layout_context_changed(layout);
    }

    // cairo hands the PDF over in many small pieces: they reach the file in large ones.
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* state = static_cast<State*>(closure);
        state->pending.append(reinterpret_cast<const char*>(data), length);
        return state->pending.size() < kWriteBytes || state->Flush() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }
    bool Flush() {
        const bool written = file->Write(pending.data(), pending.size());
        pending.clear();
        return written;
    }
    static constexpr std::size_t kWriteBytes = 64 * 1024;
    std::string pending;  // PDF bytes not yet written

    PangoFontDescription* FontOf(const Font& font) {
        auto key = std::make_tuple(font.family, font.size, font.bold, font.italic);
        auto found = fonts.find(key);
        if (found != fonts.end()) return found->second;
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, font.family.c_str());
        pango_font_description_set_size(description, static_cast<gint>(std::max(font.size, 1.0) * PANGO_SCALE));
        pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        return fonts.emplace(std::move(key), description).first->second;
    }

    // Lays the text out into `layout` for a cell of the inner width; returns its logical
    // size in mm. Without word wrap a line wider than the cell is ellipsized unless
    // `ellipsize` is off (measuring a text's natural width).
    void Layout(PangoLayout* layout, std::string_view text, const TextStyle& style, double innerWidth, double& width,
                double& height, bool ellipsize = true) {
        const std::string clean = CleanText(text);
        pango_layout_set_font_description(layout, FontOf(style.font));
        pango_layout_set_text(layout, clean.data(), static_cast<int>(clean.size()));
        // Every setting before the first measure: a change after it lays the text out again.
        pango_layout_set_alignment(layout, style.halign == HAlign::Center  ? PANGO_ALIGN_CENTER
                                           : style.halign == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                           : PANGO_ALIGN_LEFT);
        if (style.wordWrap) {
            pango_layout_set_width(layout, static_cast<int>(std::max(innerWidth, 0.0) * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        } else {
            pango_layout_set_width(layout, -1);
            // A line wider than the cell ends in "…" inside it: never cut off at the
            // cell's edge or run up against the next cell's text.
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
            int natural = 0;
            pango_layout_get_size(layout, &natural, nullptr);
            if (ellipsize && natural > innerWidth * PANGO_SCALE) {
                pango_layout_set_width(layout, static_cast<int>(std::max(innerWidth, 0.0) * PANGO_SCALE));
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            }
        }
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        width = static_cast<double>(w) / PANGO_SCALE;
        height = static_cast<double>(h) / PANGO_SCALE;
    }

    // Draws the text laid out in `laid`, of the given size, in the rectangle, clipped to it.
    void Draw(const Rect& rect, PangoLayout* laid, const TextStyle& style, double width, double height) {
        const double innerWidth = rect.width - 2 * style.padding;
        const double innerHeight = rect.height - 2 * style.padding;
        double x = rect.left + style.padding;
        if (!style.wordWrap && style.halign != HAlign::Left && pango_layout_get_width(laid) < 0)
            x += (innerWidth - width) / (style.halign == HAlign::Center ? 2 : 1);
        double y = rect.top + style.padding;
        if (style.valign != VAlign::Top) y += (innerHeight - height) / (style.valign == VAlign::Center ? 2 : 1);

        cairo_save(cr);
        cairo_rectangle(cr, rect.left, rect.top, rect.width, rect.height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, style.font.color.Red(), style.font.color.Green(), style.font.color.Blue());
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, laid);
        cairo_restore(cr);
    }
};

LaidOutText::LaidOutText(const LaidOutText& other)
    : layout_(other.layout_), style_(other.style_), width_(other.width_), height_(other.height_) {
    if (layout_) g_object_ref(layout_);
}

LaidOutText& LaidOutText::operator=(LaidOutText other) {
    std::swap(layout_, other.layout_);
    std::swap(style_, other.style_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    return *this;
}

LaidOutText::~LaidOutText() {
    if (layout_) g_object_unref(layout_);
}

void Canvas::Text(const Rect& rect, std::string_view text, const TextStyle& style) {
    if (text.empty() || rect.width <= 0 || rect.height <= 0) return;
    double width = 0, height = 0;
    state_.Layout(state_.layout, text, style, rect.width - 2 * style.padding, width, height);
    state_.Draw(rect, state_.layout, style, width, height);
}

LaidOutText Canvas::LayOut(double width, std::string_view text, const TextStyle& style) {
    LaidOutText laid;
    laid.style_ = style;
    if (text.empty()) return laid;
    // A layout of its own on the document's context: the same fonts and settings.
    laid.layout_ = pango_layout_new(pango_layout_get_context(state_.layout));
    state_.Layout(laid.layout_, text, style, width - 2 * style.padding, laid.width_, laid.height_);
    return laid;
}

void Canvas::Text(const Rect& rect, const LaidOutText& text) {
    if (!text.layout_ || rect.width <= 0 || rect.height <= 0) return;
    state_.Draw(rect, text.layout_, text.style_, text.width_, text.height_);
}

double Canvas::TextHeight(double width, std::string_view text, const TextStyle& style) {
    double textWidth = 0, height = 0;
    if (!text.empty()) state_.Layout(state_.layout, text, style, width - 2 * style.padding, textWidth, height);
    return height + 2 * style.padding;
}

double Canvas::TextWidth(std::string_view text, const TextStyle& style) {
    TextStyle line = style;
    line.wordWrap = false;
    double width = 0, height = 0;
    if (!text.empty()) state_.Layout(state_.layout, text, line, 0, width, height, false);
    return width + 2 * style.padding;
}

void Canvas::Line(double x1, double y1, double x2, double y2, double width, Color color) {
    cairo_t* cr = state_.cr;
    cairo_set_source_rgb(cr, color.Red(), color.Green(), color.Blue());
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void Canvas::FrameRect(const Rect& rect, const Frame& frame) {
    if (frame.top) Line(rect.left, rect.top, rect.Right(), rect.top, frame.width, frame.color);
    if (frame.bottom) Line(rect.left, rect.Bottom(), rect.Right(), rect.Bottom(), frame.width, frame.color);
    if (frame.left) Line(rect.left, rect.top, rect.left, rect.Bottom(), frame.width, frame.color);
    if (frame.right) Line(rect.Right(), rect.top, rect.Right(), rect.Bottom(), frame.width, frame.color);
}

void Canvas::FillRect(const Rect& rect, Color color) {
    cairo_t* cr = state_.cr;
    cairo_set_source_rgb(cr, color.Red(), color.Green(), color.Blue());
    cairo_rectangle(cr, rect.left, rect.top, rect.width, rect.height);
    cairo_fill(cr);
}

void Canvas::DrawImage(const Rect& rect, const Image& image, bool keepAspect) {
    cairo_surface_t* surface = ImageSurface(image);
    if (!surface || rect.width <= 0 || rect.height <= 0) return;
    double sx = rect.width / image.Width(), sy = rect.height / image.Height();
    if (keepAspect) sx = sy = std::min(sx, sy);
    const double left = rect.left + (rect.width - image.Width() * sx) / 2;
    const double top = rect.top + (rect.height - image.Height() * sy) / 2;
    cairo_t* cr = state_.cr;
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.width, rect.height);
    cairo_clip(cr);
    cairo_translate(cr, left, top);
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void Canvas::DrawBarcode(const Rect& rect, const BarcodeSymbol& symbol) {
    if (symbol.width <= 0 || symbol.height <= 0 || rect.width <= 0 || rect.height <= 0) return;
    double sx = rect.width / symbol.width, sy = rect.height / symbol.height;
    if (symbol.kind == BarcodeKind::QrCode) sx = sy = std::min(sx, sy);
    const double left = rect.left + (rect.width - symbol.width * sx) / 2;
    const double top = rect.top + (rect.height - symbol.height * sy) / 2;
    cairo_t* cr = state_.cr;
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const Rect& bar : symbol.bars)
        cairo_rectangle(cr, left + bar.left * sx, top + bar.top * sy, bar.width * sx, bar.height * sy);
    cairo_fill(cr);
}

MeasureCanvas::MeasureCanvas() : state_(std::make_unique<Canvas::State>()), canvas_(new Canvas(*state_)) {
    state_->surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    state_->Start();
    if (cairo_status(state_->cr) != CAIRO_STATUS_SUCCESS)
        throw ReportError(std::string("Medida de textos não iniciada: ") + cairo_status_to_string(cairo_status(state_->cr)));
}

MeasureCanvas::~MeasureCanvas() = default;

PdfDocument::PdfDocument(const std::string& path, const PdfMetadata& metadata)
    : state_(std::make_unique<Canvas::State>()), canvas_(new Canvas(*state_)) {
    Canvas::State& s = *state_;
    try {
        s.file.emplace(path, platform::FileAccess::OwnerAndGroup);
    } catch (const std::runtime_error& e) {
        throw ReportError(e.what());
    }
    s.surface = cairo_pdf_surface_create_for_stream(&Canvas::State::Write, &s, kA4.width * kPointsPerMm,
                                                    kA4.height * kPointsPerMm);
    const auto setText = [&](cairo_pdf_metadata_t key, const std::string& value) {
        if (!value.empty()) cairo_pdf_surface_set_metadata(s.surface, key, CleanText(value).c_str());
    };
    setText(CAIRO_PDF_METADATA_TITLE, metadata.title);
    setText(CAIRO_PDF_METADATA_AUTHOR, metadata.author);
    setText(CAIRO_PDF_METADATA_SUBJECT, metadata.subject);
    setText(CAIRO_PDF_METADATA_CREATOR, metadata.creator);
    if (metadata.created.value != 0) setText(CAIRO_PDF_METADATA_CREATE_DATE, IsoDate(metadata.created));

    s.Start();
    if (cairo_status(s.cr) != CAIRO_STATUS_SUCCESS)
        throw ReportError(std::string("PDF não iniciado: ") + cairo_status_to_string(cairo_status(s.cr)));
}

PdfDocument::~PdfDocument() = default;

Canvas& PdfDocument::AddPage(PageSize size) {
    Canvas::State& s = *state_;
    if (s.pages > 0) cairo_show_page(s.cr);
    cairo_pdf_surface_set_size(s.surface, size.width * kPointsPerMm, size.height * kPointsPerMm);
    ++s.pages;
    return *canvas_;
}

Canvas& PdfDocument::BeforeFirstPage() { return *canvas_; }

int PdfDocument::PageCount() const { return state_->pages; }

void PdfDocument::Finish() {
    Canvas::State& s = *state_;
    if (s.pages == 0) throw ReportError("PDF sem páginas: " + s.file->Path());
    cairo_show_page(s.cr);
    cairo_surface_finish(s.surface);
    if (const cairo_status_t status = cairo_surface_status(s.surface); status != CAIRO_STATUS_SUCCESS)
        throw ReportError("Não foi possível gravar " + s.file->Path() + ": " + cairo_status_to_string(status));
    s.Flush();  // a failure is the file's, reported by Commit
    try {
        s.file->Commit();
    } catch (const std::runtime_error& e) {
        throw ReportError(e.what());
    }
}

} // namespace report
