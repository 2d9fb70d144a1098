#include "automation/rule_file.h"
#include "common/settings/own_station_info.h"
#include "e2e/support/instance.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/envelope_samples.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"

#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

/// Gives `qx5` the own Odette ID "O0013<own>" and one partner `partner` at `address`. The sender sends whatever is
/// dropped into "$DATA$\Drop"; the receiver hands what arrives to the EDI processing, which writes every DELFOR,
/// purchase order, invoice, acknowledgment, planning schedule and VDA call-off and delivery note in the generic XML
/// form into "$DATA$\Export", and every message as it came into "$DATA$\Raw".
TestPartner Prepare(const Instance& qx5, const std::string& own, const std::string& partner, const std::string& address,
                    bool receives) {
    EdiServices data;
    RegisterPartners(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", ToAnsi(own), "");
    const TestPartner added = AddOFTPPartner(partner, [&](TOFTPPartnerEdit& record) {
        record.SetAddress(address);
        record.SetEDISettings({.ediActive = receives, .fileMask = "*"});
    });
    TAutoRules rules;
    if (receives) {
        for (const char* type : {"DELFOR", "PO", "IN", "FA", "PS", "4905", "4913"}) {
            for (const bool xml : {false, true}) {
                AutoRuleSettings rule{.alias = std::string(xml ? "AsXml" : "Raw") + type,
                                      .sourceKeyCode = added.keyCode,
                                      .sourceMsgType = type,
                                      .targetFilename = xml ? "$DATA$\\Export\\*.xml" : "$DATA$\\Raw\\*",
                                      .saveAsDefXML = xml};
                rule.SetRuleType(TAutoRuleType::arEDIExport);
                rule.active = true;
                rules.AddRule(TAutoRule(std::move(rule)));
            }
        }
    } else {
        AutoRuleSettings rule{
            .alias = "Drop", .sourceDir = "$DATA$\\Drop", .sourceMask = "*", .targetKeyCode = added.keyCode};
        rule.SetRuleType(TAutoRuleType::arDirectSend);
        rule.active = true;
        rules.AddRule(TAutoRule(std::move(rule)));
    }
    WriteRuleFile(DirMan().Decode("$PREF$\\autorules.xml"), rules);
    data.Restart();
    std::filesystem::create_directories(qx5.Root());
    ShellOutput("cp -a . " + ShellQuote(qx5.Root().native()), data.Root());
    return {added.keyCode, qx5.Root() / std::filesystem::relative(added.inDir, data.Root()),
            qx5.Root() / std::filesystem::relative(added.outDir, data.Root())};
}

/// What dbfread, which shares no code with us, finds in the archive: "SRCEXTRA TYP" of each file's record.
std::vector<std::string> ArchivedFiles(const Path& root) {
    const std::string script = "import dbfread,sys\n"
                               "class P(dbfread.FieldParser):\n"
                               " def parseT(self, field, data): return data.decode().strip()\n"
                               "for r in dbfread.DBF(sys.argv[1], encoding='cp1252', parserclass=P):\n"
                               " if r['STARTIDX'] >= 0: print(r['SRCEXTRA'], r['TYP'])\n";
    const Path table = root / "DB/MessageLog.dbf";
    if (!FileExists(table))
        return {};
    const std::string out =
        TrimRight(ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(table.native())));
    return out.empty() ? std::vector<std::string>{} : SplitStrings(out, '\n');
}

/// The lines of the transfer protocol as Python's XML parser reads them, one element each: "TYPE TEXT" for each
/// warning and error, and "unreadable N" for a line N that is no element of its own.
std::vector<std::string> ProtocolFindings(const Path& root) {
    const std::string script = "import sys,xml.etree.ElementTree as E\n"
                               "for n, line in enumerate(open(sys.argv[1], encoding='utf-8', newline='\\n'), 1):\n"
                               " try: e = E.fromstring(line.rstrip('\\r\\n'))\n"
                               " except E.ParseError: print('unreadable', n); continue\n"
                               " if e.tag == 'swevent' and e.get('type') in ('2', '3'): print(e.get('type'), e.text)\n";
    const std::string out = TrimRight(ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " +
                                                  ShellQuote((root / "Log/QX-Protocol.txt").native())));
    return out.empty() ? std::vector<std::string>{} : SplitStrings(out, '\n');
}

