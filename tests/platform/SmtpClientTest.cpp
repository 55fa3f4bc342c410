/*
 * Drives SendMail against FakeSmtp, a local SMTP server that records each session's commands and
 * the mails it accepted, to check what reaches the server, how each security mode connects, and
 * that every failure raises SmtpError with nothing delivered. The fixture makes a test certificate
 * in a temporary folder, which the fake server presents, and points the client's CA bundle at it.
 * ServerOptions and Account build matching server and client settings with the same credentials,
 * and Simple gives a minimal message that each test varies. The timing tests set the client's
 * connect and silence limits and check both the error text and how long the send took.
 */
#include "platform/SmtpClient.h"
#include "platform/TlsTrust.h"

#include "FakeSmtp.h"
#include "TempFolder.h"
#include "TestCertificate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace platform;
using fakes::FakeSmtp;

namespace {

// Builds all 256 byte values, a line holding only a dot, then the 256 values again: 517 bytes that
// must survive both the attachment encoding and the SMTP end-of-data rule.
std::string AllByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    return bytes + "\r\n.\r\n" + bytes;  // a line holding only a dot must not end the DATA
}

class SmtpClientTest : public ::testing::Test {
protected:
    // The CA bundle points at this fixture's certificate for the test; TearDown clears it so the
    // setting does not carry into later tests.
    void SetUp() override { SetCaBundleFile(certificate.certFile); }
    void TearDown() override { SetCaBundleFile({}); }

    FakeSmtp::Options ServerOptions(FakeSmtp::Security security) const {
        FakeSmtp::Options options;
        options.security = security;
        options.certFile = certificate.certFile;
        options.keyFile = certificate.keyFile;
        options.user = "conta@loja.test";
        options.password = "s3nha";
        return options;
    }

    // Takes the port from the running server, so the server must be constructed before the
    // account.
    static SmtpAccount Account(const FakeSmtp& server, SmtpSecurity security) {
        SmtpAccount account;
        account.host = "127.0.0.1";
        account.port = server.port();
        account.userName = "conta@loja.test";
        account.password = "s3nha";
        account.security = security;
        return account;
    }

    static MailMessage Simple() {
        MailMessage message;
        message.from = {"conta@loja.test", "Loja"};
        message.to = {{"cliente@dest.test", "cliente@dest.test"}};
        message.subject = "Teste";
        message.body = "Corpo";
        return message;
    }

    // Declared before certificate on purpose: members are initialized in declaration order, and
    // the certificate is created inside this folder.
    testsupport::TempFolder folder;
    fakes::TestCertificate certificate = fakes::MakeTestCertificate(folder.path());
};

