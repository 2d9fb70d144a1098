#pragma once

// The reason codes that OFTP commands carry. A partner may send any two digits, so a code that has no name here is
// still a valid value of its type; the wire structs keep the plain number and these names say what we send.

namespace qx5::oftp {

/// Why a session ends: ESIDREAS (RFC 5024, 5.3.10).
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

/// Why a file is refused or was not taken: SFNAREAS and EFNAREAS (RFC 5024, 5.3.5 and 5.3.8), the same table.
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

/// The number that goes on the wire.
constexpr int Code(EsidReason reason) {
    return static_cast<int>(reason);
}
constexpr int Code(AnswerReason reason) {
    return static_cast<int>(reason);
}

/// A received reason code within its two digits: anything else counts as unspecified.
constexpr int TwoDigitReason(long long code) {
    return code < 0 || code > 99 ? Code(EsidReason::Unspecified) : static_cast<int>(code);
}

} // namespace qx5::oftp
