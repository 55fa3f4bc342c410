#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "OperacaoFixture.h"
#include "TestAuthority.h"
#include "foundation/uAuxVCL.h"
#include "platform/HttpClient.h"

namespace {

namespace fs = std::filesystem;
using fakes::PfxForm;

constexpr const char* kSenha = "Senha#Forte-2024";
constexpr const char* kSenhaErrada = "Errada#991";

// A tax-authority-like HTTPS server on 127.0.0.1 that requires a client certificate
// issued by the test authority and answers with the certificate's common name.
class ServidorClienteTls {
public:
    ServidorClienteTls(const fakes::TestCertificate& servidor, const std::string& autoridade)
        : server_(servidor.certFile.c_str(), servidor.keyFile.c_str(), autoridade.c_str()) {
        server_.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
            std::string nome;
            if (X509* peer = SSL_get1_peer_certificate(request.ssl)) {
                char cn[256] = {};
                X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof cn);
                nome = cn;
                X509_free(peer);
            }
            response.set_content(nome, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ServidorClienteTls() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};

class CertificadoTest : public OperacaoFixture {
protected:
    void SetUp() override {
        OperacaoFixture::SetUp();
        fs::create_directories(pastaCertificados);
        GravaParametroIni("CERTIFICADO", "ArquivoCA", arquivoCA);
        GravaParametroIni("CERTIFICADO", "PastaCertificados", pastaCertificados.string());
    }

    void Certificado(int tipo, const std::string& pfx, const std::string& serie, const std::string& senha) {
        Executa({"DELETE FROM CONFIG_CERTIFICADO"});
        db::SQLQuery insert(nullptr, "qryCertificadoFixture");
        insert.SetConnection(&dbx);
        insert.SetSQL("INSERT INTO CONFIG_CERTIFICADO (ID_EMITENTE, TIPO, ARQUIVO_PFX, NUMERO_SERIE, SENHA) "
                      "VALUES (1, :T, :P, :S, :SENHA)");
        insert.ParamByName("T").SetAsInteger(tipo);
        if (pfx.empty()) insert.ParamByName("P").Clear();
        else insert.ParamByName("P").SetAsBlob(pfx);
        insert.ParamByName("S").SetAsString(serie);
        insert.ParamByName("SENHA").SetAsString(senha);
        insert.ExecSQL();
    }

    // The module configured for the company; the request prepared, or not.
    bool Prepara(platform::HttpRequest& request) {
        modulo = Modulo();
        EXPECT_TRUE(modulo->ConfiguraNFe(0, 1));
        request.url = servidor.url();
        request.timeoutMs = 20000;
        return modulo->PreparaRequisicaoNFe(request);
    }

    void SemSenhasNoLog() const {
        const std::string log = install.LogText();
        EXPECT_EQ(log.find(kSenha), std::string::npos);
        EXPECT_EQ(log.find(kSenhaErrada), std::string::npos);
    }

