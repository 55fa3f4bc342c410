#pragma once
// Measures of the report engine: millimetres on the page, points for font sizes.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace report {

// Every failure of the engine (a design it cannot read, a field it cannot find, an image
// or barcode it cannot make, a file it cannot write) raises this, with the cause in
// words fit for the log.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The suite's design units are pixels at 96 per inch (1 cm = 37.7953 units); column
// widths taken from the list grids come in them.
inline constexpr double MmFromUnits(double units) { return units * 25.4 / 96.0; }
inline constexpr double UnitsFromMm(double mm) { return mm * 96.0 / 25.4; }

struct Rect {
    double left = 0, top = 0, width = 0, height = 0;
    double Right() const { return left + width; }
    double Bottom() const { return top + height; }
};

enum class Orientation { Portrait, Landscape };

struct PageSize {
    double width = 210.0;  // mm
    double height = 297.0;
};
inline constexpr PageSize kA4{210.0, 297.0};

// The size turned to the orientation: portrait has the shorter side across.
PageSize Oriented(PageSize size, Orientation orientation);

// 0xRRGGBB.
struct Color {
    std::uint32_t rgb = 0x000000;
    double Red() const { return ((rgb >> 16) & 0xFF) / 255.0; }
    double Green() const { return ((rgb >> 8) & 0xFF) / 255.0; }
    double Blue() const { return (rgb & 0xFF) / 255.0; }
    friend bool operator==(const Color&, const Color&) = default;
};
inline constexpr Color kBlack{0x000000};
inline constexpr Color kWhite{0xFFFFFF};

struct Font {
    std::string family = "Arial";  // fontconfig maps Arial to Liberation Sans (same metrics)
    double size = 8.0;              // points
    bool bold = false;
    bool italic = false;
    Color color = kBlack;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Lines drawn on the sides of a rectangle.
struct Frame {
    bool left = false, top = false, right = false, bottom = false;
    double width = 0.2;  // mm
    Color color = kBlack;
    bool Any() const { return left || top || right || bottom; }
    static Frame All(double width = 0.2) { return Frame{true, true, true, true, width, kBlack}; }
};

// Points: the smallest font a printed number is shrunk to so that it shows whole.
inline constexpr double kLegibleFontSize = 6.0;
// Points a font shrinks by at each step towards that.
inline constexpr double kFontStep = 0.5;

struct TextStyle {
    Font font;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wordWrap = true;   // off: one line per line break, cut at the cell's edge
    double padding = 0.5;   // mm between the cell's edge and the text, on every side
};

} // namespace report
