#pragma once
// The tax authority's distribution of the fiscal documents addressed to a company
// (web service NFeDistribuicaoDFe, operation nfeDistDFeInteresse, message distDFeInt
// 1.01, SOAP 1.2): the request message, and the answer with every item unpacked.
//
// Each item (docZip) arrives as a gzip stream in Base64; it is unpacked up to
// kMaxItemDFeBytes, and an answer's items together up to kMaxLoteDFeBytes, so a peer can
// neither fill the memory nor the disk with one answer. An item that cannot be unpacked
// or read keeps its NSU and schema, and its cause in `erro`.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/DocumentoFiscal.h"
#include "fiscal/Xml.h"
#include "foundation/uAux.h"
#include "platform/DateTime.h"

namespace fiscal {

inline constexpr std::size_t kMaxItemDFeBytes = kMaxXmlBytes;
inline constexpr std::size_t kMaxLoteDFeBytes = 64 * 1024 * 1024;

// NSUs are numbers of up to 15 digits, written with all 15.
inline constexpr std::size_t kDigitosNSU = 15;
// The number an NSU text holds; -1 when it is not 1 to 15 digits.
std::int64_t NumeroNSU(std::string_view FNSU);
// The 15-digit form of an NSU number ("000000000000123").
std::string TextoNSU(std::int64_t FNSU);
// Whether the text is an access key: 44 digits.
bool ChaveAcessoValida(std::string_view FChave);

// The kinds of document an item holds, by its schema's name.
enum TSchemaDFe { schErro, schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schOutro };

// What a full event item names: the event's identifier and its access key.
struct TProcEventoDFe {
    std::string Id, chDFe;
};

struct TDocZipDFe {
    std::string NSU;
    std::string schemaRecebido;  // the schema attribute as received ("resNFe_v1.01.xsd")
    std::string conteudo;        // the packed content as received (Base64 of gzip)
    std::string schemaTexto;  // the schema's name without version ("resNFe"), letters and digits only
    TSchemaDFe schema = schErro;
    std::string XML;          // the unpacked document, as received
    // The summary of the NF-e (a resNFe item, or taken from a full NF-e) and of the event
    // (a resEvento item, or taken from a full event), so a full item is handled like its
    // summary.
    ResumoNFe resDFe;
    ResumoEvento resEvento;
    TProcEventoDFe procEvento;
    std::string erro;         // why the item could not be unpacked or read; empty when it was
};

// The name of the item's schema as the log shows it: "schresNFe", "schresCTe" ...
std::string SchemaDFeToStr(const TDocZipDFe& FItem);

// The item as it came in the answer, a docZip element of its own (NSU, schema and the
// packed content), for an item that could not be stored to be read again later.
std::string DocZipComoRecebido(const TDocZipDFe& FItem);

struct TRetDistDFeInt {
    int tpAmb = 0, cStat = 0;
    std::string verAplic, xMotivo, ultNSU, maxNSU;
    platform::TDateTime dhResp;
    std::vector<TDocZipDFe> docZip;
};

// The request: by last NSU received (FTipo tdidfeConsultaUltNSU: distNSU), for one NSU
// (tdidfeConsultaNSU: consNSU) or for one access key (tdidfeConsultaChave: consChNFe),
// FValor being that NSU or key. The author is identified by its state code and its
// CNPJ (14 digits) or CPF (11 digits). Raises std::invalid_argument for a value or an
// author that does not fit the message.
std::string MontaDistDFeInt(int FtpAmb, int FcUFAutor, const std::string& FCNPJCPF, TAux::TDistrDFeTipo FTipo,
                            const std::string& FValor);
// The SOAP 1.2 envelope of nfeDistDFeInteresse around the message.
std::string EnvelopeDistribuicao(const std::string& FDistDFeInt);
// The SOAP action of the operation, for the Content-Type header.
inline constexpr const char* kAcaoDistribuicao =
    "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse";

// Unpacks one gzip stream, refusing more than FLimite bytes of output. Raises
// std::runtime_error with the cause.
std::string DescompactaGZip(std::string_view FDados, std::size_t FLimite);

// Reads the answer (a SOAP envelope holding retDistDFeInt) and unpacks its items. Raises
// XmlError when the text is no such answer.
TRetDistDFeInt LeRespostaDistribuicao(std::string_view FResposta);

} // namespace fiscal
