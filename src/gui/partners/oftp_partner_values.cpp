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

constexpr std::size_t kNameWidth = 70;
constexpr std::size_t kAddressWidth = 40;

std::optional<int> ParseInt(std::string_view text) {
    text = raw_text::TrimLeft(raw_text::TrimRight(text)); // a view into `text`; `Trim` gives a new string
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string GroupName(std::string_view groupKey) {
    return groupKey.empty() ? std::string() : Partners().KeyCodeToName(groupKey);
}

/// Whether a file setting differs from its default, which turns the extended file settings on.
bool AnyFileSetting(const TSpecialFuncs& funcs) {
    return funcs.fileFormat != TOdetFileFormat::offUnstructured || !funcs.patternInput.empty() ||
           funcs.extendedFileName || funcs.ebcDicReceive || funcs.ebcDicSend || funcs.recordsWithLF ||
           funcs.removeLinefeeds || funcs.useSendingDate || funcs.sendingDateGroup || funcs.sendingDateFile;
}

bool AnySpecialFunction(const TSpecialFuncs& funcs, const TOFTPPartnerRead& record) {
    return !funcs.altX25Adress.empty() || !funcs.usrDataL1InHex.empty() || !funcs.usrDataL2InHex.empty() ||
           funcs.specialBufSize > 0 || funcs.specialWindow > 0 || funcs.disableV42bis ||
           record.GetFlagField(PartnerFlag::AccountType) != 'B' || funcs.blindEERP || record.GetPassiveConn();
}

char ProtocolShown(char stored) {
    return stored == '2' || stored == '4' || stored == '5' ? stored : '1';
}

TTLSVersion TLSShown(TTLSVersion stored) {
    using enum TTLSVersion;
    return stored == tvTLS10 || stored == tvTLS11 || stored == tvTLS12 ? stored : tvTLS13;
}

} // namespace

