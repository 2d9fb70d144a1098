#include "gui/edi_settings/syntax_tabs.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "edi/flatfile/flatfile_header.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/msg_infos.h"
#include "foundation/text.h"
#include "gui/edi_settings/edi_tab.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/print/printer_frame.h"
#include "gui/widgets/icons.h"
#include "platform/format.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// The tab of EDIFACT and X12 types: sending, printing, copies, and the type's printer with its paper, orientation and
/// bin, in "EDI|" + the type's section.
class PrinterSetupTab final : public EdiTab {
public:
    explicit PrinterSetupTab(MessageTypeTab tab) : EdiTab(std::move(tab)) {
        const std::string prefix = "EDI|" + Tab().IniSection + "|";
        QVBoxLayout& automatic = Group(TrNoop("Automatic processing of messages"));
        QCheckBox& send = Check(automatic, TrNoop("send imported messages"));
        QCheckBox& print = Check(automatic, TrNoop("print messages"));
        auto* row = new QHBoxLayout;
        auto* setup = new QPushButton(Q(Tr("Printer settings")), this);
        setup->setToolTip(WrappedTip(MissingPrinterHint()));
        connect(setup, &QPushButton::clicked, this, [this] { SetUpPrinter(); });
        row->addWidget(setup);
        row->addSpacing(20);
        row->addWidget(new QLabel(Q(Tr("Copies:")), this));
        auto* copies = new QSpinBox(this);
        copies->setRange(1, 10);
        row->addWidget(copies);
        row->addStretch();
        automatic.addLayout(row);

        Bind(*copies, {prefix + "Copies", 1});
        BindValue<std::string>(
            {prefix + "Printer", std::string()}, [this] { return printer_.printerName; },
            [this](const std::string& name) { printer_.printerName = name; });
        BindValue<int>(
            {prefix + "Paper", kPaperA4}, [this] { return printer_.paper; },
            [this](int paper) { printer_.paper = paper; });
        BindValue<int>(
            {prefix + "Orientation", 0}, [this] { return static_cast<int>(printer_.orientation); },
            [this](int orientation) { printer_.orientation = ToOrientation(orientation); });
        BindValue<int>(
            {prefix + "Bin", 0}, [this] { return printer_.bin; }, [this](int bin) { printer_.bin = bin; });
        Bind(print, {prefix + "Print", true});
        Bind(send, {prefix + "Send", false});
    }

    /// The printer that is stored, or was chosen.
    const PrinterSettings& Printer() const { return printer_; }

private:
    void SetUpPrinter() {
        const std::vector<std::string> names = TextPrinter().PrinterNames();
        const bool known =
            std::ranges::any_of(names, [&](const std::string& name) { return SameText(name, printer_.printerName); });
        if (!printer_.printerName.empty() && !known) {
            MyWin().ShowError(Format(Tr("Printer \"%s\" not found."), printer_.printerName));
        } else if (!printer_.printerName.empty()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            TextPrinter().Select(printer_);
            QApplication::restoreOverrideCursor();
        }
        if (!TextPrinter().ShowSetupDialog())
            return;
        printer_ = TextPrinter().Current();
        Changed();
    }

    PrinterSettings printer_;
};

