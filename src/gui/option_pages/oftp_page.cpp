/*
 * Edits the defaults of OFTP sessions and the station's own Odette ID. Most controls are tied to a
 * setting by a binding, but the ID takes a path of its own: the page shows it in a read-only box,
 * EditSsid changes only that box, and Saved hands the new ID to TOwnStationInfo. Until then a
 * changed ID exists only as text on the page.
 */
#include "gui/option_pages/oftp_page.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_widgets/odette_codes.h"
#include "jobs/list/job_list.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

class OftpPage final : public OptionPage {
public:
    OftpPage() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(CommonGroup());
        layout->addWidget(ExtrasGroup());
        layout->addWidget(DialingGroup());
        layout->addWidget(SsidGroup());
        layout->addStretch();
        setMinimumHeight(500);

        // The groups above have already set the ranges and filled the choices. That has to come
        // first, because a spin box or combo box cannot take a value it does not yet offer.
        Bind(compression_, kUseCompression);
        Bind(restart_, kUseRestart);
        Bind(forceCD_, kForceCD);
        Bind(credits_, kWindowSize);
        Bind(bufferSize_, kPacketSize);
        Bind(eerpSending_, kEERPSending);
        Bind(debugger_, kDebugProtocol);
        Bind(timeOut_, kTimeOut);
        Bind(limitedTries_, kLimitedTries);
        Bind(limitedTriesValue_, kLimitedTriesValue);
        Bind(testSsid_, kTestSSID);
        // The save function is empty on purpose: the ID is no plain setting and is written in
        // Saved.
        Bind({.load = [this] { ssid_.setText(Q(ToUtf8(TOwnStationInfo::GetOwnOdetteID()))); }, .save = [](auto&) {}});
        // Loaded does nothing but enable or disable the limit's value, so it can double as the
        // handler for the check box.
        connect(&limitedTries_, &QCheckBox::toggled, this, [this] { Loaded(); });
    }

