/*
 * Edits a caller's table of start and end minutes, by weekday and period, through one pair of time
 * fields. Bind attaches the table and its switch and shows the first slot; the checked day and
 * period buttons then decide which two entries Start and End refer to. ShowSlot loads these into
 * the fields, and StoreTimes writes back what the operator changed, tracked by two flags. The
 * switch enables or disables the fields but leaves the stored times alone.
 */
#include "gui/engpart/engpart_availability.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>

namespace qx5 {
namespace {

constexpr int kMinutesPerDay = 1440;

// Minutes outside the day are clamped first. 510 gives 08:30, while 1440 wraps round to 00:00,
// because QTime has no 24:00.
QTime TimeOf(std::int32_t minutes) {
    return QTime(0, 0).addSecs(std::clamp(minutes, 0, kMinutesPerDay) * 60);
}

// Rounds to the nearest minute: 08:30:30 gives 511, and 23:59:30 gives 1440.
std::int32_t MinutesOf(const QTime& time) {
    return time.hour() * 60 + time.minute() + (time.second() >= 30 ? 1 : 0);
}

QGroupBox* Choices(const char* name, const char* caption, std::initializer_list<const char*> items, QButtonGroup& group,
                   int columns) {
    auto* box = new QGroupBox(Q(Tr(caption)));
    box->setObjectName(name);
    auto* layout = new QGridLayout(box);
    // Ids count from 0 in the order of the captions and later serve as table indexes, so
    // reordering the captions would change which entries are edited. With four columns, id 6 lands
    // in row 1, column 2.
    int id = 0;
    for (const char* item : items) {
        auto* button = new QRadioButton(Q(Tr(item)));
        layout->addWidget(button, id / columns, id % columns);
        group.addButton(button, id++);
    }
    return box;
}

} // namespace

EngpartAvailability::EngpartAvailability(const char* caption, const char* prefix)
    : QGroupBox(Q(Tr(caption))), listed_(new QCheckBox(Q(Tr("List availability")))), days_(new QButtonGroup(this)),
      periods_(new QButtonGroup(this)), start_(new QTimeEdit), end_(new QTimeEdit) {
    const std::string name(prefix);
    listed_->setObjectName(Q("CBox_" + name + "Avail"));
    start_->setObjectName(Q("DTPicker_" + name + "StartTime"));
    end_->setObjectName(Q("DTPicker_" + name + "EndTime"));
    for (QTimeEdit* time : {start_, end_})
        time->setDisplayFormat("HH:mm");
    auto* dayBox = Choices(("RGrp_" + name + "DayOfWeek").c_str(), TrNoop("Day of week"),
                           {TrNoop("Monday"), TrNoop("Tuesday"), TrNoop("Wednesday"), TrNoop("Thursday"),
                            TrNoop("Friday"), TrNoop("Saturday"), TrNoop("Sunday")},
                           *days_, 4);
    auto* periodBox = Choices(("RGrp_" + name + "TimeSpace").c_str(), TrNoop("Period"),
                              {TrNoop("1st period"), TrNoop("2nd period"), TrNoop("3rd period")}, *periods_, 1);
    auto* times = new QGroupBox(Q(Tr("Times")));
    auto* timesLayout = new QFormLayout(times);
    timesLayout->addRow(Q(Tr("from (time)")), start_);
    timesLayout->addRow(Q(Tr("to (time)")), end_);

    auto* layout = new QGridLayout(this);
    layout->addWidget(listed_, 0, 0, 1, 3);
    layout->addWidget(dayBox, 2, 0);
    layout->addWidget(periodBox, 2, 1);
    layout->addWidget(times, 2, 2);
    // The check box itself is left out, since it must stay usable to switch the fields on again.
    for (QWidget* widget :
         {static_cast<QWidget*>(dayBox), static_cast<QWidget*>(periodBox), static_cast<QWidget*>(times)})
        fields_.push_back(widget);

    connect(listed_, &QCheckBox::toggled, this, [this](bool on) {
        // Before Bind there is no switch to write to; the fields still follow the box.
        if (defined_)
            *defined_ = on;
        EnableFields();
    });
    connect(days_, &QButtonGroup::idClicked, this, [this] {
        StoreTimes();
        ShowSlot();
    });
    connect(periods_, &QButtonGroup::idClicked, this, [this] {
        StoreTimes();
        ShowSlot();
    });
    // ShowSlot and the correction in StoreTimes set times with signals blocked, so these flags do
    // not take a shown value for an edit.
    connect(start_, &QTimeEdit::timeChanged, this, [this] { startEdited_ = true; });
    connect(end_, &QTimeEdit::timeChanged, this, [this] { endEdited_ = true; });
    connect(start_, &QTimeEdit::editingFinished, this, [this] { StoreTimes(); });
    connect(end_, &QTimeEdit::editingFinished, this, [this] { StoreTimes(); });
}

void EngpartAvailability::AddField(QWidget& field) {
    // The pointer is kept, so the field must live as long as this group goes on switching its
    // fields.
    fields_.push_back(&field);
    EnableFields();
}

void EngpartAvailability::Bind(engpart::VerfuegbarArray& table, bool& defined) {
    // Both are kept as pointers and must outlive their use here. A time still being edited is
    // dropped by the Select below, so a caller who wants it in the old table calls StoreTimes
    // first.
    table_ = &table;
    defined_ = &defined;
    {
        const QSignalBlocker quiet(listed_);
        listed_->setChecked(defined);
    }
    EnableFields();
    Select(0, 0);
}

void EngpartAvailability::Select(int day, int period) {
    // Checking a button from code does not emit idClicked, hence the explicit ShowSlot. `day` must
    // be 0 to 6 and `period` 0 to 2, as button() returns null for other ids.
    days_->button(day)->setChecked(true);
    periods_->button(period)->setChecked(true);
    ShowSlot();
}

std::int32_t& EngpartAvailability::Start() const {
    // A day's row holds start and end in turn: period id 2 has its start at 4 and its end at 5.
    // Needs a bound table and a checked button in both groups.
    return (*table_)[static_cast<std::size_t>(days_->checkedId())][static_cast<std::size_t>(2 * periods_->checkedId())];
}

std::int32_t& EngpartAvailability::End() const {
    return (
        *table_)[static_cast<std::size_t>(days_->checkedId())][static_cast<std::size_t>(2 * periods_->checkedId() + 1)];
}

void EngpartAvailability::ShowSlot() {
    if (!table_)
        return;
    const QSignalBlocker quietStart(start_);
    const QSignalBlocker quietEnd(end_);
    start_->setTime(TimeOf(Start()));
    end_->setTime(TimeOf(End()));
    startEdited_ = endEdited_ = false;
}

void EngpartAvailability::StoreTimes() {
    // Only a changed field is stored: the end of a whole day, 1440, shows as 00:00 and must not become 0.
    if (!table_ || (!startEdited_ && !endEdited_))
        return;
    if (startEdited_)
        Start() = MinutesOf(start_->time());
    if (endEdited_)
        End() = MinutesOf(end_->time());
    startEdited_ = endEdited_ = false;
    // An end before the start is raised to it: 08:00 to 07:00, stored as 480 and 420, becomes 480
    // and 480, and the field shows the corrected time.
    if (End() < Start()) {
        End() = Start();
        const QSignalBlocker quiet(end_);
        end_->setTime(TimeOf(End()));
    }
}

void EngpartAvailability::EnableFields() {
    for (QWidget* field : fields_)
        field->setEnabled(listed_->isChecked());
}

} // namespace qx5
