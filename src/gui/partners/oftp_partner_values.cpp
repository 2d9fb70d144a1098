/*
 * Moves an OFTP partner's settings between the stored record and a plain value set that a form can
 * edit, and checks what was typed. Loading turns stored values into ones the form can show,
 * replacing unknown codes by a default and clamping numbers. Saving takes the edited set together
 * with the set as loaded, and compares the two, so a replaced or clamped value reaches the record
 * only after an edit that covers it. The checks are separate functions that return a message or
 * nothing; saving doesn't call them, so a caller has to run them first. The counter functions work
 * directly on the global settings, under a shared lock.
 */
#include "gui/partners/oftp_partner_values.h"

#include "common/global_lock.h"
#include "common/partners/partners.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "partners/mandant_manager.h"
#include "platform/format.h"

#include <algorithm>
#include <charconv>

namespace qx5 {
namespace {

// Both limits are compared with the length of the ANSI form of a text, not with its UTF-8 length,
// in which an umlaut would count twice.
constexpr std::size_t kNameWidth = 70;
constexpr std::size_t kAddressWidth = 40;

// Accepts a text only if all of it is one whole number that fits an int. "12a" fails because
// parsing stops before the end, "99999999999" because it overflows, and an empty text because
// there are no digits.
std::optional<int> ParseInt(std::string_view text) {
    text = raw_text::TrimLeft(raw_text::TrimRight(text)); // a view into `text`; `Trim` gives a new string
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// An empty key means no group and is answered without a lookup. PartnerWriter::General makes the
// reverse step from name to key.
std::string GroupName(std::string_view groupKey) {
    return groupKey.empty() ? std::string() : Partners().KeyCodeToName(groupKey);
}

/// Whether a file setting differs from its default, which turns the extended file settings on.
bool AnyFileSetting(const TSpecialFuncs& funcs) {
    // maxRecSize needs no test of its own: it is used only with the fixed and variable formats,
    // and those already differ from the unstructured default.
    return funcs.fileFormat != TOdetFileFormat::offUnstructured || !funcs.patternInput.empty() ||
           funcs.extendedFileName || funcs.ebcDicReceive || funcs.ebcDicSend || funcs.recordsWithLF ||
           funcs.removeLinefeeds || funcs.useSendingDate || funcs.sendingDateGroup || funcs.sendingDateFile;
}

// Tests the same settings that PartnerWriter::Special resets when the switch is off. The two lists
// have to stay in step: a setting tested here but not reset there would turn the switch on again
// at the next load.
bool AnySpecialFunction(const TSpecialFuncs& funcs, const TOFTPPartnerRead& record) {
    return !funcs.altX25Adress.empty() || !funcs.usrDataL1InHex.empty() || !funcs.usrDataL2InHex.empty() ||
           funcs.specialBufSize > 0 || funcs.specialWindow > 0 || funcs.disableV42bis ||
           record.GetFlagField(PartnerFlag::AccountType) != 'B' || funcs.blindEERP || record.GetPassiveConn();
}

// An unknown level is shown as '1'. A stored '3', for example, appears as '1' and stays '3' in the
// record as long as the operator leaves the box alone.
char ProtocolShown(char stored) {
    return stored == '2' || stored == '4' || stored == '5' ? stored : '1';
}

TTLSVersion TLSShown(TTLSVersion stored) {
    using enum TTLSVersion;
    return stored == tvTLS10 || stored == tvTLS11 || stored == tvTLS12 ? stored : tvTLS13;
}

void LoadGeneral(const TOFTPPartnerRead& record, OftpMode mode, OftpGeneralValues& v) {
    const TSpecialFuncs& funcs = record.GetSpecialFuncs();
    v.enabled = record.GetEnabled();
    v.name = record.GetName();
    const PartnerAddress address = SplitAddress(record.GetAddress(), mode);
    v.host = address.host;
    v.port = address.port;
    v.incomingNumbers = FilterIncomingNumbers(funcs.isdnNrInGoing);
    // Any positive priority shows as a tick, and only for ISDN; the other modes load it as false
    // whatever is stored.
    v.reserveChannel = mode == OftpMode::isdn && funcs.priority > 0;
    v.ownPassword = record.GetOwnPassword();
    v.partnerPassword = record.GetPartnerPassword();
    const TSxID ssid(record.GetSSID());
    v.ssidICD = ssid.ICD();
    v.ssidCode = ssid.Code();
    v.ssidCSA = ssid.CSA();
    const TSxID sfid(record.GetSFID());
    v.odetChar = funcs.firstOdetChar;
    v.sfidICD = sfid.ICD();
    v.sfidCode = sfid.Code();
    v.sfidCSA = sfid.CSA();
    v.group = GroupName(record.GetGroup());
    v.inDir = record.GetDirIncoming();
    v.outDir = record.GetDirOutgoing();
}

void LoadFileSettings(const TSpecialFuncs& funcs, OftpFileValues& v) {
    v.extendedFileSettings = AnyFileSetting(funcs);
    // Formats other than these three are shown as unstructured, so the form never holds one that
    // it has no case for.
    v.fileFormat = funcs.fileFormat == TOdetFileFormat::offFixed || funcs.fileFormat == TOdetFileFormat::offVariable ||
                           funcs.fileFormat == TOdetFileFormat::offText
                       ? funcs.fileFormat
                       : TOdetFileFormat::offUnstructured;
    // The record has one size for both formats, the form has two boxes. Only the box of the stored
    // format takes the size, and the other keeps its initial value. A stored 0 shows as 1, and
    // 100000 as 99999.
    if (v.fileFormat == TOdetFileFormat::offFixed)
        v.fixSize = std::clamp(funcs.maxRecSize, 1, 99999);
    if (v.fileFormat == TOdetFileFormat::offVariable)
        v.varSize = std::clamp(funcs.maxRecSize, 1, 99999);
    v.receiveTemplate = funcs.patternInput;
    v.fullCharset = funcs.extendedFileName;
    v.ebcdicReceive = funcs.ebcDicReceive;
    v.ebcdicSend = funcs.ebcDicSend;
    v.setCRLF = funcs.recordsWithLF;
    v.removeCRLF = funcs.removeLinefeeds;
    v.timeStamp = funcs.useSendingDate;
    v.timeStampGroup = funcs.sendingDateGroup;
    v.timeStampFile = funcs.sendingDateFile;
}

void LoadSpecial(const TOFTPPartnerRead& record, OftpSpecialValues& v) {
    const TSpecialFuncs& funcs = record.GetSpecialFuncs();
    v.specialFunctions = AnySpecialFunction(funcs, record);
    v.x25Address = funcs.altX25Adress;
    v.userDataL1 = funcs.usrDataL1InHex;
    v.userDataL2 = funcs.usrDataL2InHex;
    // 0 stands for the general setting, and is shown as such: enabling the special functions for some other
    // reason must not turn it into the smallest value.
    v.credits = std::clamp(
        v.specialFunctions && funcs.specialWindow > 0 ? funcs.specialWindow : Settings().Get(kWindowSize), 1, 100);
    // The clamp affects only what is shown: a stored size of 64 appears as 128, while the record
    // keeps 64 until the box or the switch is changed.
    v.bufferSize =
        std::clamp(v.specialFunctions && funcs.specialBufSize > 0 ? funcs.specialBufSize : Settings().Get(kPacketSize),
                   128, 10000);
    v.blindEERP = v.specialFunctions && funcs.blindEERP;
    v.disableV42bis = funcs.disableV42bis;
    const char account = record.GetFlagField(PartnerFlag::AccountType);
    v.accountType = account == 'R' || account == 'S' ? account : 'B';
    v.passive = record.GetPassiveConn();
    v.protocol = ProtocolShown(record.GetFlagField(PartnerFlag::ProtocolLevel));
    v.negotiable = record.GetFlagField(PartnerFlag::ProtocolNegotiable) == 'Y';
    v.userGroups = funcs.userGroups;
}

void LoadSecurity(const TOFTPPartnerRead& record, OftpSecurityValues& v) {
    const TSpecialFuncs& funcs = record.GetSpecialFuncs();
    v.autoCert = record.GetFlagField(PartnerFlag::AutoCertSupport) == '1';
    v.maxTLS = TLSShown(funcs.maxTLSOutbound);
    v.noDomainCheck = funcs.noDomainValidation;
    v.noPFS = funcs.excludeDHE;
    v.secureAuth = record.GetFlagField(PartnerFlag::OdetteAuthentication) == '1';
    v.outCrypt = record.GetOutCryptFiles();
    v.outSign = record.GetOutSignFiles();
    v.outGZip = record.GetOutGZip();
    v.outSignEERP = record.GetOutSignEERP();
    v.inCrypt = record.GetInCryptFiles();
    v.inSign = record.GetInSignFiles();
    v.inGZip = record.GetInGZip();
    v.inSignEERP = record.GetInSignEERP();
    const int suite = static_cast<int>(record.GetCipherSuite());
    // A suite outside 1 to 7 is shown as 1, which keeps the value within the range that the form's
    // field allows.
    v.cipherSuite = suite >= 1 && suite <= 7 ? suite : 1;
}

void LoadEdi(const TSpecialFuncs& funcs, OftpEdiValues& v) {
    v.ediActive = funcs.ediActive;
    v.ediFileMask = funcs.ediFileMask;
    v.ediCharset = funcs.ediEbcDicSetting == 1 || funcs.ediEbcDicSetting == 2 ? funcs.ediEbcDicSetting : 0;
    v.ediFilter = funcs.ediFilter;
}

void LoadOwnIds(const TSpecialFuncs& funcs, OftpOwnIdValues& v) {
    const TMandantManager& ids = MandantManager();
    // The lookup may answer with an entry that has a different index, so the index is compared
    // before it is trusted. On a mismatch 0 is shown, and the stored index survives until the
    // operator picks another ID.
    const auto known = [&](int index) { return ids.GetMandant(index).manIdx == index ? index : 0; };
    v.ownSSIDIdx = known(funcs.ownSSIDIdx);
    v.ownSFIDIdx = known(funcs.ownSFIDIdx);
}

/// Writes the values of each page into the record. With the values as they were loaded, a value that was not
/// changed leaves the record's own as it is; without them (a copy) every value is written.
class PartnerWriter {
public:
    // Keeps references only, so the values, the loaded set and the record must outlive the writer.
    // The special functions are fetched once for editing, and all pages write through that one
    // reference.
    PartnerWriter(const OftpPartnerValues& values, const std::optional<OftpPartnerValues>& loaded,
                  TOFTPPartnerEdit& record)
        : v_(values), loaded_(loaded), record_(record), funcs_(record.ChangeSpecialFuncs()) {}

    void General();
    void Notes();
    void FileSettings();
    void Special();
    void Security();
    /// Raises the protocol to 2.0 without negotiation where the record's features need it; whether it had to.
    bool RaiseProtocol();
    void Edi();
    void OwnIds();

private:
    using V = OftpPartnerValues;

    /// True when the operator changed the value, or the record is a new one.
    template <typename Member>
    bool changed(Member member) const {
        // Compares with what the form showed, not with what the record holds. That is why a value
        // that was replaced or clamped for display doesn't count as changed.
        return !loaded_ || v_.*member != (*loaded_).*member;
    }

    const OftpPartnerValues& v_;
    const std::optional<OftpPartnerValues>& loaded_;
    TOFTPPartnerEdit& record_;
    TSpecialFuncs& funcs_;
};

void PartnerWriter::General() {
    if (changed(&V::enabled))
        record_.SetEnabled(v_.enabled);
    if (changed(&V::name))
        record_.SetName(Trim(v_.name));
    // Host and port are stored as one text, and the mode decides which port is the default and may
    // be left out. A change of mode alone must therefore rebuild the address, even if both boxes
    // read the same as before.
    if (changed(&V::host) || changed(&V::port) || changed(&V::mode))
        record_.SetAddress(JoinAddress({v_.host, v_.port}, v_.mode));
    if (changed(&V::incomingNumbers))
        funcs_.isdnNrInGoing = FilterIncomingNumbers(v_.incomingNumbers);
    // The tick stands for any positive priority, so a stored 3 stays 3 when the tick is set. Only
    // 0 becomes 1, and clearing the tick sets a positive priority back to 0.
    if (changed(&V::reserveChannel)) {
        if (v_.reserveChannel && funcs_.priority == 0)
            funcs_.priority = 1;
        if (!v_.reserveChannel && funcs_.priority > 0)
            funcs_.priority = 0;
    }
    // Only trailing blanks are cut from the passwords; leading ones are kept as part of them.
    if (changed(&V::ownPassword))
        record_.SetOwnPassword(TrimRight(v_.ownPassword));
    if (changed(&V::partnerPassword))
        record_.SetPartnerPassword(TrimRight(v_.partnerPassword));
    // The parts of an ID form one stored text, so a change to one of them writes the whole ID
    // again. The SSID always gets the letter 'O', whereas the first character of the SFID comes
    // from the form.
    if (changed(&V::ssidICD) || changed(&V::ssidCode) || changed(&V::ssidCSA))
        record_.SetSSID(TSxID('O', v_.ssidICD, v_.ssidCode, v_.ssidCSA).SxID());
    if (changed(&V::odetChar) || changed(&V::sfidICD) || changed(&V::sfidCode) || changed(&V::sfidCSA))
        record_.SetSFID(TSxID(v_.odetChar, v_.sfidICD, v_.sfidCode, v_.sfidCSA).SxID());
    if (changed(&V::group))
        record_.SetGroup(v_.group.empty() ? std::string() : Partners().NameToKeyCode(Trim(v_.group)));
    if (changed(&V::inDir))
        record_.SetDirIncoming(Trim(v_.inDir));
    if (changed(&V::outDir))
        record_.SetDirOutgoing(Trim(v_.outDir));
}

void PartnerWriter::Notes() {
    if (changed(&V::notes))
        record_.SetNotes(v_.notes);
    if (changed(&V::showFirstLine))
        record_.SetNotesShowFirstLine(v_.showFirstLine);
}

void PartnerWriter::FileSettings() {
    // The switch governs all these values, so they are written as one block as soon as one of them
    // changes. With the switch off they go back to their defaults, which makes AnyFileSetting
    // report false at the next load.
    const bool fileSettingsChanged =
        changed(&V::extendedFileSettings) || changed(&V::fileFormat) || changed(&V::fixSize) || changed(&V::varSize) ||
        changed(&V::receiveTemplate) || changed(&V::fullCharset) || changed(&V::ebcdicReceive) ||
        changed(&V::ebcdicSend) || changed(&V::setCRLF) || changed(&V::removeCRLF) || changed(&V::timeStamp) ||
        changed(&V::timeStampGroup) || changed(&V::timeStampFile);
    if (fileSettingsChanged) {
        const bool on = v_.extendedFileSettings;
        funcs_.fileFormat = on ? v_.fileFormat : TOdetFileFormat::offUnstructured;
        // The record size is written only for a format that uses it. With another format, or with
        // the switch off, the old size stays in the record.
        if (on && v_.fileFormat == TOdetFileFormat::offFixed)
            funcs_.maxRecSize = v_.fixSize;
        if (on && v_.fileFormat == TOdetFileFormat::offVariable)
            funcs_.maxRecSize = v_.varSize;
        funcs_.patternInput = on ? v_.receiveTemplate : std::string();
        funcs_.extendedFileName = on && v_.fullCharset;
        funcs_.ebcDicReceive = on && v_.ebcdicReceive;
        funcs_.ebcDicSend = on && v_.ebcdicSend;
        funcs_.recordsWithLF = on && v_.setCRLF;
        funcs_.removeLinefeeds = on && v_.removeCRLF;
        funcs_.useSendingDate = on && v_.timeStamp;
        funcs_.sendingDateGroup = on && v_.timeStampGroup;
        funcs_.sendingDateFile = on && v_.timeStampFile;
    }
    // The fixed names don't depend on the switch for the extended settings, so turning that off
    // leaves them in place.
    if (changed(&V::fixedNames))
        funcs_.fixedFileName = v_.fixedNames;
}

void PartnerWriter::Special() {
    // Each value below is also written when only the switch changes. Turning it on stores the
    // numbers that are shown: if the general window size is 20 and the record holds 0, the partner
    // now gets a 20 of its own and no longer follows the general setting.
    const bool on = v_.specialFunctions;
    if (changed(&V::specialFunctions) || changed(&V::x25Address) || changed(&V::userDataL1) ||
        changed(&V::userDataL2)) {
        funcs_.altX25Adress = on ? v_.x25Address : std::string();
        funcs_.usrDataL1InHex = on ? v_.userDataL1 : std::string();
        funcs_.usrDataL2InHex = on ? v_.userDataL2 : std::string();
    }
    // An untouched credit or buffer box keeps what is stored, 0 for the general setting among it.
    if (changed(&V::specialFunctions) || changed(&V::credits))
        funcs_.specialWindow = on ? std::clamp(v_.credits, 1, 100) : 0;
    if (changed(&V::specialFunctions) || changed(&V::bufferSize))
        funcs_.specialBufSize = on ? std::clamp(v_.bufferSize, 128, 10000) : 0;
    if (changed(&V::specialFunctions) || changed(&V::blindEERP))
        funcs_.blindEERP = on && v_.blindEERP;
    if (changed(&V::specialFunctions) || changed(&V::disableV42bis))
        funcs_.disableV42bis = on && v_.disableV42bis;
    if (changed(&V::specialFunctions) || changed(&V::accountType))
        record_.SetFlagsField(PartnerFlag::AccountType, on ? v_.accountType : 'B');
    if (changed(&V::specialFunctions) || changed(&V::passive))
        record_.SetPassiveConn(on && v_.passive);
    // Protocol, negotiation and user groups are not subject to the switch and keep their values
    // when it is off.
    if (changed(&V::protocol))
        record_.SetFlagsField(PartnerFlag::ProtocolLevel, v_.protocol);
    if (changed(&V::negotiable))
        record_.SetFlagsField(PartnerFlag::ProtocolNegotiable, v_.negotiable ? 'Y' : 'N');
    if (changed(&V::userGroups))
        funcs_.userGroups = v_.userGroups;
}

void PartnerWriter::Security() {
    if (changed(&V::autoCert))
        record_.SetFlagsField(PartnerFlag::AutoCertSupport, v_.autoCert ? '1' : '0');
    // These three apply to TLS only. In another mode the record keeps what it has, even when a
    // copy is saved and every value counts as changed.
    if (v_.mode == OftpMode::tls) {
        if (changed(&V::maxTLS))
            funcs_.maxTLSOutbound = v_.maxTLS;
        if (changed(&V::noDomainCheck))
            funcs_.noDomainValidation = v_.noDomainCheck;
        if (changed(&V::noPFS))
            funcs_.excludeDHE = v_.noPFS;
    }
    if (changed(&V::secureAuth))
        record_.SetFlagsField(PartnerFlag::OdetteAuthentication, v_.secureAuth ? '1' : '0');
    // Pairs each form value with its setter, so that one loop can write them all. The members
    // belong to a base struct, and their pointers convert implicitly to pointers into the derived
    // one. A new feature needs a row here, and a place in RaiseProtocol if it requires 2.0.
    const std::pair<bool V::*, void (TOFTPPartnerEdit::*)(bool)> features[] = {
        {&V::outCrypt, &TOFTPPartnerEdit::SetOutCryptFiles}, {&V::outSign, &TOFTPPartnerEdit::SetOutSignFiles},
        {&V::outGZip, &TOFTPPartnerEdit::SetOutGZip},        {&V::outSignEERP, &TOFTPPartnerEdit::SetOutSignEERP},
        {&V::inCrypt, &TOFTPPartnerEdit::SetInCryptFiles},   {&V::inSign, &TOFTPPartnerEdit::SetInSignFiles},
        {&V::inGZip, &TOFTPPartnerEdit::SetInGZip},          {&V::inSignEERP, &TOFTPPartnerEdit::SetInSignEERP},
    };
    for (const auto& [member, set] : features)
        if (changed(member))
            (record_.*set)(v_.*member);
    if (changed(&V::cipherSuite))
        record_.SetCipherSuite(static_cast<TOFTP2CipherSuite>(v_.cipherSuite));
}

bool PartnerWriter::RaiseProtocol() {
    // Inbound compression alone needs no 2.0: a 1.x partner may still send compressed files.
    const bool needsV2 = record_.GetOutCryptFiles() || record_.GetOutSignFiles() || record_.GetOutSignEERP() ||
                         record_.GetInCryptFiles() || record_.GetInSignFiles() || record_.GetInSignEERP() ||
                         record_.GetOutGZip() || record_.GetFlagField(PartnerFlag::OdetteAuthentication) == '1';
    // Level '5' is enough only without negotiation. Level '4', or '5' with negotiation 'Y', both
    // end as '5' and 'N' and return true; '5' with 'N' is left alone and returns false.
    if (!needsV2 || (record_.GetFlagField(PartnerFlag::ProtocolLevel) >= '5' &&
                     record_.GetFlagField(PartnerFlag::ProtocolNegotiable) != 'Y'))
        return false;
    record_.SetFlagsField(PartnerFlag::ProtocolLevel, '5');
    record_.SetFlagsField(PartnerFlag::ProtocolNegotiable, 'N');
    return true;
}

void PartnerWriter::Edi() {
    if (changed(&V::ediActive) || changed(&V::ediFileMask) || changed(&V::ediCharset) || changed(&V::ediFilter)) {
        funcs_.ediActive = v_.ediActive;
        // While EDI is off, an edit to the mask is dropped and the loaded mask is written back. A
        // copy has no loaded mask, so it takes the one from the form.
        funcs_.ediFileMask = v_.ediActive || !loaded_ ? v_.ediFileMask : loaded_->ediFileMask;
        funcs_.ediEbcDicSetting = v_.ediCharset;
        funcs_.ediFilter = v_.ediFilter;
    }
}

void PartnerWriter::OwnIds() {
    if (changed(&V::ownSSIDIdx))
        funcs_.ownSSIDIdx = v_.ownSSIDIdx;
    if (changed(&V::ownSFIDIdx))
        funcs_.ownSFIDIdx = v_.ownSFIDIdx;
}

} // namespace

// Types without a case of their own count as TCP. L3TypeOf then gives TCP/IP for them, so
// converting a type to a mode and back doesn't always return the type it started from.
OftpMode ModeOf(TL3Type type) {
    switch (type) {
    case TL3Type::l3tISDN: return OftpMode::isdn;
    case TL3Type::l3tTLS: return OftpMode::tls;
    default: return OftpMode::tcp;
    }
}

OftpMode ModeOf(TPartnerType type) {
    switch (type) {
    case TPartnerType::ptOFTP_ISDN: return OftpMode::isdn;
    case TPartnerType::ptOFTP2: return OftpMode::tls;
    default: return OftpMode::tcp;
    }
}

TL3Type L3TypeOf(OftpMode mode) {
    switch (mode) {
    case OftpMode::isdn: return TL3Type::l3tISDN;
    case OftpMode::tls: return TL3Type::l3tTLS;
    default: return TL3Type::l3tTCPIP;
    }
}

TPartnerType PartnerTypeOf(OftpMode mode) {
    switch (mode) {
    case OftpMode::isdn: return TPartnerType::ptOFTP_ISDN;
    case OftpMode::tls: return TPartnerType::ptOFTP2;
    default: return TPartnerType::ptOFTP_TCP;
    }
}

// ISDN would get the plain port here, but SplitAddress and JoinAddress return before they ask for
// it.
int DefaultPort(OftpMode mode) {
    return mode == OftpMode::tls ? kOFTPDefaultTLSPort : kOFTPDefaultPort;
}

// Counts inbound compression too, which RaiseProtocol leaves out. A true result therefore doesn't
// always mean that saving raises the protocol.
bool OftpSecurityValues::AnyOftp2Feature() const {
    return secureAuth || outCrypt || outSign || outGZip || outSignEERP || inCrypt || inSign || inGZip || inSignEERP;
}

// Cuts at the first colon: "box:4000" gives "box" and "4000". Without a colon the default port of
// the mode is filled in, so the form shows a port that JoinAddress drops again. An ISDN number is
// taken whole, colon or not.
PartnerAddress SplitAddress(std::string_view stored, OftpMode mode) {
    if (mode == OftpMode::isdn)
        return {std::string(stored), {}};
    const std::size_t colon = stored.find(':');
    if (colon == std::string_view::npos)
        return {std::string(stored), std::to_string(DefaultPort(mode))};
    return {std::string(stored.substr(0, colon)), std::string(stored.substr(colon + 1))};
}

std::string JoinAddress(const PartnerAddress& address, OftpMode mode) {
    const std::string host = Trim(address.host);
    if (mode == OftpMode::isdn)
        return host;
    const std::optional<int> port = ParseInt(address.port);
    // A port that isn't a number is dropped without notice, just like an empty one, and its range
    // isn't tested. CheckAddress has to refuse such input beforehand. Since the parsed number is
    // written, "04000" is stored as "4000".
    if (!port || *port == DefaultPort(mode))
        return host;
    return host + ":" + std::to_string(*port);
}

std::string FilterIncomingNumbers(std::string_view text) {
    std::string kept;
    // Drops other characters without replacing them, so "a1 2-3,4.5" becomes "123,4.5".
    for (const char c : text)
        if (IsDigit(c) || c == '.' || c == ',')
            kept += c;
    return kept;
}

OftpPartnerValues LoadOftpPartner(const TOFTPPartnerRead& record) {
    const TSpecialFuncs& funcs = record.GetSpecialFuncs();
    OftpPartnerValues v;
    // The mode has to be set first, because LoadGeneral needs it to split the address. Each helper
    // receives the set as the base struct of its own page and can fill only that part.
    v.mode = ModeOf(record.GetL3Type());
    LoadGeneral(record, v.mode, v);
    v.notes = record.GetNotes();
    v.showFirstLine = record.GetNotesShowFirstLine();
    LoadFileSettings(funcs, v);
    v.fixedNames = funcs.fixedFileName;
    LoadSpecial(record, v);
    LoadSecurity(record, v);
    LoadEdi(funcs, v);
    LoadOwnIds(funcs, v);
    return v;
}

bool SaveOftpPartner(const OftpPartnerValues& v, const std::optional<OftpPartnerValues>& loaded,
                     TOFTPPartnerEdit& record) {
    PartnerWriter writer(v, loaded, record);
    writer.General();
    writer.Notes();
    writer.FileSettings();
    writer.Special();
    writer.Security();
    // Reads the features and flags back from the record, so it must follow Special and Security.
    // Called earlier, it would miss new features, and Special could overwrite the raised level
    // with the one chosen in the form.
    const bool raised = writer.RaiseProtocol();
    writer.Edi();
    writer.OwnIds();
    return raised;
}

std::optional<std::string> CheckPartnerName(std::string_view name, std::string_view exemptKeyCode) {
    const std::string trimmed = Trim(name);
    if (trimmed.empty())
        return Tr("The partner name cannot be empty!");
    if (ToAnsi(trimmed).size() > kNameWidth)
        return Format(Tr("The name must not be longer than %d characters."), kNameWidth);
    if (Partners().NameExists(trimmed, exemptKeyCode))
        return Tr("A partner with this name already exists.\r\nPlease change the name.");
    return std::nullopt;
}

std::optional<std::string> CheckPassword(AnsiView password) {
    // Trimmed on both sides for this test only, so a password of nothing but blanks is refused.
    if (Trim(AnsiString(password)).empty())
        return Tr("The password must contain at least 1 character!");
    return std::nullopt;
}

std::optional<std::string> CheckAddress(const PartnerAddress& address, OftpMode mode) {
    if (mode != OftpMode::isdn) {
        const std::optional<int> port = ParseInt(address.port);
        // An empty port is accepted and means the default one. "0", "65536" and "abc" are refused.
        if (!Trim(address.port).empty() && (!port || *port < 1 || *port > 65535))
            return Tr("The port must be a number from 1 to 65535.");
    }
    // Measures the address as it will be stored. A host of 38 characters fits with the default
    // port, but with port 4000 the added ":4000" makes it 43, which is over the limit of 40.
    if (ToAnsi(JoinAddress(address, mode)).size() > kAddressWidth)
        return Format(Tr("The address must not be longer than %d characters."), kAddressWidth);
    return std::nullopt;
}

std::optional<std::string> CheckFolderValid(std::string_view folder) {
    const std::string trimmed = Trim(folder);
    if (trimmed.empty())
        return Tr("Please enter a full path, including drive letter or UNC name.");
    // Decides by length alone: "C:\" has three characters and is refused, "C:\a" has four and
    // passes.
    if (trimmed.size() <= 3)
        return Tr("Root directories are not allowed!\r\nYou must use at least one sub directory!");
    return std::nullopt;
}

// Both paths get forward slashes and exactly one added slash if they lack it, so "in\data" and
// "in/data/" are the same folder. Two empty paths also compare as equal, since both become "/".
bool SameFolders(std::string_view inDir, std::string_view outDir, bool ignoreCase) {
    const auto normal = [&](std::string_view folder) {
        std::string text = ReplaceAll(std::string(Trim(folder)), "\\", "/");
        if (text.empty() || text.back() != '/')
            text += '/';
        return ignoreCase ? UpperCase(text) : text;
    };
    return normal(inDir) == normal(outDir);
}

bool HasInvalidFileNameChars(std::string_view text) {
    // The wildcards "*" and "?" are not in the set, so masks can use them.
    return text.find_first_of("\"/\\|<>") != std::string_view::npos;
}

std::vector<OwnIDEntry> OwnIDEntries() {
    std::vector<OwnIDEntry> entries;
    for (const TMandant& item : MandantManager().GetItems())
        entries.push_back({item.manIdx, ToUtf8(TrimRight(item.sxID))});
    // The mark goes to whichever entry the manager lists first. The test for an empty list is
    // needed because front() on an empty vector is undefined.
    if (!entries.empty())
        entries.front().text += " (" + Tr("Default") + ")";
    return entries;
}

std::string OwnIDText(int index) {
    return ToUtf8(TrimRight(MandantManager().GetMandant(index).sxID));
}

std::optional<std::string> CheckFixNameLine(const TFixNameLine& line) {
    // The comma is forbidden in all four texts and tested before the length, so a name that breaks
    // both rules gets the comma message. A name of exactly 26 characters passes.
    for (const AnsiString* text : {&line.description, &line.mask, &line.fixedName, &line.sfid})
        if (text->find(',') != AnsiString::npos)
            return Tr("Comma is not an allowed char.");
    if (line.fixedName.size() > 26)
        return Tr("Maximum length for fix names is 26 chars.");
    return std::nullopt;
}

int NextCounterValue(std::string_view counterPath) {
    const std::lock_guard lock(SafeGlobalResources());
    // The setting holds the last number given out, so a missing one counts as 0 and the next
    // number is 1. Reading doesn't advance the counter.
    return Settings().GetGlobalDef(counterPath, 0) + 1;
}

bool SetNextCounterValue(std::string_view counterPath, std::string_view text) {
    // Parsed before the lock is taken, so a bad text returns at once and leaves the setting as it
    // was.
    const std::optional<int> next = ParseInt(text);
    if (!next)
        return false;
    const std::lock_guard lock(SafeGlobalResources());
    // Stores one less than the number typed, to match the addition in NextCounterValue: "100" is
    // stored as 99 and read back as 100.
    Settings().SetGlobalSetting(counterPath, *next - 1);
    return true;
}

} // namespace qx5
