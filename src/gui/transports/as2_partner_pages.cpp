#include "gui/transports/as2_partner_pages.h"

#include "as2/as2_settings.h"
#include "as2/message/as2_algorithms.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_edit/partner_notes.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "security/certdb/cert_db.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <charconv>

namespace qx5 {
namespace {

// Widths of the fields of AS2Partner.dbf.
constexpr int kNameWidth = 80, kFolderWidth = 255, kAS2IdWidth = 128, kUrlWidth = 255, kContentTypeWidth = 255;
constexpr int kDigestMask = 0x7F;

} // namespace

std::optional<PartnerUrl> ParsePartnerUrl(std::string_view text) {
    PartnerUrl url;
    std::string_view rest = text;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        url.protocol = std::string(rest.substr(0, scheme));
        rest.remove_prefix(scheme + 3);
    } else {
        url.protocol = "https";
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = rest.substr(1, close - 1);
        if (rest.size() > close + 1) {
            if (rest[close + 1] != ':')
                return std::nullopt;
            port = rest.substr(close + 2);
        }
    } else if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    url.host = std::string(host);
    if (port.empty()) {
        url.port = SameText(url.protocol, "http") ? 80 : 443;
    } else {
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), url.port);
        if (error != std::errc() || end != port.data() + port.size() || url.port < 1 || url.port > 65535)
            return std::nullopt;
    }
    return url;
}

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

int RowOfAlgorithm(std::vector<AlgorithmRow>& rows, bool on, int code, const std::function<std::string(int)>& name) {
    if (!on)
        return 0;
    for (std::size_t row = 1; row < rows.size(); ++row)
        if (*rows[row].code == code)
            return static_cast<int>(row);
    rows.push_back({name(code), code});
    return static_cast<int>(rows.size()) - 1;
}

// General

TfrAS2Partner_Main::TfrAS2Partner_Main(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* form = new QFormLayout(this);
    rows_ = std::make_unique<PartnerGeneralRows>(*this, *form, PartnerGeneralRows::Widths{kNameWidth, kFolderWidth});
    form->addRow(Q(Tr("AS2 identifier")), &as2Id_);
    form->addRow(&rows_->enabled);
}

std::string TfrAS2Partner_Main::TreeTitle() const {
    return Tr("General");
}

void TfrAS2Partner_Main::InitPage(bool isNewPartner) {
    if (isNewPartner)
        rows_->InitNew("AS2 Partner");
}

void TfrAS2Partner_Main::LoadFromDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    rows_->Load(as2);
    as2Id_.setText(Q(as2.GetAS2Identifier()));
}

void TfrAS2Partner_Main::SaveToDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    rows_->Save(as2);
    as2.SetAS2Identifier(Trimmed(as2Id_));
}

void TfrAS2Partner_Main::ValidateInput(EditProblems& errors, EditProblems& warnings) {
    if (Trimmed(as2Id_).empty())
        errors.push_back({Tr("The AS2 identifier cannot be empty!"), &as2Id_});
    CheckFits(errors, as2Id_, kAS2IdWidth, Tr("AS2 identifier"));
    rows_->Validate(errors, Tr("The partner name cannot be empty!"));
    const std::string in = Trimmed(rows_->dirIn), out = Trimmed(rows_->dirOut);
    const auto withDelimiter = [](std::string folder) {
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        return folder;
    };
    if (!in.empty() && !out.empty() && SameText(withDelimiter(in), withDelimiter(out)))
        errors.push_back({Tr("Incoming and outgoing directories must be different!"), &rows_->dirIn});
    if (!out.empty() && Partners().DirectoryInUse(out, TPartnerDirType::pdtOutgoing, rows_->keyCode))
        warnings.push_back(
            {Tr("The same outgoing directory is already used by another partner. This may cause problems."), nullptr});
}

// Sending

TfrAS2Partner_Send::TfrAS2Partner_Send(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Group(*layout, Tr("Connection"))->addRow(Q(Tr("Host / URL")), &url_);
    compression_ = new QCheckBox(Q(Tr("Compress messages")));
    Group(*layout, Tr("Compression"))->addRow(compression_);
    auto* message = Group(*layout, Tr("AS2 message settings"));
    message->addRow(Q(Tr("Content type")), &contentType_);
    encoding_.addItems({"binary", "base64", "7bit"});
    message->addRow(Q(Tr("Content transfer encoding")), &encoding_);
    message->addRow(Q(Tr("Subject")), &subject_);
    mdnRequest_.addItems({Q(Tr("Synchronous")), Q(Tr("Asynchronous")), Q(Tr("None"))});
    Group(*layout, Tr("MDN settings"))->addRow(Q(Tr("Request MDN")), &mdnRequest_);
    layout->addStretch();
}

std::string TfrAS2Partner_Send::TreeTitle() const {
    return Tr("Sending");
}

