#pragma once
// The tax authority's distribution of the documents addressed to a company on 127.0.0.1:
// HTTPS that admits only clients whose certificate the test authority issued, SOAP 1.2
// requests of nfeDistDFeInteresse read as the service reads them (distDFeInt 1.01 with
// distNSU, consNSU or consChNFe), and answers (retDistDFeInt) built from the pages the
// test gives, each document packed with gzip and Base64 as the service packs it.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TestAuthority.h"

namespace httplib { class SSLServer; }

namespace fakes {

struct DocumentoDFe {
    std::string nsu;     // "000000000000101"
    std::string schema;  // "resNFe_v1.01.xsd"
    std::string xml;     // packed by the fake
    std::optional<std::string> conteudo;  // sent as it is instead (an empty or broken item)
};

struct PaginaDFe {
    int cStat = 138;
    std::string xMotivo = "Documento(s) localizado(s)";
    std::string ultNSU = "000000000000000";
    std::string maxNSU = "000000000000000";
    std::vector<DocumentoDFe> docs;
    int atrasoMs = 0;                    // before answering
    int gotejamentoMs = 0;               // the answer sent a byte at a time, this far apart
    int httpStatus = 200;
};

// A request as the fake read it.
struct PedidoDFe {
    std::string contentType;
    int tpAmb = 0;
    std::string cUFAutor, CNPJ, CPF;
    std::string tipo;   // "distNSU", "consNSU" or "consChNFe"
    std::string valor;  // its ultNSU, NSU or chNFe
    std::string certificado;  // the common name of the client's certificate
    std::string erro;   // why the request was refused (answered 400)
};

// The packed form of a docZip item.
std::string GzipBase64(std::string_view texto);

class FakeDistribuicaoDFe {
public:
    // Its server certificate is written into `pasta`, issued by `autoridade`, which also
    // vouches for the clients.
    FakeDistribuicaoDFe(const TestAuthority& autoridade, const std::filesystem::path& pasta);
    ~FakeDistribuicaoDFe();
    FakeDistribuicaoDFe(const FakeDistribuicaoDFe&) = delete;
    FakeDistribuicaoDFe& operator=(const FakeDistribuicaoDFe&) = delete;

    std::string Url() const;
    // The pages answered from now on, one per request in order; once used up, 137.
    void Responde(std::vector<PaginaDFe> paginas);
    // Every answer from the request itself.
    void Responde(std::function<PaginaDFe(const PedidoDFe&)> resposta);
    std::vector<PedidoDFe> Pedidos() const;

private:
    std::string Serve(const PedidoDFe& pedido, int& httpStatus, int& gotejamentoMs);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<PaginaDFe> paginas_;
    std::function<PaginaDFe(const PedidoDFe&)> resposta_;
    std::vector<PedidoDFe> pedidos_;
};

} // namespace fakes
