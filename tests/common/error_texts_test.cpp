/*
 * Pins the texts that users see for internal, OFTP, security and network errors. The details of an
 * error arrive either as named forms or as one string joined by bars, and both ways must lead to
 * complete sentences. Forms must also survive the trip into a string and back, since that string
 * is what travels to other screens. The last test covers the reading and writing of OFTP2 cipher
 * and usage values.
 */
#include "common/errors/network_errors.h"
#include "common/errors/oftp_errors.h"
#include "common/errors/report_parts.h"
#include "common/errors/security_errors.h"
#include "common/transfer/oftp2_values.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using namespace testing;
using enum InternalErrors;

/// Worded from a text as it arrives from a remote engine, its parts joined.
std::string Worded(InternalErrors code, std::string_view text, int number = 0) {
    // Going through `ReportParts::Of` makes bars separate the parts. A plain string handed to
    // InternalErrorToString counts as one part and keeps its bars.
    return InternalErrorToString(ErrorClass::Error, code, ReportParts::Of(text), false, number);
}

TEST(ErrorTexts, EveryCodeHasItsOwnTextWithOrWithoutParts) {
    // A text that still shows a % or a [ counts as unfinished, so the wordings checked with this
    // matcher cannot use these signs themselves.
    const auto finished = Not(AnyOf(IsEmpty(), HasSubstr("%"), HasSubstr("[")));
    // The bound has to name the highest code, as one numbered above it would go untested. A bare
    // "Error" does not count as a code's own text.
    for (int code = 1; code <= static_cast<int>(AS2RenameToRecevied); ++code) {
        EXPECT_THAT(Worded(InternalErrors{code}, ""), AllOf(finished, Ne("Error"))) << code;
        // With parts given, each text has to show at least the first of them.
        EXPECT_THAT(Worded(InternalErrors{code}, "one|two", 2), AllOf(finished, HasSubstr("one"))) << code;
    }
    for (int reason = 0; reason <= static_cast<int>(AbortReason::authentNotExpected); ++reason)
        EXPECT_THAT(OFTPErrorToString(AbortReason{reason}, 1, ReportParts{}),
                    AllOf(finished, Not(HasSubstr("|")), Not(HasSubstr("Unspecified"))))
            << reason;
    // A code without a text gives something like "Unknown error (1).", so the word "Unknown"
    // reveals a gap in the range.
    for (int code = 8193; code <= 8225; ++code)
        EXPECT_THAT(SecurityErrorToText(code, SecurityMode::DecryptOrVerify), Not(HasSubstr("Unknown"))) << code;
}

