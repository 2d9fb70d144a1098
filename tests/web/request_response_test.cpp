/*
 * Tests how a request's parameters are decoded, matched to an action and filtered before a module
 * sees them. An action declares its identifiers and parameters; FilterActionParameters then works
 * on the TRequestResponse in place and leaves the declared values, decoded and checked. A rejected
 * value ends the request with a 400 unless the action has an exception handler, which gets the
 * list of rejected parameters instead. The last test covers the alerts collected in the response's
 * XML.
 */
#include "web/request_response.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using enum TParameterContentType;

TEST(RequestParameters, UrlDecodingTakesTwoHexDigitsAndDropsABrokenEscape) {
    // A broken escape loses its percent sign and up to two characters after it: "a%zzb" becomes
    // "ab" and "100%" becomes "100". A plus sign stays, and %e4 gives the bare byte without any
    // conversion.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"%41%42", "AB"}, {"%4", ""}, {"x+y", "x+y"}, {"a%zzb", "ab"}, {"100%", "100"}, {"%e4", "\xe4"},
    };
    for (const auto& [raw, decoded] : cases)
        EXPECT_EQ(UrlDecode(raw), decoded) << raw;
}

TEST(RequestParameters, AnActionMatchesByPrefixAndAOneCharacterIdOnlyItself) {
    const TActionDescriptor index({"/index.html", "/"}, THandlerType::htTEMPLATE, {});
    // "/index.htmlx" matches because it begins with "/index.html". If "/" matched by prefix too,
    // it would take every path, and "/x" below would pass.
    for (const std::string_view query : {"/", "/index.html", "/index.htmlx"})
        EXPECT_TRUE(index.HasID(query)) << query;
    EXPECT_FALSE(index.HasID("/x"));
    EXPECT_FALSE(index.HasID(""));
    const TActionDescriptor list({"/LIST"}, THandlerType::htXML, {});
    // Upper and lower case are equal here, but the query must be at least as long as the
    // identifier.
    EXPECT_TRUE(list.HasID("/listall"));
    EXPECT_FALSE(list.HasID("/lis"));
}

struct FilterCase {
    TParameterContentType kind;
    int maxLength;
    std::string raw;
    std::optional<std::string> passed; ///< none: refused with this error
    std::string error = {};
};

TEST(RequestParameters, TheFilterKeepsDeclaredValuesDecodedAndTested) {
    // The length is that of the decoded text in characters: "%C3%A4%C3%B6" has 12 signs and
    // decodes to 4 bytes, yet passes a limit of 2. A limit of 0 sets none. The kind
    // pd_ALL_NoESCFltr leaves "%41" undecoded.
    const FilterCase cases[] = {
        {pd_NUM, 10, "12", "12"},
        {pd_NUM, 10, "12a", std::nullopt, "Parameter p contains illegal characters."},
        {pd_NUM, 10, "", ""},
        {pd_ALL, 10, "%4", ""},
        {pd_ALL, 10, "abcdefghijk", std::nullopt, "Parameter p is too long."},
        {pd_ALL, 2, "%C3%A4%C3%B6", "\xc3\xa4\xc3\xb6"}, // two characters of the 8-bit code page
        {pd_ALPHA, 0, "Gr%FC%DFe x",
         "Gr\xc3\xbc\xc3\x9f"
         "e x"}, // 8-bit bytes are read as such
        {pd_ALPHA, 0, "a%E2%82%ACb", std::nullopt, "Parameter p contains illegal characters."}, // a euro sign
        {pd_PASSWD, 50, "p%20w%21%22%5C", "p w!\"\\"},
        {pd_ALPHANUM, 12, "O0013%3B", std::nullopt, "Parameter p contains illegal characters."},
        {pd_NOTALLOWED, 0, "x", std::nullopt, "Parameter p contains illegal characters."},
        {pd_ALL_NoESCFltr, 0, "%41", "%41"},
    };
    for (const FilterCase& test : cases) {
        TActionDescriptor action({"/a"}, THandlerType::htXML, {});
        action.AddParameter("p", test.kind, test.maxLength);
        TRequestResponse rr;
        // Sent as "P" and declared as "p": the names match regardless of case.
        rr.Params().Add("P", test.raw);
        rr.Params().Add("undeclared", "1");
        if (!test.passed) {
            try {
                action.FilterActionParameters(rr);
                ADD_FAILURE() << test.raw << " passed";
            } catch (const EODHTTPException& error) {
                EXPECT_EQ(error.ResponseNo(), 400);
                EXPECT_STREQ(error.what(), test.error.c_str()) << test.raw;
            }
            continue;
        }
        action.FilterActionParameters(rr);
        EXPECT_EQ(rr.Param("p"), *test.passed) << test.raw;
        // The undeclared parameter is gone in each case. A value that is empty after decoding,
        // such as "%4", leaves no line either.
        EXPECT_EQ(rr.Params().Lines().size(), test.passed->empty() ? 0U : 1U) << test.raw;
    }
}

TEST(RequestParameters, AnExceptionHandlerHearsOfEachRejectedParameterOnce) {
    std::vector<std::string> rejected;
    TActionDescriptor action({"/a"}, THandlerType::htXML, {},
                             [&](const std::vector<TActionParameter>& parameters, TRequestResponse&) {
                                 for (const TActionParameter& parameter : parameters)
                                     rejected.push_back(parameter.name);
                             });
    action.AddParameter("long", pd_ALL, 3).AddParameter("num", pd_NUM, 0).AddParameter("ok", pd_ALL, 0);
    TRequestResponse rr;
    rr.Params().Add("long", "abcd");
    rr.Params().Add("num", "x");
    rr.Params().Add("ok", "fine");
    // With a handler the call returns normally. The rejected values are removed, so "long" reads
    // as empty afterwards, while "ok" is kept.
    action.FilterActionParameters(rr);
    EXPECT_EQ(rejected, (std::vector<std::string>{"long", "num"}));
    EXPECT_EQ(rr.Param("ok"), "fine");
    EXPECT_EQ(rr.Param("long"), "");
}

TEST(RequestParameters, AlertsGatherUnderOneElement) {
    TRequestResponse rr;
    rr.AddAlert(TAlertType::atWarning, "one");
    rr.AddAlert(TAlertType::atWarning, "two");
    const std::vector<XmlNode> alerts = rr.XMLData().SelectNodes("/qx5/alerts/alert[@type='warning']");
    EXPECT_EQ(alerts.size(), 2U);
    EXPECT_EQ(rr.XMLData().SelectNodes("/qx5/alerts").size(), 1U);
}

} // namespace
} // namespace qx5
