/*
 * Feeds EDIFACT samples to the splitter and to the message container, and checks which messages
 * come out, with what envelope, and how they are identified. The container works on one current
 * message, so SetMsgPointer comes before the questions about type, unique info and stream. The
 * later tests change the type list behind those answers, first by registering classes and then by
 * replacing the data file it is built from.
 */
#include "edi/edifact/edifact_message_type.h"
#include "edi/edifact/edifact_splitter.h"
#include "edi/messages/message_container.h"
#include "edi/messages/type_list_file.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"
#include "foundation/text.h"

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using MessageContainerTest = EdiTest;

/// The same interchange with other service characters.
std::string WithOwnAdvice(std::string data) {
    // The two strings pair up by position, so "UNB+UNOA:3'" becomes "UNB|UNOA^3~". The UNA put in
    // front below announces the same characters, and their order has to agree with it. The input
    // must not bring a UNA of its own.
    const std::string_view standard = ":+.?'";
    const std::string_view own = "^|,!~";
    for (char& c : data)
        if (const std::size_t place = standard.find(c); place != std::string_view::npos)
            c = own[place];
    return "UNA^|,! ~" + data;
}

std::vector<Bytes> Split(const std::string& data) {
    MemoryStream stream(data);
    std::vector<Bytes> messages;
    for (MemoryStream& message : SplitEDIFACT(stream))
        messages.push_back(message.ReadAll());
    return messages;
}

TEST_F(MessageContainerTest, IdentifiesSplitsAndDescribesAnInterchangeWithShippedFilesOnly) {
    const std::string messages = DelforMessage("1") + DelforMessage("2") + DelforMessage("3");
    const std::string grouped = Interchange(FunctionalGroup(messages, 3));
    // The first replacement breaks the line after each apostrophe, also after a released one that
    // is data; the second takes that break out again, turning "?'\r\nD" back into "?'D".
    const std::string withBreaks = ReplaceAll(ReplaceAll(grouped, "'", "'\r\n"), "?'\r\nD", "?'D");
    for (const std::string& data : {Interchange(messages, 3), grouped, WithOwnAdvice(grouped), withBreaks}) {
        MemoryStream stream(data);
        TMessageContainer container;
        ASSERT_TRUE(container.LoadFromStream(stream)) << data;
        EXPECT_EQ(container.MessageClass(), "UN/EDIFACT");
        ASSERT_EQ(container.GetCount(), 3);
        for (int i = 0; i < 3; ++i) {
            container.SetMsgPointer(i);
            EXPECT_EQ(container.GetUniqueInfo(),
                      (UniqueInfo{"240315", "SENDER", "REF1", FormatAnsi("%d", i + 1), "DELFOR|96A|"}));
            const auto type = MsgTypList().CreateInstance(container.MessageType());
            EXPECT_EQ(type->GetName(), "EDIFACT DELFOR 96A - Delivery schedule");
            EXPECT_THAT(type->ToStrings(*container.GetMsgStream(), "", 0).value().lines,
                        Contains(HasSubstr(Format(": PLAN-%d", i + 1))));
        }
    }
    EXPECT_THAT(Log().Texts({TSWMessageType::smtError, TSWMessageType::smtWarning}), IsEmpty());
}

