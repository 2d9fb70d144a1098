/*
 * Builds the groups of rarely changed OFTP settings and moves their contents to and from
 * OftpSpecialValues through Load and Values. Three independent rules govern what the operator can
 * reach: the special functions box enables the groups in specialGroups_, ShowMode hides the X.25
 * and ISDN groups, and ShowProtocolLock closes the protocol boxes. None of them changes a value,
 * so hidden or disabled settings are still returned by Values. The protocol level is kept beside
 * its list in storedProtocol_, because the list cannot show every level.
 */
#include "gui/partners/oftp_special_page.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/partner_widgets/list_dialogs.h"
#include "gui/partners/oftp_form_context.h"
#include "gui/partners/oftp_form_parts.h"
#include "gui/partners/oftp_protocol_rules.h"
#include "platform/format.h"
#include "users/remote_user_db.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// The account types as stored, in the order of their buttons.
constexpr char kAccountTypes[] = "BSR";

} // namespace

OftpSpecialPage::OftpSpecialPage(OftpFormContext& context)
    : context_(context), chbSpecialFuncsState_(new QCheckBox(Q(Tr("Enable special functions")))) {
    // The builders also create the input widgets that Load and Values dereference, so all of them
    // must run in the constructor. The groups have no parent until the page layout at the end
    // takes them in.
    x25Group_ = BuildX25();
    QGroupBox* odette = BuildOdette();
    isdnGroup_ = new QGroupBox(Q(Tr("ISDN settings")));
    chbV42bis_ = new QCheckBox(Q(Tr("Deactivate v42bis compression for X.75 layer 2 (not recommended)")));
    (new QVBoxLayout(isdnGroup_))->addWidget(chbV42bis_);
    QGroupBox* account = BuildAccount();
    auto* connection = new QGroupBox(Q(Tr("Connection behavior")));
    cbPassiveConn_ = new QCheckBox(Q(Tr("No active connections are allowed")));
    (new QVBoxLayout(connection))->addWidget(cbPassiveConn_);
    protocolGroup_ = BuildProtocol();
    QGroupBox* users = BuildUserGroups();

    // The protocol and user groups are left out on purpose of this list: they stay usable without
    // special functions, and the protocol boxes have their own lock in ShowProtocolLock.
    specialGroups_ = {x25Group_, odette, isdnGroup_, connection, account};
    // The warning appears only when the box is being ticked and the form is no longer opening. It
    // does not ask anything, so the groups are enabled afterwards in any case; clearing the box
    // disables them without a message.
    connect(chbSpecialFuncsState_, &QCheckBox::clicked, this, [this](bool on) {
        if (on && !context_.Opening())
            MyWin().ShowWarning(Tr("Only enable the special functions, if it is absolutely necessary!\r\n"
                                   "Wrong settings may damage the data transmission."));
        ApplySpecialState();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chbSpecialFuncsState_);
    for (QGroupBox* group : {x25Group_, odette, isdnGroup_, account, connection, protocolGroup_, users})
        layout->addWidget(group);
    layout->addStretch();
}

QGroupBox* OftpSpecialPage::BuildX25() {
    auto* group = new QGroupBox(Q(Tr("X.25 settings")));
    edtX25Address_ = new QLineEdit;
    edtUserDataL1_ = new QLineEdit;
    edtUserDataL2_ = new QLineEdit;
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(Q(Tr("X.25 address:"))), 0, 0);
    grid->addWidget(edtX25Address_, 0, 1);
    grid->addWidget(new QLabel(Q(Tr("UserData Level 1 (Hex):"))), 1, 0);
    grid->addWidget(edtUserDataL1_, 1, 1);
    grid->addWidget(new QLabel(Q(Tr("UserData Level 2 (Hex):"))), 2, 0);
    grid->addWidget(edtUserDataL2_, 2, 1);
    return group;
}

