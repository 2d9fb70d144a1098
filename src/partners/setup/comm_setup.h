#pragma once

#include "common/transfer/cert_usage.h"
#include "partners/setup/station_information.h"
#include "partners/setup/station_settings.h"
#include "platform/date_time.h"
#include "platform/pki/certificate.h"

#include <deque>
#include <map>

namespace qx5 {

class TOFTPCommSetup;

/// A certificate of a setup. Stations refer to it by its name.
struct TPDXCertificateItem {
    std::string name;
    std::string subject;
    Certificate cert;
    CertificateList caCerts; ///< its issuers

    /// False when it is there already.
    bool AddCACert(const Certificate& issuer);
};

/// The main station of a setup, or a sub-station behind it.
class TStation {
public:
    struct CertificateRef {
        std::string name;
        TCertUsageSet usages;
    };

    explicit TStation(TOFTPCommSetup& parent) : parent_(parent) {}
    virtual ~TStation() = default;
    TStation(const TStation&) = delete;
    TStation& operator=(const TStation&) = delete;

    /// Whether it allows anything that needs a certificate.
    virtual bool OFTP2FunctionsAllowed() const;
    /// Its own, or else those of the main station.
    const std::optional<TCipherSettings>& GetCipherSettings() const;

    /// Puts the certificate into the setup, unless that has it under another name, and refers to it.
    void AddCertificate(const std::string& name, const Certificate& cert, TCertUsageSet usages);
    /// Nothing happens for an empty name.
    void AddCertificateReference(const std::string& name, TCertUsage usage);
    std::optional<std::string> FindCertName(TCertUsage usage) const;
    const std::vector<CertificateRef>& CertificateRefs() const { return certificateRefs_; }

    AnsiString odetteID; ///< the SSID of the main station, the SFID of a sub-station
    TStationInformation stationInformation;
    std::optional<TCipherSettings> cipherSettings;
    std::optional<TFileSettings> inboundFiles;
    std::optional<TFileSettings> outboundFiles;

private:
    TOFTPCommSetup& parent_;
    std::vector<CertificateRef> certificateRefs_;
};

/// A PDX file: the document in which OFTP stations tell each other their addresses, preferences and certificates.
/// It is its own main station.
class TOFTPCommSetup final : public TStation {
public:
    /// At most one each for `l3tTCPIP` and `l3tTLS`.
    using Connections = std::map<TL3Type, TConnectionSettings>;

    TOFTPCommSetup() : TStation(*this) {}

    /// False leaves the reason in `ErrorText`, and what was read until then. A usage that is missing or unknown
    /// throws `EConvertError`.
    bool LoadFromXML(const Path& file);
    const std::string& ErrorText() const { return errorText_; }
    /// Only the first sub-station is written. If there is one, `minimal` leaves of the main station only who it is.
    /// Dates that are zero are set first. The file may hold a password, and so is owner-only.
    void SaveToXML(const Path& file, bool minimal = false);
    /// Appends what an import tells the operator about this setup and, if given, one of its stations.
    void GetNotes(std::vector<std::string>& lines, const TStation* subStation = nullptr) const;

    bool OFTP2FunctionsAllowed() const override;
    bool HasConnectionInfo() const { return !inboundConnections.empty() || !outboundConnections.empty(); }
    /// Makes the session settings unless they exist.
    TSessionSettings& AddSession() { return session ? *session : session.emplace(); }
    TStation& AddSubStation() { return subStations.emplace_back(*this); }

    /// Appends the certificate, without its key, and with the issuers that are known.
    void InsertCertificate(const std::string& name, const Certificate& cert);
    /// Null when there is none.
    const TPDXCertificateItem* FindCert(const Certificate& cert) const;
    const TPDXCertificateItem* GetCertificate(std::string_view name) const;

    std::string version;
    std::string docID;
    DateTime docDate;
    DateTime validFrom;
    Connections inboundConnections;
    Connections outboundConnections;
    std::optional<TSessionSettings> session;
    std::deque<TStation> subStations;
    std::vector<TPDXCertificateItem> certificates;

private:
    std::string errorText_;
};

} // namespace qx5
