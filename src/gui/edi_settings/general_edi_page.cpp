#include "gui/edi_settings/general_edi_page.h"

#include "common/dialogs/my_windows.h"
#include "ediprocessing/edi_settings.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx5 {
namespace {

QSpinBox* Spin(QWidget* parent, int minimum, int maximum) {
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    return box;
}

class GeneralEdiPage final : public OptionPage {
public:
    GeneralEdiPage() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(BoxGroup());
        layout->addWidget(ProtocolGroup());
        layout->addWidget(ProcessingGroup());
        layout->addWidget(ArchiveGroup());
        layout->addStretch();

        Bind(deleteMsgs_, kEdiDeleteMsgs);
        Bind(*deleteAfter_, kEdiDeleteAfter);
        Bind(actionLog_, kEdiActionLog);
        Bind(autoConv_, kEdiAutoConv);
        Bind(*importTimer_, kEdiImportTimerIntervall);
        Bind(edifactUna_, kEdiEdifactUNA);
        Bind(printerFallback_, kEdiPrinterFallback);
        // Set, it keeps each received file one stream.
        BindValue<bool>(
            kEdiAlwaysSplitMsgs, [this] { return singleFile_->isChecked(); },
            [this](bool single) { (single ? singleFile_ : split_)->setChecked(true); });
        for (QRadioButton* button : {split_, singleFile_})
            connect(button, &QRadioButton::toggled, this, [this] { Changed(); });
        Bind(*maxDbSize_, kEdiMaxDBSize);
        Bind(*maxEntries_, kEdiMaxEntries);
        connect(&deleteMsgs_, &QCheckBox::toggled, deleteAfter_, &QWidget::setEnabled);
        // Only a tick by hand warns, not the value that loading shows.
        connect(&printerFallback_, &QCheckBox::clicked, this, [](bool on) {
            if (on)
                MyWin().ShowWarning(Tr("Enabling fallback to default printer can cause problems, especially when "
                                       "using the Windows Service. Use this option with caution!"));
        });
    }

protected:
    void Loaded() override { deleteAfter_->setEnabled(deleteMsgs_.isChecked()); }

private:
    QGroupBox* BoxGroup() {
        auto* group = new QGroupBox(Q(Tr("In-/Outbox")), this);
        auto* row = new QHBoxLayout(group);
        deleteMsgs_.setText(Q(Tr("Automatically remove entries from in-/outbox, which are older than:")));
        row->addWidget(&deleteMsgs_);
        deleteAfter_ = Spin(group, 1, 365);
        row->addWidget(deleteAfter_);
        row->addWidget(new QLabel(Q(Tr("days")), group));
        row->addStretch();
        return group;
    }

    QGroupBox* ProtocolGroup() {
        auto* group = new QGroupBox(Q(Tr("Protocol settings")), this);
        auto* column = new QVBoxLayout(group);
        actionLog_.setText(Q(Tr("Use action log")));
        column->addWidget(&actionLog_);
        return group;
    }

    QGroupBox* ProcessingGroup() {
        auto* group = new QGroupBox(Q(Tr("Processing")), this);
        auto* column = new QVBoxLayout(group);
        autoConv_.setText(Q(Tr("Automatic processing enabled")));
        column->addWidget(&autoConv_);
        auto* timer = new QHBoxLayout;
        timer->addWidget(new QLabel(Q(Tr("Import timer interval (seconds):")), group));
        timer->addSpacing(20);
        importTimer_ = Spin(group, 10, 3600);
        timer->addWidget(importTimer_);
        timer->addStretch();
        column->addLayout(timer);
        edifactUna_.setText(Q(Tr("Use UNA in EDIFACT")));
        printerFallback_.setText(Q(Tr("Default printer fallback")));
        split_ = new QRadioButton(Q(Tr("Split files into individual message files.")), group);
        singleFile_ = new QRadioButton(Q(Tr("Don't split file into individual messages files.")), group);
        for (QWidget* widget : std::initializer_list<QWidget*>{&edifactUna_, &printerFallback_, split_, singleFile_})
            column->addWidget(widget);
        const QString note =
            Q(Tr("Use this option only if all files received always only contain  contain messages of the same "
                 "message type."));
        auto* hint = new QLabel(note, group);
        hint->setToolTip(note);
        hint->setWordWrap(true);
        hint->setStyleSheet("color: red; font-style: italic;");
        column->addWidget(hint);
        return group;
    }

    QGroupBox* ArchiveGroup() {
        auto* group = new QGroupBox(Q(Tr("Archive size limit")), this);
        auto* row = new QHBoxLayout(group);
        row->addWidget(new QLabel(Q(Tr("Max. archive file size (MB)")), group));
        maxDbSize_ = Spin(group, 1, 2048);
        row->addWidget(maxDbSize_);
        row->addSpacing(20);
        row->addWidget(new QLabel(Q(Tr("Max. archive entries")), group));
        maxEntries_ = Spin(group, 1000, 999999);
        row->addWidget(maxEntries_);
        row->addStretch();
        return group;
    }

    QCheckBox deleteMsgs_;
    QSpinBox* deleteAfter_;
    QCheckBox actionLog_;
    QCheckBox autoConv_;
    QSpinBox* importTimer_;
    QCheckBox edifactUna_;
    QCheckBox printerFallback_;
    QRadioButton* split_;
    QRadioButton* singleFile_;
    QSpinBox* maxDbSize_;
    QSpinBox* maxEntries_;
};

} // namespace

std::unique_ptr<OptionPage> CreateGeneralEdiPage() {
    return std::make_unique<GeneralEdiPage>();
}

} // namespace qx5
