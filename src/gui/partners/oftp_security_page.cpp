/*
 * Builds the widgets for partner certificates, TLS settings and OFTP 2 features, and moves their
 * state to and from OftpSecurityValues through Load and Values. The feature boxes sit in one
 * vector whose order Load, Values and FeatureBox share. The certificate list follows its own path:
 * ListCertificates fills it and sets certListReady_, and until then HandTLSAddress and
 * SaveCertificates do nothing, while ListHasCertFor asks the certificate database instead. Clicks
 * on feature boxes go out through featureClicked_; the page itself does not adjust the protocol.
 */
#include "gui/partners/oftp_security_page.h"

#include "common/dialogs/my_windows.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/partners/oftp_form_context.h"
#include "gui/partners/oftp_form_parts.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// The array gives the order of the list. Each item also carries its enum value as item data, which
// Load and Values use, so reordering the entries does not change what is stored.
constexpr std::pair<const char*, TTLSVersion> kTLSVersions[] = {
    {TrNoop("TLS 1.3"), TTLSVersion::tvTLS13},
    {TrNoop("TLS 1.2"), TTLSVersion::tvTLS12},
    {TrNoop("TLS 1.1 (not recommended)"), TTLSVersion::tvTLS11},
    {TrNoop("TLS 1.0 (not recommended)"), TTLSVersion::tvTLS10},
};

} // namespace

OftpSecurityPage::OftpSecurityPage(OftpFormContext& context) : context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildCertificates(), 1);
    layout->addWidget(BuildTLS());
    layout->addWidget(BuildFeatures());
}

QGroupBox* OftpSecurityPage::BuildCertificates() {
    auto* group = new QGroupBox(Q(Tr("Partner certificates")));
    frSimpleCertList1_ = new TfrSimpleCertList;
    frSimpleCertList1_->setMinimumHeight(140);
    chbAutoCert_ = new QCheckBox(Q(Tr("Enable automatic certificate exchange (ACX/SCX/PDX)")));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(frSimpleCertList1_, 1);
    layout->addWidget(chbAutoCert_);
    // clicked is emitted for the operator's clicks but not for setChecked, so Load does not run
    // the callback. The callback is looked up at click time and may be set after construction;
    // calling an empty std::function would throw, hence the check. This box is not in features_,
    // so AnyFeature does not count it.
    connect(chbAutoCert_, &QCheckBox::clicked, this, [this] {
        if (featureClicked_)
            featureClicked_();
    });
    return group;
}

