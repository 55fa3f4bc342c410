#include "platform/HttpClient.h"

#include "platform/ClientCertificate.h"
#include "platform/Text.h"
#include "platform/TlsTrust.h"

#include <curl/curl.h>

#include <memory>
#include <strings.h>

namespace platform {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<HttpResponse*>(user)->body.append(data, size * count);
    return size * count;
}

// Every answer (a redirect or a "100 Continue" included) starts with its status line;
// only the last one's line and headers are kept.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& response = *static_cast<HttpResponse*>(user);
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

    HttpResponse response;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Peers are reached directly, as the system always did; a proxy named in the
    // environment is not taken up behind the service's back.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response);
    const std::string caBundle = request.caFile.empty() ? CaBundleFile() : request.caFile;
    if (!caBundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.c_str());
    if (request.requireTls12) curl_easy_setopt(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    if (request.clientCertificate) {
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, request.clientCertificate.get());
        if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, OnSslContext) != CURLE_OK)
            throw HttpTransportError("TLS client certificates need libcurl built with OpenSSL");
    }
    if (request.connectTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    if (request.timeoutMs > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    if (!request.userName.empty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(handle, CURLOPT_USERNAME, request.userName.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, request.password.c_str());
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) throw HttpTransportError(curl_easy_strerror(code));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

std::string HeaderValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    return {};
}

} // namespace platform
