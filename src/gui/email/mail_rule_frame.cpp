/*
 * Shows one mail rule in widgets and writes the edited values back. The calls run in a fixed
 * order: SetFromRule copies the rule into the widgets and private fields, UpdateFrame turns key
 * codes and ids into names, and UpdateRule reads everything back. One edit serves both the partner
 * names and the ENGDAT pattern, so keyCodes_ and pattern_ hold the two values side by side and
 * shownMatch_ tells which of them the edit holds. The names shown are derived text; the rule
 * itself gets key codes and ids.
 */
#include "gui/email/mail_rule_frame.h"

#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/email/select_receiver_dialog.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/translate_context.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace qx5 {
namespace {

/// The partner types whose files a rule can be about.
const TPartnerTypes kRulePartnerTypes = {TPartnerType::ptOFTP_ISDN, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2,
                                         TPartnerType::ptSFTP, TPartnerType::ptAS2};

// The caption is what the menu shows, in the user's language; the text goes into the message
// unchanged, so it must not be translated.
struct Placeholder {
    const char* caption;
    const char* text;
};
constexpr Placeholder kPlaceholders[] = {
    {TrNoop("Partner description"), "%PARTNER%"},    {TrNoop("UNC link"), "%LINK%"},
    {TrNoop("File names"), "%FILENAMES%"},           {TrNoop("ENGDAT header"), "%ENGTEXT%"},
    {TrNoop("ENGDAT files"), "%ENGFILES%"},          {TrNoop("HTTP Client ENGDAT link"), "%HTTPINENG%"},
    {TrNoop("HTTP Client partner link"), "%HTTPIN%"}};

// The items of the two lists, in the order of their index.
constexpr TEventType kEvents[] = {TEventType::etFilesReceived, TEventType::etFilesSent, TEventType::etFilesReady};
constexpr TEventMatchType kMatches[] = {TEventMatchType::emtIncludePartners, TEventMatchType::emtExcludePartners,
                                        TEventMatchType::emtEngdatFilename};

// The position of an item in its table, which is also its index in the combo box. An item that is
// not in the table gives N: 3 for a table of three, which QComboBox takes as no choice and answers
// with a current index of -1.
template <typename T, std::size_t N>
int IndexOf(const T (&items)[N], T item) {
    return static_cast<int>(std::ranges::find(items, item) - std::begin(items));
}

// A plain comparison of bytes would put "beta" after "Zeta"; this puts it before. Names that
// differ only in case count as equal, and their order among themselves is not fixed.
void SortCaseless(std::vector<std::string>& names) {
    std::ranges::sort(
        names, [](const std::string& a, const std::string& b) { return Q(a).compare(Q(b), Qt::CaseInsensitive) < 0; });
}

/// An edit with a button behind it, for a value that is chosen in a dialog.
QWidget* WithButton(QLineEdit& edit, QToolButton& button) {
    // The row has no parent yet; it gets one when the caller adds it to a layout. The edit and the
    // button become its children but remain members of the frame: they are destroyed before the
    // base class deletes its child widgets and leave their parent then, so they are not deleted
    // twice.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    button.setText("...");
    layout->addWidget(&edit);
    layout->addWidget(&button);
    return row;
}

} // namespace

// The result can be shorter than the input and is in another order, so an index into one means
// nothing in the other. Two partners of the same name give two entries.
std::vector<std::string> SortedPartnerNames(const std::vector<std::string>& keyCodes) {
    std::vector<std::string> names;
    for (const std::string& keyCode : keyCodes)
        if (std::string name = Partners().KeyCodeToName(keyCode); !name.empty())
            names.push_back(std::move(name));
    SortCaseless(names);
    return names;
}

// Here the test is whether the id is found, not whether the name is empty, so a known recipient
// without a name still gives an entry.
std::vector<std::string> SortedReceiverNames(const TMailSaver& saver, const std::vector<std::int32_t>& ids) {
    std::vector<std::string> names;
    for (const std::int32_t id : ids)
        if (const std::optional<TMailRecipient> recipient = saver.GetReceiverByID(id))
            names.push_back(recipient->name);
    SortCaseless(names);
    return names;
}

