/*
 * Runs the mailer against a local SMTP server and looks at the mails that arrive. A job passes the
 * rules of the TMailSaver, is split into one mail per mail server with its recipients, and is sent
 * in the background. The tests therefore wait for the server's mail count and for Pending() to
 * reach zero before they look at results. Two tests go through EmailModule instead, which reads
 * its configuration from the file, so they save the fixture's saver first.
 */
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/support/core_fixture.h"
#include "email/email_module.h"
#include "email/mailer.h"
#include "email/support/smtp_server.h"
#include "foundation/text.h"
#include "support/files.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class MailerTest : public CoreTest {
protected:
    // The server is constructed before this body runs, because its port is needed here. The
    // configuration stays in memory until a test calls SaveToFile.
    MailerTest() : server(Root(), "plain") {
        TMailServer local{.typ = TMailServerType::msIntern,
                          .host = LoopbackAddress(),
                          .loginRequired = true,
                          .maxFileSize = 1,
                          .port = server.Port(),
                          .sender = "edi@example.com",
                          .userID = "edi"};
        local.SetPassword("pw-4711");
        saver.SetMailServer(local);
        // The copy also carries the limit of 1 MB, yet mail through the external server arrives
        // without attachments. What decides there is the kind of server, not the size.
        TMailServer internet = local;
        internet.typ = TMailServerType::msExtern;
        internet.sender = "Gateway <gw@example.com>";
        internet.SetPassword("pw-4711");
        saver.SetMailServer(internet);
        const std::int32_t anna = saver.AddReceiver("Anna", "anna@example.com", TMailServerType::msIntern);
        const std::int32_t ext = saver.AddReceiver("Partner", "buyer@example.org", TMailServerType::msExtern);
        const std::int32_t eng = saver.AddReceiver("Engdat", "%EngSend%", TMailServerType::msIntern);
        // The rule has a receiver on each server, so one job makes two mails, and the counts in
        // the tests rise in steps of two. The placeholders are written in different case on
        // purpose, as both spellings are replaced.
        TMailRule rule{.attachFiles = true,
                       .body = {"Neue Dateien von %partner%:", "%FILENAMES%", "%LINK%"},
                       .eventType = TEventType::etFilesReceived,
                       .subject = "Eingang von %PARTNER%",
                       .adrKeyCodes = {"P1"}};
        for (const std::int32_t id : {anna, ext, eng})
            rule.AddRecipient(id);
        saver.ReplaceRules({rule});
    }

    // Builds the job for files that lie in Root()/in but does not create them; a test that needs
    // their content writes them first. The default key code P1 is the one the rule names.
    std::unique_ptr<TMailJob> Received(const std::vector<TMailJob::File>& files, std::string keyCode = "P1") {
        auto job = std::make_unique<TMailJob>();
        job->files = files;
        job->fileDir = (Root() / "in").native();
        job->keyCode = std::move(keyCode);
        job->partner = "Müller GmbH";
        return job;
    }

    // Lets Python's mail parser judge the mail, so the mailer's encoding is not checked by code of
    // its own kind. The output is subject, sender, recipients and body, then a line with name and
    // SHA-256 for each attachment. The body is stripped, so blank lines at its end do not show.
    // Each call overwrites parse.eml.
    static std::string Parsed(const std::string& mail, const Path& folder) {
        const Path file = Spit(folder / "parse.eml", mail);
        return ShellOutput(
            "python3 -c 'import sys, email, email.policy, hashlib\n"
            "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), policy=email.policy.default)\n"
            "print(m[\"subject\"]); print(m[\"from\"]); print(m[\"to\"])\n"
            "print(m.get_body().get_content().strip())\n"
            "for a in m.iter_attachments(): print(a.get_filename(), "
            "hashlib.sha256(a.get_payload(decode=True)).hexdigest())' " +
            ShellQuote(file.native()));
    }

    // Declared before the saver, since members are initialised in this order and the constructor's
    // body uses both.
    SmtpServer server;
    TMailSaver saver;
};