QGroupBox* OftpSecurityPage::BuildTLS() {
    tlsGroup_ = new QGroupBox(Q(Tr("TLS settings")));
    cbxMaxTLSOutbound_ = new QComboBox;
    for (const auto& [caption, version] : kTLSVersions)
        cbxMaxTLSOutbound_->addItem(Q(Tr(caption)), static_cast<int>(version));
    chbNoDomain_ = new QCheckBox(Q(Tr("Disable domain check for TLS connection")));
    chbDisablePFS_ = new QCheckBox(Q(Tr("Disable Perfect Forward Security (PFS) - not recommended!")));
    auto* grid = new QGridLayout(tlsGroup_);
    grid->addWidget(new QLabel(Q(Tr("TLS version (outbound)"))), 0, 0);
    grid->addWidget(cbxMaxTLSOutbound_, 0, 1);
    grid->addWidget(chbNoDomain_, 1, 0, 1, 2);
    grid->addWidget(chbDisablePFS_, 2, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    // Clearing the box needs no question, and neither does a click made while the window is not
    // visible.
    connect(chbNoDomain_, &QCheckBox::clicked, this, [this](bool on) {
        ConfirmWeakening(*chbNoDomain_, on && window()->isVisible(),
                         Tr("Deactivating domain check lessens security. Are you sure you want to deactivte the "
                            "domain check?"));
    });
    // Here the question is held back while the context reports that the form is opening.
    connect(chbDisablePFS_, &QCheckBox::clicked, this, [this](bool on) {
        ConfirmWeakening(*chbDisablePFS_, on && !context_.Opening(),
                         Tr("Disabling Perfect Forward Security (PFS) is not recommended! Only disable PFS if "
                            "connections to this partner are terminated due to too small DHE key sizes.\r\nDo you "
                            "really want do disable PFS?"));
    });
    return tlsGroup_;
}

QGroupBox* OftpSecurityPage::BuildFeatures() {
    auto* group = new QGroupBox(Q(Tr("OFTP2 features")));
    auto* grid = new QGridLayout(group);
    auto* auth = new QCheckBox(Q(Tr("Use secure authentication")));
    features_.push_back(auth);
    grid->addWidget(auth, 0, 0, 1, 3);
    grid->addWidget(new QLabel(Q(Tr("inbound"))), 1, 1);
    grid->addWidget(new QLabel(Q(Tr("outbound"))), 1, 2);
    const char* rows[] = {TrNoop("Encrypted files"), TrNoop("Signed files"), TrNoop("Compressed files"),
                          TrNoop("Signed EERPs")};
    // The grid shows inbound left of outbound, but features_ takes authentication first, then the
    // four outbound boxes, then the four inbound ones. Index 1 is therefore outbound encryption
    // and index 5 inbound encryption, whatever the columns show.
    std::vector<QCheckBox*> outbound;
    std::vector<QCheckBox*> inbound;
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(Q(Tr(rows[i]))), i + 2, 0);
        inbound.push_back(new QCheckBox);
        outbound.push_back(new QCheckBox);
        grid->addWidget(inbound.back(), i + 2, 1);
        grid->addWidget(outbound.back(), i + 2, 2);
    }
    features_.insert(features_.end(), outbound.begin(), outbound.end());
    features_.insert(features_.end(), inbound.begin(), inbound.end());
    cbxCipherSuite_ = new QComboBox;
    // Suites count from 1 and list positions from 0: suite 3 stands at position 2, and Values adds
    // the 1 again.
    for (int suite = 1; suite <= 7; ++suite)
        cbxCipherSuite_->addItem(Q(OFTP2ChiperDescription(static_cast<TOFTP2CipherSuite>(suite))));
    grid->addWidget(new QLabel(Q(Tr("Cipher suite"))), 6, 0);
    grid->addWidget(cbxCipherSuite_, 6, 1, 1, 2);
    grid->setColumnStretch(3, 1);
    // Connecting comes after both groups were appended to features_, so that all nine boxes report
    // their clicks.
    for (QCheckBox* box : features_)
        connect(box, &QCheckBox::clicked, this, [this] {
            if (featureClicked_)
                featureClicked_();
        });
    return group;
}