/// The partners from whom files of a flat-file or XML type come, each with the mask that its files match. A row
/// keeps the key code it was read with, so that a partner the registry no longer knows is written back unchanged.
class ReceivedFromTab final : public EdiTab {
public:
    ReceivedFromTab(MessageTypeTab tab, bool xml) : EdiTab(std::move(tab)), xml_(xml) {
        QVBoxLayout& from = Group(TrNoop("Messagetype is received from"));
        auto* tools = new QToolBar(this);
        QAction* add = tools->addAction(Icon(Ico::add), Q(Tr("Add entry")));
        QAction* remove = tools->addAction(Icon(Ico::remove), Q(Tr("Delete selected entry")));
        connect(add, &QAction::triggered, this, [this] { AskForEntry(); });
        connect(remove, &QAction::triggered, this, [this] { DeleteSelected(); });
        from.addWidget(tools);
        list_ = new QTreeWidget(this);
        list_->setObjectName("ListView1");
        list_->setRootIsDecorated(false);
        list_->setHeaderLabels({Q(Tr("Partner")), Q(Tr("File mask"))});
        list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        from.addWidget(list_);
        QCheckBox& send = Check(Group(TrNoop("Automatic processing of messages")), TrNoop("send imported messages"));

        const std::string section = Tab().IniSection;
        // The XML type's paths put "_" before a section that begins with a digit; the flat file's do not.
        const std::string listPath =
            TSettingsManager::BuildPath({"EDI", section, xml ? "Partners" : "ReceiveFrom2"}, xml);
        Bind(send, {TSettingsManager::BuildPath({"EDI", section, xml ? "send" : "Send"}, xml), false});
        Bind({.load =
                  [this, listPath, section] {
                      if (!xml_)
                          CheckAndUpdateReceiveFrom(section);
                      ShowPairs(Settings().GetGlobalDef(listPath, std::string()));
                      // Compared with what the rows make of the stored text, so that a list they cannot show
                      // whole (a lone last element, other quoting) stays as it is until the operator edits it.
                      shown_ = Pairs();
                  },
              .save =
                  [this, listPath](std::vector<SettingChange>& changes) {
                      const std::string now = Pairs();
                      if (now == shown_)
                          return;
                      shown_ = now;
                      if (now.empty())
                          Settings().DeleteSetting(listPath);
                      else
                          changes.push_back({listPath, now});
                  }});
    }

    QTreeWidget& List() const { return *list_; }

    void AddEntry(const std::string& keyCode, const std::string& mask) {
        auto* row = new QTreeWidgetItem(list_, {Q(Partners().KeyCodeToName(keyCode)), Q(mask)});
        row->setData(0, Qt::UserRole, Q(keyCode));
    }

    void DeleteSelected() {
        QTreeWidgetItem* row = list_->currentItem();
        if (!row ||
            !MyWin().Confirm(Tr("Do you really want to delete the selected entry?"), {}, Tr("Delete selected entry?")))
            return;
        delete row;
        Changed();
    }

private:
    void ShowPairs(const std::string& text) {
        list_->clear();
        const std::vector<std::string> items = ParseCommaText(text);
        for (std::size_t i = 0; i + 1 < items.size(); i += 2)
            AddEntry(items[i], items[i + 1]);
    }

    /// Every row's key code and mask, as the type's list stores them.
    std::string Pairs() const {
        std::vector<std::string> items;
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list_->topLevelItem(i);
            items.push_back(row->data(0, Qt::UserRole).toString().toStdString());
            items.push_back(row->text(1).toStdString());
        }
        return ToCommaText(items);
    }

    void AskForEntry() {
        const std::optional<std::string> name = TDlgSelectPartner::ExecuteName(
            Tr("Select a partner"), Tr("Select a partner from whom messages of this type are received."),
            {TPartnerFeature::pfEDI});
        if (!name)
            return;
        bool ok = false;
        const QString mask = QInputDialog::getText(
            this, Q(Tr("Enter file mask")), Q(Tr("Enter the file mask that received messages of this type match.")),
            QLineEdit::Normal, {}, &ok);
        if (!ok)
            return;
        AddEntry(Partners().NameToKeyCode(*name), mask.toStdString());
        Changed();
    }

    bool xml_;
    QTreeWidget* list_;
    std::string shown_; ///< the rows' list as loaded or last saved
};

template <typename Frame, typename... Args>
MessageTypeFrame Make(Args... args) {
    return
        [=](const MessageTypeTab& tab) -> std::unique_ptr<OptionPage> { return std::make_unique<Frame>(tab, args...); };
}

} // namespace

void RegisterSyntaxTabs(SettingsTabSheetFactory& tabs) {
    tabs.RegisterTabSheet(kClassEdifact, Make<PrinterSetupTab>());
    tabs.RegisterTabSheet(kClassAscX12, Make<PrinterSetupTab>());
    tabs.RegisterTabSheet(kTypeClassFlatFile, Make<ReceivedFromTab>(false));
    tabs.RegisterTabSheet(kClassXml, Make<ReceivedFromTab>(true));
}

} // namespace qx5
