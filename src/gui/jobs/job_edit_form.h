#pragma once

#include "gui/jobs/job_edit_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QTimeEdit>

namespace qx5 {

/// "Edit job start time": when a waiting job next connects, and whether and how often it repeats.
class JobEditForm final : public QDialog {
public:
    explicit JobEditForm(QWidget* owner);

    void Load(const JobEditValues& values);
    JobEditValues Values() const;
    /// Enables the repetition with the standing box, and lets the interval follow the start time unless the
    /// repetition is "Individual".
    void SetStandingJobCtrlsEnabled(bool value);

    QTimeEdit& StartTime() { return *startTime_; }
    QDateEdit& StartDate() { return *startDate_; }
    QCheckBox& StandingJob() { return *standing_; }
    QComboBox& Frequency() { return *frequency_; }
    QTimeEdit& Interval() { return *interval_; }
    QLabel& IntervalLabel() { return *intervalLabel_; }

private:
    void StartTimeChanged();
    void IntervalChanged();

    QTimeEdit* startTime_;
    QDateEdit* startDate_;
    QCheckBox* standing_;
    QLabel* frequencyLabel_;
    QComboBox* frequency_;
    QLabel* intervalLabel_;
    QTimeEdit* interval_;
    bool standingEnabled_ = true;
};

} // namespace qx5
