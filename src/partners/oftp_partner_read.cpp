/*
 * Answers questions about the current OFTP partner record and searches the table for partners by
 * their Odette IDs. Settings without a column of their own come from a memo that is parsed on
 * first use and cached until the selection changes. For an incoming call, `FindASet` narrows the
 * table by the SSID's code, compares the whole SSID and transport, and lets `Admit` judge the
 * record. The searches move the current record and so drop the caches, except
 * `GetPartnersWithSameSSID`, which walks a second view.
 */
#include "partners/oftp_partner_read.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/own_station_info.h"
#include "foundation/db/db_error.h"
#include "foundation/text.h"
#include "partners/setup/comm_setup.h"
#include "platform/services.h"

#include <limits>

namespace qx5 {
namespace {

using enum TFindASetResult;

// Longer numbers are cut off, not refused.
constexpr std::size_t kMaxNumberLength = 40;
constexpr std::size_t kMaxUserDataLength = 10;

// The station's prefix may hold the marker `kNotAvailable`, which must not end up in front of a
// dialled number.
std::string DialPrefix() {
    const std::string prefix = TOwnStationInfo::GetPrefix();
    return prefix == kNotAvailable ? std::string() : prefix;
}

/// An Odette ID as people read it: without the blanks that pad its parts at the end.
std::string ShownID(AnsiView id) {
    return ToUtf8(TrimRight(AnsiString(id)));
}

/// It does not tell the length.
std::string Masked(AnsiView password) {
    // An empty password stays empty, so the details show whether one is set: "******** / " means
    // that the partner's is missing.
    return password.empty() ? "" : "********";
}

/// Callers always count as beginning with "O".
TSxID WantedSSID(const OFTPCaller& caller) {
    return {'O', caller.ssid.ICD(), caller.ssid.Code(), caller.ssid.CSA()};
}

} // namespace

const TSpecialFuncs& TOFTPPartnerRead::GetSpecialFuncs() const {
    // The cache is mutable, so that this const getter can fill it.
    if (specialFuncs_)
        return *specialFuncs_;
    try {
        specialFuncs_ = TSpecialFuncs::Parse(GetStrField(SPECIAL));
    } catch (const EDataBaseError& error) {
        // A damaged memo costs this partner its special functions, not its calls and jobs.
        Path memo = DirMan().Decode(kOFTPPartnerTable);
        // The memo texts of a dBASE table lie in a .dbt file beside it, so that is the file the
        // operator has to look at.
        memo.replace_extension(".dbt");
        SysWatch().ErrorFmt(Tr("The special functions of partner \"%s\" cannot be read from \"%s\" (%s). The "
                               "defaults apply until they are entered and saved again."),
                            GetName(), memo, error.what());
        // The defaults are cached like a parsed memo. The error is therefore logged once per
        // selection of the record and not at each getter call.
        specialFuncs_ = TSpecialFuncs::Parse({});
    }
    return *specialFuncs_;
}

// Loads the cache first, so that a change to one value keeps the others of the record. Getters see
// the change at once, because they read the same object.
TSpecialFuncs& TOFTPPartnerRead::ChangeSpecialFuncs() {
    GetSpecialFuncs();
    return *specialFuncs_;
}

// Both caches belong to the record that was current. If they were kept, the next partner would
// show the settings of the previous one.
void TOFTPPartnerRead::OnSetSelectionChanged() {
    specialFuncs_.reset();
    engDatSet_.reset();
}

SpecialFunctions TOFTPPartnerRead::SpecialFuncsToList() const {
    const TSpecialFuncs& funcs = GetSpecialFuncs();
    SpecialFunctions list;
    if (funcs.ebcDicReceive)
        list["EbcDicReceive"] = "1";
    // Without active EDI its mask, filter and character set are left out, even when the record
    // still holds them.
    if (funcs.ediActive) {
        list["EnableVDA"] = "1";
        list["EbcDicVDA"] = std::to_string(funcs.ediEbcDicSetting);
        list["VDAFileMask"] = funcs.ediFileMask;
        list["VDAFilter"] = funcs.ediFilter;
    }
    list["UserGroups"] = funcs.userGroups;
    // An unset text is told by the missing key and not by an empty value. "EbcDicVDA" stays even
    // for 0, as its text is then "0".
    std::erase_if(list, [](const auto& entry) { return entry.second.empty(); });
    return list;
}

IEngDatSet* TOFTPPartnerRead::GetEngDatSet() {
    if (auto* sets = FindService<IEngDatSets>(); sets && !engDatSet_) {
        // The flag is a character: '2' gives 2, while a blank gives 32 - 48 = -16 and is passed on
        // as no version.
        const int version = GetFlagField(PartnerFlag::EngDatVersion) - '0';
        engDatSet_ =
            sets->CreateSet(GetKeyCode(), version >= 0 && version <= 3 ? std::optional(version) : std::nullopt);
    }
    return engDatSet_.get();
}

// The first character of the SFID has no column among the other parts; it comes from the special
// functions.
TSxID TOFTPPartnerRead::SFIDParts() const {
    return {GetSpecialFuncs().firstOdetChar, GetStrField(FICD), GetStrField(FCODE), GetStrField(FCSA)};
}

TPartnerEDISettings TOFTPPartnerRead::GetEDISettings() const {
    const TSpecialFuncs& funcs = GetSpecialFuncs();
    return {funcs.ediActive, funcs.ediFileMask, funcs.ediFilter, static_cast<EDICharset>(funcs.ediEbcDicSetting)};
}

TPartnerFeatures TOFTPPartnerRead::GetPartnerFeatures() const {
    TPartnerFeatures features;
    if (GetSpecialFuncs().ediActive)
        features.insert(TPartnerFeature::pfEDI);
    // Any character other than '0' counts as switched on, also one that `GetEngDatSet` cannot read
    // as a version.
    if (GetFlagField(PartnerFlag::EngDatVersion) != '0')
        features.insert(TPartnerFeature::pfENGDAT);
    if (GetFlagField(PartnerFlag::EngPartVersion) != '0')
        features.insert(TPartnerFeature::pfENGPART);
    if (GetFlagFieldBool(PartnerFlag::AutoCertSupport))
        features.insert(TPartnerFeature::pfAutoCert);
    return features;
}

TPartnerInfo TOFTPPartnerRead::GetPartnerInfo() const {
    TPartnerInfo info = TPartnerDB::GetPartnerInfo();
    // The base class fills the rest; the index of our own SSID is held in the special functions.
    info.ownSSIDIdx = GetSpecialFuncs().ownSSIDIdx;
    return info;
}

NetWorkParams TOFTPPartnerRead::GetNetworkParams() const {
    const TSpecialFuncs& funcs = GetSpecialFuncs();
    // Members not named in a branch keep their defaults, so settings of another transport that are
    // still in the record do not get through.
    switch (GetL3Type()) {
    case TL3Type::l3tISDN:
        // The limit applies to prefix and address together: with the prefix "0" and an address of
        // 40 digits, the last digit is lost.
        return {.isdnNumber = (DialPrefix() + GetAddress()).substr(0, kMaxNumberLength),
                .x25Special = !funcs.altX25Adress.empty(),
                .x25Number = funcs.altX25Adress.substr(0, kMaxNumberLength),
                .userDataB1 = funcs.usrDataL1InHex.substr(0, kMaxUserDataLength),
                .userDataB3 = funcs.usrDataL2InHex.substr(0, kMaxUserDataLength),
                .disableV42bis = funcs.disableV42bis};
    case TL3Type::l3tTCPIP: return {.ipAddress = GetAddress()};
    case TL3Type::l3tTLS:
        return {.ipAddress = GetAddress(),
                .maxTLSOutbound = funcs.maxTLSOutbound,
                .noDomainValidation = funcs.noDomainValidation,
                .excludeDHE = funcs.excludeDHE};
    default: return {};
    }
}

std::vector<PartnerDetail> TOFTPPartnerRead::GetPartnerDisplayDetails() const {
    const std::string none = Tr("<none>");
    return {{GetL3Type() == TL3Type::l3tISDN ? Tr("ISDN number") : Tr("Host / IP"), GetAddress()},
            {Tr("SSID"), ShownID(GetSSID())},
            {Tr("SFID"), ShownID(GetSFID())},
            {Tr("Passwords"), Masked(GetOwnPassword()) + " / " + Masked(GetPartnerPassword())},
            {Tr("SSID group"), Partners().KeyCodeToName(GetGroup(), none, none)}};
}

TGPID TOFTPPartnerRead::StartSendJob(const std::optional<TFileStringList>& files) {
    auto* jobs = FindService<IOFTPSendJobs>();
    if (!jobs)
        return 0;
    // The named object keeps the operation open until the job has been created. A temporary would
    // end it before the call.
    const auto operation = SysWatch().BeginOperation("CREATEJOB");
    return jobs->StartSendJob(*this, files);
}

// The order decides which reason is reported. A disabled partner with a wrong password gives
// `fasWrongPW`, and a sender-only account is looked at after both.
TFindASetResult TOFTPPartnerRead::Admit(const OFTPCaller& caller) const {
    if (GetPartnerPassword() != caller.password)
        return fasWrongPW;
    if (!GetEnabled())
        return fasPartnerDisabled;
    if (GetFlagField(PartnerFlag::AccountType) == 'S')
        return fasSenderOnly;
    // An empty list admits calls from any number. With "4711,4712" a call from 4712 is admitted
    // and one from 4713 gives `fasWrongNumber`.
    const auto numbers = ParseCommaText(GetSpecialFuncs().isdnNrInGoing);
    const auto isCaller = [&](const std::string& number) { return SameText(number, caller.number); };
    return numbers.empty() || std::ranges::any_of(numbers, isCaller) ? fasOK : fasWrongNumber;
}

CallerLookup TOFTPPartnerRead::FindASet(const OFTPCaller& caller) {
    // Tells an empty table from one that merely lacks the caller.
    if (!GetFirstSet())
        return {.result = fasDBError};
    const TSxID wanted = WantedSSID(caller);
    CallerLookup lookup;
    // The search covers the code alone, so the whole SSID and the transport are compared
    // afterwards. A refusal does not end the loop, since several partners may share an SSID and
    // differ in password. If the first record gives `fasWrongPW` and the second `fasOK`, the
    // second is taken with `ssidMatches` at 2. If both refuse, the reason and name of the second
    // remain.
    for (auto found = FindFirstSet("ORGANISAT", wanted.Code()); found; found = FindNextSet()) {
        if (GetL3Type() != caller.l3Type || SSIDParts() != wanted)
            continue;
        ++lookup.ssidMatches;
        lookup.partner = GetName();
        lookup.result = Admit(caller);
        if (lookup.result == fasOK) {
            lookup.inDir = DirMan().Decode(GetDirIncoming());
            lookup.outDir = DirMan().Decode(GetDirOutgoing());
            lookup.password = GetOwnPassword();
            // Leaving here keeps the admitted record current and spares the walk for the closest
            // SSID.
            return lookup;
        }
    }
    // Also reached when records matched but refused the caller. This walk moves the current record
    // away from them.
    lookup.closestSSID = ClosestSSID(caller);
    return lookup;
}

std::optional<TSxID> TOFTPPartnerRead::ClosestSSID(const OFTPCaller& caller) {
    const AnsiString wanted = WantedSSID(caller).Unpadded();
    std::optional<TSxID> closest;
    int best = std::numeric_limits<int>::max();
    for (bool more = GetFirstSet(); more; more = GetNextSet()) {
        if (GetL3Type() != caller.l3Type)
            continue;
        // A distance of 0 is the caller's own SSID and no suggestion. Among equals the last record
        // wins: distances of 3, 2 and 2 give the third.
        if (const int distance = LevenshteinDistance(wanted, GetSSID()); distance > 0 && distance <= best) {
            best = distance;
            closest = SSIDParts();
        }
    }
    return closest;
}

// Both IDs are kept in members, because `FindNext_SxID` continues with them.
bool TOFTPPartnerRead::FindFirst_SxID(AnsiView ssid, AnsiView sfid) {
    findSSID_ = TSxID(ssid);
    findSFID_ = TSxID(sfid);
    return WalkToSxID(GetFirstSet());
}

bool TOFTPPartnerRead::FindNext_SxID() {
    return WalkToSxID(GetNextSet());
}

// Tests the current record before moving on and stops on a match. `FindNext_SxID` must therefore
// step forward first, or it would find the same record again. The walk continues from whatever
// record is current, so the selection must not be changed between the calls.
bool TOFTPPartnerRead::WalkToSxID(bool onRecord) {
    for (; onRecord; onRecord = GetNextSet()) {
        if (findSSID_.Equals(GetStrField(ICD), GetStrField(ORGANISAT), GetStrField(CSA)) &&
            (findSFID_.Empty() || findSFID_.Equals(GetSpecialFuncs().firstOdetChar, GetStrField(FICD),
                                                   GetStrField(FCODE), GetStrField(FCSA))))
            return true;
    }
    return false;
}

std::vector<TPartnerInfo> TOFTPPartnerRead::GetPartnersWithSameSSID() const {
    std::vector<TPartnerInfo> partners;
    // A view of its own, so that the search leaves the current record and its caches alone.
    TOFTPPartnerRead other;
    for (auto found = other.FindFirstSet("ORGANISAT", GetStrField(ORGANISAT)); found; found = other.FindNextSet())
        if (other.GetKeyCode() != GetKeyCode() && other.GetSSID() == GetSSID() && other.GetL3Type() == GetL3Type())
            partners.push_back(other.GetPartnerInfo());
    return partners;
}

bool TOFTPPartnerRead::SaveToPDX(const Path& file, bool minimumStationInfo, DateTime validFrom) const {
    IOwnCommSetup::Request request{GetSpecialFuncs().ownSSIDIdx, GetSpecialFuncs().ownSFIDIdx, {}, validFrom};
    // For other transports, such as ISDN, the set stays empty.
    if (GetL3Type() == TL3Type::l3tTCPIP || GetL3Type() == TL3Type::l3tTLS)
        request.transports = {GetL3Type()};
    TOFTPCommSetup setup;
    auto* preferences = FindService<IOwnCommSetup>();
    if (!preferences || !preferences->InitFromGlobalPreferences(setup, request))
        return false;
    TSessionSettings& session = setup.AddSession();
    session.maxProtocol = GetFlagField(PartnerFlag::ProtocolLevel);
    // A negotiable level opens the range downwards: '5' gives '1' to '5', otherwise '5' to '5'.
    session.minProtocol = GetFlagFieldBool(PartnerFlag::ProtocolNegotiable) ? '1' : session.maxProtocol;
    session.password = GetOwnPassword();
    setup.SaveToXML(file, minimumStationInfo);
    return true;
}

} // namespace qx5