TEST(ReceivedInterchanges, EachDamagedEnvelopeIsReportedOnceWhereItIsAndSoundOnesPassSilently) {
    Instance sender;
    Instance receiver;
    Prepare(sender, "QXA", "QXB", receiver.Address(), false);
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address(), true);
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();

    std::vector<EnvelopeSample> samples = EnvelopeSamples();
    std::erase_if(samples, [](const EnvelopeSample& sample) { return !sample.sendable; });
    for (const EnvelopeSample& sample : samples) {
        Spit(sender.Root() / "Drop" / UpperCase(sample.name), sample.data);
        Spit(sender.Root() / "Originals" / UpperCase(sample.name), sample.data);
    }
    // Each received file is processed once it has arrived; the refused ones leave no record.
    const auto refused = std::ranges::count_if(samples, &EnvelopeSample::refused);
    const auto processed = [&] {
        return std::ssize(ArchivedFiles(receiver.Root())) + refused == std::ssize(samples) &&
               ShellOutput("grep -c 'Automatic EDI processing finished' " +
                           ShellQuote((receiver.Root() / "Log/QX-Protocol.txt").native()) + " || true") ==
                   std::to_string(samples.size()) + "\n";
    };
    ASSERT_TRUE(WaitUntil(processed, std::chrono::seconds(180)))
        << sender.Output() << receiver.Output() << testing::PrintToString(ArchivedFiles(receiver.Root()));
    EXPECT_EQ(receiver.Stop(), 0) << receiver.OutputAndCrashReport();
    EXPECT_EQ(sender.Stop(), 0) << sender.OutputAndCrashReport();

    const std::vector<std::string> archived = ArchivedFiles(receiver.Root());
    const std::vector<std::string> findings = ProtocolFindings(receiver.Root());
    EXPECT_THAT(findings, Not(Contains(StartsWith("unreadable ")))) << "every line of the protocol is one element";
    for (const EnvelopeSample& sample : samples) {
        const std::string name = UpperCase(sample.name);
        SCOPED_TRACE(name);
        EXPECT_EQ(std::ranges::count(archived, name + " " + sample.type), sample.refused ? 0 : 1);
        std::vector<std::string> aboutIt;
        std::ranges::copy_if(findings, std::back_inserter(aboutIt),
                             [&](const std::string& line) { return line.find('"' + name + '"') != std::string::npos; });
        if (sample.finding.empty() || sample.isHint) {
            EXPECT_THAT(aboutIt, IsEmpty());
            continue;
        }
        ASSERT_EQ(aboutIt.size(), 1u) << testing::PrintToString(findings);
        EXPECT_THAT(aboutIt[0], HasSubstr(sample.finding));
        EXPECT_EQ(aboutIt[0].substr(0, 2), sample.refused || sample.isError ? "3 " : "2 ");
    }
    // Each archived message is exported, also those with damaged envelopes, as XML that xmllint reads; one whose
    // structure is broken cannot be. The raw copy of a file that held one message is the file as sent.
    const Path exported = receiver.Root() / "Export";
    const Path raw = receiver.Root() / "Raw";
    for (const EnvelopeSample& sample : samples) {
        const std::string name = UpperCase(sample.name);
        if (!sample.refused && !sample.isError) {
            EXPECT_TRUE(FileExists(exported / (name + ".xml"))) << sample.name;
        }
        if (!sample.refused && !FileExists(raw / (name + "~0"))) {
            EXPECT_EQ(ShellOutput("sha256sum < " + ShellQuote((raw / name).native())),
                      ShellOutput("sha256sum < " + ShellQuote((sender.Root() / "Originals" / name).native())))
                << name;
        }
    }
    for (const std::string& file : DirContent(exported))
        EXPECT_EQ(ShellOutput("xmllint --noout " + ShellQuote((exported / file).native()) + " 2>&1; echo $?"), "0\n")
            << file;
    // Every segment or record sent comes out as an element of the export of its message.
    for (const EnvelopeSample& sample : samples) {
        if (sample.refused || sample.isError)
            continue;
        const std::string name = UpperCase(sample.name);
        std::string exports = ShellQuote((exported / (name + ".xml")).native());
        for (int n = 0; FileExists(exported / Format("%s.xml~%d", name, n)); ++n)
            exports += " " + ShellQuote((exported / Format("%s.xml~%d", name, n)).native());
        EXPECT_EQ(ShellOutput("/usr/bin/python3 " +
                              ShellQuote((SourceDir() / "tests/e2e/support/export_census.py").native()) + " " +
                              ShellQuote((sender.Root() / "Originals" / name).native()) + " " + exports),
                  "")
            << name;
    }
    EXPECT_THAT(Slurp(exported / "X12-COMPOSITE.X12.xml"), HasSubstr("<uit01>PC&gt;&gt;&gt;LB&gt;&gt;3.25</uit01>"));
    const std::string orders =
        ShellOutput("xmllint --format " + ShellQuote((exported / "X12-GROUPS.X12.xml").native()));
    EXPECT_THAT(orders, HasSubstr(">2026-12-29<"));
    EXPECT_THAT(orders, HasSubstr(">19:53:35<"));
}

} // namespace
} // namespace qx5::test