TEST_F(SmtpClientTest, DeliversRecipientsSubjectBodyAndAttachmentsIntact) {
    FakeSmtp server(ServerOptions(FakeSmtp::Security::Plain));
    const std::string binary = AllByteValues();
    // A line that starts with a dot and bare LF line ends check that the text attachment arrives
    // byte for byte, not converted.
    const std::string text = "primeira linha\n.segunda começa com ponto\n";
    testsupport::WriteFile(folder.path() / "a.bin", binary);
    testsupport::WriteFile(folder.path() / "b.txt", text);

    MailMessage message;
    message.from = {"conta@loja.test", "Loja São José"};
    message.to = {{"para@dest.test", "para@dest.test"}};
    // The second Cc recipient has an empty display name and must still be listed in the Cc header.
    message.cc = {{"copia1@dest.test", "copia1@dest.test"}, {"copia2@dest.test", ""}};
    message.bcc = {"oculta@dest.test"};
    message.subject = "Fechamento mensal – relatório de março, emissão às 10h (ação, pão, €)";
    message.body = "<p>Olá,\nsegue o relatório.</p>\n.\nfim";
    message.html = true;
    message.attachments = {{(folder.path() / "a.bin").string(), "Relatório março.bin"},
                           {(folder.path() / "b.txt").string(), "notas \"fiscais\".txt"}};
    // SendMail returns only after the session ends, so mails() can be read straight after it.
    SendMail(Account(server, SmtpSecurity::Plain), message);

    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    const auto& mail = mails[0];
    EXPECT_EQ(mail.authUser, "conta@loja.test");
    EXPECT_EQ(mail.authPassword, "s3nha");
    EXPECT_EQ(mail.mailFrom, "conta@loja.test");
    // Recipients go out in the order To, Cc, Bcc, each as its own RCPT TO, while the envelope
    // sender matches the From address.
    EXPECT_EQ(mail.rcptTo, (std::vector<std::string>{"para@dest.test", "copia1@dest.test", "copia2@dest.test",
                                                      "oculta@dest.test"}));
    EXPECT_NE(mail.Header("To").find("<para@dest.test>"), std::string::npos);
    EXPECT_NE(mail.Header("Cc").find("<copia1@dest.test>"), std::string::npos);
    EXPECT_NE(mail.Header("Cc").find("<copia2@dest.test>"), std::string::npos);
    EXPECT_EQ(mail.data.find("oculta@"), std::string::npos) << "a blind copy must not show in the message";
    EXPECT_EQ(fakes::DecodeHeaderWords(mail.Header("From")), "Loja São José <conta@loja.test>");
    EXPECT_FALSE(mail.Header("Date").empty());
    EXPECT_EQ(mail.subject, message.subject);
    EXPECT_EQ(mail.bodyContentType.rfind("text/html", 0), 0u);
    // The body's LF line ends arrive as CRLF, and the line holding only a dot arrives as text
    // instead of ending the DATA.
    EXPECT_EQ(mail.body, "<p>Olá,\r\nsegue o relatório.</p>\r\n.\r\nfim");
    ASSERT_EQ(mail.attachments.size(), 2u);
    EXPECT_EQ(mail.attachments[0].name, "Relatório março.bin");
    EXPECT_EQ(mail.attachments[0].bytes, binary);
    EXPECT_EQ(mail.attachments[1].name, "notas \"fiscais\".txt");
    EXPECT_EQ(mail.attachments[1].bytes, text);
}

TEST_F(SmtpClientTest, EachSecurityModeReachesTheServerAsConfigured) {
    struct Case { FakeSmtp::Security server; SmtpSecurity client; bool tls; };
    const Case cases[] = {
        {FakeSmtp::Security::Plain, SmtpSecurity::Plain, false},
        {FakeSmtp::Security::StartTls, SmtpSecurity::StartTls, true},
        {FakeSmtp::Security::ImplicitTls, SmtpSecurity::ImplicitTls, true},
    };
    // A fresh server per case; tls records whether the session was encrypted, whether by a
    // STARTTLS upgrade or from the connect.
    for (const auto& c : cases) {
        FakeSmtp server(ServerOptions(c.server));
        SendMail(Account(server, c.client), Simple());
        const auto mails = server.mails();
        // The client mode is printed as a number to show which case failed.
        ASSERT_EQ(mails.size(), 1u) << static_cast<int>(c.client);
        EXPECT_EQ(mails[0].tls, c.tls);
        EXPECT_EQ(mails[0].authPassword, "s3nha");
        EXPECT_EQ(mails[0].body, "Corpo");
        EXPECT_EQ(mails[0].bodyContentType.rfind("text/plain", 0), 0u);
    }
}

