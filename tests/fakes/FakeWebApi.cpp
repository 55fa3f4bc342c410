/*
 * Records each POST to any path as a WebApiCall and answers it through a handler that can be
 * replaced. The body is parsed as an ordered JSON object, so the member names keep the order they
 * were sent in. A string "Conteudo" member is deciphered with the constructor's key. The call is
 * stored and the handler copied under the mutex. The handler then runs outside the lock, so a slow
 * handler does not block Calls or Answer.
 */
#include "FakeWebApi.h"

#include <httplib.h>

#include "PeerPace.h"

#include <chrono>

namespace fakes {

FakeWebApi::FakeWebApi(std::string key) : key_(std::move(key)), server_(std::make_unique<httplib::Server>()) {
    // Set before the route exists, so even the first request finds a handler.
    handler_ = [](const WebApiCall&) { return Reply("006", "{}", 1); };
    server_->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        WebApiCall call;
        call.path = req.path;
        call.contentType = req.get_header_value("Content-Type");
        call.body = req.body;
        try {
            // Ordered parsing keeps the members as sent: {"b":1,"a":2} gives members b, a.
            auto envelope = nlohmann::ordered_json::parse(req.body);
            if (envelope.is_object()) {
                for (const auto& item : envelope.items()) call.members.push_back(item.key());
                if (envelope.contains("Conteudo") && envelope["Conteudo"].is_string())
                    call.content = Decipher(key_, envelope["Conteudo"].get<std::string>());
                call.envelope = std::move(envelope);
            }
        } catch (const nlohmann::json::exception&) {
            // Kept with a null envelope; the test looks at it.
        }
        std::function<WebApiAnswer(const WebApiCall&)> handler;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
            handler = handler_;
        }
        // Runs outside the lock on a copy, so Answer may replace the handler meanwhile without
        // affecting this call.
        const WebApiAnswer answer = handler(call);
        res.status = answer.status;
        if (answer.trickleMs == 0)
            res.set_content(answer.body, "application/json");
        else
            AnswerTrickling(res, answer.body, "application/json", std::chrono::milliseconds(answer.trickleMs),
                            [this] { return stopping_.load(); });
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeWebApi::~FakeWebApi() {
    // Set before stop so that a trickling answer sees it.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

std::string FakeWebApi::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void FakeWebApi::Answer(std::function<WebApiAnswer(const WebApiCall&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<WebApiCall> FakeWebApi::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

WebApiAnswer FakeWebApi::Reply(const std::string& codigo, const std::string& conteudo, int idw) {
    // The members keep this order; mensagem repeats the code, so codigo "X" gives "Mensagem X".
    nlohmann::ordered_json reply{{"codigo", codigo}, {"mensagem", "Mensagem " + codigo}, {"conteudo", conteudo},
                                 {"idwRequisicao", idw}};
    return {200, reply.dump()};
}

std::string FakeWebApi::Decipher(const std::string& key, const std::string& hex) {
    std::string text;
    // Reads the hex two digits at a time, and a trailing odd digit is dropped. With key "ab",
    // bytes 0, 1 and 2 are XORed with 'a', 'b' and 'a'; an empty key leaves them unchanged.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        auto byte = static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        if (!key.empty()) byte ^= static_cast<unsigned char>(key[(i / 2) % key.size()]);
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

} // namespace fakes
