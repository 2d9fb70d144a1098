#include "gui/eps/script_editor.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/eps/shell_highlighter.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kDescriptionWidth = 40;

const std::array<const char*, 7> kWeekdays = {TrNoop("Monday"),   TrNoop("Tuesday"), TrNoop("Wednesday"),
                                              TrNoop("Thursday"), TrNoop("Friday"),  TrNoop("Saturday"),
                                              TrNoop("Sunday")};

bool DayAllowed(int day, int from, int to) {
    return to >= from ? day >= from && day <= to : day <= to || day >= from;
}

struct Placeholder {
    const char* caption;
    const char* text;
    bool (*enabled)(TBatchType);
};

bool Always(TBatchType) {
    return true;
}

bool PartnerScript(TBatchType type) {
    return type != TBatchType::btTimerBatch;
}

bool Outbound(TBatchType type) {
    return type == TBatchType::btSendingBatch;
}

} // namespace

std::array<std::string, 7> ExecutionTimes(const ScheduleChoice& choice) {
    std::array<std::string, 7> lines;
    const int hourTo = std::max(choice.hourTo, 1);
    for (int day = 0; day < 7; ++day) {
        std::string& line = lines[day];
        if (!DayAllowed(day, choice.fromDay, choice.toDay))
            line = "-";
        else if (choice.once)
            line = Format(Tr("once at %s"), Format("%02d:%02d", choice.hour, choice.minute));
        else if (choice.hourFrom < hourTo)
            line = Format(Tr("from %d.00 to %d.00 hours"), choice.hourFrom, hourTo);
        else if (day == choice.fromDay)
            line = Format(Tr("%d.00 to 24 hours"), choice.hourFrom);
        else if (day == choice.toDay)
            line = Format(Tr("from 0.00 to %d.00 hours"), hourTo);
        else
            line = Format(Tr("from 0.00 to %d.00 and %d.00 to 24.00 hours"), hourTo, choice.hourFrom);
    }
    return lines;
}

TfmEditEPScript::TfmEditEPScript(TBatchType type, QWidget* parent) : QDialog(parent), type_(type) {
    setWindowTitle(Q(Tr("Edit EP script")));
    setMinimumSize(400, 600);
    resize(720, 720);
    auto* layout = new QVBoxLayout(this);
    settings_.addTab(GeneralTab(), Q(Tr("General settings")));
    if (type_ == TBatchType::btTimerBatch)
        settings_.addTab(TimerTab(), Q(Tr("Timer settings")));
    settings_.setCurrentIndex(0);
    layout->addWidget(&settings_);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (QPlainTextEdit* editor : {&script_, &paramFile_}) {
        editor->setFont(fixed);
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        AddPlaceholderMenu(*editor);
    }
    new ShellHighlighter(script_.document());
    editors_.addTab(&script_, Q(Tr("Script")));
    editors_.addTab(&paramFile_, Q(Tr("Parameter file")));
    editors_.setTabVisible(1, false);
    layout->addWidget(&editors_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmEditEPScript::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmEditEPScript::reject);
    layout->addWidget(buttons);
    connect(&useParamFile_, &QCheckBox::toggled, this, [this] { UseParamFileChanged(); });
}

QWidget* TfmEditEPScript::GeneralTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* options = new QGroupBox(Q(Tr("Options")));
    auto* optionsLayout = new QVBoxLayout(options);
    logConsole_.setText(Q(Tr("Log script console output")));
    exclusive_.setText(Q(Tr("Exclusive execute")));
    useParamFile_.setText(Q(Tr("Use parameter file")));
    for (QCheckBox* box : {&logConsole_, &exclusive_, &useParamFile_})
        optionsLayout->addWidget(box);
    layout->addWidget(options);
    auto* description = new QGroupBox(Q(Tr("Description")));
    auto* descriptionLayout = new QVBoxLayout(description);
    description_.setMaxLength(kDescriptionWidth);
    descriptionLayout->addWidget(&description_);
    layout->addWidget(description);
    layout->addStretch();
    return page;
}

