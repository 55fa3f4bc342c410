#pragma once
// The vendor's download server on 127.0.0.1: serves packages by path, answers 404 for
// anything else, and can cut a transfer in the middle of its body, send more than it
// announced, or hold it without sending a byte.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib { class Server; }

namespace fakes {

class FakeUpdateServer {
public:
    FakeUpdateServer();
    ~FakeUpdateServer();
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    // The whole file, 200.
    void Serve(const std::string& path, std::string bytes);
    // Announces the whole file, sends its first half and closes the connection.
    void Cut(const std::string& path, std::string bytes);
    // Announces half the file's length (Content-Length) and sends the whole file.
    void Excess(const std::string& path, std::string bytes);
    // Answers nothing until the server is destroyed.
    void Hold(const std::string& path);
    std::vector<std::string> Requests() const;

private:
    enum class Mode { Whole, Cut, Excess, Hold };
    struct Entry {
        Mode mode = Mode::Whole;
        std::string bytes;
    };

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::map<std::string, Entry> files_;
    std::vector<std::string> requests_;
};

} // namespace fakes
