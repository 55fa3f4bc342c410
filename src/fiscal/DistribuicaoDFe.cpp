#include "fiscal/DistribuicaoDFe.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

#include "platform/Base64.h"

namespace fiscal {
namespace {

constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::size_t kTamanhoSchema = 40;

bool SoDigitos(std::string_view FTexto) {
    return std::all_of(FTexto.begin(), FTexto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Elemento(const char* FNome, const std::string& FValor) {
    return std::string("<") + FNome + ">" + FValor + "</" + FNome + ">";
}

// "resNFe_v1.01.xsd" -> "resNFe"; a name from the peer keeps only letters and digits.
std::string NomeSchema(std::string_view FSchema) {
    FSchema = FSchema.substr(0, FSchema.find('_'));
    std::string nome;
    for (const char c : FSchema.substr(0, kTamanhoSchema))
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) nome += c;
    return nome;
}

TSchemaDFe SchemaPeloNome(const std::string& FNome) {
    static constexpr std::array<std::pair<const char*, TSchemaDFe>, 4> conhecidos{{
        {"resNFe", schresNFe},
        {"resEvento", schresEvento},
        {"procNFe", schprocNFe},
        {"procEventoNFe", schprocEventoNFe},
    }};
    if (FNome.empty()) return schErro;
    for (const auto& [nome, schema] : conhecidos)
        if (FNome == nome) return schema;
    return schOutro;
}

// The situation code of a summary (cSitNFe: 1 authorised, 2 denied, 3 cancelled) for
// a full document, from the authority's status in its protocol.
std::string SituacaoDoProtocolo(int FcStat) {
    if (DFeSituacaoAutorizado(FcStat)) return "1";
    if (DFeSituacaoCancelado(FcStat)) return "3";
    static constexpr std::array<int, 5> denegados{110, 205, 301, 302, 303};
    if (std::find(denegados.begin(), denegados.end(), FcStat) != denegados.end()) return "2";
    return {};
}

// Fills the item's summary parts from its document; a full document fills the summary
// of its kind too.
void LeDocumento(TDocZipDFe& FItem) {
    if (FItem.schema == schErro || FItem.schema == schOutro) return;  // kept as received
    const XmlDocument documento = XmlDocument::Parse(FItem.XML);
    switch (FItem.schema) {
    case schresNFe: FItem.resDFe = LeResumoNFe(documento); break;
    case schresEvento: FItem.resEvento = LeResumoEvento(documento); break;
    case schprocNFe: {
        const NFe nfe = LeNFe(documento);
        ResumoNFe& res = FItem.resDFe;
        res.chNFe = nfe.chave;
        res.CNPJCPF = nfe.emit.CNPJCPF;
        res.xNome = nfe.emit.xNome;
        res.IE = nfe.emit.IE;
        res.digVal = nfe.protNFe.digVal;
        res.nProt = nfe.protNFe.nProt;
        res.cSitNFe = SituacaoDoProtocolo(nfe.protNFe.cStat);
        res.dhEmi = nfe.ide.dhEmi;
        res.dhRecbto = nfe.protNFe.dhRecbto;
        res.tpNF = nfe.ide.tpNF;
        res.vNF = nfe.total.vNF;
        break;
    }
    case schprocEventoNFe: {
        const NFeEvento e = LeEvento(documento);
        ResumoEvento& res = FItem.resEvento;
        res.cOrgao = e.cOrgao;
        res.CNPJCPF = e.CNPJCPF;
        res.chNFe = e.chNFe;
        res.tpEvento = e.tpEvento;
        res.xEvento = e.descEvento.empty() ? e.retEvento.xEvento : e.descEvento;
        res.nProt = e.retEvento.nProt;
        res.dhEvento = e.dhEvento;
        res.dhRecbto = e.retEvento.dhRegEvento;
        res.nSeqEvento = e.nSeqEvento;
        FItem.procEvento = {e.Id, e.chNFe};
        break;
    }
    default: break;
    }
}

} // namespace

std::int64_t NumeroNSU(std::string_view FNSU) {
    if (FNSU.empty() || FNSU.size() > kDigitosNSU || !SoDigitos(FNSU)) return -1;
    std::int64_t numero = 0;
    std::from_chars(FNSU.data(), FNSU.data() + FNSU.size(), numero);
    return numero;
}

std::string TextoNSU(std::int64_t FNSU) {
    std::string texto = std::to_string(std::max<std::int64_t>(FNSU, 0));
    return std::string(kDigitosNSU > texto.size() ? kDigitosNSU - texto.size() : 0, '0') + texto;
}

bool ChaveAcessoValida(std::string_view FChave) { return FChave.size() == 44 && SoDigitos(FChave); }

std::string SchemaDFeToStr(const TDocZipDFe& FItem) {
    return "sch" + (FItem.schemaTexto.empty() ? std::string("Erro") : FItem.schemaTexto);
}

std::string DocZipComoRecebido(const TDocZipDFe& FItem) {
    // The values were read from well-formed XML: escaping the markup characters is enough.
    const auto escapa = [](const std::string& FTexto) {
        std::string texto;
        for (const char c : FTexto) {
            switch (c) {
            case '&': texto += "&amp;"; break;
            case '<': texto += "&lt;"; break;
            case '>': texto += "&gt;"; break;
            case '"': texto += "&quot;"; break;
            default: texto += c;
            }
        }
        return texto;
    };
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<docZip xmlns=\"") + kNamespaceNFe +
           "\" NSU=\"" + escapa(FItem.NSU) + "\" schema=\"" + escapa(FItem.schemaRecebido) + "\">" +
           escapa(FItem.conteudo) + "</docZip>\n";
}

std::string MontaDistDFeInt(int FtpAmb, int FcUFAutor, const std::string& FCNPJCPF, TAux::TDistrDFeTipo FTipo,
                            const std::string& FValor) {
    if (FtpAmb != 1 && FtpAmb != 2) throw std::invalid_argument("Ambiente inválido: " + std::to_string(FtpAmb));
    if (FcUFAutor < 11 || FcUFAutor > 99)
        throw std::invalid_argument("Código de estado do autor inválido: " + std::to_string(FcUFAutor));
    if (!SoDigitos(FCNPJCPF) || (FCNPJCPF.size() != 14 && FCNPJCPF.size() != 11))
        throw std::invalid_argument("CNPJ ou CPF do autor inválido: " + FCNPJCPF);

    std::string consulta;
    switch (FTipo) {
    case TAux::tdidfeConsultaUltNSU:
    case TAux::tdidfeConsultaNSU: {
        const std::int64_t nsu = NumeroNSU(FValor);
        if (nsu < 0) throw std::invalid_argument("NSU inválido: " + FValor);
        consulta = FTipo == TAux::tdidfeConsultaNSU ? Elemento("consNSU", Elemento("NSU", TextoNSU(nsu)))
                                                    : Elemento("distNSU", Elemento("ultNSU", TextoNSU(nsu)));
        break;
    }
    case TAux::tdidfeConsultaChave:
        if (!ChaveAcessoValida(FValor)) throw std::invalid_argument("Chave de acesso inválida: " + FValor);
        consulta = Elemento("consChNFe", Elemento("chNFe", FValor));
        break;
    default:
        throw std::invalid_argument("Tipo de consulta sem requisição");
    }
    return std::string("<distDFeInt xmlns=\"") + kNamespaceNFe + "\" versao=\"1.01\">" +
           Elemento("tpAmb", std::to_string(FtpAmb)) + Elemento("cUFAutor", std::to_string(FcUFAutor)) +
           Elemento(FCNPJCPF.size() == 14 ? "CNPJ" : "CPF", FCNPJCPF) + consulta + "</distDFeInt>";
}

std::string EnvelopeDistribuicao(const std::string& FDistDFeInt) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
           "<soap12:Body>"
           "<nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
           "<nfeDadosMsg>" +
           FDistDFeInt +
           "</nfeDadosMsg>"
           "</nfeDistDFeInteresse>"
           "</soap12:Body>"
           "</soap12:Envelope>";
}

