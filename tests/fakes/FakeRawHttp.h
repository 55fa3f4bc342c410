#pragma once
// An HTTP/1.1 peer on 127.0.0.1 that writes its answers byte for byte as the test made
// them: any status line, reason phrase included (a library server writes its own), and
// any body. One request per connection, closed after the answer.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace fakes {

struct RawHttpAnswer {
    std::string statusLine = "HTTP/1.1 200 OK";
    std::string body;
};

class FakeRawHttp {
public:
    // Every request is answered by `answer`, given the request's body.
    explicit FakeRawHttp(std::function<RawHttpAnswer(const std::string& body)> answer);
    ~FakeRawHttp();
    FakeRawHttp(const FakeRawHttp&) = delete;
    FakeRawHttp& operator=(const FakeRawHttp&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path = "/") const;
    int Requests() const { return requests_; }

private:
    void Serve(int connection);

    std::function<RawHttpAnswer(const std::string&)> answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace fakes
