/*
 * Fakes the NF-e document distribution SOAP service over HTTPS on loopback, with client
 * certificates checked against the test authority. The POST handler reads the client certificate's
 * common name and the Content-Type, parses the envelope with LeEnvelope, and passes the resulting
 * PedidoDFe to Serve. Serve records every request and picks the answer under mutex_: a 400 SOAP
 * Fault when parsing set erro, otherwise the callback, then the next queued page, and finally a
 * 137 page that echoes the asked value. Resposta renders the chosen page as retDistDFeInt, packing
 * each document with GzipBase64 unless raw content is given. The destructor sets stopped_ and
 * notifies stopping_, so delayed and trickled answers end before the server is stopped and its
 * thread joined.
 */
#include "FakeDistribuicaoDFe.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <zlib.h>

#include "PeerPace.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/Base64.h"

namespace fakes {
namespace {

// Namespace URIs that request elements must carry and that the answer declares; matching uses
// these URIs, never the prefixes the client chose.
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kWsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe";
constexpr const char* kNFe = "http://www.portalfiscal.inf.br/nfe";

// True only for an element node whose local name and namespace href both match; a null node, or an
// element with no namespace, gives false.
bool E(const xmlNode* no, const char* nome, const char* ns) {
    return no && no->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(no->name), nome) == 0 &&
           no->ns && std::strcmp(reinterpret_cast<const char*>(no->ns->href), ns) == 0;
}

// Returns the first direct child matching name and namespace, or nullptr. A null parent also gives
// nullptr, so calls can be nested and one final null check covers every missing step.
const xmlNode* Filho(const xmlNode* pai, const char* nome, const char* ns) {
    for (const xmlNode* no = pai ? pai->children : nullptr; no; no = no->next)
        if (E(no, nome, ns)) return no;
    return nullptr;
}

// Returns the concatenated text of the node and its descendants, or an empty string for a null
// node, so absent optional fields such as CPF come out empty.
std::string Texto(const xmlNode* no) {
    if (!no) return {};
    xmlChar* conteudo = xmlNodeGetContent(no);
    std::string texto = conteudo ? reinterpret_cast<const char*>(conteudo) : "";
    xmlFree(conteudo);
    return texto;
}

// Reads the SOAP 1.2 request as the service does; throws with the reason it refuses it.
void LeEnvelope(const std::string& corpo, PedidoDFe& pedido) {
    // XML_PARSE_NONET keeps libxml from fetching external resources and NOERROR stops it printing
    // errors; a parse failure shows only as a null document.
    const int opcoes = XML_PARSE_NONET | XML_PARSE_NOERROR;
    // The unique_ptr frees the document on every throw below as well as on return.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(corpo.data(), static_cast<int>(corpo.size()), nullptr, nullptr, opcoes), xmlFreeDoc);
    if (!doc) throw std::runtime_error("XML mal formado");
    const xmlNode* envelope = xmlDocGetRootElement(doc.get());
    if (!E(envelope, "Envelope", kSoap12)) throw std::runtime_error("não é um envelope SOAP 1.2");
    // A missing Body or operation element only yields null here; the single check after the next
    // line reports the whole path.
    const xmlNode* operacao = Filho(Filho(envelope, "Body", kSoap12), "nfeDistDFeInteresse", kWsdl);
    const xmlNode* dist = Filho(Filho(operacao, "nfeDadosMsg", kWsdl), "distDFeInt", kNFe);
    if (!dist) throw std::runtime_error("sem nfeDistDFeInteresse/nfeDadosMsg/distDFeInt");
    // xmlGetProp returns an owned copy, freed right after the comparison; an absent attribute is
    // null and counts as a wrong version.
    xmlChar* versao = xmlGetProp(dist, reinterpret_cast<const xmlChar*>("versao"));
    const bool v101 = versao && std::strcmp(reinterpret_cast<const char*>(versao), "1.01") == 0;
    xmlFree(versao);
    if (!v101) throw std::runtime_error("versão do leiaute diferente de 1.01");
    // std::stoi throws on an empty or non-numeric tpAmb; the handler's catch records that as erro,
    // like the refusals above.
    pedido.tpAmb = std::stoi(Texto(Filho(dist, "tpAmb", kNFe)));
    pedido.cUFAutor = Texto(Filho(dist, "cUFAutor", kNFe));
    pedido.CNPJ = Texto(Filho(dist, "CNPJ", kNFe));
    pedido.CPF = Texto(Filho(dist, "CPF", kNFe));
    // Only the first choice present counts, checked in the order distNSU, consNSU, consChNFe. A
    // missing inner element leaves valor empty instead of refusing the request.
    if (const xmlNode* no = Filho(dist, "distNSU", kNFe)) {
        pedido.tipo = "distNSU";
        pedido.valor = Texto(Filho(no, "ultNSU", kNFe));
    } else if (const xmlNode* no = Filho(dist, "consNSU", kNFe)) {
        pedido.tipo = "consNSU";
        pedido.valor = Texto(Filho(no, "NSU", kNFe));
    } else if (const xmlNode* no = Filho(dist, "consChNFe", kNFe)) {
        pedido.tipo = "consChNFe";
        pedido.valor = Texto(Filho(no, "chNFe", kNFe));
    } else {
        throw std::runtime_error("sem distNSU, consNSU ou consChNFe");
    }
}

// tpAmb is echoed from the request, not taken from the page, and loteDistDFeInt is left out
// entirely when the page has no documents, as on a 137 page.
std::string Resposta(const PaginaDFe& pagina, int tpAmb) {
    std::string lote;
    // Each docZip carries the document's NSU and schema as attributes; when conteudo is set it
    // replaces the packed xml verbatim, so an empty string yields an empty docZip.
    for (const auto& doc : pagina.docs)
        lote += "<docZip NSU=\"" + doc.nsu + "\" schema=\"" + doc.schema + "\">" +
                (doc.conteudo ? *doc.conteudo : GzipBase64(doc.xml)) + "</docZip>";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + "<soap:Envelope xmlns:soap=\"" + kSoap12 +
           "\"><soap:Body><nfeDistDFeInteresseResponse xmlns=\"" + kWsdl +
           "\"><nfeDistDFeInteresseResult><retDistDFeInt xmlns=\"" + kNFe + "\" versao=\"1.01\"><tpAmb>" +
           std::to_string(tpAmb) + "</tpAmb><verAplic>1.7.6</verAplic><cStat>" + std::to_string(pagina.cStat) +
           "</cStat><xMotivo>" + pagina.xMotivo + "</xMotivo><dhResp>2024-03-15T09:30:00-03:00</dhResp><ultNSU>" +
           pagina.ultNSU + "</ultNSU><maxNSU>" + pagina.maxNSU + "</maxNSU>" +
           (lote.empty() ? "" : "<loteDistDFeInt>" + lote + "</loteDistDFeInt>") +
           "</retDistDFeInt></nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>";
}

} // namespace

