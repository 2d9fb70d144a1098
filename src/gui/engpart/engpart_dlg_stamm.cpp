/*
 * Extends the shared profile dialog to edit the own company profile, adding a page for OFTP access
 * over ISDN and TCP/IP and for forwarding. The number, address and port belong to the profile as a
 * whole and go into own_ when their editing finishes. Forwarding belongs to a location and travels
 * through the overridden copy methods as the base class changes locations. ShowEngpartStamm loads
 * own_ afresh, and accept gathers what is still on screen and saves it.
 */
#include "gui/engpart/engpart_dlg_stamm.h"

#include "common/dialogs/my_windows.h"
#include "engdat/engpart/engpart_edit.h"
#include "foundation/numbers.h"
#include "gui/engpart/engpart_availability.h"
#include "gui/engpart/engpart_record_pages.h"
#include "gui/widgets/qt_text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qx5 {

using namespace engpart;

namespace {

constexpr int kNumberWidth = 20;

QLineEdit* Field(const char* name, int maxLength) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

TEngpartDlgStamm::TEngpartDlgStamm(QWidget* parent)
    : TEngpartDlg0(parent), isdn_(new EngpartAvailability(TrNoop("OFTP/ISDN"), "ISDN")),
      tcp_(new EngpartAvailability(TrNoop("OFTP/TCP"), "TCPIP")), isdnNumber_(Field("MEd_ISDNPhoneNumOdette", 19)),
      ipAddress_(Field("MEd_IPAddrOdette", 15)), port_(Field("MEd_PortAddrOdette", 4)),
      forwarding_(new QCheckBox(Q(Tr("Use forwarding")))),
      inFileName_(new QRadioButton(Q(Tr("Virtual file name (5 characters)")))),
      inHeader_(new QRadioButton(Q(Tr("Address in ENGDAT header (UNB0014) (14 characters)")))),
      inBoth_(new QRadioButton(Q(Tr("Both (5 characters)")))) {
    setWindowTitle(Q(Tr("ENGPART - Company Profile (Base Data)")));
    for (QPushButton* remove :
         {&ContactsPage().RemoveButton(), &FormatsPage().RemoveButton(), &CadPage().RemoveButton()})
        remove->setText(Q(Tr("Delete")));
    Pages().addTab(BuildCommunicationPage(), Q(Tr("Communication")));
}

TEngpartDlgStamm::~TEngpartDlgStamm() = default;

QWidget* TEngpartDlgStamm::BuildCommunicationPage() {
    isdnNumber_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,19}"), isdnNumber_));
    // The pattern also accepts an address still being typed: empty text, "192." and "192.168.1"
    // all match, while a letter or a fifth group is refused.
    ipAddress_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("([0-9]{1,3}(\\.[0-9]{0,3}){0,3})?"), ipAddress_));
    // Stands until ShowEngpartStamm puts in the port of the loaded profile.
    port_->setText("3305");

    auto* isdnForm = new QFormLayout;
    isdnForm->addRow(Q(Tr("Odette ISDN number")), isdnNumber_);
    auto* tcpForm = new QFormLayout;
    tcpForm->addRow(Q(Tr("Odette server IP address")), ipAddress_);
    tcpForm->addRow(Q(Tr("Port")), port_);
    // The cast is unchecked and relies on EngpartAvailability using a grid layout. The form goes
    // into row 1 across three columns, so a change to that grid has to be carried over here.
    static_cast<QGridLayout*>(isdn_->layout())->addLayout(isdnForm, 1, 0, 1, 3);
    static_cast<QGridLayout*>(tcp_->layout())->addLayout(tcpForm, 1, 0, 1, 3);
    isdn_->AddField(*isdnNumber_);
    tcp_->AddField(*ipAddress_);
    tcp_->AddField(*port_);

    forwarding_->setObjectName("CBox_Forwarding");
    inFileName_->setObjectName("RBtn_ForwardingInFilename");
    inHeader_->setObjectName("RBtn_ForwardingInAbstract");
    inBoth_->setObjectName("RBtn_ForwardingInBoth");
    auto* applyAll = NamedButton("ButtonEngDatAlle", TrNoop("Apply to all plants"));
    auto* forwardingBox = new QGroupBox(Q(Tr("Forwarding")));
    auto* forwardingLayout = new QGridLayout(forwardingBox);
    forwardingLayout->addWidget(forwarding_, 0, 0);
    forwardingLayout->addWidget(applyAll, 0, 1, Qt::AlignRight);
    forwardingLayout->addWidget(inFileName_, 1, 0, 1, 2);
    forwardingLayout->addWidget(inHeader_, 2, 0, 1, 2);
    forwardingLayout->addWidget(inBoth_, 3, 0, 1, 2);

    // These handlers are what brings the three fields into own_; accept does not read them again.
    connect(isdnNumber_, &QLineEdit::editingFinished, this,
            [this] { own_.Komm.ISDNPhoneNumOdette = RecordFields::TextOf(*isdnNumber_); });
    connect(ipAddress_, &QLineEdit::editingFinished, this,
            [this] { own_.Komm.TCPIPAddrOdette = RecordFields::TextOf(*ipAddress_); });
    connect(port_, &QLineEdit::editingFinished, this, [this] { StorePort(); });
    connect(forwarding_, &QCheckBox::toggled, this, [this] { EnableForwarding(); });
    connect(applyAll, &QPushButton::clicked, this, [this] { ApplyToAllPlants(); });

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(isdn_);
    layout->addWidget(tcp_);
    layout->addWidget(forwardingBox);
    layout->addStretch();
    return page;
}

