#include "platform/SmtpClient.h"

#include "platform/Base64.h"
#include "platform/Text.h"
#include "platform/TlsTrust.h"
#include "platform/TransferMovement.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using CurlMime = std::unique_ptr<curl_mime, decltype(&curl_mime_free)>;

void Append(CurlList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw SmtpError("out of memory");
    list.release();
    list.reset(grown);
}

std::string Trimmed(std::string_view text) { return std::string(Trim(text)); }

bool IsPrintableAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// An address goes between "<" and ">" into SMTP commands and headers: a control
// character (a line break above all) or an angle bracket would end the command, the
// header or the address and let the text add its own. Whether the rest names a mailbox
// is the server's to answer.
std::string CheckedAddress(std::string_view text) {
    std::string address = Trimmed(text);
    const bool valid = !address.empty() && std::none_of(address.begin(), address.end(), [](unsigned char c) {
        return c < 0x20 || c == 0x7F || c == '<' || c == '>';
    });
    if (!valid) throw SmtpError("invalid mail address: \"" + Printable(text) + "\"");
    return address;
}

std::string QuotedString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string AddressHeader(const MailAddress& mail) {
    const std::string address = "<" + CheckedAddress(mail.address) + ">";
    const std::string name = Trimmed(mail.name);
    if (name.empty()) return address;
    const std::string encoded = EncodeHeaderText(name);
    return (encoded == name ? QuotedString(name) : encoded) + " " + address;
}

std::string AddressList(const std::vector<MailAddress>& list) {
    std::string out;
    for (const auto& mail : list) out += (out.empty() ? "" : ",\r\n ") + AddressHeader(mail);
    return out;
}

// RFC 2231 keeps names with accents intact in every mail program that matters.
std::string ContentDisposition(std::string_view name) {
    std::string clean = Trimmed(Printable(name));
    if (IsPrintableAscii(clean)) return "Content-Disposition: attachment; filename=" + QuotedString(clean);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : clean) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return "Content-Disposition: attachment; filename*=UTF-8''" + encoded;
}

std::string DateHeader() {
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "Date: %s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday],
                  local.tm_mday, months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

std::string MessageIdHeader(const std::string& from) {
    std::array<unsigned char, 16> random{};
    RAND_bytes(random.data(), static_cast<int>(random.size()));
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char c : random) {
        id += hex[c >> 4];
        id += hex[c & 0xF];
    }
    const auto at = from.rfind('@');
    return "Message-ID: <" + id + "@" + (at == std::string::npos ? "localhost" : from.substr(at + 1)) + ">";
}

// SMTP wants CR LF line ends; the body may come with bare LF or CR.
std::string CrLfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void Check(CURLcode code, const char* what) {
    if (code != CURLE_OK) throw SmtpError(std::string(what) + ": " + curl_easy_strerror(code));
}

bool ServerNotReached(CURLcode code) {
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST;
}

// Seconds; libcurl keeps the limit in milliseconds in an int.
constexpr long kLongestAnswerWait = std::numeric_limits<int>::max() / 1000;

std::string SilenceText(const SmtpAccount& account) {
    return "Operation timed out: the server was silent for " + std::to_string(account.silenceTimeoutMs) +
           " milliseconds";
}

// Which limit ran out, told by libcurl's own text: an unanswered command is silence; any
// other time-out comes from the connect limit. A connection has its local port once the
// server took the call, also when the TLS handshake that follows never ends (the connect
// time stays unset then).
std::string TimeOutText(CURL* handle, const SmtpAccount& account, std::string_view curlText) {
    if (curlText.starts_with("server response timeout")) return SilenceText(account);
    long localPort = 0;
    curl_easy_getinfo(handle, CURLINFO_LOCAL_PORT, &localPort);
    return std::string("Connection timed out: the server did not ") + (localPort != 0 ? "answer" : "accept the connection") +
           " within " + std::to_string(account.connectTimeoutMs) + " milliseconds";
}

// Watches a session through libcurl's progress callback, which it calls about once a
// second, also while it waits:
// - silence: no byte moving either way for the silence limit, at any stage. Bytes that the
//   server reads from the send queue count, up to its answer to the message's end (a slow
//   link still takes megabytes after libcurl handed over the last byte), and so does each
//   byte of an answer, however slowly it comes. libcurl's own wait for an answer counts
//   from the command to the answer's end, bytes moving or not, and its low-speed check
//   averages the last seconds: neither is used. A silent server's connection is cut, so
//   that the QUIT which libcurl says next fails at once;
// - the QUIT: libcurl ends every session with it and waits for its answer as long as for
//   any command. Nothing depends on that answer: it gets a moment only.
class SessionWatch {
public:
    explicit SessionWatch(long silenceTimeoutMs) : silenceLimit_(silenceTimeoutMs) {}

    void Attach(CURL* handle) {
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, NoteQuit);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);  // the debug callback sees commands only so
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, EndsWait);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        movement_.Watch(handle);
    }
    void Reset() {
        quitSent_.reset();
        silent_ = false;
        movement_.Moved();
    }
    bool Silent() const { return silent_; }