TEST_F(SmtpClientTest, FailuresRaiseAndDeliverNothing) {
    struct Case {
        const char* what;
        FakeSmtp::Security server;
        SmtpSecurity client;
        bool trustCertificate;
        std::string password;
        // Command after which the fake server drops the connection; empty for none.
        std::string dropAfter;
    };
    const Case cases[] = {
        {"untrusted certificate", FakeSmtp::Security::ImplicitTls, SmtpSecurity::ImplicitTls, false, "s3nha", ""},
        {"untrusted certificate at STARTTLS", FakeSmtp::Security::StartTls, SmtpSecurity::StartTls, false, "s3nha", ""},
        {"server without STARTTLS", FakeSmtp::Security::Plain, SmtpSecurity::StartTls, true, "s3nha", ""},
        {"wrong password", FakeSmtp::Security::Plain, SmtpSecurity::Plain, true, "errada", ""},
        {"connection dropped at DATA", FakeSmtp::Security::Plain, SmtpSecurity::Plain, true, "s3nha", "DATA"},
        {"connection dropped at MAIL", FakeSmtp::Security::ImplicitTls, SmtpSecurity::ImplicitTls, true, "s3nha",
         "MAIL"},
    };
    for (const auto& c : cases) {
        // Cases that must not trust the server point the CA bundle at a file in the temporary
        // folder that no code here writes, so the certificate cannot be verified.
        SetCaBundleFile(c.trustCertificate ? certificate.certFile : (folder.path() / "none.pem").string());
        auto options = ServerOptions(c.server);
        options.dropAfterCommand = c.dropAfter;
        FakeSmtp server(options);
        auto account = Account(server, c.client);
        account.password = c.password;
        EXPECT_THROW(SendMail(account, Simple()), SmtpError) << c.what;
        EXPECT_TRUE(server.mails().empty()) << c.what;
        // For STARTTLS cases no AUTH line may appear among the recorded commands, whether the
        // upgrade failed on the certificate or the server never offered it.
        if (c.client == SmtpSecurity::StartTls) {
            const auto commands = server.commands();
            EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                                     [](const std::string& line) { return line.rfind("AUTH", 0) == 0; }))
                << c.what << ": credentials must never go out before TLS";
        }
    }
}

TEST_F(SmtpClientTest, RejectedRecipientFailsTheWholeMail) {
    auto options = ServerOptions(FakeSmtp::Security::Plain);
    options.rejectRecipients = {"naoexiste@dest.test"};
    FakeSmtp server(options);
    auto message = Simple();
    // One acceptable To recipient plus one that the server refuses.
    message.cc = {{"naoexiste@dest.test", ""}};
    try {
        SendMail(Account(server, SmtpSecurity::Plain), message);
        FAIL() << "no error";
    } catch (const SmtpError& error) {
        // The error text carries the server's reply code for the refused recipient.
        EXPECT_NE(std::string(error.what()).find("550"), std::string::npos) << error.what();
    }
    // A single refused recipient stops the whole mail, although the To recipient was accepted.
    EXPECT_TRUE(server.mails().empty());
}

TEST_F(SmtpClientTest, AddressWithLineBreakIsRefusedBeforeAnythingIsSent) {
    FakeSmtp server(ServerOptions(FakeSmtp::Security::Plain));
    // Each text holds a CR or LF, an angle bracket, a space followed by more text, or is empty:
    // anything that could end the RCPT command or the address inside it.
    const std::string injected[] = {
        "para@dest.test\r\nRCPT TO:<intruso@evil.test>",
        "para@dest.test\nBcc: intruso@evil.test",
        "para@dest.test\rDATA",
        "para@dest.test>\r\nDATA",
        "para@dest.test> NOTIFY=SUCCESS,FAILURE",
        "<intruso@evil.test",
        "",
    };
    // Each text is tried in To, which also fills a header, and in Bcc, which only reaches the
    // envelope.
    for (const auto& address : injected) {
        auto message = Simple();
        message.to = {{address, address}};
        EXPECT_THROW(SendMail(Account(server, SmtpSecurity::Plain), message), SmtpError) << address;
        message = Simple();
        message.bcc = {address};
        EXPECT_THROW(SendMail(Account(server, SmtpSecurity::Plain), message), SmtpError) << address;
    }
    // No session was ever opened: the refusal comes before any connection, for every text and both
    // fields.
    EXPECT_EQ(server.sessions(), 0);
}

