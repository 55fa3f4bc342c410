#include "reports/engine/Barcode.h"

#include <zint.h>

#include <memory>
#include <string>

namespace report {

BarcodeSymbol EncodeBarcode(BarcodeKind kind, std::string_view data) {
    if (data.empty()) throw ReportError("Código de barras sem conteúdo");
    const std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol) throw ReportError("Memória insuficiente para o código de barras");
    symbol->symbology = kind == BarcodeKind::QrCode ? BARCODE_QRCODE : BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;  // the printouts write the readable text themselves
    const int result = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), 0);
    if (result >= ZINT_ERROR || !symbol->vector)
        throw ReportError(std::string("Código de barras não gerado: ") + symbol->errtxt);

    BarcodeSymbol out;
    out.kind = kind;
    out.width = symbol->vector->width;
    out.height = symbol->vector->height;
    for (const zint_vector_rect* bar = symbol->vector->rectangles; bar; bar = bar->next)
        out.bars.push_back(Rect{bar->x, bar->y, bar->width, bar->height});
    return out;
}

} // namespace report