std::string DescompactaGZip(std::string_view FDados, std::size_t FLimite) {
    if (FDados.empty()) throw std::runtime_error("Conteúdo compactado vazio");
    z_stream fluxo{};
    if (inflateInit2(&fluxo, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("Descompactação indisponível");
    struct Fim {
        z_stream& fluxo;
        ~Fim() { inflateEnd(&fluxo); }
    } fim{fluxo};

    std::string saida;
    std::array<char, 64 * 1024> bloco;
    fluxo.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FDados.data()));
    fluxo.avail_in = static_cast<uInt>(FDados.size());
    int estado = Z_OK;
    while (estado != Z_STREAM_END) {
        fluxo.next_out = reinterpret_cast<Bytef*>(bloco.data());
        fluxo.avail_out = static_cast<uInt>(bloco.size());
        estado = inflate(&fluxo, Z_NO_FLUSH);
        if (estado != Z_OK && estado != Z_STREAM_END)
            throw std::runtime_error(std::string("Conteúdo compactado inválido (") +
                                     (fluxo.msg ? fluxo.msg : "gzip incompleto") + ")");
        const std::size_t produzidos = bloco.size() - fluxo.avail_out;
        if (saida.size() + produzidos > FLimite)
            throw std::runtime_error("Documento descompactado maior que " + std::to_string(FLimite) + " bytes");
        saida.append(bloco.data(), produzidos);
        if (estado == Z_OK && produzidos == 0 && fluxo.avail_in == 0)
            throw std::runtime_error("Conteúdo compactado inválido (gzip incompleto)");
    }
    return saida;
}

TRetDistDFeInt LeRespostaDistribuicao(std::string_view FResposta) {
    const RetornoDistribuicao retorno = LeRetornoDistribuicao(XmlDocument::Parse(FResposta));
    TRetDistDFeInt resultado;
    resultado.tpAmb = retorno.tpAmb;
    resultado.cStat = retorno.cStat;
    resultado.verAplic = retorno.verAplic;
    resultado.xMotivo = retorno.xMotivo;
    resultado.ultNSU = retorno.ultNSU;
    resultado.maxNSU = retorno.maxNSU;
    resultado.dhResp = retorno.dhResp;

    std::size_t restante = kMaxLoteDFeBytes;
    for (const DocZip& doc : retorno.docZip) {
        TDocZipDFe item;
        item.NSU = doc.NSU;
        item.schemaRecebido = doc.schema;
        item.conteudo = doc.conteudo;
        item.schemaTexto = NomeSchema(doc.schema);
        item.schema = SchemaPeloNome(item.schemaTexto);
        try {
            item.XML = DescompactaGZip(platform::Base64Decode(doc.conteudo), std::min(kMaxItemDFeBytes, restante));
            restante -= item.XML.size();
            LeDocumento(item);
        } catch (const std::exception& e) {
            item.erro = e.what();
        }
        resultado.docZip.push_back(std::move(item));
    }
    return resultado;
}

} // namespace fiscal
