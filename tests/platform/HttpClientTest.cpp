// A request body produced while it goes out, against a server on 127.0.0.1.
#include "platform/HttpClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A server whose handler reads the body, or leaves it unread for a while.
class Servidor {
public:
    Servidor() {
        server_.Post("/lido", [this](const httplib::Request& request, httplib::Response& response) {
            recebidos_ = request.body.size();
            response.set_content("ok", "text/plain");
        });
        server_.Post("/parado", [](const httplib::Request&, httplib::Response& response,
                                   const httplib::ContentReader&) {
            std::this_thread::sleep_for(std::chrono::seconds(2));  // reads nothing meanwhile
            response.status = 500;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Servidor() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& caminho) const { return "http://127.0.0.1:" + std::to_string(port_) + caminho; }
    std::size_t Recebidos() const { return recebidos_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<std::size_t> recebidos_{0};
};

// A body of `total` bytes handed out `passo` bytes a call, waiting `pausa` before each.
platform::HttpRequest Pedido(const std::string& url, std::size_t total, std::size_t passo,
                             std::chrono::milliseconds pausa) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.bodySize = total;
    request.bodySource = [total, passo, pausa, enviados = std::size_t{0}](char* buffer, std::size_t size) mutable {
        std::this_thread::sleep_for(pausa);
        const std::size_t n = std::min({passo, size, total - enviados});
        std::fill_n(buffer, n, 'x');
        enviados += n;
        return n;
    };
    return request;
}

} // namespace

TEST(HttpBodySource, ALimitOnSilenceLetsASlowBodyFlowToItsEnd) {
    Servidor servidor;
    // Two seconds in all, but bytes every tenth of a second.
    platform::HttpRequest request = Pedido(servidor.Url("/lido"), 20 * 1024, 1024, std::chrono::milliseconds(100));
    request.idleTimeoutMs = 500;
    const platform::HttpResponse response = platform::SendHttp(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");
    EXPECT_EQ(servidor.Recebidos(), 20u * 1024u);
}

TEST(HttpBodySource, APeerThatStopsReadingEndsTheRequestAfterTheSilence) {
    Servidor servidor;
    // Far more than the connection's buffers hold, made as it is asked for.
    platform::HttpRequest request = Pedido(servidor.Url("/parado"), 256 * 1024 * 1024, 64 * 1024, {});
    request.idleTimeoutMs = 500;
    try {
        platform::SendHttp(request);
        ADD_FAILURE() << "the request ended without the time-out";
    } catch (const platform::HttpTransportError& e) {
        EXPECT_NE(std::string(e.what()).find("no data sent or received for 500 milliseconds"), std::string::npos)
            << e.what();
    }
}
