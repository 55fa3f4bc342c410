#include "platform/ClientCertificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace platform {
namespace {

// Old Windows exports protect the certificate with RC2-40, which OpenSSL 3 keeps in its
// legacy provider. Loading it explicitly stops the default provider from loading by
// itself, so both are loaded, once for the process.
void LoadProviders() {
    static std::once_flag once;
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
        ERR_clear_error();
    });
}

struct ErrorQueueCleaner {
    ~ErrorQueueCleaner() { ERR_clear_error(); }
};

// The reason of the last OpenSSL error, for messages.
std::string LastErrorReason() {
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    return reason ? reason : "erro desconhecido";
}

bool IsUnsupportedAlgorithm() {
    const unsigned long code = ERR_peek_last_error();
    const int reason = ERR_GET_REASON(code);
    return reason == EVP_R_UNSUPPORTED_ALGORITHM || reason == ERR_R_UNSUPPORTED ||
           reason == EVP_R_UNSUPPORTED_CIPHER || reason == ERR_R_FETCH_FAILED;
}

using Pkcs12 = std::unique_ptr<PKCS12, decltype(&PKCS12_free)>;

// PKCS#12 files protected with an empty password use either an empty text or none at
// all, depending on the program that wrote them.
const char* PasswordThatOpens(PKCS12* p12, const std::string& password) {
    if (!PKCS12_mac_present(p12)) return password.c_str();
    if (PKCS12_verify_mac(p12, password.c_str(), static_cast<int>(password.size())) == 1) return password.c_str();
    if (password.empty() && PKCS12_verify_mac(p12, nullptr, 0) == 1) return nullptr;
    throw CertificateError("Senha do certificado digital incorreta");
}

} // namespace

struct ClientCertificate::Parts {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509)* chain = nullptr;
    ~Parts() {
        X509_free(certificate);
        EVP_PKEY_free(key);
        sk_X509_pop_free(chain, X509_free);
    }
};

ClientCertificate::ClientCertificate(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ClientCertificate::~ClientCertificate() = default;

std::shared_ptr<const ClientCertificate> ClientCertificate::FromPkcs12(std::string_view bytes,
                                                                       std::string_view password) {
    if (bytes.empty()) throw CertificateError("Certificado digital vazio");
    if (bytes.size() > kMaxPkcs12Bytes) throw CertificateError("Certificado digital maior que o permitido");
    LoadProviders();
    const ErrorQueueCleaner cleaner;
    ERR_clear_error();

    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    Pkcs12 p12(d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())), &PKCS12_free);
    if (!p12) throw CertificateError("Arquivo do certificado digital inválido (não é um arquivo PFX)");

    const std::string senha(password);
    const char* pass = PasswordThatOpens(p12.get(), senha);
    auto parts = std::make_unique<Parts>();
    if (PKCS12_parse(p12.get(), pass, &parts->key, &parts->certificate, &parts->chain) != 1) {
        if (IsUnsupportedAlgorithm())
            throw CertificateError("Criptografia do certificado digital não suportada: " + LastErrorReason());
        throw CertificateError("Não foi possível abrir o certificado digital: " + LastErrorReason());
    }
    if (!parts->certificate) throw CertificateError("Arquivo do certificado digital sem certificado");
    if (!parts->key) throw CertificateError("Arquivo do certificado digital sem chave privada");
    if (X509_check_private_key(parts->certificate, parts->key) != 1)
        throw CertificateError("A chave privada não pertence ao certificado digital");
    return std::shared_ptr<const ClientCertificate>(new ClientCertificate(std::move(parts)));
}

std::string ClientCertificate::SerialNumber() const {
    const ErrorQueueCleaner cleaner;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(
        ASN1_INTEGER_to_BN(X509_get0_serialNumber(parts_->certificate), nullptr), &BN_free);
    if (!number) return {};
    char* hex = BN_bn2hex(number.get());
    if (!hex) return {};
    std::string result(hex);
    OPENSSL_free(hex);
    return result;
}

std::string ClientCertificate::Subject() const {
    const ErrorQueueCleaner cleaner;
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (!out) return {};
    // UTF-8 kept as it is (names of Brazilian companies carry accents).
    X509_NAME_print_ex(out.get(), X509_get_subject_name(parts_->certificate), 0,
                       XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* text = nullptr;
    const long size = BIO_get_mem_data(out.get(), &text);
    return size > 0 ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

bool ClientCertificate::InstallInto(void* sslContext) const {
    const ErrorQueueCleaner cleaner;
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (SSL_CTX_use_certificate(context, parts_->certificate) != 1) return false;
    if (SSL_CTX_use_PrivateKey(context, parts_->key) != 1) return false;
    for (int i = 0; i < sk_X509_num(parts_->chain); ++i)
        if (SSL_CTX_add1_chain_cert(context, sk_X509_value(parts_->chain, i)) != 1) return false;
    return SSL_CTX_check_private_key(context) == 1;
}

} // namespace platform
