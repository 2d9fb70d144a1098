/*
 * Tests what the receiving side does with an ENGDAT package: reading the message, extracting its
 * data files, and picking up and sorting whole packages. The fixture builds messages with the
 * converters of the sending side and puts them into `in` with their data files. TEngdatEval reads
 * the message in its constructor; ExtractFile then takes one file at a time, and SyncExtracted
 * gives decompressed files their final names. The sorting tests reuse the fixture and add a
 * TEngForward with two folder rules.
 */
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "edi/convert/message_converter.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "engdat/engdat_eval.h"
#include "engdat/engdat_eval_pickup.h"
#include "foundation/mem_file_stream.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/locations.h"
#include "support/shell.h"

#include <filesystem>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

namespace fs = std::filesystem;

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

/// A job's document: the drawing first, the partner's ENGPART sheet second.
constexpr char kJob[] = R"(<?xml version="1.0"?>
<partner key="P1">
  <extinfo><senderssid>O0013OWN</senderssid><receiverssid>O0013PARTNER</receiverssid>
    <receiversfid>O0013SFID</receiversfid><jobcreationdate>250124</jobcreationdate>
    <jobcreationtime>0915</jobcreationtime><documentid>25012409153000012</documentid></extinfo>
  <engdat version="2">
    <sde><contact1><partynamecoded>OWN</partynamecoded><partyname>Own Works</partyname>
      <department1>Design</department1><personalrouting>BACK-1</personalrouting>
      <mail>cad@own.example</mail></contact1><contact2/><contact3/></sde>
    <rde><contact1><partyname>Partner Ltd</partyname><partynamecoded>PART</partynamecoded>
      <department1>Tooling</department1><personalrouting>R-7</personalrouting>
      <mail>tools@partner.example</mail></contact1></rde>
    <efc filesequencenumber="2"><originalfilename>../../cad/axle.stp</originalfilename><fileformatcoded>STP</fileformatcoded>
      <filestatus>INF</filestatus><compression>GZIP</compression></efc>
    <efc filesequencenumber="3"><originalfilename>a-very-long-file-name-that-needs-two-components.txt</originalfilename>
      <filestatus>ENGPART</filestatus></efc>
  </engdat>
  <engenhanced><font>UNOB</font><unhreceivertype>ssid</unhreceivertype><unhsendertype>ssid</unhsendertype>
    <unhforward>FWD</unhforward></engenhanced>
</partner>
)";

class EngdatEvalTest : public EdiTest {
protected:
    static std::string Convert(std::string_view converter, std::string_view source) {
        TMessageConverter conversion(StructurePath(converter));
        MemoryStream input{Bytes(source)};
        MemoryStream output;
        if (!conversion.Execute(output, input))
            throw Exception("not converted");
        return output.Data();
    }

    /// A received package in `in`: the message and its two data files, the first gzipped.
    Path Package(std::string_view converter, std::string_view messageName, std::size_t digits,
                 std::string_view job = kJob) {
        const Path message = Spit(in / std::string(messageName), Convert(converter, job));
        // The last digits of a name number the files of the package, with the message as 1. With
        // three digits, ENG25012409153000007003001 has the base ENG25012409153000007003 and the
        // data files end in 002 and 003; with four digits they end in 0002 and 0003.
        const std::string base(messageName.substr(0, messageName.size() - digits));
        const Path drawing = Spit(in / (base + std::string(digits - 1, '0') + "2"), "ISO-10303-21; axle");
        // gzip appends .gz, so the file is moved back to its package name. With -n the header
        // holds no original name, so the name on extraction must come from the message.
        ShellOutput("gzip -n " + ShellQuote(drawing.native()) + " && mv " + ShellQuote(drawing.native() + ".gz") + " " +
                    ShellQuote(drawing.native()));
        Spit(in / (base + std::string(digits - 1, '0') + "3"), "1.1 sheet");
        return message;
    }

