/*
 * Checks the mail configuration from file to rule. A TMailSaver reads its state while it is
 * constructed and writes it back on SaveToFile, so a test puts its files and settings in place
 * first and constructs the saver afterwards. Reading is covered for a file the saver wrote itself,
 * for XML with unknown parts, for a damaged file and for an ini file that is converted. Rule
 * matching, the mapping of errors to notification events and the splitting of recipient lists are
 * called directly, without a file.
 */
#include "common/support/core_fixture.h"
#include "email/mail_config.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/folder_listing.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class MailConfig : public CoreTest {
protected:
    // Tests write this same file as $PREF$\mail.xml, so $PREF$ has to resolve to the Config folder
    // below Root() for both paths to meet.
    Path MailFile() const { return Root() / "Config" / "mail.xml"; }
};

TEST_F(MailConfig, WhatIsSavedReadsBackAndPasswordsStayOutOfTheFile) {
    {
        // The block ends this saver before the next one is constructed, so the values checked
        // further down have to come from what was stored.
        TMailSaver saver;
        TMailServer local{.typ = TMailServerType::msIntern,
                          .connectSecurity = "starttls",
                          .host = "mail.local",
                          .loginRequired = true,
                          .maxFileSize = 0,
                          .port = 587,
                          .sender = "Gateway <edi@example.com>",
                          .userID = "edi"};
        local.SetPassword("s3cret-Pw");
        saver.SetMailServer(local);
        const std::int32_t anna = saver.AddReceiver("Anna Müller", "anna@example.com", TMailServerType::msIntern);
        const std::int32_t ext = saver.AddReceiver("Extern", "%EngSend%", TMailServerType::msExtern);
        TMailRule rule{.adrType = TEventMatchType::emtExcludePartners,
                       .attachFiles = true,
                       .body = {"Files from %PARTNER%:", "%FILENAMES%"},
                       .eventType = TEventType::etFilesSent,
                       .subject = "Sent <to> %PARTNER% & co",
                       .adrKeyCodes = {"OFTP1", "AS2X"}};
        rule.AddRecipient(anna);
        rule.AddRecipient(ext);
        // The second anna is deliberate: the list reads back as 1, 2, so a duplicate is dropped
        // and the first position stays.
        rule.AddRecipient(anna);
        saver.ReplaceRules({rule});
        TErrorMailConfig errors{.enabled = true, .recipient = "ops@example.com; it@example.com"};
        errors.notifyOn[static_cast<int>(TNotificationEvent::nfyTCPTimeout)] = true;
        saver.SetErrorMailConfig(errors);
        saver.SaveToFile();
    }
    const std::string text = Slurp(MailFile());
    // GetPassword still has to return the password after the reload, so it must survive in some
    // way other than as clear text in this file.
    EXPECT_THAT(text, Not(HasSubstr("s3cret")));
    // Zero has to be written out. A missing size reads as 2 MB, so leaving the element out would
    // turn "attach nothing" into a limit of 2.
    EXPECT_THAT(text, HasSubstr("<maxfilesizemb>0</maxfilesizemb>"));
    // In memory the flag sits at the event's number, but the file holds the event's name, so
    // stored choices do not depend on the numbering.
    EXPECT_THAT(text, HasSubstr("<notifyon event=\"nfyTCPTimeout\"/>"));

    TMailSaver again;
    const TMailServer local = again.GetMailServer(TMailServerType::msIntern);
    EXPECT_EQ(local.host, "mail.local");
    EXPECT_EQ(local.port, 587);
    EXPECT_EQ(local.maxFileSize, 0) << "attach nothing stays nothing";
    EXPECT_TRUE(local.loginRequired);
    EXPECT_EQ(local.sender, "Gateway <edi@example.com>");
    EXPECT_EQ(local.GetPassword(), "s3cret-Pw");
    ASSERT_EQ(again.Receivers().size(), 2u);
    EXPECT_EQ(again.Receivers()[0].name, "Anna Müller");
    EXPECT_EQ(again.Receivers()[1].server, TMailServerType::msExtern);
    ASSERT_EQ(again.Rules().size(), 1u);
    const TMailRule rule = again.Rules()[0];
    // The subject holds <, > and &, which XML reserves. It comes back unchanged only if writing
    // escapes them and reading undoes it.
    EXPECT_EQ(rule.subject, "Sent <to> %PARTNER% & co");
    EXPECT_THAT(rule.body, ElementsAre("Files from %PARTNER%:", "%FILENAMES%"));
    EXPECT_THAT(rule.recipients, ElementsAre(1, 2));
    EXPECT_THAT(rule.adrKeyCodes, ElementsAre("OFTP1", "AS2X"));
    EXPECT_TRUE(again.ErrorMailConfig().notifyOn[static_cast<int>(TNotificationEvent::nfyTCPTimeout)]);
    EXPECT_FALSE(again.ErrorMailConfig().notifyOn[static_cast<int>(TNotificationEvent::nfyTCPDisconnect)]);
    // A new recipient never takes an id that a rule already names.
    EXPECT_EQ(again.AddReceiver("Bob", "bob@example.com", TMailServerType::msIntern), 3);
    // Names are compared without regard to case, here shown for the ASCII letters; the ü is the
    // same in both spellings.
    EXPECT_TRUE(again.ReceiverNameExists("ANNA Müller"));
    // The second argument leaves out the receiver with that id. Anna has id 1, so her own name
    // does not count as taken when her entry is edited.
    EXPECT_FALSE(again.ReceiverNameExists("Anna Müller", 1));
}