QWidget* TfmEditEPScript::TimerTab() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* timer = new QGroupBox(Q(Tr("Timer settings")));
    auto* grid = new QGridLayout(timer);
    for (const char* day : kWeekdays) {
        fromDay_.addItem(Q(Tr(day)));
        toDay_.addItem(Q(Tr(day)));
    }
    auto* days = new QHBoxLayout;
    days->addWidget(&fromDay_);
    days->addWidget(new QLabel(Q(Tr("through"))));
    days->addWidget(&toDay_);
    grid->addWidget(new QLabel(Q(Tr("Weekdays"))), 0, 0);
    grid->addLayout(days, 0, 1);
    interval_.setText(Q(Tr("Interval")));
    oncePerDay_.setText(Q(Tr("Once per day")));
    grid->addWidget(&interval_, 1, 0, 1, 2);
    minutes_.setRange(1, 999);
    intervalLabel_ = new QLabel(Q(Tr("every x minutes")));
    grid->addWidget(intervalLabel_, 2, 0);
    grid->addWidget(&minutes_, 2, 1);
    for (int hour = 0; hour <= 24; ++hour) {
        if (hour < 24)
            hoursFrom_.addItem(Q(Format(Tr("%d.00 hours"), hour)));
        if (hour > 0)
            hoursTo_.addItem(Q(Format(Tr("%d.00 hours"), hour)));
    }
    startLabel_ = new QLabel(Q(Tr("start at")));
    endLabel_ = new QLabel(Q(Tr("end at")));
    grid->addWidget(startLabel_, 3, 0);
    grid->addWidget(&hoursFrom_, 3, 1);
    grid->addWidget(endLabel_, 4, 0);
    grid->addWidget(&hoursTo_, 4, 1);
    grid->addWidget(&oncePerDay_, 5, 0, 1, 2);
    executeLabel_ = new QLabel(Q(Tr("execute at")));
    executeAt_.setDisplayFormat("HH:mm");
    grid->addWidget(executeLabel_, 6, 0);
    grid->addWidget(&executeAt_, 6, 1);
    grid->setRowStretch(7, 1);
    layout->addWidget(timer, 1);

    auto* preview = new QGroupBox(Q(Tr("Execution times")));
    auto* form = new QFormLayout(preview);
    for (int day = 0; day < 7; ++day) {
        // A window over midnight reads long; it wraps rather than squeezing the weekday boxes.
        dayTimes_[day] = new QLabel;
        dayTimes_[day]->setWordWrap(true);
        form->addRow(Q(Tr(kWeekdays[day])), dayTimes_[day]);
    }
    layout->addWidget(preview, 1);

    for (QRadioButton* button : {&interval_, &oncePerDay_})
        connect(button, &QRadioButton::toggled, this, [this] { TimerTypeChanged(); });
    for (QComboBox* box : {&fromDay_, &toDay_, &hoursFrom_, &hoursTo_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdateTimerPreview(); });
    connect(&executeAt_, &QTimeEdit::timeChanged, this, [this] { UpdateTimerPreview(); });
    return page;
}

void TfmEditEPScript::AddPlaceholderMenu(QPlainTextEdit& editor) {
    const bool inbound = type_ == TBatchType::btReceivingBatch;
    const Placeholder placeholders[] = {
        {TrNoop("Script file name"), "%VAR:BATCH%", Always},
        {TrNoop("Parameter file name"), "%VAR:PARAMTEXT%", Always},
        {TrNoop("Partner parameter"), "%VAR:Px%", PartnerScript},
        {TrNoop("Partner file name"), "%VAR:FILENAME%", Outbound},
        {TrNoop("Partner file mask"), "%VAR:FILEMASK%", PartnerScript},
        {inbound ? TrNoop("Partner incoming directory") : TrNoop("Partner outgoing directory"), "%VAR:FOLDER%",
         PartnerScript},
        {TrNoop("Global variable"), "%GLOB:varname%", Always},
    };
    std::vector<Placeholder> items(std::begin(placeholders), std::end(placeholders));
    editor.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&editor, &QWidget::customContextMenuRequested, this, [this, &editor, items](const QPoint& at) {
        std::unique_ptr<QMenu> menu(editor.createStandardContextMenu());
        QMenu* insert = menu->addMenu(Q(Tr("Insert placeholder")));
        for (const Placeholder& item : items) {
            QAction* action = insert->addAction(Q(Tr(item.caption)));
            action->setEnabled(item.enabled(type_));
            const QString text = item.text;
            connect(action, &QAction::triggered, &editor, [&editor, text] { editor.insertPlainText(text); });
        }
        menu->exec(editor.mapToGlobal(at));
    });
}