    // The folders are just named here. `in` comes into being with the first Spit into it; a test
    // that extracts makes `out` itself.
    const Path in = Root() / "in";
    const Path out = Root() / "out";
};

TEST_F(EngdatEvalTest, EachVersionAnswersFromItsOwnMessage) {
    struct Case {
        std::string_view converter;
        std::string_view name;
        std::size_t digits;
        TEngDatMsgVersion version;
        std::string_view fileRouting;
    };
    for (const Case& c : std::vector<Case>{
             {"ENGINT_ZU_ENGV1.cnv", "ENG25012409153000007003001", 3, TEngDatMsgVersion::engdatV1, "00007"},
             {"ENGINT_ZU_ENGV2.cnv", "ENG25012409153000007003001", 3, TEngDatMsgVersion::engdatV2, "00007"},
             {"ENGINT_ZU_ENGV3CC3.cnv", "ENG5024091530CDEFG00030001", 4, TEngDatMsgVersion::engdatV3, "CDEFG"},
         }) {
        SCOPED_TRACE(c.converter);
        // Versions 1 and 2 use the same package names, and a target left by the round before would
        // stand in the way of the next extraction.
        fs::remove_all(in);
        fs::remove_all(out);
        fs::create_directories(out);
        const Path message = Package(c.converter, c.name, c.digits);
        TEngdatEval eval(message);
        EXPECT_EQ(eval.Version(), c.version);
        // The message itself is not counted: index 0 is the file with the number 2.
        EXPECT_EQ(eval.GetCount(), 2);
        EXPECT_EQ(eval.GetOrigFileNames(0), "../../cad/axle.stp");
        EXPECT_EQ(eval.GetOrigFileNames(1), "a-very-long-file-name-that-needs-two-components.txt");
        EXPECT_EQ(eval.GetOrigFileNames(2), "");
        const std::string base(c.name.substr(0, c.name.size() - c.digits));
        EXPECT_EQ(eval.GetEngDatFileNames(0), base + std::string(c.digits - 1, '0') + "2");
        EXPECT_EQ(eval.GetEngDatFileNames(1), base + std::string(c.digits - 1, '0') + "3");
        EXPECT_EQ(eval.GetEngDatFileNames(2), "") << "no such file";
        EXPECT_TRUE(eval.GetGZip()) << "GZIP in capitals";
        EXPECT_EQ(eval.GetEngpartFile(), 1);
        // Part of the file name: in ENG25012409153000007003001 it is the 00007 before the file
        // count 003; version 3 has the letters CDEFG in that place.
        EXPECT_EQ(eval.FileRoutingCode(), c.fileRouting);
        EXPECT_EQ(eval.DeptSender(), "Design");
        EXPECT_EQ(eval.DeptReceiver(), "Tooling");
        EXPECT_EQ(eval.EMailSender(), "cad@own.example");
        EXPECT_EQ(eval.EMailReceiver(), "tools@partner.example");
        // Version 3 takes both codes from the contacts, R-7 from the receiver's and BACK-1 from
        // the sender's. The older versions answer with the forwarding field of UNB and have no
        // reverse routing.
        if (c.version == TEngDatMsgVersion::engdatV3) {
            EXPECT_EQ(eval.RoutingCode(), "R-7");
            EXPECT_EQ(eval.ReverseRouting(), "BACK-1");
        } else {
            EXPECT_EQ(eval.RoutingCode(), "FWD");
            EXPECT_EQ(eval.ReverseRouting(), "");
        }
        const std::vector<std::string> text = eval.GetENGDATText();
        // Version 2 splits the name after 35 characters, so the first part alone is sought;
        // version 3 holds the name whole and matches too.
        EXPECT_THAT(text, Contains(HasSubstr("a-very-long-file-name-that-needs-tw")));
        EXPECT_THAT(text, Contains(HasSubstr("Tooling")));

        EXPECT_EQ(TEngdatEval::IsEngpartFile(message), in / eval.GetEngDatFileNames(1));

        // The drawing is decompressed by its own description, the sheet moved as it is.
        EXPECT_TRUE(eval.ExtractFile(0, out, true));
        EXPECT_TRUE(eval.ExtractFile(1, out, true));
        EXPECT_FALSE(FileExists(out / "axle.stp")) << "named only once all are on the disk";
        eval.SyncExtracted();
        EXPECT_EQ(Slurp(out / "axle.stp"), "ISO-10303-21; axle") << "only the last element of the name counts";
        EXPECT_EQ(Slurp(out / "a-very-long-file-name-that-needs-two-components.txt"), "1.1 sheet");
        EXPECT_FALSE(FileExists(in / eval.GetEngDatFileNames(1))) << "moved";
        EXPECT_FALSE(FileExists(Root() / "cad"));
    }
}

