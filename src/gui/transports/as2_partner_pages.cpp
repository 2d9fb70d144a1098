/*
 * Implements the general, sending and receiving pages of an AS2 partner, along with the URL parser
 * they need and the registration of the whole page set. Each page copies the partner record into
 * its widgets on load, and back on save, while validation collects errors and warnings tied to a
 * field where one is to blame. The sending page and the security page depend on each other through
 * TAS2SharedData: the former publishes host, port and whether HTTPS needs a certificate, the
 * latter whether a suitable one exists. Both must have updated that data before validation can
 * judge the pair.
 */
#include "gui/transports/as2_partner_pages.h"

#include "as2/as2_settings.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_edit/partner_notes.h"
#include "gui/transports/as2_security_page.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "platform/translate_context.h"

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

} // namespace

// Takes the text apart from left to right, shortening `rest` at each step. For "user@host:8443/in"
// the protocol defaults to "https", the path is cut off, the part up to '@' is dropped, and host
// "host" with port 8443 remains. It does not judge the protocol or demand a host: empty text gives
// "https", an empty host and port 443, and the sending page's ValidateInput deals with such
// results.
std::optional<PartnerUrl> ParsePartnerUrl(std::string_view text) {
    PartnerUrl url;
    std::string_view rest = text;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        url.protocol = std::string(rest.substr(0, scheme));
        rest.remove_prefix(scheme + 3);
    } else {
        url.protocol = "https";
    }
    // Path, query and fragment go first, so that an '@' or ':' inside them cannot be taken for
    // part of the host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' counts, so a user part that itself holds an '@' is dropped whole.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    std::string_view host = rest;
    std::string_view port;
    // Brackets enclose a host that contains colons, as IPv6 literals do. In "[a:b]:4080" the
    // bracket closes at 4, so the host is the 3 characters from 1, "a:b", and the port begins at
    // 6. A missing bracket, or anything but a colon right after it, makes the text invalid.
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
        // Without brackets the first colon ends the host. Any further colon falls into the port
        // text and makes the number check fail.
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    url.host = std::string(host);
    // A colon with nothing after it counts as no port, so "host:" gets the default as "host" does.
    if (port.empty()) {
        url.port = SameText(url.protocol, "http") ? 80 : 443;
    } else {
        // The number must use up the whole port text: "80x" stops early and is refused. Values too
        // large for an int come back as an error, and 0, negative numbers and 65536 fail the range
        // check.
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), url.port);
        if (error != std::errc() || end != port.data() + port.size() || url.port < 1 || url.port > 65535)
            return std::nullopt;
    }
    return url;
}

// General

TfrAS2Partner_Main::TfrAS2Partner_Main(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* form = new QFormLayout(this);
    // The rows shared with other partner types come first; the "enabled" box is added by hand
    // below so that it ends up under the AS2 identifier.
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
    // The cast is unchecked. It holds because these pages are registered for ptAS2 alone, so they
    // must not be given another type of partner.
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
    // Makes "C:\in" and "C:\in\" compare as the same folder. An empty folder stays empty and does
    // not turn into a root; slashes within the path are left as they are.
    const auto withDelimiter = [](std::string folder) {
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        return folder;
    };
    // Two empty folders are not a conflict, hence both must be filled in before they are compared.
    if (!in.empty() && !out.empty() && SameText(withDelimiter(in), withDelimiter(out)))
        errors.push_back({Tr("Incoming and outgoing directories must be different!"), &rows_->dirIn});
    // Sharing an outgoing folder with another partner only warns, whereas equal folders within
    // this partner are an error. The key code tells the lookup which partner is being edited.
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
    // Load and save translate by position: 0 is binary, 1 base64 and 2 7bit. A new entry or
    // another order has to be carried into both.
    encoding_.addItems({"binary", "base64", "7bit"});
    message->addRow(Q(Tr("Content transfer encoding")), &encoding_);
    message->addRow(Q(TrCtx("message", "Subject")), &subject_);
    // Here too the position is the meaning, 0 synchronous, 1 asynchronous, 2 none, and
    // ValidateInput tests for 1 as well as load and save.
    mdnRequest_.addItems({Q(Tr("Synchronous")), Q(Tr("Asynchronous")), Q(Tr("None"))});
    Group(*layout, Tr("MDN settings"))->addRow(Q(Tr("Request MDN")), &mdnRequest_);
    layout->addStretch();
}

std::string TfrAS2Partner_Send::TreeTitle() const {
    return Tr("Sending");
}

