#include "platform/HttpClient.h"

#include "platform/ClientCertificate.h"
#include "platform/Text.h"
#include "platform/TlsTrust.h"
#include "platform/TransferMovement.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <strings.h>

namespace platform {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// One request's answer as it arrives, with what limits it.
struct Transfer {
    HttpResponse response;
    std::size_t maxBytes = 0;
    std::size_t bytesRead = 0;
    bool tooLarge = false;
    TransferMovement movement;
    std::chrono::milliseconds idleLimit{0};
    bool idle = false;

    // False once the answer would go past its limit; the transfer then stops.
    bool Count(std::size_t bytes) {
        bytesRead += bytes;
        tooLarge = tooLarge || bytesRead > maxBytes;
        return !tooLarge;
    }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.Count(size * count)) return 0;
    transfer.response.body.append(data, size * count);
    return size * count;
}

// Every answer (a redirect or a "100 Continue" included) starts with its status line;
// only the last one's line and headers are kept.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.Count(size * count)) return 0;
    auto& response = transfer.response;
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        response.statusLine = std::string(Trim(line));
        response.headers.clear();
        const auto firstBlank = response.statusLine.find(' ');
        const auto secondBlank = response.statusLine.find(' ', firstBlank + 1);
        response.reason = secondBlank == std::string::npos ? std::string() : response.statusLine.substr(secondBlank + 1);
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        response.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return size * count;
}

// libcurl asks for the next part of a body that is produced while it goes out.
size_t OnBodySource(char* buffer, size_t size, size_t count, void* user) {
    const auto& source = *static_cast<const std::function<std::size_t(char*, std::size_t)>*>(user);
    return source(buffer, size * count);
}

// A transfer whose bytes stand still for the idle limit, on its connection too, is stopped.
int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.idle = transfer.movement.StandsStill(downloaded, uploaded, transfer.idleLimit);
    return transfer.idle ? 1 : 0;
}

// libcurl hands over each new TLS context of the request; the client certificate goes
// into it before the handshake.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
    return static_cast<const ClientCertificate*>(user)->InstallInto(sslContext) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

} // namespace

HttpResponse SendHttp(const HttpRequest& request) {
    static CurlGlobal global;
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw HttpTransportError("curl_easy_init failed");

    CurlList headerList(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headerList.reset(curl_slist_append(headerList.release(), line.c_str()));
    }
    // libcurl would otherwise add "Expect: 100-continue" to larger bodies, and a form
    // content type to a body whose caller named none.
    headerList.reset(curl_slist_append(headerList.release(), "Expect:"));
    if (HeaderValue(request.headers, "Content-Type").empty())
        headerList.reset(curl_slist_append(headerList.release(), "Content-Type:"));

    Transfer transfer;
    transfer.maxBytes = request.maxResponseBytes;
    char errorText[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    // Peers are reached directly, as the system always did; a proxy named in the
    // environment is not taken up behind the service's back.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    const std::string caBundle = request.caFile.empty() ? CaBundleFile() : request.caFile;
    if (!caBundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.c_str());
    if (request.requireTls12) curl_easy_setopt(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    if (request.clientCertificate) {
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, request.clientCertificate.get());
        if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, OnSslContext) != CURLE_OK)
            throw HttpTransportError("TLS client certificates need libcurl built with OpenSSL");
    }
    if (request.connectTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    const long deadlineMs = request.timeoutMs > 0 ? request.timeoutMs : TransferDeadlineMs(request);
    if (deadlineMs > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, deadlineMs);
    if (request.idleTimeoutMs > 0) {
        transfer.idleLimit = std::chrono::milliseconds(request.idleTimeoutMs);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        transfer.movement.Watch(handle);
    }
    if (!request.userName.empty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(handle, CURLOPT_USERNAME, request.userName.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, request.password.c_str());
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.bodySource) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, OnBodySource);
        curl_easy_setopt(handle, CURLOPT_READDATA, const_cast<void*>(static_cast<const void*>(&request.bodySource)));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    } else if (request.method != "GET" || !request.body.empty()) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode code = curl_easy_perform(handle);
    if (transfer.tooLarge)
        throw HttpResponseTooLarge("Resposta maior que o limite de " + std::to_string(transfer.maxBytes) + " bytes");
    if (transfer.idle)
        throw HttpTransportError("Operation timed out: no data sent or received for " +
                                 std::to_string(request.idleTimeoutMs) + " milliseconds");
    if (code != CURLE_OK) {
        std::string cause = errorText[0] ? errorText : curl_easy_strerror(code);
        // libcurl says "Couldn't connect to server"; the system's reason tells refused
        // from unreachable.
        long osError = 0;
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
        if (osError != 0) cause += " (" + std::generic_category().message(static_cast<int>(osError)) + ")";
        throw HttpTransportError(cause);
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

long TransferDeadlineMs(const HttpRequest& request) {
    if (request.idleTimeoutMs <= 0) return 0;
    const std::uint64_t body = request.bodySource ? request.bodySize : request.body.size();
    const std::uint64_t blocks = (body + request.maxResponseBytes + kBytesPerReadTimeout - 1) / kBytesPerReadTimeout;
    return std::max(request.connectTimeoutMs, 0L) + request.idleTimeoutMs * static_cast<long>(blocks + 1);
}

std::string HeaderValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    return {};
}

} // namespace platform
