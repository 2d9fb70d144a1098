#include "gui/transports/partner_rows.h"

#include "common/partners/partners.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/options/page_helpers.h"
#include "platform/ansi_string.h"
#include "platform/format.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {
namespace {

std::string Text(const QLineEdit& edit) {
    return edit.text().toStdString();
}

// The delimiter that the base itself uses: a stored "%PROFILE%\\Odette\\In" or a plain "/srv/oftp/in", so that a
// proposed folder does not mix the two.
std::string WithDelimiter(std::string folder) {
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += slashes ? '/' : '\\';
    return folder;
}

class PlaceholderClearer final : public QObject {
public:
    PlaceholderClearer(QLineEdit& edit, std::string_view placeholder)
        : QObject(&edit), edit_(edit), placeholder_(Q(std::string(placeholder))) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &edit_ && event->type() == QEvent::KeyPress && edit_.text() == placeholder_) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool typed =
                !key->text().isEmpty() && key->text().front().isPrint() && !(key->modifiers() & Qt::ControlModifier);
            if (typed || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                key->matches(QKeySequence::Paste))
                edit_.clear();
        }
        return false;
    }

private:
    QLineEdit& edit_;
    QString placeholder_;
};

} // namespace

void ClearPlaceholderOnFirstKey(QLineEdit& edit, std::string_view placeholder) {
    edit.installEventFilter(new PlaceholderClearer(edit, placeholder));
}

PartnerGeneralRows::PartnerGeneralRows(QWidget& page, QFormLayout& form, Widths widths) : widths_(widths) {
    form.addRow(Q(Tr("Name")), &name);
    form.addRow(new QLabel(Q("<b>" + Tr("Directories") + "</b>")));
    form.addRow(Q(Tr("Incoming")), FolderRow(page, dirIn, Tr("Select incoming directory"), [] {}));
    form.addRow(Q(Tr("Outgoing")), FolderRow(page, dirOut, Tr("Select outgoing directory"), [] {}));
    enabled.setText(Q(Tr("Partner enabled")));
    QObject::connect(&name, &QLineEdit::textChanged, &page, [this] { NameChanged(); });
    for (QLineEdit* folder : {&dirIn, &dirOut})
        QObject::connect(folder, &QLineEdit::textChanged, &page, [this] { folderLock_ = true; });
}

void PartnerGeneralRows::InitNew(const std::string& baseName) {
    folderLock_ = true;
    const std::string proposed = Partners().GenerateUnusedPartnerName(baseName);
    name.setText(Q(proposed));
    ProposeFolders(proposed);
    enabled.setChecked(true);
    folderLock_ = false;
}

void PartnerGeneralRows::NameChanged() {
    if (folderLock_)
        return;
    ProposeFolders(Trimmed(name));
    folderLock_ = false;
}

void PartnerGeneralRows::ProposeFolders(const std::string& partnerName) {
    if (partnerName.empty()) {
        dirIn.clear();
        dirOut.clear();
        return;
    }
    const std::string folder = Partners().GenerateUnusedDirName(partnerName);
    dirIn.setText(Q(WithDelimiter(Settings().Get(kBaseIn)) + folder));
    dirOut.setText(Q(WithDelimiter(Settings().Get(kBaseOut)) + folder));
}

void PartnerGeneralRows::Load(const TPartnerDB& partner) {
    folderLock_ = true;
    keyCode = partner.GetKeyCode();
    name.setText(Q(partner.GetName()));
    dirIn.setText(Q(partner.GetDirIncoming()));
    dirOut.setText(Q(partner.GetDirOutgoing()));
    enabled.setChecked(partner.GetEnabled());
}

void PartnerGeneralRows::Save(TPartnerDB& partner) const {
    partner.SetName(Text(name));
    partner.SetDirIncoming(Text(dirIn));
    partner.SetDirOutgoing(Text(dirOut));
    partner.SetEnabled(enabled.isChecked());
}

void PartnerGeneralRows::Validate(EditProblems& errors, const std::string& emptyNameText) const {
    const std::string trimmedName = Trimmed(name);
    if (trimmedName.empty())
        errors.push_back({emptyNameText, const_cast<QLineEdit*>(&name)});
    else if (Partners().NameExists(trimmedName, keyCode))
        errors.push_back(
            {Format(Tr("A partner named \"%s\" already exists. Partner names must be unique."), trimmedName),
             const_cast<QLineEdit*>(&name)});
    CheckFits(errors, name, widths_.name, Tr("Name"));
    if (Trimmed(dirIn).empty())
        errors.push_back(
            {Tr("An incoming directory for downloaded files must be specified."), const_cast<QLineEdit*>(&dirIn)});
    CheckFits(errors, dirIn, widths_.folder, Tr("Incoming"));
    if (Trimmed(dirOut).empty())
        errors.push_back(
            {Tr("An outbound directory for files to be sent must be specified."), const_cast<QLineEdit*>(&dirOut)});
    CheckFits(errors, dirOut, widths_.folder, Tr("Outgoing"));
}

PartnerModeButtons::PartnerModeButtons(QFormLayout& form) {
    client.setText(Q(Tr("Client only")));
    server.setText(Q(Tr("Server only")));
    clientServer.setText(Q(Tr("Client (send only) and Server (receive only)")));
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* button : {&client, &server, &clientServer})
        column->addWidget(button);
    form.addRow(Q(Tr("Mode")), box);
    client.setChecked(true);
}

void CheckFits(EditProblems& errors, const QLineEdit& edit, int width, const std::string& what) {
    const std::string text = edit.text().toStdString();
    if (static_cast<int>(ToAnsi(text).size()) > width)
        errors.push_back({Format(Tr("\"%s\" is longer than the %d characters that can be stored."), what, width),
                          const_cast<QLineEdit*>(&edit)});
}

void CompactLists(QWidget& page) {
    for (QComboBox* list : page.findChildren<QComboBox*>()) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(16);
    }
}

CertGap CertGapFor(const TfrSimpleCertList& list, TCertUsage usage) {
    if (list.CountCerts() == 0)
        return CertGap::empty;
    if (!list.CheckCertsExistAndValid(usage, false))
        return CertGap::noUsage;
    if (!list.CheckCertsExistAndValid(usage, true))
        return CertGap::noneValid;
    return CertGap::none;
}

std::string SanitizeRemotePath(std::string_view path) {
    std::string cleaned = Trim(std::string(path));
    for (char& c : cleaned)
        if (c == '\\')
            c = '/';
    if (!cleaned.empty() && cleaned.back() == '/')
        cleaned.pop_back();
    return cleaned;
}

std::string Trimmed(const QLineEdit& edit) {
    return Trim(edit.text().toStdString());
}

QFormLayout* Group(QVBoxLayout& layout, const std::string& caption) {
    auto* group = new QGroupBox(Q(caption));
    auto* form = new QFormLayout(group);
    layout.addWidget(group);
    return form;
}

} // namespace qx5
