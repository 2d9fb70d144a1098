/*
 * Shows and edits a job's next start and its repetition, and keeps two time pickers in step. Load
 * fills the widgets with their signals blocked, the change handlers then keep the pickers
 * consistent while the operator edits, and Values reads everything back. Unless the repetition is
 * "Individual", start time and interval mirror each other in both directions, each copy made with
 * the target's signals blocked.
 */
#include "gui/jobs/job_edit_form.h"

#include "gui/jobs/job_time_widgets.h"
#include "gui/options/page_helpers.h"
#include "platform/format.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qx5 {

JobEditForm::JobEditForm(QWidget* owner)
    : QDialog(owner), startTime_(new QTimeEdit), startDate_(new QDateEdit), standing_(new QCheckBox),
      frequencyLabel_(new QLabel), frequency_(new QComboBox), intervalLabel_(new QLabel), interval_(new QTimeEdit) {
    setWindowTitle(Q(Tr("Edit job start time")));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    SetUpTimePicker(*startTime_);
    SetUpTimePicker(*interval_);
    SetUpDatePicker(*startDate_);
    standing_->setText(Q(Tr("Standing job")));
    frequencyLabel_->setText(Q(Tr("Repeat")));
    for (const std::string& item : JobRepeatItems())
        frequency_->addItem(Q(item));
    frequency_->setCurrentIndex(kRepeatDaily);

    auto* grid = new QGridLayout;
    PlaceJobTimeRows(
        *grid, {*startTime_, *startDate_, *standing_, *frequencyLabel_, *frequency_, *intervalLabel_, *interval_});
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(standing_, &QCheckBox::toggled, this, [this](bool on) { SetStandingJobCtrlsEnabled(on); });
    connect(frequency_, &QComboBox::currentIndexChanged, this,
            [this] { SetStandingJobCtrlsEnabled(standing_->isChecked()); });
    connect(startTime_, &QTimeEdit::timeChanged, this, [this] { StartTimeChanged(); });
    connect(interval_, &QTimeEdit::timeChanged, this, [this] { IntervalChanged(); });
    // Brings label, shading and enabled state in line with the unticked box, as the connections
    // above react only to changes.
    SetStandingJobCtrlsEnabled(false);
}

// Without the blockers a setTime could run the mirroring with the repetition of the previous
// content and overwrite the other picker. The call at the end does the work of the blocked
// handlers once, when all values are in place.
void JobEditForm::Load(const JobEditValues& values) {
    const QSignalBlocker blockStart(startTime_);
    const QSignalBlocker blockInterval(interval_);
    startTime_->setTime(SpanToQTime(values.startTime));
    startDate_->setDate(ToQDate(values.startDate));
    interval_->setTime(SpanToQTime(values.interval));
    {
        const QSignalBlocker blockFrequency(frequency_);
        frequency_->setCurrentIndex(values.repeatIndex);
    }
    {
        const QSignalBlocker blockStanding(standing_);
        standing_->setChecked(values.standingJob);
    }
    // Kept apart from the checkbox so that Values can hand it on to SaveJobEdit, which drops the
    // standing mark when it is false.
    standingEnabled_ = values.standingEnabled;
    standing_->setEnabled(values.standingEnabled);
    SetStandingJobCtrlsEnabled(values.standingJob);
}

JobEditValues JobEditForm::Values() const {
    return {.startDate = FromQt(startDate_->date()),
            .startTime = QTimeToSpan(startTime_->time()),
            .standingJob = standing_->isChecked(),
            .standingEnabled = standingEnabled_,
            .repeatIndex = frequency_->currentIndex(),
            .interval = QTimeToSpan(interval_->time())};
}

void JobEditForm::SetStandingJobCtrlsEnabled(bool value) {
    frequencyLabel_->setEnabled(value);
    frequency_->setEnabled(value);
    intervalLabel_->setEnabled(value);
    interval_->setEnabled(value);
    // The mirroring depends on the repetition alone, not on the standing box. With a start time of
    // 08:30, "daily" puts 08:30 into the interval; a change to "Individual" leaves 08:30 there as
    // the first interval to edit.
    const bool individual = !IntervalFollowsStart(frequency_->currentIndex());
    intervalLabel_->setText(Q(individual ? Tr("Repeat interval") : Tr("Start standing job at")));
    ShadeFollowingPicker(*interval_, !individual);
    if (!individual) {
        const QSignalBlocker blocker(interval_);
        interval_->setTime(startTime_->time());
    }
}

void JobEditForm::StartTimeChanged() {
    if (IntervalFollowsStart(frequency_->currentIndex())) {
        const QSignalBlocker blocker(interval_);
        interval_->setTime(startTime_->time());
    }
}

// The reverse of StartTimeChanged; without the blocker the copy would set off the other handler.
void JobEditForm::IntervalChanged() {
    if (IntervalFollowsStart(frequency_->currentIndex())) {
        const QSignalBlocker blocker(startTime_);
        startTime_->setTime(interval_->time());
    }
}

} // namespace qx5