TEST_F(MailerTest, AReceivedFileSendsItsMailLocallyWithTheFileAndToTheInternetWithout) {
    // The space and the umlaut test three encodings at once: the attachment's name, the body text
    // and the link.
    const Path small = Spit(Root() / "in" / "Lieferschein ä.edi", "UNB+UNOC:3+A+B'");
    Spit(Root() / "in" / "big.dat", std::string(1'048'576, 'x')); // exactly the limit: not attached
    {
        TMailer mailer(saver);
        mailer.Add(Received({{"Lieferschein ä.edi", 15}, {"big.dat", 0}}));
        ASSERT_TRUE(WaitUntil([&] { return server.Mails().size() == 2; }));
        // The server may have a mail before the mailer has finished its job, so the mail count
        // alone does not show that the mailer is idle.
        EXPECT_TRUE(WaitUntil([&] { return mailer.Pending() == 0; }));
    }
    // sha256sum prints the digest before the file name, and a SHA-256 in hex has 64 characters.
    const std::string digest = ShellOutput("sha256sum " + ShellQuote(small.native())).substr(0, 64);
    // The link escapes the UTF-8 bytes: the space becomes %20 and ä becomes %C3%A4.
    const std::string link = "file://" + (Root() / "in").native() + "/Lieferschein%20%C3%A4.edi";
    const std::string local = Parsed(server.Mails()[0], Root());
    // The bare sender address gets the display name !QX5, while the external sender below keeps
    // its own name. %EngSend% is missing from the recipients, because nothing has filled it in.
    // big.dat is still listed and linked although it is not attached.
    EXPECT_EQ(local, "Eingang von Müller GmbH\n!QX5 <edi@example.com>\nanna@example.com\n"
                     "Neue Dateien von Müller GmbH:\nLieferschein ä.edi\nbig.dat\n\n" +
                         link + "\nfile://" + (Root() / "in").native() + "/big.dat\nLieferschein ä.edi " + digest +
                         "\n");
    const std::string internet = Parsed(server.Mails()[1], Root());
    EXPECT_THAT(internet,
                testing::StartsWith("Eingang von Müller GmbH\nGateway <gw@example.com>\nbuyer@example.org\n"));
    EXPECT_THAT(internet, Not(HasSubstr(digest)));
    EXPECT_THAT(Log().Errors(), IsEmpty());
}

TEST_F(MailerTest, AFileReceivedOverAConnectionSendsTheRulesMail) {
    Spit(Root() / "in" / "order.edi", "UNB+UNOC:3+A+B'");
    saver.SaveToFile(); // the module reads the configuration from its file
    EmailModule module;
    module.Start();
    TOdetteInterface& bus = OdetteInterface();
    // The calls follow the life of one connection, and the id returned here ties them together.
    // The file is announced as needing post-processing, so the sequence includes PostProcFinished
    // before the connection closes.
    const ConnectionId id = bus.BeginConnection({TL3Type::l3tTLS, 0, "", "10.0.0.1", true});
    bus.SetParams(id, {.name = "Müller GmbH", .keyCode = "P1", .jobId = -1, .outDir = "/out", .inDir = "/in"});
    bus.StartReceivingFile(id,
                           {.direction = TFileDirection::fdIncoming,
                            .name = "order.edi",
                            .targetDir = Root() / "in",
                            .size = 15,
                            .partnerKey = "P1",
                            .partnerDesc = "Müller GmbH"},
                           FILEFLAG_NEEDSPOSTPROC, 2048);
    bus.EndReceivingFile(id, true, {}, 15);
    bus.ExpectPostProc(id);
    bus.PostProcFinished(id, true);
    bus.ConnectionClosed(id, true);
    // Runs before the wait, so that events still queued from the calls above are handled.
    ProcessEvents();
    EXPECT_TRUE(WaitUntil([&] { return server.Mails().size() == 2; }));
    module.Stop();
    EXPECT_THAT(Parsed(server.Mails()[0], Root()), HasSubstr("Eingang von Müller GmbH\n"));
}

