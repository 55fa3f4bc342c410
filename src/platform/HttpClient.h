#pragma once
// One small HTTP(S) client on libcurl: one request, one answer, no shared state.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class ClientCertificate;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What one answer may bring, status line and headers included: far above the largest
// answer the suite's peers send (a 60,000-number registration is about 3.6 MB), low
// enough that a runaway peer cannot fill the service's memory.
inline constexpr std::size_t kMaxHttpResponseBytes = 16 * 1024 * 1024;

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE, PATCH, HEAD, OPTIONS, TRACE
    std::string url;
    HttpHeaders headers;         // sent as given, in order
    std::string body;
    // A body produced while it goes out, in place of `body`: bodySize bytes in all, the
    // source filling the buffer it is given and returning how many bytes it wrote (0
    // only once the body is complete). A large body is then never held whole.
    std::function<std::size_t(char* buffer, std::size_t size)> bodySource;
    std::uint64_t bodySize = 0;
    long connectTimeoutMs = 0;   // 0: libcurl's default
    // The request fails when no byte goes out or comes in for this long (as a read
    // time-out does), however long the whole transfer takes; 0: no limit. Counted on the
    // connection: bytes the peer still takes from this machine's send queue and each byte
    // that comes in count, so a peer that reads or answers slowly is no silence.
    long idleTimeoutMs = 0;
    // The whole request; 0: with a read time-out, TransferDeadlineMs, else no limit.
    long timeoutMs = 0;
    std::size_t maxResponseBytes = kMaxHttpResponseBytes;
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

// The request did not get an answer: refused connection, unknown host, time-out, TLS
// failure. The message says which ("Failed to connect to ... Connection refused").
class HttpTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The answer went past maxResponseBytes; the rest of it was not read.
class HttpResponseTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A peer that sends or reads a byte now and then never lets a read time-out pass, so a
// request with a read time-out also has a deadline: its connect time-out, then one read
// time-out for each kBytesPerReadTimeout (begun) of the largest bodies it may carry (its
// own and maxResponseBytes), and one more. A transfer slower than that on average is no
// transfer the system waits for.
inline constexpr std::uint64_t kBytesPerReadTimeout = 512 * 1024;
long TransferDeadlineMs(const HttpRequest& request);

// Any answered request returns, whatever its status; HTTPS peers are verified.
HttpResponse SendHttp(const HttpRequest& request);

// The first header of that name, compared without regard to case; empty when absent.
std::string HeaderValue(const HttpHeaders& headers, std::string_view name);

} // namespace platform
