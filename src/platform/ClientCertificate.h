#pragma once
// A TLS client certificate (an A1 certificate: a PKCS#12 file with its private key) for
// the HTTP client. Opened once, shared read-only by the requests that present it.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The certificate cannot be used. The message names the cause and never holds the
// password or the file's bytes.
class CertificateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest PKCS#12 file accepted (real ones have a few kilobytes).
inline constexpr std::size_t kMaxPkcs12Bytes = 1024 * 1024;

class ClientCertificate {
public:
    // Opens a PKCS#12 (PFX) file's content with its password. Files exported by older
    // Windows versions (RC2-40 and 3DES encryption, SHA-1 integrity) open as well as
    // current ones. Raises CertificateError for a wrong password, bytes that are no
    // PKCS#12 file, a file without certificate or private key, or one too large.
    static std::shared_ptr<const ClientCertificate> FromPkcs12(std::string_view bytes, std::string_view password);

    ~ClientCertificate();
    ClientCertificate(const ClientCertificate&) = delete;
    ClientCertificate& operator=(const ClientCertificate&) = delete;

    // The serial number in upper-case hexadecimal without leading zeros ("1A2B3C").
    std::string SerialNumber() const;
    // The subject in one line ("CN=LOJA EXEMPLO LTDA:12345678000195,O=ICP-Brasil,C=BR").
    std::string Subject() const;

    // Puts the certificate, its private key and the chain that came with it into an
    // OpenSSL SSL_CTX (the TLS context of one request). False when OpenSSL refuses them.
    bool InstallInto(void* sslContext) const;

private:
    struct Parts;
    explicit ClientCertificate(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

} // namespace platform
