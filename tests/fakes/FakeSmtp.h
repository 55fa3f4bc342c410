#pragma once
// An SMTP server on 127.0.0.1 (ephemeral port) that speaks the real protocol: EHLO,
// STARTTLS or implicit TLS with a test certificate, AUTH PLAIN and LOGIN, MAIL, RCPT,
// DATA, RSET, QUIT. It keeps every command line and parses each accepted message
// (RFC 2047 headers, MIME parts, base64 and quoted-printable, attachment names).
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

struct ReceivedAttachment {
    std::string name;
    std::string contentType;
    std::string bytes;
};

struct ReceivedMail {
    bool tls = false;                 // the message travelled over TLS
    std::string authUser, authPassword;
    std::string mailFrom;             // envelope, without the angle brackets
    std::vector<std::string> rcptTo;  // envelope, in order
    std::string data;                 // the message as received, dot-stuffing removed
    std::vector<std::pair<std::string, std::string>> headers;  // unfolded, in order
    std::string subject;              // decoded
    std::string bodyContentType;
    std::string body;                 // decoded text of the first part that is no attachment
    std::vector<ReceivedAttachment> attachments;

    // The first header of that name (any case), unfolded but not decoded; empty when absent.
    std::string Header(const std::string& name) const;
};

class FakeSmtp {
public:
    enum class Security { Plain, StartTls, ImplicitTls };
    struct Options {
        Security security = Security::Plain;
        std::string certFile, keyFile;     // needed for StartTls and ImplicitTls
        std::string user, password;        // AUTH required before MAIL when `user` is set
        std::set<std::string> rejectRecipients;  // answered "550" at RCPT
        std::string dropAfterCommand;      // this verb closes the connection unanswered
        std::string silentAtCommand;       // this verb and all after it stay unanswered
        bool silentAfterMessage = false;   // the message is read to its end and never answered
        bool stalledInMessage = false;     // after "354" nothing more is read (the upload stands still)
        int answerDelayMs = 0;             // each command is answered this late
        // Not 0: the message is read at about this many bytes a second, through a receive
        // buffer of 16 KiB, so that the client's bytes leave its send queue only as they
        // are read (a slow link).
        std::size_t messageBytesPerSecond = 0;
        // Not 0: each answer goes out one byte at a time, this many milliseconds apart. The
        // answers then say their code alone (RFC 5321 allows a reply without text), but for
        // the message's acceptance, "250 2.0.0 Ok: queued", which so takes longest.
        int answerByteIntervalMs = 0;
        int portMax = 0;                   // not 0: a free port from 10000 up to this one
                                           // (for settings that store the port as a SMALLINT)
    };

    explicit FakeSmtp(Options options);
    ~FakeSmtp();
    FakeSmtp(const FakeSmtp&) = delete;
    FakeSmtp& operator=(const FakeSmtp&) = delete;

    int port() const;
    int sessions() const;                        // connections accepted so far
    std::vector<ReceivedMail> mails() const;     // messages accepted with "250" after DATA
    std::vector<std::string> commands() const;   // every line the clients sent, outside DATA

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Decodes RFC 2047 words ("=?UTF-8?B?...?=", "=?ISO-8859-1?Q?...?=") into UTF-8.
std::string DecodeHeaderWords(const std::string& text);

// A port on 127.0.0.1 whose listener never accepts: the system completes the first
// connection on its own (a server that took the call and says nothing); with that one
// waiting, Fill, the calls after it are dropped (a server that does not take the call).
class SilentListener {
public:
    explicit SilentListener(int portMax = 0);  // as in FakeSmtp::Options
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    void Fill();  // takes the one place of the waiting queue

private:
    int fd_ = -1;
    int waiting_ = -1;
    int port_ = 0;
};

} // namespace fakes