// Only what could end the command or the address is refused here; whether the rest is a
// mailbox is the server's answer, and each text stays one recipient.
TEST_F(SmtpClientTest, AnOddAddressReachesTheServerAsOneRecipient) {
    // A comma, a semicolon, no domain, a blank: none of these can end the command, so none is
    // refused by the client.
    const std::string odd[] = {"para@dest.test, intruso@evil.test", "para@dest.test; intruso@evil.test",
                               "postmaster", "nome sobrenome@dest.test"};
    for (const auto& address : odd) {
        FakeSmtp server(ServerOptions(FakeSmtp::Security::Plain));
        auto message = Simple();
        message.to = {{address, address}};
        SendMail(Account(server, SmtpSecurity::Plain), message);
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1u) << address;
        // The whole text reaches the server as one RCPT TO, not split at the comma or the
        // semicolon.
        EXPECT_EQ(mails[0].rcptTo, std::vector<std::string>{address});

        auto options = ServerOptions(FakeSmtp::Security::Plain);
        // A server that refuses exactly this text shows that it arrived as given, and its refusal
        // still raises.
        options.rejectRecipients = {address};
        FakeSmtp refusing(options);
        EXPECT_THROW(SendMail(Account(refusing, SmtpSecurity::Plain), message), SmtpError) << address;
        EXPECT_TRUE(refusing.mails().empty()) << address;
    }
}

TEST_F(SmtpClientTest, MissingAttachmentOrUnreachableServerRaise) {
    FakeSmtp server(ServerOptions(FakeSmtp::Security::Plain));
    auto message = Simple();
    // No code here writes this file, so reading the attachment fails, and that must raise
    // SmtpError as well.
    message.attachments = {{(folder.path() / "sumiu.pdf").string(), "sumiu.pdf"}};
    EXPECT_THROW(SendMail(Account(server, SmtpSecurity::Plain), message), SmtpError);

    auto account = Account(server, SmtpSecurity::Plain);
    account.port = 1;  // nothing listens there
    // Several connection attempts, all failing, still end in an error.
    account.attempts = 3;
    EXPECT_THROW(SendMail(account, Simple()), SmtpError);
    // Neither failure delivered anything to the running server.
    EXPECT_TRUE(server.mails().empty());
}

