#include "oftp/capi/capi_builders.h"
#include "oftp/capi/capi_messages.h"

#include <gmock/gmock.h>

namespace qx5::oftp {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// A message as the standard lays it out, written by hand: header, then the parameters.
Bytes Message(std::uint8_t command, std::uint8_t subcommand, std::uint16_t number, const Bytes& parameters) {
    const std::size_t length = 8 + parameters.size();
    Bytes bytes{std::uint8_t(length), std::uint8_t(length >> 8), 0x05, 0x00, command, subcommand,
                std::uint8_t(number), std::uint8_t(number >> 8)};
    for (const std::uint8_t byte : parameters)
        bytes.push_back(byte);
    return bytes;
}

TEST(CapiMessages, ReadsWhatTheStandardLaysOut) {
    // DISCONNECT_IND: PLCI 0x00000301, reason 0x34A2.
    const CapiMessage disconnect = ReadCapiMessage(Message(0x04, 0x82, 0x4001, {0x01, 0x03, 0, 0, 0xA2, 0x34}));
    EXPECT_TRUE(disconnect.Is(CapiCommand::cDisconnect, CapiSubcommand::scInd));
    EXPECT_EQ(disconnect.header.applId, 5);
    EXPECT_EQ(disconnect.header.msgNr, 0x4001);
    ASSERT_NE(disconnect.As<DisconnectInd>(), nullptr);
    EXPECT_EQ(disconnect.As<DisconnectInd>()->plci, 0x301u);
    EXPECT_EQ(disconnect.As<DisconnectInd>()->reason, 0x34A2);

    // DATA_B3_IND in its 32-bit form (22 bytes) and in its 64-bit one (30 bytes).
    const Bytes data32 = Message(0x86, 0x82, 7, {0x01, 0x03, 1, 0, 0x44, 0x33, 0x22, 0x11, 128, 0, 9, 0, 2, 0});
    const CapiMessage short32Message = ReadCapiMessage(data32);
    const auto* short32 = short32Message.As<DataB3Ind>();
    ASSERT_NE(short32, nullptr);
    EXPECT_EQ(short32->ncci, 0x10301u);
    EXPECT_EQ(short32->dataAddress, 0x11223344u);
    EXPECT_EQ(short32->dataLength, 128);
    EXPECT_EQ(short32->dataHandle, 9);
    EXPECT_EQ(short32->flags, kMoreDataBit);
    Bytes data64 = data32;
    data64[0] = 30;
    data64.insert(data64.end(), {8, 7, 6, 5, 4, 3, 2, 1});
    EXPECT_EQ(ReadCapiMessage(data64).As<DataB3Ind>()->dataAddress, 0x0102030405060708u);

    // A struct of 255 bytes and more has the long form; later additions behind the parameters are skipped.
    Bytes ncpi{0x01, 0x03, 1, 0, 0xFF, 0x00, 0x01};
    ncpi.insert(ncpi.end(), 256, 0xAB);
    ncpi.insert(ncpi.end(), {0xEE, 0xEE});
    const CapiMessage b3Message = ReadCapiMessage(Message(0x82, 0x82, 1, ncpi));
    const auto* b3 = b3Message.As<ConnectB3Ind>();
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(b3->ncpi, Bytes(256, 0xAB));
}

TEST(CapiMessages, MessagesOfOtherKindsKeepTheirHeader) {
    const CapiMessage facility = ReadCapiMessage(Message(0x80, 0x82, 3, {1, 2, 3}));
    EXPECT_TRUE(std::holds_alternative<OtherMessage>(facility.parameters));
    EXPECT_EQ(facility.header.command, CapiCommand::cFacility);
    EXPECT_THROW(WriteCapiMessage(facility), ECapiMessageError);
}

TEST(CapiMessages, RefusesMessagesThatDoNotFit) {
    const Bytes cases[] = {
        {},                                                     // nothing
        {0x08, 0x00, 1, 0, 0x04},                               // shorter than a header
        {0x07, 0x00, 1, 0, 0x04, 0x82, 1, 0},                   // says it is shorter than a header
        Message(0x04, 0x82, 1, {0x01, 0x03, 0, 0, 0xA2}),       // one byte of the reason missing
        Message(0x82, 0x82, 1, {0x01, 0x03, 1, 0, 5, 1, 2}),    // the NCPI runs past the end
        Message(0x82, 0x82, 1, {0x01, 0x03, 1, 0, 0xFF, 0x10}), // a long struct without its length
        // 128 bytes of data at address 0: in the 32-bit form, and in the 64-bit one, whose 64-bit address counts
        Message(0x86, 0x82, 1, {0x01, 0x03, 1, 0, 0, 0, 0, 0, 128, 0, 9, 0, 0, 0}),
        Message(0x86, 0x82, 1, {0x01, 0x03, 1, 0, 0x44, 0x33, 0x22, 0x11, 128, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
    };
    for (const Bytes& bytes : cases)
        EXPECT_THROW(ReadCapiMessage(bytes), ECapiMessageError) << ::testing::PrintToString(bytes);
    // The length in the header, not the bytes behind it, ends a message.
    Bytes longer = Message(0x04, 0x82, 1, {0x01, 0x03, 0, 0, 0xA2, 0x34});
    longer.insert(longer.end(), {9, 9, 9});
    EXPECT_EQ(ReadCapiMessage(longer).header.length, 14);
}

TEST(CapiMessages, WritesDataRequestsWithTheirAddressInSixtyFourBits) {
    const std::array<std::uint8_t, 3> block{1, 2, 3};
    CapiMessage request = DataB3ReqInit(0x10301, block, 42, kMoreDataBit);
    request.header.applId = 5;
    request.header.msgNr = 2;
    const Bytes bytes = WriteCapiMessage(request);
    ASSERT_EQ(bytes.size(), 30u);
    const auto address = reinterpret_cast<std::uintptr_t>(block.data());
    Bytes parameters{0x01, 0x03, 1, 0, 0, 0, 0, 0, 3, 0, 42, 0, 2, 0};
    for (int i = 0; i < 8; ++i)
        parameters.push_back(std::uint8_t(address >> (8 * i)));
    const Bytes expected = Message(0x86, 0x80, 2, parameters);
    EXPECT_EQ(bytes, expected);
    const CapiMessage readMessage = ReadCapiMessage(bytes);
    const auto* read = readMessage.As<DataB3Req>();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->data.data(), block.data());
    EXPECT_EQ(read->data.size(), 3u);
}

TEST(CapiMessages, EveryBuiltMessageReadsBackAsWritten) {
    const CapiMessage indication =
        ReadCapiMessage(Message(0x02, 0x82, 0x4002, {0x01, 0x03, 0,   0,   2,   0,   5, 0x80, '4', '5', '6', '7', 6,
                                                     0,    0x80, '0', '7', '1', '1', 0, 0,    0,   0,   0,   0}));
    const CapiMessage b3Indication = ReadCapiMessage(Message(0x82, 0x82, 9, {0x01, 0x03, 1, 0, 4, 0, 0, 0, 0}));
    const CapiMessage messages[] = {
        ConnectReqInit(1, "0711", "4567", 8, "0A1B"),
        ConnectRespInit(indication, ConnectReject::accept, 8),
        DisconnectReqInit(0x301),
        ListenReqInit(2, kCipMaskUnrestrictedDigital),
        ConnectB3ReqInit(0x301, {.called = "4567", .calling = "0711", .userData = "CAFE"}),
        ConnectB3RespInit(b3Indication, ConnectReject::accept),
        DisconnectB3ReqInit(0x10301),
        CapiMessage::Of(ConnectActiveResp{.plci = 0x301}),
        CapiMessage::Of(DataB3Resp{.ncci = 0x10301, .dataHandle = 4}),
        CapiMessage::Of(InfoInd{.plci = 0x301, .infoNumber = 0x4000, .infoElement = {1, 2, 3, 4}}),
    };
    for (const CapiMessage& message : messages) {
        const Bytes written = WriteCapiMessage(message);
        const CapiMessage read = ReadCapiMessage(written);
        EXPECT_EQ(read.header.command, message.header.command);
        EXPECT_EQ(read.header.subcommand, message.header.subcommand);
        EXPECT_EQ(read.parameters.index(), message.parameters.index());
        EXPECT_EQ(WriteCapiMessage(read), written);
    }
    // A response keeps the number of its indication.
    EXPECT_EQ(messages[1].header.msgNr, 0x4002);
}

} // namespace
} // namespace qx5::oftp
