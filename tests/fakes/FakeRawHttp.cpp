/*
 * Serves HTTP/1.1 over raw sockets on loopback. A single thread accepts one connection at a time
 * and hands it to Serve, which reads the head up to the blank line, answers Expect: 100-continue,
 * reads Content-Length bytes of body, and counts the request. It then writes answer_'s status line
 * and body with a JSON Content-Type, an exact Content-Length and Connection: close. Connections
 * are served one after another, so a slow client holds up the next one. Both the accept loop and
 * Receive check stopping_ every kPollMs, which lets the destructor's join return soon after.
 */
#include "FakeRawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace fakes {

namespace {

constexpr int kPollMs = 50;       // how often the loops look at `stopping_`
constexpr int kSilenceMs = 5000;   // a client silent this long is dropped

// Reads what is there within the silence limit; false when the client is gone or silent.
bool Receive(int fd, std::string& into, const std::atomic<bool>& stopping) {
    // waited grows only on empty polls; the first successful read returns true at once, and the
    // caller loops until it has enough. An n of 0 or less means the peer closed or failed.
    for (int waited = 0; waited < kSilenceMs && !stopping; waited += kPollMs) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, kPollMs) <= 0) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

// Loops over partial sends. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and any error
// silently gives up on the rest.
void Send(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A header's value in the request head (names in any case); empty when absent.
std::string Header(const std::string& head, const std::string& name) {
    // Searching for CR LF, name and colon in a lowercased copy matches only at the start of a
    // header line and never in the request line. tolower keeps the length, so the offsets found
    // are cut from the original head and the value keeps its case. For the last header there is no
    // trailing CR LF, and find's npos makes substr take the rest.
    const std::string lower = Lower(head), wanted = "\r\n" + Lower(name) + ":";
    const auto at = lower.find(wanted);
    if (at == std::string::npos) return {};
    const auto start = head.find_first_not_of(' ', at + wanted.size());
    return head.substr(start, head.find("\r\n", start) - start);
}

} // namespace

FakeRawHttp::FakeRawHttp(std::function<RawHttpAnswer(const std::string&)> answer) : answer_(std::move(answer)) {
    // The zeroed address has port 0, so bind lets the kernel choose, and getsockname reads the
    // chosen port back.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The listener_ check comes first, so bind is never tried on a failed socket.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("FakeRawHttp: no port on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, kPollMs) <= 0) continue;
            // Each connection is closed after Serve whatever its outcome, giving one request per
            // connection.
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            Serve(connection);
            close(connection);
        }
    });
}

FakeRawHttp::~FakeRawHttp() {
    stopping_ = true;
    thread_.join();
    close(listener_);
}

std::string FakeRawHttp::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeRawHttp::Serve(int connection) {
    std::string received;
    std::size_t headEnd;
    // Keeps appending until the blank line arrives; a gone or silent client drops the connection
    // without any answer.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos)
        if (!Receive(connection, received, stopping_)) return;
    const std::string head = received.substr(0, headEnd);
    // The interim 100 Continue goes out before the body is read, since a client sending that
    // header may hold the body back until it sees it.
    if (Lower(Header(head, "Expect")) == "100-continue") Send(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    const std::string length = Header(head, "Content-Length");
    // Only Content-Length delimits the body; without it the body is taken as empty.
    const std::size_t bodySize = length.empty() ? 0 : std::stoul(length);
    // Bytes that arrived together with the head already belong to the body.
    std::string body = received.substr(headEnd + 4);
    while (body.size() < bodySize)
        if (!Receive(connection, body, stopping_)) return;
    // The count rises before answer_ runs, and only for requests read in full.
    ++requests_;
    // The body is cut to exactly Content-Length bytes, and any extra bytes are ignored.
    const RawHttpAnswer answer = answer_(body.substr(0, bodySize));
    Send(connection, answer.statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
}

} // namespace fakes
