#pragma once
// Whether a libcurl transfer still moves: its byte counts, or the bytes of its socket's
// send queue that the peer has not taken yet (what libcurl handed over whole can still be
// on its way to a peer that reads slowly). Fed from the transfer's progress callback,
// which libcurl calls at least once a second, data or not. Used by the platform's own
// clients only.
#include <curl/curl.h>

#include <chrono>

namespace platform {

class TransferMovement {
public:
    // Keeps the socket of the handle's transfers as libcurl makes it.
    void Watch(CURL* handle);
    // The transfer moved in a way its counts do not show (an SMTP command or its answer).
    void Moved();
    // True once the counts and the send queue have stood still for `limit`.
    bool StandsStill(curl_off_t downloaded, curl_off_t uploaded, std::chrono::milliseconds limit);

private:
    static int OnSocket(void* self, curl_socket_t socket, curlsocktype);

    curl_socket_t socket_ = CURL_SOCKET_BAD;
    curl_off_t lastDown_ = 0, lastUp_ = 0;
    int lastQueued_ = 0;
    std::chrono::steady_clock::time_point lastMove_ = std::chrono::steady_clock::now();
};

} // namespace platform
