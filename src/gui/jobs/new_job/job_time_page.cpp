/*
 * Holds the boxes for start, repetition and interval and keeps them consistent. A change of the
 * standing job box, the repetition or the date runs `ShowLook`, which applies the look computed
 * from `Choice` and then tells the owner through `onChanged`. The interval picker has two roles:
 * for some repetitions it mirrors the start time, for the others it holds a span of its own.
 * Signal blockers keep the two pickers from answering each other.
 */
#include "gui/jobs/new_job/job_time_page.h"

#include "gui/jobs/job_edit_rules.h"
#include "gui/jobs/job_time_widgets.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QGridLayout>

namespace qx5 {

JobTimePage::JobTimePage()
    : startTime_(new QTimeEdit), startDate_(new QDateEdit), standing_(new QCheckBox(Q(Tr("Standing job")))),
      frequencyLabel_(new QLabel(Q(Tr("Repeat")))), frequency_(new QComboBox), intervalLabel_(new QLabel),
      interval_(new QTimeEdit), dateLabel_(new QLabel) {
    auto* grid = new QGridLayout(this);
    SetUpTimePicker(*startTime_);
    SetUpDatePicker(*startDate_);
    std::vector<std::string> items = JobRepeatItems();
    // The last repetition is renamed for this page, so `JobRepeatItems` must not return an empty
    // list.
    items.back() = Tr("custom interval");
    for (const std::string& item : items)
        frequency_->addItem(Q(item));
    SetUpTimePicker(*interval_);
    PlaceJobTimeRows(
        *grid, {*startTime_, *startDate_, *standing_, *frequencyLabel_, *frequency_, *intervalLabel_, *interval_});
    grid->addWidget(dateLabel_, 3, 2, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(4, 1);
    connect(standing_, &QCheckBox::toggled, this, [this] { ShowLook(); });
    connect(frequency_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // On leaving a mirrored repetition the picker still shows a time of day, which makes no
        // sensible span. It gets a proposal from the previous choice instead: coming from index 1
        // gives one minute. `shownRepeat_` must therefore be updated afterwards.
        if (!IntervalFollowsStart(index) && IntervalFollowsStart(shownRepeat_))
            interval_->setTime(SpanToQTime(ProposedInterval(shownRepeat_)));
        shownRepeat_ = index;
        ShowLook();
    });
    connect(startDate_, &QDateEdit::dateChanged, this, [this] { ShowLook(); });
    connect(startTime_, &QTimeEdit::timeChanged, this, [this] { Follow(*startTime_, *interval_); });
    connect(interval_, &QTimeEdit::timeChanged, this, [this] { Follow(*interval_, *startTime_); });
}

JobTimeChoice JobTimePage::Choice() const {
    return {.startDate = FromQt(startDate_->date()),
            .startTime = QTimeToSpan(startTime_->time()),
            .standingJob = standing_->isChecked(),
            .repeatIndex = frequency_->currentIndex(),
            .interval = QTimeToSpan(interval_->time())};
}

void JobTimePage::Reset(const JobTimeChoice& choice) {
    startTime_->setTime(SpanToQTime(choice.startTime));
    startDate_->setDate(ToQDate(choice.startDate));
    standing_->setChecked(choice.standingJob);
    shownRepeat_ = choice.repeatIndex;
    {
        // Without the blocker the handler above could replace the interval with a proposal and run
        // `ShowLook` before the interval is set.
        const QSignalBlocker blocker(frequency_);
        frequency_->setCurrentIndex(choice.repeatIndex);
    }
    if (!IntervalFollowsStart(choice.repeatIndex))
        interval_->setTime(SpanToQTime(choice.interval));
    ShowLook();
}

void JobTimePage::OfferStanding(bool shown) {
    for (QWidget* widget :
         std::initializer_list<QWidget*>{standing_, frequencyLabel_, frequency_, intervalLabel_, interval_, dateLabel_})
        widget->setVisible(shown);
    // Clearing the box as well keeps a hidden choice from making the job a standing one.
    if (!shown)
        standing_->setChecked(false);
    // The loop made the date label visible regardless of the repetition; `ShowLook` settles
    // whether it stays so.
    if (shown)
        ShowLook();
}

void JobTimePage::ShowLook() {
    // Asked of the box itself: the page may not be shown yet.
    const TimeStepLook look = LookOfTimeStep(Choice(), !standing_->isHidden());
    for (QWidget* widget :
         std::initializer_list<QWidget*>{frequencyLabel_, frequency_, dateLabel_, intervalLabel_, interval_})
        widget->setEnabled(look.repeatEnabled);
    intervalLabel_->setText(Q(look.intervalCaption));
    ShadeFollowingPicker(*interval_, look.intervalFollowsStart);
    dateLabel_->setText(Q(look.dateCaption));
    dateLabel_->setVisible(look.dateShown);
    if (look.intervalFollowsStart) {
        // Copies the start time without triggering `Follow`, which would write it back.
        const QSignalBlocker blocker(interval_);
        interval_->setTime(startTime_->time());
    }
    if (onChanged)
        onChanged();
}

void JobTimePage::Follow(QTimeEdit& from, QTimeEdit& to) {
    if (IntervalFollowsStart(frequency_->currentIndex())) {
        const QSignalBlocker blocker(&to);
        to.setTime(from.time());
    }
}

} // namespace qx5
