#pragma once
// Sends one e-mail over SMTP on libcurl: MIME with the body as its first part and every
// attachment as a base64 part carrying its name; non-ASCII header texts as RFC 2047
// words. Implicit TLS, STARTTLS (required, never silently skipped) or plain; TLS peers are
// verified (platform/TlsTrust.h).
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct MailAddress {
    std::string address;
    std::string name;  // display name; empty: the address alone
};

struct MailAttachment {
    std::string file;  // native path of the file whose bytes are sent
    std::string name;  // name the recipient sees
};

struct MailMessage {
    MailAddress from;
    std::vector<MailAddress> to;
    std::vector<MailAddress> cc;
    std::vector<std::string> bcc;  // envelope only, never in a header
    std::string subject;
    std::string body;
    bool html = false;
    bool readingConfirmation = false;  // asks the recipient's program for a notice to `from`
    std::vector<MailAttachment> attachments;
};

enum class SmtpSecurity { Plain, StartTls, ImplicitTls };

struct SmtpAccount {
    std::string host;
    int port = 25;
    std::string userName;  // no AUTH when empty
    std::string password;
    SmtpSecurity security = SmtpSecurity::Plain;
    int attempts = 1;           // tries to reach the server; a refused mail is never retried
    // Reaching the server and the session's opening (greeting, TLS, login); 0: libcurl's
    // default.
    long connectTimeoutMs = 0;
    // The longest the session may stand still later on: no byte sent or received, each
    // byte of an answer and each byte of the message that the server takes from the send
    // queue counted (seen about once a second); 0: libcurl's default wait for an answer
    // (120 s, however its bytes come).
    long silenceTimeoutMs = 0;
};

// Anything that keeps the mail from being accepted: invalid address, unreadable
// attachment, refused connection, TLS or login failure, a command the server rejected, a
// time-out (its text says which one ran out).
class SmtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void SendMail(const SmtpAccount& account, const MailMessage& message);

// A header text as it goes on the wire: printable ASCII unchanged, anything else as
// UTF-8 base64 encoded words folded onto continuation lines. Line breaks become blanks.
std::string EncodeHeaderText(std::string_view text);

} // namespace platform
