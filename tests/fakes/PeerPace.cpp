#include "PeerPace.h"

#include <sys/socket.h>

#include <memory>
#include <thread>

namespace fakes {

std::string ReadPaced(const httplib::ContentReader& reader, std::size_t bytesPerSecond) {
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    reader([&](const char* data, std::size_t length) {
        body.append(data, length);
        // Behind the link, the bytes so far could not have come sooner than this.
        if (bytesPerSecond > 0)
            std::this_thread::sleep_until(start + std::chrono::microseconds(body.size() * 1000000 / bytesPerSecond));
        return true;
    });
    return body;
}

void AnswerTrickling(httplib::Response& response, std::string body, const std::string& contentType,
                     std::chrono::milliseconds interval, std::function<bool()> stop) {
    auto shared = std::make_shared<std::string>(std::move(body));
    response.set_content_provider(
        shared->size(), contentType,
        [shared, interval, stop = std::move(stop)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (stop()) return false;
            std::this_thread::sleep_for(interval);
            return sink.write(shared->data() + offset, 1);
        });
}

void SmallReceiveBuffer(httplib::Server& server) {
    server.set_socket_options([](socket_t socket) {
        const int yes = 1, size = 4096;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    });
}

} // namespace fakes