// The padding before a colon must count characters and not bytes: "Empfänger-Identifikation" has
// 24 characters but 25 bytes in UTF-8, and "Absender-Identifikation" has 23, so exactly one more
// blank goes before its colon.
TEST_F(EngdatEvalTest, AVersion3MessageIsShownInTheOperatorsLanguage) {
    const Path message = Package("ENGINT_ZU_ENGV3CC3.cnv", "ENG5024091530CDEFG00030001", 4);
    BindCatalogues(BuildDir() / "share/qx5/locale");
    // The language is set apart from the evaluation object, so it must be chosen before the text
    // is made; a new TEngdatEval serves each language.
    const auto text = [&](const char* language) {
        SetMessageLanguage(language);
        std::string joined;
        for (const std::string& line : TEngdatEval(message).GetENGDATText())
            joined += line + "\n";
        return joined;
    };
    const std::string english = text("en");
    const std::string german = text("de");
    // Back to English, or later tests in the same process could see German texts.
    SetMessageLanguage("en");
    EXPECT_THAT(english, AllOf(HasSubstr("\n    Sender details\n    Party name : Own Works\n"),
                               HasSubstr("\n      Original file name : ../../cad/axle.stp\n")));
    EXPECT_THAT(german, AllOf(HasSubstr("\n    Angaben zum Absender\n    Partnername : Own Works\n"),
                              HasSubstr("\n      Ursprünglicher Dateiname : ../../cad/axle.stp\n")));
    // The colons of a node stand in one column, also below a caption with an umlaut.
    EXPECT_THAT(german,
                HasSubstr("\n    Absender-Identifikation  : O0013OWN\n    Empfänger-Identifikation : O0013PARTNER\n"));
    for (const std::string& shown : {english, german})
        EXPECT_THAT(shown, Not(ContainsRegex("PartyName|EngDatMessage|SDE|FileOriginalName")));
}

TEST_F(EngdatEvalTest, TwoFilesOfOneNameBothComeOutUnderFreeNames) {
    // The drawing waits under a hidden name until the end; the sheet of the same name must not take its place.
    const std::string job =
        ReplaceAll(std::string(kJob), "a-very-long-file-name-that-needs-two-components.txt", "axle.stp");
    const Path message = Package("ENGINT_ZU_ENGV2.cnv", "ENG25012409153000007003001", 3, job);
    fs::create_directories(out);
    TEngdatEval eval(message);
    // The job now names axle.stp twice, once with folders in front. The drawing is extracted first
    // and keeps the name, though it does not yet stand on the disk under it when the sheet asks.
    // The choice of a free name therefore has to allow for names still pending, and the sheet
    // becomes axle(1).stp.
    eval.SetOnGetExtractFileName(
        [](const Path&, const Path& target) -> std::optional<Path> { return FreeExtractName(target); });
    EXPECT_TRUE(eval.ExtractFile(0, out, true));
    EXPECT_TRUE(eval.ExtractFile(1, out, true));
    eval.SyncExtracted();
    EXPECT_EQ(Slurp(out / "axle.stp"), "ISO-10303-21; axle");
    EXPECT_EQ(Slurp(out / "axle(1).stp"), "1.1 sheet");
}