TEST_F(MessageContainerTest, EachMessageGetsItsOwnEnvelopeAsReceived) {
    const std::string a = "UNH+a'X+?''UNT+3'";
    const std::string b = "UNH+b'\nUNT+2'";
    // Each case pairs the input with the exact bytes expected for each message. With two messages
    // in one group, "UNE+02" becomes "UNE+1" in both copies, while "UNZ+1:x" stays, as it counts
    // the one group. Trailers that the input lacks are not made up, and a message outside a group
    // gets no UNG or UNE.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {a + "\r\n" + b, {a + "\r\n", b}},
        // A message that is its interchange's only one is that interchange as received, whatever it counts.
        {" UNA:+.?'UNB+?+?'\n1'\n" + a + "UNZ+1'\x1A", {" UNA:+.?'UNB+?+?'\n1'\n" + a + "UNZ+1'\x1A"}},
        {"UNB+1'" + a + "UNZ+1'UNB+2'" + b + "UNZ+2'", {"UNB+1'" + a + "UNZ+1'", "UNB+2'" + b + "UNZ+2'"}},
        // The copies of a larger one keep the line breaks of its service segments, and count what they hold.
        {"UNA:+.? '\r\nUNB+1'\r\n" + a + "\r\n" + b + "\r\nUNZ+2+1'\r\n",
         {"UNA:+.? '\r\nUNB+1'\r\n" + a + "\r\nUNZ+1+1'\r\n", "UNA:+.? '\r\nUNB+1'\r\n" + b + "\r\nUNZ+1+1'\r\n"}},
        {"UNB+1'UNG+g'" + a + b + "UNE+02+g'UNZ+1:x+1'",
         {"UNB+1'UNG+g'" + a + "UNE+1+g'UNZ+1:x+1'", "UNB+1'UNG+g'" + b + "UNE+1+g'UNZ+1:x+1'"}},
        {"UNB+1'" + a + "UNA:+.? ~UNB+2~UNH+c~UNT~UNZ~", {"UNB+1'" + a, "UNA:+.? ~UNB+2~UNH+c~UNT~UNZ~"}},
        {"UNB'UNG'\n" + a + "UNE'" + b + "UNZ'", {"UNB'UNG'\n" + a + "UNE'UNZ'", "UNB'" + b + "UNZ'"}},
        {"UNA^|,! ~UNB|1~UNH|c~UNT~UNZ~UNB+2'" + a, {"UNA^|,! ~UNB|1~UNH|c~UNT~UNZ~", "UNB+2'" + a}},
        // The end of the data ends the last segment.
        {"UNB+1'" + a + "UNZ+1+1", {"UNB+1'" + a + "UNZ+1+1"}},
        // Blanks in front of a first message, and released terminators, stay.
        {"  " + a, {"  " + a}},
        {"  UNG+g'" + a + "UNE+1+g'", {"  UNG+g'" + a + "UNE+1+g'"}},
        {"  UNB+1?'x'\r\n" + a + "UNZ+1+1?''", {"  UNB+1?'x'\r\n" + a + "UNZ+1+1?''"}},
        {"ISA*00", {}},
    };
    for (const auto& [data, messages] : cases)
        EXPECT_THAT(Split(data), ElementsAreArray(messages));
    EXPECT_THAT(Log().Errors(), IsEmpty());

    // The next UNH ends a message that has no UNT. The positions count from 1: "UNB'" fills
    // columns 1 to 4, the cut message and its X segment 5 to 14, the whole message 15 to 31, so
    // the last one begins at column 32 as the seventh segment.
    EXPECT_THAT(Split("UNB'UNH+cut'X'" + a + "UNH+cut too?"), ElementsAre("UNB'" + a));
    EXPECT_THAT(
        Log().Errors(),
        ElementsAre("The message that begins (row 1, col 5, segment 2) has no segment \"UNT\" and is skipped.",
                    "The message that begins (row 1, col 32, segment 7) has no segment \"UNT\" and is skipped."));
}

TEST_F(MessageContainerTest, NoEnvelopeSwallowsMessagesSilentlyOrFillsTheMemory) {
    // The second interchange ends its segments with an apostrophe while the advice names "~", so
    // it yields no message but must be reported. It starts after 9 + 6 + 6 + 4 + 4 = 29
    // characters; being segment 5 shows that UNA is not counted.
    EXPECT_EQ(Split("UNA:+.? ~UNB+1~UNH+a~UNT~UNZ~UNB+2'UNH+b'UNT'UNZ'").size(), 1U);
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("begins (row 1, col 30, segment 5)")));

    // Each message would get a copy of its envelope, so about 18 KB of input would grow to 1000
    // times 10,000 bytes. Splitting has to refuse this whether the long segment stands in front of
    // the messages or behind them.
    const std::string padding(10'000, 'x');
    const std::string messages = ReplaceAll(std::string(1000, 'm'), "m", "UNH'UNT'");
    EXPECT_THROW(Split("UNB+" + padding + "'" + messages), ESysWatchException);
    EXPECT_THROW(Split("UNB'" + messages + "UNZ+1+" + padding + "'"), ESysWatchException);
}

