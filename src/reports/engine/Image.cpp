#include "reports/engine/Image.h"

#include "reports/engine/Geometry.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace report {

struct Image::Pixels {
    cairo_surface_t* surface = nullptr;
    explicit Pixels(cairo_surface_t* s) : surface(s) {}
    ~Pixels() { cairo_surface_destroy(surface); }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
};

cairo_surface_t* ImageSurface(const Image& image) { return image.pixels_ ? image.pixels_->surface : nullptr; }

namespace {

std::uint32_t U16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(std::string_view b, std::size_t at) {
    return U16(b, at) | (U16(b, at + 2) << 16);
}
std::uint32_t U32BigEndian(std::string_view b, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(b[at + i]);
    return value;
}

void CheckSize(long long width, long long height, const char* format) {
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
        throw ReportError(std::string("Imagem ") + format + " com dimensões inválidas ou grandes demais (" +
                          std::to_string(width) + " x " + std::to_string(height) + ")");
}

// One colour channel given by a bit mask, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    explicit Channel(std::uint32_t m) : mask(m) {
        if (!mask) return;
        while (!((mask >> shift) & 1)) ++shift;
        max = mask >> shift;
    }
    std::uint32_t Of(std::uint32_t pixel) const {
        if (!mask) return 0;
        return ((pixel & mask) >> shift) * 255 / max;
    }
};