// windowBits of 16 + MAX_WBITS makes zlib write a gzip header and trailer instead of the zlib
// wrapper. A single deflate call with Z_FINISH runs over a buffer sized by deflateBound plus 32
// bytes of slack, so one pass is expected to reach Z_STREAM_END.
std::string GzipBase64(std::string_view texto) {
    z_stream fluxo{};
    if (deflateInit2(&fluxo, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string saida(deflateBound(&fluxo, texto.size()) + 32, '\0');
    fluxo.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
    fluxo.avail_in = static_cast<uInt>(texto.size());
    fluxo.next_out = reinterpret_cast<Bytef*>(saida.data());
    fluxo.avail_out = static_cast<uInt>(saida.size());
    const int estado = deflate(&fluxo, Z_FINISH);
    // The output is trimmed to the bytes actually written, and the stream is freed before the
    // status check so that the throw releases zlib's state.
    saida.resize(fluxo.total_out);
    deflateEnd(&fluxo);
    if (estado != Z_STREAM_END) throw std::runtime_error("deflate");
    return platform::Base64Encode(saida);
}

// IssueServer writes the server certificate and key into pasta. The authority's own certificate,
// written as clientes-ca.pem, is given to httplib as the CA that client certificates are verified
// against.
FakeDistribuicaoDFe::FakeDistribuicaoDFe(const TestAuthority& autoridade, const std::filesystem::path& pasta) {
    std::filesystem::create_directories(pasta);
    const TestCertificate servidor = autoridade.IssueServer(pasta);
    const std::string ca = autoridade.WriteCertificate(pasta / "clientes-ca.pem");
    server_ = std::make_unique<httplib::SSLServer>(servidor.certFile.c_str(), servidor.keyFile.c_str(), ca.c_str());
    server_->Post("/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      PedidoDFe pedido;
                      pedido.contentType = request.get_header_value("Content-Type");
                      // SSL_get1_peer_certificate returns a new reference, hence the X509_free;
                      // without a client certificate, certificado stays empty.
                      if (X509* peer = SSL_get1_peer_certificate(request.ssl)) {
                          // The zeroed 256-byte buffer receives the common name; a longer name is
                          // truncated to fit.
                          char cn[256] = {};
                          X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof cn);
                          pedido.certificado = cn;
                          X509_free(peer);
                      }
                      try {
                          // The Content-Type must begin with application/soap+xml and name the
                          // action anywhere after it; failing either records erro without parsing
                          // the body, but the request still reaches Serve.
                          if (pedido.contentType.find("application/soap+xml") != 0 ||
                              pedido.contentType.find("nfeDistDFeInteresse") == std::string::npos)
                              throw std::runtime_error("Content-Type de SOAP 1.2 sem a ação nfeDistDFeInteresse");
                          LeEnvelope(request.body, pedido);
                      } catch (const std::exception& e) {
                          pedido.erro = e.what();
                      }
                      // Serve overwrites both values from the chosen page, or sets status to 400
                      // on a refusal.
                      int status = 200, gotejamentoMs = 0;
                      const std::string corpo = Serve(pedido, status, gotejamentoMs);
                      response.status = status;
                      // With no trickle interval the whole body is sent at once.
                      if (gotejamentoMs == 0) {
                          response.set_content(corpo, "application/soap+xml; charset=utf-8");
                          return;
                      }
                      // The stop predicate reads stopped_ under mutex_, the flag the destructor
                      // sets before stopping the server.
                      AnswerTrickling(response, corpo, "application/soap+xml; charset=utf-8",
                                      std::chrono::milliseconds(gotejamentoMs), [this] {
                                          std::lock_guard parando(mutex_);
                                          return stopped_;
                                      });
                  });
    // Binds an ephemeral port on loopback only; a result of 0 or less means no port could be had.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake distribution service could not bind");
    // listen_after_bind blocks on thread_. The constructor spins until the server runs, so Url can
    // be used and requests accepted as soon as it returns.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopped_ is set under the lock and waiters are notified before server_->stop, so a Serve waiting
// out atrasoMs returns at once and in-flight handlers can finish before the join.
FakeDistribuicaoDFe::~FakeDistribuicaoDFe() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    thread_.join();
}