TEST(ErrorTexts, FillInTheirParts) {
    // NoError returns its text untouched, percent sign and bar included. An error number adds the
    // system's wording in brackets, as EACCES does. The dial limit reads a comma list: "3,a,\"b
    // c\"" is 3 attempts and the files a and b c. At the end of a session, reason 99 shows the
    // text sent along, 4 ignores it, and the unknown 42 is padded to 042.
    const std::pair<std::string, const char*> cases[] = {
        {Worded(NoError, "100% a|b"), "100% a|b"},
        {Worded(WrongPassword, "ACME|"), "Partner \"ACME\" logged in with a wrong password."},
        {Worded(WrongOdetteID, "\"O1\"||\"O2\""), "The Odette ID \"O1\" is not known. The most similar ID is \"O2\"."},
        {Worded(FileMoveError, "a|/out/sent", EACCES),
         "The file \"a\" could not be moved to \"/out/sent\". (Permission denied)"},
        // Parts handed over as they are keep their bars; a text of one part is never taken apart.
        {InternalErrorToString(ErrorClass::Error, FileMoveError,
                               report::FileMove{.file = "a|b", .folder = "/out/sent"}),
         "The file \"a|b\" could not be moved to \"/out/sent\"."},
        {InternalErrorToString(ErrorClass::Error, WrongPassword, "ACME|X"),
         "Partner \"ACME|X\" logged in with a wrong password."},
        {OFTPErrorToString(AbortReason::falseSSIDParams_WrongProt, 0, report::Versions{.theirs = "2.0", .own = "1.3"}),
         "OFTP error: The partner requires OFTP version 2.0, but version 1.3 is set for it."},
        {InternalErrorToString(ErrorClass::Error, DialLimitReached, "3,a,\"b c\"", true),
         "The job has used up its 3 connection attempts.\r\nFiles not sent: a, b c"},
        // A dial limit of 0 can be set; only a text without any limit has none to show.
        {InternalErrorToString(ErrorClass::Error, DialLimitReached, report::DialLimit{.attempts = 0}, true),
         "The job has used up its 0 connection attempts."},
        {InternalErrorToString(ErrorClass::Error, DialLimitReached, "", true),
         "The job has used up its ? connection attempts."},
        {OFTPEndOfSession(99, "Closed"), "Closed (Unspecified reason)"},
        {OFTPEndOfSession(4, "ignored"), "Invalid password"},
        {OFTPEndOfSession(42), "Unknown OFTP error number 042"},
        {OFTPErrorToString(AbortReason::releaseInd, 3), "OFTP error: SSID unknown"},
        {FileError(2, "no route", "O9"), "Invalid destination \"O9\" (no route)"},
        {SecurityErrorToText(7689, SecurityMode::DecryptOrVerify), "PKCS7_ERROR_INVALID_RECIPIENT_INFOS"},
        {SecurityErrorToText(1, SecurityMode::EncryptOrSign, "why"), "Unknown error (1).: why"},
        {TLSErrorToText(528388, false), "Received TLS certificate is expired."},
        {TCPIPErrorToString(10048, 1),
         "Port 1 is already in use. Make sure no other program is listening on that port."},
        {HTTPResponseToString(404), "404 - Not found"},
        {HTTPResponseToString(200), "200"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
    // Here the detail starts on a new line after the colon, while the unknown code 1 above keeps
    // it on the same line. Only the end is compared.
    EXPECT_THAT(SecurityErrorToText(8194, SecurityMode::DecryptOrVerify, "CN=x"), EndsWith("sign the data:\r\nCN=x"));
}

TEST(ErrorTexts, TheNamedFormsTravelAsScreensReadThemAndComeBackWhole) {
    using report::DialLimit, report::FileMove, report::UnknownId, report::WrongPassword;
    // Remote screens of any version read these texts.
    const std::pair<ReportParts, const char*> travelling[] = {
        {WrongPassword{"ACME", false}, "ACME"},
        {WrongPassword{"ACME", true}, "ACME|"},
        {UnknownId{"O1", "O2"}, "\"O1\"||\"O2\""},
        {UnknownId{"O1", std::nullopt}, "\"O1\"||\"\""},
        {FileMove{"f", "/out/sent", "denied"}, "f|/out/sent|denied"},
        {FileMove{"f", "/out/sent"}, "f|/out/sent"},
        {DialLimit{3, {"ORDERS,/out/a", "b c"}}, "3,\"ORDERS,/out/a\",\"b c\""},
        {report::OtherId{.received = "O1", .expected = "O2"}, "O1|O2"},
        {std::string("a|b"), "a|b"},
    };
    // `Of` is not told which form a string came from, yet joining it again must give the same
    // characters. A trailing bar is all that marks a shared ID, a missing similar ID travels as
    // empty quotes, and a file name with a comma or a blank is quoted so that the list can be
    // split again.
    for (const auto& [parts, joined] : travelling) {
        EXPECT_EQ(parts.Joined(), joined);
        EXPECT_EQ(ReportParts::Of(joined).Joined(), joined);
    }

    // What a form held comes back from its text, also that no ID is similar or that partners share one.
    const auto unknown = ReportParts::Of("\"O1\"||\"\"").As<UnknownId>();
    EXPECT_EQ(unknown.received, "O1");
    // The empty quotes come back as no value, not as an ID that is an empty string.
    EXPECT_EQ(unknown.similar, std::nullopt);
    EXPECT_EQ(ReportParts::Of("\"O1\"||\"O2\"").As<UnknownId>().similar, "O2");
    EXPECT_TRUE(ReportParts::Of("ACME|").As<WrongPassword>().sharedId);
    // The form is handed over without being turned into a string, so the bar in the name is not
    // mistaken for the mark of a shared ID.
    EXPECT_FALSE(ReportParts(WrongPassword{"ACME|X", false}).As<WrongPassword>().sharedId);
    const auto limit = ReportParts(DialLimit{3, {"ORDERS,/out/a"}}).As<DialLimit>();
    EXPECT_EQ(limit.attempts, 3);
    // The comma belongs to the name, so the list must still have one entry and not two.
    EXPECT_EQ(limit.files, std::vector<std::string>{"ORDERS,/out/a"});
    // The last field keeps the bars of its own.
    EXPECT_EQ(ReportParts::Of("f|/out/sent|denied|again").As<FileMove>().error, "denied|again");
    // An empty text reads as 0 attempts here, although its message shows a question mark; the
    // message must tell a missing limit from one of 0.
    EXPECT_EQ(ReportParts::Of("").As<DialLimit>().attempts, 0);
}

TEST(ErrorTexts, AFileAndWhatWentWrongWithItStandApart) {
    // A file's error once showed inside its name or folder, joined by a bar.
    const std::pair<std::string, const char*> cases[] = {
        {InternalErrorToString(ErrorClass::Error, CompressionError,
                               report::FileFault{.file = "order.edi", .error = "[local] Compression error: bad data"}),
         "Error reading or coding the data of \"order.edi\". [local] Compression error: bad data"},
        {InternalErrorToString(ErrorClass::Error, FileAccessError,
                               report::FileFault{.file = "order.edi", .error = "[local] The file cannot be read"}),
         "File access failed: order.edi [local] The file cannot be read"},
        {InternalErrorToString(ErrorClass::Error, FileMoveError,
                               report::FileMove{.file = "a", .folder = "/out/backup", .error = "Denied"}),
         "The file \"a\" could not be moved to \"/out/backup\". Denied"},
        {InternalErrorToString(ErrorClass::Error, FileAccessError, "/in/a", false, ENOENT),
         "File access failed: /in/a (No such file or directory)"},
    };
    // The whole text is compared, so a bar between name and error would fail. In the last case the
    // plain string is the file's name, and ENOENT supplies the reason in brackets.
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST(Oftp2Values, ReadLenientlyAndWriteStrictly) {
    using enum TOFTP2CipherSuite;
    // Blanks around the number and a missing or additional leading zero make no difference.
    EXPECT_EQ(StringToOFTP2Chiper(" 07 "), ocsAES_SHA3_512);
    EXPECT_EQ(StringToOFTP2Chiper("8"), ocs3DES_SHA1);
    // Only 02 is a usable entry; x, 99 and -1 add no more than a single ocsUnknown to the set.
    EXPECT_EQ(StringToOFTP2Ciphers("02,x,99,-1", true), (TOFTP2CipherSuites{ocsUnknown, ocsAES_SHA1}));
    // With `true`, an empty list does not mean an empty set: the lowest eight bits are all on.
    EXPECT_EQ(StringToOFTP2Ciphers("", true).Bits(), 0xFFU);
    EXPECT_EQ(OFTP2ChiperDescriptionToValStr(OFTP2ChiperDescription(ocsAES_SHA256)), "04");
    // An unknown cipher may be read but never written as text. The conversion to an algorithm does
    // not throw: it falls back to TripleDes for a value out of range.
    EXPECT_THROW(OFTP2CipherToString(ocsUnknown), EConvertError);
    EXPECT_EQ(OFTP2CipherToSBCrypt(TOFTP2CipherSuite{99}), CipherAlgorithm::TripleDes);
    EXPECT_EQ(XMLStrToOFTP2Usage("preferred"), TOFTPUsageCode::ouPreferred);
    EXPECT_THROW(XMLStrToOFTP2Usage("undefined"), EConvertError);
}

} // namespace
} // namespace qx5
