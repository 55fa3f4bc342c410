#pragma once
// A certificate authority made when a test runs, and what it issues: a server certificate
// for 127.0.0.1 and client certificates as PKCS#12 (PFX) files, in the current form or in
// the form older Windows versions export (RC2-40 and 3DES, SHA-1 integrity). Nothing
// secret is committed and nothing expires between runs.
#include <filesystem>
#include <memory>
#include <string>

#include "TestCertificate.h"

namespace fakes {

enum class PfxForm { Modern, LegacyRc2 };

class TestAuthority {
public:
    explicit TestAuthority(const std::string& commonName = "AC Teste Brelix");
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The authority's certificate as a PEM file (what a peer trusts).
    std::string WriteCertificate(const std::filesystem::path& file) const;
    // A server certificate for 127.0.0.1 and localhost: cert.pem (with this authority's
    // certificate after it) and key.pem in `folder`.
    TestCertificate IssueServer(const std::filesystem::path& folder) const;
    // A client certificate with that subject and serial number, in a PFX file's bytes
    // protected by `password`, this authority's certificate included.
    std::string IssueClientPfx(const std::string& commonName, long serial, const std::string& password,
                               PfxForm form) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace fakes
