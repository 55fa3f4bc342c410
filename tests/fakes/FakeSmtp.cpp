/*
 * Runs a scripted SMTP server on loopback for mail client tests. A State owned by FakeSmtp holds
 * the options, listener, TLS context and the recorded sessions, command lines and mails. Its
 * worker thread accepts one connection at a time, wraps it in Connection (TLS from the first byte
 * when asked), and runs Session to answer commands. Depending on Options, Session may drop the
 * client, go silent, stall, delay or drip replies, or read the message slowly. ParseMail splits
 * each accepted message into headers, subject, body and attachments, decoding multipart parts,
 * transfer encodings and encoded header words. SilentListener is a separate loopback socket that
 * listens without accepting.
 */
#include "FakeSmtp.h"

#include "platform/Text.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cctype>
#include <mutex>
#include <random>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace fakes {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Makes an owned string from platform::Trim's result so that callers can pass it on to Lower and
// compare it.
std::string Trim(const std::string& text) { return std::string(platform::Trim(text)); }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Returns -1 for any non-hex character; callers check for 0 or more before combining two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Shifts in 6 bits per alphabet character and emits a byte whenever 8 or more have built up;
// anything outside the alphabet is skipped. Four characters give 24 bits and three bytes; three
// characters give 18 bits, two bytes, and 2 dropped leftover bits.
std::string DecodeBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const auto value = alphabet.find(c);
        if (value == std::string::npos) continue;  // line breaks, padding
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// A soft break (equals sign and CR LF) is skipped entirely. An equals sign with two hex digits
// becomes one byte, and any other equals sign is copied literally. underscoreIsBlank turns
// underscores into spaces, as Q-encoded header words require.
std::string DecodeQuotedPrintable(const std::string& text, bool underscoreIsBlank) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "=\r\n") == 0) {
            i += 2;  // soft line break
        } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (underscoreIsBlank && text[i] == '_') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Treats each byte as the code point of the same value: below 0x80 it is copied, above it becomes
