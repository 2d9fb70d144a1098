/*
 * Edits how messages with an AS2 partner are encrypted and signed, how MDNs are signed, and which
 * certificates the partner has. The choices come from row tables whose index equals the index in
 * the combo box, so tables and boxes are always refilled together before a row is selected or read
 * back. Whether a TLS certificate exists is published to the sending page whenever the list
 * changes, and the host published there is handed to the certificate list before the page shows.
 * Validation then compares each feature switched on with the certificates at hand.
 */
#include "gui/transports/as2_security_page.h"

#include "as2/as2_settings.h"
#include "as2/message/as2_algorithms.h"
#include "as2/partners/as2_partner_db.h"
#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
#include "gui/transports/as2_shared_data.h"
#include "gui/transports/partner_rows.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Only the low seven bits of the stored signature algorithm select the digest: 0x82 is looked up
// as 0x02. SaveToDB compares under the same mask, so that the remaining bit is not lost.
constexpr int kDigestMask = 0x7F;

} // namespace

// Row 0 has no code and stands for "off"; every later row must have one, as RowOfAlgorithm reads
// it without checking. The caption of row 0 is a placeholder that FillLists replaces with the
// translated text.
std::vector<AlgorithmRow> EncryptionRows() {
    std::vector<AlgorithmRow> rows{{"<none>", std::nullopt}};
    for (const TAS2Cipher cipher : {TAS2Cipher::TripleDes, TAS2Cipher::Aes128, TAS2Cipher::Aes256,
                                    TAS2Cipher::Twofish256, TAS2Cipher::Camellia256, TAS2Cipher::Serpent256})
        rows.push_back({CipherCodeName(static_cast<int>(cipher)), static_cast<int>(cipher)});
    return rows;
}

std::vector<AlgorithmRow> SignatureRows() {
    using enum TAS2Digest;
    return {{"<none>", std::nullopt},
            {"SHA1", static_cast<int>(sdaSHA1)},
            {"SHA-256", static_cast<int>(sdaSHA256)},
            {"SHA-512", static_cast<int>(sdaSHA512)},
            {"SHA3-512", static_cast<int>(sdaSHA3_512)},
            {"BLAKE2b-512", static_cast<int>(sdaBLAKE2B_512)}};
}

// Finds the row to select and may lengthen the table. A stored code that is not on offer gets a
// row of its own, so opening and saving a partner does not silently switch its algorithm: the
// encryption table has 7 rows, so such a code becomes row 7. When the feature is off the result is
// row 0, and the table stays unchanged.
int RowOfAlgorithm(std::vector<AlgorithmRow>& rows, bool on, int code, const std::function<std::string(int)>& name) {
    if (!on)
        return 0;
    for (std::size_t row = 1; row < rows.size(); ++row)
        if (*rows[row].code == code)
            return static_cast<int>(row);
    rows.push_back({name(code), code});
    return static_cast<int>(rows.size()) - 1;
}

TfrAS2Partner_Security::TfrAS2Partner_Security(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* message = Group(*layout, Tr("AS2 message settings"));
    message->addRow(Q(Tr("Encryption")), &encryption_);
    message->addRow(Q(Tr("Signature")), &signature_);
    auto* mdn = Group(*layout, Tr("MDN signing"));
    requestSigned_ = new QCheckBox(Q(Tr("Request signed MDN")));
    sendSigned_ = new QCheckBox(Q(Tr("Always send signed MDN")));
    mdn->addRow(requestSigned_);
    mdn->addRow(sendSigned_);
    noDomain_ = new QCheckBox(Q(Tr("Disable domain check for HTTPS connection")));
    auto* certificates = Group(*layout, Tr("Certificates"));
    certificates->addRow(noDomain_);
    frSimpleCertList1_ = new TfrSimpleCertList;
    frSimpleCertList1_->setMinimumHeight(150);
    // Adding or removing a certificate can settle or cause the HTTPS error on the sending page, so
    // the shared data is refreshed at each change.
    frSimpleCertList1_->onChange = [this] { UpdateSharedData(); };
    certificates->addRow(frSimpleCertList1_);
    layout->addStretch();
}

