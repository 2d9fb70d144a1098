/*
 * Translates OFTP 2 usage codes and cipher suites between enum values, display texts, setup file
 * words and algorithms. The enum values index two tables, so the rows must keep the order of the
 * enums. For a value outside the suite table, some functions throw, while the parser of a single
 * number and the algorithm lookups fall back on suite 1.
 */
#include "common/transfer/oftp2_values.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <array>

namespace qx5 {
namespace {

// The untranslated word is both the key for the display name and the literal text in setup files,
// so rewording an entry also changes what those files hold.
constexpr std::array kUsageWords{TrCommonNoop("forbidden"), TrCommonNoop("optional"), TrCommonNoop("preferred"),
                                 TrCommonNoop("required"), TrCommonNoop("undefined")};

struct Suite {
    const char* description;
    CipherAlgorithm cipher;
    HashAlgorithm hash;
};

constexpr Suite kSuites[] = {
    {"Unkown", CipherAlgorithm::TripleDes, HashAlgorithm::Sha1},
    {"RSA-3DES-SHA1", CipherAlgorithm::TripleDes, HashAlgorithm::Sha1},
    {"RSA-AES256-SHA1", CipherAlgorithm::Aes256, HashAlgorithm::Sha1},
    {"RSA-3DES-SHA256", CipherAlgorithm::TripleDes, HashAlgorithm::Sha256},
    {"RSA-AES256-SHA256", CipherAlgorithm::Aes256, HashAlgorithm::Sha256},
    {"RSA-3DES-SHA512", CipherAlgorithm::TripleDes, HashAlgorithm::Sha512},
    {"RSA-AES256-SHA512", CipherAlgorithm::Aes256, HashAlgorithm::Sha512},
    {"RSA-AES256-SHA3-512", CipherAlgorithm::Aes256, HashAlgorithm::Sha3_512},
};
constexpr int kSuiteCount = std::size(kSuites);

bool IsSuite(int number) {
    return number >= 0 && number < kSuiteCount;
}

// Only a number outside the table falls back to row 1. `ocsUnknown` is inside and takes row 0,
// which names the same algorithms.
const Suite& SuiteOrFirst(TOFTP2CipherSuite suite) {
    return kSuites[IsSuite(static_cast<int>(suite)) ? static_cast<int>(suite) : 1];
}

EConvertError IllegalSuite() {
    return EConvertError("Illegal chiper suite value");
}

} // namespace

std::string OFTPUsageToString(TOFTPUsageCode usage) {
    // A negative value turns into a huge unsigned one, so the single comparison below covers both
    // ends.
    const auto index = static_cast<std::size_t>(usage);
    return index < kUsageWords.size() ? TrCommon(kUsageWords[index]) : "<unknown>";
}

std::string OFTPUsageToXMLStr(TOFTPUsageCode usage) {
    // `ouUndefined` has a word in the table but is refused here, as it may not appear in XML.
    if (usage < TOFTPUsageCode::ouForbidden || usage > TOFTPUsageCode::ouRequired)
        throw EConvertError(
            Format("\"%s\" is not a valid OFTP2 feature usage for XML usage.", OFTPUsageToString(usage)));
    return kUsageWords[static_cast<std::size_t>(usage)];
}

TOFTPUsageCode XMLStrToOFTP2Usage(std::string_view text) {
    using enum TOFTPUsageCode;
    // The match is exact, including case. `ouUndefined` is left out because `OFTPUsageToXMLStr`
    // would throw its own error for it.
    for (const TOFTPUsageCode usage : {ouForbidden, ouOptional, ouPreferred, ouRequired})
        if (text == OFTPUsageToXMLStr(usage))
            return usage;
    throw EConvertError(Format("\"%s\" is not a valid OFTP2 feature usage value.", text));
}

std::string OFTP2CipherToString(TOFTP2CipherSuite suite) {
    // `IsSuite` accepts 0, so `ocsUnknown` needs a test of its own.
    if (suite == TOFTP2CipherSuite::ocsUnknown || !IsSuite(static_cast<int>(suite)))
        throw IllegalSuite();
    return Format("%02d", suite);
}

TOFTP2CipherSuite StringToOFTP2Chiper(std::string_view text) {
    // " 02 " gives suite 2, "abc" and "9" give suite 1, and "0" gives `ocsUnknown`.
    const int number = StrToIntDef(Trim(text), 1);
    return static_cast<TOFTP2CipherSuite>(IsSuite(number) ? number : 1);
}

TOFTP2CipherSuites StringToOFTP2Ciphers(std::string_view commaList, bool allWhenEmpty) {
    const std::vector<std::string> items = ParseCommaText(commaList);
    // With eight rows this is 255, one bit for each row, including row 0.
    if (items.empty() && allWhenEmpty)
        return TOFTP2CipherSuites::FromBits((1U << kSuiteCount) - 1);
    TOFTP2CipherSuites suites;
    // "2,x,9" yields suites 2 and 0: "x" reads as 0, which is in the table, and 9 is dropped.
    for (const std::string& item : items)
        if (const int number = StrToIntDef(item, 0); IsSuite(number))
            suites.Insert(static_cast<TOFTP2CipherSuite>(number));
    return suites;
}

std::string OFTP2ChiperDescription(TOFTP2CipherSuite suite) {
    if (!IsSuite(static_cast<int>(suite)))
        throw IllegalSuite();
    return SuiteOrFirst(suite).description;
}

std::string OFTP2ChiperDescriptionToValStr(std::string_view description) {
    // The search starts at 1 because `OFTP2CipherToString` throws for 0.
    for (int number = 1; number < kSuiteCount; ++number)
        if (description == kSuites[number].description)
            return OFTP2CipherToString(static_cast<TOFTP2CipherSuite>(number));
    return {};
}

CipherAlgorithm OFTP2CipherToSBCrypt(TOFTP2CipherSuite suite) {
    return SuiteOrFirst(suite).cipher;
}

HashAlgorithm OFTP2CipherToSBHash(TOFTP2CipherSuite suite) {
    return SuiteOrFirst(suite).hash;
}

} // namespace qx5
