#include "fiscal/ImpressaoFiscal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "fiscal/Danfce.h"
#include "fiscal/Danfe.h"
#include "fiscal/Pastas.h"
#include "foundation/uAux.h"
#include "reports/engine/Formats.h"

namespace fiscal {

namespace {

// The layout holds the NFC-e query address in at most 600 characters; a QR code of a few
// kilobytes would no longer fit the roll.
constexpr std::size_t kMaxQrCode = 1000;

bool SoDigitos(std::string_view texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits laid into a mask whose "#" take them in order.
std::string Mascara(const std::string& digitos, std::string_view mascara) {
    std::string texto;
    std::size_t i = 0;
    for (const char c : mascara) texto.push_back(c == '#' ? digitos[i++] : c);
    return texto;
}

NFe LeDocumento(std::string_view xml) {
    XmlDocument documento;
    try {
        documento = XmlDocument::Parse(xml);
    } catch (const XmlError& e) {
        // A malformed document's message says so already.
        const std::string causa = e.what();
        throw DocumentoRecusado(causa.rfind("XML inválido", 0) == 0 ? causa : "XML inválido: " + causa);
    }
    if (!documento.Find("infNFe"))
        throw DocumentoRecusado("o XML não é de uma NF-e nem de uma NFC-e (elemento " +
                                Visivel(documento.Root().Name()) + ")");
    try {
        return LeNFe(documento);
    } catch (const XmlError& e) {
        throw DocumentoRecusado(std::string("NF-e ilegível: ") + e.what());
    }
}

} // namespace

DocumentoImpressao PreparaImpressao(std::string_view xml) {
    DocumentoImpressao documento{LeDocumento(xml), {}};
    const NFe& nfe = documento.nfe;
    if (nfe.chave.size() != 44 || !SoDigitos(nfe.chave))
        throw DocumentoRecusado("chave de acesso inválida: \"" + Visivel(nfe.chave) + "\"");
    if (nfe.ide.mod != moNFe && nfe.ide.mod != moNFCe)
        throw DocumentoRecusado("modelo " + std::to_string(nfe.ide.mod) + " não é NF-e (55) nem NFC-e (65)");
    const NFeProt& protocolo = nfe.protNFe;
    if (protocolo.nProt.empty() && protocolo.cStat == 0)
        throw DocumentoRecusado("NF-e " + nfe.chave + " sem protocolo de autorização de uso");
    if (protocolo.chNFe != nfe.chave)
        throw DocumentoRecusado("o protocolo é de outra chave (" + Visivel(protocolo.chNFe) + ")");
    if (protocolo.cStat != 100 && protocolo.cStat != 150)
        throw DocumentoRecusado("NF-e " + nfe.chave + " sem autorização de uso (" + std::to_string(protocolo.cStat) +
                                " - " + Visivel(protocolo.xMotivo) + ")");
    try {
        if (nfe.ide.mod == moNFCe) {
            const std::string& qrCode = nfe.infNFeSupl.qrCode;
            if (qrCode.empty()) throw DocumentoRecusado("NFC-e " + nfe.chave + " sem o QR Code (infNFeSupl/qrCode)");
            if (qrCode.size() > kMaxQrCode)
                throw DocumentoRecusado("QR Code da NFC-e " + nfe.chave + " com " + std::to_string(qrCode.size()) +
                                        " caracteres");
            documento.codigo = report::EncodeBarcode(report::BarcodeKind::QrCode, qrCode);
        } else {
            documento.codigo = report::EncodeBarcode(report::BarcodeKind::Code128, nfe.chave);
        }
    } catch (const report::ReportError& e) {
        throw DocumentoRecusado(e.what());
    }
    return documento;
}

std::string NomePDF(const DocumentoImpressao& documento, const TDANFe& impressora) {
    return WithDelim(impressora.PathPDF) + documento.nfe.chave + "-nfe.pdf";
}

std::string ImprimePDF(const DocumentoImpressao& documento, const TDANFe& impressora, const report::Image* logo) {
    const std::string arquivo = NomePDF(documento, impressora);
    if (documento.nfe.ide.mod == moNFCe)
        ImprimeDANFCE(documento, impressora, logo, arquivo);
    else
        ImprimeDANFE(documento, impressora, logo, arquivo);
    return arquivo;
}

std::string FormataCNPJCPF(const std::string& FDocumento) {
    if (!SoDigitos(FDocumento)) return FDocumento;
    if (FDocumento.size() == 14) return Mascara(FDocumento, "##.###.###/####-##");
    if (FDocumento.size() == 11) return Mascara(FDocumento, "###.###.###-##");
    return FDocumento;
}

std::string FormataCEP(const std::string& FCEP) {
    return FCEP.size() == 8 && SoDigitos(FCEP) ? Mascara(FCEP, "#####-###") : FCEP;
}

std::string FormataFone(const std::string& FFone) {
    if (!SoDigitos(FFone)) return FFone;
    switch (FFone.size()) {
    case 8: return Mascara(FFone, "####-####");
    case 9: return Mascara(FFone, "#####-####");
    case 10: return Mascara(FFone, "(##) ####-####");
    case 11: return Mascara(FFone, "(##) #####-####");
    default: return FFone;
    }
}

std::string ChaveEmGrupos(const std::string& FChave) {
    std::string texto;
    for (std::size_t i = 0; i < FChave.size(); i += 4) {
        if (i) texto.push_back(' ');
        texto += FChave.substr(i, 4);
    }
    return texto;
}

std::string NumeroNF(int FNumero) {
    std::string digitos = std::to_string(std::clamp(FNumero, 0, 999'999'999));
    digitos.insert(0, 9 - digitos.size(), '0');
    return Mascara(digitos, "###.###.###");
}

std::string SerieNF(int FSerie) {
    std::string digitos = std::to_string(std::clamp(FSerie, 0, 999));
    return std::string(3 - digitos.size(), '0') + digitos;
}

std::string Valor(double FValor, int FCasas) { return report::FormatNumber(FValor, FCasas); }

namespace {

// The places of the shortest decimal text that reads back as the value: those the
// document wrote, without trailing zeros.
int CasasDoValor(double FValor) {
    std::array<char, 64> texto{};
    const auto [fim, erro] = std::to_chars(texto.data(), texto.data() + texto.size(), FValor, std::chars_format::fixed);
    if (erro != std::errc()) return 0;
    const std::string_view numero(texto.data(), static_cast<std::size_t>(fim - texto.data()));
    const std::size_t ponto = numero.find('.');
    return ponto == std::string_view::npos ? 0 : static_cast<int>(numero.size() - ponto - 1);
}

std::string ValorComCasas(double FValor, int FMinimo, int FMaximo) {
    return Valor(FValor, std::clamp(CasasDoValor(FValor), std::clamp(FMinimo, 0, FMaximo), FMaximo));
}

} // namespace

std::string QuantidadeItem(const NFeProd& FProduto, const TDANFe& FImpressora) {
    return ValorComCasas(FProduto.qCom, FImpressora.CasasDecimaisqCom, 4);
}

std::string ValorUnitarioItem(const NFeProd& FProduto, const TDANFe& FImpressora) {
    return ValorComCasas(FProduto.vUnCom, FImpressora.CasasDecimaisvUnCom, 10);
}

std::string DataHora(platform::TDateTime FMomento) {
    return FMomento.value == 0 ? std::string() : platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", FMomento);
}

std::string Data(platform::TDateTime FMomento) {
    return FMomento.value == 0 ? std::string() : platform::FormatDateTime("dd/mm/yyyy", FMomento);
}

std::string DescricaoPagamento(const NFeDetPag& FPagamento) {
    static const std::array<std::pair<const char*, const char*>, 21> formas{{
        {"01", "Dinheiro"},
        {"02", "Cheque"},
        {"03", "Cartão de Crédito"},
        {"04", "Cartão de Débito"},
        {"05", "Crédito Loja"},
        {"10", "Vale Alimentação"},
        {"11", "Vale Refeição"},
        {"12", "Vale Presente"},
        {"13", "Vale Combustível"},
        {"14", "Duplicata Mercantil"},
        {"15", "Boleto Bancário"},
        {"16", "Depósito Bancário"},
        {"17", "Pagamento Instantâneo (PIX)"},
        {"18", "Transferência bancária, Carteira Digital"},
        {"19", "Programa de fidelidade, Cashback, Crédito Virtual"},
        {"20", "Pagamento Instantâneo (PIX) - Estático"},
        {"21", "Crédito em Loja"},
        {"22", "Pagamento Eletrônico não Informado"},
        {"90", "Sem pagamento"},
        {"99", "Outros"},
        {"", "Outros"},
    }};
    if (FPagamento.tPag == "99" && !FPagamento.xPag.empty()) return FPagamento.xPag;
    for (const auto& [codigo, descricao] : formas)
        if (FPagamento.tPag == codigo) return descricao;
    return "Forma " + FPagamento.tPag;
}

std::string Logradouro(const NFeEndereco& FEndereco) {
    std::string texto = FEndereco.xLgr;
    if (!FEndereco.nro.empty()) texto += (texto.empty() ? "" : ", ") + FEndereco.nro;
    if (!FEndereco.xCpl.empty()) texto += (texto.empty() ? "" : " - ") + FEndereco.xCpl;
    return texto;
}

} // namespace fiscal