void TfrAS2Partner_Security::BeforeShow() {
    // Where the import wizard can fetch the partner's TLS server certificate.
    const auto* shared = GetSharedData<TAS2SharedData>();
    // The values come from the URL on the sending page, read at each showing because the user may
    // have edited it in between. Without shared data the list gets an empty host and port 0.
    frSimpleCertList1_->gdHost = shared ? shared->host : std::string();
    frSimpleCertList1_->gdPort = shared ? static_cast<std::uint32_t>(shared->port) : 0;
    frSimpleCertList1_->gdFlags = 0;
}

std::string TfrAS2Partner_Security::TreeTitle() const {
    return Tr("Security");
}

// Adds exactly one entry per row, in order, which keeps the index in the box valid for the table.
// Refilling discards the selection, so LoadFromDB selects its rows afterwards.
void TfrAS2Partner_Security::FillLists() {
    encryption_.clear();
    for (const AlgorithmRow& row : encryptionRows_)
        encryption_.addItem(Q(row.code ? row.caption : Tr("<none>")));
    signature_.clear();
    for (const AlgorithmRow& row : signatureRows_)
        signature_.addItem(Q(row.code ? row.caption : Tr("<none>")));
}

void TfrAS2Partner_Security::InitPage(bool isNewPartner) {
    encryptionRows_ = EncryptionRows();
    signatureRows_ = SignatureRows();
    FillLists();
    // A new partner has no key code yet, so its list starts with an empty one. For an existing
    // partner LoadFromDB sets up the list with the real code.
    if (isNewPartner)
        frSimpleCertList1_->InitFrame(TSimpleCertListMode::sclmAS2Partner, std::string());
}

void TfrAS2Partner_Security::LoadFromDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    // The tables are built anew because RowOfAlgorithm may have added a row for a partner loaded
    // earlier, which must not be offered for this one.
    encryptionRows_ = EncryptionRows();
    signatureRows_ = SignatureRows();
    const int encryption =
        RowOfAlgorithm(encryptionRows_, as2.GetEncryptMsgs(), as2.GetEncryptionAlgorithm(), CipherCodeName);
    const int signature =
        RowOfAlgorithm(signatureRows_, as2.GetSignedMsgs(), as2.GetSigAlgMsg() & kDigestMask, DigestCodeName);
    // Has to follow both lookups, since either may have added a row, and precede the selection,
    // which needs that row in the box.
    FillLists();
    encryption_.setCurrentIndex(encryption);
    signature_.setCurrentIndex(signature);
    requestSigned_->setChecked(as2.GetRequestSignedMDNs());
    sendSigned_->setChecked(as2.GetSendSignedMDNs());
    noDomain_->setChecked(as2.GetNoDomain());
    frSimpleCertList1_->InitFrame(TSimpleCertListMode::sclmAS2Partner, as2.GetKeyCode());
}

void TfrAS2Partner_Security::SaveToDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    // "<none>" switches the feature off and keeps the algorithm, which comes back when it is switched on again.
    if (const auto code = encryptionRows_[std::max(0, encryption_.currentIndex())].code) {
        // A combo box without a selection has index -1; it is treated as row 0 and so switches the
        // feature off.
        as2.SetEncryptMsgs(true);
        as2.SetEncryptionAlgorithm(*code);
    } else {
        as2.SetEncryptMsgs(false);
    }
    if (const auto code = signatureRows_[std::max(0, signature_.currentIndex())].code) {
        as2.SetSignedMsgs(true);
        // Written only when the digest really changes. With 0x82 stored and the row for 0x02
        // selected, the masked values match and 0x82 stays whole; another digest replaces the
        // entire value.
        if ((as2.GetSigAlgMsg() & kDigestMask) != *code)
            as2.SetSigAlgMsg(*code);
    } else {
        as2.SetSignedMsgs(false);
    }
    as2.SetRequestSignedMDNs(requestSigned_->isChecked());
    as2.SetSendSingedMDNs(sendSigned_->isChecked());
    as2.SetNoDomain(noDomain_->isChecked());
    // An untouched list is not written. Otherwise the key code has to be set before saving, so
    // that the certificates are filed under this partner.
    if (frSimpleCertList1_->Modified()) {
        // A new partner has its key code only now.
        frSimpleCertList1_->SetKeyCode(as2.GetKeyCode());
        frSimpleCertList1_->Save();
    }
}

