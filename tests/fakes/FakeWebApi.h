#pragma once
// The vendor web API on 127.0.0.1: reads each POSTed command envelope the way the vendor's
// server does (a JSON object with its members in their order, the content enciphered
// with the shared key) and answers through a handler with a status and a body.
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib { class Server; }

namespace fakes {

struct WebApiCall {
    std::string path;
    std::string contentType;
    std::string body;                  // as received
    std::vector<std::string> members;  // the envelope's member names in their order
    nlohmann::ordered_json envelope;   // null when the body is not a JSON object
    std::string content;               // "Conteudo" deciphered with the key
};

struct WebApiAnswer {
    int status = 200;
    std::string body;
    int trickleMs = 0;  // the body sent a byte at a time, this far apart
};

class FakeWebApi {
public:
    explicit FakeWebApi(std::string key);
    ~FakeWebApi();
    FakeWebApi(const FakeWebApi&) = delete;
    FakeWebApi& operator=(const FakeWebApi&) = delete;

    int Port() const { return port_; }
    // The base address, ending in "/".
    std::string Url() const;
    void Answer(std::function<WebApiAnswer(const WebApiCall&)> handler);
    std::vector<WebApiCall> Calls() const;

    // The server's usual answer: {"codigo", "mensagem", "conteudo", "idwRequisicao"}.
    static WebApiAnswer Reply(const std::string& codigo, const std::string& conteudo, int idw);
    // The vendor's cipher: each byte XORed with the key's, as two hexadecimal digits.
    static std::string Decipher(const std::string& key, const std::string& hex);

private:
    std::string key_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::function<WebApiAnswer(const WebApiCall&)> handler_;
    std::vector<WebApiCall> calls_;
    std::atomic<bool> stopping_{false};
};

} // namespace fakes