TEST_F(EngdatEvalTest, AMessageWrittenByHandIsEvaluated) {
    // Version 1, as a partner's system writes it: no compression named, the data still gzip.
    const std::string message = "UNB+UNOA:1+O0013SENDER:OD+O0013US:OD:00007+250124:0915+1'"
                                "UNH+1+ENGDAT:001::OD'MID+E-1+250124'SDE+SND:Sender Corp+++Dept A'"
                                "RDE+RCV:Us+++Receiving'EFC+2:drawing.tif+TIF+OTH+CAD:5+TOD:For production'"
                                "TOT+2:PCE'UNT+7+1'UNZ+1+1'";
    const Path file = Spit(in / "ENG25012409153000007002001", message);
    const Path data = Spit(in / "ENG25012409153000007002002", "tiff");
    ShellOutput("gzip -n " + ShellQuote(data.native()) + " && mv " + ShellQuote(data.native() + ".gz") + " " +
                ShellQuote(data.native()));
    TEngdatEval eval(file);
    EXPECT_EQ(eval.Version(), TEngDatMsgVersion::engdatV1);
    EXPECT_EQ(eval.GetCount(), 1);
    // This is the last component of the receiver in UNB. The same digits in the file name are not
    // its source: the version 1 case above has them in its name and answers FWD.
    EXPECT_EQ(eval.RoutingCode(), "00007");
    EXPECT_EQ(eval.DeptSender(), "Dept A");
    EXPECT_EQ(eval.DeptReceiver(), "Receiving");
    EXPECT_FALSE(eval.GetGZip());
    EXPECT_EQ(eval.GetEngpartFile(), -1);
    EXPECT_EQ(TEngdatEval::IsEngpartFile(file), std::nullopt);
    fs::create_directories(out);
    EXPECT_TRUE(eval.ExtractFile(0, out, true));
    // Hex 1f 8b are the first two bytes of gzip data, so nothing was decompressed.
    EXPECT_THAT(Slurp(out / "drawing.tif"), testing::StartsWith("\x1f\x8b"))
        << "no compression named, and the first file's is none: the data stays as it came";
}

// The first text is ENGDAT by name but claims version 003 in a UNH segment, while version 3
// messages are XML. The second is an ORDERS message, and the third has no segments at all.
TEST_F(EngdatEvalTest, WhatIsNoEngdatMessageIsRefused) {
    for (const std::string& text :
         {std::string("UNB+UNOA:1+A+B+250124:0915+1'UNH+1+ENGDAT:003::OD'UNT+2+1'"),
          std::string("UNB+UNOA:1+A+B+250124:0915+1'UNH+1+ORDERS:D:96A:UN'UNT+2+1'"), std::string("just text")}) {
        SCOPED_TRACE(text);
        const Path file = Spit(in / "ENG25012409153000007002001", text);
        EXPECT_THAT([&] { TEngdatEval eval(file); },
                    testing::ThrowsMessage<ESysWatchException>(HasSubstr("is not an ENGDAT message")));
        // The static question turns the refusal into "no sheet", where the constructor throws.
        EXPECT_EQ(TEngdatEval::IsEngpartFile(file), std::nullopt);
    }
    // This header is accepted, so the error comes later and reads differently: the segment XYZ has
    // no place in the message.
    const Path broken = Spit(in / "broken", "UNB+UNOA:1+A+B+250124:0915+1'UNH+1+ENGDAT:002::OD'XYZ+1'");
    EXPECT_THAT([&] { TEngdatEval eval(broken); },
                testing::ThrowsMessage<ESysWatchException>(HasSubstr("Error reading data from file")));
}