// A certificate counts only if CertGapFor finds no gap for TLS; one that is present but lacks the
// usage or is not valid leaves the flag false.
void TfrAS2Partner_Security::UpdateSharedData() {
    if (auto* shared = GetSharedData<TAS2SharedData>())
        shared->tlsCertExists = CertGapFor(*frSimpleCertList1_, TCertUsage::cuOFTP2_TLS) == CertGap::none;
}

void TfrAS2Partner_Security::ValidateInput(EditProblems& errors, EditProblems& warnings) {
    // One requirement: when it applies, which usage the certificate needs, and a text for each
    // kind of gap. `ownMissing` is set only where our own certificate is needed too, as for
    // encryption and signature.
    struct Check {
        bool applies;
        TCertUsage usage;
        std::optional<std::string> ownMissing;
        std::string empty, noUsage, noneValid;
    };
    const auto* shared = GetSharedData<TAS2SharedData>();
    // The order here is the order of the messages, and the loop refers to the client
    // authentication entry by its index 3. An entry put in before it would move the warning about
    // signed MDNs.
    const std::vector<Check> checks{
        {encryption_.currentIndex() > 0, TCertUsage::cuOFTP2_FileEncrytion,
         Tr("Message Encryption requires not only a partner certificate but also your own certificate. Please check "
            "your certificates in your own settings of AS2."),
         Tr("Message Encryption requires a valid partner certificate!"),
         Tr("There is no of partner certificates for Message Encryption in the list!"),
         Tr("There is no valid partner certificate for Message Encryption in the list!")},
        {signature_.currentIndex() > 0, TCertUsage::cuOFTP2_FileSigning,
         Tr("Message Signature requires not only a partner certificate but also your own certificate. Please check "
            "your certificates in your own settings of AS2."),
         Tr("Message Signature requires a valid partner certificate!"),
         Tr("There is no of partner certificates for Message Signature in the list!"),
         Tr("There is no valid partner certificate for Message Signature in the list!")},
        {requestSigned_->isChecked(), TCertUsage::cuAS2_MDNSigning, std::nullopt,
         Tr("Request signed MDN requires a valid partner certificate!"),
         Tr("There is no of partner certificates for Request signed MDN in the list!"),
         Tr("There is no valid partner certificate for Request signed MDN in the list!")},
        {Settings().Get(kAS2TLSClientAuth), TCertUsage::cuOFTP2_TLS, std::nullopt,
         Tr("A valid TLS certificate is required because Client authentication is enabled in your AS2 settings!"),
         Tr("There is no of partner TLS certificates for Client authentication in the list!"),
         Tr("There is no valid partner TLS certificate for Client authentication in the list!")},
        {shared && shared->tlsCertRequired, TCertUsage::cuOFTP2_TLS, std::nullopt,
         Tr("Using HTTPS for connection requires a partner certificate for TLS!"),
         Tr("Using HTTPS for connection requires a partner certificate for TLS to be listed!"),
         Tr("Using HTTPS for connection requires a valid partner certificate for TLS to be listed!")},
    };
    for (std::size_t index = 0; index < checks.size(); ++index) {
        const Check& check = checks[index];
        // This warning concerns our own certificate alone and has no entry in the table. It stands
        // before the test of `applies`, so it appears even when client authentication is off.
        if (index == 3 && sendSigned_->isChecked() &&
            !CertDB().HasOwnCert(cert_item::kAs2, 0, TCertUsage::cuAS2_MDNSigning))
            warnings.push_back({Tr("Sending signed MDN requires your own certificate. Please check your "
                                   "certificates in your own settings of AS2."),
                                nullptr});
        if (!check.applies)
            continue;
        // A missing own certificate only warns, as it is managed in the AS2 settings and cannot be
        // added on this page. The partner's certificate is still checked afterwards.
        if (check.ownMissing && !CertDB().HasOwnCert(cert_item::kAs2, 0, check.usage))
            warnings.push_back({*check.ownMissing, nullptr});
        // Each requirement that applies yields at most one error, for the gap found. With
        // encryption and signature as the only ones and an empty list, the user gets two errors,
        // one per feature.
        switch (CertGapFor(*frSimpleCertList1_, check.usage)) {
        case CertGap::empty: errors.push_back({check.empty, nullptr}); break;
        case CertGap::noUsage: errors.push_back({check.noUsage, nullptr}); break;
        case CertGap::noneValid: errors.push_back({check.noneValid, nullptr}); break;
        case CertGap::none: break;
        }
    }
}

} // namespace qx5