// Builds the widgets only; values arrive with SetFromRule. The saver is kept by reference and must
// outlive the frame.
TfrEditMailRule::TfrEditMailRule(const TMailSaver& saver, QWidget* parent)
    : QWidget(parent), saver_(saver), chbAttachFiles(Q(Tr("Attach corresponding files"))) {
    cbxRuleType.setObjectName("cbxRuleType");
    cbxAdrType.setObjectName("cbxAdrType");
    sedtPartnersOrPattern.setObjectName("sedtPartnersOrPattern");
    sedtReceiver.setObjectName("sedtReceiver");
    chbAttachFiles.setObjectName("chbAttachFiles");
    edtSubject.setObjectName("edtSubject");
    memoMessage.setObjectName("memoMessage");
    partnersButton_.setObjectName("btnPartnersOrPattern");
    receiverButton_.setObjectName("btnReceiver");

    // The captions must stand in the order of kEvents, since only the index links the two: index 1
    // is "sent" here and etFilesSent there.
    for (const char* item :
         {TrNoop("File(s) received (from)"), TrNoop("File(s) sent (to)"), TrNoop("File(s) ready for pickup (for)")})
        cbxRuleType.addItem(Q(Tr(item)));
    // Likewise tied to kMatches by index: the third caption is index 2, emtEngdatFilename.
    for (const char* item :
         {TrNoop("one of the following partners"), TrNoop("anyone but one of the following partners"),
          TrNoop("matching the following ENGDAT pattern")})
        cbxAdrType.addItem(Q(Tr(item)));
    // The names come from receiverIds_, so typed text would have nothing to go to. The partner
    // edit is switched between the two modes in ShowPartners instead.
    sedtReceiver.setReadOnly(true);
    edtSubject.setToolTip(
        Q(Tr("Available placeholders:\r\n%PARTNER% - Name of the partner that triggered this event")));
    const std::string common = Tr("Available placeholders:\r\n%PARTNER% - Name of the partner that triggered this "
                                  "event\r\n%LINK% - List of files including local path\r\n%FILENAMES% - List of file "
                                  "names without paths");
    // xgettext:no-c-format
    const std::string engdat = Tr("%ENGTEXT% - ENGDAT abstract as plain text\r\n%ENGFILES% - Files contained in "
                                  "ENGDAT message");
    // xgettext:no-c-format
    const std::string http = Tr("%HTTPIN% - A link to incoming folder in the HTTP Client");
    memoMessage.setToolTip(Q(common + "\r\n" + engdat + "\r\n" + http));
    // With this policy the edit emits customContextMenuRequested instead of opening its standard
    // menu; the handler below then opens popupMessage.
    memoMessage.setContextMenuPolicy(Qt::CustomContextMenu);
    // Has to run before the menu is first opened, because EnableMessageMenu uses the action
    // pointers, which are null until then.
    BuildMessageMenu();

    auto* event = new QGroupBox(Q(Tr("Event")));
    auto* eventLayout = new QVBoxLayout(event);
    eventLayout->addWidget(&cbxRuleType);
    eventLayout->addWidget(&cbxAdrType);
    eventLayout->addWidget(WithButton(sedtPartnersOrPattern, partnersButton_));

    auto* mail = new QGroupBox(Q(Tr("Email")));
    auto* mailLayout = new QFormLayout(mail);
    mailLayout->addRow(Q(Tr("Send to")), WithButton(sedtReceiver, receiverButton_));
    mailLayout->addRow(&chbAttachFiles);
    mailLayout->addRow(Q(TrCtx("message", "Subject")), &edtSubject);
    mailLayout->addRow(new QLabel(Q(Tr("Message text"))));
    mailLayout->addRow(&memoMessage);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(event);
    layout->addWidget(mail, 1);

    // Connected after the items were added: the first addItem moves the current index from -1 to
    // 0, which would otherwise already call MatchChanged.
    connect(&cbxAdrType, &QComboBox::currentIndexChanged, this, [this] { MatchChanged(); });
    connect(&partnersButton_, &QToolButton::clicked, this, [this] { ChoosePartners(); });
    connect(&receiverButton_, &QToolButton::clicked, this, [this] { ChooseReceivers(); });
    connect(&memoMessage, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& at) {
        EnableMessageMenu();
        popupMessage.exec(memoMessage.mapToGlobal(at));
    });
}