void TfrAS2Partner_Send::InitPage(bool isNewPartner) {
    if (!isNewPartner)
        return;
    contentType_.setText("application/edi-consent");
    subject_.setText(Q(std::string(kDefaultAS2Subject)));
}

void TfrAS2Partner_Send::LoadFromDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    url_.setText(Q(as2.GetRemoteURL()));
    compression_->setChecked(as2.GetCompression());
    contentType_.setText(Q(as2.GetContentType()));
    encoding_.setCurrentIndex(as2.GetEncoding() == TAS2TransferEncoding::Base64     ? 1
                              : as2.GetEncoding() == TAS2TransferEncoding::SevenBit ? 2
                                                                                    : 0);
    switch (as2.GetMDNRequestMode()) {
    case TMDNRequestMode::mrmSyncronous: mdnRequest_.setCurrentIndex(0); break;
    case TMDNRequestMode::mrmAsynchronous: mdnRequest_.setCurrentIndex(1); break;
    case TMDNRequestMode::mrmNone: mdnRequest_.setCurrentIndex(2); break;
    }
    subject_.setText(Q(as2.GetSubject()));
}

void TfrAS2Partner_Send::SaveToDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    as2.SetRemoteURL(Trimmed(url_));
    as2.SetCompression(compression_->isChecked());
    as2.SetContentType(contentType_.text().toStdString());
    as2.SetEncoding(encoding_.currentIndex() == 1   ? TAS2TransferEncoding::Base64
                    : encoding_.currentIndex() == 2 ? TAS2TransferEncoding::SevenBit
                                                    : TAS2TransferEncoding::Binary);
    as2.SetMDNRequestMode(mdnRequest_.currentIndex() == 1   ? TMDNRequestMode::mrmAsynchronous
                          : mdnRequest_.currentIndex() == 2 ? TMDNRequestMode::mrmNone
                                                            : TMDNRequestMode::mrmSyncronous);
    as2.SetSubject(Trimmed(subject_));
}

void TfrAS2Partner_Send::UpdateSharedData() {
    auto* shared = GetSharedData<TAS2SharedData>();
    if (!shared)
        return;
    const auto url = ParsePartnerUrl(Trimmed(url_));
    shared->host = url ? url->host : std::string();
    shared->port = url ? url->port : 0;
    shared->tlsCertRequired = url && SameText(url->protocol, "https") && !url->host.empty();
}

void TfrAS2Partner_Send::ValidateInput(EditProblems& errors, EditProblems& warnings) {
    const std::string text = Trimmed(url_);
    if (text.empty()) {
        warnings.push_back(
            {Tr("No AS2 server URL specified. Sending files or asynchronous MDNs will not be possible."), &url_});
    } else if (const auto url = ParsePartnerUrl(text); !url) {
        errors.push_back({Tr("The value entered for Host / URL is not a valid URL!"), &url_});
    } else {
        if (!SameText(url->protocol, "http") && !SameText(url->protocol, "https"))
            errors.push_back(
                {Format(Tr("Invalid protocol \"%s\" used in Host / URL. Only \"http\" or \"https\" are allowed!"),
                        url->protocol),
                 &url_});
        if (url->host.empty())
            errors.push_back({Tr("The value entered for Host / URL is not a valid URL!"), &url_});
        const auto* shared = GetSharedData<TAS2SharedData>();
        if (SameText(url->protocol, "https") && shared && !shared->tlsCertExists)
            errors.push_back({Tr("Using HTTPS for connection requires a partner certificate for TLS!. Please check "
                                 "the partner certificates within the security settings."),
                              nullptr});
    }
    CheckFits(errors, url_, kUrlWidth, Tr("Host / URL"));
    CheckFits(errors, contentType_, kContentTypeWidth, Tr("Content type"));
    if (mdnRequest_.currentIndex() == 1 && Settings().Get(kAS2MdnUrl).empty())
        warnings.push_back(
            {Tr("Asynchronous MDN Request requires a valid Asynchronous MDN URL in your AS2 settings."), nullptr});
}

// Receiving

TfrAS2Partner_Receive::TfrAS2Partner_Receive(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mdnDeliver_.addItems({Q(Tr("As requested")), Q(Tr("Always synchronous")), Q(Tr("Always asynchronous"))});
    Group(*layout, Tr("MDN settings"))->addRow(Q(Tr("Send MDN")), &mdnDeliver_);
    layout->addStretch();
}

std::string TfrAS2Partner_Receive::TreeTitle() const {
    return Tr("Receiving");
}

void TfrAS2Partner_Receive::InitPage(bool isNewPartner) {
    if (isNewPartner)
        mdnDeliver_.setCurrentIndex(0);
}

void TfrAS2Partner_Receive::LoadFromDB(TPartnerDB& partner) {
    mdnDeliver_.setCurrentIndex(static_cast<int>(static_cast<AS2PartnerDB&>(partner).GetMDNDeliveryMode()));
}