TEST_F(MessageContainerTest, TellsWhatItDoesNotKnow) {
    TMessageContainer container;
    // The source stream is gone once this returns, yet the container is questioned afterwards, so
    // it must not depend on that stream.
    const auto load = [&](const std::string& data) {
        MemoryStream stream(data);
        return container.LoadFromStream(stream);
    };
    for (const char* data : {"Dear Sir", "\nUNB+UNOA:3'", "UNB:UNOA", "UNG+X'", "", "ISAR;4711;short record"}) {
        EXPECT_FALSE(load(data));
        EXPECT_EQ(container.MessageClass(), "") << data;
        EXPECT_EQ(container.GetMsgStream(), nullptr);
    }
    // The result is false because of the unknown first message, but both messages stay reachable.
    // The type ID takes type, release and association code and leaves out "D" and "UN".
    EXPECT_FALSE(load(Interchange("UNH+1+PAYMUL:D:01B:UN:EAN003'UNT+2+1'" + DelforMessage("2"), 2)));
    EXPECT_EQ(container.TypeHint(), "UN/EDIFACT PAYMUL|01B|EAN003");
    EXPECT_FALSE(container.GetUniqueInfo());
    container.SetMsgPointer(1);
    EXPECT_EQ(container.MessageType(), "DELFOR|96A|");
    EXPECT_THAT([&] { container.SetMsgPointer(2); },
                ::testing::ThrowsMessage<ESysWatchException>("Message pointer ot of bounds (2)"));

    Settings().SetGlobalSetting("EDI|General|AlwaysSplitMsgs", true);
    EXPECT_TRUE(load(Interchange(DelforMessage("1") + DelforMessage("2"), 2)));
    EXPECT_EQ(container.GetCount(), 1);
    EXPECT_FALSE(load("UNB+UNOA:3'UNH+1+DEL:D"));
    EXPECT_EQ(container.TypeHint(), "UN/EDIFACT DEL||");
}

class MuteType : public TMessageEDIFACTDefault {
public:
    std::string GetShortName() const override { return "mute"; }
    // Gives no info on purpose, so that a test can see whether another class of the same type is
    // asked instead.
    std::optional<UniqueInfo> GetUniqueInfo(Stream&) override { return std::nullopt; }
};

TEST_F(MessageContainerTest, SeveralClassesMayServeAType) {
    TMessageTypeList& types = MsgTypList();
    const auto add = [&](const char* typeID, ClassPlace place) {
        types.RegisterMsg(MessageTypeClassOf<MuteType>, typeID, kClassEdifact, nullptr, place);
        return Format("%d %s", types.GetClasses(typeID).size(), types.TypeToShortName(typeID));
    };
    // The result holds the number of classes and the short name of the leading one. IDs match
    // without regard to case, so this joins the shipped DELFOR class and takes the lead, while
    // append leaves the lead alone and overrideExisting removes the rest.
    EXPECT_EQ(add("delfor|96a|", ClassPlace::mainClass), "2 mute");
    EXPECT_EQ(add("ORDERS|96A|", ClassPlace::append), "2 EDIFACT ORDERS 96A");
    EXPECT_EQ(add("ORDERS|96A|", ClassPlace::overrideExisting), "1 mute");

    MemoryStream stream(ReplaceAll(Interchange(DelforMessage("1")), "+240315:", "+20240315:"));
    TMessageContainer container;
    ASSERT_TRUE(container.LoadFromStream(stream));
    // MuteType leads for DELFOR here and knows nothing, so the value comes from the class behind
    // it, which also cuts the eight-digit date to six digits.
    EXPECT_EQ(container.GetUniqueInfo().value().date, "240315");

    add("ONE", ClassPlace::append);
    // An ID may have one part more than the registered one, but not two.
    EXPECT_TRUE(types.IsKnownType("ONE|suffix"));
    EXPECT_FALSE(types.IsKnownType("ONE|two|three"));
    EXPECT_EQ(types.TypeToShortName("DELFOR|96A|A09040"), "DELFOR|96A|A09040");
    EXPECT_TRUE(types.ActionsOfMsgType("DELFOR|96A|A09040").Contains(TMessageAction::maSend));
    EXPECT_EQ(types.CreateInstance("none"), nullptr);
}

TEST_F(MessageContainerTest, TheTypeListDecidesWhichTypesAreKnown) {
    // Two of the five lines give a type. A blank key and a line without "=" are skipped, "a|1|"
    // repeats the first key in another case, and "B|2|X" counts although nothing follows its "=".
    PutFile("$DATA$\\edifact.dat", "A|1|=first\r\n =blank\r\nno entry\r\na|1|=again\r\nB|2|X=\r\n");
    EXPECT_THAT(GetMsgTypes(kClassEdifact), ElementsAre("A|1|", "B|2|X"));
    Restart();
    EXPECT_TRUE(MsgTypList().IsKnownType("A|1|"));
    EXPECT_FALSE(MsgTypList().IsKnownType("DELFOR|96A|"));
}

} // namespace
} // namespace qx5::test
