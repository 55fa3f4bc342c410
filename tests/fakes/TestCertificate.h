#pragma once
// A key and a self-signed certificate for 127.0.0.1 and localhost, made when a test
// runs, so TLS fakes are verified as real peers are and nothing secret is committed.
#include <filesystem>
#include <string>

namespace fakes {

struct TestCertificate {
    std::string certFile;  // PEM; also the authority a client must trust
    std::string keyFile;   // PEM, unencrypted
};

// Writes cert.pem and key.pem into `folder`.
TestCertificate MakeTestCertificate(const std::filesystem::path& folder);

} // namespace fakes
