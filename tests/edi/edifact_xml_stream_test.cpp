/*
 * Holds two ways from EDIFACT data to generic XML against each other: reading the whole message
 * into its model and converting that, or writing the XML while the input is read. Both ways end in
 * a Written, so a single comparison covers the output and what was logged on the way. The log is
 * emptied at the start of each run, since it is shared by the fixture. Further tests work on the
 * model directly, to show that dropping earlier occurrences keeps the counts, and compare the
 * exceptions that end a reading.
 */
#include "edi/edifact/edifact_model.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kDelfor[] = "DELFOR_D96A.msg";
constexpr char kDesadv[] = "DESADV_D96A.msg";

/// What the export writes and what the reports of reading say, to hold the one way of writing against the other.
struct Written {
    std::string xml;
    std::vector<std::string> reports;
    // Compares the reports element by element, so the same reports in another order make two
    // results unequal.
    bool operator==(const Written&) const = default;
};

/// Seven bytes at a time, as a file that is read piece by piece.
class PieceStream final : public Stream {
public:
    explicit PieceStream(Bytes data) : data_(std::move(data)) {}

    // Taking the smaller of both sizes keeps first() within the buffer: a request for 20 bytes
    // gets at most 7, one for 3 at most 3. Segments and values are therefore split at arbitrary
    // places.
    std::size_t ReadSome(std::span<char> buffer) override {
        return data_.ReadSome(buffer.first(std::min<std::size_t>(buffer.size(), 7)));
    }
    void Write(BytesView) override { throw Exception("read only"); }
    std::int64_t Size() const override { return data_.Size(); }
    std::int64_t Position() const override { return data_.Position(); }
    void Seek(std::int64_t position) override { data_.Seek(position); }
    void SetSize(std::int64_t) override { throw Exception("read only"); }

private:
    MemoryStream data_;
};

class EdifactXmlStreamTest : public EdiTest {
protected:
    /// The XML of the whole tree, as the generic form was written before it was written while reading.
    Written FromTree(std::string_view structure, const std::string& data, bool grouped) {
        // Without this the reports of an earlier run would be counted among those of this one.
        Log().Clear();
        MemoryStream input{Bytes(data)};
        TDataMessage message = CreateDataMsg(StructurePath(structure), ReadingParams(grouped));
        // A refused reading becomes the text "refused" in place of XML, so that refusals can be
        // compared like any other result, reports included.
        if (!message.DataModel().ReadData(input))
            return {"refused", Reports()};
        MemoryStream xml;
        // WriteXML is given no such option, so the texts agree only as long as it indents by
        // itself in the same manner.
        TDataModel2XML::Data2XML(message).Save(xml, {.indent = true});
        return {xml.Data(), Reports()};
    }

    Written WhileReading(std::string_view structure, Stream& input, bool grouped) {
        Log().Clear();
        TDataMessage message = CreateDataMsg(StructurePath(structure), ReadingParams(grouped));
        MemoryStream xml;
        if (!TDataModel2XML::WriteXML(message, input, xml))
            return {"refused", Reports()};
        return {xml.Data(), Reports()};
    }

    Written WhileReading(std::string_view structure, const std::string& data, bool grouped) {
        MemoryStream input{Bytes(data)};
        return WhileReading(structure, input, grouped);
    }

    // Other types of log message are left out and may differ between the two ways without failing
    // a comparison.
    std::vector<std::string> Reports() {
        return Log().Texts({TSWMessageType::smtError, TSWMessageType::smtWarning, TSWMessageType::smtHint});
    }

    /// The same message defined with a group of its own, whose composite repeats twice.
    void DefineRepeating() {
        // The limits matter to the tests below: a group holds up to three AAA and two BBB and may
        // itself occur four times. A fourth AAA thus needs a new group, and a third pair in C001
        // is surplus.
        Define(R"(
edifact-segments small
  AAA "First"
    0001 M an..3 "Key"
    C001 C "Pair" repeat=2
      0002 M an..5 "Left"
      0003 C n5 "Middle"
  BBB "Second"
    0008 M an..3 "Needed"
edifact-message small.msg release=96A segments=small
  SG1 M 4
    AAA M 3
    BBB C 2
)");
    }
};

