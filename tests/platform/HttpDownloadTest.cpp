#include "platform/HttpDownload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "FakeUpdateServer.h"
#include "TempFolder.h"

using namespace platform;

namespace {

// An address on which nothing listens any more.
std::string ClosedAddress() { return fakes::FakeUpdateServer().Url("/x.zip"); }

class HttpDownload : public ::testing::Test {
protected:
    DownloadResult Fetch(const std::string& url, std::uint64_t maxBytes = 0) {
        DownloadRequest request;
        request.url = url;
        request.targetFile = target.string();
        request.connectTimeoutMs = 5000;
        request.maxBytes = maxBytes;
        request.onProgress = [this](std::uint64_t, std::uint64_t) {
            ++progressCalls;
            return std::chrono::steady_clock::now() < deadline;
        };
        return DownloadFile(request);
    }

    testsupport::TempFolder temp;
    std::filesystem::path target = temp.path() / "Doravel.zip.part";
    fakes::FakeUpdateServer server;
    std::string package = std::string(200000, 'x') + "fim";
    int progressCalls = 0;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

} // namespace

TEST_F(HttpDownload, WholeBodyStreamedToTheFile) {
    server.Serve("/pacotes/Doravel.zip", package);
    const DownloadResult result = Fetch(server.Url("/pacotes/Doravel.zip"));
    EXPECT_TRUE(result.complete) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(result.bytes, package.size());
    EXPECT_EQ(testsupport::ReadFile(target), package);
    EXPECT_GT(progressCalls, 0);
}

TEST_F(HttpDownload, AnIncompleteDownloadLeavesNoFileAndSaysWhy) {
    server.Cut("/cortado.zip", package);
    server.Serve("/grande.zip", package);
    struct Case {
        const char* what;
        std::string url;
        std::uint64_t maxBytes;
        const char* cause;
    };
    const Case cases[] = {
        {"not found", server.Url("/faltando.zip"), 0, "404"},
        {"connection cut in the body", server.Url("/cortado.zip"), 0, ""},
        {"refused", ClosedAddress(), 0, ""},
        {"larger than the limit", server.Url("/grande.zip"), 1000, "limit of 1000 bytes"},
    };
    for (const auto& c : cases) {
        const DownloadResult result = Fetch(c.url, c.maxBytes);
        EXPECT_FALSE(result.complete) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
        EXPECT_NE(result.error.find(c.cause), std::string::npos) << c.what << ": " << result.error;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
    }
}

TEST_F(HttpDownload, OnlyWebAddressesAreFetchedAndNothingIsTouchedForOthers) {
    testsupport::WriteFile(target, "kept");
    for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x.zip", "/etc/passwd", ""}) {
        const DownloadResult result = Fetch(url);
        EXPECT_FALSE(result.complete) << url;
        EXPECT_NE(result.error.find("not an http or https address"), std::string::npos) << url;
    }
    EXPECT_EQ(testsupport::ReadFile(target), "kept");
    EXPECT_TRUE(IsHttpAddress("HTTPS://host/x"));
    EXPECT_TRUE(IsHttpAddress("http://host/x"));
    EXPECT_FALSE(IsHttpAddress("httpx://host/x"));
}

TEST_F(HttpDownload, TheProgressCallbackStopsATransferThatSendsNothing) {
    server.Hold("/parado.zip");
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    const auto start = std::chrono::steady_clock::now();
    const DownloadResult result = Fetch(server.Url("/parado.zip"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.error, "stopped while waiting");
    EXPECT_GT(progressCalls, 1);
    EXPECT_FALSE(std::filesystem::exists(target));
}
