/*
 * Tests SendMail against a small SMTP server whose mode is set by a word such as "plain",
 * "starttls", "tls" or "silent". Options() points the client at that server and records the
 * dialogue in protocol, while the server keeps the mails and login attempts it saw. Comparing both
 * sides shows what was delivered and also that nothing was sent when the connection was refused.
 * The header encoding is tested at the end without a connection.
 */
#include "common/support/core_fixture.h"
#include "email/support/smtp_server.h"
#include "platform/net/smtp_client.h"
#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class SmtpClientTest : public CoreTest {
protected:
    // The callbacks hold the server by reference and use the fixture's protocol, so the options
    // must not outlive either. checkedHost is copied.
    SmtpOptions Options(const SmtpServer& server, SmtpSecurity security, std::string checkedHost = LoopbackAddress()) {
        return {.host = LoopbackAddress(),
                .port = server.Port(),
                .security = security,
                .user = "edi",
                .password = "pw-4711",
                .acceptServer =
                    [&server, checkedHost](const CertificateList& chain) {
                        // Both conditions count: the first certificate of the chain must be this
                        // server's own, and it must be issued for the checked host. The first
                        // alone would accept a known certificate under a wrong name.
                        return chain.front() == server.ServerCertificate() && chain.front().MatchesHost(checkedHost);
                    },
                .timeout = std::chrono::seconds(5),
                .protocol = [this](const std::string& line,
                                   bool sent) { protocol.push_back((sent ? "> " : "< ") + line); }};
    }

    /// What Python's mail parser makes of a received mail: subject, sender, the body, and per attachment its name and
    /// the SHA-256 of its bytes.
    static std::string Parsed(const std::string& mail, const Path& folder) {
        const Path file = Spit(folder / "parse.eml", mail);
        return ShellOutput(
            "python3 -c 'import sys, email, email.policy, hashlib\n"
            "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), policy=email.policy.default)\n"
            "print(m[\"subject\"]); print(m[\"from\"]); print(m.get_body().get_content().strip())\n"
            "for a in m.iter_attachments(): print(a.get_filename(), "
            "hashlib.sha256(a.get_payload(decode=True)).hexdigest())' " +
            ShellQuote(file.native()));
    }

    // The body has a CRLF and umlauts; Python's parser returns the line break as a plain newline,
    // so the expected text has \n there.
    MailMessage Message() const {
        return {.from = "!QX5 <edi@example.com>",
                .to = {"anna@example.com"},
                .subject = "Neue Dateien für Müller",
                .body = "Grüße\r\nfile:///srv/in/a.edi",
                .xMailer = "Velmora Software !QX5"};
    }

    std::vector<std::string> protocol;
};

TEST_F(SmtpClientTest, AMailWithAnAttachmentArrivesWholeWithItsUmlauts) {
    SmtpServer server(Root(), "plain");
    std::string bytes;
    // 7 and 256 have no common factor, so each run of 256 bytes contains all byte values, among
    // them zero, CR and LF. 70000 bytes also make the Base64 text span many lines.
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    const Path file = Spit(Root() / "Bestellung Größe.bin", bytes);
    MailMessage message = Message();
    message.attachments = {{file, "Bestellung Größe.bin"}};
    SendMail(Options(server, SmtpSecurity::None), message);
    ASSERT_EQ(server.Mails().size(), 1u);
    const std::string digest = ShellOutput("sha256sum " + ShellQuote(file.native())).substr(0, 64);
    EXPECT_EQ(Parsed(server.Mails()[0], Root()), "Neue Dateien für Müller\n!QX5 <edi@example.com>\nGrüße\n"
                                                 "file:///srv/in/a.edi\nBestellung Größe.bin " +
                                                     digest + "\n");
    EXPECT_THAT(server.AuthAttempts(), ElementsAre(testing::_));
    // Nor in the Base64 of PLAIN or LOGIN, which is all that a protocol reader would need.
    for (const std::string& line : protocol)
        for (const char* secret : {"pw-4711", "AGCpiWTcqu60GoBf", "cHctNDcxMQ", "ZWRp"})
            EXPECT_THAT(line, Not(HasSubstr(secret)));
    // Without this check the loop above would also pass on an empty protocol, or on one that
    // leaves the login out.
    EXPECT_THAT(protocol, testing::Contains(HasSubstr("AUTH ")));
}