TEST_F(MailConfig, ReadingSkipsWhatItDoesNotKnowAndTakesTheDefaults) {
    // Each oddity here has its check below. The second intern server replaces the first, port "x"
    // falls back to 25, and the satellite server is ignored. Of the three rules one remains: the
    // second names an unknown event, and the third has no email element.
    PutFile("$PREF$\\mail.xml", R"(<?xml version="1.0"?>
<emailer version="1.0">
  <servers>
    <server type="intern"><host>first</host></server>
    <server type="intern"><host>second</host><port>x</port></server>
    <server type="satellite"><host>nowhere</host></server>
  </servers>
  <addonemail>
    <recipients><recipient id="7"><name>A</name><email>a@example.com</email><server>extern</server></recipient></recipients>
    <rules>
      <rule><event type="filesreceived"><match type="engdat"/></event><email><subject>E</subject><recipient idref="12"/><recipient idref="x"/></email></rule>
      <rule><event type="sometimes"><match type="engdat"/></event><email/></rule>
      <rule><event type="filessent"><match type="includepartners"/></event></rule>
    </rules>
  </addonemail>
</emailer>)");
    TMailSaver saver;
    const TMailServer local = saver.GetMailServer(TMailServerType::msIntern);
    EXPECT_EQ(local.host, "second");
    EXPECT_EQ(local.port, 25);
    EXPECT_EQ(local.maxFileSize, 2) << "a missing size reads as 2 MB";
    EXPECT_EQ(saver.GetMailServer(TMailServerType::msExtern).host, "");
    ASSERT_EQ(saver.Rules().size(), 1u);
    const TMailRule rule = saver.Rules()[0];
    // A match element without codes yields one empty code, not an empty list.
    EXPECT_THAT(rule.adrKeyCodes, ElementsAre(""));
    // That empty code must not act as a wildcard, or this rule would send mail for ENGDAT files of
    // any sender.
    EXPECT_FALSE(rule.ApplyRule("ANY", TEventType::etFilesReceived, {"ENGAAAAAAAAAAAAAAAAAAAA001"}));
    EXPECT_THAT(rule.recipients, ElementsAre(12));
    // The next id lies above both the receivers' ids and those that rules refer to. The highest
    // receiver is 7, but the rule names 12, so the new one gets 13. With 8 to 12 handed out in
    // turn, the rule would one day mail a stranger.
    EXPECT_EQ(saver.AddReceiver("B", "b@example.com", TMailServerType::msIntern), 13);
}

TEST_F(MailConfig, ADamagedFileIsKeptAsideAndNotOverwritten) {
    PutFile("$PREF$\\mail.xml", "<emailer><servers>");
    TMailSaver saver;
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("XML parse error in line")));
    // Saving right after the failed read is the critical moment, because the saver now holds none
    // of the old file's content and writes to the same path.
    saver.SaveToFile();
    bool kept = false;
    // The copy's exact name is left open: any other file beginning with mail.xml will do, provided
    // it holds the damaged text byte for byte.
    for (const std::string& name : DirContent(MailFile().parent_path(), "*"))
        kept = kept || (name != "mail.xml" && name.starts_with("mail.xml") &&
                        Slurp(MailFile().parent_path() / name) == "<emailer><servers>");
    EXPECT_TRUE(kept);
}