TEST_F(SmtpClientTest, EachTimeOutEndsTheSessionInTimeAndIsNamed) {
    struct Case {
        const char* what;
        const char* silentAt;  // the fake server's first unanswered command; "": a listener that never speaks
        SmtpSecurity security;
        // Limits for setting up the session and for a command left unanswered. In the cases below
        // the setup covers the connect, the greeting and the answer to EHLO, and later commands
        // fall under the silence limit; when both could apply, the smaller limit fires first.
        long connectMs, silenceMs;
        std::string error;
        bool silentAfterMessage = false;  // the fake server reads the whole message, then says nothing
        bool stalledInMessage = false;    // the fake server reads none of the message
    };
    const Case cases[] = {
        {"silent after the call, connect limit first", "", SmtpSecurity::Plain, 500, 5000,
         "Connection timed out: the server did not answer within 500 milliseconds"},
        {"silent after the call, silence limit first", "", SmtpSecurity::Plain, 5000, 1000,
         "Operation timed out: the server was silent for 1000 milliseconds"},
        {"TLS on connect, silent after the call", "", SmtpSecurity::ImplicitTls, 500, 5000,
         "Connection timed out: the server did not answer within 500 milliseconds"},
        {"call not taken", "", SmtpSecurity::Plain, 500, 5000,
         "Connection timed out: the server did not accept the connection within 500 milliseconds"},
        {"silent after the greeting", "EHLO", SmtpSecurity::Plain, 1000, 5000,
         "Connection timed out: the server did not answer within 1000 milliseconds"},
        {"silent at MAIL", "MAIL", SmtpSecurity::Plain, 5000, 3000,
         "Operation timed out: the server was silent for 3000 milliseconds"},
        {"silent after the message", "", SmtpSecurity::Plain, 5000, 3000,
         "Operation timed out: the server was silent for 3000 milliseconds", true},
        {"reads none of the message", "", SmtpSecurity::Plain, 5000, 2000,
         "Operation timed out: the server was silent for 2000 milliseconds", false, true},
    };
    for (const auto& c : cases) {
        fakes::SilentListener listener;
        auto options = ServerOptions(FakeSmtp::Security::Plain);
        options.silentAtCommand = c.silentAt;
        options.silentAfterMessage = c.silentAfterMessage;
        options.stalledInMessage = c.stalledInMessage;
        FakeSmtp server(options);
        auto account = Account(server, c.security);
        // Cases with no silent command and no message behaviour send the client to the listener
        // that never speaks; the fake server still starts but gets no session.
        if (*c.silentAt == '\0' && !c.silentAfterMessage && !c.stalledInMessage) account.port = listener.port();
        // Only this case fills the listener, so that the connection itself is not taken and the
        // error says so.
        if (std::string(c.what) == "call not taken") listener.Fill();
        account.connectTimeoutMs = c.connectMs;
        account.silenceTimeoutMs = c.silenceMs;
        auto message = Simple();
        if (c.stalledInMessage) {  // more than the system's buffers take in, so that the upload stands still
            // 16 MiB, 16,777,216 bytes.
            testsupport::WriteFile(folder.path() / "grande.bin", std::string(16 * 1024 * 1024, 'x'));
            message.attachments = {{(folder.path() / "grande.bin").string(), "grande.bin"}};
        }
        const auto start = std::chrono::steady_clock::now();
        try {
            SendMail(account, message);
            ADD_FAILURE() << c.what << ": sent";
        } catch (const SmtpError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.what;
        }
        // libcurl's own default would have held the session for two minutes, and a QUIT
        // left unanswered for the whole silence limit again: the send ends within its
        // limit and a moment for the QUIT.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(std::min(c.connectMs, c.silenceMs) + 2000))
            << c.what;
        // A timed-out session never counts as a delivered mail.
        EXPECT_TRUE(server.mails().empty()) << c.what;
    }
}

// Silence is a command left unanswered, or a message that stands still: a server that
// answers every command in time delivers however long the whole session takes.
TEST_F(SmtpClientTest, ASessionLongerThanTheSilenceLimitWhoseAnswersComeInTimeDelivers) {
    auto options = ServerOptions(FakeSmtp::Security::Plain);
    // Each answer comes 300 ms late, well within the 1000 ms silence limit set below.
    options.answerDelayMs = 300;
    FakeSmtp server(options);
    auto account = Account(server, SmtpSecurity::Plain);
    account.silenceTimeoutMs = 1000;
    auto message = Simple();
    message.cc = {{"c1@dest.test", ""}, {"c2@dest.test", ""}, {"c3@dest.test", ""}};
    const auto start = std::chrono::steady_clock::now();
    SendMail(account, message);
    // At 300 ms each, ten answers take about 3000 ms, longer than the silence limit, yet the mail
    // is delivered.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));  // ten answers
    EXPECT_EQ(server.mails().size(), 1u);
}