    testsupport::TempFolder pasta;
    fakes::TestAuthority autoridade;
    std::string arquivoCA = autoridade.WriteCertificate(pasta.path() / "ac.pem");
    fs::path pastaCertificados = pasta.path() / "certificados";
    ServidorClienteTls servidor{autoridade.IssueServer(pasta.path()), arquivoCA};
    std::unique_ptr<TDataOperacao> modulo;
};

TEST_F(CertificadoTest, BothPfxFormsSignInFromTheStoredBytesAndFromTheCertificateFolder) {
    struct Caso {
        PfxForm forma;
        bool pelaSerie;
    };
    const Caso casos[] = {{PfxForm::Modern, false}, {PfxForm::LegacyRc2, false},
                          {PfxForm::Modern, true},  {PfxForm::LegacyRc2, true}};
    long serie = 0x0A1B2C;
    for (const auto& caso : casos) {
        ++serie;
        const std::string nome = "LOJA EXEMPLO LTDA:12345678000195 " + std::to_string(serie);
        const std::string pfx = autoridade.IssueClientPfx(nome, serie, kSenha, caso.forma);
        if (caso.pelaSerie) {
            // Among other certificates (another password) and other files, written as
            // tools show serial numbers.
            testsupport::WriteFile(pastaCertificados / ("loja-" + std::to_string(serie) + ".PFX"), pfx);
            testsupport::WriteFile(pastaCertificados / "outra.p12",
                                   autoridade.IssueClientPfx("OUTRA LTDA", serie + 1000, "outra", PfxForm::Modern));
            testsupport::WriteFile(pastaCertificados / "leia-me.txt", "não é um certificado");
            char texto[32];
            std::snprintf(texto, sizeof texto, "00:%02lx:%02lx:%02lx", (serie >> 16) & 0xFF, (serie >> 8) & 0xFF,
                          serie & 0xFF);
            Certificado(0, "", texto, kSenha);
        } else {
            Certificado(1, pfx, "", kSenha);
        }
        platform::HttpRequest request;
        ASSERT_TRUE(Prepara(request)) << install.LogText();
        ASSERT_NE(request.clientCertificate, nullptr);
        EXPECT_EQ(request.caFile, arquivoCA);
        const auto resposta = platform::SendHttp(request);
        EXPECT_EQ(resposta.status, 200);
        EXPECT_EQ(resposta.body, nome);
    }
    SemSenhasNoLog();
    EXPECT_EQ(MascaraSegredos(kSenha), "***");  // read, it is masked wherever it appears
}

TEST_F(CertificadoTest, AWrongPasswordIsAClearRefusalWithoutThePassword) {
    Certificado(1, autoridade.IssueClientPfx("LOJA", 77, kSenha, PfxForm::LegacyRc2), "", kSenhaErrada);
    platform::HttpRequest request;
    MarcaLog();
    EXPECT_FALSE(Prepara(request));
    EXPECT_EQ(request.clientCertificate, nullptr);
    EsperaLinhas({"PreparaRequisicaoNFe:", "-Prepara: Certificado digital;",
                  "=Erro: Senha do certificado digital incorreta;", "PreparaRequisicaoNFe;"});
    SemSenhasNoLog();
    EXPECT_EQ(MascaraSegredos(kSenhaErrada), "***");
}

TEST_F(CertificadoTest, TheServerRefusesARequestWithoutCertificate) {
    platform::HttpRequest request;
    request.url = servidor.url();
    request.caFile = arquivoCA;
    request.timeoutMs = 20000;
    EXPECT_THROW(platform::SendHttp(request), platform::HttpTransportError);

    MarcaLog();
    EXPECT_FALSE(Prepara(request));  // no certificate row
    EsperaLinhas({"=Erro: Certificado digital não configurado;"});
}

TEST_F(CertificadoTest, RefusalsNameTheirCause) {
    testsupport::WriteFile(pastaCertificados / "loja.pfx",
                           autoridade.IssueClientPfx("LOJA", 5, kSenha, PfxForm::Modern));
    struct Caso {
        int tipo;
        std::string pfx, serie, linha;
    };
    const Caso casos[] = {
        {0, "", "ABCDEF",
         "=Erro: Nenhum certificado digital com o número de série ABCDEF na pasta " + pastaCertificados.string() +
             ";"},
        {1, "isto não é um PFX", "", "=Erro: Arquivo do certificado digital inválido (não é um arquivo PFX);"},
    };
    for (const auto& caso : casos) {
        Certificado(caso.tipo, caso.pfx, caso.serie, kSenha);
        platform::HttpRequest request;
        MarcaLog();
        EXPECT_FALSE(Prepara(request)) << caso.linha;
        EsperaLinhas({caso.linha});
    }

    GravaParametroIni("CERTIFICADO", "PastaCertificados", "");
    Certificado(0, "", "05", kSenha);
    platform::HttpRequest request;
    MarcaLog();
    EXPECT_FALSE(Prepara(request));
    EsperaLinhas({"=Erro: Pasta de certificados digitais não definida"});
    SemSenhasNoLog();
}

TEST_F(CertificadoTest, TheTaxAuthorityIsVerifiedAgainstTheConfiguredAuthorities) {
    Certificado(1, autoridade.IssueClientPfx("LOJA", 9, kSenha, PfxForm::Modern), "", kSenha);
    GravaParametroIni("CERTIFICADO", "ArquivoCA", "");  // the system's store knows no test authority
    platform::HttpRequest request;
    ASSERT_TRUE(Prepara(request));
    EXPECT_TRUE(request.caFile.empty());
    EXPECT_THROW(platform::SendHttp(request), platform::HttpTransportError);
}

} // namespace