TEST_F(MailConfig, RulesMatchTheirEventPartnersAndEngdatNames) {
    // The code is in lower case while the event brings "OFTP1", so key codes match regardless of
    // case. No eventType is set, and the default is etFilesReceived, which is why the same partner
    // fails for etFilesSent.
    TMailRule include{.adrType = TEventMatchType::emtIncludePartners, .adrKeyCodes = {"oftp1"}};
    // With no codes listed nobody is excluded, so the rule applies to any partner.
    TMailRule exclude{.adrType = TEventMatchType::emtExcludePartners};
    TMailRule engdat{.adrType = TEventMatchType::emtEngdatFilename, .adrKeyCodes = {"ABCDE"}};
    // The code follows ENG and twelve further characters, at offset 15 to 19. Then come three more
    // characters and the number: 3 + 12 + 5 + 3 + 3 = 26.
    const std::string name = "ENG" + std::string(12, 'x') + "ABCDE" + "xxx" + "001";
    ASSERT_EQ(name.size(), 26u);
    EXPECT_TRUE(include.ApplyRule("OFTP1", TEventType::etFilesReceived, {}));
    EXPECT_FALSE(include.ApplyRule("OFTP2", TEventType::etFilesReceived, {}));
    EXPECT_FALSE(include.ApplyRule("OFTP1", TEventType::etFilesSent, {}));
    EXPECT_TRUE(exclude.ApplyRule("ANY", TEventType::etFilesReceived, {}));
    // One fitting name is enough; other.txt beside it does no harm.
    EXPECT_TRUE(engdat.ApplyRule("ANY", TEventType::etFilesReceived, {"other.txt", name}));
    // This name differs twice: its code ends in X, and it has 23 characters instead of 26.
    EXPECT_FALSE(engdat.ApplyRule("ANY", TEventType::etFilesReceived, {"ENG" + std::string(12, 'x') + "ABCDX001"}));
}

TEST_F(MailConfig, TheOldIniFileIsImportedAndADamagedRecipientLineSkipped) {
    PutFile("$PREF$\\Mail.ini", "[InternalServer]\r\nHost=mail.local\r\nMaxFileSize=5\r\nEMail=edi@example.com\r\n"
                                "[ExternalServer]\r\nHost=smtp.example.com\r\nMaxFileSize=9\r\n"
                                "[Receipients]\r\nAnna=[4]anna@example.com,I\r\nBroken=[x]b@example.com,E\r\n"
                                "Carl=[6]carl@example.com,E\r\n"
                                "[Rule0]\r\nHeader=never\r\n"
                                "[Rule1]\r\nReceiver=4,6,y\r\nAddresses=OFTP1,AS2X\r\nText=\"Hello %PARTNER%\",Bye\r\n"
                                "Header=New files\r\nAttach=1\r\nIncludeFlag=1\r\nIncoming=1\r\n"
                                "[rules]\r\nHeader=second\r\n");
    // This must be set before the saver is constructed, since the import runs in the constructor.
    // The string has two T, yet three events are expected to be on, so it cannot be read as one
    // letter per event.
    Settings().Set(Setting<std::string>{"Odette|ErrorMail|ErrorTypes"}, "FTFFFFFFFFFFFFFFFFFFFFFT");
    TMailSaver saver;
    // The import writes the new file at once, without a call of SaveToFile.
    EXPECT_TRUE(FileExists(MailFile()));
    EXPECT_EQ(saver.GetMailServer(TMailServerType::msIntern).maxFileSize, 5);
    // The 9 from the ini file is not carried over: the external server gets 0, which attaches
    // nothing.
    EXPECT_EQ(saver.GetMailServer(TMailServerType::msExtern).maxFileSize, 0);
    ASSERT_EQ(saver.Receivers().size(), 2u);
    EXPECT_EQ(saver.Receivers()[1].name, "Carl");
    EXPECT_EQ(saver.Receivers()[1].server, TMailServerType::msExtern);
    EXPECT_THAT(Log().Warnings(), ElementsAre(HasSubstr("Broken=[x]")));
    ASSERT_EQ(saver.Rules().size(), 2u);
    EXPECT_THAT(saver.Rules()[0].body, ElementsAre("Hello %PARTNER%", "Bye"));
    EXPECT_THAT(saver.Rules()[0].recipients, ElementsAre(4, 6));
    EXPECT_EQ(saver.Rules()[0].eventType, TEventType::etFilesReceived);
    EXPECT_EQ(saver.Rules()[1].subject, "second");
    const auto& notifyOn = saver.ErrorMailConfig().notifyOn;
    EXPECT_TRUE(notifyOn[static_cast<int>(TNotificationEvent::nfyOFTPExternalError)]);
    EXPECT_TRUE(notifyOn[static_cast<int>(TNotificationEvent::nfyOFTPMaxRetries)]);
    EXPECT_FALSE(notifyOn[static_cast<int>(TNotificationEvent::nfyOFTPLocalError)]);
    EXPECT_TRUE(notifyOn[static_cast<int>(TNotificationEvent::nfyQX5Update)]);
}