// Silence is no byte moving either way. A server behind a slow link reads a message of
// 2 MB for about 40 s with a 2 s limit: most of it sits in the send queue when the last
// byte is handed over, and the wait for the answer to its end starts then.
TEST_F(SmtpClientTest, AMessageTheServerKeepsReadingIsDeliveredHoweverLongItTakes) {
    auto options = ServerOptions(FakeSmtp::Security::Plain);
    // At 50,000 bytes per second, the 2.05 MB message takes about 41 s to read against a 2000 ms
    // silence limit.
    options.messageBytesPerSecond = 50000;
    FakeSmtp server(options);
    auto account = Account(server, SmtpSecurity::Plain);
    account.silenceTimeoutMs = 2000;
    std::string bytes(1500000, '\0');  // 2.05 MB in base64
    // Fills the attachment with values from 0 to 250 that vary with position, so a lost, moved or
    // altered byte changes the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
    testsupport::WriteFile(folder.path() / "backup.zip", bytes);
    auto message = Simple();
    message.attachments = {{(folder.path() / "backup.zip").string(), "backup.zip"}};
    SendMail(account, message);
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    EXPECT_EQ(mails[0].attachments[0].bytes, bytes);
}

// An answer that comes a byte at a time is no silence, however long it takes as a whole:
// the message's acceptance takes 20 s here against a limit of 10 s, and a send reported
// failed after it would be sent again by the caller's retry.
TEST_F(SmtpClientTest, AnswersThatComeAByteAtATimeDeliverOnce) {
    auto options = ServerOptions(FakeSmtp::Security::Plain);
    // With no user on either side the session runs without authentication.
    options.user.clear();
    // Each byte of every answer comes 900 ms after the last, under the 10,000 ms silence limit.
    options.answerByteIntervalMs = 900;
    FakeSmtp server(options);
    auto account = Account(server, SmtpSecurity::Plain);
    account.userName.clear();
    // Raised so that the greeting and the EHLO answer, delivered slowly, fit within the connect
    // limit.
    account.connectTimeoutMs = 20000;
    account.silenceTimeoutMs = 10000;
    SendMail(account, Simple());
    EXPECT_EQ(server.mails().size(), 1u);
    // Exactly one session: the send succeeded at once, with no retry that could deliver the mail
    // twice.
    EXPECT_EQ(server.sessions(), 1);
}

TEST(SmtpHeaderText, EncodesWhatIsNotPlainAsciiAndDecodesBack) {
    // Forty plain characters ahead of the multibyte run push the encoded text beyond one line, so
    // folding is exercised.
    const std::string accents(40, 'x');
    struct Case { std::string text; bool keptAsIs; std::string decoded; };
    // Plain ASCII stays as it is; non-ASCII is encoded; text that only looks like an encoded word
    // is encoded too, so that it decodes to itself; CR and LF become blanks instead of starting a
    // new header line; empty stays empty.
    const Case cases[] = {
        {"Backup DADOS 2024-03-15", true, "Backup DADOS 2024-03-15"},
        {"Relatório", false, "Relatório"},
        {"=?UTF-8?B?eA==?= parece codificado", false, "=?UTF-8?B?eA==?= parece codificado"},
        {"linha 1\r\nBcc: intruso@evil.test", true, "linha 1  Bcc: intruso@evil.test"},
        {accents + "çççççççççççççççççççççççççççççççççççççççççççççççççççç€€€€", false,
         accents + "çççççççççççççççççççççççççççççççççççççççççççççççççççç€€€€"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        const std::string encoded = EncodeHeaderText(c.text);
        // Text that needs no encoding must come back unchanged, not merely decode to the same
        // value.
        if (c.keptAsIs) {
            EXPECT_EQ(encoded, c.decoded);
        }
        EXPECT_EQ(fakes::DecodeHeaderWords(encoded), c.decoded) << c.text;
        size_t start = 0;
        for (;;) {  // folded lines, each word within the 75 characters allowed
            const auto end = encoded.find("\r\n", start);
            const auto line = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!c.keptAsIs) {
                // 76 allows the leading blank of a folded line plus 75 characters of an encoded
                // word.
                EXPECT_LE(line.size(), 76u) << line;
            }
            if (end == std::string::npos) break;
            // Each folded line starts with a blank, which continues the header instead of starting
            // a new one.
            EXPECT_EQ(encoded[end + 2], ' ');
            start = end + 2;
        }
    }
}

} // namespace
