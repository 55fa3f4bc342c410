#pragma once
// One small HTTP(S) client on libcurl: one request, one answer, no shared state.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class ClientCertificate;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE, PATCH, HEAD, OPTIONS, TRACE
    std::string url;
    HttpHeaders headers;         // sent as given, in order
    std::string body;
    long connectTimeoutMs = 0;   // 0: libcurl's default
    long timeoutMs = 0;          // whole request; 0: no limit
    std::string userName;        // basic authentication when not empty
    std::string password;
    // TLS client authentication: the certificate presented to the peer (none when empty).
    std::shared_ptr<const ClientCertificate> clientCertificate;
    // Refuses peers that offer nothing newer than TLS 1.1.
    bool requireTls12 = false;
    // The authorities that verify the peer: a PEM file; empty: the process's choice
    // (platform/TlsTrust.h).
    std::string caFile;
};

struct HttpResponse {
    long status = 0;
    std::string statusLine;      // "HTTP/1.1 401 Unauthorized"
    std::string reason;          // "Unauthorized"
    HttpHeaders headers;         // of the final answer
    std::string body;
};

// The request did not get an answer: refused connection, time-out, TLS failure.
class HttpTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Any answered request returns, whatever its status; HTTPS peers are verified.
HttpResponse SendHttp(const HttpRequest& request);

// The first header of that name, compared without regard to case; empty when absent.
std::string HeaderValue(const HttpHeaders& headers, std::string_view name);

} // namespace platform
