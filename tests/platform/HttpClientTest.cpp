// A request body produced while it goes out, and the limits on silence and on the whole
// request, against a server on 127.0.0.1.
#include "platform/HttpClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "PeerPace.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A server whose handler reads the body, leaves it unread for a while, reads it at
// 2 Mbit/s, or trickles its answer (for five seconds at most).
class Servidor {
public:
    Servidor() {
        fakes::SmallReceiveBuffer(server_);
        server_.Post("/devagar", [this](const httplib::Request&, httplib::Response& response,
                                        const httplib::ContentReader& reader) {
            recebidos_ = fakes::ReadPaced(reader, 2'000'000 / 8).size();
            response.set_content("ok", "text/plain");
        });
        server_.Get("/gotejado", [](const httplib::Request&, httplib::Response& response) {
            const auto inicio = std::chrono::steady_clock::now();
            fakes::AnswerTrickling(response, std::string(100000, 'x'), "text/plain", std::chrono::milliseconds(10),
                                   [inicio] { return std::chrono::steady_clock::now() - inicio > std::chrono::seconds(5); });
        });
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

TEST(HttpDeadline, APeerThatReadsSlowlyIsNoSilence) {
    Servidor servidor;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = servidor.Url("/devagar");
    request.body = std::string(400 * 1024, 'x');  // 1.6 s at 2 Mbit/s
    request.idleTimeoutMs = 300;
    const platform::HttpResponse response = platform::SendHttp(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(servidor.Recebidos(), 400u * 1024u);
}

TEST(HttpDeadline, APeerThatTricklesMeetsTheDeadline) {
    Servidor servidor;
    platform::HttpRequest request;
    request.url = servidor.Url("/gotejado");
    request.connectTimeoutMs = 100;
    request.idleTimeoutMs = 200;
    request.maxResponseBytes = 1024 * 1024;
    // 100 ms to connect, then 200 ms for each 512 KiB of the answer it may bring, and one more.
    EXPECT_EQ(platform::TransferDeadlineMs(request), 100 + 3 * 200);
    const auto inicio = std::chrono::steady_clock::now();
    try {
        platform::SendHttp(request);
        ADD_FAILURE() << "the trickle ended the request";
    } catch (const platform::HttpTransportError& e) {
        EXPECT_NE(std::string(e.what()).find("timed out after"), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3));

    request.timeoutMs = 250;  // a deadline the caller names is the one that counts
    EXPECT_EQ(platform::TransferDeadlineMs(request), 100 + 3 * 200);
    const auto outro = std::chrono::steady_clock::now();
    EXPECT_THROW(platform::SendHttp(request), platform::HttpTransportError);
    EXPECT_LT(std::chrono::steady_clock::now() - outro, std::chrono::milliseconds(700));

    request.idleTimeoutMs = 0;
    request.timeoutMs = 0;
    EXPECT_EQ(platform::TransferDeadlineMs(request), 0);  // no read time-out, no deadline of its own
}
