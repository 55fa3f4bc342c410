#pragma once
// The DANFE: the A4 printout of an NF-e (model 55), portrait, or landscape when the
// printer's TipoDANFE is tiPaisagem.
#include <string>

#include "fiscal/ImpressaoFiscal.h"

namespace fiscal {

// Draws the accepted document into `arquivo` (its folder must exist), over as many sheets
// as its items and additional information need. Raises report::ReportError.
void ImprimeDANFE(const DocumentoImpressao& documento, const TDANFe& impressora, const report::Image* logo,
                  const std::string& arquivo);

} // namespace fiscal
