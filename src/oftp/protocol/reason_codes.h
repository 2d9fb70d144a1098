#pragma once

// The reason codes that OFTP commands carry. A partner may send any two digits, so a code that has no name here is
// still a valid value of its type: a command read keeps the number it got, and `Code` gives it back.

namespace qx5::oftp {

/// Why a session ends: ESIDREAS (RFC 5024, 5.3.11).
enum class EsidReason : int {
    Normal = 0,
    CommandNotRecognised = 1,
    ProtocolViolation = 2,
    UserCodeNotKnown = 3,
    InvalidPassword = 4,
    LocalEmergencyCloseDown = 5,
    InvalidData = 6,
    BufferSizeError = 7,
    ResourcesUnavailable = 8,
    TimeOut = 9,
    Incompatible = 10,
    InvalidChallengeResponse = 11,
    AuthenticationIncompatible = 12,
    Unspecified = 99,
};

/// Why a file is refused or was not taken: SFNAREAS and EFNAREAS (RFC 5024, 5.3.5 and 5.3.10), the same table.
enum class AnswerReason : int {
    InvalidFileName = 1,
    InvalidDestination = 2,
    InvalidOrigin = 3,
    RecordFormatNotSupported = 4,
    RecordLengthNotSupported = 5,
    FileTooBig = 6,
    InvalidRecordCount = 10,
    InvalidByteCount = 11,
    AccessMethodFailure = 12,
    DuplicateFile = 13,
    DirectionRefused = 14,
    CipherSuiteNotSupported = 15,
    EncryptedFileNotAllowed = 16,
    UnencryptedFileNotAllowed = 17,
    CompressionNotAllowed = 18,
    SignedFileNotAllowed = 19,
    UnsignedFileNotAllowed = 20,
    InvalidFileSignature = 21,
    DecryptionFailure = 22,
    DecompressionFailure = 23,
    Unspecified = 99,
};

/// Why a file that was received is not acknowledged: NERPREAS (RFC 5024, 5.3.14). The first three tell that a
/// station further on ended its session with the ESID reason 03, 04 or 99.
enum class NerpReason : int {
    NextStationUserCodeNotKnown = 3,
    NextStationInvalidPassword = 4,
    NextStationUnspecified = 9,
    InvalidFileName = 11,
    InvalidDestination = 12,
    InvalidOrigin = 13,
    RecordFormatNotSupported = 14,
    RecordLengthNotSupported = 15,
    FileTooBig = 16,
    InvalidRecordCount = 20,
    InvalidByteCount = 21,
    AccessMethodFailure = 22,
    DuplicateFile = 23,
    DirectionRefused = 24,
    CipherSuiteNotSupported = 25,
    EncryptedFileNotAllowed = 26,
    UnencryptedFileNotAllowed = 27,
    CompressionNotAllowed = 28,
    SignedFileNotAllowed = 29,
    UnsignedFileNotAllowed = 30,
    InvalidFileSignature = 31,
    DecompressionFailure = 32,
    DecryptionFailure = 33,
    FileProcessingFailed = 34,
    NotDeliveredToRecipient = 35,
    NotAcknowledgedByRecipient = 36,
    TransmissionStoppedByOperator = 50,
    FileSizeIncompatible = 90, ///< with the recipient's protocol version
    Unspecified = 99,
};

/// The number that goes on the wire.
constexpr int Code(EsidReason reason) {
    return static_cast<int>(reason);
}
constexpr int Code(AnswerReason reason) {
    return static_cast<int>(reason);
}
constexpr int Code(NerpReason reason) {
    return static_cast<int>(reason);
}

/// A received reason code within its two digits: anything else counts as unspecified.
constexpr int TwoDigitReason(long long code) {
    return code < 0 || code > 99 ? Code(EsidReason::Unspecified) : static_cast<int>(code);
}
constexpr EsidReason TwoDigitReason(EsidReason reason) {
    return Code(reason) < 0 || Code(reason) > 99 ? EsidReason::Unspecified : reason;
}

} // namespace qx5::oftp
