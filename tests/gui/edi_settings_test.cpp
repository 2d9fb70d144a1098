#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "common/support/scripted_dialogs.h"
#include "edi/messages/vda/vda4913.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/support/edi_fixture.h"
#include "gui/edi/select_identity_dialog.h"
#include "gui/edi_settings/edi_options_tree.h"
#include "gui/edi_settings/edi_tab.h"
#include "gui/edi_settings/edifact_version_dialog.h"
#include "gui/edi_settings/global_vars_page.h"
#include "gui/edi_settings/print_rules_dialog.h"
#include "gui/options/user_lookup_page.h"
#include "gui/register_gui.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/locations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class EdiSettingsTest : public EdiTest {
protected:
    EdiSettingsTest() {
        TestApplication();
        MyWin().SetBack(dialogs_);
        auto tabs = std::make_shared<SettingsTabSheetFactory>();
        RegisterMessageTypeTabs(*tabs);
        AddEdiOptionSheets(sheets_, tabs, [this] { return ediRuns_; });
        sheets_.Add(UserLookupOptionSheet());
    }
    ~EdiSettingsTest() override { MyWin().SetBack(nullptr); }

    const OptionSheets::Node* Branch() {
        tree_ = sheets_.Tree();
        for (const OptionSheets::Node& node : tree_)
            if (node.sheet->id == kEdiSheetId)
                return &node;
        return nullptr;
    }

    static const OptionSheets::Node* Child(const OptionSheets::Node& node, std::string_view caption) {
        for (const OptionSheets::Node& child : node.children)
            if (child.sheet->TreeCaption() == caption)
                return &child;
        return nullptr;
    }

    static std::vector<std::string> Captions(const OptionSheets::Node& node) {
        std::vector<std::string> captions;
        for (const OptionSheets::Node& child : node.children)
            captions.push_back(child.sheet->TreeCaption());
        return captions;
    }

    /// Every sheet of the branch, depth first.
    void Collect(const OptionSheets::Node& node, std::vector<const OptionSheet*>& sheets) {
        sheets.push_back(node.sheet);
        for (const OptionSheets::Node& child : node.children)
            Collect(child, sheets);
    }

    std::unique_ptr<OptionPage> Open(std::string_view treeCaption) {
        const OptionSheets::Node* types = Child(*Branch(), "Message types");
        std::function<const OptionSheets::Node*(const OptionSheets::Node&)> find =
            [&](const OptionSheets::Node& node) -> const OptionSheets::Node* {
            for (const OptionSheets::Node& child : node.children) {
                if (child.sheet->TreeCaption() == treeCaption)
                    return &child;
                if (const OptionSheets::Node* deeper = find(child))
                    return deeper;
            }
            return nullptr;
        };
        const OptionSheets::Node* node = find(*types);
        if (!node)
            throw std::runtime_error("no tab " + std::string(treeCaption));
        auto page = node->sheet->createFrame();
        page->LoadOptions();
        return page;
    }

    template <typename Widget>
    static Widget& Find(QWidget& page, const QString& text) {
        for (Widget* widget : page.findChildren<Widget*>())
            if (widget->text() == text)
                return *widget;
        throw std::runtime_error("no control " + text.toStdString());
    }

    static Path Prefs() { return DirMan().Decode(kEdiIniFile); }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    OptionSheets sheets_;
    std::vector<OptionSheets::Node> tree_;
    bool ediRuns_ = true;
};

TEST_F(EdiSettingsTest, TheBranchHasATabForEachMessageTypeWhileTheProcessingRuns) {
    const OptionSheets::Node* branch = Branch();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->sheet->caption(), "EDI settings");
    EXPECT_THAT(Captions(*branch), ElementsAre("Print info", "UserLookup", "Message types"))
        << "pages naming \"EDI\" go below it";
    EXPECT_THAT(Captions(*Child(*branch, "Print info")),
                ElementsAre("Additional data", "Own addresses", "Partner addresses"));
    const OptionSheets::Node* types = Child(*branch, "Message types");
    const std::vector<std::string> captions = Captions(*types);
    EXPECT_THAT(captions, Contains("VDA 4905"));
    EXPECT_THAT(captions, Contains("VDA 4915"));
    EXPECT_THAT(captions, Contains("EDIFACT DELFOR 96A")) << "every EDIFACT type gets the EDIFACT tab";
    const OptionSheets::Node* deliveryNote = Child(*types, "VDA 4913");
    ASSERT_NE(deliveryNote, nullptr);
    EXPECT_EQ(deliveryNote->children.size(), 4u) << "4912, 4902, 4922 and JIS labels; never the control protocol";

    ediRuns_ = false;
    EXPECT_EQ(Branch(), nullptr);
    EXPECT_THAT(sheets_.Tree(), testing::IsEmpty()) << "the UserLookup page goes with its parent";
}