TEST_F(EngdatEvalTest, ExtractionRefusesWhatWouldReplaceOrLeadOutside) {
    const Path message = Package("ENGINT_ZU_ENGV2.cnv", "ENG25012409153000007003001", 3);
    fs::create_directories(out);
    Spit(out / "a-very-long-file-name-that-needs-two-components.txt", "older");
    TEngdatEval eval(message);
    EXPECT_FALSE(eval.ExtractFile(1, out, true)) << "a move never replaces";
    EXPECT_EQ(Slurp(out / "a-very-long-file-name-that-needs-two-components.txt"), "older");
    EXPECT_FALSE(eval.ExtractFile(5, out, true));

    // The event picks another name, or cancels.
    eval.SetOnGetExtractFileName(
        [&](const Path&, const Path& target) -> std::optional<Path> { return Path(target.native() + ".new"); });
    EXPECT_TRUE(eval.ExtractFile(1, out, true));
    // A file that is just moved has its name at once; it does not wait for SyncExtracted as the
    // decompressed drawing does.
    EXPECT_EQ(Slurp(out / "a-very-long-file-name-that-needs-two-components.txt.new"), "1.1 sheet");
    eval.SetOnGetExtractFileName([](const Path&, const Path&) { return std::optional<Path>(); });
    EXPECT_FALSE(eval.ExtractFile(0, out, true));
    EXPECT_FALSE(FileExists(out / "axle.stp"));
}

TEST_F(EngdatEvalTest, AnExtractedTarArchiveIsUnpackedOnlyWhenAsked) {
    const Path sources = Root() / "src";
    Spit(sources / "part" / "one.txt", "one");
    // The archive gets three kinds of entry: a file in a folder, a symbolic link, and with -P a
    // file under its absolute name. The link points out of the target folder and has to be left
    // out on unpacking.
    ShellOutput("cd " + ShellQuote(sources.native()) +
                " && tar cf ../bundle.tar part && ln -s /etc/passwd link && "
                "tar rf ../bundle.tar link && tar rf ../bundle.tar -P /etc/hostname");
    const std::string message = "UNB+UNOA:1+A:OD+B:OD+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'SDE+S'"
                                "RDE+R'EFC+2:bundle.tar'TOT+2:PCE'UNT+7+1'UNZ+1+1'";
    fs::create_directories(out);
    for (const bool unTar : {false, true}) {
        SCOPED_TRACE(unTar);
        const Path file = Spit(in / "ENG25012409153000007002001", message);
        // Extraction moves an uncompressed data file away, so each round puts in a fresh copy and
        // starts with an empty `out`.
        fs::copy_file(Root() / "bundle.tar", in / "ENG25012409153000007002002", fs::copy_options::overwrite_existing);
        fs::remove_all(out);
        fs::create_directories(out);
        TEngdatEval eval(file);
        eval.SetOnExtractTarFile([unTar] { return TEngdatEval::TarChoice{.unTar = unTar, .silent = true}; });
        EXPECT_TRUE(eval.ExtractFile(0, out, true));
        if (unTar) {
            EXPECT_EQ(Slurp(out / "part" / "one.txt"), "one");
            // symlink_status looks at the link itself; exists with the bare path would follow it
            // and judge its target instead.
            EXPECT_FALSE(fs::exists(fs::symlink_status(out / "link")));
            EXPECT_FALSE(FileExists(out / "bundle.tar"));
        } else {
            EXPECT_TRUE(FileExists(out / "bundle.tar"));
        }
    }
}

