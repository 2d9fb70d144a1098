#include "gui/options/isdn_page.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "oftp/capi/capi_info.h"
#include "oftp/capi/isdn_controller.h"
#include "oftp/capi/isdn_settings.h"
#include "platform/format.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using oftp::TISDNContRegistry;

int CapiControllers() {
    const auto* capi = FindService<oftp::TCapiInfo>();
    return capi ? capi->MaxController() : 0;
}

void Digits(QLineEdit& edit, const char* pattern) {
    edit.setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), &edit));
}

/// The MSN as the edit shows it: "*" for none.
QString ShownMSN(const std::string& stored) {
    return Q(stored.empty() ? std::string("*") : stored);
}

std::string StoredMSN(const QLineEdit& edit) {
    const std::string msn(Trim(edit.text().toStdString()));
    return msn == "*" ? std::string() : msn;
}

class IsdnPage final : public OptionPage {
public:
    IsdnPage() : multiController_(CapiControllers() > 1) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(GeneralGroup());
        layout->addWidget(ConnectionGroup());
        layout->addWidget(multiController_ ? ControllersGroup() : ControllerNumberGroup());
        layout->addStretch();
        // At least 600 pixels with the controller list, less the group that is not shown without it.
        setMinimumHeight(multiController_ ? 600 : 340);

        Bind(checkAllNumbers_, kCheckAllNumbers);
        Bind(deactivateV42_, kDeactivateV42);
        Bind({.load = [this] { LoadNumbers(); }, .save = [](auto&) {}});
        if (!multiController_)
            Bind(controllerNumber_, oftp::kISDNController);
    }