cairo_surface_t* DecodeBmp(std::string_view b) {
    constexpr std::size_t kFileHeader = 14;
    if (b.size() < kFileHeader + 12) throw ReportError("Imagem BMP truncada");
    const std::uint32_t dataOffset = U32(b, 10);
    const std::uint32_t headerSize = U32(b, kFileHeader);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        throw ReportError("Imagem BMP com cabeçalho desconhecido (" + std::to_string(headerSize) + " bytes)");
    if (b.size() < kFileHeader + headerSize) throw ReportError("Imagem BMP truncada");

    const std::size_t h = kFileHeader;
    long long width, height;
    std::uint32_t bpp, compression = 0, colorsUsed = 0;
    if (core) {
        width = U16(b, h + 4);
        height = static_cast<std::int16_t>(U16(b, h + 6));
        bpp = U16(b, h + 10);
    } else {
        width = static_cast<std::int32_t>(U32(b, h + 4));
        height = static_cast<std::int32_t>(U32(b, h + 8));
        bpp = U16(b, h + 14);
        compression = U32(b, h + 16);
        colorsUsed = U32(b, h + 32);
    }
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    CheckSize(width, height, "BMP");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw ReportError("Imagem BMP com " + std::to_string(bpp) + " bits por pixel não suportada");

    // Bit masks: given for BI_BITFIELDS (after a 40-byte header, inside the longer ones);
    // without them 16 bits are 5-5-5 and 32 bits are 8-8-8 with the fourth byte unused.
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    std::size_t afterHeader = h + headerSize;
    if (compression == 3 || compression == 6) {
        if (bpp != 16 && bpp != 32) throw ReportError("Imagem BMP com máscaras de cor em " + std::to_string(bpp) + " bits");
        const std::size_t masks = headerSize == 40 ? afterHeader : h + 40;
        if (b.size() < masks + 12) throw ReportError("Imagem BMP truncada");
        red = U32(b, masks), green = U32(b, masks + 4), blue = U32(b, masks + 8);
        if (headerSize >= 56 || (headerSize == 40 && compression == 6 && b.size() >= masks + 16))
            alpha = U32(b, masks + 12);
        if (headerSize == 40) afterHeader += compression == 6 ? 16 : 12;
    } else if (compression != 0) {
        throw ReportError("Imagem BMP comprimida (método " + std::to_string(compression) + ") não suportada");
    } else if (bpp == 16) {
        red = 0x7C00, green = 0x03E0, blue = 0x001F;
    } else if (bpp == 32) {
        red = 0xFF0000, green = 0xFF00, blue = 0xFF;
    }

    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        const std::size_t entrySize = core ? 3 : 4;
        std::size_t count = colorsUsed ? colorsUsed : (std::size_t{1} << bpp);
        count = std::min<std::size_t>(count, std::size_t{1} << bpp);
        if (afterHeader + count * entrySize > b.size()) throw ReportError("Imagem BMP com paleta truncada");
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = afterHeader + i * entrySize;
            palette.push_back(0xFF000000u | (static_cast<unsigned char>(b[at + 2]) << 16) |
                              (static_cast<unsigned char>(b[at + 1]) << 8) | static_cast<unsigned char>(b[at]));
        }
    }

    const std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    if (dataOffset > b.size() || stride * static_cast<std::size_t>(height) > b.size() - dataOffset)
        throw ReportError("Imagem BMP truncada");

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw ReportError("Memória insuficiente para a imagem BMP");
    }
    cairo_surface_flush(surface);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int outStride = cairo_image_surface_get_stride(surface);
    const Channel r(red), g(green), bl(blue), a(alpha);
    bool anyAlpha = false;

    for (long long y = 0; y < height; ++y) {
        const std::size_t row = dataOffset + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        auto* target = reinterpret_cast<std::uint32_t*>(out + y * outStride);
        for (long long x = 0; x < width; ++x) {
            std::uint32_t argb;
            if (bpp <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                const unsigned byte = static_cast<unsigned char>(b[row + bit / 8]);
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                argb = index < palette.size() ? palette[index] : 0xFF000000u;
            } else if (bpp == 24) {
                const std::size_t at = row + static_cast<std::size_t>(x) * 3;
                argb = 0xFF000000u | (static_cast<unsigned char>(b[at + 2]) << 16) |
                       (static_cast<unsigned char>(b[at + 1]) << 8) | static_cast<unsigned char>(b[at]);
            } else {
                const std::size_t at = row + static_cast<std::size_t>(x) * (bpp / 8);
                const std::uint32_t pixel = bpp == 16 ? U16(b, at) : U32(b, at);
                const std::uint32_t alphaValue = alpha ? a.Of(pixel) : 255;
                anyAlpha = anyAlpha || alphaValue != 0;
                argb = (alphaValue << 24) | (r.Of(pixel) << 16) | (g.Of(pixel) << 8) | bl.Of(pixel);
            }
            target[x] = argb;
        }
    }
    // Premultiply; a picture whose alpha channel is all zero was written without one.
    for (long long y = 0; y < height; ++y) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(out + y * outStride);
        for (long long x = 0; x < width; ++x) {
            std::uint32_t p = pixels[x];
            if (alpha && !anyAlpha) p |= 0xFF000000u;
            const std::uint32_t alphaValue = p >> 24;
            if (alphaValue != 255) {
                const auto scale = [alphaValue](std::uint32_t c) { return (c * alphaValue + 127) / 255; };
                p = (alphaValue << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) |
                    scale(p & 0xFF);
            }
            pixels[x] = p;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

struct PngReader {
    std::string_view bytes;
    std::size_t at = 0;
    static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
        auto* reader = static_cast<PngReader*>(closure);
        if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, reader->bytes.data() + reader->at, length);
        reader->at += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

cairo_surface_t* DecodePng(std::string_view b) {
    // The size is checked from the header before the decoder allocates anything.
    if (b.size() < 33 || b.substr(12, 4) != "IHDR") throw ReportError("Imagem PNG truncada");
    CheckSize(U32BigEndian(b, 16), U32BigEndian(b, 20), "PNG");
    PngReader reader{b};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader);
    if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw ReportError(std::string("Imagem PNG inválida: ") + cairo_status_to_string(status));
    }
    return surface;
}

} // namespace

Image Image::Decode(std::string_view bytes) {
    cairo_surface_t* surface;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "BM") surface = DecodeBmp(bytes);
    else if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") surface = DecodePng(bytes);
    else if (bytes.empty()) throw ReportError("Imagem vazia");
    else throw ReportError("Formato de imagem não reconhecido (somente BMP e PNG)");
    Image image;
    image.pixels_ = std::make_shared<Pixels>(surface);
    return image;
}

int Image::Width() const { return pixels_ ? cairo_image_surface_get_width(pixels_->surface) : 0; }
int Image::Height() const { return pixels_ ? cairo_image_surface_get_height(pixels_->surface) : 0; }

} // namespace report
