/*
 * Builds two of the edit pages for SFTP partners and registers the whole set. The role chosen on
 * the general page is the link between them: its ValidateInput writes the role to the shared
 * TSFTPSharedData, and the server page reads it back through SharedSftpMode to enable its fields
 * or skip its checks. LoadFromDB and SaveToDB move values between the widgets and a TSFTPPartner.
 * A stored server password is never put in its field; a placeholder stands in for it and is
 * recognised again on saving.
 */
#include "gui/transports/sftp_partner_pages.h"

#include "foundation/text.h"
#include "gui/partner_edit/partner_notes.h"
#include "gui/transports/sftp_client_page.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Widths of the fields of SFTPPartner.dbf that the general page edits.
constexpr int kNameWidth = 70, kFolderWidth = 80;
// LoadFromDB shows this text, SaveToDB compares against it and the constructor hands it to
// ClearPlaceholderOnFirstKey, so all three must use the same constant.
constexpr std::string_view kServerPasswordPlaceholder = "%%ezlwpef!%%";

} // namespace

// General

TfrSFTPPartner_Main::TfrSFTPPartner_Main(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* form = new QFormLayout(this);
    rows_ = std::make_unique<PartnerGeneralRows>(*this, *form, PartnerGeneralRows::Widths{kNameWidth, kFolderWidth});
    mode_ = std::make_unique<PartnerModeButtons>(*form);
    form->addRow(&rows_->enabled);
}

std::string TfrSFTPPartner_Main::TreeTitle() const {
    return Tr("General");
}

// Client is preselected for every partner; for an existing one LoadFromDB then replaces it with
// the stored role.
void TfrSFTPPartner_Main::InitPage(bool isNewPartner) {
    mode_->client.setChecked(true);
    if (isNewPartner)
        rows_->InitNew("SFTP Partner");
}

void TfrSFTPPartner_Main::LoadFromDB(TPartnerDB& partner) {
    // The cast relies on the page being registered under ptSFTP, as RegisterSFTPPartnerPages does.
    auto& sftp = static_cast<TSFTPPartner&>(partner);
    rows_->Load(sftp);
    mode_->Show(sftp.GetSFTPPartnerMode());
}

void TfrSFTPPartner_Main::SaveToDB(TPartnerDB& partner) {
    auto& sftp = static_cast<TSFTPPartner&>(partner);
    rows_->Save(sftp);
    sftp.SetSFTPPartnerMode(mode_->Chosen<TSFTPPartnerMode>());
}

void TfrSFTPPartner_Main::ValidateInput(EditProblems& errors, EditProblems&) {
    // The dialog asks every page whenever one is left or OK is pressed, so this is where the others learn the role.
    if (auto* shared = GetSharedData<TSFTPSharedData>())
        shared->mode = mode_->Chosen<TSFTPPartnerMode>();
    // Checked after the role has been shared, so an empty name does not keep the other pages from
    // learning a changed role.
    rows_->Validate(errors, Tr("The partner name cannot be empty!"));
}

// Server

TfrSFTPPartner_Server::TfrSFTPPartner_Server(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* login = Group(*layout, Tr("Login"));
    method_.addItem(Q(Tr("Username / Password")));
    login->addRow(Q(Tr("Login method")), &method_);
    login->addRow(Q(Tr("Username")), &user_);
    password_.setEchoMode(QLineEdit::Password);
    login->addRow(Q(Tr("Password")), &password_);
    layout->addStretch();
    ClearPlaceholderOnFirstKey(password_, kServerPasswordPlaceholder);
}

std::string TfrSFTPPartner_Server::TreeTitle() const {
    return Tr("Server");
}

void TfrSFTPPartner_Server::InitPage(bool isNewPartner) {
    // Username and password is the one login method offered, so index 0 is always valid.
    method_.setCurrentIndex(0);
    if (isNewPartner)
        keyCode_.clear();
}

// The role can change between two visits to this page, so the enabled state is worked out again
// before each showing.
void TfrSFTPPartner_Server::BeforeShow() {
    if (SharedSftpMode(*this) == TSFTPPartnerMode::pmClient)
        DisableAll();
    else
        EnableAll();
}

void TfrSFTPPartner_Server::LoadFromDB(TPartnerDB& partner) {
    auto& sftp = static_cast<TSFTPPartner&>(partner);
    // Kept for ValidateInput, which passes it to LocalUsernameExists together with the name; for a
    // new partner InitPage leaves it empty.
    keyCode_ = sftp.GetKeyCode();
    user_.setText(Q(sftp.GetLocalUsername()));
    password_.setText(sftp.HasServerPassword() ? Q(std::string(kServerPasswordPlaceholder)) : QString());
}

void TfrSFTPPartner_Server::SaveToDB(TPartnerDB& partner) {
    auto& sftp = static_cast<TSFTPPartner&>(partner);
    // Compares the trimmed text, so adding only blanks around the stored name does not count as a
    // change.
    if (Trimmed(user_) != sftp.GetLocalUsername())
        sftp.SetLocalUsername(Trimmed(user_));
    // An empty password is never stored: a client-only partner keeps none at all.
    const std::string password = Trimmed(password_);
    // An untouched placeholder means the stored password stays. For example, opening a partner
    // that has a password and pressing OK leaves this condition false.
    if (password != kServerPasswordPlaceholder && !password.empty())
        sftp.SetServerPassword(password);
}

// A client-only partner does not log in here, so nothing is checked. Otherwise an empty username
// only warns, while a duplicate name or an empty password is an error. The placeholder is not
// empty, so a partner with a stored password passes without typing it again.
void TfrSFTPPartner_Server::ValidateInput(EditProblems& errors, EditProblems& warnings) {
    if (SharedSftpMode(*this) == TSFTPPartnerMode::pmClient)
        return;
    const std::string user = Trimmed(user_);
    if (user.empty())
        warnings.push_back({Tr("The username is empty. Connections using an empty username won't be accepted. Choose "
                               "a unique not empty username for this partner."),
                            &user_});
    else if (TSFTPPartner::LocalUsernameExists(user, keyCode_))
        errors.push_back(
            {Format(Tr("The username \"%s\" is already in use. Please choose another name."), user), &user_});
    if (Trimmed(password_).empty())
        errors.push_back({Tr("Empty passwords are not allowed!"), &password_});
}

void RegisterSFTPPartnerPages(TPartnerEditPages& pages) {
    using Page = TPartnerEditPageClass;
    // The same descriptor goes to the general, client and server pages, which is how they come to
    // share one role; the notes page has no use for it and gets none.
    const auto shared = TSharedDataClass::Of<TSFTPSharedData>("TSFTPSharedData");
    pages.RegisterEditPage(TPartnerType::ptSFTP, Page::Of<TfrSFTPPartner_Main>("TfrSFTPPartner_Main"), 0, shared);
    pages.RegisterEditPage(TPartnerType::ptSFTP, Page::Of<TfrPartnerNotes>("TfrPartnerNotes"), 1);
    pages.RegisterEditPage(TPartnerType::ptSFTP, Page::Of<TfrSFTPPartner_Client>("TfrSFTPPartner_Client"), 2, shared);
    pages.RegisterEditPage(TPartnerType::ptSFTP, Page::Of<TfrSFTPPartner_Server>("TfrSFTPPartner_Server"), 3, shared);
}

} // namespace qx5
