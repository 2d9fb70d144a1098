/*
 * Checks which events the error mailer turns into mails and what those mails say, with a small
 * SMTP server as the receiving end. Events enter through the Odette interface or the system watch,
 * the mailer composes and queues mails, and `Mails` delivers the events, waits for the queue to
 * empty and returns what the server holds. The server keeps earlier mails, so counts within one
 * test add up. Mails are read through Python's parser, which compares decoded text instead of the
 * encoding on the wire.
 */
#include "common/events/odette_interface.h"
#include "common/support/core_fixture.h"
#include "email/email_module.h"
#include "email/support/smtp_server.h"
#include "foundation/text.h"
#include "support/files.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

/// Subject, sender and body as Python's mail parser reads them.
std::string Parsed(const std::string& mail, const Path& folder) {
    // Each call overwrites the same file. The output has subject, sender and content type on a
    // line each, then the body without blanks around it, which is why expected texts can run
    // across these parts.
    const Path file = Spit(folder / "parse.eml", mail);
    return ShellOutput("python3 -c 'import sys, email, email.policy\n"
                       "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), policy=email.policy.default)\n"
                       "print(m[\"subject\"]); print(m[\"from\"]); print(m.get_body().get_content_type())\n"
                       "print(m.get_body().get_content().strip())' " +
                       ShellQuote(file.native()));
}

class ErrorMailerTest : public CoreTest {
protected:
    // The configuration is saved through a saver of its own, so it has to be in the file before
    // the module starts and reads it.
    ErrorMailerTest() : server(Root(), "plain") {
        TMailSaver saver;
        TMailServer notification{.typ = TMailServerType::msNotification,
                                 .host = LoopbackAddress(),
                                 .loginRequired = true,
                                 .port = server.Port(),
                                 .sender = "Störungsmeldung <ops@example.com>",
                                 .userID = "edi"};
        notification.SetPassword("pw-4711");
        saver.SetMailServer(notification);
        TErrorMailConfig config{.enabled = true, .recipient = "ops@example.com"};
        config.notifyOn.fill(true);
        // All events are on except this one; the test on switched-off events depends on it.
        config.notifyOn[static_cast<int>(TNotificationEvent::nfyOFTPListenError)] = false;
        saver.SetErrorMailConfig(config);
        saver.SaveToFile();
        module.Start();
        module.StartErrorMailer();
    }
    // Stops the module while the server still exists: the server is declared first and so
    // destroyed last.
    ~ErrorMailerTest() override { module.Stop(); }

    /// Delivers the events and waits until every mail that they made has reached the server.
    std::vector<std::string> Mails() {
        // Mails come from delivered events, so the queue may be waited for only after this; before
        // it, an empty queue would prove nothing.
        ProcessEvents();
        EXPECT_TRUE(WaitUntil([&] { return module.Mailer()->Pending() == 0; }));
        return server.Mails();
    }

    // A TLS connection with job 4711, which the mails show as channel type OFTP2 and that job ID.
    // The address appears in mails of incoming connections.
    ConnectionId Connection(bool incoming = false) {
        const ConnectionId id = bus.BeginConnection({TL3Type::l3tTLS, 4711, "", "10.0.0.7", incoming});
        bus.SetParams(id, {.name = "Müller GmbH", .keyCode = "P1", .jobId = -1});
        return id;
    }

    SmtpServer server;
    EmailModule module;
    TOdetteInterface& bus = OdetteInterface();
};

