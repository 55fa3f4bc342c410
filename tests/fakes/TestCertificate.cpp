#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "X509Build.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace fakes {
using namespace x509build;

TestCertificate MakeTestCertificate(const std::filesystem::path& folder) {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Require(key != nullptr, "key");
    Certificate cert = NewCertificate(key.get(), "127.0.0.1", 1);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(cert.get(), cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    Require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

    TestCertificate result{(folder / "cert.pem").string(), (folder / "key.pem").string()};
    Require(PEM_write_X509(OpenForWriting(result.certFile).get(), cert.get()) == 1, "write certificate");
    Require(PEM_write_PrivateKey(OpenForWriting(result.keyFile).get(), key.get(), nullptr, nullptr, 0, nullptr,
                                 nullptr) == 1,
            "write key");
    return result;
}

} // namespace fakes