void OftpSecurityPage::ConfirmWeakening(QCheckBox& box, bool ask, const std::string& text) {
    // When clicked arrives the box is already ticked, so refusing means clearing it again. With
    // ask false the dialog is not opened and the box keeps its state; any answer other than Yes
    // clears it. setChecked emits no clicked signal, so the question does not repeat.
    if (ask && MyWin().MessageDialog({.title = Tr("Warning"),
                                      .text = text,
                                      .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                                      .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
        box.setChecked(false);
}

void OftpSecurityPage::Load(const OftpSecurityValues& v) {
    chbAutoCert_->setChecked(v.autoCert);
    // The version is found by item data, not by position. A version that is not in the list leaves
    // the current selection as it was.
    for (int i = 0; i < cbxMaxTLSOutbound_->count(); ++i)
        if (cbxMaxTLSOutbound_->itemData(i).toInt() == static_cast<int>(v.maxTLS))
            cbxMaxTLSOutbound_->setCurrentIndex(i);
    chbNoDomain_->setChecked(v.noDomainCheck);
    chbDisablePFS_->setChecked(v.noPFS);
    // This order must match features_ and the pointer array in Values; a swap in one place would
    // load or store a flag under the wrong box.
    const bool features[] = {v.secureAuth, v.outCrypt, v.outSign, v.outGZip,   v.outSignEERP,
                             v.inCrypt,    v.inSign,   v.inGZip,  v.inSignEERP};
    for (std::size_t i = 0; i < features_.size(); ++i)
        features_[i]->setChecked(features[i]);
    cbxCipherSuite_->setCurrentIndex(v.cipherSuite - 1);
}

OftpSecurityValues OftpSecurityPage::Values() const {
    OftpSecurityValues v;
    v.autoCert = chbAutoCert_->isChecked();
    v.maxTLS = static_cast<TTLSVersion>(cbxMaxTLSOutbound_->currentData().toInt());
    v.noDomainCheck = chbNoDomain_->isChecked();
    v.noPFS = chbDisablePFS_->isChecked();
    // Pointers to the fields let one loop write all nine flags, in the same order as in Load.
    bool* features[] = {&v.secureAuth, &v.outCrypt, &v.outSign, &v.outGZip,   &v.outSignEERP,
                        &v.inCrypt,    &v.inSign,   &v.inGZip,  &v.inSignEERP};
    for (std::size_t i = 0; i < features_.size(); ++i)
        *features[i] = features_[i]->isChecked();
    v.cipherSuite = cbxCipherSuite_->currentIndex() + 1;
    return v;
}

void OftpSecurityPage::ShowMode(OftpMode mode) {
    tlsGroup_->setVisible(mode == OftpMode::tls);
}

void OftpSecurityPage::ListCertificates(OftpMode mode) {
    // Without a certificate database the list stays unfilled and certListReady_ false, which the
    // other certificate methods check.
    if (!FindCertDB())
        return;
    frSimpleCertList1_->InitFrame(mode == OftpMode::tls ? TSimpleCertListMode::sclmOFTPPartnerTLS
                                                        : TSimpleCertListMode::sclmOFTPPartner,
                                  context_.Partner().keyCode);
    certListReady_ = true;
}

void OftpSecurityPage::HandTLSAddress(OftpMode mode, const std::string& box, const std::string& portBox) {
    // The address goes into the list widget, so ListCertificates has to run first; an address
    // handed over earlier is dropped.
    if (mode != OftpMode::tls || !certListReady_)
        return;
    const std::string host = Trim(box);
    const std::string port = Trim(portBox);
    frSimpleCertList1_->gdHost = host;
    // An empty port box means the default TLS port, while text that is not a number becomes 0.
    // Ports outside 1 to 65535, such as 70000, and any port without a host are handed over as 0.
    const int number = port.empty() ? DefaultPort(OftpMode::tls) : StrToIntDef(port, 0);
    frSimpleCertList1_->gdPort = host.empty() || number < 1 || number > 65535 ? 0 : static_cast<std::uint32_t>(number);
    frSimpleCertList1_->gdFlags = 0;
}

bool OftpSecurityPage::ListHasCertFor(TCertUsage usage) const {
    if (certListReady_)
        return frSimpleCertList1_->HasCertFor(usage);
    // Never shown, so never edited: what the database holds.
    const TCertDB* certificates = FindCertDB();
    // Without a database the answer is false; otherwise the lookup uses the partner's present key
    // code and the current time.
    return certificates &&
           certificates->GetPartnerCert(context_.Partner().keyCode, usage, cert_item::kOftp2, Now()).has_value();
}

void OftpSecurityPage::SaveCertificates(const std::string& keyCode) {
    if (!certListReady_)
        return;
    // A copy's list was filled under the key code of its source, so the new key must be set before
    // Save. Otherwise keyCode is not used, and an unchanged list is not written.
    if (context_.Partner().isCopy) {
        frSimpleCertList1_->SetKeyCode(keyCode);
        frSimpleCertList1_->Save();
    } else if (frSimpleCertList1_->Modified()) {
        frSimpleCertList1_->Save();
    }
}

bool OftpSecurityPage::AnyFeature() const {
    return std::ranges::any_of(features_, [](const QCheckBox* box) { return box->isChecked(); });
}

void OftpSecurityPage::SetNoDomainCheck(bool on) {
    chbNoDomain_->setChecked(on);
}

} // namespace qx5
