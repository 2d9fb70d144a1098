/*
 * Checks the functions that build and read CAPI messages, without loading a CAPI library. Literal
 * values go in, and the resulting bytes or fields are compared with ones written out by hand. The
 * tables print the failing case, since one expectation serves them all. The response tests first
 * make an indication, because a response takes its connection, handle and message number from
 * there.
 */
#include "oftp/capi/capi_builders.h"

#include <gmock/gmock.h>

namespace qx5::oftp {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(CapiBuilders, ConnectRequestCallsOverX75AndX25) {
    // The message gets a name because `As` points into it; a reference into a temporary would
    // dangle.
    const CapiMessage message = ConnectReqInit(2, "0711", "4567", 8, "");
    const auto& req = *message.As<ConnectReq>();
    EXPECT_EQ(req.controller, 2u);
    EXPECT_EQ(req.cipValue, 2);
    // The digits follow one leading byte in the called number but two in the calling one, so code
    // that compares digits has to skip a different count for each.
    EXPECT_EQ(req.calledPartyNumber, Bytes({0x80, '4', '5', '6', '7'}));
    EXPECT_EQ(req.callingPartyNumber, Bytes({0x00, 0x80, '0', '7', '1', '1'}));
    EXPECT_EQ(req.bProtocol.b1, 0);
    EXPECT_EQ(req.bProtocol.b2, 8);
    EXPECT_EQ(req.bProtocol.b3, 2);
    // LIC 0, HIC 0, LTC 1, HTC 1, LOC 0, HOC 0, modulo 8, window 7: words.
    EXPECT_EQ(req.bProtocol.b3Configuration, Bytes({0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 8, 0, 7, 0}));
    EXPECT_FALSE(req.additionalInfo.present);

