/*
 * Fakes the gateway's two POST endpoints with one handler. The handler reads the body at the set
 * pace, records it as a GatewayRequest and answers with the GatewayAnswer set at that moment. A
 * body that is not a JSON object is recorded with its parse error and answered 400 at once.
 * Otherwise the handler waits delayMs on the condition variable, cut short once the destructor
 * sets stopped_, and then sends the body whole or trickled. The answer, the request list and
 * stopped_ share one mutex.
 */
#include "FakeWhatsappGW.h"

#include <httplib.h>

#include "PeerPace.h"

#include <chrono>
#include <stdexcept>

namespace fakes {

// Ordered JSON yields the members in the order received; a non-object gives an empty list.
std::vector<std::string> GatewayRequest::Members() const {
    std::vector<std::string> names;
    if (json.is_object())
        for (const auto& item : json.items()) names.push_back(item.key());
    return names;
}

// The message names both the member and the whole body, so a failing test shows what arrived.
std::string GatewayRequest::Text(const std::string& member) const {
    if (!json.is_object() || !json.contains(member) || !json.at(member).is_string())
        throw std::out_of_range("no string member " + member + " in " + body);
    return json.at(member).get<std::string>();
}

FakeWhatsappGW::FakeWhatsappGW() : server_(std::make_unique<httplib::Server>()) {
    server_->set_payload_max_length(64 * 1024 * 1024);  // files travel in the body as Base64
    SmallReceiveBuffer(*server_);  // a body read slowly waits in the sender's queue, as on a slow link
    const auto serve = [this](const httplib::Request& request, httplib::Response& response,
                              const httplib::ContentReader& reader) {
        // The pace is read once under the lock, so an Answer during the upload does not change it.
        const std::size_t pace = [this] {
            std::lock_guard lock(mutex_);
            return answer_.readBytesPerSecond;
        }();
        GatewayRequest received;
        received.path = request.path;
        received.body = ReadPaced(reader, pace);
        received.contentType = request.get_header_value("Content-Type");
        received.userAgent = request.get_header_value("User-Agent");
        try {
            received.json = nlohmann::ordered_json::parse(received.body);
            // Valid JSON that is not an object, such as [1,2], takes the same path as a parse
            // failure and gets 400.
            if (!received.json.is_object()) throw std::runtime_error("not a JSON object");
        } catch (const std::exception& e) {
            received.json = nullptr;
            received.parseError = e.what();
        }
        std::unique_lock lock(mutex_);
        requests_.push_back(received);
        if (!received.parseError.empty()) {
            response.status = 400;
            response.set_content(R"({"result":"error","message":"invalid json"})", "application/json");
            return;
        }
        // A copy, so an Answer made during the delay does not change this reply.
        const GatewayAnswer answer = answer_;
        // wait_for releases the lock while waiting, so other requests are recorded meanwhile; it
        // returns early once stopped_ is set.
        stopping_.wait_for(lock, std::chrono::milliseconds(answer.delayMs), [this] { return stopped_; });
        response.status = answer.status;
        if (answer.trickleMs == 0) {
            response.set_content(answer.body, "application/json");
            return;
        }
        AnswerTrickling(response, answer.body, "application/json", std::chrono::milliseconds(answer.trickleMs), [this] {
            // stopped_ is a plain bool guarded by the mutex, so the check takes it.
            std::lock_guard stopping(mutex_);
            return stopped_;
        });
    };
    server_->Post("/api/WhatsGw/Send", serve);
    server_->Post("/api/WhatsGw/CheckExistNumbers", serve);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Without a bound socket the listen loop could never report running, and the wait below would
    // not end.
    if (port_ <= 0) throw std::runtime_error("fake gateway could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs would be lost and the destructor would wait forever.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeWhatsappGW::~FakeWhatsappGW() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a handler waiting on its delay sees it when notified.
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    thread_.join();
}

void FakeWhatsappGW::Answer(GatewayAnswer answer) {
    std::lock_guard lock(mutex_);
    // Applies to each request that copies the answer after this, including one whose body is still
    // being read.
    answer_ = std::move(answer);
}

std::vector<GatewayRequest> FakeWhatsappGW::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace fakes
