#pragma once

#include "gui/partners/oftp_partner_values.h"
#include "security/certdb/cert_usage.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;

namespace qx5 {

class OftpFormContext;
class TfrSimpleCertList;

/// The Security page of the OFTP partner form: the partner's certificates, the TLS settings of an OFTP 2 partner and
/// the OFTP 2 features.
class OftpSecurityPage final : public QWidget {
public:
    explicit OftpSecurityPage(OftpFormContext& context);

    void Load(const OftpSecurityValues& values);
    OftpSecurityValues Values() const;

    /// Shows the TLS settings for a TLS partner only.
    void ShowMode(OftpMode mode);
    /// Lists the partner's certificates, once the form shows; for a copy these are the certificates of the partner
    /// copied from, stored under the copy's key.
    void ListCertificates(OftpMode mode);
    /// Where the certificate wizard can fetch the TLS certificate of a TLS partner.
    void HandTLSAddress(OftpMode mode, const std::string& host, const std::string& port);
    /// Whether the certificate list, as edited, holds a partner certificate for the purpose.
    bool ListHasCertFor(TCertUsage usage) const;
    /// Stores the certificate list under the key code of the record just saved: always for a copy, which takes the
    /// list of the partner it was copied from, else only when the operator changed it.
    void SaveCertificates(const std::string& keyCode);

    bool AnyFeature() const;
    /// Runs when the operator ticks or clears an OFTP 2 feature or the certificate exchange.
    void OnFeatureClicked(std::function<void()> clicked) { featureClicked_ = std::move(clicked); }
    void SetNoDomainCheck(bool on);

    QCheckBox& FeatureBox(int index) { return *features_.at(static_cast<std::size_t>(index)); }
    TfrSimpleCertList& CertList() { return *frSimpleCertList1_; }

private:
    QGroupBox* BuildCertificates();
    QGroupBox* BuildTLS();
    QGroupBox* BuildFeatures();
    /// Asks before a weakening box is ticked; clears it again unless the operator says Yes.
    void ConfirmWeakening(QCheckBox& box, bool ask, const std::string& text);

    OftpFormContext& context_;
    std::function<void()> featureClicked_;
    TfrSimpleCertList* frSimpleCertList1_;
    bool certListReady_ = false; ///< the list has been filled for this partner
    QCheckBox* chbAutoCert_;
    QGroupBox* tlsGroup_;
    QComboBox* cbxMaxTLSOutbound_;
    QCheckBox* chbNoDomain_;
    QCheckBox* chbDisablePFS_;
    /// Secure authentication, then outbound and inbound: encrypted, signed, compressed, signed EERPs.
    std::vector<QCheckBox*> features_;
    QComboBox* cbxCipherSuite_;
};

} // namespace qx5