// two bytes, so 0xE9 becomes 0xC3 0xA9.
std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Decodes only percent signs followed by two hex digits; a plus sign stays a plus.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Returns the first case-insensitive match; an absent header and an empty one both give an empty
// string.
std::string Find(const Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

// A parameter of a structured header ("boundary", "filename", "filename*"), unquoted.
std::string Parameter(const std::string& value, const std::string& name) {
    size_t pos = 0;
    while ((pos = value.find(';', pos)) != std::string::npos) {
        ++pos;
        const auto equal = value.find('=', pos);
        if (equal == std::string::npos) break;
        if (Lower(Trim(value.substr(pos, equal - pos))) != Lower(name)) continue;
        size_t start = equal + 1;
        if (start < value.size() && value[start] == '"') {
            std::string out;
            for (size_t i = start + 1; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                out.push_back(value[i]);
            }
            return out;
        }
        const auto end = value.find(';', start);
        return Trim(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return {};
}

// Splits an entity at its first empty line and unfolds the header lines.
std::pair<Headers, std::string> SplitEntity(const std::string& entity) {
    // Without a blank line the whole entity is taken as head and the body is empty.
    const auto end = entity.find("\r\n\r\n");
    const std::string head = entity.substr(0, end);
    const std::string body = end == std::string::npos ? std::string() : entity.substr(end + 4);
    Headers headers;
    size_t pos = 0;
    while (pos < head.size()) {
        auto next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        const std::string line = head.substr(pos, next - pos);
        // A continuation line keeps its leading blank; a continuation before any header, or a line
        // without a colon, is dropped.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
            headers.back().second += line;  // unfolding removes only the line break
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        }
        pos = next + 2;
    }
    return {headers, body};
}

// Any encoding other than base64 or quoted-printable (7bit, 8bit, binary or none) leaves the body
// as it is.
std::string DecodeTransfer(const Headers& headers, const std::string& body) {
    const std::string encoding = Lower(Trim(Find(headers, "Content-Transfer-Encoding")));
    if (encoding == "base64") return DecodeBase64(body);
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(body, false);
    return body;
}

// A multipart entity is walked part by part between boundary delimiters and each part is parsed
// recursively into the same mail, so nested multiparts are flattened. Leaf parts become
// attachments or the body.
void ParseEntity(const Headers& headers, const std::string& body, ReceivedMail& mail) {
    const std::string type = Find(headers, "Content-Type");
    if (StartsWithNoCase(type, "multipart/")) {
        const std::string delimiter = "--" + Parameter(type, "boundary");
        size_t pos = body.find(delimiter);
        while (pos != std::string::npos) {
            pos += delimiter.size();
            // Two dashes right after the delimiter mark the closing delimiter and end the walk.
            if (body.compare(pos, 2, "--") == 0) break;
            // Skips the rest of the delimiter line, which may carry trailing blanks.
            pos = body.find("\r\n", pos);
            if (pos == std::string::npos) break;
            pos += 2;
            // The part ends before the CR LF that precedes the next delimiter, because that line
            // break belongs to the delimiter.
            const auto next = body.find("\r\n" + delimiter, pos);
            if (next == std::string::npos) break;
            const auto [partHeaders, partBody] = SplitEntity(body.substr(pos, next - pos));
            ParseEntity(partHeaders, partBody, mail);
            // Leaves pos on the next delimiter itself, so the loop's first step skips it again.
            pos = next + 2;
        }
        return;
    }
    const std::string disposition = Find(headers, "Content-Disposition");
    std::string name = Parameter(disposition, "filename");
    // A filename* value in charset''value form overrides filename: the text before the two quotes
    // is dropped and the rest is percent-decoded, without charset conversion.
    if (const std::string extended = Parameter(disposition, "filename*"); !extended.empty()) {
        const auto quote = extended.find("''");
        name = PercentDecode(quote == std::string::npos ? extended : extended.substr(quote + 2));
    }
    // A leaf is an attachment when its disposition starts with attachment or any file name was
    // found. Otherwise only the first such leaf becomes the body, and later ones are ignored.
    if (StartsWithNoCase(Trim(disposition), "attachment") || !name.empty()) {
        mail.attachments.push_back({DecodeHeaderWords(name), type, DecodeTransfer(headers, body)});
    } else if (mail.bodyContentType.empty()) {
        mail.bodyContentType = type;
        mail.body = DecodeTransfer(headers, body);
    }
}

// Takes the mail by value and fills its parsed fields from data, keeping the envelope and
// authentication fields the session set.
ReceivedMail ParseMail(ReceivedMail mail) {
    auto [headers, body] = SplitEntity(mail.data);
    mail.headers = headers;
    mail.subject = DecodeHeaderWords(Find(headers, "Subject"));
    ParseEntity(headers, body, mail);
    return mail;
}

// The answer to a message that was taken.
constexpr const char* kMensagemAceita = "250 2.0.0 Ok: queued";

// Owns the socket, closed in the destructor, and an optional SSL session layered on it. The
// 10-second receive timeout makes ReadLine return false when a client stays silent.
class Connection {
public:
    Connection(int fd, int answerByteIntervalMs, const std::atomic<bool>& stopping)
        : fd_(fd), byteInterval_(answerByteIntervalMs), stopping_(stopping) {
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~Connection() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool tls() const { return ssl_ != nullptr; }

    bool StartTls(SSL_CTX* context) {
        buffer_.clear();  // nothing sent before the handshake may count after it
        ssl_ = SSL_new(context);
        SSL_set_fd(ssl_, fd_);
        // SSL_accept blocks until the handshake ends; on failure ssl_ stays set, so the destructor
        // still frees it.
        return SSL_accept(ssl_) == 1;
    }

    // One line without its CR LF; false at the end of the stream.
    bool ReadLine(std::string& line) {
        for (;;) {
            if (const auto end = buffer_.find("\r\n"); end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            char chunk[4096];
            // Paced reads ask for at most 1024 bytes, so each sleep covers a small step.
            const int wanted = pace_ > 0 ? 1024 : static_cast<int>(sizeof chunk);  // a paced read moves evenly
            const int got = ssl_ ? SSL_read(ssl_, chunk, wanted) : static_cast<int>(recv(fd_, chunk, wanted, 0));
            if (got <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(got));
            if (pace_ > 0) {
                pacedBytes_ += static_cast<size_t>(got);
                // Sleeps until the start time plus bytes read divided by the rate. At 10000 bytes
                // per second, after 5000 bytes it waits until 0.5 s after ReadAt, which holds the
                // average rate whatever the chunk sizes.
                std::this_thread::sleep_until(pacedFrom_ + std::chrono::microseconds(pacedBytes_ * 1000000 / pace_));
            }
        }
    }

    // From now on reads take in about `bytesPerSecond`.
    void ReadAt(size_t bytesPerSecond) {
        pace_ = bytesPerSecond;
        pacedBytes_ = 0;
        pacedFrom_ = std::chrono::steady_clock::now();
    }

    // Reads nothing more until the client hangs up or `stopping` is set.
    void StallUntilHangUp(const std::atomic<bool>& stopping) {
        // POLLRDHUP reports the peer closing its side. The 50 ms poll lets stopping be seen, and
        // any event or error ends the wait.
        pollfd hangUp{fd_, POLLRDHUP, 0};
        while (!stopping && poll(&hangUp, 1, 50) == 0) {}
    }

    void Write(const std::string& text) {
        if (byteInterval_ == 0) {
            Send(text + "\r\n");
            return;
        }
        // When dripping, continuation lines of a multiline reply are dropped, and every other line
        // is cut to its three-digit code except kMensagemAceita, which is sent whole. The four
        // EHLO lines thus become just 250 followed by CR LF.
        if (text.size() > 3 && text[3] == '-') return;  // a dripped answer says its code alone
        const std::string line = (text == kMensagemAceita ? text : text.substr(0, 3)) + "\r\n";
        for (const char c : line) {
            // Sleeps before every byte and gives up as soon as stopping is set or a send fails.
            std::this_thread::sleep_for(std::chrono::milliseconds(byteInterval_));
            if (stopping_ || !Send(std::string(1, c))) return;
        }
    }

private:
    // Returns false on an error or closed peer; MSG_NOSIGNAL applies only to the plain path.
    bool Send(const std::string& bytes) {
        return ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0
                    : send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
    }

    int fd_;
    int byteInterval_;
    const std::atomic<bool>& stopping_;
    SSL* ssl_ = nullptr;
    std::string buffer_;
    size_t pace_ = 0, pacedBytes_ = 0;
    std::chrono::steady_clock::time_point pacedFrom_;
};

// Takes the text from the first open character to the last close character. Without both, the
// whole text is trimmed: "MAIL FROM:<a@b>" gives a@b, but "RCPT TO:a@b" gives the full line.
std::string Between(const std::string& text, char open, char close) {
    const auto start = text.find(open);
    const auto end = text.rfind(close);
    if (start == std::string::npos || end == std::string::npos || end < start) return Trim(text);
    return text.substr(start + 1, end - start - 1);
}

// Binds `fd` to `address` (127.0.0.1) on any free port, or, when portMax is not 0, on a
// free port from 10000 up to portMax.
bool BindLoopback(int fd, sockaddr_in& address, int portMax) {
    const auto tryBind = [&](int port) {
        address.sin_port = htons(static_cast<uint16_t>(port));
        return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    };
    // A portMax of 0 binds port 0, so the kernel chooses.
    if (portMax == 0) return tryBind(0);
    // Tries up to 200 random ports in 10000 to portMax; a failed bind leaves the socket unbound,
    // so another port can be tried on it.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> ports(10000, portMax);
    for (int attempt = 0; attempt < 200; ++attempt)
        if (tryBind(ports(random))) return true;
    return false;
}

} // namespace

std::string ReceivedMail::Header(const std::string& name) const { return Find(headers, name); }

// Finds each complete encoded word (=?charset?encoding?payload?=) and copies the text between
// words, except blanks that sit only between two encoded words. B means Base64 and anything else
// is Q, with underscores as spaces. A utf-8 charset is kept as it is, and any other charset is
// read as Latin-1. For example, =?iso-8859-1?Q?caf=E9?= becomes café in UTF-8.
std::string DecodeHeaderWords(const std::string& text) {
    std::string out;
    size_t pos = 0;
    bool lastWasEncoded = false;
    while (pos < text.size()) {
        const auto start = text.find("=?", pos);
        const auto charsetEnd = start == std::string::npos ? start : text.find('?', start + 2);
        const auto encodingEnd = charsetEnd == std::string::npos ? charsetEnd : text.find('?', charsetEnd + 1);
        const auto end = encodingEnd == std::string::npos ? encodingEnd : text.find("?=", encodingEnd + 1);
        // Once no complete encoded word remains, the rest of the text is copied literally.
        if (end == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        const std::string between = text.substr(pos, start - pos);
        // Blanks between two encoded words are not part of the text.
        if (!(lastWasEncoded && Trim(between).empty())) out += between;
        const std::string charset = Lower(text.substr(start + 2, charsetEnd - start - 2));
        const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(text[charsetEnd + 1])));
        const std::string payload = text.substr(encodingEnd + 1, end - encodingEnd - 1);
        std::string decoded = encoding == 'B' ? DecodeBase64(payload) : DecodeQuotedPrintable(payload, true);
        out += charset == "utf-8" ? decoded : Latin1ToUtf8(decoded);
        lastWasEncoded = true;
        pos = end + 2;
    }
    return out;
}

// Lives behind a unique_ptr so its address stays fixed for the worker thread, which holds a
// reference to it. mutex guards sessions, mails and commands.
struct FakeSmtp::State {
    Options options;
    int listener = -1;
    int port = 0;
    SSL_CTX* context = nullptr;
    std::atomic<bool> stopping{false};
    std::thread worker;
    mutable std::mutex mutex;
    int sessions = 0;
    std::vector<ReceivedMail> mails;
    std::vector<std::string> commands;

    void Serve();
    void Session(Connection& connection);
    void Record(const std::string& line) {
        std::lock_guard lock(mutex);
        commands.push_back(line);
    }
};

FakeSmtp::FakeSmtp(Options options) : state_(std::make_unique<State>()) {
    // A client that hangs up during a TLS write must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    State& s = *state_;
    s.options = std::move(options);
    if (s.options.security != Security::Plain) {
        s.context = SSL_CTX_new(TLS_server_method());
        // The certificate chain and key are loaded for both ImplicitTls and StartTls; a Plain
        // server never creates a context.
        if (!s.context || SSL_CTX_use_certificate_chain_file(s.context, s.options.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(s.context, s.options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("FakeSmtp: certificate not loaded");
    }
    s.listener = socket(AF_INET, SOCK_STREAM, 0);
    if (s.options.messageBytesPerSecond > 0) {  // set before listening, the connections take it on
        // A small 16 KiB receive buffer keeps the kernel from taking in much of the message ahead
        // of the paced reads.
        const int size = 16 * 1024;
        setsockopt(s.listener, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!BindLoopback(s.listener, address, s.options.portMax) || listen(s.listener, 8) != 0 ||
        getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("FakeSmtp: cannot listen");
    s.port = ntohs(address.sin_port);
    // The thread captures State by reference, which stays valid until the destructor joins it.
    s.worker = std::thread([&s] { s.Serve(); });
}

// After stopping is set the join waits for the current session to end. Its reads end on failure or
// the 10-second timeout, while the silent, stalled and dripping paths also check stopping.
FakeSmtp::~FakeSmtp() {
    state_->stopping = true;
    state_->worker.join();
    close(state_->listener);
    if (state_->context) SSL_CTX_free(state_->context);
}

int FakeSmtp::port() const { return state_->port; }

int FakeSmtp::sessions() const {
    std::lock_guard lock(state_->mutex);
    return state_->sessions;
}

std::vector<ReceivedMail> FakeSmtp::mails() const {
    std::lock_guard lock(state_->mutex);
    return state_->mails;
}

std::vector<std::string> FakeSmtp::commands() const {
    std::lock_guard lock(state_->mutex);
    return state_->commands;
}

// Handles one session at a time. The count rises before any TLS handshake, so failed implicit TLS
// handshakes are counted too.
void FakeSmtp::State::Serve() {
    while (!stopping) {
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        {
            std::lock_guard lock(mutex);
            ++sessions;
        }
        Connection connection(fd, options.answerByteIntervalMs, stopping);
        // On a failed implicit TLS handshake the connection is destroyed at the continue without
        // any greeting.
        if (options.security == Security::ImplicitTls && !connection.StartTls(context)) continue;
        Session(connection);
    }
}

void FakeSmtp::State::Session(Connection& connection) {
    const bool authRequired = !options.user.empty();
    bool authenticated = false;
    ReceivedMail mail;
    // Clears only the envelope; authentication state and the recorded credentials carry over to
    // later messages in the session.
    auto resetTransaction = [&] {
        mail.mailFrom.clear();
        mail.rcptTo.clear();
    };
    auto checkCredentials = [&](const std::string& user, const std::string& password) {
        mail.authUser = user;
        mail.authPassword = password;
        // The credentials offered are stored in the mail even when they are wrong.
        authenticated = user == options.user && password == options.password;
        connection.Write(authenticated ? "235 2.7.0 Authentication successful" : "535 5.7.8 Authentication failed");
    };
    connection.Write("220 fake.smtp.test ESMTP ready");
    std::string line;
    // Records lines without answering until the client closes, the read times out, or stopping is
    // set.
    const auto silentUntilHangUp = [&] {
        while (!stopping && connection.ReadLine(line)) Record(line);
    };
    while (connection.ReadLine(line)) {
        Record(line);
        // The delay comes before every answer, including the drop and silence cases.
        std::this_thread::sleep_for(std::chrono::milliseconds(options.answerDelayMs));
        // The verb is the text up to the first space, lowercased, so "MAIL FROM:<x>" gives mail.
        const std::string verb = Lower(line.substr(0, line.find(' ')));
        // Returning closes the connection without any reply to that command.
        if (!options.dropAfterCommand.empty() && verb == Lower(options.dropAfterCommand)) return;
        if (!options.silentAtCommand.empty() && verb == Lower(options.silentAtCommand)) return silentUntilHangUp();
        if (verb == "ehlo") {
            // STARTTLS is offered only in StartTls mode before the handshake. AUTH is advertised
            // only when TLS is not being offered, so a StartTls client sees AUTH only after
            // upgrading.
            const bool offerTls = options.security == Security::StartTls && !connection.tls();
            connection.Write("250-fake.smtp.test greets you");
            if (offerTls) connection.Write("250-STARTTLS");
            if (authRequired && !offerTls) connection.Write("250-AUTH PLAIN LOGIN");
            connection.Write("250 8BITMIME");
        } else if (verb == "helo") {
            connection.Write("250 fake.smtp.test");
        } else if (verb == "starttls" && options.security == Security::StartTls && !connection.tls()) {
            connection.Write("220 2.0.0 Ready to start TLS");
            // A failed handshake ends the session; after a good one, authentication and the
            // envelope start over.
            if (!connection.StartTls(context)) return;
            authenticated = false;
            resetTransaction();
        } else if (verb == "auth") {
            // The verb is at least four characters, so substr(4) is safe; the rest holds the
            // mechanism and an optional initial response.
            const std::string rest = Trim(line.substr(4));
            const std::string mechanism = Lower(rest.substr(0, rest.find(' ')));
            std::string initial = rest.find(' ') == std::string::npos ? std::string() : Trim(rest.substr(rest.find(' ')));
            if (mechanism == "plain") {
                if (initial.empty()) {
                    // An empty challenge: the next line carries the Base64 credentials.
                    connection.Write("334 ");
                    if (!connection.ReadLine(initial)) return;
                    Record(initial);
                }
                // The authorization identity before the first NUL is ignored; the user is between
                // the NULs and the password is everything after the second.
                const std::string decoded = DecodeBase64(initial);  // authzid NUL user NUL password
                const auto first = decoded.find('\0');
                const auto second = first == std::string::npos ? first : decoded.find('\0', first + 1);
                // Fewer than two NULs in the decoded text gives 501 without touching the
                // authentication state.
                if (second == std::string::npos) {
                    connection.Write("501 5.5.2 Malformed credentials");
                } else {
                    checkCredentials(decoded.substr(first + 1, second - first - 1), decoded.substr(second + 1));
                }
            } else if (mechanism == "login") {
                std::string user = initial, password;
                if (user.empty()) {
                    // Both prompts are fixed Base64 challenges; an initial response, if given, is
                    // taken as the user name.
                    connection.Write("334 VXNlcm5hbWU6");
                    if (!connection.ReadLine(user)) return;
                    Record(user);
                }
                connection.Write("334 UGFzc3dvcmQ6");
                if (!connection.ReadLine(password)) return;
                Record(password);
                checkCredentials(DecodeBase64(user), DecodeBase64(password));
            } else {
                connection.Write("504 5.5.4 Unrecognized authentication type");
            }
        } else if (verb == "mail") {
            // When a user is configured, MAIL before a successful AUTH is refused; each MAIL
            // starts a fresh envelope.
            if (authRequired && !authenticated) {
                connection.Write("530 5.7.0 Authentication required");
            } else {
                resetTransaction();
                mail.mailFrom = Between(line, '<', '>');
                connection.Write("250 2.1.0 Ok");
            }
        } else if (verb == "rcpt") {
            const std::string recipient = Between(line, '<', '>');
            // RCPT before MAIL gets 503.
            if (mail.mailFrom.empty()) {
                connection.Write("503 5.5.1 Need MAIL first");
            } else if (options.rejectRecipients.count(recipient)) {
                connection.Write("550 5.1.1 <" + recipient + ">: Recipient address rejected");
            } else {
                mail.rcptTo.push_back(recipient);
                connection.Write("250 2.1.5 Ok");
            }
        } else if (verb == "data") {
            // DATA without any accepted recipient gets 554 and the session continues.
            if (mail.rcptTo.empty()) {
                connection.Write("554 5.5.1 No valid recipients");
                continue;
            }
            connection.Write("354 End data with <CR><LF>.<CR><LF>");
            // In stalled mode nothing more is read after 354, until the client hangs up.
            if (options.stalledInMessage) return connection.StallUntilHangUp(stopping);
            // Pacing starts here, so only message bytes are slowed.
            if (options.messageBytesPerSecond > 0) connection.ReadAt(options.messageBytesPerSecond);
            std::string data, dataLine;
            for (;;) {
                if (!connection.ReadLine(dataLine)) return;
                if (dataLine == ".") break;
                // Undoes dot-stuffing by removing one leading dot; only a line that is a lone dot
                // ends the message.
                if (dataLine.starts_with(".")) dataLine.erase(0, 1);
                data += dataLine + "\r\n";
            }
            // In this mode the message is read in full but neither stored nor acknowledged.
            if (options.silentAfterMessage) return silentUntilHangUp();
            // The stored copy records whether this message came over TLS.
            mail.tls = connection.tls();
            mail.data = data;
            {
                std::lock_guard lock(mutex);
                mails.push_back(ParseMail(mail));
            }
            resetTransaction();
            connection.Write(kMensagemAceita);
        } else if (verb == "rset") {
            resetTransaction();
            connection.Write("250 2.0.0 Ok");
        } else if (verb == "noop") {
            connection.Write("250 2.0.0 Ok");
        } else if (verb == "quit") {
            connection.Write("221 2.0.0 Bye");
            return;
        } else {
            connection.Write("502 5.5.2 Command not recognized");
        }
    }
}

// A listen backlog of 0 with no accept ever made leaves connections queued. The socket is closed
// before throwing because the destructor does not run when a constructor throws.
SilentListener::SilentListener(int portMax) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || !BindLoopback(fd_, address, portMax) || listen(fd_, 0) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("SilentListener: cannot listen");
    }
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    if (waiting_ >= 0) close(waiting_);
    close(fd_);
}

// Makes one loopback connection to the listener and keeps it in waiting_, unaccepted, until the
// destructor closes it.
void SilentListener::Fill() {
    waiting_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    if (waiting_ < 0 || connect(waiting_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("SilentListener: cannot fill the queue");
}

} // namespace fakes