QGroupBox* OftpSpecialPage::BuildOdette() {
    auto* group = new QGroupBox(Q(Tr("Odette protocol")));
    sedtOFTPCredits_ = SpinBox(1, 100);
    sedtOFTPBufferSize_ = SpinBox(128, 10000);
    cbBlindEERP_ = new QCheckBox(Q(Tr("Send EERP without postprocessing (not compatible with OFTP2)")));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(Q(Tr("Max. credits"))), 0, 0);
    grid->addWidget(sedtOFTPCredits_, 0, 1);
    grid->addWidget(new QLabel(Q(Tr("Max. buffer size (byte)"))), 1, 0);
    grid->addWidget(sedtOFTPBufferSize_, 1, 1);
    grid->addWidget(cbBlindEERP_, 2, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    return group;
}

QGroupBox* OftpSpecialPage::BuildAccount() {
    auto* group = new QGroupBox(Q(Tr("Sending / receiving")));
    ragrAccountType_ = new QButtonGroup(this);
    auto* layout = new QHBoxLayout(group);
    // Button ids 0, 1 and 2 are positions in kAccountTypes, so the captions must keep the order B,
    // S, R. Load and Values both depend on it.
    int id = 0;
    for (const char* caption : {TrNoop("Default account"), TrNoop("Sending account"), TrNoop("Receiving account")}) {
        auto* button = new QRadioButton(Q(Tr(caption)));
        ragrAccountType_->addButton(button, id++);
        layout->addWidget(button);
    }
    return group;
}

QGroupBox* OftpSpecialPage::BuildProtocol() {
    auto* group = new QGroupBox(Q(Tr("Protocol")));
    cbxProtocol_ = new QComboBox;
    // The items follow kLevels, so a list position can be passed straight to LevelAt. The captions
    // are version numbers and are not translated.
    for (const auto& [caption, flag] : OftpProtocolRules::kLevels)
        cbxProtocol_->addItem(caption);
    chbProtNegot_ = new QCheckBox(Q(Tr("Protocol version negotiable")));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(Q(Tr("Version OFTP"))), 0, 0);
    grid->addWidget(cbxProtocol_, 0, 1);
    grid->addWidget(chbProtNegot_, 1, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    return group;
}

QGroupBox* OftpSpecialPage::BuildUserGroups() {
    auto* group = new QGroupBox(Q(Tr("User groups")));
    sedtClientServerGroups_ = new QLineEdit;
    // The field can be changed only through the dialog or Load, which keeps its text in the comma
    // form that ChooseUserGroups parses.
    sedtClientServerGroups_->setReadOnly(true);
    auto* choose = new QPushButton("...");
    choose->setFixedWidth(32);
    connect(choose, &QPushButton::clicked, this, [this] { ChooseUserGroups(); });
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(sedtClientServerGroups_, 1);
    layout->addWidget(choose);
    return group;
}

void OftpSpecialPage::Load(const OftpSpecialValues& v) {
    chbSpecialFuncsState_->setChecked(v.specialFunctions);
    edtX25Address_->setText(Q(v.x25Address));
    edtUserDataL1_->setText(Q(v.userDataL1));
    edtUserDataL2_->setText(Q(v.userDataL2));
    sedtOFTPCredits_->setValue(v.credits);
    sedtOFTPBufferSize_->setValue(v.bufferSize);
    cbBlindEERP_->setChecked(v.blindEERP);
    chbV42bis_->setChecked(v.disableV42bis);
    // Any type other than 'S' or 'R' selects the default account, and Values then returns 'B' for
    // it.
    ragrAccountType_->button(v.accountType == 'S' ? 1 : v.accountType == 'R' ? 2 : 0)->setChecked(true);
    cbPassiveConn_->setChecked(v.passive);
    SetProtocol(v.protocol, v.negotiable);
    sedtClientServerGroups_->setText(Q(v.userGroups));
    // setChecked does not emit clicked, so the handler from the constructor has not run; without
    // this call the groups would keep the enabled state they had before loading.
    ApplySpecialState();
}

