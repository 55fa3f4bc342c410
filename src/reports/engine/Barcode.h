#pragma once
// Barcodes drawn as vector bars: CODE-128 (the access key of the fiscal printouts) and
// QR Code (the consumer note's query address), encoded by libzint.
#include <string_view>
#include <vector>

#include "reports/engine/Geometry.h"

namespace report {

enum class BarcodeKind { Code128, QrCode };

// The bars of one symbol in the symbol's own units (its modules); the canvas scales
// them into the rectangle it is given.
struct BarcodeSymbol {
    BarcodeKind kind = BarcodeKind::Code128;
    double width = 0, height = 0;
    std::vector<Rect> bars;
};

// UTF-8 data; raises ReportError with libzint's reason when the data cannot be encoded
// (empty, too long, or characters the symbology has no place for).
BarcodeSymbol EncodeBarcode(BarcodeKind kind, std::string_view data);

} // namespace report
