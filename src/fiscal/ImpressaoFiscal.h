#pragma once
// What the two printouts of a fiscal document share: the check that a document may be
// printed at all, the printing of an accepted document to its PDF, and the Brazilian
// forms of the values they show (CNPJ, CEP, phone, amounts, the access key in groups).
//
//   const fiscal::DocumentoImpressao doc = fiscal::PreparaImpressao(bytes);  // DocumentoRecusado
//   const std::string pdf = fiscal::ImprimePDF(doc, printer, logo);         // report::ReportError
//
// A document is printed only when it is an NF-e (model 55) or NFC-e (model 65) of
// layout 4.00 with its 44-digit access key and the tax authority's authorisation of use
// (protocol with status 100 or 150 for that key). The PDF is named after the key,
// "<key>-nfe.pdf", in the printer's PDF folder.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fiscal/ComponentesFiscais.h"
#include "fiscal/DocumentoFiscal.h"
#include "platform/DateTime.h"
#include "reports/engine/Barcode.h"
#include "reports/engine/Image.h"

namespace fiscal {

// A document the printouts do not print, with the cause in the log's words (not an NF-e,
// an event, not authorised, malformed ...). Printing it again gives the same answer, so a
// caller that retries needs no more than the log line.
class DocumentoRecusado : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An accepted document with the symbol its printout carries: the CODE-128 of the access
// key on the DANFE, the QR code of infNFeSupl/qrCode on the DANFCE.
struct DocumentoImpressao {
    NFe nfe;
    report::BarcodeSymbol codigo;
    bool Homologacao() const { return nfe.ide.tpAmb == taHomologacao; }
};

// Reads and checks the document's bytes; raises DocumentoRecusado with the cause.
DocumentoImpressao PreparaImpressao(std::string_view xml);

// "<folder>/<key>-nfe.pdf" for the document and the printer's PDF folder.
std::string NomePDF(const DocumentoImpressao& documento, const TDANFe& impressora);

// Prints the document as its printout, by its model: the DANFE (A4, portrait, or
// landscape for tiPaisagem) or the DANFCE (80 mm roll). The PDF appears complete under
// its name or not at all; the name is the result. Raises report::ReportError.
std::string ImprimePDF(const DocumentoImpressao& documento, const TDANFe& impressora, const report::Image* logo);

// ---- Forms of the printed values ----

// "12.345.678/0001-95", "123.456.789-09"; other texts as they are.
std::string FormataCNPJCPF(const std::string& FDocumento);
// "74000-000".
std::string FormataCEP(const std::string& FCEP);
// "(62) 3333-4444", "(62) 99999-4444", "3333-4444".
std::string FormataFone(const std::string& FFone);
// The 44 digits in eleven groups of four separated by blanks.
std::string ChaveEmGrupos(const std::string& FChave);
// "000.001.234": the document number with nine digits in groups of three.
std::string NumeroNF(int FNumero);
// "001": the series with three digits.
std::string SerieNF(int FSerie);
// "1.234,56" with the places given (0 to 10).
std::string Valor(double FValor, int FCasas = 2);
// An item's quantity and unit value with every place the document gives them (the layout
// allows up to 4 and 10), and never fewer than the printer's setting: "35,123" L at
// "5,899" adds up to the item's total, where two places would not.
std::string QuantidadeItem(const NFeProd& FProduto, const TDANFe& FImpressora);
std::string ValorUnitarioItem(const NFeProd& FProduto, const TDANFe& FImpressora);
// "dd/MM/yyyy hh:mm:ss" and "dd/MM/yyyy"; empty for day 0.
std::string DataHora(platform::TDateTime FMomento);
std::string Data(platform::TDateTime FMomento);
// The payment form's description from its code (tPag), the text xPag for "99".
std::string DescricaoPagamento(const NFeDetPag& FPagamento);
// "xLgr, nro - xCpl".
std::string Logradouro(const NFeEndereco& FEndereco);

} // namespace fiscal
