#include "engdat/engpart/engpart_reader.h"
#include "engdat/engpart/engpart_writer.h"

#include "common/printing/print_markup.h"
#include "common/printing/text_printer.h"

#include "platform/format.h"
#include "support/files.h"
#include "support/shell.h"

#include <gtest/gtest.h>

namespace qx5::engpart {
namespace {

using test::ShellOutput;
using test::Slurp;
using test::Spit;
using test::TempDir;

class StringSource final : public Source {
public:
    explicit StringSource(std::string data) : data_(std::move(data)) {}
    std::size_t ReadSome(std::span<char> buffer) override {
        const std::size_t n = std::min(buffer.size(), data_.size() - position_);
        std::copy_n(data_.data() + position_, n, buffer.data());
        position_ += n;
        return n;
    }

private:
    std::string data_;
    std::size_t position_ = 0;
};

Empfaenger Read(const std::string& sheet) {
    StringSource source(sheet);
    return EngpartReader().ReadSheet(source);
}

std::string V3(const std::string& lines) {
    return "1.1;ENGPART version;003\n" + lines;
}

TEST(EngpartSheetLine, NumbersAndValues) {
    struct Case {
        const char* line;
        std::optional<std::vector<int>> number;
        const char* value;
    };
    const std::vector<Case> cases{
        {"3.2.1.6.a     ;Email   ;  \"x@y.z\"  ", std::vector<int>{3, 2, 1, 6, 0}, "x@y.z"},
        {"3.1.1.1;l;'Werk A'", std::vector<int>{3, 1, 1, 1}, "Werk A"},
        {"3.1.1.1;l;\"mixed'", std::vector<int>{3, 1, 1, 1}, "\"mixed'"},
        {"1.1;l;003", std::vector<int>{1, 1}, "003"},
        {"1.2.3.4.5.6.7.8.9;l;v", std::vector<int>{1, 2, 3, 4, 5, 6, 7}, "v"},
        {"no number;l;v", std::nullopt, ""},
        {"a.b;l;v", std::nullopt, ""},
        {"1.1 only one", std::nullopt, ""},
        {"1.1;label only", std::nullopt, ""},
    };
    // A first ";" at position 79 still counts; at 80 the line is no data line.
    const std::string at79 = "1" + std::string(77, ' ') + ";l;v", at80 = "1" + std::string(78, ' ') + ";l;v";
    EXPECT_TRUE(ParseSheetLine(AsAnsi(at79)).has_value());
    EXPECT_FALSE(ParseSheetLine(AsAnsi(at80)).has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto line = ParseSheetLine(AsAnsi(c.line));
        ASSERT_EQ(line.has_value(), c.number.has_value());
        if (!line)
            continue;
        const std::vector<int> parts(line->number.parts.begin(), line->number.parts.begin() + line->number.count);
        EXPECT_EQ(parts, *c.number);
        EXPECT_EQ(line->value, AsAnsi(c.value));
    }
}

TEST(EngpartSheetLine, LinesDropControlCharactersAndStayBounded) {
    StringSource source("a\tb\r\n" + std::string(100000, 'x') + "\n\nlast");
    SheetLineReader reader(source);
    EXPECT_EQ(reader.ReadLn(), AnsiString("ab"));
    EXPECT_EQ(reader.ReadLn()->size(), 255u);
    EXPECT_EQ(reader.ReadLn(), AnsiString());
    EXPECT_EQ(reader.ReadLn(), AnsiString("last"));
    EXPECT_FALSE(reader.ReadLn().has_value());
}

TEST(EngpartSheetReader, VersionLineChoosesTheTable) {
    for (const auto& [value, version] :
         std::vector<std::pair<std::string, int>>{{"003", 3}, {"002", 2}, {"", 2}, {"x", 2}}) {
        SCOPED_TRACE(value);
        const Empfaenger em = Read("0.0;head;\n1.1;ENGPART version;" + value + "\r\n3.1.1;Company (short);OLD\r\n");
        EXPECT_EQ(em.header.EngVersion, version);
        EXPECT_EQ(em.firmen[0].werke[0].Bez, version == 2 ? "OLD" : "Werk1");
    }
}

TEST(EngpartSheetReader, Version3ElementsAndReferences) {
    const Empfaenger em = Read(V3(R"(3.1.1.4.1.3;Plant / Site;Werk Nord
3.1.3.1;Company (short);Third
3.1.1.4.1.15;Address code agreement;02
3.1.1.4.1.18;Code;UNOB
3.1.1.4.1.23.b;Key;second
3.2.1.1;Contact person;Eins
3.2.3.1;Contact person;Drei
3.2.1.6.a;Email;erika.mustermann@
3.2.1.6.b;Email;example.com
3.2.1.8.1;Reference;3.1.2.4.7.1
3.5;unknown;ignored
5.2.1.6.a;Reference to exchange format;5.1.3.1
6.2.1;Final recipient;Zwei
6.2.2;Department;Entwicklung
6.3.1;Final recipient;Drei
6.3.2;Department;Entwicklung
6.4.1;Final recipient;Vier
6.4.2;Department;entwicklung
6.4.9.1;Reference to exchange format;5.1.7.1
6.4.9.2;Reference to exchange format;no dot
99;END;
)"));
    ASSERT_EQ(em.firmen.size(), 3u);
    EXPECT_EQ(em.firmen[2].Bez, "Third");
    EXPECT_EQ(em.firmen[1].werke.size(), 1u);
    const Anschrift3& l = em.firmen.at(0).werke.at(0);
    EXPECT_EQ(l.Werk, "Werk Nord");
    EXPECT_EQ(l.Forwarding, 2);
    EXPECT_EQ(l.CodeEngDatCodiert, 1);
    EXPECT_EQ(l.KompPartner.numKeys, 2);
    EXPECT_EQ(l.KompPartner.Keys[1], "second");
    ASSERT_EQ(em.contacts.size(), 3u);
    EXPECT_EQ(em.contacts[1].Anspr, "");
    EXPECT_EQ(em.contacts[2].Anspr, "Drei");
    EXPECT_EQ(em.contacts[0].EMail, "erika.mustermann@example.com");
    EXPECT_EQ(em.contacts[0].refCount, 1);
    EXPECT_EQ(em.contacts[0].refWerk[0], 2);
    EXPECT_EQ(em.contacts[0].refStandort[0], 7);
    EXPECT_EQ(em.cadSystems.at(0).refFormat[0], 3);

    // Receiver 1 was never named: it lands, empty, in a department without a name.
    ASSERT_EQ(em.departments.size(), 3u);
    EXPECT_EQ(em.departments[0].AbtBez, "");
    EXPECT_EQ(em.departments[1].AbtBez, "Entwicklung");
    ASSERT_EQ(em.departments[1].names.size(), 2u);
    EXPECT_EQ(em.departments[1].names[0].Nummer, 1);
    EXPECT_EQ(em.departments[1].names[1].Nummer, 2);
    EXPECT_EQ(em.departments[1].names[1].Name, "Drei");
    EXPECT_EQ(em.departments[2].AbtBez, "entwicklung");
    EXPECT_EQ(em.departments[2].names.at(0).countFormat, 1);
    EXPECT_EQ(em.departments[2].names[0].emailAlt, "");
}

TEST(EngpartSheetReader, HugeNumbersBuildNothingAndRangesHold) {
    const Empfaenger em = Read(V3(R"(3.1.100.1;Company;far
3.1.1.4.100.1;Plant;far
3.2.1000.1;Contact person;far
3.2.2147483647.1;Contact person;far
6.999999.1;Final recipient;far
5.1.1000.2;Format;far
3.1.1.4.1.15;Address code agreement;77
3.1.1.4.1.23.2000;Key;last
5.2.1.6.a;Reference;5.1.5000.1
)"));
    EXPECT_EQ(em.firmen.size(), 1u);
    EXPECT_EQ(em.firmen[0].werke.size(), 1u);
    EXPECT_TRUE(em.contacts.empty());
    EXPECT_TRUE(em.departments.empty());
    EXPECT_TRUE(em.formats.empty());
    const Anschrift3& l = em.firmen[0].werke[0];
    EXPECT_EQ(l.Forwarding, 3);
    EXPECT_EQ(l.KompPartner.numKeys, 26);
    EXPECT_EQ(l.KompPartner.Keys[25], "last");
    EXPECT_EQ(em.cadSystems.at(0).refFormat[0], 99);
}

TEST(EngpartSheetReader, Version2Limits) {
    std::string sheet = "1.1;ENGPART version;002\n3.3.100.1;Contact person;far\n3.3.99.1;Contact person;near\n";
    for (int key = 1; key <= 27; ++key)
        sheet += Format("5.4.2.%d;Encryption (Key);k%d\n", key, key);
    sheet += "6.1.7.1.1;Ref. to file format;5.1.12\n6.1.7.1.2;Ref. to file format;5.1.100\n";
    const Empfaenger em = Read(sheet);
    EXPECT_EQ(em.contacts.size(), 99u);
    EXPECT_EQ(em.contacts.back().Anspr, "near");
    const Kompression& k = em.firmen[0].werke[0].KompPartner;
    EXPECT_EQ(k.numKeys, 26);
    EXPECT_EQ(k.Keys[25], "k26");
    const EndEmpf3& e = em.departments.at(0).names.at(0);
    EXPECT_EQ(e.countFormat, 1);
    EXPECT_EQ(e.refFormat[0], 12);
}

TEST(EngpartSheetReader, SheetThatIsNoSheetChangesNothing) {
    const TempDir dir;
    const Path target = Spit(dir / "P1.dat", "the old profile");
    const std::string sheet = V3("3.1.1.1;Company (short);NEW\n");

    const Path plain = Spit(dir / "plain", "no sheet at all\n3.1.1.1;Company (short);NEW\n");
    EXPECT_THROW(EngpartReader().ReadEngpartFile(plain, target), EPeerFault);
    EXPECT_THROW(EngpartReader().ReadEngpartFile(dir / "missing", target), Exception);
    const Path gzipped = Spit(dir / "~Engpart", sheet);
    ShellOutput("gzip -n ~Engpart", dir.Get());
    EXPECT_THROW(EngpartReader().ReadEngpartFile(dir / "~Engpart.gz", target), EPeerFault);
    EXPECT_EQ(Slurp(target), "the old profile");

    // Where the package says that the sheet is compressed, it is read.
    EngpartReader().ReadEngpartFile(dir / "~Engpart.gz", target, SheetCompression::Gzip);
    Empfaenger em;
    ASSERT_TRUE(em.LoadFromFile(target));
    EXPECT_EQ(em.firmen[0].Bez, "NEW");
}

/// An own profile and a partner profile with something in every list.
struct Profiles {
    Absender ab;
    Empfaenger em;

    Profiles() {
        ab.header.Version = "EngPartOwn004";
        ab.Komm.TCPIPAddrOdette = "10.0.0.7";
        ab.header.Verfuegbar[0] = {450, 1020, 0, 0, 0, 0};
        Firma3& own = ab.firmen[0];
        own.Bez = "OWN";
        own.Partnernr = "OWNPID";
        own.Name = "Own Company";
        Anschrift3& ol = own.werke[0];
        ol.Firma = "Own Plant";
        ol.Str = "Weg 2";
        ol.Ort = "Bonn";
        ol.Funktion = "Design";
        ol.Forwarding = 1;
        own.werke.push_back(ol);
        own.werke[1].nummer = 2;
        own.werke[1].Bez = "North";

        Ansprech3 c;
        c.Nummer = 1;
        c.Anspr = "Erika";
        c.Abt = "CAD";
        c.TelNr = "0228 1";
        c.EMail = ToAnsi(std::string(80, 'e'));
        c.numFunkt = 1;
        c.Funkt[0] = "Data";
        c.refCount = 1;
        c.refWerk[0] = 1;
        c.refStandort[0] = 2;
        ab.contacts.push_back(c);

        Datenformat3 f;
        f.Nummer = 1;
        f.ExchForm = "STEP";
        f.ExchVersion = "AP214";
        f.DataBS = "Linux";
        f.Font = "ASCII";
        f.FontCode = "1";
        ab.formats.push_back(f);
        CADSystem3 cad;
        cad.Nummer = 1;
        cad.CADSys = "CATIA";
        cad.CADVersion = "V5";
        cad.refFormatCount = 1;
        cad.refFormat[0] = 1;
        ab.cadSystems.push_back(cad);

        for (const auto& [department, receivers] : {std::pair{"Design", 2}, std::pair{"Test", 1}}) {
            ZielAbteilung d;
            d.Nummer = static_cast<int>(ab.departments.size()) + 1;
            d.AbtBez = department;
            for (int r = 1; r <= receivers; ++r) {
                EndEmpf3 e;
                e.Nummer = r;
                e.Name = FormatAnsi("%s %d", department, r);
                e.EMail = "r@example.com";
                e.refFirma = 1;
                e.refWerk = r;
                e.countFormat = 1;
                e.refFormat[0] = 1;
                d.names.push_back(e);
            }
            ab.departments.push_back(d);
        }

        em.firmen[0].werke[0].Bez = "THEIRS";
        Ansprech3 partnerContact;
        partnerContact.Nummer = 1;
        partnerContact.Anspr = "Max";
        em.contacts.push_back(partnerContact);
        em.plants[0].locs[0].kompr.Compression = "GZIP";
        em.plants[0].locs[0].kompr.KeyMode = "DES";
        em.plants[0].locs[0].kompr.numKeys = 1;
        em.plants[0].locs[0].kompr.Keys[0] = "secret";
    }
};

std::vector<std::string> Lines(const std::vector<AnsiString>& lines) {
    std::vector<std::string> text;
    for (const AnsiString& line : lines)
        text.push_back(std::string(AsBytes(line)));
    return text;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasNumber(const std::vector<std::string>& lines, const std::string& number) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(number + " "); });
}

TEST(EngpartSheetWriter, Version3Lines) {
    Profiles p;
    const EngpartWriter writer({"0221 99", "O0013000000000000OWN", "O0013000000000000OWN"});
    const auto lines = Lines(writer.SheetLines(p.ab, p.em, 0));
    EXPECT_EQ(lines.front(), "1.1           ;ENGPART version               ;003");
    EXPECT_TRUE(Has(lines, "2.1.1.4.1.1   ;Plant / Site (short)          ;THEIRS"));
    EXPECT_TRUE(Has(lines, "2.1.1.4.1.4   ;Street                        ;")); // not optional: written empty
    EXPECT_FALSE(HasNumber(lines, "2.1.1.4.1.5"));                             // optional and empty
    EXPECT_TRUE(Has(lines, "3.1.1.4.1.15  ;Address code agreement        ;01"));
    EXPECT_TRUE(Has(lines, "3.1.1.4.1.21  ;Compression                   ;GZIP"));
    EXPECT_TRUE(Has(lines, "3.2.1.6.a     ;Email                         ;" + std::string(35, 'e')));
    EXPECT_TRUE(Has(lines, "3.2.1.6.c     ;Email                         ;" + std::string(10, 'e')));
    EXPECT_TRUE(Has(lines, "3.2.1.8.1     ;Reference Company / Plant / Site;3.1.1.4.2.1"));
    EXPECT_TRUE(Has(lines, "4.1.1.9.1.1   ;System availability MO        ;0730-1700"));
    EXPECT_TRUE(Has(lines, "4.1.2.9.7.1   ;System availability SU        ;0000-2400"));
    EXPECT_FALSE(HasNumber(lines, "4.1.1.9.1.2"));
    EXPECT_TRUE(Has(lines, "4.1.2.16      ;OFTP port                     ;3305"));
    EXPECT_TRUE(Has(lines, "6.3.1         ;Final recipient               ;Test 1"));
    EXPECT_TRUE(Has(lines, "6.3.11.1      ;Ref. to communication media   ;4.1.1.1"));
    EXPECT_EQ(lines.back(), "99            ;END                           ;");
    // The own settings were made to fit the own company's two locations.
    EXPECT_EQ(p.em.plants[0].locs.size(), 2u);
}

TEST(EngpartSheetWriter, Version2Lines) {
    Profiles p;
    p.em.header.EngVersion = 2;
    const auto lines = Lines(EngpartWriter({"0221 99", "OID", "OID"}).SheetLines(p.ab, p.em, 0));
    EXPECT_EQ(lines.front(), "1.1           ;ENGPART version               ;002");
    EXPECT_TRUE(Has(lines, "2.3.1         ;Contact person                ;Max"));
    EXPECT_TRUE(Has(lines, "3.3.1.6.a     ;Email                         ;" + std::string(80, 'e')));
    EXPECT_TRUE(Has(lines, "4.5.1.9.1.1   ;System availabilityMO         ;0000-2400"));
    EXPECT_TRUE(Has(lines, "4.3.1.9.1.1   ;System availability MO        ;0730-1700"));
    EXPECT_TRUE(Has(lines, "5.4.2.a       ;Encryption (Key)              ;secret"));
    for (const char* number : {"6.1.2.1", "6.1.2.2", "6.2.2.1"})
        EXPECT_TRUE(HasNumber(lines, number)) << number;
    EXPECT_TRUE(Has(lines, "6.1.7.1.1     ;Ref. to file format           ;5.1.1"));
}

TEST(EngpartSheetWriter, NoSheetIsReportedAndNothingWritten) {
    const TempDir dir;
    const Path target = Spit(dir / "~Engpart", "the old sheet");
    Profiles p;
    const EngpartWriter writer({});

    Profiles unsaved;
    unsaved.ab.header.Version.clear();
    EXPECT_THROW(writer.WriteEngpartFile(unsaved.ab, unsaved.em, 0, target), EEngpartSheetError);
    p.em.header.EngVersion = 2;
    EXPECT_THROW(writer.WriteEngpartFile(p.ab, p.em, std::nullopt, target), EEngpartSheetError);
    EXPECT_THROW(writer.WriteEngpartFile(p.ab, p.em, 5, target), EEngpartSheetError);
    Spit(dir / "plain", "");
    EXPECT_THROW(writer.WriteEngpartFile(p.ab, p.em, 0, dir / "plain" / "~Engpart"), Exception);
    EXPECT_EQ(Slurp(target), "the old sheet");

    writer.WriteEngpartFile(p.ab, p.em, 0, target);
    EXPECT_TRUE(Slurp(target).starts_with("1.1           ;ENGPART version               ;002\r\n"));
}

class RecordingPrinter final : public ITextPrinter {
public:
    std::vector<std::string> PrinterNames() override { return {"Office"}; }
    std::string DefaultPrinterName() override { return "Office"; }
    std::optional<int> ShowPrintDialog(int copies) override { return copies; }
    void Print(const PrintJob& job) override { printed.push_back(job); }
    std::unique_ptr<IPrintDocument> BeginDocument(std::string_view) override { throw Exception("no drawing"); }
    std::optional<PrinterDetails> Details(std::string_view) override { return std::nullopt; }
    bool ShowSetupDialog() override { return false; }

