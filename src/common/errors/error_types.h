#pragma once

#include <string>

namespace qx5 {

enum class ErrorClass { Hint, Warning, Error };

/// Why a session ended.
enum class AbortReason {
    noAbort,
    netError,
    illegalParameter,
    incomingCall,
    noConnection,
    disconnected,
    timeout,
    noOdetteReady,
    falseSSIDParams,
    falseSSIDParams_WrongProt,
    falseSSIDParams_WrongSSID,
    falseSSIDParams_WrongPsw,
    wrongDataBlock,
    noRestartAvail,
    noSendingAllowed,
    wrongRestart,
    releaseInd,
    disconnectedData,
    fileTransferFailed,
    fileRejected,
    fileWrongSize,
    capiError,
    capiUnexpectedMsg,
    capiResetL3,
    secureAuthError,
    secureAuthError_Decrypt,
    xERPSigningError,
    authentExpected,
    authentNotExpected,
};

/// The layer in which a connection failed.
enum class TErrorType { etNoError, etTCPIPError, etSSLError };

/// What the own side reports about a transmission. The comments say what the report's `ReportParts` hold: a text,
/// or the named form of `report_parts.h`. Screens receive the numbers, so they stay as they are.
enum class InternalErrors {
    NoError = 0,      ///< the whole message
    PrepareRestart,   ///< file
    CompressionError, ///< `report::FileFault`, or the file
    FileAccessError,  ///< `report::FileFault`, or file or message; the number is an `errno`
    DateConvertError, ///< date and time as received
    WrongOdetteID,    ///< `report::UnknownId`
    WrongPassword,    ///< `report::WrongPassword`, or the partner
    WrongNumber,      ///< `report::WrongCaller`
    SenderOnlyError,  ///< partner
    PartnerDisabled,  ///< partner
    DoRestart,        ///< position in KB
    DoRestartRecords, ///< position in records
    InvalidRecordSize,
    PartnerIsSender,
    NoOutDir,
    NoInDir,        ///< `report::MissingFolder`
    EmptyFileError, ///< file
    EncryptionNotInitialized,
    FileNotFoundInSent, ///< virtual name
    FileParamsWrong,    ///< virtual name; the number is the OFTP answer reason
    EndNoError = 20,    ///< no error: marks the normal end of a transmission
    IncomingBlocked = 21,
    xERPSigNotVerified, ///< certificates; the number is a CMS error
    xERPSigIsValid,
    xERPSigContentsWrong,
    xERPFileHashError,   ///< file
    FileHasChanged,      ///< what has changed
    TimeoutError,        ///< message
    EERPStore,           ///< message
    CertExchange,        ///< message
    PDXInvalidSignature, ///< message
    UserDisconnect = 31,
    UserClose = 32,
    PDXError,           ///< message
    FileMoveError,      ///< `report::FileMove`; the number is an `errno`
    InvalidDestination, ///< destination
    ieLocalFileRenamed, ///< `report::Renamed`
    accountBlocked,
    LineThreadExcept, ///< message
    PartnerCertInvalid,
    AS2IDError,                  ///< message
    AS2DecryptionError,          ///< message
    noFreeChannelAvailable = 42, ///< partner
    DialLimitReached = 43,       ///< `report::DialLimit`
    AS2MICError,                 ///< message
    AS2MICValid,                 ///< message
    AS2FileSignatureValid,       ///< message
    AS2FileSignatureInvalid,     ///< message
    AS2RenameToRecevied,         ///< `report::Renamed`
};

} // namespace qx5
