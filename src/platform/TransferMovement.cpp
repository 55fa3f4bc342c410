#include "platform/TransferMovement.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace platform {
namespace {

int QueuedToSend(curl_socket_t socket) {
    int queued = 0;
    return socket != CURL_SOCKET_BAD && ioctl(socket, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

} // namespace

void TransferMovement::Watch(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, OnSocket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, this);
}

void TransferMovement::Moved() { lastMove_ = std::chrono::steady_clock::now(); }

bool TransferMovement::StandsStill(curl_off_t downloaded, curl_off_t uploaded, std::chrono::milliseconds limit) {
    const auto now = std::chrono::steady_clock::now();
    const int queued = QueuedToSend(socket_);
    if (downloaded != lastDown_ || uploaded != lastUp_ || queued != lastQueued_) {
        lastDown_ = downloaded;
        lastUp_ = uploaded;
        lastQueued_ = queued;
        lastMove_ = now;
        return false;
    }
    return now - lastMove_ >= limit;
}

int TransferMovement::OnSocket(void* self, curl_socket_t socket, curlsocktype) {
    static_cast<TransferMovement*>(self)->socket_ = socket;
    return CURL_SOCKOPT_OK;
}

} // namespace platform