private:
    // A spin box forces its value into the range, so a stored timeout of 5 would appear as 20. The
    // tooltip tells the operator the limits.
    static void Range(QSpinBox& box, int minimum, int maximum) {
        box.setRange(minimum, maximum);
        box.setMinimumWidth(box.fontMetrics().horizontalAdvance("0000000000"));
        box.setToolTip(Q(Format(Tr("Range: %d up to %d"), minimum, maximum)));
    }

    /// Numbers and choices keep their natural width.
    static QFormLayout* Form(QGroupBox& group) {
        auto* form = new QFormLayout(&group);
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        return form;
    }

    QGroupBox* CommonGroup() {
        auto* group = new QGroupBox(Q(Tr("Common")));
        auto* form = Form(*group);
        compression_.setText(Q(Tr("Use compression")));
        restart_.setText(Q(Tr("Use restart after disconnect")));
        forceCD_.setText(Q(Tr("Force CD after end of file")));
        form->addRow(&compression_);
        form->addRow(&restart_);
        form->addRow(&forceCD_);
        Range(credits_, 1, 100);
        Range(bufferSize_, 128, 10000);
        form->addRow(Q(Tr("Max. credits")), &credits_);
        form->addRow(Q(Tr("Max. buffer size (byte)")), &bufferSize_);
        // TrNoop only marks the texts for translation; Tr translates them when they are added. The
        // items carry no data, so their position tells them apart, 0 for immediately and 3 for
        // every 6 hours: reordering them would change the meaning of a stored position.
        for (const char* entry : {TrNoop("immediately"), TrNoop("after 1 hour"), TrNoop("after 2 hours"),
                                  TrNoop("every 6 hours"), TrNoop("every 12 hours"), TrNoop("every 24 hours")})
            eerpSending_.addItem(Q(Tr(entry)));
        form->addRow(Q(Tr("Create EERP jobs")), &eerpSending_);
        auto* note = new QLabel(Q(Tr("Only applies to asynchronous sending of EERPs/NERPs")));
        note->setEnabled(false);
        form->addRow({}, note);
        return group;
    }

    QGroupBox* ExtrasGroup() {
        auto* group = new QGroupBox(Q(Tr("Extras")));
        auto* form = Form(*group);
        debugger_.setText(Q(Tr("Use Odette debugger")));
        form->addRow(&debugger_);
        Range(timeOut_, 20, 999);
        form->addRow(Q(Tr("Timeout (seconds)")), &timeOut_);
        return group;
    }

    QGroupBox* DialingGroup() {
        auto* group = new QGroupBox(Q(Tr("Dialing")));
        auto* form = Form(*group);
        limitedTries_.setText(Q(Tr("Dial limit")));
        Range(limitedTriesValue_, 0, 99);
        form->addRow(&limitedTries_, &limitedTriesValue_);
        testSsid_.setText(Q(Tr("Verify SSID and partner password in outgoing calls")));
        form->addRow(&testSsid_);
        return group;
    }

    QGroupBox* SsidGroup() {
        auto* group = new QGroupBox(Q(Tr("Own Odette ID (SSID/OFTP-ID)")));
        auto* layout = new QVBoxLayout(group);
        ssid_.setReadOnly(true);
        ssid_.setObjectName("ssid");
        ssid_.setMaximumWidth(ssid_.fontMetrics().horizontalAdvance(QString(30, 'W')));
        // The box has no label of its own, so screen readers get the group's title as its name.
        ssid_.setAccessibleName(group->title());
        auto* row = new QHBoxLayout;
        row->addWidget(&ssid_);
        auto* edit = new QToolButton;
        edit->setText("…");
        edit->setToolTip(Q(Tr("Edit SSID/SFID")));
        connect(edit, &QToolButton::clicked, this, [this] { EditSsid(); });
        row->addWidget(edit);
        row->addStretch();
        layout->addLayout(row);
        auto* note = new QLabel(Q(Tr("Your SSID should only be changed if necessary, as it is also used by your "
                                     "partners when establishing a connection.")));
        note->setWordWrap(true);
        layout->addWidget(note);
        return group;
    }

    void EditSsid() {
        const AnsiString current = ToAnsi(ssid_.text().toStdString());
        QDialog dialog(this);
        dialog.setWindowTitle(Q(Tr("Edit SSID/SFID")));
        // The layout below makes the dialog the owner of this widget. The dialog lives on the
        // stack, so the widget must not be used after this function returns.
        auto* codes = new TfrOdetteCodes;
        codes->Init(true);
        if (!current.empty()) {
            // Cuts a field out of the ID, which consists of "O", 4 characters of ICD, 14 of code
            // and 6 of CSA, hence the starts 1, 5 and 19. The length check covers short IDs: with
            // 10 characters the code gets the last 5 and the CSA stays empty.
            const auto part = [&](std::size_t from, std::size_t count) {
                return current.size() > from ? AnsiView(current).substr(from, count) : AnsiView();
            };
            codes->SetSSID_ICD(part(1, 4));
            codes->SetSSID_Code(part(5, 14));
            codes->SetSSID_CSA(part(19, 6));
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto* layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(codes);
        layout->addWidget(buttons);
        // Asked again until it holds at least the "O" and one character.
        std::optional<AnsiString> chosen;
        // The same dialog is opened again after an ID that is too short, so what was entered is
        // still there.
        while (dialog.exec() == QDialog::Accepted) {
            chosen = Trim(codes->GetSSID());
            if (chosen->size() >= 2)
                break;
            // Without this, cancelling after a rejected entry would leave the short ID in chosen,
            // and it would be taken over below.
            chosen.reset();
        }
        // The box with the focus confirms its text when it loses it, which must happen before the frame goes.
        if (QWidget* focused = dialog.focusWidget())
            focused->clearFocus();
        // Only the box changes here; marking the page as changed lets the ID reach Saved.
        // Cancelling, or confirming the same ID, leaves the page as it was.
        if (chosen && *chosen != current) {
            ssid_.setText(Q(ToUtf8(*chosen)));
            Changed();
        }
    }

    void Loaded() override { limitedTriesValue_.setEnabled(limitedTries_.isChecked()); }

    // Does nothing if the ID is unchanged. A failure to store a new one is reported to the
    // operator and does not leave this method as an exception.
    void Saved() override {
        const AnsiString ssid = ToAnsi(ssid_.text().toStdString());
        if (ssid == TOwnStationInfo::GetOwnOdetteID())
            return;
        try {
            // Splits the ID at the same places as EditSsid, and the two must stay in step. The
            // leading "O" at position 0 is not passed on.
            const auto part = [&](std::size_t from, std::size_t count) {
                return ssid.size() > from ? ssid.substr(from, count) : AnsiString();
            };
            TOwnStationInfo::ChangeOwnOdetteID(part(1, 4), part(5, 14), part(19, 6));
        } catch (const std::exception& error) {
            MyWin().ShowError(Tr("New SSID could not be saved!") + "\n" + error.what());
        }
    }

    // These controls start without texts; the group functions supply them.
    QCheckBox compression_, restart_, forceCD_, debugger_, limitedTries_, testSsid_;
    QSpinBox credits_, bufferSize_, timeOut_, limitedTriesValue_;
    QComboBox eerpSending_;
    QLineEdit ssid_;
};

} // namespace

// No parentId is given, so unlike the web interface and backup pages this one is not placed under
// "QX5".
OptionSheet OftpOptionSheet() {
    return {.id = "OFTP",
            .sortOrder = 1,
            .caption = [] { return Tr("OFTP/OFTP2 settings"); },
            .treeCaption = [] { return Tr("OFTP/OFTP2"); },
            .image = Ico::connectionsByPartner,
            .createFrame = [] { return std::make_unique<OftpPage>(); }};
}

} // namespace qx5