    const CapiMessage withDataMessage = ConnectReqInit(1, "1", "2", 0, "0A1b2");
    const auto& withData = *withDataMessage.As<ConnectReq>();
    EXPECT_TRUE(withData.additionalInfo.present);
    // The last of the five digits has no partner and is dropped.
    EXPECT_EQ(withData.additionalInfo.userUserData, Bytes({0x0A, 0x1B}));
}

// Separators are skipped, upper and lower case mix, and text without digits gives no bytes. The
// result is capped at 20 bytes: the last case holds 21 pairs and loses 0x15.
TEST(CapiBuilders, HexadecimalUserData) {
    const std::pair<std::string_view, Bytes> cases[] = {
        {"", {}},
        {"0A1b2", {0x0A, 0x1B}},
        {"de:ad-BE EF", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"xyz", {}},
        {std::string_view("0102030405060708090A0B0C0D0E0F101112131415"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(ANSItoHex(text), bytes) << text;
}

TEST(CapiBuilders, CallsForTheOwnNumberAreToldFromTheEnd) {
    // The leading 0x80 is no digit and takes no part in the match. An own number longer or shorter
    // than the shared ending can still match: "99567" agrees only in 567 and is accepted, while
    // "1111" is not. An empty own number takes the call.
    const Bytes called = {0x80, '1', '2', '3', '4', '5', '6', '7'};
    const std::pair<std::string_view, bool> cases[] = {
        {"4567", true},  {"1234567", true}, {"99567", true}, // r = 4: the fifth character differs
        {"1111", false},                                     // r = 7
        {"", true},
    };
    for (const auto& [own, matches] : cases)
        EXPECT_EQ(CompNumbers(called, own), matches) << own;
    EXPECT_FALSE(CompNumbers({0x80, '1', '2'}, "9")); // too short to pass on the leftover rule
}

TEST(CapiBuilders, X25CallRequestCarriesAddressesFacilitiesAndUserData) {
    // Called 12345 and calling 678: lengths 3 and 5, digits packed, the last byte padded.
    const Bytes ncpi = X25CallNcpi({.called = "12345", .calling = "678", .userData = "C0"});
    // After three zero bytes, 0x35 holds the calling length in its high half and the called length
    // in its low half. The digits follow in the opposite order, called first: 12345 and 678 fill
    // four bytes. Then come 6 as the length of the facilities, the facilities themselves, and the
    // user data up to the end.
    EXPECT_EQ(ncpi, Bytes({0, 0, 0, 0x35, 0x12, 0x34, 0x56, 0x78, 6, 0x42, 7, 7, 0x43, 7, 7, 0xC0}));
    EXPECT_EQ(ReadNcpiAddresses(ncpi).called, "12345");
    EXPECT_EQ(ReadNcpiAddresses(ncpi).calling, "678");

    // A number longer than 15 digits keeps its last 15.
    const auto addresses = ReadNcpiAddresses(X25CallNcpi({.called = "00491234567890123", .calling = ""}));
    EXPECT_EQ(addresses.called, "491234567890123");
    // A calling address with "*" clears both.
    EXPECT_EQ(X25CallNcpi({.called = "123", .calling = "*9"}), Bytes({0, 0, 0, 0, 6, 0x42, 7, 7, 0x43, 7, 7}));
    // Special: no calling address; with user data no facilities, without them the usual ones.
    EXPECT_EQ(X25CallNcpi({.called = "12", .calling = "34", .userData = "FF", .x25Special = true}),
              Bytes({0, 0, 0, 0x02, 0x12, 0, 0xFF}));
    // A star in the called number clears the addresses as well, even in the special form.
    EXPECT_EQ(X25CallNcpi({.called = "*12", .calling = "34", .x25Special = true}),
              Bytes({0, 0, 0, 0, 6, 0x42, 7, 7, 0x43, 7, 7}));
}

TEST(CapiBuilders, X25AnswerAcceptsOfferedWindowFacilities) {
    // The answer whenever the offer holds no usable window: no addresses, and 7 for both
    // facilities.
    const Bytes standard{0, 0, 0, 0, 6, 0x42, 7, 7, 0x43, 7, 7};
    // The offered addresses must be stepped over to find the facilities, and are not repeated in
    // the answer. 0x21 means 1 + 2 digits, so two bytes are skipped before the length 6; the 0xAA
    // behind the facilities is kept. 0xFF would mean 30 digits in 15 bytes where only two bytes
    // are left.
    const std::pair<Bytes, Bytes> cases[] = {
        {{}, standard},
        {{0, 0, 0, 0x00, 3, 0x43, 2, 2}, {0, 0, 0, 0, 3, 0x43, 2, 2}}, // window first
        {{0, 0, 0, 0x21, 0x12, 0x30, 6, 0x42, 8, 8, 0x43, 3, 3, 0xAA}, // after the packet size
         {0, 0, 0, 0, 6, 0x42, 8, 8, 0x43, 3, 3, 0xAA}},
        {{0, 0, 0, 0x00, 3, 0x42, 8, 8}, standard}, // no window offered
        {{0, 0, 0, 0x00, 0, 0x43, 2, 2}, standard}, // no facilities
        {{0, 0, 0, 0xFF, 1, 2}, standard},          // addresses past the end
    };
    for (const auto& [offered, answer] : cases)
        EXPECT_EQ(X25AnswerNcpi(offered), answer) << ::testing::PrintToString(offered);
}

TEST(CapiBuilders, ResponsesAnswerTheirIndication) {
    // The literal is split because `\x80` followed directly by 0711 would be read as one long
    // hexadecimal escape.
    CapiMessage indication = CapiMessage::Of(ConnectInd{.plci = 0x301,
                                                        .calledPartyNumber = {0x80, '4', '5'},
                                                        .callingPartyNumber = Text("\x01\x80"
                                                                                   "0711")},
                                             0x4005);
    const CapiMessage busy = ConnectRespInit(indication, ConnectReject::userBusy, 0);
    EXPECT_EQ(busy.header.msgNr, 0x4005);
    EXPECT_EQ(busy.As<ConnectResp>()->plci, 0x301u);
    EXPECT_EQ(busy.As<ConnectResp>()->reject, 3);
    EXPECT_EQ(CallingNumberOf(*indication.As<ConnectInd>()), "0711");
    EXPECT_EQ(CalledNumberOf(*indication.As<ConnectInd>()), "45");
    // Answering the wrong indication is our own fault, and says so.
    EXPECT_THROW(DataB3RespInit(indication), ECapiMessageError);

    const CapiMessage data = CapiMessage::Of(DataB3Ind{.ncci = 0x10301, .dataHandle = 17}, 0x4006);
    // The handle names the block being answered, so it has to come back unchanged, like the
    // message number.
    EXPECT_EQ(DataB3RespInit(data).As<DataB3Resp>()->dataHandle, 17);
    EXPECT_EQ(DataB3RespInit(data).header.msgNr, 0x4006);
}

} // namespace
} // namespace qx5::oftp