TEST_F(EdifactXmlStreamTest, TheXmlWrittenWhileReadingIsThatOfTheWholeTree) {
    const std::string two = DelforMessage("1") + DelforMessage("2");
    const std::string plain = Interchange(two, 2);
    // Mixes markup characters, a released plus sign, a Latin-1 letter, text that looks like an
    // entity and a control character, which both ways have to treat alike.
    std::string awkward = ReplaceAll(plain, "Acme", "Bolt & <Nut> ?+ Co\xE4 &amp; >\x01\t");
    awkward = ReplaceAll(awkward, "PLAN-1", "A-PLAN-NUMBER-FAR-LONGER-THAN-ITS-THIRTY-FIVE-CHARACTERS");
    awkward = ReplaceAll(awkward, "SCC+1'", "SCC+1+++++surplus'");
    awkward = ReplaceAll(awkward, "NAD+CN+PLANT1::92'", "NAD+CN'");
    // Separators of the interchange's own choosing, under which the default ones are plain characters.
    std::string unusual = plain;
    // Each separator is exchanged in a single pass, so no replacement is itself replaced again.
    for (char& c : unusual)
        c = c == '+' ? '|' : c == ':' ? '^' : c == '?' ? '!' : c == '\'' ? '~' : c;
    // The name is put in after the exchange, so its + : ' ? stay as they are and count as text
    // under the new UNA. The ! releases what follows it: "E!~!|!^!!" is read as "E~|^!".
    unusual = "UNA^|.! ~" + ReplaceAll(unusual, "Acme", "A+B:C'D?E!~!|!^!!");
    const struct {
        const char* name;
        const char* structure;
        std::string data;
        bool grouped = false;
    } cases[] = {
        {"two messages", kDelfor, plain},
        {"a group", kDelfor, Interchange(FunctionalGroup(two, 2) + FunctionalGroup(DelforMessage("3")), 2), true},
        {"no group where the frame has one", kDelfor, plain, true},
        {"two interchanges", kDelfor, plain + "UNA:+.? '" + plain},
        {"line breaks", kDelfor, ReplaceAll(plain, "'", "'\r\n")},
        {"cut, surplus, missing and awkward values", kDelfor, awkward},
        {"a despatch advice", kDesadv, LargeDesadv(0)},
        {"a repeated composite", "small.msg",
         "UNA:+.?*'UNB+UNOC:4+S+R+20240315:1030+1'UNH+1+SMALL:D:96A:UN'AAA+k+a:1*b:2*c:3'AAA+l'BBB+x'AAA+m+d*e'"
         "UNT+6+1'UNZ+1+1'"},
        {"unusual separators, released", kDelfor, unusual},
        {"a segment repeated past its limit opens its group again", "small.msg",
         "UNB+UNOC:3+S+R+20240315:1030+1'UNH+1+SMALL:D:96A:UN'AAA+k'AAA+l'AAA+m'AAA+n'BBB+x'BBB+y'AAA+o'"
         "UNT+9+1'UNZ+1+1'"},
        {"a segment repeated past its limit that ends its group", "small.msg",
         "UNB+UNOC:3+S+R+20240315:1030+1'UNH+1+SMALL:D:96A:UN'AAA+k'BBB+x'BBB+y'BBB+z'UNT+6+1'UNZ+1+1'"},
        {"refused", kDelfor, ReplaceAll(plain, "UNT+15+2'", "")},
    };
    // Has to come before the loop, as three of the cases read small.msg.
    DefineRepeating();
    for (const auto& [name, structure, data, grouped] : cases) {
        SCOPED_TRACE(name);
        const Written tree = FromTree(structure, data, grouped);
        EXPECT_EQ(WhileReading(structure, data, grouped), tree);
    }
    // The checks from here on look at one way alone, because the comparison above would also pass
    // if both ways were wrong in the same manner.
    EXPECT_EQ(FromTree(kDelfor, ReplaceAll(plain, "UNT+15+2'", ""), false).xml, "refused");
    EXPECT_THAT(FromTree(kDelfor, awkward, false).reports, testing::SizeIs(testing::Ge(3)));
    EXPECT_THAT(FromTree(kDelfor, unusual, false).xml, HasSubstr(">A+B:C'D?E~|^!<"));
    // Counts from the end of the table: the third last case is the one that opens its group again,
    // so cases added behind it shift this index. There k, l and m fill the first group, n opens
    // the second and o the third.
    const Written repeated = FromTree("small.msg", cases[std::size(cases) - 3].data, false);
    EXPECT_THAT(repeated.xml, HasSubstr(">o<"));
    EXPECT_THAT(repeated.reports, IsEmpty());
}