OftpMode ModeOf(TL3Type type) {
    switch (type) {
    case TL3Type::l3tISDN: return OftpMode::isdn;
    case TL3Type::l3tTLS: return OftpMode::tls;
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

int DefaultPort(OftpMode mode) {
    return mode == OftpMode::tls ? kOFTPDefaultTLSPort : kOFTPDefaultPort;
}

bool OftpSecurityValues::AnyOftp2Feature() const {
    return secureAuth || outCrypt || outSign || outGZip || outSignEERP || inCrypt || inSign || inGZip || inSignEERP;
}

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
    if (!port || *port == DefaultPort(mode))
        return host;
    return host + ":" + std::to_string(*port);
}

std::string FilterIncomingNumbers(std::string_view text) {
    std::string kept;
    for (const char c : text)
        if (IsDigit(c) || c == '.' || c == ',')
            kept += c;
    return kept;
}

OftpPartnerValues LoadOftpPartner(const TOFTPPartnerRead& record) {
    const TSpecialFuncs& funcs = record.GetSpecialFuncs();
    OftpPartnerValues v;
    v.mode = ModeOf(record.GetL3Type());
    v.enabled = record.GetEnabled();
    v.name = record.GetName();
    const PartnerAddress address = SplitAddress(record.GetAddress(), v.mode);
    v.host = address.host;
    v.port = address.port;
    v.incomingNumbers = FilterIncomingNumbers(funcs.isdnNrInGoing);
    v.reserveChannel = v.mode == OftpMode::isdn && funcs.priority > 0;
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

    v.notes = record.GetNotes();
    v.showFirstLine = record.GetNotesShowFirstLine();

    v.extendedFileSettings = AnyFileSetting(funcs);
    v.fileFormat = funcs.fileFormat == TOdetFileFormat::offFixed || funcs.fileFormat == TOdetFileFormat::offVariable ||
                           funcs.fileFormat == TOdetFileFormat::offText
                       ? funcs.fileFormat
                       : TOdetFileFormat::offUnstructured;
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
    v.fixedNames = funcs.fixedFileName;

    v.specialFunctions = AnySpecialFunction(funcs, record);
    v.x25Address = funcs.altX25Adress;
    v.userDataL1 = funcs.usrDataL1InHex;
    v.userDataL2 = funcs.usrDataL2InHex;
    // 0 stands for the general setting, and is shown as such: enabling the special functions for some other
    // reason must not turn it into the smallest value.
    v.credits = std::clamp(
        v.specialFunctions && funcs.specialWindow > 0 ? funcs.specialWindow : Settings().Get(kWindowSize), 1, 100);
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
    v.cipherSuite = suite >= 1 && suite <= 7 ? suite : 1;

    v.ediActive = funcs.ediActive;
    v.ediFileMask = funcs.ediFileMask;
    v.ediCharset = funcs.ediEbcDicSetting == 1 || funcs.ediEbcDicSetting == 2 ? funcs.ediEbcDicSetting : 0;
    v.ediFilter = funcs.ediFilter;

    const TMandantManager& ids = MandantManager();
    const auto known = [&](int index) { return ids.GetMandant(index).manIdx == index ? index : 0; };
    v.ownSSIDIdx = known(funcs.ownSSIDIdx);
    v.ownSFIDIdx = known(funcs.ownSFIDIdx);
    return v;
}

bool SaveOftpPartner(const OftpPartnerValues& v, const std::optional<OftpPartnerValues>& loaded,
                     TOFTPPartnerEdit& record) {
    // True when the operator changed one of these values, or the record is a new one.
    const auto changed = [&](auto member) { return !loaded || v.*member != (*loaded).*member; };
    using V = OftpPartnerValues;
    TSpecialFuncs& funcs = record.ChangeSpecialFuncs();

    if (changed(&V::enabled))
        record.SetEnabled(v.enabled);
    if (changed(&V::name))
        record.SetName(Trim(v.name));
    if (changed(&V::host) || changed(&V::port) || changed(&V::mode))
        record.SetAddress(JoinAddress({v.host, v.port}, v.mode));
    if (changed(&V::incomingNumbers))
        funcs.isdnNrInGoing = FilterIncomingNumbers(v.incomingNumbers);
    if (changed(&V::reserveChannel)) {
        if (v.reserveChannel && funcs.priority == 0)
            funcs.priority = 1;
        if (!v.reserveChannel && funcs.priority > 0)
            funcs.priority = 0;
    }
    if (changed(&V::ownPassword))
        record.SetOwnPassword(TrimRight(v.ownPassword));
    if (changed(&V::partnerPassword))
        record.SetPartnerPassword(TrimRight(v.partnerPassword));
    if (changed(&V::ssidICD) || changed(&V::ssidCode) || changed(&V::ssidCSA))
        record.SetSSID(TSxID('O', v.ssidICD, v.ssidCode, v.ssidCSA).SxID());
    if (changed(&V::odetChar) || changed(&V::sfidICD) || changed(&V::sfidCode) || changed(&V::sfidCSA))
        record.SetSFID(TSxID(v.odetChar, v.sfidICD, v.sfidCode, v.sfidCSA).SxID());
    if (changed(&V::group))
        record.SetGroup(v.group.empty() ? std::string() : Partners().NameToKeyCode(Trim(v.group)));
    if (changed(&V::inDir))
        record.SetDirIncoming(Trim(v.inDir));
    if (changed(&V::outDir))
        record.SetDirOutgoing(Trim(v.outDir));

    if (changed(&V::notes))
        record.SetNotes(v.notes);
    if (changed(&V::showFirstLine))
        record.SetNotesShowFirstLine(v.showFirstLine);

    const bool fileSettingsChanged =
        changed(&V::extendedFileSettings) || changed(&V::fileFormat) || changed(&V::fixSize) || changed(&V::varSize) ||
        changed(&V::receiveTemplate) || changed(&V::fullCharset) || changed(&V::ebcdicReceive) ||
        changed(&V::ebcdicSend) || changed(&V::setCRLF) || changed(&V::removeCRLF) || changed(&V::timeStamp) ||
        changed(&V::timeStampGroup) || changed(&V::timeStampFile);
    if (fileSettingsChanged) {
        const bool on = v.extendedFileSettings;
        funcs.fileFormat = on ? v.fileFormat : TOdetFileFormat::offUnstructured;
        if (on && v.fileFormat == TOdetFileFormat::offFixed)
            funcs.maxRecSize = v.fixSize;
        if (on && v.fileFormat == TOdetFileFormat::offVariable)
            funcs.maxRecSize = v.varSize;
        funcs.patternInput = on ? v.receiveTemplate : std::string();
        funcs.extendedFileName = on && v.fullCharset;
        funcs.ebcDicReceive = on && v.ebcdicReceive;
        funcs.ebcDicSend = on && v.ebcdicSend;
        funcs.recordsWithLF = on && v.setCRLF;
        funcs.removeLinefeeds = on && v.removeCRLF;
        funcs.useSendingDate = on && v.timeStamp;
        funcs.sendingDateGroup = on && v.timeStampGroup;
        funcs.sendingDateFile = on && v.timeStampFile;
    }
    if (changed(&V::fixedNames))
        funcs.fixedFileName = v.fixedNames;

    const bool on = v.specialFunctions;
    if (changed(&V::specialFunctions) || changed(&V::x25Address) || changed(&V::userDataL1) ||
        changed(&V::userDataL2)) {
        funcs.altX25Adress = on ? v.x25Address : std::string();
        funcs.usrDataL1InHex = on ? v.userDataL1 : std::string();
        funcs.usrDataL2InHex = on ? v.userDataL2 : std::string();
    }
    // An untouched credit or buffer box keeps what is stored, 0 for the general setting among it.
    if (changed(&V::specialFunctions) || changed(&V::credits))
        funcs.specialWindow = on ? std::clamp(v.credits, 1, 100) : 0;
    if (changed(&V::specialFunctions) || changed(&V::bufferSize))
        funcs.specialBufSize = on ? std::clamp(v.bufferSize, 128, 10000) : 0;
    if (changed(&V::specialFunctions) || changed(&V::blindEERP))
        funcs.blindEERP = on && v.blindEERP;
    if (changed(&V::specialFunctions) || changed(&V::disableV42bis))
        funcs.disableV42bis = on && v.disableV42bis;
    if (changed(&V::specialFunctions) || changed(&V::accountType))
        record.SetFlagsField(PartnerFlag::AccountType, on ? v.accountType : 'B');
    if (changed(&V::specialFunctions) || changed(&V::passive))
        record.SetPassiveConn(on && v.passive);
    if (changed(&V::protocol))
        record.SetFlagsField(PartnerFlag::ProtocolLevel, v.protocol);
    if (changed(&V::negotiable))
        record.SetFlagsField(PartnerFlag::ProtocolNegotiable, v.negotiable ? 'Y' : 'N');
    if (changed(&V::userGroups))
        funcs.userGroups = v.userGroups;

    if (changed(&V::autoCert))
        record.SetFlagsField(PartnerFlag::AutoCertSupport, v.autoCert ? '1' : '0');
    if (v.mode == OftpMode::tls) {
        if (changed(&V::maxTLS))
            funcs.maxTLSOutbound = v.maxTLS;
        if (changed(&V::noDomainCheck))
            funcs.noDomainValidation = v.noDomainCheck;
        if (changed(&V::noPFS))
            funcs.excludeDHE = v.noPFS;
    }
    if (changed(&V::secureAuth))
        record.SetFlagsField(PartnerFlag::OdetteAuthentication, v.secureAuth ? '1' : '0');
    const std::pair<bool V::*, void (TOFTPPartnerEdit::*)(bool)> features[] = {
        {&V::outCrypt, &TOFTPPartnerEdit::SetOutCryptFiles}, {&V::outSign, &TOFTPPartnerEdit::SetOutSignFiles},
        {&V::outGZip, &TOFTPPartnerEdit::SetOutGZip},        {&V::outSignEERP, &TOFTPPartnerEdit::SetOutSignEERP},
        {&V::inCrypt, &TOFTPPartnerEdit::SetInCryptFiles},   {&V::inSign, &TOFTPPartnerEdit::SetInSignFiles},
        {&V::inGZip, &TOFTPPartnerEdit::SetInGZip},          {&V::inSignEERP, &TOFTPPartnerEdit::SetInSignEERP},
    };
    for (const auto& [member, set] : features)
        if (changed(member))
            (record.*set)(v.*member);
    if (changed(&V::cipherSuite))
        record.SetCipherSuite(static_cast<TOFTP2CipherSuite>(v.cipherSuite));

    bool raised = false;
    // Inbound compression alone needs no 2.0: a 1.x partner may still send compressed files.
    const bool needsV2 = record.GetOutCryptFiles() || record.GetOutSignFiles() || record.GetOutSignEERP() ||
                         record.GetInCryptFiles() || record.GetInSignFiles() || record.GetInSignEERP() ||
                         record.GetOutGZip() || record.GetFlagField(PartnerFlag::OdetteAuthentication) == '1';
    if (needsV2 && (record.GetFlagField(PartnerFlag::ProtocolLevel) < '5' ||
                    record.GetFlagField(PartnerFlag::ProtocolNegotiable) == 'Y')) {
        record.SetFlagsField(PartnerFlag::ProtocolLevel, '5');
        record.SetFlagsField(PartnerFlag::ProtocolNegotiable, 'N');
        raised = true;
    }

    if (changed(&V::ediActive) || changed(&V::ediFileMask) || changed(&V::ediCharset) || changed(&V::ediFilter)) {
        funcs.ediActive = v.ediActive;
        funcs.ediFileMask = v.ediActive || !loaded ? v.ediFileMask : loaded->ediFileMask;
        funcs.ediEbcDicSetting = v.ediCharset;
        funcs.ediFilter = v.ediFilter;
    }
    if (changed(&V::ownSSIDIdx))
        funcs.ownSSIDIdx = v.ownSSIDIdx;
    if (changed(&V::ownSFIDIdx))
        funcs.ownSFIDIdx = v.ownSFIDIdx;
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
    if (Trim(AnsiString(password)).empty())
        return Tr("The password must contain at least 1 character!");
    return std::nullopt;
}

std::optional<std::string> CheckAddress(const PartnerAddress& address, OftpMode mode) {
    if (mode != OftpMode::isdn) {
        const std::optional<int> port = ParseInt(address.port);
        if (!Trim(address.port).empty() && (!port || *port < 1 || *port > 65535))
            return Tr("The port must be a number from 1 to 65535.");
    }
    if (ToAnsi(JoinAddress(address, mode)).size() > kAddressWidth)
        return Format(Tr("The address must not be longer than %d characters."), kAddressWidth);
    return std::nullopt;
}

std::optional<std::string> CheckFolderValid(std::string_view folder) {
    const std::string trimmed = Trim(folder);
    if (trimmed.empty())
        return Tr("Please enter a full path, including drive letter or UNC name.");
    if (trimmed.size() <= 3)
        return Tr("Root directories are not allowed!\r\nYou must use at least one sub directory!");
    return std::nullopt;
}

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
    return text.find_first_of("\"/\\|<>") != std::string_view::npos;
}