TEST_F(ErrorMailerTest, AFailedTransferSendsExactlyOneMailAndTheDialLimitItsOwn) {
    // Lets the login test from the start finish first, so that its success is covered too.
    ASSERT_TRUE(WaitUntil([&] { return Log().Contains("Successful login to email notification server."); }));
    const ConnectionId id = Connection();
    bus.StartSendingFile(id,
                         {.direction = TFileDirection::fdOutgoing,
                          .name = "order.edi",
                          .folder = "/srv/out",
                          .vName = "ORDERS",
                          .size = 15},
                         2048);
    // Three errors on one connection, two internal and one external, make a single mail. Its
    // subject comes from the first, the local file error.
    bus.InternalError(id, "order.edi", ErrorClass::Error, InternalErrors::FileAccessError);
    bus.InternalError(id, "order.edi", ErrorClass::Error, InternalErrors::CompressionError);
    bus.ExternalError(id, "Connection reset", AbortReason::netError, 104);
    bus.ConnectionClosed(id, false);
    std::vector<std::string> mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string first = Parsed(mails[0], Root());
    EXPECT_THAT(first, StartsWith("!QX5: Internal error: Local file error\nStörungsmeldung <ops@example.com>\n"
                                  "text/plain\nError: "));
    EXPECT_THAT(first, HasSubstr("\nPartner: Müller GmbH\nChannel type: OFTP2\nDirection: Outgoing\n"
                                 "Job ID: 4711\n\nSending file\nLocal file name: /srv/out/order.edi\n"
                                 "Virtual file name: ORDERS\nFile size: 15\n"));

    const ConnectionId retry = Connection();
    bus.InternalError(retry, "order.edi", ErrorClass::Error, InternalErrors::FileAccessError);
    // The second item contains a comma itself, so the packing has to keep it as one value; the
    // mail then splits it into virtual and local name.
    bus.InternalError(retry, ToCommaText(std::vector<std::string>{"3", "ORDERS,/srv/out/order.edi"}), ErrorClass::Error,
                      InternalErrors::DialLimitReached, 2);
    bus.ConnectionClosed(retry, false);
    mails = Mails();
    // One mail from the first connection and two from the retry: its file error and, in a mail of
    // its own, the dial limit, which comes last.
    ASSERT_EQ(mails.size(), 3u);
    const std::string limit = Parsed(mails[2], Root());
    EXPECT_THAT(limit, StartsWith("!QX5: Internal error: Maximum number of connection retries reached\n"));
    EXPECT_THAT(limit, HasSubstr("The following files were not sent (virtual file name / local file name):\n"
                                 "     ORDERS / /srv/out/order.edi\n"));
    // The password of the mail account must not turn up in any logged text.
    for (const std::string& text : Log().Texts())
        EXPECT_THAT(text, Not(HasSubstr("pw-4711")));
}

TEST_F(ErrorMailerTest, ARejectedFileAndANerpEachMailTheirPartnerAndFile) {
    // An incoming connection, so the mail names its direction and the remote address.
    const ConnectionId id = Connection(true);
    bus.ExternalError(id, "File name unknown", AbortReason::fileRejected, 0);
    bus.ConnectionClosed(id, false);
    const ConnectionId second = Connection();
    bus.ReceivingNERP(second, {.fileName = "inv.edi", .size = 9, .virtName = "INVOIC", .reason = 3});
    // Closed as successful, yet the negative response is mailed: that mail does not depend on how
    // the connection ends.
    bus.ConnectionClosed(second, true);
    const std::vector<std::string> mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_THAT(Parsed(mails[0], Root()),
                HasSubstr("File transfer error\nStörungsmeldung <ops@example.com>\ntext/plain\n"
                          "File rejected: File name unknown\n"));
    EXPECT_THAT(Parsed(mails[0], Root()), HasSubstr("Direction: Incoming\nIncoming IP address: 10.0.0.7\n"));
    EXPECT_THAT(Parsed(mails[1], Root()), StartsWith("!QX5: Negative response received - "));
    EXPECT_THAT(Parsed(mails[1], Root()), HasSubstr("Virtual file name: INVOIC\n"));
}

TEST_F(ErrorMailerTest, ErrorsOfPreparationAndOfABackupMailAndOtherMessagesDoNot) {
    // Builds a message with a fixed id, `{42, 7}`, which the backup mail prints as `42:7`.
    const auto message = [](TSWMessageType type, std::string sender, std::string text) {
        return TSWMessageData{
            .messageType = type, .msgText = std::move(text), .sender = std::move(sender), .gpid = {42, 7}};
    };
    // Type and sender decide together. The errors from `PREPROC` and `BACKUPMAN` are mailed; the
    // warning from `POSTPROC` and the error from `SFTP` are not, which leaves two of four.
    bus.SysWatchSync(message(TSWMessageType::smtError, "BASE|PREPROC|", "Packing failed"));
    bus.SysWatchSync(message(TSWMessageType::smtWarning, "BASE|POSTPROC|", "Slow disk"));
    bus.SysWatchSync(message(TSWMessageType::smtError, "BASE|BACKUPMAN|Daily|", "Disk full"));
    bus.SysWatchSync(message(TSWMessageType::smtError, "BASE|SFTP|", "Unrelated"));
    const std::vector<std::string> mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_THAT(Parsed(mails[0], Root()), HasSubstr("!QX5: Error during job preparation\n"));
    EXPECT_THAT(Parsed(mails[0], Root()), HasSubstr("\nError: Packing failed\n"));
    EXPECT_THAT(Parsed(mails[1], Root()), HasSubstr("An error occurred during a scheduled backup:\n\nTime: "));
    EXPECT_THAT(Parsed(mails[1], Root()), HasSubstr("\nID: 42:7\nMessage:\nDisk full"));
}