bool TEngpartDlgStamm::ShowEngpartStamm() {
    // Starting from a new profile drops whatever a cancelled run left in own_. If loading fails,
    // the dialog does not open.
    own_ = Absender::Create();
    try {
        own_.LoadFromFile(OwnProfilePath());
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
        return false;
    }
    ShowEngpart1(own_);
    // The ISDN availability is kept in the profile's header, the TCP/IP one in Komm, hence the
    // different first arguments.
    isdn_->Bind(own_.header.Verfuegbar, own_.Komm.VerfuegbarISDNDefined);
    tcp_->Bind(own_.Komm.VerfuegbarTCPIP, own_.Komm.VerfuegbarTCPIPDefined);
    RecordFields::SetTextOf(*isdnNumber_, own_.Komm.ISDNPhoneNumOdette);
    RecordFields::SetTextOf(*ipAddress_, own_.Komm.TCPIPAddrOdette);
    port_->setText(QString::number(own_.Komm.TCPIPPortOdette));
    // Sets the buttons even when the check box did not change and so sent no signal.
    EnableForwarding();
    return exec() == QDialog::Accepted;
}

// The times and the current screen have to be in own_ before it is saved. On failure the base
// class's reject is called, because the one of this class would run CloseEngpart1 again.
void TEngpartDlgStamm::accept() {
    isdn_->StoreTimes();
    tcp_->StoreTimes();
    CloseEngpart1(true);
    try {
        own_.SaveToFile(OwnProfilePath());
    } catch (const std::exception& error) {
        // Not stored: say so, and do not close as if it were.
        MyWin().ShowError(error.what());
        TEngpartDlg0::reject();
        return;
    }
    TEngpartDlg0::accept();
}

void TEngpartDlgStamm::reject() {
    CloseEngpart1(false);
    TEngpartDlg0::reject();
}

// Text that is not a number raises EConvertError; own_ then keeps its port, and the field is set
// back to it.
void TEngpartDlgStamm::StorePort() {
    try {
        own_.Komm.TCPIPPortOdette = StrToInt(port_->text().toStdString());
    } catch (const EConvertError& error) {
        MyWin().ShowError(error.what());
        port_->setText(QString::number(own_.Komm.TCPIPPortOdette));
    }
}

void TEngpartDlgStamm::CopyStandortToScreen(std::size_t index) {
    TEngpartDlg0::CopyStandortToScreen(index);
    const Anschrift3& site = currFirma()->werke[index];
    // A stored 2 ticks the box and selects inHeader_, and ForwardingChoice reads that back as 2.
    // Nonzero values other than 1 and 2 select inBoth_. With 0 the box is cleared, and it no
    // longer matters which button is selected.
    forwarding_->setChecked(site.Forwarding != 0);
    (site.Forwarding == 1 ? inFileName_ : site.Forwarding == 2 ? inHeader_ : inBoth_)->setChecked(site.Forwarding != 0);
    EnableForwarding();
}

// The check box is asked first, so a button still selected under a cleared box counts for nothing.
// The result is 0 for no forwarding, otherwise 1, 2 or 3 in the order of the buttons.
int TEngpartDlgStamm::ForwardingChoice() const {
    if (!forwarding_->isChecked())
        return 0;
    return inFileName_->isChecked() ? 1 : inHeader_->isChecked() ? 2 : 3;
}

void TEngpartDlgStamm::CopyScreenToStandort() {
    TEngpartDlg0::CopyScreenToStandort();
    // There may be no current location, in which case there is nowhere to store the choice.
    if (Anschrift3* site = currStandort())
        site->Forwarding = ForwardingChoice();
}

void TEngpartDlgStamm::EnableForwarding() {
    for (QRadioButton* button : {inFileName_, inHeader_, inBoth_})
        button->setEnabled(forwarding_->isChecked());
}

// Writes to the current location as well, so own_ and the screen agree afterwards without a
// refresh. A cleared box is spread too, turning forwarding off everywhere.
void TEngpartDlgStamm::ApplyToAllPlants() {
    const int choice = ForwardingChoice();
    for (Firma3& company : own_.firmen)
        for (Anschrift3& site : company.werke)
            site.Forwarding = choice;
}

} // namespace qx5