void TfrAS2Partner_Send::InitPage(bool isNewPartner) {
    // An existing partner gets its values from LoadFromDB; these defaults are for new ones only.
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
    // An encoding other than base64 or 7bit is shown as binary, and saving then writes binary.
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

// An unreadable URL clears what was published: empty host, port 0 and no certificate required. The
// security page then does not ask for a TLS certificate on account of a URL that this page already
// reports as wrong.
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
    // A partner without a URL can still be saved, as receiving does not need one; the user is only
    // warned about what will not work.
    if (text.empty()) {
        warnings.push_back(
            {Tr("No AS2 server URL specified. Sending files or asynchronous MDNs will not be possible."), &url_});
    } else if (const auto url = ParsePartnerUrl(text); !url) {
        errors.push_back({Tr("The value entered for Host / URL is not a valid URL!"), &url_});
    } else {
        // The parser accepts whatever stands before "://", so the protocol is limited to http and
        // https here. The host is tested separately, and one URL can raise both errors.
        if (!SameText(url->protocol, "http") && !SameText(url->protocol, "https"))
            errors.push_back(
                {Format(Tr("Invalid protocol \"%s\" used in Host / URL. Only \"http\" or \"https\" are allowed!"),
                        url->protocol),
                 &url_});
        if (url->host.empty())
            errors.push_back({Tr("The value entered for Host / URL is not a valid URL!"), &url_});
        // Relies on the security page's UpdateSharedData having run, since that sets
        // tlsCertExists. Without shared data the test is skipped.
        const auto* shared = GetSharedData<TAS2SharedData>();
        if (SameText(url->protocol, "https") && shared && !shared->tlsCertExists)
            errors.push_back({Tr("Using HTTPS for connection requires a partner certificate for TLS!. Please check "
                                 "the partner certificates within the security settings."),
                              nullptr});
    }
    CheckFits(errors, url_, kUrlWidth, Tr("Host / URL"));
    CheckFits(errors, contentType_, kContentTypeWidth, Tr("Content type"));
    // The return address comes from the program's own AS2 settings, not from this partner, so
    // there is no field to point at.
    if (mdnRequest_.currentIndex() == 1 && Settings().Get(kAS2MdnUrl).empty())
        warnings.push_back(
            {Tr("Asynchronous MDN Request requires a valid Asynchronous MDN URL in your AS2 settings."), nullptr});
}

// Receiving

TfrAS2Partner_Receive::TfrAS2Partner_Receive(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The row number is cast straight to and from TMDNDeliveryMode, so the entries must keep the
    // order of that enum's values.
    mdnDeliver_.addItems({Q(Tr("As requested")), Q(Tr("Always synchronous")), Q(Tr("Always asynchronous"))});
    QFormLayout* mdn = Group(*layout, Tr("MDN settings"));
    mdn->addRow(Q(Tr("Send MDN")), &mdnDeliver_);
    // A message names where its asynchronous MDN goes, and anybody may have sent it.
    mdnHosts_.setPlaceholderText(Q(Tr("only the host of the partner's URL")));
    mdnHosts_.setToolTip(Q(Tr("Asynchronous MDNs go only to the scheme and host of the partner's URL, or to these, "
                              "separated by commas (for example https://mdn.example.com).")));
    mdn->addRow(Q(Tr("Asynchronous MDNs also to")), &mdnHosts_);
    layout->addStretch();
}

std::string TfrAS2Partner_Receive::TreeTitle() const {
    return Tr("Receiving");
}

void TfrAS2Partner_Receive::InitPage(bool isNewPartner) {
    if (isNewPartner) {
        mdnDeliver_.setCurrentIndex(0);
        mdnHosts_.clear();
    }
}

void TfrAS2Partner_Receive::LoadFromDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    mdnDeliver_.setCurrentIndex(static_cast<int>(as2.GetMDNDeliveryMode()));
    std::string hosts;
    // Joins the hosts with a comma and a blank, so "a" and "b" appear as "a, b". SaveToDB splits
    // and trims them again.
    for (const std::string& host : as2.GetMdnHosts())
        hosts += (hosts.empty() ? "" : ", ") + host;
    mdnHosts_.setText(Q(hosts));
}

void TfrAS2Partner_Receive::SaveToDB(TPartnerDB& partner) {
    auto& as2 = static_cast<AS2PartnerDB&>(partner);
    as2.SetMDNDeliveryMode(static_cast<TMDNDeliveryMode>(mdnDeliver_.currentIndex()));
    std::vector<std::string> hosts;
    for (const std::string& host : ParseCommaText(Trimmed(mdnHosts_))) {
        // Blank entries, such as a stray comma leaves behind, are dropped and not stored as empty
        // hosts.
        if (!Trim(host).empty())
            hosts.push_back(Trim(host));
    }
    as2.SetMdnHosts(hosts);
}

void RegisterAS2PartnerPages(TPartnerEditPages& pages) {
    using Page = TPartnerEditPageClass;
    // The sending and security pages receive the same description of shared data, which is how
    // GetSharedData finds a common object in both. The pages without it work from the partner
    // record and settings alone.
    const auto shared = TSharedDataClass::Of<TAS2SharedData>("TAS2SharedData");
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrAS2Partner_Main>("TfrAS2Partner_Main"), 0);
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrPartnerNotes>("TfrPartnerNotes"), 1);
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrAS2Partner_Send>("TfrAS2Partner_Send"), 2, shared);
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrAS2Partner_Receive>("TfrAS2Partner_Receive"), 3);
    pages.RegisterEditPage(TPartnerType::ptAS2, Page::Of<TfrAS2Partner_Security>("TfrAS2Partner_Security"), 4, shared);
}

} // namespace qx5
