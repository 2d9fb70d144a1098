/*
 * Words an internal error code, with the parts of its report, as one message for an operator. Word
 * picks the source: two codes have functions of their own, codes in kWordings have their pattern
 * filled, and what is left shows the report's text, a bare message or the name of the error class.
 * Each route yields a Message, a sentence with separate additions, and InternalErrorToString joins
 * these only at the end, so no route needs to know whether the result is wrapped.
 */
#include "common/errors/oftp_errors.h"

#include "common/errors/report_parts.h"
#include "common/errors/security_errors.h"
#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum InternalErrors;

/// What the number of a report means.
enum class Number { Nothing, SystemError, FileReason, SecurityError };

/// `pattern` takes what `FillingOf` reads from the report, one text for each "%s". Without a pattern the text is the
/// whole message; a text without a "%s" for it follows the sentence.
struct Wording {
    // Find returns the first row with this code, so a second row for the same code would have no
    // effect.
    InternalErrors code;
    // Holds at most two "%s", because Fill passes two texts. The table keeps the untranslated
    // text; it is translated when the message is built, so a change of language needs no new
    // table.
    const char* pattern;
    // Null adds nothing. Otherwise it is the last addition, after the text for the number.
    const char* advice = nullptr;
    // With Nothing the number of the report is ignored, whatever its value.
    Number number = Number::Nothing;
};

// A row here shows its sentence in every case, and the report's text is filled in or added behind
// it. Moved to kBareMessages, the same sentence would disappear as soon as the report had a text.
constexpr Wording kWordings[] = {
    {PrepareRestart, TrCommonNoop("The transfer of \"%s\" was interrupted and can be resumed later.")},
    {CompressionError, TrCommonNoop("Error reading or coding the data of \"%s\".")},
    {FileAccessError, TrCommonNoop("File access failed: %s"), nullptr, Number::SystemError},
    {DateConvertError, TrCommonNoop("The file's date and time \"%s\" are not valid."),
     TrCommonNoop("The current time is used.")},
    {WrongPassword, TrCommonNoop("Partner \"%s\" logged in with a wrong password.")},
    {WrongNumber, TrCommonNoop("Partner \"%s\" called from \"%s\", which is not allowed for this partner.")},
    {SenderOnlyError, TrCommonNoop("Partner \"%s\" called, but is set up for outgoing connections only.")},
    {PartnerDisabled, TrCommonNoop("Partner \"%s\" is disabled.")},
    {DoRestart, TrCommonNoop("The transfer is resumed at %s KB.")},
    {DoRestartRecords, TrCommonNoop("The transfer is resumed after record %s.")},
    {InvalidRecordSize, TrCommonNoop("The record size does not fit the file or its format.")},
    {PartnerIsSender, TrCommonNoop("The partner only sends in this session, so no files are sent to it.")},
    {NoOutDir, TrCommonNoop("The partner's outgoing folder is missing, so no files are sent.")},
    {NoInDir, TrCommonNoop("The incoming folder \"%s\" cannot be created: %s")},
    {EmptyFileError, TrCommonNoop("The file \"%s\" is empty and is not sent.")},
    {EncryptionNotInitialized, TrCommonNoop("The security functions are not set up for this session."),
     TrCommonNoop("Check the own certificates and the partner's.")},
    {FileNotFoundInSent, TrCommonNoop("A receipt arrived for \"%s\", which is not among the sent files.")},
    {FileParamsWrong, TrCommonNoop("The file \"%s\" was refused."), nullptr, Number::FileReason},
    {EndNoError, TrCommonNoop("Connection closed")},
    {IncomingBlocked, TrCommonNoop("An incoming call was refused because no channel is free.")},
    {xERPSigNotVerified, TrCommonNoop("The signature of the receipt could not be verified."), nullptr,
     Number::SecurityError},
    {xERPSigIsValid, TrCommonNoop("The signature of the receipt is valid.")},
    {xERPSigContentsWrong, TrCommonNoop("The signed data differ from the contents of the receipt.")},
    {xERPFileHashError, TrCommonNoop("The hash in the receipt does not match the sent file \"%s\"."),
     TrCommonNoop("A possible cause is a wrong cipher suite.")},
    {FileHasChanged, TrCommonNoop("The file has changed since it was prepared and is not sent: %s")},
    {TimeoutError, TrCommonNoop("Timeout: %s")},
    {EERPStore, TrCommonNoop("The receipt could not be stored: %s")},
    {CertExchange, TrCommonNoop("Automatic certificate exchange: %s")},
    {PDXInvalidSignature, TrCommonNoop("The signature of the received communication setup is not valid: %s")},
    {UserDisconnect, TrCommonNoop("The connection was ended by the user.")},
    {UserClose, TrCommonNoop("The connection was closed by the user or because the program stops.")},
    {PDXError, TrCommonNoop("The received communication setup could not be processed: %s")},
    {FileMoveError, TrCommonNoop("The file \"%s\" could not be moved to \"%s\"."), nullptr, Number::SystemError},
    {InvalidDestination, TrCommonNoop("A file for the unknown destination \"%s\" was refused.")},
    {ieLocalFileRenamed, TrCommonNoop("\"%s\" exists already, so the file is stored as \"%s\".")},
    {accountBlocked, TrCommonNoop("No files are sent to this partner until it has a valid certificate.")},
    {LineThreadExcept, TrCommonNoop("The transmission ended unexpectedly: %s")},
    {PartnerCertInvalid, TrCommonNoop("The partner's certificate is missing or not valid.")},
    {AS2DecryptionError, TrCommonNoop("The AS2 message could not be decrypted: %s")},
    {noFreeChannelAvailable, TrCommonNoop("No channel is free for partner \"%s\"."),
     TrCommonNoop("It is asked to retry later.")},
    {AS2FileSignatureInvalid, TrCommonNoop("The signature of the AS2 message is not valid.")},
    {AS2RenameToRecevied, TrCommonNoop("The received file \"%s\" is renamed to \"%s\".")},
};

