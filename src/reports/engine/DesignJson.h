#pragma once
// The stored form of a design (the report models of RELATORIO_MODELO): a JSON document
//
//   {"format": "brelix-report", "version": 1, "name": "...",
//    "page": {"width": 210, "height": 297, "orientation": "portrait",
//             "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
//    "variables": {"NAME": "text"},
//    "bands": [{"name": "...", "kind": "pageHeader|columnHeader|groupHeader|masterData|
//               groupFooter|dataFooter|summary|pageFooter", "height": 5,
//               "firstPageOnly": false, "reprintOnNewPage": false, "condition": "", "dataSet": "", "group": "",
//               "objects": [{"kind": "text|systemText|line|shape|picture|barcode|checkBox",
//                  "name": "...", "left": 0, "top": 0, "width": 10, "height": 4,
//                  "text": "...", "font": {"family": "Arial", "size": 8, "bold": false,
//                  "italic": false, "color": "#000000"}, "halign": "left|center|right",
//                  "valign": "top|center|bottom", "wordWrap": true, "padding": 0.5,
//                  "format": {"kind": "auto|text|number|money|date|time|dateTime",
//                             "decimals": 2, "pattern": ""},
//                  "frame": {"left": false, "top": false, "right": false, "bottom": false,
//                            "width": 0.2, "color": "#000000"},
//                  "fill": "#FFFFFF", "image": "<Base64>", "keepAspect": true,
//                  "barcode": "code128|qrcode"}]}]}
//
// Members left out take the defaults of Design.h. Sizes are millimetres.
#include <string>
#include <string_view>

#include "reports/engine/Design.h"

namespace report {

// Largest stored model read (its nesting is bounded by the JSON reader of platform/Json.h).
inline constexpr std::size_t kMaxDesignBytes = 8 * 1024 * 1024;

std::string SaveDesign(const Design& design);
// Raises ReportError saying why the bytes are no design of ours (another engine's file,
// broken or too deeply nested JSON, unknown kinds, values out of range).
Design LoadDesign(std::string_view bytes);

} // namespace report