TEST_F(MailerTest, TheSettingsEditTheFileAlsoWhileTheModuleDoesNotRun) {
    saver.SaveToFile();
    EmailModule module; // its start failed, say
    TMailSaver& offline = module.Configuration();
    // Repeated calls have to return the same object. Otherwise the receiver added through one
    // reference would be missing from a later save through another.
    EXPECT_EQ(&module.Configuration(), &offline);
    EXPECT_EQ(offline.Rules(), saver.Rules());
    offline.AddReceiver("Bea", "bea@example.com", TMailServerType::msIntern);
    offline.SaveToFile();
    module.Start();
    // Once started, the module works with a different object, so a reference taken earlier no
    // longer leads to the live configuration.
    EXPECT_NE(&module.Configuration(), &offline);
    // Three receivers come from the fixture and the fourth is Bea, saved while the module was not
    // running.
    EXPECT_EQ(module.Configuration().Receivers().size(), 4U) << "the next start reads what was saved";
    module.Stop();
}

TEST_F(MailerTest, TheEmailProtocolKeepsEntriesOnlyWhileTheDebugLogIsOn) {
    Spit(Root() / "in" / "a.edi", "UNB'");
    const Path protocol = DirMan().Decode("$LOG$\\EMail-Protocol.txt");
    {
        TMailer mailer(saver);
        mailer.Add(Received({{"a.edi", 4}}));
        ASSERT_TRUE(WaitUntil([&] { return server.Mails().size() == 2 && mailer.Pending() == 0; }));
        EXPECT_EQ(Slurp(protocol), "");
        SysWatch().SetMLevel(1);
        TMailServer internet = saver.GetMailServer(TMailServerType::msExtern);
        internet.port = server.Port() + 1; // nobody listens there
        // The mailer was constructed before this change and still uses the new port, so it looks
        // at the saver again for later jobs.
        saver.SetMailServer(internet);
        mailer.Add(Received({{"a.edi", 4}}));
        // The third mail is the local one. The external one fails, and a failed mail has to bring
        // Pending() down too, or this wait would run out.
        ASSERT_TRUE(WaitUntil([&] { return server.Mails().size() == 3 && mailer.Pending() == 0; }));
        // Reset only after the job has finished, so both of its entries are written while the log
        // is on.
        SysWatch().SetMLevel(0);
    }
    const std::string text = Slurp(protocol);
    // The pattern has to match the whole text. That proves there are exactly two entries, one for
    // the mail sent and one for the failure, and that the first job left none.
    EXPECT_THAT(text, testing::MatchesRegex("-{34}\r\nDate: [^\r]+\r\nTo: anna@example.com\r\n"
                                            "Subject: Eingang von Müller GmbH\r\n"
                                            "-{34}\r\nDate: [^\r]+\r\nServer: [0-9.]+\r\nError: [^\r]+\r\n"));
    EXPECT_THAT(text, Not(HasSubstr("pw-4711")));
}

TEST_F(MailerTest, TheEngdatEvaluationFillsItsPlaceholdersAndAFailureLetsTheMailGoOn) {
    Spit(Root() / "in" / "a.edi", "UNB'");
    TMailRule rule = saver.Rules()[0];
    rule.attachFiles = false;
    rule.body = {"Inhalt:", "%ENGFILES%"};
    saver.ReplaceRules({rule});
    TMailer mailer(saver);
    // The evaluation receives the body and the recipients by reference and changes them in place.
    // The mailer has left %ENGFILES% standing for it. The external mail has no %EngSend%, so the
    // replacement finds nothing there.
    mailer.SetEngdatEvaluation([](const TMailJob& job, std::string& body, std::vector<std::string>& receivers) {
        EXPECT_EQ(job.keyCode, "P1");
        body = ReplaceAll(body, "%ENGFILES%", "teil.stp");
        std::ranges::replace(receivers, std::string("%EngSend%"), std::string("sender@partner.example"));
    });
    mailer.Add(Received({{"a.edi", 4}}));
    ASSERT_TRUE(WaitUntil([&] { return server.Mails().size() == 2 && mailer.Pending() == 0; }));
    EXPECT_THAT(Parsed(server.Mails()[0], Root()), HasSubstr("anna@example.com, sender@partner.example\n"
                                                             "Inhalt:\nteil.stp\n"));

    // The earlier wait for Pending() to reach zero matters here: the first job is done before its
    // evaluation is exchanged.
    mailer.SetEngdatEvaluation([](const TMailJob&, std::string&, std::vector<std::string>&) {
        throw std::runtime_error("not an ENGDAT message");
    });
    mailer.Add(Received({{"a.edi", 4}}));
    ASSERT_TRUE(WaitUntil([&] { return server.Mails().size() == 4 && mailer.Pending() == 0; }));
    // Index 2 is the local mail of the second job. After the exception %ENGFILES% stays in the
    // text as it is, and the unresolved %EngSend% is left out of the recipients.
    EXPECT_THAT(Parsed(server.Mails()[2], Root()), HasSubstr("\nanna@example.com\nInhalt:\n%ENGFILES%\n"));
    EXPECT_TRUE(Log().Contains("ENGDAT evaluation error: not an ENGDAT message"));
}