void TfmEditEPScript::UseParamFileChanged() {
    const bool use = useParamFile_.isChecked();
    if (!use && editors_.currentIndex() == 1)
        editors_.setCurrentIndex(0);
    editors_.setTabVisible(1, use);
}

void TfmEditEPScript::TimerTypeChanged() {
    const bool interval = interval_.isChecked();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{&minutes_, &hoursFrom_, &hoursTo_, intervalLabel_, startLabel_, endLabel_})
        widget->setEnabled(interval);
    executeAt_.setEnabled(!interval);
    executeLabel_->setEnabled(!interval);
    UpdateTimerPreview();
}

ScheduleChoice TfmEditEPScript::Schedule() const {
    return {.fromDay = std::max(0, fromDay_.currentIndex()),
            .toDay = std::max(0, toDay_.currentIndex()),
            .once = oncePerDay_.isChecked(),
            .hour = executeAt_.time().hour(),
            .minute = executeAt_.time().minute(),
            .hourFrom = std::max(0, hoursFrom_.currentIndex()),
            .hourTo = std::max(0, hoursTo_.currentIndex()) + 1};
}

void TfmEditEPScript::UpdateTimerPreview() {
    if (!dayTimes_[0])
        return;
    const auto lines = ExecutionTimes(Schedule());
    for (int day = 0; day < 7; ++day)
        dayTimes_[day]->setText(Q(lines[day]));
}

void TfmEditEPScript::Load(const TBatchManager& record) {
    if (type_ == TBatchType::btTimerBatch) {
        const QSignalBlocker fromBlocker(fromDay_), toBlocker(toDay_);
        if (record.GetExecuteOnce()) {
            oncePerDay_.setChecked(true);
            minutes_.setValue(60);
            hoursFrom_.setCurrentIndex(0);
            hoursTo_.setCurrentIndex(23);
            const int time = record.GetExecuteTime();
            executeAt_.setTime(QTime(time / 60, time % 60));
        } else {
            interval_.setChecked(true);
            minutes_.setValue(record.GetTimerInterval());
            hoursFrom_.setCurrentIndex(std::min(record.GetFromTime(), 23));
            hoursTo_.setCurrentIndex(std::max(record.GetToTime(), 1) - 1);
            executeAt_.setTime(QTime(0, 0));
        }
        fromDay_.setCurrentIndex(record.GetFromDate());
        toDay_.setCurrentIndex(record.GetToDate());
        TimerTypeChanged();
    }
    logConsole_.setChecked(record.GetLogConsole());
    exclusive_.setChecked(record.GetExclusiveExec());
    description_.setText(Q(record.GetName()));
    script_.setPlainText(Q(ReplaceAll(record.GetScript(), "\r\n", "\n")));
    paramFile_.setPlainText(Q(ReplaceAll(record.GetParams(), "\r\n", "\n")));
    useParamFile_.setChecked(!record.GetParams().empty());
    UseParamFileChanged();
}

void TfmEditEPScript::Save(TBatchManager& record) const {
    if (type_ == TBatchType::btTimerBatch) {
        record.SetFromDate(fromDay_.currentIndex());
        record.SetToDate(toDay_.currentIndex());
        record.SetExecuteOnce(oncePerDay_.isChecked());
        if (oncePerDay_.isChecked()) {
            record.SetExecuteTime(executeAt_.time().hour(), executeAt_.time().minute());
        } else {
            record.SetFromTime(hoursFrom_.currentIndex());
            record.SetToTime(hoursTo_.currentIndex() + 1);
            record.SetTimerInterval(minutes_.value());
        }
    }
    record.SetName(Trim(description_.text().toStdString()));
    record.SetScript(ReplaceAll(script_.toPlainText().toStdString(), "\n", "\r\n"));
    record.SetParams(useParamFile_.isChecked() ? ReplaceAll(paramFile_.toPlainText().toStdString(), "\n", "\r\n")
                                               : std::string());
    record.SetLogConsole(logConsole_.isChecked());
    record.SetExclusiveExec(exclusive_.isChecked());
}

void TfmEditEPScript::accept() {
    if (Trim(description_.text().toStdString()).empty()) {
        MyWin().ShowError(Tr("The script description can not be empty!"));
        settings_.setCurrentIndex(0);
        description_.setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace qx5