private:
    QGroupBox* GeneralGroup() {
        auto* group = new QGroupBox(Q(Tr("General")));
        auto* layout = new QVBoxLayout(group);
        checkAllNumbers_.setObjectName("CkBox_CheckAllNumbers");
        checkAllNumbers_.setText(Q(Tr("Respond to all incoming calls (not recommended)")));
        deactivateV42_.setObjectName("ChBox_deactivateV42");
        deactivateV42_.setText(Q(Tr("Deactivate v42bis compression for X.75 layer 2 (not recommended)")));
        layout->addWidget(&checkAllNumbers_);
        layout->addWidget(&deactivateV42_);
        return group;
    }

    static QFormLayout* Form(QGroupBox& group) {
        auto* form = new QFormLayout(&group);
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        return form;
    }

    static void Width(QWidget& edit, int characters) {
        edit.setMinimumWidth(edit.fontMetrics().horizontalAdvance(QString(characters, '0')) + 12);
    }

    QGroupBox* ConnectionGroup() {
        auto* group = new QGroupBox(Q(Tr("Connection settings")));
        auto* form = Form(*group);
        msn_.setObjectName("aedtPhoneSysMSN");
        Digits(msn_, "[0-9*]{0,30}");
        Width(msn_, 20);
        externalNumber_.setObjectName("edtPhoneSysOut");
        Digits(externalNumber_, "[0-9]{0,15}");
        Width(externalNumber_, 15);
        prefix_.setObjectName("aedtPhoneSysPrefix");
        Digits(prefix_, "[0-9]{0,4}");
        Width(prefix_, 4);
        form->addRow(Q(Tr("MSN for incoming calls")), &msn_);
        form->addRow(Q(Tr("Full external number")), &externalNumber_);
        form->addRow(Q(Tr("External call prefix")), &prefix_);
        for (QLineEdit* edit : {&msn_, &externalNumber_, &prefix_})
            connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
        return group;
    }

    QGroupBox* ControllerNumberGroup() {
        auto* group = new QGroupBox(Q(Tr("Controller settings")));
        auto* form = Form(*group);
        controllerNumber_.setObjectName("spinedtControllerNum");
        controllerNumber_.setRange(1, std::max(1, CapiControllers()));
        Width(controllerNumber_, 4);
        form->addRow(Q(Tr("Use controller number")), &controllerNumber_);
        return group;
    }

    QGroupBox* ControllersGroup() {
        auto* group = new QGroupBox(Q(Tr("Controller settings")));
        auto* layout = new QVBoxLayout(group);
        list_.setObjectName("lvController");
        list_.setRootIsDecorated(false);
        list_.setSelectionBehavior(QAbstractItemView::SelectRows);
        list_.setSelectionMode(QAbstractItemView::SingleSelection);
        list_.setEditTriggers(QAbstractItemView::NoEditTriggers);
        list_.setHeaderLabels(
            {Q(Tr("Priority")), Q(Tr("Controller")), Q(Tr("State")), Q(Tr("Channels")), Q(Tr("MSN"))});
        list_.header()->setStretchLastSection(true);
        for (int column = 0; column < 4; ++column)
            list_.header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        list_.setMinimumHeight(120);
        layout->addWidget(&list_);
        connect(&list_, &QTreeWidget::itemSelectionChanged, this, [this] { lvControllerClick(); });

        auto* editors = new QFormLayout;
        editors->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        active_.setObjectName("cbActive");
        active_.setText(Q(Tr("Active")));
        default_.setObjectName("cbDefault");
        default_.setText(Q(Tr("Default controller")));
        controllerMSN_.setObjectName("aedtMSN");
        Digits(controllerMSN_, "[0-9*]{0,30}");
        Width(controllerMSN_, 20);
        priority_.setObjectName("spinedtPriority");
        channels_.setObjectName("spinedtChannels");
        reservedIn_.setObjectName("spinedtReservedIncoming");
        reservedOut_.setObjectName("spinedtReservedOutgoing");
        for (QSpinBox* box : {&priority_, &channels_, &reservedIn_, &reservedOut_})
            Width(*box, 4);
        editors->addRow(&active_);
        editors->addRow(&default_);
        editors->addRow(Q(Tr("MSN for incoming calls")), &controllerMSN_);
        editors->addRow(Q(Tr("Priority")), &priority_);
        editors->addRow(Q(Tr("Usable channels")), &channels_);
        editors->addRow(Q(Tr("Reserved channels incoming")), &reservedIn_);
        editors->addRow(Q(Tr("Reserved channels outgoing")), &reservedOut_);
        layout->addLayout(editors);

        connect(&active_, &QCheckBox::clicked, this, [this] { cbActiveClick(); });
        connect(&default_, &QCheckBox::clicked, this, [this] { cbDefaultClick(); });
        connect(&channels_, &QSpinBox::valueChanged, this, [this] { spinedtChannelsChange(); });
        connect(&reservedIn_, &QSpinBox::valueChanged, this, [this] { spinedtReservedIncomingChange(); });
        connect(&reservedOut_, &QSpinBox::valueChanged, this, [this] { spinedtReservedOutgoingChange(); });
        connect(&priority_, &QSpinBox::valueChanged, this, [this] { Changed(); });
        connect(&controllerMSN_, &QLineEdit::textEdited, this, [this] { Changed(); });
        return group;
    }

    void LoadNumbers() {
        msn_.setText(ShownMSN(TOwnStationInfo::GetNumber()));
        externalNumber_.setText(Q(TOwnStationInfo::GetNumberClear()));
        prefix_.setText(Q(TOwnStationInfo::GetPrefix()));
        if (!multiController_)
            return;
        msn_.setEnabled(false);
        msn_.setReadOnly(true);
        const auto* capi = FindService<oftp::TCapiInfo>();
        Controller =
            capi ? std::make_unique<TISDNContRegistry>(*capi) : std::make_unique<TISDNContRegistry>(std::vector<int>{});
        list_.clear();
        for (int i = 1; i <= Controller->FCount(); ++i)
            list_.addTopLevelItem(new QTreeWidgetItem);
        RefreshRows();
        oldIdx = -1;
        const QSignalBlocker quiet(list_);
        if (list_.topLevelItemCount() > 0)
            list_.setCurrentItem(list_.topLevelItem(0));
        ShowSelected();
    }

    void RefreshRow(int index) {
        QTreeWidgetItem* row = list_.topLevelItem(index);
        const int i = index + 1;
        row->setText(0, QString::number(Controller->GetPriority(i)));
        row->setText(1, QString::number(i));
        row->setText(2, Controller->GetDefault(i)  ? Q(Tr("default"))
                        : Controller->GetActive(i) ? Q(Tr("active"))
                                                   : QString());
        row->setText(3, Q(Format("%d/%d/%d", Controller->GetMaxChannel(i), Controller->GetReservedIn(i),
                                 Controller->GetReservedOut(i))));
        row->setText(4, Q(Controller->GetNumber(i)));
    }

    void RefreshRows() {
        for (int index = 0; index < list_.topLevelItemCount(); ++index)
            RefreshRow(index);
    }

    int Selected() const {
        QTreeWidgetItem* current = list_.currentItem();
        return current && current->isSelected() ? list_.indexOfTopLevelItem(current) : -1;
    }

    /// The editors go into the controller they show, and the selected one is shown.
    void lvControllerClick() {
        if (Selected() < 0 && oldIdx >= 0) {
            const QSignalBlocker quiet(list_);
            list_.setCurrentItem(list_.topLevelItem(oldIdx));
        }
        StoreEditors();
        ShowSelected();
    }

    void StoreEditors() {
        if (oldIdx < 0 || !Controller)
            return;
        const int i = oldIdx + 1;
        const bool reorder = Controller->GetPriority(i) != priority_.value() ||
                             Controller->GetActive(i) != active_.isChecked() ||
                             Controller->GetDefault(i) != default_.isChecked();
        Controller->SetDefault(i, default_.isChecked());
        Controller->SetPriority(i, priority_.value());
        Controller->SetMaxChannel(i, channels_.value());
        bool active = active_.isChecked() && channels_.value() > 0;
        if (active && Trim(controllerMSN_.text().toStdString()).empty()) {
            MyWin().ShowWarning(Tr("A MSN must be specified in order to activate the controller."));
            active = false;
        }
        Controller->SetActive(i, active);
        Controller->SetReservedIn(i, reservedIn_.value());
        Controller->SetReservedOut(i, reservedOut_.value());
        Controller->SetNumber(i, std::string(Trim(controllerMSN_.text().toStdString())));
        if (reorder)
            RefreshRows();
        else
            RefreshRow(oldIdx);
    }

    void ShowSelected() {
        oldIdx = Selected();
        if (oldIdx < 0 || !Controller)
            return;
        const int i = oldIdx + 1;
        const QSignalBlocker a(active_), d(default_), p(priority_), c(channels_), in(reservedIn_), out(reservedOut_);
        active_.setChecked(Controller->GetActive(i));
        default_.setChecked(Controller->GetDefault(i));
        priority_.setRange(1, Controller->FCount());
        priority_.setValue(Controller->GetPriority(i));
        channels_.setRange(0, Controller->GetPhysicalMax(i));
        channels_.setValue(Controller->GetMaxChannel(i));
        reservedIn_.setRange(0, channels_.value());
        reservedOut_.setRange(0, channels_.value());
        reservedIn_.setValue(Controller->GetReservedIn(i));
        reservedOut_.setValue(Controller->GetReservedOut(i));
        controllerMSN_.setText(Q(Controller->GetNumber(i)));
    }

    void cbActiveClick() {
        if (!active_.isChecked())
            default_.setChecked(false);
        Changed();
    }

    void cbDefaultClick() {
        if (default_.isChecked())
            active_.setChecked(true);
        Changed();
    }

    void spinedtChannelsChange() {
        const QSignalBlocker in(reservedIn_), out(reservedOut_);
        reservedIn_.setMaximum(channels_.value());
        reservedOut_.setMaximum(channels_.value());
        Changed();
    }

    /// A reservation just changed makes room for the other within the usable channels.
    static void KeepWithin(QSpinBox& changed, const QSpinBox& other, int channels) {
        if (changed.value() + other.value() > channels) {
            const QSignalBlocker quiet(changed);
            changed.setValue(channels - other.value());
        }
    }

    void spinedtReservedIncomingChange() {
        KeepWithin(reservedIn_, reservedOut_, channels_.value());
        Changed();
    }

    void spinedtReservedOutgoingChange() {
        KeepWithin(reservedOut_, reservedIn_, channels_.value());
        Changed();
    }

    void Saving(std::vector<SettingChange>& changes) override {
        if (multiController_ && Controller) {
            StoreEditors();
            Controller->Save();
            msn_.setText(ShownMSN(Controller->GetNumber(Controller->DefaultController())));
        }
        const auto add = [&](const Setting<std::string>& setting, std::string value) {
            if (value != Settings().Get(setting))
                changes.push_back(TSettingsManager::Change(setting, value));
        };
        add(kOwnMSN, StoredMSN(msn_));
        add(kOwnExternalNumber, std::string(Trim(externalNumber_.text().toStdString())));
        add(kPBXPrefix, std::string(Trim(prefix_.text().toStdString())));
    }

    void Saved() override {
        if (Modified())
            MyWin().ShowMessage(Tr("Restart !QX5 for changes to take effect."));
    }

    const bool multiController_;
    std::unique_ptr<TISDNContRegistry> Controller; ///< in multi-controller mode
    int oldIdx = -1;                               ///< the row whose controller the editors show

    QCheckBox checkAllNumbers_, deactivateV42_;
    QLineEdit msn_, externalNumber_, prefix_;
    QSpinBox controllerNumber_;
    QTreeWidget list_;
    QCheckBox active_, default_;
    QLineEdit controllerMSN_;
    QSpinBox priority_, channels_, reservedIn_, reservedOut_;
};

} // namespace

OptionSheet IsdnOptionSheet() {
    return {.id = "ISDN",
            .parentId = "OFTP",
            .sortOrder = 0,
            .caption = [] { return Tr("ISDN settings"); },
            .treeCaption = [] { return Tr("ISDN"); },
            .image = Ico::connectionsByPartner,
            .createFrame = [] { return std::make_unique<IsdnPage>(); }};
}

} // namespace qx5
