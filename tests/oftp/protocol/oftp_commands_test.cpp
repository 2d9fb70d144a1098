#include "oftp/protocol/oftp_commands.h"

#include "common/errors/oftp_errors.h"

#include <gmock/gmock.h>

#include <array>

namespace qx5::oftp {
namespace {

std::string Text(Room room, std::size_t length) {
    return {reinterpret_cast<const char*>(room.data()), length};
}

Command Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(OftpCommands, AnOfferKeepsTheProtectionThatThePartnerSentWhetherItHasANameOrNot) {
    struct Case {
        std::string_view fields; ///< SFIDSEC, SFIDCIPH, SFIDCOMP and SFIDENV as they stand at 155 to 160
        bool encrypted, isSigned;
        TOFTP2CipherSuite suite;
        FileCompression compression;
        FileEnvelope envelope;
    };
    using enum TOFTP2CipherSuite;
    const Case cases[] = {
        {"000000", false, false, ocsUnknown, FileCompression::None, FileEnvelope::None},
        {"010401", true, false, ocsAES_SHA256, FileCompression::None, FileEnvelope::Cms},
        {"020101", false, true, ocs3DES_SHA1, FileCompression::None, FileEnvelope::Cms},
        {"030711", true, true, ocsAES_SHA3_512, FileCompression::Compressed, FileEnvelope::Cms},
        {"000011", false, false, ocsUnknown, FileCompression::Compressed, FileEnvelope::Cms},
        // Values that have no name: the level counts by its bits, and every number is written back as it came.
        {"061292", false, true, TOFTP2CipherSuite{12}, FileCompression{9}, FileEnvelope{2}},
    };
    std::array<std::uint8_t, 400> room{};
    const FileOffer base{.fileName = "ORDERS", .date = "20240203", .time = "040506", .dest = "O0013CALLED"};
    const std::string plain = Text(room, WriteSFID(room, kLevel20, base));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        std::string sfid = plain;
        sfid.replace(155, 6, c.fields);
        const FileOffer offer = ReadSFID(Bytes(sfid), kLevel20);
        EXPECT_EQ(IsEncrypted(offer.secLevel), c.encrypted);
        EXPECT_EQ(IsSigned(offer.secLevel), c.isSigned);
        EXPECT_EQ(offer.cipherSuite, c.suite);
        EXPECT_EQ(offer.compression, c.compression);
        EXPECT_EQ(offer.envelope, c.envelope);
        EXPECT_EQ(Text(room, WriteSFID(room, kLevel20, offer)), sfid);
    }
}

TEST(OftpCommands, ANerpCarriesItsReasonAsTwoDigitsAndAReasonWithoutANameComesBackAsItsNumber) {
    // NERPREAS stands at 126 of a NERP from level "4" on.
    Receipt nerp{.negative = true, .fileName = "ORDERS", .date = "20240203", .time = "040506"};
    nerp.reasonCode = NerpReason::DecryptionFailure;
    std::array<std::uint8_t, 400> room{};
    const std::string sent = Text(room, WriteReceipt(room, kLevel20, nerp));
    EXPECT_EQ(sent.substr(126, 5), "33000");

    std::string unknown = sent;
    unknown.replace(126, 2, "47");
    for (const char level : {kLevel14, kLevel20}) {
        const std::string command = level == kLevel14 ? unknown.substr(0, 128) : unknown;
        const Receipt received = ReadReceipt(Bytes(command), level);
        EXPECT_EQ(Code(received.reasonCode), 47);
        EXPECT_EQ(Text(room, WriteReceipt(room, level, received)), command);
    }
}

TEST(OftpCommands, EachNerpReasonIsTheNumberThatTheRfcGivesItAndReadsAsItsMeaning) {
    struct Row {
        NerpReason reason;
        int code;
        std::string_view text;
    };
    using enum NerpReason;
    const Row rows[] = {
        {NextStationUserCodeNotKnown, 3, "The next station does not know the user code"},
        {NextStationInvalidPassword, 4, "The next station refused the password"},
        {NextStationUnspecified, 9, "The next station ended the session for an unspecified reason"},
        {InvalidFileName, 11, "Invalid filename"},
        {InvalidDestination, 12, "Invalid destination"},
        {InvalidOrigin, 13, "Invalid origin"},
        {RecordFormatNotSupported, 14, "Storage record format not supported"},
        {RecordLengthNotSupported, 15, "Maximum record length not supported"},
        {FileTooBig, 16, "File size is too big"},
        {InvalidRecordCount, 20, "Invalid record count"},
        {InvalidByteCount, 21, "Invalid byte count"},
        {AccessMethodFailure, 22, "Access method failure"},
        {DuplicateFile, 23, "Duplicate file"},
        {DirectionRefused, 24, "File direction refused"},
        {CipherSuiteNotSupported, 25, "Cipher suite not supported"},
        {EncryptedFileNotAllowed, 26, "Encrypted file not allowed"},
        {UnencryptedFileNotAllowed, 27, "Unencrypted file not allowed"},
        {CompressionNotAllowed, 28, "Compression not allowed"},
        {SignedFileNotAllowed, 29, "Signed file not allowed"},
        {UnsignedFileNotAllowed, 30, "Unsigned file not allowed"},
        {InvalidFileSignature, 31, "File signature not valid"},
        {DecompressionFailure, 32, "File decompression failed"},
        {DecryptionFailure, 33, "File decryption failed"},
        {FileProcessingFailed, 34, "File processing failed"},
        {NotDeliveredToRecipient, 35, "Not delivered to recipient"},
        {NotAcknowledgedByRecipient, 36, "Not acknowledged by recipient"},
        {TransmissionStoppedByOperator, 50, "Transmission stopped by the operator"},
        {FileSizeIncompatible, 90, "File size incompatible with recipient's protocol version"},
        {Unspecified, 99, "Unspecified reason"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Code(row.reason), row.code);
        EXPECT_EQ(NERPError(Code(row.reason)), row.text);
    }
}

} // namespace
} // namespace qx5::oftp
