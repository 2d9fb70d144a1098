/*
 * Writes settings into a partner record, either from a setup that the partner sent or from our own
 * preferences, and fills a new record from scratch. InitFromPDX builds the basis from an existing
 * base partner or from the setup, then runs UpdateFromGlobalPDXPreferences and UpdateFromPDX over
 * it, in that order, so that the partner's demands have the last word. The two station-only
 * functions change just what concerns the connection. The functions work on the record that the
 * caller has opened and leave saving to the caller, whereas certificates go to the certificate
 * database at once.
 */
#include "oftp/setup/pdx_partner_update.h"

#include "common/partners/partners.h"
#include "common/settings/general_settings.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "partners/mandant_manager.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

#include <algorithm>
#include <array>

namespace qx5 {
namespace {

using enum TCertUsage;
using enum TOFTPUsageCode;

/// Widths of the partner table's address and folder columns.
constexpr std::size_t kAddressWidth = 40;
// AssignFolders keeps base folder, name and numbering together within this width, counted in ANSI
// bytes.
constexpr std::size_t kFolderWidth = 80;
/// Room for the " (n)" that makes a folder name unique.
constexpr std::size_t kNumberingRoom = 6;

TOFTP2CipherSuites AllSuites() {
    TOFTP2CipherSuites all;
    // The suites are numbered 1 to 7 without a gap. ChooseCipherSuite walks the same range
    // downwards, so both bounds have to change together.
    for (int suite = 1; suite <= 7; ++suite)
        all.Insert(static_cast<TOFTP2CipherSuite>(suite));
    return all;
}

const TStation& StationOf(const TOFTPCommSetup& setup, const TStation* subStation) {
    // Returns a reference into the caller's objects, not a copy; it is valid as long as the setup
    // is.
    return subStation ? *subStation : setup;
}

/// The station's own file settings, or else those of the main station.
const std::optional<TFileSettings>& FilesOf(const TOFTPCommSetup& setup, const TStation& station,
                                            std::optional<TFileSettings> TStation::*direction) {
    // The choice is made for the whole block: a substation that states its own settings for a
    // direction takes nothing from the main station for it.
    return (station.*direction) ? station.*direction : setup.*direction;
}

/// The partner's inbound side: what it sends us tells us what it wants of our sending, and so on.
void ApplyInbound(TOFTPPartnerEdit& partner, const TFileSettings& settings) {
    // Each flag passes through FeatureValueFromReceivedPDX with its present value, so a required
    // or forbidden feature is switched and one that is merely optional or preferred stays as the
    // record has it.
    partner.SetInCryptFiles(FeatureValueFromReceivedPDX(partner.GetInCryptFiles(), settings.encrypt));
    partner.SetInGZip(FeatureValueFromReceivedPDX(partner.GetInGZip(), settings.compress));
    partner.SetInSignEERP(FeatureValueFromReceivedPDX(partner.GetInSignEERP(), settings.signEERP));
    partner.SetInSignFiles(FeatureValueFromReceivedPDX(partner.GetInSignFiles(), settings.sign));
}

void ApplyOutbound(TOFTPPartnerEdit& partner, const TFileSettings& settings) {
    partner.SetOutCryptFiles(FeatureValueFromReceivedPDX(partner.GetOutCryptFiles(), settings.encrypt));
    partner.SetOutGZip(FeatureValueFromReceivedPDX(partner.GetOutGZip(), settings.compress));
    partner.SetOutSignEERP(FeatureValueFromReceivedPDX(partner.GetOutSignEERP(), settings.signEERP));
    partner.SetOutSignFiles(FeatureValueFromReceivedPDX(partner.GetOutSignFiles(), settings.sign));
}

void ApplySecureAuthentication(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup) {
    // A setup without a session says nothing about authentication, and the flag keeps its value.
    if (setup.session)
        partner.SetFlagFieldBool(
            PartnerFlag::OdetteAuthentication,
            FeatureValueFromReceivedPDX(partner.GetFlagFieldBool(PartnerFlag::OdetteAuthentication),
                                        setup.session->secureAuthentication));
}

void ApplyTLSVersion(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup) {
    if (partner.GetL3Type() != TL3Type::l3tTLS)
        return;
    // Looks at the partner's inbound connections, because those are the ones that we call. No TLS
    // entry, or one without versions, leaves the present limit alone.
    const auto tls = setup.inboundConnections.find(TL3Type::l3tTLS);
    if (tls == setup.inboundConnections.end() || tls->second.tlsVersions.empty())
        return;
    // The last version in the ordered set becomes the ceiling for our outgoing calls. rbegin()
    // needs a set that is not empty, which the check above ensures.
    partner.ChangeSpecialFuncs().maxTLSOutbound = *tls->second.tlsVersions.rbegin();
}

void ApplyProtocolLevel(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup) {
    // OFTP2 functions need level 5, so the level is fixed and not open to negotiation, whatever
    // the setup says. Without them the partner's stated level is taken and may be negotiated.
    if (partner.OFTP2FunctionsActive()) {
        partner.SetFlagsField(PartnerFlag::ProtocolLevel, '5');
        partner.SetFlagFieldBool(PartnerFlag::ProtocolNegotiable, false);
        return;
    }
    // A setup that states no level leaves the one that the partner has.
    if (setup.session && setup.session->maxProtocol != 0)
        partner.SetFlagsField(PartnerFlag::ProtocolLevel, setup.session->maxProtocol);
    partner.SetFlagFieldBool(PartnerFlag::ProtocolNegotiable, true);
}

/// From now on, or from the setup's start when that lies ahead. Zero means at once.
DateTime CertificatesUsedFrom(const TOFTPCommSetup& setup) {
    // A start that has passed, or none at all, gives the zero date. With a start next Monday the
    // certificates are entered now but marked for use from Monday on.
    if (setup.validFrom.IsZero() || setup.validFrom.ToSystemUtc() <= SystemNow())
        return {};
    return DateTime::FromSystem(setup.validFrom.ToSystemUtc());
}

/// Stores what the station refers to and what passed validation; `only` narrows it to one purpose.
void StoreCertificates(const TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup, const TStation& station,
                       const TPDXAcceptedCerts& accepted, DateTime useFrom,
                       std::optional<TCertUsage> only = std::nullopt) {
    for (const TStation::CertificateRef& ref : station.CertificateRefs()) {
        if (only && !ref.usages.Contains(*only))
            continue;
        // Certificates that were not accepted are skipped without an error. That includes those
        // for a purpose that the validation had no reason to look at, such as a feature that the
        // partner forbids.
        const auto passed = accepted.find(ref.name);
        const TPDXCertificateItem* item = setup.GetCertificate(ref.name);
        if (passed == accepted.end() || !item)
            continue;
        CertDB().AddPartnerCert(partner.GetKeyCode(), ref.usages, useFrom, std::nullopt, item->cert);
        // The list is empty when the certificate was accepted without received issuers. An issuer
        // that is already in the store is not added again, as several certificates may share one.
        for (const Certificate& issuer : passed->second)
            if (!CertDB().IsCertificatePresent(issuer, TCertDBStore::csUserCA))
                CertDB().AddCertificate(issuer, TCertDBStore::csUserCA);
    }
}

void CopyCertificate(const std::string& from, const TOFTPPartnerEdit& to, TCertUsage usage) {
    // A base partner without a certificate for this purpose is normal; the new record then has
    // none either until the setup brings one.
    if (const auto cert = CertDB().GetPartnerCert(from, usage, cert_item::kOftp2, Now()))
        CertDB().AddPartnerCert(to.GetKeyCode(), TCertUsageSet{usage}, {}, std::nullopt, *cert);
}

std::string NewPartnerName(const TOFTPCommSetup& setup, const TStation* subStation) {
    std::string name = StationOf(setup, subStation).stationInformation.stationName;
    const std::string& company = setup.stationInformation.companyName;
    // Prefixes the company unless the name already starts with it: company "Alpha" and station
    // "Plant 2" give "Alpha - Plant 2", while "Alpha Plant 2" stays. The main station's name is
    // left as it is.
    if (subStation && !company.empty() && !StartsWithText(name, std::string_view(company)))
        name = company + " - " + name;
    return Partners().GenerateUnusedPartnerName(name, subStation ? "sub station" : "main station");
}

std::string WithDelimiter(std::string base) {
    // An empty base stays empty, since a lone backslash would turn it into the root of the drive.
    // A base that ends in either kind of slash is taken as it is.
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    return base;
}

/// A folder below each base that no partner uses, short enough for the table whatever number makes it unique.
void AssignFolders(TOFTPPartnerEdit& partner) {
    const std::string in = WithDelimiter(Settings().Get(kBaseIn));
    const std::string out = WithDelimiter(Settings().Get(kBaseOut));
    const std::size_t base = std::max(ToAnsi(in).size(), ToAnsi(out).size());
    // The longer base decides, because both folders get the same name. A base of 73 bytes leaves
    // one byte for the name, 80 - 73 - 6; at 74 nothing is left and the import stops with an
    // error.
    if (base + kNumberingRoom >= kFolderWidth)
        throw EPDXUpdateError(Format(Tr("The base folder \"%s\" leaves no room for a partner's folder."),
                                     in.size() >= out.size() ? in : out));
    // Cut first, so that the numbering keeps two long names apart.
    const std::string name =
        ToUtf8(AnsiString(ToAnsi(partner.GetName()).substr(0, kFolderWidth - base - kNumberingRoom)));
    const std::string folder = Partners().GenerateUnusedDirName(name);
    // A folder that the record already has is kept; the generated name fills just the empty ones.
    if (partner.GetDirIncoming().empty())
        partner.SetDirIncoming(in + folder);
    if (partner.GetDirOutgoing().empty())
        partner.SetDirOutgoing(out + folder);
}

void AssignAddress(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup) {
    const auto connection = setup.inboundConnections.find(partner.GetL3Type());
    if (connection == setup.inboundConnections.end()) {
        // The partner offers no connection of this transport that we could call, so we wait for it
        // to call us.
        partner.SetPassiveConn(true);
        return;
    }
    partner.SetPassiveConn(false);
    const TConnectionSettings& settings = connection->second;
    std::string address = settings.serverHost;
    const int defaultPort = partner.GetL3Type() == TL3Type::l3tTLS ? kOFTPDefaultTLSPort : kOFTPDefaultPort;
    // A port is written out only if it differs from the default of the transport, which saves room
    // in the column. Port 0 means that none was stated.
    if (settings.port != 0 && settings.port != defaultPort)
        address += Format(":%d", settings.port);
    // Measured in ANSI bytes with the port included. Cutting would give an address that leads
    // elsewhere, so a long one is refused.
    if (ToAnsi(address).size() > kAddressWidth)
        throw EPDXUpdateError(
            Format(Tr("The address \"%s\" is longer than %d characters."), address, static_cast<int>(kAddressWidth)));
    partner.SetAddress(address);
}

// The new station is reached over the same connection as its base, hence the address, the TLS
// settings and the TLS certificate come from there and not from the setup.
void CopyFromBase(TOFTPPartnerEdit& partner, const TOFTPPartnerRead& base) {
    partner.SetAddress(base.GetAddress());
    const TSpecialFuncs& baseFuncs = base.GetSpecialFuncs();
    partner.ChangeSpecialFuncs().noDomainValidation = baseFuncs.noDomainValidation;
    partner.ChangeSpecialFuncs().maxTLSOutbound = baseFuncs.maxTLSOutbound;
    CopyCertificate(base.GetKeyCode(), partner, cuOFTP2_TLS);
}

// Gives the new record the base's passwords, feature flags and certificates as a starting point.
// UpdateFromPDX runs later and may still overrule the flags.
void CopySecurityFromBase(TOFTPPartnerEdit& partner, const TOFTPPartnerRead& base) {
    const std::string key = base.GetKeyCode();
    partner.SetFlagsField(PartnerFlag::OdetteAuthentication, base.GetFlagField(PartnerFlag::OdetteAuthentication));
    partner.SetPartnerPassword(base.GetPartnerPassword());
    partner.SetOwnPassword(base.GetOwnPassword());
    CopyCertificate(key, partner, cuOFTP2_Authentication);
    partner.SetOutCryptFiles(base.GetOutCryptFiles());
    CopyCertificate(key, partner, cuOFTP2_FileEncrytion);
    partner.SetOutGZip(base.GetOutGZip());
    partner.SetOutSignEERP(base.GetOutSignEERP());
    CopyCertificate(key, partner, cuOFTP2_EERPSigning);
    partner.SetOutSignFiles(base.GetOutSignFiles());
    partner.SetInCryptFiles(base.GetInCryptFiles());
    partner.SetInGZip(base.GetInGZip());
    partner.SetInSignEERP(base.GetInSignEERP());
    partner.SetInSignFiles(base.GetInSignFiles());
    CopyCertificate(key, partner, cuOFTP2_FileSigning);
}

std::unique_ptr<TOFTPPartnerRead> OpenBase(const std::optional<std::string>& key) {
    if (!key)
        return nullptr;
    std::unique_ptr<TPartnerDB> cursor = Partners().CreatePartnerInstance(*key);
    // The manager returns a general partner type, and the key could lead to one that is not OFTP.
    // Ownership is released only after the cast has succeeded; otherwise the cursor deletes the
    // object itself and the caller gets null, which InitFromPDX treats as no base.
    if (auto* oftp = dynamic_cast<TOFTPPartnerRead*>(cursor.get())) {
        cursor.release();
        return std::unique_ptr<TOFTPPartnerRead>(oftp);
    }
    return nullptr;
}

} // namespace

bool CombinationAllowed(TOFTPUsageCode own, TOFTPUsageCode partner) {
    // Only a flat contradiction is refused, one side forbidding what the other requires. Forbidden
    // against preferred passes, for example, since the feature can simply stay off.
    return !((own == ouForbidden && partner == ouRequired) || (own == ouRequired && partner == ouForbidden));
}

bool FeatureValueFromReceivedPDX(bool old, TOFTPUsageCode usage) {
    if (usage == ouForbidden)
        return false;
    if (usage == ouRequired)
        return true;
    // Optional and preferred leave the operator's choice in the record untouched, so receiving the
    // same setup again does not switch anything back.
    return old;
}

OwnCipherPreferences OwnCipherPreferences::FromSettings() {
    OwnCipherPreferences own;
    const std::string primary = Trim(Settings().Get(kPDXPrimaryCipherSuite));
    if (!primary.empty())
        own.primary = StringToOFTP2Chiper(primary);
    // An empty list stands for all suites, and so does one that names none.
    own.accepted = StringToOFTP2Ciphers(Settings().Get(kPDXCipherSuites), true) & AllSuites();
    if (own.accepted.Empty())
        own.accepted = AllSuites();
    return own;
}

TOFTP2CipherSuite ChooseCipherSuite(const OwnCipherPreferences& own, const TCipherSettings& partner) {
    using enum TOFTP2CipherSuite;
    // The partner's primary is taken whenever we have no primary of our own, share it, or accept
    // it.
    if (own.primary == ocsUnknown || partner.primaryCipher == own.primary ||
        own.accepted.Contains(partner.primaryCipher))
        return partner.primaryCipher;
    const TOFTP2CipherSuites common = own.accepted & partner.alternateCiphers;
    // With nothing in common the partner's primary is still returned, so the function has no
    // failure result; ValidateGlobalPreferences is where such a mismatch is reported.
    if (common.Empty())
        return partner.primaryCipher;
    if (partner.alternateCiphers.Contains(own.primary))
        return own.primary;
    // Among the common alternates the highest number wins. If we accept 1, 2 and 3 with primary 2,
    // and the partner has primary 5 with alternates 1 and 3, the result is 3; had it listed 2 as
    // well, the result would be 2.
    for (int suite = 7; suite >= 1; --suite)
        if (common.Contains(static_cast<TOFTP2CipherSuite>(suite)))
            return static_cast<TOFTP2CipherSuite>(suite);
    return partner.primaryCipher;
}

void InitFromPDX(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup, const TStation* subStation,
                 const std::optional<std::string>& basePartner, const TPDXAcceptedCerts& accepted) {
    const std::unique_ptr<TOFTPPartnerRead> base = OpenBase(basePartner);
    partner.SetFlagFieldBool(PartnerFlag::AutoCertSupport, true);
    // The name has to be settled before AssignFolders, which derives the folder name from it.
    if (Trim(partner.GetName()).empty())
        partner.SetName(NewPartnerName(setup, subStation));
    if (base)
        CopyFromBase(partner, *base);
    else
        AssignAddress(partner, setup);
    partner.SetSSID(setup.odetteID);
    partner.SetSFID(StationOf(setup, subStation).odetteID);
    AssignFolders(partner);

    if (base)
        partner.SetCipherSuite(base->GetCipherSuite());
    else if (const std::string primary = Trim(Settings().Get(kPDXPrimaryCipherSuite)); !primary.empty())
        partner.SetCipherSuite(StringToOFTP2Chiper(primary));

    // The base's password takes precedence over the one in the setup's session, which is used just
    // when there is no base.
    if (base)
        CopySecurityFromBase(partner, *base);
    else if (setup.session)
        partner.SetPartnerPassword(setup.session->password);
    // Comes after the copy from the base, so that the default fills in only where the base had no
    // password or there was no base.
    if (Trim(partner.GetOwnPassword()).empty())
        partner.SetOwnPassword(ToAnsi(Settings().Get(kPDXDefaultPassword)));

    // Our preferences go in first and the setup second. Where both have a say, a feature that the
    // partner requires or forbids ends up as the partner states it.
    UpdateFromGlobalPDXPreferences(partner);
    UpdateFromPDX(partner, setup, subStation, accepted);
}

void UpdateFromPDX(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup, const TStation* subStation,
                   const TPDXAcceptedCerts& accepted) {
    ApplySecureAuthentication(partner, setup);
    const TStation& station = StationOf(setup, subStation);
    ApplyTLSVersion(partner, setup);
    if (const auto& ciphers = station.GetCipherSettings())
        partner.SetCipherSuite(ChooseCipherSuite(OwnCipherPreferences::FromSettings(), *ciphers));
    // The directions cross: what the partner sends goes into the In fields of the record, and what
    // it receives into the Out fields.
    if (const auto& out = FilesOf(setup, station, &TStation::outboundFiles))
        ApplyInbound(partner, *out);
    if (const auto& in = FilesOf(setup, station, &TStation::inboundFiles))
        ApplyOutbound(partner, *in);

    const DateTime useFrom = CertificatesUsedFrom(setup);
    // A substation also needs the certificates that the main station refers to, as it may inherit
    // them, so both sets of references are stored.
    StoreCertificates(partner, setup, setup, accepted, useFrom);
    if (subStation)
        StoreCertificates(partner, setup, *subStation, accepted, useFrom);

    // Placed after the changes to flags and cipher suite, so that OFTP2FunctionsActive is asked
    // about the updated record.
    ApplyProtocolLevel(partner, setup);
    std::vector<std::string> notes;
    setup.GetNotes(notes, subStation);
    partner.SetNotes(std::move(notes));
}

void UpdateStationOnlyFromPDX(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup,
                              const TPDXAcceptedCerts& accepted) {
    ApplySecureAuthentication(partner, setup);
    // Tests the flag as the line above has just left it, so the certificate is stored if the setup
    // switched authentication on and skipped if it switched it off.
    if (partner.GetFlagFieldBool(PartnerFlag::OdetteAuthentication))
        StoreCertificates(partner, setup, setup, accepted, {}, cuOFTP2_Authentication);
    ApplyTLSVersion(partner, setup);
    ApplyProtocolLevel(partner, setup);
}

namespace {

void ApplyOwnSecureAuthentication(TOFTPPartnerEdit& partner) {
    partner.SetFlagFieldBool(
        PartnerFlag::OdetteAuthentication,
        FeatureValueFromSentPDX(partner.GetFlagFieldBool(PartnerFlag::OdetteAuthentication),
                                XMLStrToOFTP2Usage(Trim(Settings().Get(kPDXSecureAuthentication)))));
}

void ApplyOwnProtocolLevel(TOFTPPartnerEdit& partner) {
    if (!partner.OFTP2FunctionsActive()) {
        partner.SetFlagFieldBool(PartnerFlag::ProtocolNegotiable, true);
        return;
    }
    // Raises a lower level to 5 but leaves a higher one, unlike ApplyProtocolLevel, which sets 5
    // outright. The level is a digit character, and digits compare in numeric order.
    if (partner.GetFlagField(PartnerFlag::ProtocolLevel) < '5')
        partner.SetFlagsField(PartnerFlag::ProtocolLevel, '5');
    partner.SetFlagFieldBool(PartnerFlag::ProtocolNegotiable, false);
}

} // namespace

void UpdateFromGlobalPDXPreferences(TOFTPPartnerEdit& partner) {
    ApplyOwnSecureAuthentication(partner);
    const OwnCipherPreferences own = OwnCipherPreferences::FromSettings();
    // The partner's suite is kept as long as we accept it. It is replaced only if we do not and a
    // primary of our own is set.
    if (!own.accepted.Contains(partner.GetCipherSuite()) && own.primary != TOFTP2CipherSuite::ocsUnknown)
        partner.SetCipherSuite(own.primary);

    // Our inbound side is what the partner sends: its outbound flags follow it, and the other way round.
    const int ownID = partner.GetSpecialFuncs().ownSFIDIdx;
    std::optional<TFileSettings> inbound, outbound;
    // Overrides exist for a numbered identity of ours. Each direction falls back to the global
    // settings on its own, so an identity may override inbound and leave outbound global.
    if (ownID > 0) {
        const TMandant mandant = MandantManager().GetMandant(ownID);
        inbound = mandant.GetInboundOverrides();
        outbound = mandant.GetOutboundOverrides();
    }
    if (!inbound)
        inbound = TFileSettings::InboundFromGlobal();
    if (!outbound)
        outbound = TFileSettings::OutboundFromGlobal();
    ApplyInbound(partner, *inbound);
    ApplyOutbound(partner, *outbound);
    ApplyOwnProtocolLevel(partner);
}

// For the other stations of a group: file settings and cipher suite stay as they are, since the
// acknowledged setup concerned a different station.
void UpdateStationOnlyFromGlobalPreferences(TOFTPPartnerEdit& partner) {
    ApplyOwnSecureAuthentication(partner);
    ApplyOwnProtocolLevel(partner);
}

} // namespace qx5
