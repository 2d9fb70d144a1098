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
    return InternalErrorToString(ErrorClass::Error, code, ReportParts::Of(text), false, number);
}

TEST(ErrorTexts, EveryCodeHasItsOwnTextWithOrWithoutParts) {
    const auto finished = Not(AnyOf(IsEmpty(), HasSubstr("%"), HasSubstr("[")));
    for (int code = 1; code <= static_cast<int>(AS2RenameToRecevied); ++code) {
        EXPECT_THAT(Worded(InternalErrors{code}, ""), AllOf(finished, Ne("Error"))) << code;
        EXPECT_THAT(Worded(InternalErrors{code}, "one|two", 2), AllOf(finished, HasSubstr("one"))) << code;
    }
    for (int reason = 0; reason <= static_cast<int>(AbortReason::authentNotExpected); ++reason)
        EXPECT_THAT(OFTPErrorToString(AbortReason{reason}, 1, ReportParts{"", ""}),
                    AllOf(finished, Not(HasSubstr("|")), Not(HasSubstr("Unspecified"))))
            << reason;
    for (int code = 8193; code <= 8225; ++code)
        EXPECT_THAT(SecurityErrorToText(code, SecurityMode::DecryptOrVerify), Not(HasSubstr("Unknown"))) << code;
}

TEST(ErrorTexts, FillInTheirParts) {
    const std::pair<std::string, const char*> cases[] = {
        {Worded(NoError, "100% a|b"), "100% a|b"},
        {Worded(WrongPassword, "ACME|"), "Partner \"ACME\" logged in with a wrong password."},
        {Worded(WrongOdetteID, "\"O1\"||\"O2\""), "The Odette ID \"O1\" is not known. The most similar ID is \"O2\"."},
        {Worded(FileMoveError, "a|/out/sent", EACCES),
         "The file \"a\" could not be moved to \"/out/sent\". (Permission denied)"},
        // Parts handed over as they are keep their bars; a text of one part is never taken apart.
        {InternalErrorToString(ErrorClass::Error, FileMoveError, ReportParts{"a|b", "/out/sent"}),
         "The file \"a|b\" could not be moved to \"/out/sent\"."},
        {InternalErrorToString(ErrorClass::Error, WrongPassword, "ACME|X"),
         "Partner \"ACME|X\" logged in with a wrong password."},
        {OFTPErrorToString(AbortReason::falseSSIDParams_WrongProt, 0, ReportParts{"2.0", "1.3"}),
         "OFTP error: The partner requires OFTP version 2.0, but version 1.3 is set for it."},
        {InternalErrorToString(ErrorClass::Error, DialLimitReached, "3,a,\"b c\"", true),
         "The job has used up its 3 connection attempts.\r\nFiles not sent: a, b c"},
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
    EXPECT_THAT(SecurityErrorToText(8194, SecurityMode::DecryptOrVerify, "CN=x"), EndsWith("sign the data:\r\nCN=x"));
}

TEST(ReportParts, TravelJoinedAndComeApartAgain) {
    struct Case {
        std::string_view text;
        std::size_t count;
        std::string_view first;
        std::string_view rest; ///< all after the first bar
    };
    for (const Case& c :
         {Case{"", 1, "", ""}, Case{"a", 1, "a", ""}, Case{"a|", 2, "a", ""}, Case{"|b", 2, "", "b"},
          Case{"\"O1\"||\"O2\"", 3, "\"O1\"", "|\"O2\""}, Case{"f|/out/sent|denied", 3, "f", "/out/sent|denied"}}) {
        const ReportParts parts = ReportParts::Of(c.text);
        EXPECT_EQ(parts.Count(), c.count) << c.text;
        EXPECT_EQ(parts.At(0), c.first) << c.text;
        EXPECT_EQ(parts.From(1), c.rest) << c.text;
        EXPECT_EQ(parts.Joined(), c.text);
        EXPECT_EQ(parts.At(c.count), "") << "beyond the last";
    }
    EXPECT_EQ((ReportParts{"f", "/out/sent", "denied"}.Joined()), "f|/out/sent|denied");
}

TEST(Oftp2Values, ReadLenientlyAndWriteStrictly) {
    using enum TOFTP2CipherSuite;
    EXPECT_EQ(StringToOFTP2Chiper(" 07 "), ocsAES_SHA3_512);
    EXPECT_EQ(StringToOFTP2Chiper("8"), ocs3DES_SHA1);
    EXPECT_EQ(StringToOFTP2Ciphers("02,x,99,-1", true), (TOFTP2CipherSuites{ocsUnknown, ocsAES_SHA1}));
    EXPECT_EQ(StringToOFTP2Ciphers("", true).Bits(), 0xFFU);
    EXPECT_EQ(OFTP2ChiperDescriptionToValStr(OFTP2ChiperDescription(ocsAES_SHA256)), "04");
    EXPECT_THROW(OFTP2CipherToString(ocsUnknown), EConvertError);
    EXPECT_EQ(OFTP2CipherToSBCrypt(TOFTP2CipherSuite{99}), CipherAlgorithm::TripleDes);
    EXPECT_EQ(XMLStrToOFTP2Usage("preferred"), TOFTPUsageCode::ouPreferred);
    EXPECT_THROW(XMLStrToOFTP2Usage("undefined"), EConvertError);
}

} // namespace
} // namespace qx5