    std::vector<PrintJob> printed;
};

TEST(EngpartSheetWriter, PrintedSheetIsPlainTextInCourier) {
    Profiles p;
    p.ab.firmen[0].Name = "Cost $$B$$ Ltd";
    RecordingPrinter printer;
    EngpartWriter({}).PrintEngpartFile(p.ab, p.em, 0, printer);
    ASSERT_EQ(printer.printed.size(), 1u);
    const PrintJob& job = printer.printed[0];
    EXPECT_EQ(job.font.fontName, "Courier New");
    EXPECT_EQ(job.font.fontSize, 11);
    EXPECT_EQ(job.lines.front(), "1.1           ;ENGPART version               ;003");
    const auto company = std::find_if(job.lines.begin(), job.lines.end(),
                                      [](const std::string& line) { return line.starts_with("3.1.1.3 "); });
    ASSERT_NE(company, job.lines.end());
    EXPECT_EQ(UnescapeMarkup(*company), "3.1.1.3       ;Company                       ;Cost $$B$$ Ltd");
    EXPECT_EQ(company->find("$$"), std::string::npos);
}

TEST(EngpartSheetWriter, SheetsOfBothVersionsRoundTrip) {
    for (const int version : {2, 3}) {
        SCOPED_TRACE(version);
        const TempDir dir;
        Profiles p;
        p.em.header.EngVersion = version;
        EngpartWriter({}).WriteEngpartFile(p.ab, p.em, 0, dir / "~Engpart");
        EngpartReader().ReadEngpartFile(dir / "~Engpart", dir / "P1.dat");
        Empfaenger read;
        ASSERT_TRUE(read.LoadFromFile(dir / "P1.dat"));

        EXPECT_EQ(read.header.EngVersion, version);
        const Anschrift3& own = p.ab.firmen[0].werke[0];
        const Anschrift3& l = read.firmen.at(0).werke.at(0);
        EXPECT_EQ(l.Str, own.Str);
        EXPECT_EQ(l.Ort, own.Ort);
        EXPECT_EQ(l.Forwarding, own.Forwarding);
        EXPECT_EQ(l.KompPartner.Compression, "GZIP");
        // Version 3 carries the location's name as "Plant / Site", which the reader keeps as the plant.
        EXPECT_EQ(version == 3 ? l.Werk : l.Firma, own.Firma);
        ASSERT_EQ(read.contacts.size(), 1u);
        EXPECT_EQ(read.contacts[0].EMail, p.ab.contacts[0].EMail);
        EXPECT_EQ(read.contacts[0].Funkt[0], "Data");
        EXPECT_EQ(read.formats.at(0).ExchVersion, "AP214");
        EXPECT_EQ(read.cadSystems.at(0).CADVersion, "V5");
        ASSERT_EQ(read.departments.size(), 2u);
        EXPECT_EQ(read.departments[0].AbtBez, "Design");
        ASSERT_EQ(read.departments[0].names.size(), 2u);
        EXPECT_EQ(read.departments[0].names[1].Name, "Design 2");
        EXPECT_EQ(read.departments[0].names[1].EMail, "r@example.com");
        EXPECT_EQ(read.departments[0].names[1].refFormat[0], 1);
        EXPECT_EQ(read.departments[1].names.at(0).Name, "Test 1");
        if (version == 3) {
            ASSERT_EQ(read.firmen[0].werke.size(), 2u);
            EXPECT_EQ(read.firmen[0].werke[1].Bez, "North");
            EXPECT_EQ(read.firmen[0].Partnernr, "OWNPID");
            EXPECT_EQ(read.contacts[0].refStandort[0], 2);
            EXPECT_EQ(read.cadSystems[0].refFormat[0], 1);
            EXPECT_EQ(read.departments[0].names[1].refWerk, 2);
        } else {
            EXPECT_EQ(l.KompPartner.Keys[0], "secret");
        }
    }
}

} // namespace
} // namespace qx5::engpart
