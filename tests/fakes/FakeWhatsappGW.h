#pragma once
// The WhatsGW gateway on 127.0.0.1: takes POSTs to /api/WhatsGw/Send and
// /api/WhatsGw/CheckExistNumbers, keeps each raw body and reads it as JSON the way the
// gateway does (an object of string members), and answers with what the test set.
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib { class Server; }

namespace fakes {

struct GatewayRequest {
    std::string path;
    std::string body;                // raw, as received
    std::string contentType;
    std::string userAgent;
    nlohmann::ordered_json json;     // the body read as JSON; null when it does not read
    std::string parseError;          // why it did not

    // Member names in the order received.
    std::vector<std::string> Members() const;
    // A member's string value; throws when it is missing or not a string.
    std::string Text(const std::string& member) const;
};

struct GatewayAnswer {
    int status = 200;
    std::string body = R"({"result":"success","message_id":"1","phone_state":"connected"})";
    int delayMs = 0;  // before answering
    std::size_t readBytesPerSecond = 0;  // the pace the body is read at (0: as it comes)
    int trickleMs = 0;                   // the answer sent a byte at a time, this far apart
};

class FakeWhatsappGW {
public:
    FakeWhatsappGW();
    ~FakeWhatsappGW();
    FakeWhatsappGW(const FakeWhatsappGW&) = delete;
    FakeWhatsappGW& operator=(const FakeWhatsappGW&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:<port>", the form of the Host setting.
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    // The answer to every request from now on. A body that does not read as a JSON
    // object is answered 400 whatever is set.
    void Answer(GatewayAnswer answer);
    std::vector<GatewayRequest> Requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    GatewayAnswer answer_;
    std::vector<GatewayRequest> requests_;
};

} // namespace fakes
