#include "platform/HttpDownload.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/Text.h"
#include "platform/TlsTrust.h"

namespace platform {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Transfer {
    const DownloadRequest* request = nullptr;
    std::unique_ptr<std::FILE, FileCloser> file;
    DownloadResult* result = nullptr;
    bool tooLarge = false;
    bool writeFailed = false;
    bool stopped = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::uint64_t maxBytes = transfer.request->maxBytes;
    if (maxBytes > 0 && transfer.result->bytes + length > maxBytes) {
        transfer.tooLarge = true;
        return 0;  // stops the transfer
    }
    if (std::fwrite(data, 1, length, transfer.file.get()) != length) {
        transfer.writeFailed = true;
        return 0;
    }
    transfer.result->bytes += length;
    return length;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& result = *static_cast<DownloadResult*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) result.statusLine = std::string(Trim(line));
    return size * count;
}

int OnProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.request->onProgress) return 0;
    if (transfer.request->onProgress(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(expected)))
        return 0;
    transfer.stopped = true;
    return 1;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Whether targetFile was created (and must go again when the download is not complete).
bool Perform(const DownloadRequest& request, DownloadResult& result) {
    if (!IsHttpAddress(request.url)) {
        result.error = "not an http or https address: " + request.url;
        return false;
    }
    static const CurlGlobal global;
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "curl_easy_init failed";
        return false;
    }
    Transfer transfer;
    transfer.request = &request;
    transfer.result = &result;
    transfer.file.reset(std::fopen(request.targetFile.c_str(), "wb"));
    if (!transfer.file) {
        result.error = "cannot create " + request.targetFile;
        return false;
    }

    char detail[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &result);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    if (request.maxBytes > 0)
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    if (request.connectTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    const std::string caBundle = CaBundleFile();
    if (!caBundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.c_str());

    const CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    const bool closed = std::fclose(transfer.file.release()) == 0;

    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        result.error = "larger than the limit of " + std::to_string(request.maxBytes) + " bytes";
    else if (transfer.writeFailed || (code == CURLE_OK && !closed))
        result.error = "cannot write " + request.targetFile;
    else if (transfer.stopped)
        result.error = "stopped while waiting";
    else if (code == CURLE_HTTP_RETURNED_ERROR)
        result.error = result.statusLine.empty() ? "HTTP " + std::to_string(result.status) : result.statusLine;
    else if (code != CURLE_OK)
        result.error = *detail ? std::string(detail) : std::string(curl_easy_strerror(code));
    else if (result.status < 200 || result.status > 299)
        result.error = result.statusLine.empty() ? "HTTP " + std::to_string(result.status) : result.statusLine;
    else
        result.complete = true;
    return true;
}

} // namespace

bool IsHttpAddress(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

DownloadResult DownloadFile(const DownloadRequest& request) {
    DownloadResult result;
    if (Perform(request, result) && !result.complete) {
        std::error_code ignored;
        std::filesystem::remove(request.targetFile, ignored);
    }
    return result;
}

} // namespace platform
