/*
 * Maps AS2 trading partners to the records of a dbf table: a setting lives in a column of its own,
 * in a bit of FLAGS or under a key of the ini text in the MEMO column. Partner getters and setters
 * work on the current record. The ini text is parsed on first use and cached in memo_; the subject
 * and MDN host setters change only that cache, and SaveCurrentSet writes it to MEMO before the
 * base class stores the record. When the current record changes the cache is dropped, and unsaved
 * changes to it are lost.
 */
#include "as2/partners/as2_partner_db.h"

#include "as2/as2_settings.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "jobs/list/send_job.h"
#include "platform/files.h"
#include "platform/net/http_post.h"
#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr int kMemoBlockSize = 400;

Path TableFile() {
    return DirMan().Locate(kAS2PartnerTable);
}

std::vector<TDataBaseField> Columns() {
    using enum FieldType;
    // The order is that of the enum Field, whose values address the columns, so both must change
    // together.
    return {{"KEYCODE", Character, 12},
            {"NAME", Character, 80},
            {"INDIR", Character, 255},
            {"OUTDIR", Character, 255},
            {"AS2ID", Character, 128},
            {"URL", Character, 255},
            {"ENCALG", Numeric, 8},
            {"SIGALG", Numeric, 8},
            {"MDNDLVR", Numeric, 1},
            {"MDNRQST", Numeric, 1},
            {"FLAGS", Numeric, 8},
            {"EDIMASK", Character, 80},
            {"EDIFILTER", Character, 80},
            {"CONTYPE", Character, 255},
            {"NOTES", Memo},
            {"MEMO", Memo}};
}

constexpr AnsiView kMessageSection = "message";
constexpr AnsiView kSubjectKey = "subject";
constexpr AnsiView kReceiptSection = "receipt";
constexpr AnsiView kMdnHostsKey = "hosts";

/// The scheme and host of an address, lower case, as "scheme://host"; empty for one that is not http or https.
std::string Origin(const std::string& url) {
    // An entry without "://" counts as https, so a bare host and the same host written with https
    // give the same origin. Any other scheme, such as ftp, gives an empty string.
    const std::size_t separator = url.find("://");
    const std::string scheme =
        LowerCase(separator == std::string::npos ? std::string("https") : url.substr(0, separator));
    if (scheme != "http" && scheme != "https")
        return {};
    const std::string host = LowerCase(HostOfUrl(separator == std::string::npos ? "https://" + url : url));
    return host.empty() ? std::string() : scheme + "://" + host;
}

} // namespace

AS2PartnerDB::AS2PartnerDB(DBMode mode) : TPartnerDB(TableFile(), mode) {
    // Older tables lack the memo of further options.
    ExtendDataBase({"MEMO", FieldType::Memo});
}

bool AS2PartnerDB::NewDatabase() {
    return CreatePartnerTable(TableFile(), Columns(), kMemoBlockSize, FileRights::Normal);
}

bool AS2PartnerDB::DBExists() {
    return FileExists(TableFile());
}

void AS2PartnerDB::GetNewSet() {
    // The new key code starts with "AS2", the prefix by which KeyCodeMatch recognises partners of
    // this table.
    NewSet();
    SetKeyCode(UnusedKeyCode("AS2", 9));
}

void AS2PartnerDB::SaveCurrentSet() {
    // Without a cache nothing has read or changed the ini text since the record became current,
    // and MEMO stays as it is.
    if (memo_)
        SetStrField(MEMO, memo_->GetText());
    auto memo = std::move(memo_); // saving reads the record again, which drops it
    TPartnerDB::SaveCurrentSet();
    // Put back so that later reads go on with the text just saved instead of parsing it again.
    memo_ = std::move(memo);
}

TPartnerFeatures AS2PartnerDB::GetPartnerFeatures() const {
    if (HasFlag(FLAG_EDI))
        return {TPartnerFeature::pfEDI};
    return {};
}

NetWorkParams AS2PartnerDB::GetNetworkParams() const {
    NetWorkParams params;
    params.ipAddress = GetRemoteURL();
    return params;
}

TPartnerEDISettings AS2PartnerDB::GetEDISettings() const {
    TPartnerEDISettings settings;
    settings.ediActive = HasFlag(FLAG_EDI);
    settings.fileMask = GetText(EDIMASK);
    settings.filter = GetText(EDIFILTER);
    // Should both bits be set, FLAG_EDI_EBCDIC wins; with neither the charset is Ascii.
    settings.ebcdic = HasFlag(FLAG_EDI_EBCDIC)      ? EDICharset::Ebcdic
                      : HasFlag(FLAG_EDI_VDAEBCDIC) ? EDICharset::AsciiWithVdaEbcdic
                                                    : EDICharset::Ascii;
    return settings;
}

void AS2PartnerDB::SetEDISettings(const TPartnerEDISettings& settings) {
    SetFlag(FLAG_EDI, settings.ediActive);
    SetText(EDIMASK, settings.fileMask);
    SetText(EDIFILTER, settings.filter);
    // Both bits are written each time, so at most one stays set and Ascii clears the two.
    SetFlag(FLAG_EDI_EBCDIC, settings.ebcdic == EDICharset::Ebcdic);
    SetFlag(FLAG_EDI_VDAEBCDIC, settings.ebcdic == EDICharset::AsciiWithVdaEbcdic);
}

std::vector<PartnerDetail> AS2PartnerDB::GetPartnerDisplayDetails() const {
    // The address can carry a user name and password, which must not appear on display.
    return {{Tr("Host / IP"), MaskUrlCredentials(GetRemoteURL())}, {Tr("AS2 identifier"), GetAS2Identifier()}};
}

