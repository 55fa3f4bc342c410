#include "TestAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include "X509Build.h"

#include <cstdio>
#include <stdexcept>

namespace fakes {
namespace {

using namespace x509build;

// The legacy algorithms live in a library context of the fake's own, so a test never
// finds them loaded by anyone but the code under test.
struct LegacyContext {
    LegacyContext() : context(OSSL_LIB_CTX_new()) {
        Require(context && OSSL_PROVIDER_load(context, "default") && OSSL_PROVIDER_load(context, "legacy"),
                "legacy provider");
    }
    ~LegacyContext() { OSSL_LIB_CTX_free(context); }
    OSSL_LIB_CTX* context;
};

} // namespace

struct TestAuthority::Parts {
    Key key{EVP_EC_gen("P-256"), &EVP_PKEY_free};
    Certificate cert{nullptr, &X509_free};
};

TestAuthority::TestAuthority(const std::string& commonName) : parts_(std::make_unique<Parts>()) {
    Require(parts_->key != nullptr, "key");
    parts_->cert = NewCertificate(parts_->key.get(), commonName, 1);
    X509_set_issuer_name(parts_->cert.get(), X509_get_subject_name(parts_->cert.get()));
    AddExtension(parts_->cert.get(), parts_->cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(parts_->cert.get(), parts_->cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(parts_->cert.get(), parts_->cert.get(), NID_subject_key_identifier, "hash");
    Require(X509_sign(parts_->cert.get(), parts_->key.get(), EVP_sha256()) > 0, "sign");
}

TestAuthority::~TestAuthority() = default;

std::string TestAuthority::WriteCertificate(const std::filesystem::path& file) const {
    Require(PEM_write_X509(OpenForWriting(file).get(), parts_->cert.get()) == 1, "write certificate");
    return file.string();
}

TestCertificate TestAuthority::IssueServer(const std::filesystem::path& folder) const {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Require(key != nullptr, "key");
    Certificate cert = NewCertificate(key.get(), "127.0.0.1", 2);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(parts_->cert.get()));
    AddExtension(cert.get(), parts_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), parts_->cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), parts_->cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    Require(X509_sign(cert.get(), parts_->key.get(), EVP_sha256()) > 0, "sign");

    TestCertificate result{(folder / "server-cert.pem").string(), (folder / "server-key.pem").string()};
    {
        File out = OpenForWriting(result.certFile);
        Require(PEM_write_X509(out.get(), cert.get()) == 1 && PEM_write_X509(out.get(), parts_->cert.get()) == 1,
                "write certificate");
    }
    Require(PEM_write_PrivateKey(OpenForWriting(result.keyFile).get(), key.get(), nullptr, nullptr, 0, nullptr,
                                 nullptr) == 1,
            "write key");
    return result;
}

std::string TestAuthority::IssueClientPfx(const std::string& commonName, long serial, const std::string& password,
                                          PfxForm form) const {
    // RSA, as the certificates of the Brazilian authorities are.
    Key key(EVP_RSA_gen(2048), &EVP_PKEY_free);
    Require(key != nullptr, "key");
    Certificate cert = NewCertificate(key.get(), commonName, serial);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(parts_->cert.get()));
    AddExtension(cert.get(), parts_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), parts_->cert.get(), NID_ext_key_usage, "clientAuth");
    Require(X509_sign(cert.get(), parts_->key.get(), EVP_sha256()) > 0, "sign");

    STACK_OF(X509)* chain = sk_X509_new_null();
    sk_X509_push(chain, parts_->cert.get());
    PKCS12* p12 = nullptr;
    if (form == PfxForm::LegacyRc2) {
        static LegacyContext legacy;
        p12 = PKCS12_create_ex(password.c_str(), commonName.c_str(), key.get(), cert.get(), chain,
                               NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC, 2048, 1, 0,
                               legacy.context, nullptr);
    } else {
        // AES-256 with PBKDF2, and a SHA-256 integrity check.
        p12 = PKCS12_create(password.c_str(), commonName.c_str(), key.get(), cert.get(), chain, NID_aes_256_cbc,
                            NID_aes_256_cbc, 2048, -1, 0);
        if (p12) Require(PKCS12_set_mac(p12, password.c_str(), -1, nullptr, 0, 2048, EVP_sha256()) == 1, "mac");
    }
    sk_X509_free(chain);
    Require(p12 != nullptr, "pkcs12");
    unsigned char* der = nullptr;
    const int size = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    Require(size > 0, "pkcs12 encoding");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return bytes;
}

} // namespace fakes