TEST_F(EdifactXmlStreamTest, ALargeMessageReadInPiecesIsWrittenAsItsTree) {
    // Large enough that the model drops what it has written several times over.
    const std::string data = LargeDesadv(3);
    // Makes sure the sample itself is sound: UNT counts the segments from UNH to UNT, which leaves
    // out the two of the interchange, UNB and UNZ.
    EXPECT_THAT(data, HasSubstr(Format("UNT+%d+1'", std::ranges::count(data, '\'') - 2)));
    const Written tree = FromTree(kDesadv, data, false);
    EXPECT_THAT(tree.reports, IsEmpty());
    PieceStream pieces{Bytes(data)};
    EXPECT_TRUE(WhileReading(kDesadv, pieces, false) == tree);
}

TEST_F(EdifactXmlStreamTest, OccurrencesThatAreForgottenStillCount) {
    DefineRepeating();
    TDataMessage message = CreateDataMsg(StructurePath("small.msg"));
    // The cast to a reference throws if the definition yields another kind of model, rather than
    // leaving a null pointer.
    auto& model = dynamic_cast<TEdifactDModel&>(message.DataModel());
    Node* group = NodeAt(message, "UNB|UNH|Segment group 1");
    Node* segment = NodeAt(message, "UNB|UNH|Segment group 1|AAA");
    Node* key = NodeAt(message, "UNB|UNH|Segment group 1|AAA|0001");
    // "c2" gets no group of its own, so there are three groups with one, one and two AAA segments.
    for (const char* value : {"a", "b", "c1", "c2"}) {
        if (value[1] != '2')
            model.AddNodeData(group, Level::subTree);
        model.AddNodeData(segment, Level::subTree);
        model.SetFieldData(key, value);
    }
    // The size is taken before and after, to prove that memory is really given back and not just
    // hidden from navigation.
    const std::size_t before = model.Store().Bytes();
    TEdiElement::Of(model.GetRootNode()).ForgetEarlierOccurrences();
    EXPECT_LT(model.Store().Bytes(), before);

    // Gives index and count of the group, then of the segment, then the key. Indexes start at 0,
    // so "2/3 1/2 c2" is the second segment of the third group.
    const auto state = [&] {
        return Format("%d/%d %d/%d %s", model.GetNodeDataIndex(group, Level::subTree),
                      model.GetNodeDataCount(group, Level::subTree), model.GetNodeDataIndex(segment, Level::subTree),
                      model.GetNodeDataCount(segment, Level::subTree), model.GetFieldDataAsStr(key));
    };
    EXPECT_EQ(state(), "2/3 1/2 c2");
    model.GetNodeDataFirst(group, Level::subTree); // the first held is as far back as it goes
    EXPECT_EQ(state(), "2/3 1/2 c2");
    EXPECT_TRUE(model.AppendNodeData(segment));
    EXPECT_FALSE(model.AppendNodeData(segment)) << "the segment may occur three times";
    EXPECT_TRUE(model.AppendNodeData(group));
    // The new group is current but has no segment yet, hence index -1, count 0 and an empty key.
    EXPECT_EQ(state(), "3/4 -1/0 ");
    EXPECT_FALSE(model.AppendNodeData(group)) << "the group may occur four times";
}

TEST_F(EdifactXmlStreamTest, AFaultThatEndsTheReadingThrowsTheSameWay) {
    // A date of more components than its composite has.
    const std::string cut = ReplaceAll(Interchange(DelforMessage("1")), "DTM+2:20240401:102'", "DTM+2:20240401:102:9'");
    // Turns the outcome into text, so that the two ways can be compared by what their exceptions
    // say.
    const auto message = [&](auto&& write) {
        try {
            write();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("no fault");
    };
    const std::string tree = message([&] { FromTree(kDelfor, cut, false); });
    // Needed because two runs without any exception would also give equal texts.
    EXPECT_NE(tree, "no fault");
    EXPECT_EQ(message([&] { WhileReading(kDelfor, cut, false); }), tree);
}

} // namespace
} // namespace qx5::test
