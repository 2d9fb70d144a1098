/*
 * Builds the setup in one pass, in place: dates first, then the main station with its connections,
 * ciphers and file settings, then a substation if the file ID differs from the session ID, and
 * last the session. Each feature that is not forbidden pulls in the own certificate it needs,
 * through one collector shared by all stations. Missing station data or a missing certificate
 * throws, which ends the pass at once and leaves the setup partly filled; the public methods turn
 * that into a reason or a plain false.
 */
#include "oftp/setup/own_comm_setup.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "oftp/setup/pdx_partner_update.h"
#include "partners/mandant_manager.h"
#include "partners/oftp_partner_base.h"
#include "partners/setup/comm_setup.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

namespace qx5 {
namespace {

using enum TCertUsage;
using enum TOFTPUsageCode;

/// A reason not to make the setup.
class ESetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A primary suite that is empty or blank gives no cipher settings at all, whatever the accepted
// suites say.
std::optional<TCipherSettings> CipherSettingsFromPreferences() {
    const std::string primary = Trim(Settings().Get(kPDXPrimaryCipherSuite));
    if (primary.empty())
        return std::nullopt;
    TCipherSettings settings{StringToOFTP2Chiper(primary)};
    TOFTP2CipherSuites alternates = OwnCipherPreferences::FromSettings().accepted;
    // The primary suite is not listed a second time: primary A with A and B accepted gives B as
    // the only alternate.
    alternates.Erase(settings.primaryCipher);
    settings.alternateCiphers = alternates;
    return settings;
}

// Each version has its own switch, so the set may have gaps, and it is empty when all four are
// off.
TTLSVersions InboundTLSVersions() {
    TTLSVersions versions;
    for (const auto& [setting, version] : {std::pair{&kTLS13, TTLSVersion::tvTLS13},
                                           {&kTLS12, TTLSVersion::tvTLS12},
                                           {&kTLS11, TTLSVersion::tvTLS11},
                                           {&kTLS10, TTLSVersion::tvTLS10}})
        if (Settings().Get(*setting))
            versions.insert(version);
    return versions;
}

/// Puts the own certificates of one own ID into a station of the setup.
class CertificateCollector {
public:
    CertificateCollector(TOFTPCommSetup& setup, DateTime validFrom) : setup_(setup), validFrom_(validFrom) {}

