#pragma once

#include "gui/jobs/new_job/job_time_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTimeEdit>
#include <QWidget>
#include <functional>

namespace qx5 {

/// The page of the time step: the first connection attempt and an optional repetition. It shows what
/// `LookOfTimeStep` decides for the choice that its boxes hold.
class JobTimePage final : public QWidget {
public:
    JobTimePage();

    JobTimeChoice Choice() const;
    void Reset(const JobTimeChoice& choice);
    /// Shows or hides the standing job's controls; hidden, the job is a single one.
    void OfferStanding(bool shown);

    /// After each change of the choice's look, which may change what Next does.
    std::function<void()> onChanged;

    QTimeEdit& StartTime() { return *startTime_; }
    QDateEdit& StartDate() { return *startDate_; }
    QCheckBox& StandingJob() { return *standing_; }
    QComboBox& Frequency() { return *frequency_; }
    QTimeEdit& Interval() { return *interval_; }
    QLabel& DateLabel() { return *dateLabel_; }

private:
    void ShowLook();
    /// While the interval only follows the start time, each of the two pickers shows what the other holds.
    void Follow(QTimeEdit& from, QTimeEdit& to);

    QTimeEdit* startTime_;
    QDateEdit* startDate_;
    QCheckBox* standing_;
    QLabel* frequencyLabel_;
    QComboBox* frequency_;
    QLabel* intervalLabel_;
    QTimeEdit* interval_;
    QLabel* dateLabel_;
    int shownRepeat_ = 0; ///< the repetition before the list's latest change
};

} // namespace qx5
