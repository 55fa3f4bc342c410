/*
 * Decides whether a libcurl transfer has stalled by comparing four byte counts at each progress
 * call with the last ones seen. Watch hooks libcurl's socket-option callback so that OnSocket
 * records each new socket. StandsStill reads that socket's TCP_INFO counters alongside the
 * transfer's counts, and resets lastMove_ whenever any of them changes. Cut shuts the recorded
 * socket down.
 */
#include "platform/TransferMovement.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

namespace platform {
namespace {

// The bytes of the connection the peer has acknowledged, and those received from it (0
// and 0 before there is a connection).
std::pair<std::uint64_t, std::uint64_t> SocketCounts(curl_socket_t socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    // With no socket yet, or a failing getsockopt, the result is 0 and 0, so these two counts read
    // as unchanged rather than as movement.
    if (socket == CURL_SOCKET_BAD || getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return {0, 0};
    return {info.tcpi_bytes_acked, info.tcpi_bytes_received};
}

} // namespace

void TransferMovement::Watch(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, OnSocket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, this);
}

void TransferMovement::Moved() { lastMove_ = std::chrono::steady_clock::now(); }

bool TransferMovement::StandsStill(curl_off_t downloaded, curl_off_t uploaded, std::chrono::milliseconds limit) {
    const auto now = std::chrono::steady_clock::now();
    const auto [acked, received] = SocketCounts(socket_);
    const std::array<std::uint64_t, 4> counts{static_cast<std::uint64_t>(downloaded),
                                              static_cast<std::uint64_t>(uploaded), acked, received};
    // Any one of the four counts changing is movement. Because counts_ starts at zero, the first
    // call sees movement unless all four counts are still 0.
    if (counts != counts_) {
        counts_ = counts;
        lastMove_ = now;
        return false;
    }
    return now - lastMove_ >= limit;
}

void TransferMovement::Cut() {
    if (socket_ != CURL_SOCKET_BAD) shutdown(socket_, SHUT_RDWR);
}

int TransferMovement::OnSocket(void* self, curl_socket_t socket, curlsocktype) {
    // This callback only records the socket, and returning CURL_SOCKOPT_OK lets libcurl go on
    // connecting it.
    static_cast<TransferMovement*>(self)->socket_ = socket;
    return CURL_SOCKOPT_OK;
}

} // namespace platform