TEST_F(EngdatEvalTest, UnpackingWithAPersonAsksAboutTakenNamesAndStopsOnCancel) {
    const Path sources = Root() / "src";
    Spit(sources / "one.txt", "one");
    ShellOutput("cd " + ShellQuote(sources.native()) + " && tar cf ../bundle.tar one.txt");
    const Path file = Spit(in / "ENG25012409153000007002001",
                           "UNB+UNOA:1+A:OD+B:OD+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'SDE+S'"
                           "RDE+R'EFC+2:bundle.tar'TOT+2:PCE'UNT+7+1'UNZ+1+1'");
    fs::create_directories(out);
    Spit(out / "one.txt", "older");
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        fs::copy_file(Root() / "bundle.tar", in / "ENG25012409153000007002002", fs::copy_options::overwrite_existing);
        fs::remove(out / "bundle.tar");
        // A cancelled unpacking leaves the archive under this name. Without the removal it would
        // still be there in the second round, which expects it to be gone.
        fs::remove(out / "bundle.tar.tar");
        TEngdatEval eval(file);
        std::vector<std::pair<Path, Path>> asked;
        // One handler serves both questions: first the name of the archive itself, then the entry
        // one.txt with the archive as its source. Accepting the first and refusing the second puts
        // the cancel into the midst of unpacking.
        eval.SetOnGetExtractFileName([&](const Path& source, const Path& target) -> std::optional<Path> {
            asked.emplace_back(source, target);
            if (target.filename() == "one.txt")
                return cancel ? std::nullopt : std::optional<Path>(out / "renamed.txt");
            return target;
        });
        eval.SetOnExtractTarFile([] { return TEngdatEval::TarChoice{.unTar = true, .silent = false}; });
        // True even when the person cancels: the archive itself was extracted.
        EXPECT_TRUE(eval.ExtractFile(0, out, false));
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1], std::make_pair(out / "bundle.tar", out / "one.txt"));
        EXPECT_EQ(Slurp(out / "one.txt"), "older");
        EXPECT_FALSE(FileExists(out / "one.txt.0")) << "a person's choice takes the place of numbering";
        EXPECT_EQ(FileExists(out / "bundle.tar.tar"), cancel) << "a stopped unpacking keeps the archive";
        if (!cancel) {
            EXPECT_EQ(Slurp(out / "renamed.txt"), "one");
        }
    }
}

TEST_F(EngdatEvalTest, DataThatDoesNotDecompressIsAFailureOfItsOwn) {
    const Path file = Spit(in / "ENG25012409153000007002001",
                           "UNB+UNOA:1+A:OD+B:OD+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'SDE+S'"
                           "RDE+R'EFC+2:drawing.tif'TOT+2:PCE'UNT+7+1'UNZ+1+1'");
    Spit(in / "ENG25012409153000007002002", "\x1f\x8b no gzip after all");
    fs::create_directories(out);
    TEngdatEval eval(file);
    // The message names no compression, so without this the data would be moved as it is and
    // nothing would fail. The first two bytes are those of gzip, the rest is plain text.
    eval.SetAlwaysGZip(true);
    // A type of its own sets this apart from a refused or cancelled file, which gives false. The
    // target must not appear, and the received file stays where it was.
    EXPECT_THROW(eval.ExtractFile(0, out, true), EDecompressionFailed);
    EXPECT_FALSE(FileExists(out / "drawing.tif"));
    EXPECT_TRUE(FileExists(in / "ENG25012409153000007002002"));
}

TEST_F(EngdatEvalTest, AReceivedMessageConvertsIntoTheInternalForm) {
    const Path message = Package("ENGINT_ZU_ENGV3CC3.cnv", "ENG5024091530CDEFG00030001", 4);
    const TEngDatMsg read = LoadENGDATMessage(message, "P1");
    EXPECT_EQ(read.version, TEngDatMsgVersion::engdatV3);
    ASSERT_TRUE(read.DataMsg);
    EXPECT_EQ(ValueAt(*read.DataMsg, "partner|engdat|sde|contact1|department1"), "Design");
    // A text that is no ENGDAT message gives an empty DataMsg here, where the constructor of
    // TEngdatEval throws.
    const Path text = Spit(in / "other", "plain");
    EXPECT_FALSE(LoadENGDATMessage(text, "P1").DataMsg);
}