private:
    static constexpr std::chrono::milliseconds kAnswerTime{500};

    static int NoteQuit(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        auto& watch = *static_cast<SessionWatch*>(self);
        if (type == CURLINFO_HEADER_OUT && std::string_view(data, size).starts_with("QUIT"))
            watch.quitSent_ = std::chrono::steady_clock::now();
        return 0;
    }
    static int EndsWait(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
        auto& watch = *static_cast<SessionWatch*>(self);
        if (watch.quitSent_) return std::chrono::steady_clock::now() - *watch.quitSent_ >= kAnswerTime ? 1 : 0;
        watch.silent_ = watch.silenceLimit_.count() > 0 &&
                        watch.movement_.StandsStill(downloaded, uploaded, watch.silenceLimit_);
        if (!watch.silent_) return 0;
        watch.movement_.Cut();
        return 1;
    }

    std::chrono::milliseconds silenceLimit_;
    TransferMovement movement_;
    std::optional<std::chrono::steady_clock::time_point> quitSent_;
    bool silent_ = false;
};

} // namespace

std::string EncodeHeaderText(std::string_view text) {
    std::string flat(text);
    for (char& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    if (IsPrintableAscii(flat) && flat.find("=?") == std::string::npos) return flat;
    // 45 bytes make 60 base64 characters: each word stays within the 75 allowed.
    constexpr size_t chunk = 45;
    std::string out;
    size_t start = 0;
    while (start < flat.size()) {
        size_t end = std::min(start + chunk, flat.size());
        // Never split a UTF-8 sequence between two words.
        while (end < flat.size() && end > start + 1 && (static_cast<unsigned char>(flat[end]) & 0xC0) == 0x80) --end;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64Encode(std::string_view(flat).substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

void SendMail(const SmtpAccount& account, const MailMessage& message) {
    static CurlGlobal global;
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw SmtpError("curl_easy_init failed");
    CURL* handle = curl.get();

    const std::string from = CheckedAddress(message.from.address);
    CurlList recipients(nullptr, curl_slist_free_all);
    for (const auto& mail : message.to) Append(recipients, "<" + CheckedAddress(mail.address) + ">");
    for (const auto& mail : message.cc) Append(recipients, "<" + CheckedAddress(mail.address) + ">");
    for (const auto& address : message.bcc) Append(recipients, "<" + CheckedAddress(address) + ">");
    if (!recipients) throw SmtpError("no recipient");

    CurlList headers(nullptr, curl_slist_free_all);
    Append(headers, DateHeader());
    Append(headers, "From: " + AddressHeader(message.from));
    if (!message.to.empty()) Append(headers, "To: " + AddressList(message.to));
    if (!message.cc.empty()) Append(headers, "Cc: " + AddressList(message.cc));
    Append(headers, "Subject: " + EncodeHeaderText(message.subject));
    Append(headers, MessageIdHeader(from));
    if (message.readingConfirmation) Append(headers, "Disposition-Notification-To: <" + from + ">");

    CurlMime mime(curl_mime_init(handle), curl_mime_free);
    const std::string body = CrLfLines(message.body);
    curl_mimepart* bodyPart = curl_mime_addpart(mime.get());
    Check(curl_mime_data(bodyPart, body.data(), body.size()), "mail body");
    Check(curl_mime_type(bodyPart, message.html ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8"),
          "mail body");
    Check(curl_mime_encoder(bodyPart, "quoted-printable"), "mail body");
    for (const auto& attachment : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        if (curl_mime_filedata(part, attachment.file.c_str()) != CURLE_OK)
            throw SmtpError("attachment not readable: " + attachment.file);
        curl_mime_filename(part, nullptr);  // the disposition below names it
        Check(curl_mime_type(part, "application/octet-stream"), "attachment");
        Check(curl_mime_encoder(part, "base64"), "attachment");
        CurlList partHeaders(nullptr, curl_slist_free_all);
        Append(partHeaders, ContentDisposition(attachment.name));
        Check(curl_mime_headers(part, partHeaders.get(), 1), "attachment");
        partHeaders.release();  // the part owns it now
    }

    const bool implicitTls = account.security == SmtpSecurity::ImplicitTls;
    const std::string url =
        std::string(implicitTls ? "smtps://" : "smtp://") + account.host + ":" + std::to_string(account.port);
    const std::string caBundle = CaBundleFile();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // CURLOPT_NOSIGNAL stays off: libcurl then keeps SIGPIPE from ending the program when
    // a TLS peer hangs up while it writes (names resolve on libcurl's own thread).
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_USE_SSL,
                     account.security == SmtpSecurity::Plain ? CURLUSESSL_NONE : CURLUSESSL_ALL);
    if (!caBundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.c_str());
    if (!account.userName.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, account.userName.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, account.password.c_str());
    }
    if (account.connectTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, account.connectTimeoutMs);
    // Silence is the session watch's to tell: libcurl's own wait for an answer, the longest
    // it takes, is never the first to run out.
    if (account.silenceTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, kLongestAnswerWait);
    const std::string mailFrom = "<" + from + ">";
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());

    SessionWatch watch(account.silenceTimeoutMs);
    watch.Attach(handle);
    // The session ends inside curl_easy_perform, under this handle's limits. A connection
    // kept for reuse (as after a message whose end the server never answered) would say
    // its QUIT at cleanup, from a handle of libcurl's own that has none of them.
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);

    CURLcode code = CURLE_OK;
    for (int attempt = 0; attempt < std::max(1, account.attempts); ++attempt) {
        errorText[0] = '\0';
        watch.Reset();
        code = curl_easy_perform(handle);
        if (!ServerNotReached(code)) break;
    }
    if (watch.Silent()) throw SmtpError(SilenceText(account));
    if (code == CURLE_OPERATION_TIMEDOUT) throw SmtpError(TimeOutText(handle, account, errorText));
    if (code != CURLE_OK)
        throw SmtpError(errorText[0] ? std::string(curl_easy_strerror(code)) + " (" + errorText + ")"
                                     : std::string(curl_easy_strerror(code)));
}

} // namespace platform