TEST_F(SmtpClientTest, StartTlsAndImplicitTlsLogInAndDeliver) {
    for (const auto& [mode, security] : {std::pair{"starttls", SmtpSecurity::StartTls}, {"tls", SmtpSecurity::Tls}}) {
        SCOPED_TRACE(mode);
        // Each mode gets a folder of its own, so the second server finds nothing the first one put
        // there.
        const TempDir folder;
        SmtpServer server(folder.Get(), mode);
        // The fixture is shared by both rounds; clearing keeps a failure message down to the
        // dialogue of its own mode.
        protocol.clear();
        EXPECT_NO_THROW(SendMail(Options(server, security), Message())) << testing::PrintToString(protocol);
        EXPECT_EQ(server.Mails().size(), 1u);
        EXPECT_EQ(server.AuthAttempts().size(), 1u);
    }
}

TEST_F(SmtpClientTest, NoCredentialsGoToAServerWithTheWrongNameOrWithoutStartTls) {
    {
        // The certificate is issued for other.example. It is the server's own, so the first
        // condition in acceptServer holds and the host name alone causes the refusal.
        SmtpServer server(Root(), "starttls", "other.example");
        try {
            SendMail(Options(server, SmtpSecurity::StartTls), Message());
            ADD_FAILURE() << "sent to the wrong host";
        } catch (const ESmtpError& error) {
            EXPECT_THAT(error.what(), HasSubstr("Secure SMTP connection failed."));
        }
        EXPECT_THAT(server.AuthAttempts(), IsEmpty());
        EXPECT_THAT(server.Mails(), IsEmpty());
    }
    const TempDir folder;
    // A plain server does not offer STARTTLS. The client has to give up here instead of going on
    // unencrypted, which would send the password in the clear.
    SmtpServer stripped(folder.Get(), "plain");
    EXPECT_THROW(SendMail(Options(stripped, SmtpSecurity::StartTls), Message()), ESmtpError);
    EXPECT_THAT(stripped.AuthAttempts(), IsEmpty());
    EXPECT_THAT(stripped.Mails(), IsEmpty());
}

TEST_F(SmtpClientTest, ASilentServerEndsWithTheTimeOutOrAtOnceOnAStop) {
    SmtpServer server(Root(), "silent");
    SmtpOptions options = Options(server, SmtpSecurity::None);
    options.timeout = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    try {
        SendMail(options, Message());
        ADD_FAILURE() << "a silent server took the mail";
    } catch (const ESmtpError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Error connecting to SMTP server"));
    }
    // Five seconds is the timeout that Options() sets, so staying below it shows that the shorter
    // value took effect.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // With a timeout of 60 seconds, an end within 5 can only come from the stop request after 200
    // ms.
    options.timeout = std::chrono::seconds(60);
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto stopped = std::chrono::steady_clock::now();
    // EXPECT and not ASSERT: an ASSERT would return early, and destroying a std::thread that has
    // not been joined ends the program.
    EXPECT_THROW(SendMail(options, Message(), stop.get_token()), ESmtpError);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    stopper.join();
}

TEST(SmtpHeaders, NonAsciiTextIsEncodedAndPlainTextStays) {
    EXPECT_EQ(EncodeHeaderText("Files"), "Files");
    // The three letters are four bytes in UTF-8, which is why the Base64 text ends in padding.
    EXPECT_EQ(EncodeHeaderText("für"), "=?UTF-8?B?ZsO8cg==?=");
    // Only the display name is encoded; the address in angle brackets has to stay readable for
    // mail servers. An empty name is dropped together with its space.
    for (const auto& [address, header] : {std::pair{"anna@example.com", "anna@example.com"},
                                          {"Anna <anna@example.com>", "Anna <anna@example.com>"},
                                          {"für <a@b.de>", "=?UTF-8?B?ZsO8cg==?= <a@b.de>"},
                                          {" <a@b.de>", "<a@b.de>"}})
        EXPECT_EQ(EncodeAddress(address), header);
}

} // namespace
} // namespace qx5::test