std::vector<OwnIDEntry> OwnIDEntries() {
    std::vector<OwnIDEntry> entries;
    for (const TMandant& item : MandantManager().GetItems())
        entries.push_back({item.manIdx, ToUtf8(TrimRight(item.sxID))});
    if (!entries.empty())
        entries.front().text += " (" + Tr("Default") + ")";
    return entries;
}

std::string OwnIDText(int index) {
    return ToUtf8(TrimRight(MandantManager().GetMandant(index).sxID));
}

std::optional<std::string> CheckFixNameLine(const TFixNameLine& line) {
    for (const AnsiString* text : {&line.description, &line.mask, &line.fixedName, &line.sfid})
        if (text->find(',') != AnsiString::npos)
            return Tr("Comma is not an allowed char.");
    if (line.fixedName.size() > 26)
        return Tr("Maximum length for fix names is 26 chars.");
    return std::nullopt;
}

int NextCounterValue(std::string_view counterPath) {
    const std::lock_guard lock(SafeGlobalResources());
    return Settings().GetGlobalDef(counterPath, 0) + 1;
}

bool SetNextCounterValue(std::string_view counterPath, std::string_view text) {
    const std::optional<int> next = ParseInt(text);
    if (!next)
        return false;
    const std::lock_guard lock(SafeGlobalResources());
    Settings().SetGlobalSetting(counterPath, *next - 1);
    return true;
}

} // namespace qx5