// Fills either pattern_ or keyCodes_ and leaves the other as it was. The partner edit is not
// touched, so UpdateFrame must follow before UpdateRule, which reads a pattern from that edit.
void TfrEditMailRule::SetFromRule(const TMailRule& rule) {
    cbxRuleType.setCurrentIndex(IndexOf(kEvents, rule.eventType));
    if (rule.adrType == TEventMatchType::emtEngdatFilename)
        pattern_ = Trim(JoinStrings(rule.adrKeyCodes, std::string_view("\r\n")));
    else
        keyCodes_ = rule.adrKeyCodes;
    {
        // Without the blocker the change of index would call ShowPartners while shownMatch_ still
        // has its former value, and old text in the edit could be taken for the pattern.
        const QSignalBlocker quiet(cbxAdrType);
        cbxAdrType.setCurrentIndex(IndexOf(kMatches, rule.adrType));
    }
    // Set before the edit is filled, so that the ShowPartners call from UpdateFrame does not save
    // the edit's former text as a pattern.
    shownMatch_ = rule.adrType;
    chbAttachFiles.setChecked(rule.attachFiles);
    edtSubject.setText(Q(rule.subject));
    memoMessage.setPlainText(Q(JoinStrings(rule.body, std::string_view("\n"))));
    receiverIds_ = rule.recipients;
}

// Also drops recipients, and in the partner modes partners, that no longer exist, so a later
// UpdateRule does not write them back.
void TfrEditMailRule::UpdateFrame() {
    ShowPartners();
    ShowReceivers();
}

void TfrEditMailRule::UpdateRule(TMailRule& rule) const {
    // A current index of -1 becomes 0, so a rule whose event was not in the table is written as
    // etFilesReceived.
    rule.eventType = kEvents[std::max(cbxRuleType.currentIndex(), 0)];
    rule.adrType = ChosenMatch();
    if (rule.adrType == TEventMatchType::emtEngdatFilename) {
        // Read from the edit and not from pattern_, which is brought up to date only when the user
        // leaves the ENGDAT match. An empty edit gives an empty list, not a list with one empty
        // entry.
        const std::string pattern = sedtPartnersOrPattern.text().toStdString();
        rule.adrKeyCodes = pattern.empty() ? std::vector<std::string>{} : std::vector<std::string>{pattern};
    } else {
        rule.adrKeyCodes = keyCodes_;
    }
    rule.attachFiles = chbAttachFiles.isChecked();
    rule.subject = edtSubject.text().toStdString();
    rule.body.clear();
    // Splitting an empty text would give one empty line, so an empty message is left as an empty
    // body. Otherwise the lines survive the round trip: "a", "" and "b" are shown as three lines
    // and come back as three.
    const QString text = memoMessage.toPlainText();
    if (!text.isEmpty())
        for (const QString& line : text.split('\n'))
            rule.body.push_back(line.toStdString());
    rule.recipients.clear();
    for (const std::int32_t id : receiverIds_)
        rule.AddRecipient(id);
}

TEventMatchType TfrEditMailRule::ChosenMatch() const {
    return kMatches[std::max(cbxAdrType.currentIndex(), 0)];
}

void TfrEditMailRule::MatchChanged() {
    ShowPartners();
}

