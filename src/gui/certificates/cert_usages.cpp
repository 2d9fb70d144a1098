/*
 * Offers check boxes for the purposes that a key permits, along with a start time, and tells
 * whether the operator changed either. SetDateTime and SetUsages record the initial state, and
 * later edits are compared with it to enable or disable the save button. Boxes and purposes sit in
 * two parallel vectors, so index i must mean the same purpose in both. Without a save button both
 * change checks report no change.
 */
#include "gui/certificates/cert_usages.h"

#include "gui/widgets/date_picker.h"
#include "gui/widgets/qt_dates.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace qx5 {

namespace {

using enum TCertUsage;
using enum TCertRefKeyUsage;

// TLS needs either one of the two authentication usages, not both. A purpose without a case of its
// own, such as MDN signing, is permitted with any key.
bool Permitted(TCertUsage usage, TCertRefKeyUsageSet keys) {
    switch (usage) {
    case cuOFTP2_TLS: return keys.Contains(ckuServerAuthentication) || keys.Contains(ckuClientAuthentication);
    case cuOFTP2_FileEncrytion:
    case cuOFTP2_Authentication: return keys.Contains(ckuKeyEncipherment);
    case cuOFTP2_FileSigning:
    case cuOFTP2_EERPSigning: return keys.Contains(ckuDigitalSignature);
    default: return true;
    }
}

} // namespace

// The order of the list here is the order of the boxes. With `display` holding all six and a key
// for digital signatures only, the result is file signing, EERP signing and MDN signing.
std::vector<TCertUsage> OfferedUsages(TCertRefKeyUsageSet keyUsages, TCertUsageSet display) {
    std::vector<TCertUsage> offered;
    for (TCertUsage usage : {cuOFTP2_TLS, cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning,
                             cuOFTP2_Authentication, cuAS2_MDNSigning})
        if ((keyUsages.Empty() || Permitted(usage, keyUsages)) && display.Contains(usage))
            offered.push_back(usage);
    return offered;
}

TfrUsages::TfrUsages(QWidget* parent) : QWidget(parent) {
    useFromGroup_ = new QGroupBox(Q(Tr("Use certificate from")));
    date_ = new QDateEdit;
    SetUpDatePicker(*date_);
    time_ = new QTimeEdit;
    time_->setDisplayFormat("HH:mm");
    auto* pickers = new QHBoxLayout(useFromGroup_);
    pickers->addWidget(date_);
    pickers->addWidget(time_);
    pickers->addStretch();
    connect(date_, &QDateEdit::dateChanged, this, [this] { TrackChange(); });
    connect(time_, &QTimeEdit::timeChanged, this, [this] { TrackChange(); });

    usagesGroup_ = new QGroupBox(Q(Tr("Usages")));
    auto* boxes = new QVBoxLayout(usagesGroup_);
    boxes->setContentsMargins(8, 3, 8, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(useFromGroup_);
    layout->addWidget(usagesGroup_);
    layout->addStretch();
}

// The blockers keep the pickers from running the change tracking halfway, when the new date would
// be compared with the old initial value.
void TfrUsages::SetDateTime(DateTime time) {
    const QSignalBlocker blockDate(date_);
    const QSignalBlocker blockTime(time_);
    date_->setDate(ToQDate(time));
    time_->setTime(ToQTime(time));
    // The pickers show minutes; so does the initial value that they are compared with.
    const DateTimeParts parts = time.Parts();
    // A time of 10:15:42 is kept as 10:15:00. GetUseFrom drops the seconds too, so an untouched
    // picker compares as equal; with the seconds kept it would count as changed at once.
    initialUseFrom_ = DateTime::From({parts.year, parts.month, parts.day, parts.hour, parts.minute, 0, 0});
}

DateTime TfrUsages::GetUseFrom() const {
    return FromQt(date_->date(), QTime(time_->time().hour(), time_->time().minute()));
}

void TfrUsages::ClearUsages() {
    // Deleting a box also takes it out of its group and layout. Both vectors are emptied together
    // to stay parallel.
    for (QCheckBox* box : boxes_)
        delete box;
    boxes_.clear();
    usages_.clear();
}

// Adds to the boxes already there, so call ClearUsages first when filling again.
void TfrUsages::SetUsages(TCertRefKeyUsageSet keyUsages, TCertUsageSet display, TCertUsageSet checked, bool checkAll) {
    initialUsages_ = checked;
    for (TCertUsage usage : OfferedUsages(keyUsages, display)) {
        auto* box = new QCheckBox(Q(CertUsageToDescription(usage)));
        box->setChecked(checkAll || checked.Contains(usage));
        // The clicked signal comes from the operator's clicks and not from setChecked, so the tick
        // that UsageHasChanged sets itself does not start the tracking again.
        if (!checkAll)
            connect(box, &QCheckBox::clicked, this, [this] { TrackChange(); });
        usagesGroup_->layout()->addWidget(box);
        boxes_.push_back(box);
        usages_.push_back(usage);
    }
    usagesGroup_->adjustSize();
}

QCheckBox* TfrUsages::GetUsages(int index) const {
    if (index < 0 || index >= GetNumOfCheckBoxes())
        return nullptr;
    return boxes_[static_cast<std::size_t>(index)];
}

TCertUsageSet TfrUsages::Checked() const {
    TCertUsageSet checked;
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->isChecked())
            checked.Insert(usages_[i]);
    return checked;
}

// Compares only the offered purposes: an initial one that has no box does not count as removed. A
// part that was hidden counts as unchanged, since the operator cannot edit it.
bool TfrUsages::UsageHasChanged() const {
    if (!saveButton_ || isHidden() || usagesGroup_->isHidden())
        return false;
    // Although const, this ticks the box again, so a click that clears the only purpose is undone
    // as soon as the tracking runs.
    if (boxes_.size() == 1) {
        // A single purpose cannot be taken away.
        boxes_[0]->setChecked(true);
        return false;
    }
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->isChecked() != initialUsages_.Contains(usages_[i]))
            return true;
    return false;
}

bool TfrUsages::UseFromDateHasChanged() const {
    if (!saveButton_ || isHidden() || useFromGroup_->isHidden())
        return false;
    return GetUseFrom() != initialUseFrom_;
}

// Also disables the button again when the operator goes back to the initial state.
void TfrUsages::TrackChange() {
    if (saveButton_)
        saveButton_->setEnabled(UsageHasChanged() || UseFromDateHasChanged());
}

} // namespace qx5