/// The whole messages that stand in when the report has no text.
constexpr Wording kBareMessages[] = {
    {AS2IDError, TrCommonNoop("The AS2 sender or receiver ID is not known.")},
    {AS2MICError, TrCommonNoop("The MIC of the receipt is missing or does not match the sent message.")},
    {AS2MICValid, TrCommonNoop("Received MIC valid.")},
    {AS2FileSignatureValid, TrCommonNoop("The signature of the AS2 message is valid.")},
};

// Null means that the table has no row, which sends Word on to its next source. The pointer leads
// into the table itself, so the table must outlive it; both tables here are constants with static
// lifetime.
const Wording* Find(std::span<const Wording> table, InternalErrors code) {
    const auto found = std::ranges::find(table, code, &Wording::code);
    return found == table.end() ? nullptr : &*found;
}

/// The sentence, and what follows it.
struct Message {
    std::string sentence;
    // Each entry comes without a separator, as InternalErrorToString puts one in front of it.
    // Their order here is the order in which they are read.
    std::vector<std::string> additions;
};

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Stands apart from kWordings because the similar ID is optional, and a pattern cannot drop a
// whole sentence when its text is absent.
Message UnknownOdetteId(const ReportParts& parts) {
    const auto unknown = parts.As<report::UnknownId>();
    Message message{Format(TrCommon("The Odette ID %s is not known."), Quoted(unknown.received))};
    if (unknown.similar)
        message.additions.push_back(Format(TrCommon("The most similar ID is %s."), Quoted(*unknown.similar)));
    return message;
}

// The first item is the limit and the others are file names. From "5,a.dat,b.dat" come the
// sentence with 5 attempts and the addition "Files not sent: a.dat, b.dat"; from "5" comes the
// sentence alone.
Message DialLimit(const ReportParts& parts) {
    // Worded from the text as it came, which another engine may have sent: a limit of 0 is shown as 0, and "?"
    // stands only for none at all.
    std::vector<std::string> items = ParseCommaText(parts.Joined());
    // front() and erase() below need at least one item, so an empty text must get its placeholder
    // first.
    if (items.empty())
        items.emplace_back("?");
    Message message{Format(TrCommon("The job has used up its %s connection attempts."), items.front())};
    // The limit is already in the sentence; left in the list, it would be shown as the first file
    // not sent.
    items.erase(items.begin());
    if (!items.empty())
        message.additions.push_back(Format(TrCommon("Files not sent: %s"), JoinStrings(items, ", ")));
    return message;
}

/// What a pattern takes: the texts for its first and its second "%s", and a detail that follows the sentence.
struct Filling {
    std::string first;
    std::string second;
    // Fill skips it when it is empty.
    std::string detail;
};