TEST(NotificationEvents, ErrorsMapToTheirEventsAndFtpCountsAsTcp) {
    using enum TNotificationEvent;
    // One row per decision. The narrower number wins over the wider group: 0x3495 belongs to 349x,
    // while 0x3470 is left to 34xx. For releaseInd the number decides, as 3 is an external error
    // and 0 stays undefined.
    struct Case {
        std::int32_t number;
        AbortReason reason;
        TL3Type transport;
        TNotificationEvent event;
    } cases[] = {
        {0, AbortReason::disconnected, TL3Type::l3tTCPIP, nfyTCPDisconnect},
        {10060, AbortReason::netError, TL3Type::l3tTLS, nfyTCPTimeout},
        {111, AbortReason::netError, TL3Type::l3tFTP, nfyTCPNetworkError},
        {0x3301, AbortReason::capiError, TL3Type::l3tISDN, nfyCAPI3301},
        {0x3495, AbortReason::capiError, TL3Type::l3tISDN, nfyISDN349x},
        {0x3470, AbortReason::capiError, TL3Type::l3tISDN, nfyISDN34xx},
        {0, AbortReason::timeout, TL3Type::l3tTCPIP, nfyOFTPTimeout},
        {0, AbortReason::fileRejected, TL3Type::l3tTCPIP, nfyOFTPFileTransferError},
        {3, AbortReason::releaseInd, TL3Type::l3tTCPIP, nfyOFTPExternalError},
        {0, AbortReason::releaseInd, TL3Type::l3tTCPIP, nfyUndefinded},
        {0, AbortReason::wrongRestart, TL3Type::l3tTCPIP, nfyOFTPLocalError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExternalErrorToEvent(c.number, c.reason, c.transport), c.event) << c.number;
    EXPECT_EQ(InternalErrorToEvent(InternalErrors::DialLimitReached), nfyOFTPMaxRetries);
    EXPECT_EQ(InternalErrorToEvent(InternalErrors::NoInDir), nfyOFTPLocalFileError);
    EXPECT_EQ(GroupOfEvent(31), TNotificationGroup::nfgProtocol);
    // Numbers outside the known events give a group of their own instead of failing, so stored or
    // foreign numbers can be passed in.
    EXPECT_EQ(GroupOfEvent(40), TNotificationGroup::nfgUnknown);
    // The numbering has a gap at 28 although 31 belongs to a group. A loop over the numbers
    // therefore has to check the optional before using a name.
    EXPECT_FALSE(EventName(28).has_value());
}

TEST(NotificationEvents, RecipientListsAreTrimmedAndCleaned) {
    // Semicolon and comma both separate, and the trailing semicolon adds no empty entry.
    EXPECT_THAT(SplitRecipients(" a@example.com; b@example.com , c@example.com;"),
                ElementsAre("a@example.com", "b@example.com", "c@example.com"));
    // The first entry contains a line break, which in SMTP would start a new command, so it is
    // dropped whole and not cut at the break. "nobody" has no @ and is dropped as well.
    EXPECT_THAT(SplitRecipients("x@example.com\r\nRCPT TO:<y@example.com>, nobody"), IsEmpty());
}

} // namespace
} // namespace qx5::test
