#pragma once
// A file fetched over HTTP(S) and streamed to disk as it arrives, never held in memory.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct DownloadRequest {
    std::string url;               // only http:// and https:// addresses are fetched
    std::string targetFile;        // written while the body arrives
    long connectTimeoutMs = 0;     // 0: libcurl's default
    std::uint64_t maxBytes = 0;    // a larger body stops the transfer; 0: no limit
    // Called while the transfer runs, at least about once a second (also while nothing
    // arrives); returning false stops it.
    std::function<bool(std::uint64_t received, std::uint64_t expected)> onProgress;
};

struct DownloadResult {
    bool complete = false;  // a 2xx answer whose whole body is in targetFile
    long status = 0;        // of the last answer; 0 when none came
    std::string statusLine;
    std::string error;      // why the download is not complete
    std::uint64_t bytes = 0;
};

// Follows up to five redirects, to http and https addresses only. Unless the download is
// complete, targetFile is removed. HTTPS peers are verified. Never raises.
DownloadResult DownloadFile(const DownloadRequest& request);

// Whether the address starts with "http://" or "https://" (letter case ignored).
bool IsHttpAddress(const std::string& url);

} // namespace platform
