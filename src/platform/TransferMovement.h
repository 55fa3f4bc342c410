#pragma once
// Whether a libcurl transfer still moves: its byte counts, or a byte of its socket taken
// by the peer or received from it. The socket's own counts see what the transfer's do not:
// commands and answers, an answer that comes a byte at a time, and a send queue that a
// slow peer drains long after libcurl handed it the last byte. Fed from the transfer's
// progress callback, which libcurl calls at least once a second, data or not. Used by the
// platform's own clients only.
#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstdint>

namespace platform {

class TransferMovement {
public:
    // Keeps the socket of the handle's transfers as libcurl makes it.
    void Watch(CURL* handle);
    // Counts the time standing still from now.
    void Moved();
    // True once nothing has moved for `limit`, as seen at these calls.
    bool StandsStill(curl_off_t downloaded, curl_off_t uploaded, std::chrono::milliseconds limit);
    // Ends the connection at once, for a peer found silent: whatever libcurl still says on
    // it (an SMTP session's QUIT) fails at once instead of waiting on that peer.
    void Cut();

private:
    static int OnSocket(void* self, curl_socket_t socket, curlsocktype);

    curl_socket_t socket_ = CURL_SOCKET_BAD;
    std::array<std::uint64_t, 4> counts_{};  // downloaded, uploaded, taken by the peer, received
    std::chrono::steady_clock::time_point lastMove_ = std::chrono::steady_clock::now();
};

} // namespace platform