TEST_F(ErrorMailerTest, AnEdiRunMailsItsLinesEscapedOnlyWhenItHadAnError) {
    const auto run = [](bool failing) {
        // Lives until the lambda returns, which ends the operation. The lines logged meanwhile
        // belong to this run and go into one mail.
        const auto operation = SysWatch().BeginOperation("AutoImport");
        SysWatch().Status("Reading <order.edi>");
        SysWatch().Warning("Segment UNH & UNT differ");
        if (failing)
            SysWatch().Error("No mapping for \"ORDERS\"");
    };
    // This run logs a status and a warning, and these alone make no mail.
    run(false);
    EXPECT_THAT(Mails(), IsEmpty());
    // Runs on a thread of its own, so the lines come from a different thread than the one that
    // delivers events. The join makes sure that the run is over before mails are counted.
    std::thread([&] { run(true); }).join();
    const std::vector<std::string> mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    // The mail also holds the lines before the error. `<`, `>` and `&` are escaped in them, quotes
    // stay, and warning and error get colours of their own.
    EXPECT_THAT(Parsed(mails[0], Root()),
                HasSubstr("!QX5: Error importing EDI message\nStörungsmeldung <ops@example.com>\ntext/html\n"
                          "<p>An error occurred while importing an EDI message:</p>\n<pre>\n"
                          "[Status] Reading &lt;order.edi&gt;\n"
                          "<span style=\"color:#f80\">[Warning] Segment UNH &amp; UNT differ</span>\n"
                          "<span style=\"color:#f00;font-weight:bold\">[Error] No mapping for \"ORDERS\""
                          "</span>\n</pre>"));
}

TEST_F(ErrorMailerTest, SwitchedOffEventsAndListenersThatStillListenMailNothing) {
    // Listener errors are still switched off by the fixture at this point.
    bus.ListenStateChanged(TL3Type::l3tTCPIP, TListenState::lsError, "Address in use", 98, 3305);
    // Delivers the event under the old settings. Left in the queue, it could be judged by the new
    // ones and make a mail.
    ProcessEvents();
    TErrorMailConfig config = module.Saver()->ErrorMailConfig();
    config.notifyOn[static_cast<int>(TNotificationEvent::nfyOFTPListenError)] = true;
    config.notifyOn[static_cast<int>(TNotificationEvent::nfyEDIImportError)] = false;
    module.Saver()->SetErrorMailConfig(config);
    // Tells the running mailer about the changed configuration; the events that follow count on
    // it.
    bus.OptionsChanged();
    // Reports an error but still listens, so it makes no mail although listener errors are now on.
    bus.ListenStateChanged(TL3Type::l3tTCPIP, TListenState::lsListeningWithError, "One address failed", 98, 3305);
    {
        // The block ends the operation before the next events. EDI import errors were just
        // switched off, so its error is not mailed.
        const auto operation = SysWatch().BeginOperation("AutoImport");
        SysWatch().Error("No mapping");
    }
    // A station without an own TLS certificate has not set TLS up; one whose key cannot be used has, and fails.
    bus.ListenStateChanged(TL3Type::l3tTLS, TListenState::lsError,
                           "No own certificate specified for TLS authentication.", kTlsListenerWithoutCertificate,
                           6619);
    // This and the next event are the ones that mail: a listener that is down, and a TLS setup
    // whose key cannot be used.
    bus.ListenStateChanged(TL3Type::l3tTCPIP, TListenState::lsError, "Address in use", 98, 3305);
    bus.ListenStateChanged(TL3Type::l3tTLS, TListenState::lsError,
                           "Private key of own certificate for TLS authentication is not accessible.", -3, 6619);
    const std::vector<std::string> mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_THAT(Parsed(mails[0], Root()), HasSubstr("Error details:\n[OFTP/TCP] Address in use"));
    EXPECT_THAT(Parsed(mails[1], Root()), HasSubstr("Private key of own certificate"));
}

// A fixture without server or module, because this test needs a server that behaves differently
// from the start.
class SilentServerTest : public CoreTest {};

TEST_F(SilentServerTest, TheLoginTestAtStartHoldsUpNeitherStartNorStop) {
    // In this mode the server leaves the login test unfinished, which is the situation that start
    // and stop have to cope with.
    SmtpServer silent(Root(), "silent");
    {
        TMailSaver saver;
        saver.SetMailServer({.typ = TMailServerType::msNotification,
                             .host = LoopbackAddress(),
                             .port = silent.Port(),
                             .sender = "ops@example.com"});
        saver.SetErrorMailConfig({.enabled = true, .recipient = "ops@example.com"});
        saver.SaveToFile();
    }
    EmailModule module;
    // The measured time covers start and stop together, so waiting in either of them would break
    // the limit of five seconds.
    const auto started = std::chrono::steady_clock::now();
    module.Start();
    module.StartErrorMailer();
    // Shows that the login test did begin; otherwise a quick start and stop would say nothing.
    EXPECT_TRUE(Log().Contains("Testing login to email notification server"));
    module.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Stopping cuts the login test short, and this must not be logged as a failed login.
    EXPECT_FALSE(Log().Contains("Failed to log in"));
}

} // namespace
} // namespace qx5::test