// Both kinds of name have 26 characters. The refused ones are one character short, one too long, a
// data file's number in place of the message's, and a wrong start.
TEST(EngdatPickUpNames, PackagesAreKnownByTheirMessageAndCountTheirFiles) {
    for (const auto& [name, start] : std::vector<std::pair<std::string, bool>>{
             {"ENG25012409153000007003001", true},
             {"ENG5024091530CDEFG00030001", true},
             {"ENG2501240915300000700300", false},
             {"ENG250124091530000070030001", false},
             {"ENG5024091530CDEFG00030002", false},
             {"XYZ25012409153000007003001", false},
         })
        EXPECT_EQ(IsEngdatPackageStart(name), start) << name;
    // The count inside the name gives the companions: 003 covers the message and two files, 001
    // the message alone. The flag picks the version 3 form, where both numbers have four digits.
    EXPECT_THAT(EngdatCompanionNames("ENG25012409153000007003001", false),
                ElementsAre("ENG25012409153000007003002", "ENG25012409153000007003003"));
    EXPECT_THAT(EngdatCompanionNames("ENG5024091530CDEFG00030001", true),
                ElementsAre("ENG5024091530CDEFG00030002", "ENG5024091530CDEFG00030003"));
    EXPECT_THAT(EngdatCompanionNames("ENG25012409153000007001001", false), testing::IsEmpty());
}

class EngdatPackageSorting : public EngdatEvalTest {
protected:
    // "Tooling" fits both rules and goes to the first, "Tool"; "*" takes what is left. With the
    // default search type the tests below match the receiver's department, with 2 the sender's.
    // The reference is to the fixture's own object, so a test can ask it for ForwardName after the
    // sorting.
    TEngForward& Rules(bool unpack, std::int32_t searchType = 3) {
        forward.SaveOptions({.active = true,
                             .unpack = unpack,
                             .searchType = searchType,
                             .rules = {{"Tool", (Root() / "tooling").native()}, {"*", (Root() / "rest").native()}}});
        return forward;
    }
    // A missing folder counts as empty, and the sort is needed because a directory iterator gives
    // no fixed order.
    static std::vector<std::string> Names(const Path& folder) {
        std::vector<std::string> names;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename());
        std::ranges::sort(names);
        return names;
    }
    TEngForward forward{Root() / "EngForw.prf"};
};

TEST_F(EngdatPackageSorting, AMovedPackageTakesAllItsFilesAlong) {
    for (const auto& [converter, name, digits] :
         std::vector<std::tuple<std::string_view, std::string_view, std::size_t>>{
             {"ENGINT_ZU_ENGV2.cnv", "ENG25012409153000007003001", 3},
             {"ENGINT_ZU_ENGV3CC3.cnv", "ENG5024091530CDEFG00030001", 4}}) {
        SCOPED_TRACE(converter);
        // The target is emptied between the rounds, or the files of the first package would be
        // listed with the second.
        fs::remove_all(Root() / "tooling");
        const Path message = Package(converter, name, digits);
        const std::vector<std::string> package = Names(in);
        ASSERT_EQ(package.size(), 3u);
        EXPECT_TRUE(SortEngdatPackage(message, Rules(false)));
        EXPECT_EQ(forward.ForwardName(), "Tool") << "\"Tooling\" holds the rule's name";
        EXPECT_EQ(Names(Root() / "tooling"), package);
        EXPECT_THAT(Names(in), testing::IsEmpty());
    }
}

TEST_F(EngdatPackageSorting, AnUnpackedPackageGetsItsTextAndFreeNames) {
    const Path message = Package("ENGINT_ZU_ENGV2.cnv", "ENG25012409153000007003001", 3);
    const Path folder = Root() / "rest";
    Spit(folder / "axle.stp", "older");
    // By the sender's department "Design", which only the rule "*" takes.
    EXPECT_TRUE(SortEngdatPackage(message, Rules(true, 2)));
    EXPECT_EQ(Slurp(folder / "axle.stp"), "older");
    EXPECT_EQ(Slurp(folder / "axle(1).stp"), "ISO-10303-21; axle");
    // A readable text of the message lands beside the files, under the message's name plus .txt.
    EXPECT_THAT(Slurp(folder / "ENG25012409153000007003001.txt"), HasSubstr("Tooling"));
    EXPECT_TRUE(FileExists(message)) << "the message stays in the incoming folder";
}