// The order of the texts must follow the "%s" of the same code's pattern: FileMoveError names the
// file first and the folder second. A code that gets a new report type needs its case here, or its
// parts are simply joined.
Filling FillingOf(InternalErrors code, const ReportParts& parts) {
    switch (code) {
    case WrongPassword: return {parts.As<report::WrongPassword>().partner};
    case WrongNumber: {
        auto caller = parts.As<report::WrongCaller>();
        return {std::move(caller.partner), std::move(caller.address)};
    }
    case NoInDir: {
        auto missing = parts.As<report::MissingFolder>();
        return {std::move(missing.folder), std::move(missing.reason)};
    }
    case FileMoveError: {
        auto move = parts.As<report::FileMove>();
        return {std::move(move.file), std::move(move.folder), std::move(move.error)};
    }
    case ieLocalFileRenamed:
    case AS2RenameToRecevied: {
        auto renamed = parts.As<report::Renamed>();
        return {std::move(renamed.from), std::move(renamed.to)};
    }
    case CompressionError:
    case FileAccessError: {
        auto fault = parts.As<report::FileFault>();
        // The patterns of both codes have a single "%s", so the second text stays empty and the
        // error follows the sentence as a detail.
        return {std::move(fault.file), {}, std::move(fault.error)};
    }
    // Codes whose pattern has no "%s" come here too. Their joined text has no place in the
    // sentence, and Fill adds it behind.
    default: return {parts.Joined()};
    }
}

// The additions keep a fixed order: the report's text or the security error, the detail, the
// meaning of the number, the advice. FileParamsWrong with the text "a.dat" and number 13 gives the
// sentence that "a.dat" was refused, then "(Duplicate file)".
Message Fill(const Wording& wording, const ReportParts& parts, int number) {
    // Looks at the untranslated pattern, so a translation must keep each "%s"; if it lost one, the
    // text would appear neither in the sentence nor behind it.
    const bool takesText = std::string_view(wording.pattern).find("%s") != std::string_view::npos;
    Filling filling = FillingOf(wording.code, parts);
    Message message{Format(TrCommon(wording.pattern), filling.first, filling.second)};

    const std::string text = parts.Joined();
    // The report's text goes along with the number here, so the branch below must not add it
    // again. Without a positive number, the text itself follows the sentence.
    if (wording.number == Number::SecurityError && number > 0)
        message.additions.push_back(SecurityErrorToText(number, SecurityMode::DecryptOrVerify, text));
    else if (!takesText && !text.empty())
        message.additions.emplace_back(text);
    if (!filling.detail.empty())
        message.additions.push_back(std::move(filling.detail));
    if (wording.number == Number::SystemError && number > 0)
        message.additions.push_back(Format("(%s)", SysErrorMessage(number)));
    // The test for a positive number matters: for 0 FileError answers with a general sentence on a
    // failed transfer, which would only repeat the refusal.
    if (wording.number == Number::FileReason && number > 0)
        message.additions.push_back(Format("(%s)", FileError(number)));
    if (wording.advice)
        message.additions.push_back(TrCommon(wording.advice));
    return message;
}

// The order of the steps is the precedence. AS2MICValid has no row in kWordings, so with a text it
// shows just that text, and without one "Received MIC valid."
Message Word(ErrorClass errorClass, InternalErrors code, const ReportParts& parts, int number) {
    if (code == WrongOdetteID)
        return UnknownOdetteId(parts);
    if (code == DialLimitReached)
        return DialLimit(parts);
    if (const Wording* wording = Find(kWordings, code))
        return Fill(*wording, parts, number);
    if (std::string text = parts.Joined(); !text.empty())
        return {std::move(text)};
    const Wording* bare = Find(kBareMessages, code);
    // The last resort is the name of the class, such as "Warning", so a code that no table knows
    // still gives a message that is not empty.
    return {bare ? TrCommon(bare->pattern) : ErrorClassToText(errorClass)};
}

} // namespace

// A class other than Hint and Warning reads as an error, so a value added to the enum gets the
// gravest word until it has its own case.
std::string ErrorClassToText(ErrorClass errorClass) {
    switch (errorClass) {
    case ErrorClass::Hint: return TrCommon("Hint");
    case ErrorClass::Warning: return TrCommon("Warning");
    default: return TrCommon("Error");
    }
}

std::string InternalErrorToString(ErrorClass errorClass, InternalErrors code, const ReportParts& parts, bool wrap,
                                  int number) {
    Message message = Word(errorClass, code, parts, number);
    // The separator goes in front of each addition, so a message without additions ends with its
    // sentence. With `wrap` the advice of DateConvertError stands on a line of its own, otherwise
    // it follows after a space.
    for (const std::string& addition : message.additions)
        message.sentence += (wrap ? "\r\n" : " ") + addition;
    return message.sentence;
}

} // namespace qx5
