#pragma once
// The DANFCE: the 80 mm roll printout of an NFC-e (model 65), as long as its content.
#include <string>

#include "fiscal/ImpressaoFiscal.h"

namespace fiscal {

// Draws the accepted document into `arquivo` (its folder must exist). A roll longer than
// a PDF page continues on further pages. Raises report::ReportError.
void ImprimeDANFCE(const DocumentoImpressao& documento, const TDANFe& impressora, const report::Image* logo,
                   const std::string& arquivo);

} // namespace fiscal