std::string FakeDistribuicaoDFe::Url() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
}

// Replaces any pending queue and clears the callback, since Serve gives the callback priority over
// the queue; the callback overload leaves the queue in place.
void FakeDistribuicaoDFe::Responde(std::vector<PaginaDFe> paginas) {
    std::lock_guard lock(mutex_);
    paginas_ = std::move(paginas);
    resposta_ = nullptr;
}

void FakeDistribuicaoDFe::Responde(std::function<PaginaDFe(const PedidoDFe&)> resposta) {
    std::lock_guard lock(mutex_);
    resposta_ = std::move(resposta);
}

// Returns a copy taken under the lock, safe to read while the server thread keeps appending.
std::vector<PedidoDFe> FakeDistribuicaoDFe::Pedidos() const {
    std::lock_guard lock(mutex_);
    return pedidos_;
}

// Every request is recorded first, refused ones included, so Pedidos shows what the client sent
// even when it got a 400.
std::string FakeDistribuicaoDFe::Serve(const PedidoDFe& pedido, int& httpStatus, int& gotejamentoMs) {
    std::unique_lock lock(mutex_);
    pedidos_.push_back(pedido);
    // A refused request gets a 400 SOAP Fault whose Text is erro; no page is consumed, and no
    // delay or trickle applies.
    if (!pedido.erro.empty()) {
        httpStatus = 400;
        return "<soap:Envelope xmlns:soap=\"" + std::string(kSoap12) +
               "\"><soap:Body><soap:Fault><soap:Reason><soap:Text>" + pedido.erro +
               "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
    }
    PaginaDFe pagina;
    if (resposta_) {
        pagina = resposta_(pedido);
    } else if (!paginas_.empty()) {
        pagina = paginas_.front();
        paginas_.erase(paginas_.begin());
    } else {
        // Once pages run out the answer is 137, with ultNSU and maxNSU both set to the request's
        // valor; for example, distNSU with ultNSU 000000000000101 gets 000000000000101 for both.
        pagina.cStat = 137;
        pagina.xMotivo = "Nenhum documento localizado";
        pagina.ultNSU = pagina.maxNSU = pedido.valor;
    }
    // wait_for releases mutex_ while it waits, so Pedidos and Responde stay usable; the predicate
    // cuts the wait short once stopped_ is set, and an atrasoMs of 0 returns at once.
    stopping_.wait_for(lock, std::chrono::milliseconds(pagina.atrasoMs), [this] { return stopped_; });
    // The HTTP status comes from the page independently of the body, so a page can pair a normal
    // retDistDFeInt with any status.
    httpStatus = pagina.httpStatus;
    gotejamentoMs = pagina.gotejamentoMs;
    return Resposta(pagina, pedido.tpAmb);
}

} // namespace fakes