OftpSpecialValues OftpSpecialPage::Values() const {
    OftpSpecialValues v;
    v.specialFunctions = chbSpecialFuncsState_->isChecked();
    v.x25Address = S(*edtX25Address_);
    v.userDataL1 = S(*edtUserDataL1_);
    v.userDataL2 = S(*edtUserDataL2_);
    v.credits = sedtOFTPCredits_->value();
    v.bufferSize = sedtOFTPBufferSize_->value();
    v.blindEERP = cbBlindEERP_->isChecked();
    v.disableV42bis = chbV42bis_->isChecked();
    // checkedId is -1 when no button is checked; max turns that into 0, so the result is 'B'
    // instead of a read before the array. Button 2 gives 'R'.
    v.accountType = kAccountTypes[std::max(ragrAccountType_->checkedId(), 0)];
    v.passive = cbPassiveConn_->isChecked();
    // The level comes through Protocol rather than from the list position, so a level the list
    // cannot show is returned as it was loaded.
    v.protocol = Protocol();
    v.negotiable = Negotiable();
    v.userGroups = S(*sedtClientServerGroups_);
    return v;
}

void OftpSpecialPage::ShowMode(OftpMode mode) {
    x25Group_->setVisible(mode == OftpMode::isdn);
    isdnGroup_->setVisible(mode == OftpMode::isdn);
}

void OftpSpecialPage::ShowProtocolLock(bool anyFeature) {
    const bool locked = OftpProtocolRules::Locked(anyFeature);
    // Only access changes here. The version and negotiation that a feature demands have to be set
    // through SetProtocol.
    cbxProtocol_->setEnabled(!locked);
    chbProtNegot_->setEnabled(!locked);
    protocolGroup_->setToolTip(Q(OftpProtocolRules::LockHint(anyFeature)));
}

void OftpSpecialPage::SetProtocol(char protocol, bool negotiable) {
    // The level is stored before the list moves: a listener that reads Protocol during the index
    // change would otherwise combine the new position with the old level. For '4' the list goes to
    // position 2, and Protocol returns '4'.
    storedProtocol_ = protocol;
    cbxProtocol_->setCurrentIndex(OftpProtocolRules::ListIndex(protocol));
    chbProtNegot_->setChecked(negotiable);
}

char OftpSpecialPage::Protocol() const {
    return OftpProtocolRules::LevelAt(cbxProtocol_->currentIndex(), storedProtocol_);
}

bool OftpSpecialPage::Negotiable() const {
    return chbProtNegot_->isChecked();
}

void OftpSpecialPage::ApplySpecialState() {
    // This works on whole groups, since Qt disables the children of a disabled widget with it.
    // Visibility is left to ShowMode.
    for (QGroupBox* group : specialGroups_)
        group->setEnabled(chbSpecialFuncsState_->isChecked());
}

void OftpSpecialPage::ChooseUserGroups() {
    TListMover mover(this);
    mover.setWindowTitle(Q(Tr("User groups")));
    mover.SourceText().setText(Q(Tr("Available groups")));
    mover.DestText().setText(Q(Tr("Selected groups")));
    mover.Helptext1().setText(
        Q(Tr("Select the user groups whose members can access this partner and will be notified of incoming data.")));
    mover.Helptext2().hide();
    ListEntries available;
    // Without a user database the available side stays empty, but the groups already chosen are
    // still shown.
    if (TRemoteUserDB* users = RemoteUserDB())
        for (const std::string& group : users->Groups())
            available.push_back({group, {}});
    ListEntries chosen;
    for (const std::string& group : ParseCommaText(sedtClientServerGroups_->text().toStdString()))
        chosen.push_back({group, {}});
    // chosen goes in as the present selection and is read back as the new one. Unless the dialog
    // is accepted, the field keeps its old text.
    if (mover.LoadAndDisplay(available, chosen, false) != QDialog::Accepted)
        return;
    std::vector<std::string> names;
    for (const ListEntry& entry : chosen)
        names.push_back(entry.text);
    // Writing the same comma form that was parsed above lets the next opening of the dialog and
    // Values read the field again.
    sedtClientServerGroups_->setText(Q(ToCommaText(names)));
}

} // namespace qx5