TEST_F(EdiSettingsTest, OpeningAndSavingEveryTabWithoutAnEditChangesNoFile) {
    Spit(Prefs(), "[VDA]\r\nDeleteAfter=30\r\n[4913]\r\nPrint4902=1\r\nPartner4902=P1,P2\r\n[4902]\r\nLanguage=E\r\n"
                  "Format=7\r\n[4905]\r\nPrint=0\r\n[DELFOR]\r\nPrinter=Gone\r\nPaper=300\r\n");
    const std::string before = Slurp(Prefs());
    std::vector<const OptionSheet*> sheets;
    Collect(*Branch(), sheets);
    ASSERT_GT(sheets.size(), 20u);
    for (const OptionSheet* sheet : sheets) {
        if (!sheet->createFrame)
            continue;
        const std::unique_ptr<OptionPage> page = sheet->createFrame();
        page->LoadOptions();
        EXPECT_FALSE(page->Modified()) << sheet->id;
        page->SaveOptions();
        EXPECT_EQ(Slurp(Prefs()), before) << sheet->id;
    }
    for (const char* section : {"4902", "4913", "DELFOR", "4913Protocol"}) {
        TfmPrintRulesDlg dialog(section);
        dialog.SelectEntry(0);
        dialog.accept();
    }
    EXPECT_EQ(Slurp(Prefs()), before) << "print rules";
}

TEST_F(EdiSettingsTest, TabsShowWhatTheProcessingDoes) {
    // A generic VDA type is neither sent nor printed while nothing is stored, and its tab says so.
    auto generic = Open("VDA 4916");
    EXPECT_FALSE(Find<QCheckBox>(*generic, "send imported messages").isChecked());
    EXPECT_FALSE(Find<QCheckBox>(*generic, "print messages").isChecked());
    Find<QCheckBox>(*generic, "insert CR/LF after each record").setChecked(true);
    EXPECT_TRUE(generic->Modified());
    generic->SaveOptions();
    EXPECT_TRUE(Settings().GetGlobalDef("EDI|VDA|4916|CRLF", false));
    EXPECT_FALSE(Settings().ValueExists("EDI|VDA|4916|Send")) << "only the changed value is written";
    EXPECT_FALSE(Settings().ValueExists("EDI|VDA|4920|CRLF")) << "each type has its own section";

    auto invoice = Open("VDA 4906");
    QCheckBox& collective = Find<QCheckBox>(*invoice, "print collective invoice");
    EXPECT_TRUE(collective.isChecked());
    collective.setChecked(false);
    EXPECT_FALSE(Find<QPushButton>(*invoice, "Printer settings").isEnabled());

    // A ticked control protocol without partners prints for nobody.
    auto deliveryNote = Open("VDA 4913");
    const auto edits = deliveryNote->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 6);
    EXPECT_EQ(edits[5]->text(), "deactivated");
    Find<QCheckBox>(*deliveryNote, "print control protocol").setChecked(true);
    EXPECT_EQ(edits[5]->text(), "deactivated");
    Find<QCheckBox>(*deliveryNote, "print VDA 4912").setChecked(true);
    EXPECT_EQ(edits[1]->text(), "All partners");
    EXPECT_TRUE(edits[1]->font().italic());
    Find<QCheckBox>(*deliveryNote, "print VDA 4912").setChecked(false);
    EXPECT_EQ(edits[1]->text(), "deactivated");
    deliveryNote->SaveOptions();
    EXPECT_TRUE(Settings().GetGlobalDef("EDI|VDA|4913|PrintProtocol", false)) << "read under the processing's path";
    deliveryNote->resize(640, 560);
    SaveScreenshot(*deliveryNote, "edi_settings_4913");
    auto labels = Open("VDA 4902");
    labels->resize(640, 720);
    SaveScreenshot(*labels, "edi_settings_4902");
    const auto general = Branch()->sheet->createFrame();
    general->LoadOptions();
    general->resize(640, 520);
    SaveScreenshot(*general, "edi_settings_general");
    auto x12 = Open("ASCX12/PO");
    x12->resize(640, 200);
    SaveScreenshot(*x12, "edi_settings_x12");
}