void TfrAS2Partner_Receive::SaveToDB(TPartnerDB& partner) {
    static_cast<AS2PartnerDB&>(partner).SetMDNDeliveryMode(static_cast<TMDNDeliveryMode>(mdnDeliver_.currentIndex()));
}

// Security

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
    frSimpleCertList1_->onChange = [this] { UpdateSharedData(); };
    certificates->addRow(frSimpleCertList1_);
    layout->addStretch();
}

void TfrAS2Partner_Security::BeforeShow() {
    // Where the import wizard can fetch the partner's TLS server certificate.
    const auto* shared = GetSharedData<TAS2SharedData>();
    frSimpleCertList1_->gdHost = shared ? shared->host : std::string();
    frSimpleCertList1_->gdPort = shared ? static_cast<std::uint32_t>(shared->port) : 0;
    frSimpleCertList1_->gdFlags = 0;
}

std::string TfrAS2Partner_Security::TreeTitle() const {
    return Tr("Security");
}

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
    if (isNewPartner)
        frSimpleCertList1_->InitFrame(TSimpleCertListMode::sclmAS2Partner, std::string());
}

void TfrAS2Partner_Security::LoadFromDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    encryptionRows_ = EncryptionRows();
    signatureRows_ = SignatureRows();
    const int encryption =
        RowOfAlgorithm(encryptionRows_, as2.GetEncryptMsgs(), as2.GetEncryptionAlgorithm(), CipherCodeName);
    const int signature =
        RowOfAlgorithm(signatureRows_, as2.GetSignedMsgs(), as2.GetSigAlgMsg() & kDigestMask, DigestCodeName);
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
        as2.SetEncryptMsgs(true);
        as2.SetEncryptionAlgorithm(*code);
    } else {
        as2.SetEncryptMsgs(false);
    }
    if (const auto code = signatureRows_[std::max(0, signature_.currentIndex())].code) {
        as2.SetSignedMsgs(true);
        if ((as2.GetSigAlgMsg() & kDigestMask) != *code)
            as2.SetSigAlgMsg(*code);
    } else {
        as2.SetSignedMsgs(false);
    }
    as2.SetRequestSignedMDNs(requestSigned_->isChecked());
    as2.SetSendSingedMDNs(sendSigned_->isChecked());
    as2.SetNoDomain(noDomain_->isChecked());
    if (frSimpleCertList1_->Modified()) {
        // A new partner has its key code only now.
        frSimpleCertList1_->SetKeyCode(as2.GetKeyCode());
        frSimpleCertList1_->Save();
    }
}

void TfrAS2Partner_Security::UpdateSharedData() {
    if (auto* shared = GetSharedData<TAS2SharedData>())
        shared->tlsCertExists = CertGapFor(*frSimpleCertList1_, TCertUsage::cuOFTP2_TLS) == CertGap::none;
}

void TfrAS2Partner_Security::ValidateInput(EditProblems& errors, EditProblems& warnings) {
    struct Check {
        bool applies;
        TCertUsage usage;
        std::optional<std::string> ownMissing;
        std::string empty, noUsage, noneValid;
    };
    const auto* shared = GetSharedData<TAS2SharedData>();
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
        if (index == 3 && sendSigned_->isChecked() &&
            !CertDB().HasOwnCert(cert_item::kAs2, 0, TCertUsage::cuAS2_MDNSigning))
            warnings.push_back({Tr("Sending signed MDN requires your own certificate. Please check your "
                                   "certificates in your own settings of AS2."),
                                nullptr});
        if (!check.applies)
            continue;
        if (check.ownMissing && !CertDB().HasOwnCert(cert_item::kAs2, 0, check.usage))
            warnings.push_back({*check.ownMissing, nullptr});
        switch (CertGapFor(*frSimpleCertList1_, check.usage)) {
        case CertGap::empty: errors.push_back({check.empty, nullptr}); break;
        case CertGap::noUsage: errors.push_back({check.noUsage, nullptr}); break;
        case CertGap::noneValid: errors.push_back({check.noneValid, nullptr}); break;
        case CertGap::none: break;
        }
    }
}

void RegisterAS2PartnerPages(TPartnerEditPages& pages) {
    using Page = TPartnerEditPageClass;
    const auto shared = TSharedDataClass::Of<TAS2SharedData>("TAS2SharedData");
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrAS2Partner_Main>("TfrAS2Partner_Main"), 0);
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrPartnerNotes>("TfrPartnerNotes"), 1);
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrAS2Partner_Send>("TfrAS2Partner_Send"), 2, shared);
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrAS2Partner_Receive>("TfrAS2Partner_Receive"), 3);
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrAS2Partner_Security>("TfrAS2Partner_Security"), 4, shared);
}

} // namespace qx5