TEST_F(MailerTest, AJobThatNoRuleWantsIsDroppedAtOnce) {
    TMailer mailer(saver);
    mailer.Add(Received({{"a.edi", 1}}, "P2"));
    // Checked without waiting: the rules are applied inside Add, so a job for P2 never becomes
    // pending.
    EXPECT_EQ(mailer.Pending(), 0u);
}

TEST_F(MailerTest, ANotificationGoesToEachOfItsRecipientsAndAFailureSaysWhy) {
    TMailServer notification = saver.GetMailServer(TMailServerType::msIntern);
    notification.typ = TMailServerType::msNotification;
    notification.SetPassword("pw-4711");
    saver.SetMailServer(notification);
    // The third entry contains a line break and must disappear, leaving two recipients who share
    // one mail.
    saver.SetErrorMailConfig({.enabled = true, .recipient = "ops@example.com; it@example.com,\r\nRCPT TO:<x@y>"});
    // Atomic, because the callback may run on another thread than the wait below. It is declared
    // outside the block so that it outlives the mailer.
    std::atomic<int> sent = 0;
    {
        TMailer mailer(saver);
        auto job = std::make_unique<TErrorMailJob>();
        job->subject = "Übertragung fehlgeschlagen";
        // With useHTML the body is passed on as markup; the <b> arrives unescaped.
        job->body = {"<b>Partner</b> &amp; mehr"};
        job->useHTML = true;
        job->onSendSuccess = [&](const TErrorMailJob&) { ++sent; };
        mailer.Add(std::move(job));
        ASSERT_TRUE(WaitUntil([&] { return sent == 1; }));
    }
    ASSERT_EQ(server.Mails().size(), 1u);
    EXPECT_THAT(Parsed(server.Mails()[0], Root()), HasSubstr("ops@example.com, it@example.com\n<b>Partner</b>"));

    notification.port = server.Port() + 1; // nobody listens there
    saver.SetMailServer(notification);
    std::vector<std::string> screen;
    TRegisterModule module;
    module.OnWriteLn = [&](const std::string& text) { screen.push_back(text); };
    // The registration is kept in a variable for the rest of the test. Being declared after
    // screen, it is destroyed first, so the callback's target outlives it.
    const ModuleRegistration watching = OdetteInterface().RegisterModule(std::move(module));
    {
        TMailer mailer(saver);
        auto job = std::make_unique<TErrorMailJob>();
        job->subject = "Second";
        mailer.Add(std::move(job));
        ASSERT_TRUE(WaitUntil([&] { return mailer.Pending() == 0; }));
    }
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("Error sending email \"Second\""))) << "an error, not a status";
    // The message for the screen goes through the event queue, so it is read only after
    // ProcessEvents.
    ProcessEvents();
    EXPECT_THAT(screen, Contains(HasSubstr("Error sending email \"Second\" to \"ops@example.com")))
        << "the screen log tells the operator";
    for (const std::string& text : Log().Texts())
        EXPECT_THAT(text, Not(HasSubstr("pw-4711")));
}

} // namespace
} // namespace qx5::test