TEST_F(EdiSettingsTest, PrintRulesPickTheIdentityInTheIdentityDialog) {
    Settings().Write({{"EDI|Info1|ID", "Plant 2"}, {"EDI|Info1|IDNum", 1}, {"EDI|Info2|ID", "Plant 3"}});
    VDAPrf().Load();
    HostedPages();
    ASSERT_TRUE(IdentityPicker());
    QString title;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TfmSelectIdentity*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle() + "|" + dialog->findChild<QLabel*>("lblText")->text() + "|" +
                dialog->Identities().currentText();
        dialog->Identities().setCurrentIndex(2);
        dialog->accept();
    });
    EXPECT_EQ(IdentityPicker()(nullptr, 1), 2);
    EXPECT_EQ(title, "Identity|Select the identity to use.|Plant 2") << "the dialog starts on the rule's identity";
    TfmPrintRulesDlg dialog("4902");
    EXPECT_TRUE(Find<QPushButton>(dialog, "Change").isVisibleTo(&dialog));
    IdentityPicker() = {};
}

TEST_F(EdiSettingsTest, PrintRulesKeepAMissingPrinterUntilTheOperatorChoosesOne) {
    Settings().Write({{"EDI|4902|Printer", "Gone"}, {"EDI|4902|PrintRules", "LIN,42,Office,9,0,0,0"}});
    TfmPrintRulesDlg dialog("4902");
    EXPECT_THAT(std::vector<QString>({dialog.Rules().item(0)->text(), dialog.Rules().item(1)->text()}),
                ElementsAre("<default>", "LIN=42"));
    EXPECT_EQ(dialog.PrintRules().defaultRule.printer.printerName, "Gone") << "showing it does not replace it";
    EXPECT_EQ(dialog.IdentityText(), "<default>");

    dialog.DeleteSelected();
    EXPECT_EQ(dialogs_->Texts().back(), "Rule \"<default>\" cannot be deleted!");
    dialog.AddRule("", "");
    ASSERT_EQ(dialog.Rules().count(), 3);
    EXPECT_EQ(dialog.Rules().item(2)->text(), "=");
    EXPECT_EQ(dialog.Rules().currentRow(), 0);
    dialog.SelectEntry(2);
    dialogs_->Answer(TModalResult::mrYes);
    dialog.DeleteSelected();
    EXPECT_EQ(dialogs_->Texts().back(), "Do you want to delete rule \"=\"?");
    EXPECT_EQ(dialog.Rules().count(), 2);
    dialog.resize(520, 560);
    SaveScreenshot(dialog, "print_rules_dialog");
    dialog.accept();
    EXPECT_EQ(Settings().GetGlobalDef("EDI|VDA|4902|Printer", std::string()), "Gone");
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(EdiSettingsTest, GlobalVariablesKeepWhatScriptsStoreMeanwhile) {
    Settings().Write({{"System|GlobalVars|COUNTER", "7"}, {"System|GlobalVars|PLANT", "Ulm"}});
    TfrOptScript page;
    page.LoadOptions();
    ASSERT_EQ(page.Grid().rowCount(), 2);
    EXPECT_EQ(page.Grid().item(0, 0)->text(), "COUNTER");

    EXPECT_FALSE(page.AddVariable(" plant ", TfrOptScript::VariableType::text));
    EXPECT_EQ(dialogs_->Texts().back(), "A variable named \"plant\" already exists!");
    EXPECT_FALSE(page.AddVariable("a|b", TfrOptScript::VariableType::text));
    ASSERT_TRUE(page.AddVariable("Rate", TfrOptScript::VariableType::real));
    EXPECT_EQ(page.Grid().item(2, 1)->text(), "0");
    page.Grid().item(1, 1)->setText("Neu-Ulm");
    page.Grid().setCurrentCell(0, 1);
    dialogs_->Answer(TModalResult::mrYes);
    page.DeleteCurrent();

    Settings().Write({{"System|GlobalVars|LASTRUN", "1"}}); // a script, while the page is open
    page.SaveOptions();
    EXPECT_FALSE(Settings().ValueExists("System|GlobalVars|COUNTER"));
    EXPECT_EQ(Settings().GetGlobalDef("System|GlobalVars|PLANT", std::string()), "Neu-Ulm");
    EXPECT_EQ(Settings().GetGlobalDef("System|GlobalVars|Rate", std::string()), "0");
    EXPECT_EQ(Settings().GetGlobalDef("System|GlobalVars|LASTRUN", std::string()), "1");
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(EdiSettingsTest, ChoosingPartnersForADeliveryNotePrintoutSwitchesItOn) {
    auto deliveryNote = Open("VDA 4913");
    std::vector<PartnerListField*> rows;
    for (QWidget* widget : deliveryNote->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<PartnerListField*>(widget))
            rows.push_back(row);
    ASSERT_EQ(rows.size(), 6u);
    QCheckBox& box = Find<QCheckBox>(*deliveryNote, "print VDA 4912");
    ASSERT_FALSE(box.isChecked());
    // What the partner picker does when the operator confirms it.
    auto choose = [&](const std::string& keyCodes) {
        rows[1]->SetKeyCodes(keyCodes);
        rows[1]->onChosen();
    };
    choose("");
    EXPECT_FALSE(box.isChecked()) << "choosing nobody leaves the printout as it was";
    EXPECT_EQ(rows[1]->Edit().text(), "deactivated");
    choose("P1,P2");
    EXPECT_TRUE(box.isChecked());
    EXPECT_FALSE(rows[1]->Edit().font().italic());
    deliveryNote->SaveOptions();
    EXPECT_TRUE(Settings().GetGlobalDef("EDI|VDA|4913|Print4912", false));
    EXPECT_EQ(Settings().GetGlobalDef("EDI|VDA|4913|Partner4912", std::string()), "P1,P2");

    box.setChecked(false);
    deliveryNote->SaveOptions();
    EXPECT_EQ(Settings().GetGlobalDef("EDI|VDA|4913|Partner4912", std::string()), "");
    box.setChecked(true);
    EXPECT_EQ(rows[1]->Edit().text(), "All partners") << "the partners went with the saved switch";
}

TEST_F(EdiSettingsTest, ReceivedFromListsKeepWhatTheirRowsCannotShowUntilEdited) {
    // Key codes that no partner has any longer, and a lone last element.
    struct Case {
        const char* model;
        const char* section;
        const char* path;
    };
    for (const Case& tab :
         {Case{"FlatFile", "4CSV", "EDI|4CSV|ReceiveFrom2"}, Case{"XML", "4XML", "EDI|_4XML|Partners"}}) {
        Settings().Write({{tab.path, "GONE1,*.csv,GONE2,*.txt,GONE3"}});
        SettingsTabSheetFactory tabs;
        RegisterMessageTypeTabs(tabs);
        const MessageTypeFrame* frame = tabs.RequestTabSheet(tab.model);
        ASSERT_NE(frame, nullptr) << tab.model;
        const auto page = (*frame)({.EDIMsgType = tab.section, .IniSection = tab.section});
        page->LoadOptions();
        auto* list = page->findChild<QTreeWidget*>("ListView1");
        ASSERT_EQ(list->topLevelItemCount(), 2) << "one row per whole pair";
        page->SaveOptions();
        EXPECT_EQ(Settings().GetGlobalDef(tab.path, std::string()), "GONE1,*.csv,GONE2,*.txt,GONE3") << tab.model;

        auto deleteSelected = [&] {
            dialogs_->Answer(TModalResult::mrYes);
            for (QAction* action : page->findChildren<QAction*>())
                if (action->text() == "Delete selected entry")
                    action->trigger();
        };
        list->setCurrentItem(list->topLevelItem(1));
        deleteSelected();
        page->SaveOptions();
        EXPECT_EQ(Settings().GetGlobalDef(tab.path, std::string()), "GONE1,*.csv")
            << tab.model << ": a row keeps the key code it was read with";
        list->setCurrentItem(list->topLevelItem(0));
        deleteSelected();
        page->SaveOptions();
        EXPECT_FALSE(Settings().ValueExists(tab.path)) << tab.model << ": an empty list is removed, not written";
    }
}

TEST_F(EdiSettingsTest, TheSyntaxVersionDialogOffersTheVersionsWithoutGroups) {
    std::vector<std::string> seen;
    auto answer = [&](int index) {
        QTimer::singleShot(0, [&, index] {
            auto* dialog = dynamic_cast<TF_QueryEDIFACTVersion*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen.push_back(dialog->windowTitle().toStdString());
            for (int i = 0; i < dialog->Versions().count(); ++i)
                seen.push_back(dialog->Versions().itemText(i).toStdString());
            if (index >= 0)
                dialog->Versions().setCurrentIndex(index);
            dialog->accept();
        });
    };
    answer(-1);
    EXPECT_EQ(QueryEDIFACTVersion(), "S3") << "unchanged";
    EXPECT_THAT(seen, ElementsAre("EDIFACT-Syntax: Version", "2", "3", "4"));
    answer(2);
    EXPECT_EQ(QueryEDIFACTVersion(), "S4");
    TF_QueryEDIFACTVersion dialog;
    SaveScreenshot(dialog, "edifact_version_dialog");
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(EdiSettingsTest, APageTakesItsToolButtonsAndTheirSeparatorAlongWhenLeft) {
    QToolBar bar;
    bar.addAction("Save");
    for (int shown = 0; shown < 2; ++shown) {
        auto page = std::make_unique<TfrOptScript>();
        page->BeforeShow(bar);
        ASSERT_EQ(bar.actions().size(), 4);
        EXPECT_TRUE(bar.actions()[1]->isSeparator());
        page.reset();
        EXPECT_EQ(bar.actions().size(), 1) << "shown " << shown + 1 << " times";
    }
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(EdiSettingsTest, AMessageTypesPageIsNamedInTheLanguageNowChosen) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    const auto sheetOf = [this](const std::string& treeCaption) {
        const OptionSheet* sheet = nullptr;
        for (const OptionSheets::Node& node : Branch()->children)
            for (const OptionSheets::Node& type : node.children)
                if (type.sheet->treeCaption() == treeCaption)
                    sheet = type.sheet;
        return sheet;
    };
    // The syntaxes' types are named by the shipped lists, whose descriptions the catalogue knows as well.
    const struct {
        const char* treeCaption;
        const char* english;
        const char* german;
    } cases[] = {
        {"VDA 4913", "VDA 4913 - Delivery note/transport data EDI", "VDA 4913 - Lieferschein-/Transportdaten EDI"},
        {"EDIFACT DELFOR 96A", "EDIFACT DELFOR 96A - Delivery schedule", "EDIFACT DELFOR 96A - Lieferabruf"},
        {"ASCX12/FA", "ASCX12/FA - Functional Acknowledgment", "ASCX12/FA - Funktionale Bestätigung"}};
    for (const auto& c : cases) {
        const OptionSheet* sheet = sheetOf(c.treeCaption);
        ASSERT_NE(sheet, nullptr) << c.treeCaption;
        EXPECT_EQ(sheet->caption(), c.english);
        UseLanguage("de");
        EXPECT_EQ(sheet->caption(), c.german);
        UseLanguage("en");
        EXPECT_EQ(sheet->caption(), c.english) << "and back";
    }
}

TEST_F(EdiSettingsTest, AMessageTypesNodeIsNamedInTheLanguageNowChosen) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    const OptionSheet* sheet = nullptr;
    const std::function<void(const OptionSheets::Node&)> find = [&](const OptionSheets::Node& node) {
        if (node.sheet->treeCaption && node.sheet->treeCaption() == "4908 Protocol")
            sheet = node.sheet;
        for (const OptionSheets::Node& child : node.children)
            find(child);
    };
    find(*Branch());
    ASSERT_NE(sheet, nullptr);
    UseLanguage("de");
    EXPECT_EQ(sheet->treeCaption(), "4908-Protokoll");
    UseLanguage("en");
    EXPECT_EQ(sheet->treeCaption(), "4908 Protocol") << "and back";
}

TEST_F(EdiSettingsTest, ThePrintRulesCommandsStayInSightInGerman) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    UseLanguage("de");
    {
        TfmPrintRulesDlg dialog("4902");
        dialog.show();
        QApplication::processEvents();
        std::vector<std::string> shown;
        for (const QToolButton* button : dialog.findChildren<QToolButton*>())
            if (button->isVisible() && dialog.rect().contains(button->mapTo(&dialog, button->rect().bottomRight())))
                shown.push_back(button->text().toStdString());
        EXPECT_THAT(shown, ElementsAre("Neue Regel hinzufügen", "Ausgewählte bearbeiten", "Ausgewählte löschen"));
        SaveScreenshot(dialog, "print_rules_dialog_de");
    }
    UseLanguage("en");
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(EdiSettingsTest, ATabIsRegisteredOnceForEachKeyAndFoundWhateverTheModelNamesCase) {
    SettingsTabSheetFactory tabs;
    RegisterMessageTypeTabs(tabs);
    const MessageTypeFrame any = [](const MessageTypeTab&) { return std::make_unique<OptionPage>(); };
    EXPECT_ANY_THROW(tabs.RegisterTabSheetByType("4915", any));
    EXPECT_ANY_THROW(tabs.RegisterTabSheet(std::string_view("flatfile"), any));
    EXPECT_ANY_THROW(tabs.RegisterTabSheet(MessageTypeClassOf<TMessage4913>, any));
    EXPECT_NE(tabs.RequestTabSheet(std::string_view("xml")), nullptr);
    EXPECT_EQ(tabs.RequestTabSheetByType("4916"), nullptr) << "the generic VDA tab serves it by its model";
}

} // namespace
} // namespace qx5::test