// Two different failures: the first message cannot be read, and the second can, but its folder
// cannot be made because a file has that name. Both answer false and leave the message in place.
TEST_F(EngdatPackageSorting, WhatCannotBeSortedIsLoggedAndStays) {
    const Path broken =
        Spit(in / "ENG25012409153000007003001", "UNB+UNOA:1+A+B+250124:0915+1'UNH+1+ENGDAT:002::OD'XYZ'");
    Spit(Root() / "tooling", "a file where the folder should be");
    EXPECT_FALSE(SortEngdatPackage(broken, Rules(false)));
    EXPECT_TRUE(FileExists(broken));
    const Path message = Package("ENGINT_ZU_ENGV2.cnv", "ENG25012409153000007013001", 3);
    EXPECT_FALSE(SortEngdatPackage(message, Rules(false)));
    EXPECT_TRUE(FileExists(message));
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("could not be sorted and stays where it is")));
}

TEST_F(EngdatPackageSorting, APickUpKeepsSheetsAndSortsPackages) {
    // The first package carries an ENGPART sheet; the second, written by hand, is sorted by its department.
    const Path sheetPackage = Package("ENGINT_ZU_ENGV2.cnv", "ENG25012409153000007003001", 3);
    Spit(in / "ENG25012409153000008002001", "UNB+UNOA:1+A:OD+B:OD+250124:0915+1'UNH+1+ENGDAT:002::OD'MID+E-1+250124'"
                                            "SDE+S'RDE+R+++Toolshop'EFC+2:a.txt'TOT+2:PCE'UNT+7+1'UNZ+1+1'");
    Spit(in / "ENG25012409153000008002002", "a");
    Rules(false);
    // Of the four names two start a package: the second is a data file's, and "other" fits neither
    // form.
    const std::vector<EngdatReceivedEntry> entries = PickUpEngdatPackages(
        {"ENG25012409153000007003001", "ENG25012409153000007003002", "ENG25012409153000008002001", "other"},
        {in, "Acme Ltd", "ACME-KEY-THAT-IS-LONGER-THAN-TWENTY"}, forward);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].isEngpart);
    EXPECT_EQ(entries[0].engdatName, sheetPackage);
    // The sheet stays in `in`, and its content is also stored under the partner's key.
    EXPECT_EQ(entries[0].engpartName, in / "ENG25012409153000007003003");
    // The key is cut to 20 characters, here within the word LONGER, and the stored sheet is named
    // with the cut key.
    EXPECT_EQ(entries[0].partnerID, "ACME-KEY-THAT-IS-LON");
    EXPECT_EQ(Slurp(DirMan().Decode("$DATA$\\Engpart\\ACME-KEY-THAT-IS-LON.txt")), "1.1 sheet");
    EXPECT_FALSE(entries[1].isEngpart);
    // The first package is missing here although its department "Tooling" fits the rule: a package
    // with a sheet is not sorted.
    EXPECT_EQ(Names(Root() / "tooling"),
              (std::vector<std::string>{"ENG25012409153000008002001", "ENG25012409153000008002002"}));
}

TEST_F(EngdatPackageSorting, APackageThatCannotBeReadAtAllIsStillListed) {
    // A folder by a package's name cannot be read as a message; the connection's other entries still count.
    fs::create_directories(in / "ENG25012409153000009002001");
    const Path sheetPackage = Package("ENGINT_ZU_ENGV2.cnv", "ENG25012409153000007003001", 3);
    const std::vector<EngdatReceivedEntry> entries = PickUpEngdatPackages(
        {"ENG25012409153000009002001", "ENG25012409153000007003001"}, {in, "Acme Ltd", "ACME"}, Rules(false));
    // The unreadable one keeps its place in the list and counts as a package without a sheet.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].isEngpart);
    EXPECT_TRUE(entries[1].isEngpart);
    EXPECT_EQ(entries[1].engdatName, sheetPackage);
}

} // namespace
} // namespace qx5::test
