/*
 * Serves test packages over HTTP on 127.0.0.1. Each GET path is recorded, then looked up among the
 * entries set by Serve, Cut, Excess or Hold, and unknown paths get 404. The handler copies the
 * entry under the mutex and builds the response outside it, except for Hold, which waits on the
 * condition variable until the destructor sets stopping_. The constructor binds a free port, runs
 * the listen loop on its own thread and returns only once that loop is running.
 */
#include "FakeUpdateServer.h"

#include <httplib.h>

#include <chrono>

namespace fakes {

FakeUpdateServer::FakeUpdateServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Entry entry;
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(req.path);
            const auto found = files_.find(req.path);
            if (found == files_.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            // A copy, so the bytes stay valid even if a later Serve or Cut replaces this path's
            // entry during the transfer.
            entry = found->second;
            if (entry.mode == Mode::Hold) {
                // The wait releases the mutex, so other requests and the setters go on meanwhile;
                // only the destructor's notify ends it, and the request then gets 503.
                released_.wait(lock, [this] { return stopping_; });
                res.status = 503;
                return;
            }
        }
        if (entry.mode == Mode::Whole) {
            res.set_content(entry.bytes, "application/zip");
            return;
        }
        if (entry.mode == Mode::Excess) {
            // Content-Length is half the size by integer division (11 bytes announce 5), yet the
            // first call writes all the bytes.
            res.set_content_provider(entry.bytes.size() / 2, "application/zip",
                                     [bytes = entry.bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) sink.write(bytes.data(), bytes.size());
                                         return true;
                                     });
            return;
        }
        // With 10 bytes, 10 are announced and 5 are written; the next call comes at offset 5 and
        // returns false.
        const std::string half = entry.bytes.substr(0, entry.bytes.size() / 2);
        res.set_content_provider(entry.bytes.size(), "application/zip",
                                 [half](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0) sink.write(half.data(), half.size());
                                     return offset == 0;  // false drops the connection
                                 });
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateServer::~FakeUpdateServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a handler between its predicate check and its wait cannot
        // miss the notify below.
        stopping_ = true;
    }
    released_.notify_all();
    // Stopping only after the release lets held handlers return, so the join below does not wait
    // on them.
    server_->stop();
    thread_.join();
}

std::string FakeUpdateServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeUpdateServer::Serve(const std::string& path, std::string bytes) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier entry for the path; requests that already copied their entry keep the
    // old one.
    files_[path] = {Mode::Whole, std::move(bytes)};
}

void FakeUpdateServer::Cut(const std::string& path, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[path] = {Mode::Cut, std::move(bytes)};
}

void FakeUpdateServer::Excess(const std::string& path, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[path] = {Mode::Excess, std::move(bytes)};
}

void FakeUpdateServer::Hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_[path] = {Mode::Hold, {}};
}

std::vector<std::string> FakeUpdateServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace fakes
