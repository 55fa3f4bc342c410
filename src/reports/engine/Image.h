#pragma once
// Pictures for the page: logos stored by the suite as BMP or PNG files (in database
// columns or in a design), decoded once and drawn as often as needed.
#include <memory>
#include <string_view>

struct _cairo_surface;

namespace report {

// Largest picture accepted: a logo never comes near it, and it keeps a damaged or hostile
// header from asking for gigabytes.
inline constexpr int kMaxImageSide = 16384;
inline constexpr long long kMaxImagePixels = 25'000'000;

class Image {
public:
    // Decodes a BMP (uncompressed or bit-field, 1 to 32 bits a pixel) or PNG file held in
    // memory; raises ReportError naming what is wrong with any other content.
    static Image Decode(std::string_view bytes);

    int Width() const;
    int Height() const;

private:
    struct Pixels;  // the decoded picture, shared by copies
    friend _cairo_surface* ImageSurface(const Image& image);
    std::shared_ptr<Pixels> pixels_;
};

} // namespace report