// Keeps the value of the mode that is left. If the user types "A*" under the ENGDAT match and then
// picks "one of the following partners", "A*" goes to pattern_ and the edit shows names; switching
// back shows "A*" again. Between the two partner modes nothing is saved, or the names would end up
// as the pattern.
void TfrEditMailRule::ShowPartners() {
    if (ChosenMatch() == TEventMatchType::emtEngdatFilename) {
        sedtPartnersOrPattern.setReadOnly(false);
        sedtPartnersOrPattern.setText(Q(pattern_));
        partnersButton_.hide();
    } else {
        if (shownMatch_ == TEventMatchType::emtEngdatFilename)
            pattern_ = sedtPartnersOrPattern.text().toStdString();
        std::erase_if(keyCodes_, [](const std::string& keyCode) { return Partners().KeyCodeToName(keyCode).empty(); });
        sedtPartnersOrPattern.setReadOnly(true);
        sedtPartnersOrPattern.setText(Q(JoinStrings(SortedPartnerNames(keyCodes_), std::string_view(", "))));
        partnersButton_.show();
    }
    // Must come last, as the branch above needs the former value to know what the edit held.
    shownMatch_ = ChosenMatch();
}

void TfrEditMailRule::ShowReceivers() {
    // Removed from the ids and not just from the text, so UpdateRule no longer adds recipients
    // that were deleted.
    std::erase_if(receiverIds_, [this](std::int32_t id) { return !saver_.GetReceiverByID(id); });
    sedtReceiver.setText(Q(JoinStrings(SortedReceiverNames(saver_, receiverIds_), std::string_view(", "))));
}

void TfrEditMailRule::ChoosePartners() {
    TDlgSelectPartner dialog(this);
    dialog.SetCheckBoxes(true);
    // The dialog takes and returns the key codes as one comma text, hence the conversion on both
    // sides.
    dialog.SetInitialChecked(ToCommaText(keyCodes_));
    dialog.SetTypes(kRulePartnerTypes);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Replaces the whole list, so partners that were unchecked are gone. Cancelling returns
    // earlier and changes nothing.
    keyCodes_ = ParseCommaText(dialog.Frame().GetCheckedKeyCodes());
    ShowPartners();
}

void TfrEditMailRule::ChooseReceivers() {
    TDlgSelectRecevier dialog(saver_, this);
    dialog.PresetSelected(receiverIds_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    receiverIds_ = dialog.SelectedIDs();
    ShowReceivers();
}

// Called once, from the constructor; a second call would append every entry again.
void TfrEditMailRule::BuildMessageMenu() {
    QMenu* insert = popupMessage.addMenu(Q(Tr("Insert placeholder")));
    for (const Placeholder& placeholder : kPlaceholders)
        connect(insert->addAction(Q(Tr(placeholder.caption))), &QAction::triggered, this,
                [this, text = placeholder.text] { memoMessage.textCursor().insertText(text); });
    popupMessage.addSeparator();
    undo_ = popupMessage.addAction(Q(Tr("Undo")), &memoMessage, &QPlainTextEdit::undo);
    popupMessage.addSeparator();
    cut_ = popupMessage.addAction(Q(Tr("Cut")), &memoMessage, &QPlainTextEdit::cut);
    copy_ = popupMessage.addAction(Q(Tr("Copy")), &memoMessage, &QPlainTextEdit::copy);
    paste_ = popupMessage.addAction(Q(Tr("Paste")), &memoMessage, &QPlainTextEdit::paste);
    // QPlainTextEdit has no slot for deleting the selection, so the cursor does it. Although
    // textCursor() returns a copy, edits made through it change the document.
    delete_ = popupMessage.addAction(Q(Tr("Delete")), this, [this] { memoMessage.textCursor().removeSelectedText(); });
    popupMessage.addSeparator();
    popupMessage.addAction(Q(Tr("Select all")), &memoMessage, &QPlainTextEdit::selectAll);
}

// Called right before each opening of the menu, because selection, undo state and clipboard can
// change at any time in between.
void TfrEditMailRule::EnableMessageMenu() {
    const bool selected = memoMessage.textCursor().hasSelection();
    undo_->setEnabled(memoMessage.document()->isUndoAvailable());
    cut_->setEnabled(selected);
    copy_->setEnabled(selected);
    delete_->setEnabled(selected);
    paste_->setEnabled(memoMessage.canPaste());
}

} // namespace qx5
