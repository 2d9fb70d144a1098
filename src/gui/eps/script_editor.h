#pragma once

#include "eps/batch_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <array>

namespace qx5 {

/// What the schedule part of the editor shows, for the preview of when a timer script may run.
struct ScheduleChoice {
    int fromDay = 0, toDay = 6; ///< 0 Monday .. 6 Sunday
    bool once = false;
    int hour = 0, minute = 0; ///< once a day
    int hourFrom = 0;         ///< interval mode: the window from this hour
    int hourTo = 24;          ///< to this one, at least 1
};

/// A line per weekday, Monday first: "-" on days that the script does not run.
std::array<std::string, 7> ExecutionTimes(const ScheduleChoice& choice);

/// Edits one partner script: its description, options, text, optional parameter file and, for a timer script, when
/// it runs, with a preview per weekday.
class TfmEditEPScript final : public QDialog {
public:
    explicit TfmEditEPScript(TBatchType type, QWidget* parent = nullptr);

    /// Fills the dialog from the current record.
    void Load(const TBatchManager& record);
    /// Writes the dialog into the current record.
    void Save(TBatchManager& record) const;

    ScheduleChoice Schedule() const;

    QLineEdit& Description() { return description_; }
    QCheckBox& LogConsole() { return logConsole_; }
    QCheckBox& Exclusive() { return exclusive_; }
    QCheckBox& UseParamFile() { return useParamFile_; }
    QPlainTextEdit& Script() { return script_; }
    QPlainTextEdit& ParamFile() { return paramFile_; }
    QComboBox& FromDay() { return fromDay_; }
    QComboBox& ToDay() { return toDay_; }
    QRadioButton& Interval() { return interval_; }
    QRadioButton& OncePerDay() { return oncePerDay_; }
    QSpinBox& IntervalMinutes() { return minutes_; }
    QComboBox& HoursFrom() { return hoursFrom_; }
    QComboBox& HoursTo() { return hoursTo_; }
    QTimeEdit& ExecuteAt() { return executeAt_; }
    QLabel& DayTimes(int day) { return *dayTimes_[day]; }
    QTabWidget& Settings() { return settings_; }
    QTabWidget& Editors() { return editors_; }

    void accept() override;

private:
    QWidget* GeneralTab();
    QWidget* TimerTab();
    void AddPlaceholderMenu(QPlainTextEdit& editor);
    void UseParamFileChanged();
    void TimerTypeChanged();
    void UpdateTimerPreview();

    TBatchType type_;
    QTabWidget settings_, editors_;
    QLineEdit description_;
    QCheckBox logConsole_, exclusive_, useParamFile_;
    QPlainTextEdit script_, paramFile_;
    QComboBox fromDay_, toDay_, hoursFrom_, hoursTo_;
    QRadioButton interval_, oncePerDay_;
    QSpinBox minutes_;
    QTimeEdit executeAt_;
    QLabel *intervalLabel_ = nullptr, *startLabel_ = nullptr, *endLabel_ = nullptr, *executeLabel_ = nullptr;
    std::array<QLabel*, 7> dayTimes_{};
};

} // namespace qx5