TGPID AS2PartnerDB::StartSendJob(const std::optional<TFileStringList>& files) {
    // Held in a named variable so that it lives until the job is queued; a temporary would end
    // with its own statement.
    const auto operation = SysWatch().BeginOperation("CREATEJOB", GetKeyCode());
    return QueueSendJob(*this, files);
}

std::optional<bool> AS2PartnerDB::FindByFrom(std::string_view as2Id) {
    // Walks the table record by record and stops with the match as the current record, so the
    // other getters then answer for that partner. With duplicate identifiers the first one counts,
    // even if it is disabled. After a miss the record that was current before is not restored.
    for (bool more = GetFirstSet(); more; more = GetNextSet()) {
        if (GetAS2Identifier() == as2Id)
            return GetEnabled();
    }
    return std::nullopt;
}

std::string AS2PartnerDB::GetAS2OwnIdentifier() {
    return Settings().Get(kAS2OwnId);
}

std::string AS2PartnerDB::GetSubject() const {
    const AnsiString subject = Memo().ReadString(kMessageSection, kSubjectKey);
    return subject.empty() ? std::string(kDefaultAS2Subject) : ToUtf8(subject);
}

void AS2PartnerDB::SetSubject(std::string_view subject) {
    // The default is stored as a missing key, which GetSubject turns back into the default text.
    // Setting an empty subject therefore restores the default.
    if (subject.empty() || subject == kDefaultAS2Subject)
        Memo().DeleteKey(kMessageSection, kSubjectKey);
    else
        Memo().WriteString(kMessageSection, kSubjectKey, ToAnsi(subject));
}

std::vector<std::string> AS2PartnerDB::GetMdnHosts() const {
    return ParseCommaText(ToUtf8(Memo().ReadString(kReceiptSection, kMdnHostsKey)));
}

void AS2PartnerDB::SetMdnHosts(const std::vector<std::string>& hosts) {
    // An empty list removes the key, leaving only the host of the partner's own URL allowed.
    if (hosts.empty())
        Memo().DeleteKey(kReceiptSection, kMdnHostsKey);
    else
        Memo().WriteString(kReceiptSection, kMdnHostsKey, ToAnsi(ToCommaText(hosts)));
}

bool AS2PartnerDB::AllowsMdnUrl(const std::string& url) const {
    // Tested first because Origin would take an address without a scheme for https. Only entries
    // in our own settings may leave the scheme out.
    if (!StartsWithText(url, "http://") && !StartsWithText(url, "https://"))
        return false;
    const std::string wanted = Origin(url);
    // An empty origin must not reach the comparisons: an unusable partner URL or host entry gives
    // an empty one too, and the two would match.
    if (wanted.empty())
        return false;
    // Scheme and host must both agree, so a partner URL with https does not allow http to the same
    // host. The path plays no part.
    if (Origin(GetRemoteURL()) == wanted)
        return true;
    return std::ranges::any_of(GetMdnHosts(), [&](const std::string& host) { return Origin(Trim(host)) == wanted; });
}

TAS2TransferEncoding AS2PartnerDB::GetEncoding() const {
    // The 7-bit flag wins if both bits are set; neither bit means Binary.
    if (HasFlag(FLAG_ENCODING_7BIT))
        return TAS2TransferEncoding::SevenBit;
    return HasFlag(FLAG_ENCODING_BASE64) ? TAS2TransferEncoding::Base64 : TAS2TransferEncoding::Binary;
}

void AS2PartnerDB::SetEncoding(TAS2TransferEncoding encoding) {
    SetFlag(FLAG_ENCODING_7BIT, encoding == TAS2TransferEncoding::SevenBit);
    SetFlag(FLAG_ENCODING_BASE64, encoding == TAS2TransferEncoding::Base64);
}

TMDNRequestMode AS2PartnerDB::GetMDNRequestMode() const {
    const auto mode = GetIntField(MDNRQST);
    // A number outside 0 to 2 in the table counts as no request instead of becoming an enum value
    // that no case covers.
    return mode >= 0 && mode <= 2 ? static_cast<TMDNRequestMode>(mode) : TMDNRequestMode::mrmNone;
}

TMDNDeliveryMode AS2PartnerDB::GetMDNDeliveryMode() const {
    const auto mode = GetIntField(MDNDLVR);
    // Out of range falls back to mdmClientRequest, the value 0 of its enum.
    return mode >= 0 && mode <= 2 ? static_cast<TMDNDeliveryMode>(mode) : TMDNDeliveryMode::mdmClientRequest;
}

std::vector<std::string> AS2PartnerDB::AssignNotes() const {
    // Turning CR LF into LF first keeps a CR from staying at the end of each line, and notes with
    // bare line feeds split the same way.
    return SplitStrings(ReplaceAll(GetText(NOTES), "\r\n", "\n"), '\n');
}

void AS2PartnerDB::SaveNotes(const std::vector<std::string>& lines) {
    SetText(NOTES, JoinStrings(lines, "\r\n"));
}

TMyMemIniFile& AS2PartnerDB::Memo() const {
    // Whether the optional is filled marks the text as loaded, so an empty MEMO is parsed only
    // once too. The returned reference ends with the cache, so it must not be held across a change
    // of record or a save.
    if (!memo_) {
        memo_.emplace();
        memo_->SetText(GetStrField(MEMO));
    }
    return *memo_;
}

} // namespace qx5
