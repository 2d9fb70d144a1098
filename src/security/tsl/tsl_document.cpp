/*
 * Parses a trust list and decides whether it can be used. One checker object goes through form,
 * dates and signature in that order and records its findings in a single result document. A failed
 * step overwrites the result and logs instead of throwing, and caught exceptions are turned into a
 * result as well. Certificates are copied out only when the result is still usable at the end.
 */
#include "security/tsl/tsl_document.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/pki/xml_signature.h"
#include "platform/xml/xml_parse_error.h"
#include "security/validation/cert_texts.h"

namespace qx5 {
namespace {

using enum TProcessTSLResult;

constexpr std::string_view kNamespace = "http://uri.etsi.org/02231/v2#";
constexpr std::chrono::days kGrace(14);

// Absolute paths only: the Signature element is not signed, and anybody may put more into it.
constexpr std::string_view kSchemePath = "/tsl:TrustServiceStatusList/tsl:SchemeInformation";
constexpr std::string_view kCertificatesPath =
    "/tsl:TrustServiceStatusList/tsl:TrustServiceProviderList/tsl:TrustServiceProvider/tsl:TSPServices/tsl:TSPService/"
    "tsl:ServiceInformation/tsl:ServiceDigitalIdentity/tsl:DigitalId/tsl:X509Certificate";

/// An XML date-time, which is UTC unless it names an offset, as local time.
std::optional<DateTime> ParseXmlTime(const std::string& text) {
    constexpr std::size_t kSize = 19;
    std::optional<DateTime> time = text.size() < kSize ? std::nullopt : StrToDateTimeFmt("YYYY-MM-DD hh:mm:ss", text);
    if (!time)
        return std::nullopt;
    // The search starts after the 19 characters of date and time, so that the hyphens of the date
    // are not taken for an offset. "12:00:00+02:00" is two hours ahead of UTC, so two hours are
    // subtracted: 10:00 UTC.
    if (const std::size_t sign = text.find_first_of("+-", kSize); sign != text.npos) {
        const std::optional<DateTime> offset = StrToDateTimeFmt("hh:mm", text.substr(sign + 1));
        if (!offset)
            return std::nullopt;
        *time += text[sign] == '+' ? -offset->TimeOfDay() : offset->TimeOfDay();
    }
    return DateTime::FromSystem(time->ToSystemUtc());
}

// Serves for one list only, since `found_` gathers state during `Run`.
class ListCheck {
public:
    ListCheck(const ITrustListChecks& database, bool noErrors) : database_(database), noErrors_(noErrors) {}

    TSLDocument Run(BytesView data, std::string_view fileName) {
        try {
            // Blanks are part of what was signed; without them the digest would not match.
            XmlDocument document = XmlDocument::Parse(data, {.keepBlanks = true});
            document.SetXPathNamespace("tsl", kNamespace);
            Check(document, fileName);
        } catch (const EXmlParseError& error) {
            Fail(prNoXML, error.Describe(Tr("TSL parse error in line %d at %d: %s (%s)"), data));
        } catch (const std::exception& error) {
            // Once the dates have passed, the result is already a success, so an exception in a
            // later step must replace it; otherwise an unverified list would count as usable.
            Fail(found_.IsUsable() ? prSigError : found_.result,
                 Format(Tr("TSL processing error: [%s] %s"), GradeTag(error), error.what()));
        }
        return found_;
    }

private:
    void Check(XmlDocument& document, std::string_view fileName) {
        const XmlNode scheme = document.SelectNode(kSchemePath);
        if (!scheme)
            return Fail(prNoTSL, Format(Tr("Missing SchemeInformation in %s."), fileName));
        CheckDates(scheme);
        // A zero date means that the dates could not be read or NextUpdate is missing, and the
        // result already says so. An expired list still has its signature checked.
        if (!found_.nextUpdate.IsZero())
            CheckSignature(document);
        if (found_.IsUsable())
            for (const XmlNode element : document.SelectNodes(kCertificatesPath))
                found_.certificates.push_back(element.Text());
    }

    void CheckDates(XmlNode scheme) {
        const std::string issued = Trim(scheme.SelectNode("tsl:ListIssueDateTime").Text());
        found_.issueDate = ParseXmlTime(issued).value_or(DateTime());
        if (found_.issueDate.IsZero())
            return Fail(prUnknownError, Format(Tr("Error processing ListIssueDateTime \"%s\"."), issued));

        const std::string next = Trim(scheme.SelectNode("tsl:NextUpdate/tsl:dateTime").Text());
        if (next.empty()) {
            found_.result = prExpired;
            return SysWatch().Warning(Tr("TSL expired. NextUpdate is NULL"));
        }
        found_.nextUpdate = ParseXmlTime(next).value_or(DateTime());
        if (found_.nextUpdate.IsZero())
            return Fail(prUnknownError, Format(Tr("Error processing NextUpdate \"%s\"."), next));
        // Whole days are compared: 14 days and 23 hours late counts as 14 and is still usable, 15
        // days is not.
        if (Now() < found_.nextUpdate)
            found_.result = prSuccess;
        else
            found_.result = std::chrono::floor<std::chrono::days>(Now() - found_.nextUpdate) <= kGrace
                                ? prSuccessExpired
                                : prExpired;
    }

    void CheckSignature(XmlDocument& document) {
        const XmlSignatureCheck signature = CheckEnvelopedSignature(document);
        if (!signature.signer)
            return Fail(prSigError, Tr("Signature of TSL could not be verified."));
        // Stored before the checks below, so a rejected list still names its signer.
        found_.signer = signature.signer;
        // The signer is judged at the time of issue, not now; the certificates that the signature
        // carries are passed only as intermediates.
        const ValidationOptions atIssue{.moment = found_.issueDate.ToSystem(), .intermediates = signature.carried};
        if (!database_.ValidateTrusted(*signature.signer, atIssue).IsValid())
            return Fail(prSigError, Tr("TSL signing certificate invalid!") + " " + CertToString(signature.signer));
        if (signature.result != XmlSignatureCheck::Result::Valid)
            Fail(prSigError, Tr("TSL signature invalid. Data might be altered after signing."));
    }

    // `noErrors` changes only the severity in the log, not the result.
    void Fail(TProcessTSLResult result, const std::string& text) {
        found_.result = result;
        SysWatch().Post(noErrors_ ? TSWMessageType::smtWarning : TSWMessageType::smtError, text);
    }

    const ITrustListChecks& database_;
    const bool noErrors_;
    TSLDocument found_;
};

} // namespace

TSLDocument ProcessTSL(BytesView data, const ITrustListChecks& database, std::string_view fileName, bool noErrors) {
    return ListCheck(database, noErrors).Run(data, fileName);
}

} // namespace qx5