    /// `mandantIdx` -1 stands for the certificate of the whole system. A certificate that differs from the one that
    /// the setup holds under `name` gets a name of its own, so that a peer resolves the right key.
    void Add(TStation& station, const std::string& name, TCertUsage usage, int mandantIdx, const std::string& missing) {
        // The lookup takes no negative index, so -1 for the whole system asks with 0, as the first
        // own ID does.
        const auto certificate = CertDB().GetOwnCert(std::max(mandantIdx, 0), usage, cert_item::kOftp2, validFrom_);
        if (!certificate)
            throw ESetupError(missing);
        std::string unique = name;
        // Only a certificate new to the setup needs a free name: if another one holds "eerpcert",
        // this one becomes "eerpcert2", or "eerpcert3" if that is taken too.
        if (!setup_.FindCert(*certificate))
            for (int number = 2; setup_.GetCertificate(unique); ++number)
                unique = Format("%s%d", name, number);
        station.AddCertificate(unique, *certificate, {usage});
    }

private:
    // Names are looked up here even when the certificate goes into a substation. The setup must
    // outlive the collector.
    TOFTPCommSetup& setup_;
    DateTime validFrom_;
};

void AddInboundFiles(TStation& station, const TFileSettings& files, CertificateCollector& certs, int mandantIdx) {
    TFileSettings& inbound = station.inboundFiles.emplace(files);
    // Optional counts as enabled: the partner may then encrypt, and needs our certificate to do
    // so.
    if (inbound.encrypt != ouForbidden)
        certs.Add(station, "cryptcert", cuOFTP2_FileEncrytion, mandantIdx,
                  Tr("Inbound file encryption is enabled but no own certificate is present for this usage"));
    // The EERPs for the files that we receive are signed by us.
    if (inbound.signEERP != ouForbidden)
        certs.Add(station, "eerpcert", cuOFTP2_EERPSigning, mandantIdx,
                  Tr("Inbound EERP signing is enabled but no own certificate is present for this usage"));
}

// Encrypting what we send takes the partner's certificate, so outbound encryption asks for none of
// ours.
void AddOutboundFiles(TStation& station, const TFileSettings& files, CertificateCollector& certs, int mandantIdx) {
    TFileSettings& outbound = station.outboundFiles.emplace(files);
    // The partner checks our signature with this certificate, so it has to travel in the setup.
    if (outbound.sign != ouForbidden)
        certs.Add(station, "signcert", cuOFTP2_FileSigning, mandantIdx,
                  Tr("Outbound file signing is enabled but no own certificate is present for this usage"));
    if (outbound.signEERP != ouForbidden)
        certs.Add(station, "eerpcert", cuOFTP2_EERPSigning, mandantIdx,
                  Tr("Outbound EERP signing is enabled but no own certificate is present for this usage"));
}

// Both texts need one "%s" for the ID. The station name is trimmed only for the test and is handed
// back as stored.
TStationInformation StationInformationOf(const TMandant& station, std::string_view missingName,
                                         std::string_view emptyName) {
    // The ID is padded to its width, which would stand between the quotes.
    const std::string id = Trim(ToUtf8(station.sxID));
    if (!station.stationInfo)
        throw ESetupError(Format(missingName, id));
    if (Trim(station.stationInfo->stationName).empty())
        throw ESetupError(Format(emptyName, id));
    return *station.stationInfo;
}

void Fill(TOFTPCommSetup& setup, const IOwnCommSetup::Request& request) {
    setup.docDate = Now();
    // Without a requested start the setup is valid from the moment it is made, equal to its
    // document date.
    setup.validFrom = request.validFrom.IsZero() ? setup.docDate : request.validFrom;
    // The collector copies the date, so it must be settled before this line: certificates are
    // looked up for that date.
    CertificateCollector certs(setup, setup.validFrom);

    const TMandant station = MandantManager().GetMandant(request.ownSSIDIdx);
    setup.stationInformation = StationInformationOf(station, Tr("Missing station information for \"%s\""),
                                                    Tr("Station name for \"%s\" is empty"));
    // With the same index for both IDs there is one station only, and `sub` goes unused.
    const bool withSubStation = request.ownSFIDIdx != request.ownSSIDIdx;
    const TMandant sub = MandantManager().GetMandant(request.ownSFIDIdx);
    setup.odetteID = station.sxID;

    const bool withTLS = request.transports.contains(TL3Type::l3tTLS);
    const bool withTCP = request.transports.contains(TL3Type::l3tTCPIP);
    if (withTLS) {
        setup.inboundConnections[TL3Type::l3tTLS] = {.serverHost = station.hostName,
                                                     .port = kOFTPDefaultTLSPort,
                                                     .tlsVersions = InboundTLSVersions(),
                                                     .tlsClientAuth =
                                                         Settings().Get(kTLSClientCert) ? ouRequired : ouOptional};
        // The TLS certificate belongs to the whole system, hence -1, and sits in the main station
        // even if a substation follows.
        certs.Add(setup, "tlscert", cuOFTP2_TLS, -1, Tr("No own certificate is present for TLS authentication"));
    }
    if (withTCP)
        setup.inboundConnections[TL3Type::l3tTCPIP] = {.serverHost = station.hostName, .port = kOFTPDefaultPort};
    // Outbound offers all four versions, whatever the switches that limit the inbound ones say.
    if (withTLS)
        setup.outboundConnections[TL3Type::l3tTLS] = {
            .outboundIP = station.outboundIP,
            .tlsVersions = {TTLSVersion::tvTLS10, TTLSVersion::tvTLS11, TTLSVersion::tvTLS12, TTLSVersion::tvTLS13},
            .tlsClientAuth = ouOptional};
    if (withTCP)
        setup.outboundConnections[TL3Type::l3tTCPIP] = {.outboundIP = station.outboundIP};

    setup.cipherSettings = CipherSettingsFromPreferences();
    AddInboundFiles(setup, TFileSettings::InboundFromGlobal(), certs, request.ownSSIDIdx);
    AddOutboundFiles(setup, TFileSettings::OutboundFromGlobal(), certs, request.ownSSIDIdx);

    if (withSubStation) {
        TStation& subStation = setup.AddSubStation();
        subStation.stationInformation = StationInformationOf(sub, Tr("Missing station information for \"%s\""),
                                                             Tr("Substation name for \"%s\" is empty"));
        subStation.odetteID = sub.sxID;
        // A substation gets file settings only where it overrides them; without overrides none are
        // written and no certificate is required for it.
        if (const auto inbound = sub.GetInboundOverrides())
            AddInboundFiles(subStation, *inbound, certs, request.ownSFIDIdx);
        if (const auto outbound = sub.GetOutboundOverrides())
            AddOutboundFiles(subStation, *outbound, certs, request.ownSFIDIdx);
    }

    TSessionSettings& session = setup.AddSession();
    session.maxProtocol = '5';
    session.password = ToAnsi(Settings().Get(kPDXDefaultPassword));
    session.secureAuthentication = XMLStrToOFTP2Usage(Settings().Get(kPDXSecureAuthentication));
    // Optional authentication needs the certificate too. It is that of the session ID, not of the
    // substation.
    if (session.secureAuthentication != ouForbidden)
        certs.Add(setup, "secauth", cuOFTP2_Authentication, request.ownSSIDIdx,
                  Tr("Secure authentication is enabled but no own certificate is present for this usage"));
    // Asked last, when ciphers, file settings and authentication are in place. If OFTP 2 functions
    // are allowed the range is '5' to '5', otherwise '1' to '5'.
    session.minProtocol = setup.OFTP2FunctionsAllowed() ? '5' : '1';
}

} // namespace

bool TOwnCommSetup::InitFromGlobalPreferences(TOFTPCommSetup& setup, const Request& request) {
    // No reason means success, hence the negation.
    return !InitWithReason(setup, request);
}

std::optional<std::string> TOwnCommSetup::InitWithReason(TOFTPCommSetup& setup, const Request& request) {
    try {
        Fill(setup, request);
        return std::nullopt;
    } catch (const ESetupError& error) {
        // Only `ESetupError` becomes a reason; other exceptions go on to the caller.
        SysWatch().ErrorFmt(Tr("Error creating PDX file: %s"), error.what());
        return error.what();
    }
}

} // namespace qx5
