#include "reports/engine/Barcode.h"

#include <zint.h>

#include <memory>
#include <string>

namespace report {

namespace {

using Symbol = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

void Refuse(const Symbol& symbol) { throw ReportError(std::string("Código de barras não gerado: ") + symbol->errtxt); }

// CODE-128: the bars of zint's vector output, each as tall as the symbol.
void VectorBars(const Symbol& symbol, std::string_view data, BarcodeSymbol& out) {
    const int result = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), 0);
    if (result >= ZINT_ERROR || !symbol->vector) Refuse(symbol);
    out.width = symbol->vector->width;
    out.height = symbol->vector->height;
    for (const zint_vector_rect* bar = symbol->vector->rectangles; bar; bar = bar->next)
        out.bars.push_back(Rect{bar->x, bar->y, bar->width, bar->height});
}

// QR Code: the dark modules of zint's raster output at one pixel a module, a bar per run
// of them in a row, as its vector output lays them (which takes several times as long).
void ModuleBars(const Symbol& symbol, std::string_view data, BarcodeSymbol& out) {
    symbol->scale = 0.5f;  // zint draws a module 2 * scale pixels wide
    const int result = ZBarcode_Encode_and_Buffer(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), 0);
    if (result >= ZINT_ERROR || !symbol->bitmap) Refuse(symbol);
    const int width = symbol->bitmap_width, height = symbol->bitmap_height;
    out.width = width;
    out.height = height;
    // Red, green and blue a pixel, rows from the top; the foreground is black.
    const auto dark = [&](int x, int y) { return symbol->bitmap[3 * (static_cast<std::size_t>(y) * width + x)] < 128; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width;) {
            if (!dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && dark(x, y)) ++x;
            out.bars.push_back(Rect{static_cast<double>(start), static_cast<double>(y), static_cast<double>(x - start), 1});
        }
}

} // namespace

BarcodeSymbol EncodeBarcode(BarcodeKind kind, std::string_view data) {
    if (data.empty()) throw ReportError("Código de barras sem conteúdo");
    const Symbol symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol) throw ReportError("Memória insuficiente para o código de barras");
    symbol->symbology = kind == BarcodeKind::QrCode ? BARCODE_QRCODE : BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;  // the printouts write the readable text themselves
    BarcodeSymbol out;
    out.kind = kind;
    if (kind == BarcodeKind::QrCode) ModuleBars(symbol, data, out);
    else VectorBars(symbol, data, out);
    return out;
}

} // namespace report
