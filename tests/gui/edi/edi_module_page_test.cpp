/*
 * Tests the EDI page end to end: sample interchanges are archived for a test partner, the page is
 * opened on them, and its rows, details, counts and filters are read back through the Qt models.
 * Actions are triggered as from the menu, with wizards, viewers, input boxes and the program start
 * replaced by hooks that must be set before the trigger. Message boxes land in a scripted dialog
 * object, where answers are queued beforehand and texts read afterwards. Much of the page's work
 * is queued, so tests call ProcessEvents or WaitUntil before they look.
 */
#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/support/scripted_dialogs.h"
#include "edi/messages/message_type_list.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/edi/edi_module_page.h"
#include "gui/edi/export_msg_wizard.h"
#include "gui/edi/filter_values.h"
#include "gui/edi/import_msg_wizard.h"
#include "gui/edi/msg_data_viewer.h"
#include "gui/edi/msg_snapshot.h"
#include "gui/edi/select_identity_dialog.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/text_viewer.h"
#include "partners/oftp_partner_edit.h"
#include "partners/partner_services.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format_settings.h"
#include "platform/services.h"
#include "support/locations.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <future>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Base of the page tests. It owns the page and what the page reports to: the scripted dialogs, the
// counts for each node and an optional replacement for background work. Tests archive first and
// then call Open, or archive later and wait for the rows to arrive.
class EdiModulePageTest : public EdiProcessingTest {
protected:
    // The default initialisers of the members have run before this body, so dialogs_ already
    // exists when it is installed as the receiver of message boxes.
    EdiModulePageTest() : partner_(AddEdiPartner("Acme")) {
        TestApplication();
        MyWin().SetBack(dialogs_);
    }
    ~EdiModulePageTest() override {
        // The page goes first, while everything its host refers to is alive. Left to the members'
        // own destruction, counts_ and background_ would die before page_, as they are declared
        // after it.
        page_.reset();
        MyWin().SetBack(nullptr);
    }

    // Puts one interchange into a box as the partner's message and returns the list's own entry,
    // so that a test can change its process id or action times before the page reads it. It throws
    // on failure because a fatal gtest assertion can't be used in a function that returns a value.
    TMsgListItem& Archive(std::string_view data, TEDIViewMode box) {
        MemoryStream stream{Bytes(data)};
        TMsgListItem* item = Edi().AddToDatabase(stream, partner_.keyCode, box);
        if (!item)
            throw Exception("not archived");
        return *item;
    }

    // Builds a fresh page each time, so a second call shows what was saved by FreeFrame. The host
    // is set before InitFrame so that the first counts are recorded, and the events are processed
    // so that the queued filling of the lists is done when a test reads the rows.
    TfrEDIModule& Open() {
        page_ = std::make_unique<TfrEDIModule>();
        page_->SetHost(std::make_unique<Host>(*this));
        page_->InitFrame();
        page_->SelectNode("ediinbox");
        ProcessEvents();
        page_->resize(760, 480);
        return *page_;
    }

    /// "caption | transmission | message" of the shown top rows, in their order, and of the children of a file.
    std::vector<std::string> Shown(const QModelIndex& parent = {}) const {
        std::vector<std::string> rows;
        const QAbstractItemModel& model = *page_->Messages().model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const auto text = [&](int column) {
                return model.index(row, column, parent).data().toString().toStdString();
            };
            // Columns 0, 3 and 4 hold the caption, the transmission number and the message number.
            // A single DELFOR message "A" gives "EDIFACT DELFOR 96A | REF1 | A"; the row of a file
            // with several messages starts with "FILE".
            rows.push_back(text(0) + " | " + text(3) + " | " + text(4));
        }
        return rows;
    }

    QModelIndex RowOf(int row, const QModelIndex& parent = {}) const {
        return page_->Messages().model()->index(row, 0, parent);
    }

    void Select(const QModelIndex& row) {
        // Selects the whole row first and then moves the current index with NoUpdate, so that the
        // second call leaves the selection alone. Both are set, as a click would do.
        page_->Messages().selectionModel()->select(row,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        page_->Messages().selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    }

    std::vector<std::string> DetailTexts() const {
        std::vector<std::string> lines;
        for (int row = 0; row < page_->Details().count(); ++row)
            lines.push_back(page_->Details().item(row)->text().toStdString());
        return lines;
    }

    /// Notes the counts of the nodes; a content search runs as `background_` says, else behind the real box.
    class Host final : public IEDIModuleHost {
    public:
        explicit Host(EdiModulePageTest& test) : test_(test) {}
        // A later count for the same node replaces the earlier one, so a test sees the latest
        // state and not the history.
        void ShowCount(const std::string& nodeId, int count) override { test_.counts_[nodeId] = count; }
        bool RunInBackground(const std::string& text, const std::function<void()>& work,
                             const std::function<void()>& cancel) override {
            // With background_ unset, the default, the work goes through the real background box.
            // A test that sets it decides when work and cancel are called and what result the page
            // gets.
            if (test_.background_)
                return test_.background_(text, work, cancel);
            return qx5::RunInBackground(test_.page_.get(), text, work, cancel);
        }

    private:
        EdiModulePageTest& test_;
    };

    TestPartner partner_;
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<TfrEDIModule> page_;
    std::map<std::string, int> counts_;
    MsgRowFilter::Background background_;
};

TEST_F(EdiModulePageTest, TheListShowsTheBoxOfTheChosenNodeAndCountsNewMessages) {
    Archive(Interchange(DelforMessage("A")), TEDIViewMode::evmInbox);
    Archive(Interchange(DelforMessage("B1") + DelforMessage("B2") + DelforMessage("B3"), 3), TEDIViewMode::evmInbox);
    Archive(Interchange(DelforMessage("C")), TEDIViewMode::evmOutbox);
    TfrEDIModule& page = Open();

    // The map is ordered by node id, hence the fixed order here. A file counts once however many
    // messages it holds: A and the file of three make 2 in the inbox, C makes 1 in the outbox, and
    // "edi" shows their sum, 3.
    EXPECT_THAT(counts_, ElementsAre(std::pair{"edi", 3}, std::pair{"ediinbox", 2}, std::pair{"edioutbox", 1}));
    const std::vector<std::string> inbox = Shown();
    ASSERT_EQ(inbox.size(), 2u);
    // The order of the two rows isn't taken for granted: the file is found by its caption, and 1 -
    // file is the index of the other row.
    const int file = inbox[0].starts_with("FILE") ? 0 : 1;
    // A type is named as people know it, not by the key that lists and settings file it under ("DELFOR|96A|").
    EXPECT_EQ(inbox[1 - file], "EDIFACT DELFOR 96A | REF1 | A");
    EXPECT_EQ(RowOf(1 - file).data(Qt::ToolTipRole).toString(), "EDIFACT DELFOR 96A")
        << "whole where the column cuts it";
    EXPECT_EQ(MsgTypList().TypeToShownName("4913"), "VDA 4913");
    EXPECT_EQ(MsgTypList().TypeToShownName("4908|02"), "VDA 4908") << "a credit note's type carries its version";
    EXPECT_EQ(MsgTypList().TypeToShownName("NOSUCH|1|"), "NOSUCH|1|") << "a type that no class knows has only its key";
    EXPECT_THAT(Shown(RowOf(file)), ElementsAre("EDIFACT DELFOR 96A | REF1 | B1", "EDIFACT DELFOR 96A | REF1 | B2",
                                                "EDIFACT DELFOR 96A | REF1 | B3"));
    EXPECT_TRUE(page.Messages().model()->index(0, 1, RowOf(file)).data().toString().contains('/'))
        << "a message of a file shows its own date";
    // An entry that nobody has looked at yet is bold. Selecting it below takes the bold away and
    // lowers the counts by one: "ediinbox" from 2 to 1 and "edi" from 3 to 2.
    EXPECT_TRUE(RowOf(1 - file).data(Qt::FontRole).value<QFont>().bold());

    Select(RowOf(1 - file));
    ProcessEvents(); // the row follows its entry's change
    page.Messages().expandAll();
    SaveScreenshot(page, "edi_inbox");
    EXPECT_FALSE(RowOf(1 - file).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_THAT(counts_, ElementsAre(std::pair{"edi", 2}, std::pair{"ediinbox", 1}, std::pair{"edioutbox", 1}));
    EXPECT_THAT(DetailTexts(), ::testing::Contains(HasSubstr("Message number: A")));
    EXPECT_THAT(DetailTexts(), ::testing::Contains("Partner: Acme"));
    EXPECT_THAT(DetailTexts(), ::testing::Contains("Message type: EDIFACT DELFOR 96A"));

    // In German the rows keep their names, and every line and date of the details is German.
    BindCatalogues(BuildDir() / "share/qx5/locale");
    SetMessageLanguage("de");
    SetFormatLanguage("de");
    page.Retranslate();
    SaveScreenshot(page, "edi_inbox_de");
    // The German lines are copied before the language goes back to English, because the checks
    // that follow compare English texts and the page rebuilds its details on Retranslate.
    const std::vector<std::string> german = DetailTexts();
    SetMessageLanguage("en");
    SetFormatLanguage("en");
    page.Retranslate();
    EXPECT_EQ(Shown()[1 - file], "EDIFACT DELFOR 96A | REF1 | A");
    EXPECT_THAT(german, ::testing::IsSupersetOf({"Nachrichtentyp: EDIFACT DELFOR 96A", "Datum: 15.03.2024"}));

    page.SelectNode("edioutbox");
    EXPECT_THAT(Shown(), ElementsAre("EDIFACT DELFOR 96A | REF1 | C"));
    EXPECT_TRUE(page.Details().count() == 0) << "nothing is selected in the new view";
}

TEST_F(EdiModulePageTest, ThePageTellsWhileItsBoxesAreFilledAfterTheStart) {
    Archive(Interchange(DelforMessage("A")), TEDIViewMode::evmInbox);
    Archive(Interchange(DelforMessage("C")), TEDIViewMode::evmOutbox);
    // Built without Open, which processes events and so would let the loading finish before the
    // text could be read. The loading text has to be checked before the first ProcessEvents.
    TfrEDIModule page;
    page.InitFrame();
    EXPECT_EQ(page.LoadingText(), "Loading EDI inbox");
    ASSERT_TRUE(WaitUntil([&] {
        ProcessEvents();
        return page.LoadingText().empty();
    }));
    // The model holds the entries of both boxes, one from each here, whichever box the view shows.
    EXPECT_EQ(page.Model().TopCount(), 2);
}

std::vector<std::string> Items(const QComboBox& box) {
    std::vector<std::string> items;
    for (int index = 0; index < box.count(); ++index)
        items.push_back(box.itemText(index).toStdString());
    return items;
}

// Chooses an entry as an operator would. Setting the index from code doesn't emit activated, which
// Qt keeps for user input, so the signal is emitted by hand. A missing text fails the test but
// ends this helper alone.
void Choose(QComboBox& box, std::string_view text) {
    const int index = box.findText(Q(std::string(text)));
    ASSERT_GE(index, 0) << text;
    box.setCurrentIndex(index);
    Q_EMIT box.activated(index);
}

TEST_F(EdiModulePageTest, PartnerAndTypeNarrowTheRowsOfTheBoxShown) {
    const TestPartner bolt = AddEdiPartner("Bolt");
    const auto archive = [&](const TestPartner& partner, std::string_view message, TEDIViewMode box) {
        MemoryStream stream{Bytes(Interchange(message))};
        ASSERT_TRUE(Edi().AddToDatabase(stream, partner.keyCode, box));
    };
    // Turns the DELFOR sample into a second message type by replacing its name in the text; the
    // message number stays "C".
    const std::string desadv = raw_text::Replace(DelforMessage("C"), "DELFOR", "DESADV");
    archive(partner_, DelforMessage("A"), TEDIViewMode::evmInbox);
    archive(bolt, DelforMessage("B"), TEDIViewMode::evmInbox);
    archive(bolt, desadv, TEDIViewMode::evmInbox);
    archive(partner_, DelforMessage("D"), TEDIViewMode::evmOutbox);
    TfrEDIModule& page = Open();
    MsgFilterBar& bar = page.FilterBar();
    const auto messages = [&] {
        std::vector<std::string> shown;
        // Cuts each row down to its message number, the part after the last "| ": "EDIFACT DELFOR
        // 96A | REF1 | B" becomes "B". The result is sorted, so checks on it say which rows are
        // shown and nothing about their order.
        for (const std::string& row : Shown())
            shown.push_back(row.substr(row.rfind("| ") + 2));
        std::ranges::sort(shown);
        return shown;
    };

    EXPECT_THAT(Items(bar.FilterPartnerBox()), ElementsAre("<all>", "Acme", "Bolt"));
    EXPECT_THAT(Items(bar.FilterTypesBox()), ElementsAre("<all>", "EDIFACT DELFOR 96A", "EDIFACT DESADV 96A"));
    Choose(bar.FilterPartnerBox(), "Bolt");
    EXPECT_THAT(messages(), ElementsAre("B", "C"));
    Choose(bar.FilterTypesBox(), "EDIFACT DESADV 96A");
    EXPECT_THAT(messages(), ElementsAre("C"));
    // Each part of the caption ends with a space, so a caption with a filter has one at its end,
    // while "Filter: none" has not.
    EXPECT_EQ(bar.Caption().text().toStdString(), "Filter: Type: EDIFACT DESADV 96A Partner: Bolt ");
    bar.SetFilterVisible(true);
    page.Messages().expandAll();
    SaveScreenshot(page, "edi_inbox_filtered");

    // A message that arrives meanwhile shows only when it passes; a new partner takes its sorted place.
    const TestPartner able = AddEdiPartner("able");
    archive(bolt, raw_text::Replace(DelforMessage("E"), "DELFOR", "DESADV"), TEDIViewMode::evmInbox);
    archive(able, desadv, TEDIViewMode::evmInbox);
    archive(bolt, DelforMessage("F"), TEDIViewMode::evmInbox);
    ASSERT_TRUE(WaitUntil([&] {
        ProcessEvents();
        // The count covers both boxes and ignores the filter: four entries from the start and
        // three new ones. Waiting for visible rows would not do, since two of the new entries are
        // filtered out.
        return page.Model().TopCount() == 7;
    }));
    // Partner "Bolt" and type DESADV still apply. E passes both, the "C" from "able" fails on the
    // partner, and F fails on the type because it is a DELFOR.
    EXPECT_THAT(messages(), ElementsAre("C", "E"));
    // The partners are sorted without regard to case: by character code "able" would come after
    // "Bolt".
    EXPECT_THAT(Items(bar.FilterPartnerBox()), ElementsAre("<all>", "able", "Acme", "Bolt"));

    // Choosing "<all>" again brings back the rows of every partner of that type.
    Choose(bar.FilterPartnerBox(), "<all>");
    // The type filter stays when the partner filter goes. Two different partners sent a DESADV
    // numbered "C", so the number appears twice.
    EXPECT_THAT(messages(), ElementsAre("C", "C", "E"));

    // Another box starts without a filter and offers only its own partners and types.
    page.SelectNode("edioutbox");
    EXPECT_THAT(messages(), ElementsAre("D"));
    EXPECT_THAT(Items(bar.FilterPartnerBox()), ElementsAre("<all>", "Acme"));
    EXPECT_THAT(Items(bar.FilterTypesBox()), ElementsAre("<all>", "EDIFACT DELFOR 96A"));
    EXPECT_EQ(bar.Caption().text().toStdString(), "Filter: none");

    // Whether the bar is open comes back with the page.
    page.FreeFrame();
    Open();
    EXPECT_TRUE(page_->FilterBar().FilterVisible());
}

// Delivers a key straight to the widget, whether or not it has the focus. sendEvent returns after
// the event is handled, so the event may live on the stack and its effect can be checked at once.
void Press(QWidget& widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

TEST_F(EdiModulePageTest, AContentFilterSearchesTheMessagesAsideAndCancelLeavesPartnerAndType) {
    Archive(Interchange(DelforMessage("ALPHA7")), TEDIViewMode::evmInbox);
    Archive(Interchange(DelforMessage("BRAVO9")), TEDIViewMode::evmInbox);
    Archive(Interchange(DelforMessage("BRAVO9")), TEDIViewMode::evmOutbox);
    TfrEDIModule& page = Open();
    MsgFilterBar& bar = page.FilterBar();
    int searches = 0;
    // Runs the search on the calling thread, so the rows are final when the key press or click
    // returns and no waiting is needed. The counter shows that the search did go through the host.
    background_ = [&](const std::string&, const std::function<void()>& work, const std::function<void()>&) {
        ++searches;
        work();
        return true;
    };
    const auto messages = [&] {
        std::vector<std::string> shown;
        for (const std::string& row : Shown())
            shown.push_back(row.substr(row.rfind("| ") + 2));
        std::ranges::sort(shown);
        return shown;
    };
    ASSERT_THAT(messages(), ElementsAre("ALPHA7", "BRAVO9"));

    // Enter applies a text search, without regard to case, and keeps it as a recent filter.
    bar.FilterFieldValue().setText("  plan-bravo9 ");
    Press(bar.FilterFieldValue(), Qt::Key_Return);
    EXPECT_EQ(searches, 1);
    EXPECT_THAT(messages(), ElementsAre("BRAVO9"));
    EXPECT_EQ(bar.Caption().text().toStdString(), "Filter: Text: \"plan-bravo9\" ");
    EXPECT_TRUE(bar.ClearFilterButton().isEnabled());
    EXPECT_THAT(bar.RecentFilterCaptions(), ElementsAre("plan-bravo9"));

    // A message that arrives meanwhile is searched too.
    Archive(Interchange(DelforMessage("CHARLIE")), TEDIViewMode::evmInbox);
    Archive(Interchange(DelforMessage("BRAVO9-2")), TEDIViewMode::evmInbox);
    ASSERT_TRUE(WaitUntil([&] {
        ProcessEvents();
        // Three entries from the start plus two new ones, with the one in the outbox counted too.
        // "CHARLIE" is in the model by then but must not appear among the filtered rows.
        return page.Model().TopCount() == 5;
    }));
    EXPECT_THAT(messages(), ElementsAre("BRAVO9", "BRAVO9-2"));

    // Escape clears the content filter and shows every row of the box.
    Press(bar.FilterFieldValue(), Qt::Key_Escape);
    EXPECT_THAT(messages(), ElementsAre("ALPHA7", "BRAVO9", "BRAVO9-2", "CHARLIE"));
    EXPECT_EQ(bar.Caption().text().toStdString(), "Filter: none");
    EXPECT_FALSE(bar.ClearFilterButton().isEnabled());
    EXPECT_TRUE(bar.FilterFieldValue().text().isEmpty());

    // A field search needs a type first.
    bar.BtnContentFilterClick();
    ASSERT_FALSE(dialogs_->Shown().empty());
    EXPECT_EQ(dialogs_->Shown().back().text, "To filter by field content please first select a message type filter.");
    Choose(bar.FilterTypesBox(), "EDIFACT DELFOR 96A");
    TFieldName documentNumber;
    // Takes the place of the field dialog and runs during Searchfieldcontent1Click below. It notes
    // its choice in documentNumber, so an empty name afterwards means that it was never asked.
    bar.selectField = [&](TDataMessage& message) -> std::optional<TFieldName> {
        // The document number: a field of its own in this version, a composite's first field in later ones.
        Node* field = NodeAt(message, "UNB|UNH|BGM")->fields.at(1);
        if (!field->fields.empty())
            field = field->fields.front();
        documentNumber = {ToUtf8(message.DataModel().GetFieldname(field)),
                          ToUtf8(message.DataModel().GetNodeLongName(field))};
        return documentNumber;
    };
    bar.Searchfieldcontent1Click();
    ASSERT_FALSE(documentNumber.FieldName.empty());
    // The button shows a name of up to 20 characters whole. A longer one keeps its last 15 behind
    // "[...]", which makes 20 again before the "=": of 24 characters, the first 9 are dropped. The
    // tooltip holds the full name.
    EXPECT_EQ(bar.SearchModeButton().text().toStdString(),
              documentNumber.FieldName.size() <= 20
                  ? documentNumber.FieldName + "="
                  : "[...]" + documentNumber.FieldName.substr(documentNumber.FieldName.size() - 15) + "=");
    EXPECT_THAT(bar.SearchModeButton().toolTip().toStdString(),
                HasSubstr("Internal field name: " + documentNumber.FieldName));
    // "PLAN" stands in every message, but in the document number only as "PLAN-…"; "4711" stands elsewhere only.
    bar.FilterFieldValue().setText("4711");
    bar.sbtnDoFilterClick();
    EXPECT_THAT(messages(), ::testing::IsEmpty());
    bar.FilterFieldValue().setText("bravo9");
    bar.sbtnDoFilterClick();
    EXPECT_THAT(messages(), ElementsAre("BRAVO9", "BRAVO9-2"));
    EXPECT_EQ(bar.Caption().text().toStdString(),
              "Filter: Type: EDIFACT DELFOR 96A Field: \"" + documentNumber.FieldName + "\" / Value: \"bravo9\" ");
    bar.SetFilterVisible(true);
    page.resize(900, 420);
    SaveScreenshot(page, "edi_inbox_content_filter");

    // Cancelling the search leaves the rows that partner and type let through, and says so in the caption.
    background_ = [&](const std::string&, const std::function<void()>& work, const std::function<void()>& cancel) {
        cancel();
        work();
        return false;
    };
    bar.FilterFieldValue().setText("alpha7");
    bar.sbtnDoFilterClick();
    EXPECT_THAT(messages(), ElementsAre("ALPHA7", "BRAVO9", "BRAVO9-2", "CHARLIE"));
    EXPECT_EQ(bar.Caption().text().toStdString(), "Filter: Type: EDIFACT DELFOR 96A ");
    // The filter in force is empty after the cancel, although "alpha7" had been entered. The type
    // filter is untouched, so all four messages of the inbox are back.
    EXPECT_TRUE(bar.FilterValue().empty());

    // Another type offers its own recent filters; the type's own come back with it.
    EXPECT_EQ(bar.FilterValues().size(), 3u);
    Choose(bar.FilterTypesBox(), "<all>");
    EXPECT_THAT(bar.RecentFilterCaptions(), ElementsAre("plan-bravo9"));
    EXPECT_TRUE(bar.FilterFieldValue().text().isEmpty());
    Choose(bar.FilterTypesBox(), "EDIFACT DELFOR 96A");
    EXPECT_THAT(bar.RecentFilterCaptions(),
                ElementsAre(documentNumber.FieldName + " = alpha7", documentNumber.FieldName + " = bravo9",
                            documentNumber.FieldName + " = 4711"));
    // Index 1 is the second newest, "bravo9". Picking it fills in the text and the field but
    // starts no search, so the filter in force stays empty.
    bar.PopupFilterItemClicked(1);
    EXPECT_EQ(bar.FilterFieldValue().text().toStdString(), "bravo9");
    EXPECT_EQ(bar.CurrentFilterValue().FieldName, documentNumber.FieldName);
    EXPECT_TRUE(bar.FilterValue().empty()) << "a recent filter applies only when asked";
}

TEST_F(EdiModulePageTest, RecentContentFiltersKeepTheTenNewestAndComeOverFromTheOldLayout) {
    std::vector<TFilterValueItem> values;
    // Adding an entry that is already there moves it to the front and makes no second copy, so
    // three calls leave two entries. Field name and text together decide whether two entries are
    // the same.
    AddToRecentFilters(values, {.SearchValue = "same"});
    AddToRecentFilters(values, {.FieldName = "F", .SearchValue = "same"});
    AddToRecentFilters(values, {.SearchValue = "same"});
    ASSERT_EQ(values.size(), 2u) << "a field filter and a text search of the same text are two";
    EXPECT_EQ(values.front(), (TFilterValueItem{.SearchValue = "same"}));
    values.clear();
    // Eleven filters are one more than the list keeps. The newest stands in front, so "11" comes
    // first, "2" comes last, and "1", the oldest, is dropped.
    for (int number = 1; number <= 11; ++number)
        AddToRecentFilters(values, {.FieldName = "F", .LongName = "Field", .SearchValue = std::to_string(number)});
    SaveFilterList("DELFOR|96A|", values);
    EXPECT_EQ(values.size(), kMaxFilterValues);
    const std::vector<TFilterValueItem> loaded = LoadFilterList("DELFOR|96A|");
    ASSERT_EQ(loaded.size(), kMaxFilterValues);
    EXPECT_EQ(loaded.front().SearchValue, "11");
    EXPECT_EQ(loaded.back().SearchValue, "2");
    EXPECT_EQ(loaded.front().LongName, "Field");
    values.resize(3);
    SaveFilterList("DELFOR|96A|", values);
    // Looks at the stored keys themselves, since loading alone would not show leftovers. After a
    // list of ten is replaced by one of three, "3v" must exist while "4v" and "10f" must be gone.
    const auto stored = [](std::string_view type, std::string_view last) {
        return Settings().ValueExists(TSettingsManager::BuildPath({"GUI", "EDI", "Window", "Filter", type, last}, true),
                                      TSettingMode::smUser);
    };
    EXPECT_TRUE(stored("DELFOR|96A|", "3v"));
    EXPECT_FALSE(stored("DELFOR|96A|", "4v"));
    EXPECT_FALSE(stored("DELFOR|96A|", "10f"));
    EXPECT_EQ(LoadFilterList("DELFOR|96A|").size(), 3u);

    // Versions before kept a type's filters as numbered values: "field=value", or the plain text.
    const std::string old = TSettingsManager::BuildPath({"GUI", "Window", "EDI", "Filter", "<all>"}, true);
    // The count says three, but the second value is empty and is skipped, so two filters come
    // over. " BGM_1004=PLAN-A " is split at the "=" into field and value and loses its outer
    // spaces; "plain text" has no "=" and becomes a text search.
    Settings().SetGlobalSetting(old + "|count", 3);
    Settings().Write({{old + "|_1", SettingValue(" BGM_1004=PLAN-A "), TSettingMode::smUser},
                      {old + "|_2", SettingValue(""), TSettingMode::smUser},
                      {old + "|_3", SettingValue("plain text"), TSettingMode::smUser}});
    EXPECT_THAT(LoadFilterList("<all>"), ElementsAre(TFilterValueItem{.FieldName = "BGM_1004", .SearchValue = "PLAN-A"},
                                                     TFilterValueItem{.SearchValue = "plain text"}));
    // Loading moves the settings and doesn't just read them: the old keys are gone and the two
    // filters stand in the new layout, numbered without the gap. A second load must therefore give
    // the same two.
    EXPECT_FALSE(Settings().ValueExists(old + "|count"));
    EXPECT_FALSE(Settings().ValueExists(old + "|_1", TSettingMode::smUser));
    EXPECT_FALSE(Settings().ValueExists(old + "|_3", TSettingMode::smUser));
    EXPECT_TRUE(stored("<all>", "2v"));
    EXPECT_FALSE(stored("<all>", "3v"));
    EXPECT_EQ(LoadFilterList("<all>").size(), 2u) << "read from the new layout now";
}

// Adds what the archive tree needs to the page tests: messages of chosen dates, a tree item for
// the page to fill with archives, years and months, and a way to open a month and wait for its
// rows.
class EdiArchiveBrowserTest : public EdiModulePageTest {
protected:
    // A message is archived now and then given the wanted time as the time of its source action.
    // The tree files it under the year and month of that time. Call this before the tree is
    // filled.
    void ArchivedOn(std::string_view id, DateTimeParts when) {
        Archive(Interchange(DelforMessage(id)), TEDIViewMode::evmInbox)
            .SetAction(TActionKind::source, 0, DateTime::From(when));
    }

    /// The captions below a node, indented by depth.
    static std::vector<std::string> Branch(const QTreeWidgetItem& node, const std::string& indent = {}) {
        std::vector<std::string> lines;
        for (int index = 0; index < node.childCount(); ++index) {
            // Each caption is followed by its whole subtree, two spaces deeper for each level, so
            // one flat list shows both the order and the nesting: "Current archive", "  2019", "
            // March".
            lines.push_back(indent + node.child(index)->text(0).toStdString());
            for (std::string& line : Branch(*node.child(index), indent + "  "))
                lines.push_back(std::move(line));
        }
        return lines;
    }

    /// Chooses a month and waits until its rows are in.
    std::vector<std::string> ShowMonth(const QTreeWidgetItem& month, std::size_t rows) {
        page_->SelectArchiveNode(month);
        // Rows are read in the background, so both conditions count: loading has ended and the
        // number of rows is the expected one. On a timeout the check fails, but the rows found so
        // far are still returned and show up in the caller's comparison.
        EXPECT_TRUE(WaitUntil([&] {
            ProcessEvents();
            return !page_->Archive().Loading() && page_->Archive().Model().TopCount() == static_cast<int>(rows);
        }));
        std::vector<std::string> shown;
        const QAbstractItemModel& model = *page_->Archive().View().model();
        for (int row = 0; row < model.rowCount(); ++row)
            shown.push_back(model.index(row, 4).data().toString().toStdString());
        // Sorted by message number, so the comparison doesn't depend on the order in which the
        // archive gives its rows.
        std::ranges::sort(shown);
        return shown;
    }

    void SelectArchiveRow(int row) {
        QTreeView& view = page_->Archive().View();
        view.selectionModel()->select(view.model()->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    QTreeWidget tree_;
    // The item belongs to tree_, which deletes it along with its other items; this pointer must
    // not be deleted. tree_ has to be declared first, as it is passed to the item here.
    QTreeWidgetItem* archives_ = new QTreeWidgetItem(&tree_, QStringList{"Archives"});
};

TEST_F(EdiArchiveBrowserTest, MonthsShowNewestFirstAndKeepTheirRowsAcrossARotation) {
    ArchivedOn("Dec", {2018, 12, 5, 10});
    ArchivedOn("Jan", {2019, 1, 7, 9});
    ArchivedOn("Mar1", {2019, 3, 1, 8});
    ArchivedOn("Mar2", {2019, 3, 30, 23});
    TfrEDIModule& page = Open();
    page.Archive().UpdateBackupDBList(*archives_);
    EXPECT_THAT(Branch(*archives_),
                ElementsAre("Current archive", "  2019", "    March", "    January", "  2018", "    December"));

    // Below an archive come the years and below them the months, the newest first in each.
    // child(0)->child(0) is March 2019, and child(1)->child(0) is December 2018.
    const QTreeWidgetItem& current = *archives_->child(0);
    EXPECT_THAT(ShowMonth(*current.child(0)->child(0), 2), ElementsAre("Mar1", "Mar2"));
    EXPECT_THAT(ShowMonth(*current.child(1)->child(0), 1), ElementsAre("Dec")) << "no row of March remains";
    EXPECT_THAT(ShowMonth(*current.child(0)->child(0), 2), ElementsAre("Mar1", "Mar2"));
    // A year shows nothing and reads nothing.
    page.SelectArchiveNode(*current.child(0));
    EXPECT_FALSE(page.Archive().Loading());
    EXPECT_THAT(ShowMonth(*current.child(0)->child(0), 2), ElementsAre("Mar1", "Mar2"));

    // The fifth message rotates the archive while March is looked at.
    Settings().Set(kEdiMaxEntries, 4);
    Archive(Interchange(DelforMessage("Now")), TEDIViewMode::evmInbox);
    ASSERT_TRUE(WaitUntil([&] {
        ProcessEvents();
        // Waits for the whole result of the rotation: a second archive in the tree, and a current
        // archive that has shrunk from two years to the one year of the new message.
        return archives_->childCount() == 2 && archives_->child(0)->childCount() == 1;
    }));
    // The new message keeps its real arrival time, so the expected branch is made from today's
    // year and month and not from fixed texts.
    const DateTimeParts today = Now().Parts();
    const std::string rotated = "Archive from " + ArchiveTimeText(Edi().Archive(), 1);
    EXPECT_THAT(Branch(*archives_),
                ElementsAre("Current archive", "  " + std::to_string(today.year), "    " + GetMonthName(today.month),
                            rotated, "  2019", "    March", "    January", "  2018", "    December"));
    SaveScreenshot(page, "edi_archive_month");

    // The rows of March now read the rotated archive: details and a copy into the outbox find their record.
    SelectArchiveRow(0);
    EXPECT_THAT(DetailTexts(), ::testing::Contains(HasSubstr("Message number: Mar")));
    page.Actions().MoveEntryToOutbox().trigger();
    page.Actions().MoveEntryToOutbox().trigger();
    ASSERT_EQ(Edi().MsgList_Out().GetCount(), 1) << "the second copy is refused";
    // The copy refers to archive 1, the same index that gave the rotated archive its caption
    // above. Index 0 would look for its data in the new current archive.
    EXPECT_EQ(Edi().MsgList_Out().GetMsg(0).dbaseIdx, 1);

    // Every month of the rotated archive reads from there, not only the first.
    const QTreeWidgetItem& old = *archives_->child(1);
    EXPECT_THAT(ShowMonth(*old.child(0)->child(1), 1), ElementsAre("Jan"));
    EXPECT_THAT(ShowMonth(*old.child(1)->child(0), 1), ElementsAre("Dec"));
    EXPECT_THAT(ShowMonth(*archives_->child(0)->child(0)->child(0), 1), ElementsAre("Now"));
}

TEST_F(EdiModulePageTest, ColumnWidthsOfBothListsComeBack) {
    // Reads through page_ at the time of the call, so after the second Open it measures the new
    // page.
    const auto widths = [this] {
        return std::pair{page_->Messages().header()->sectionSize(0), page_->Archive().View().header()->sectionSize(2)};
    };
    // Both lists get widths different from each other and in different columns, so a value
    // restored to the wrong list or column fails the comparison.
    Open().show();
    ProcessEvents();
    page_->Messages().header()->resizeSection(0, 123);
    page_->Archive().View().header()->resizeSection(2, 77);
    page_->FreeFrame();
    Open().show();
    ProcessEvents();
    EXPECT_EQ(widths(), std::pair(123, 77));
}

TEST_F(EdiModulePageTest, RowsFindTheirOwnEntryWhenEntriesHaveNoProcessId) {
    // Older archives give every entry the process id 0.
    Archive(Interchange(DelforMessage("First")), TEDIViewMode::evmInbox).gpid = 0;
    // With both ids at 0, a lookup by process id can't tell the two entries apart and could end at
    // the wrong one. Selecting and deleting "Second" shows that a row leads to its own entry, as
    // "First" has to remain.
    Archive(Interchange(DelforMessage("Second")), TEDIViewMode::evmInbox).gpid = 0;
    TfrEDIModule& page = Open();
    ASSERT_EQ(Shown().size(), 2u);

    const int second = Shown()[0].ends_with("Second") ? 0 : 1;
    Select(RowOf(second));
    EXPECT_THAT(DetailTexts(), ::testing::Contains("Message number: Second"));
    ASSERT_TRUE(page.Actions().DeleteEntry().isEnabled());
    page.Actions().DeleteEntry().trigger();
    ProcessEvents();
    EXPECT_THAT(Shown(), ElementsAre(HasSubstr("| First")));
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 1);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(0).info.id2, "First");
    EXPECT_THAT(dialogs_->Shown(), ::testing::IsEmpty()) << "a deletion that logs no error shows no box";
}

TEST_F(EdiModulePageTest, DeletingOneMessageOfAFileAsksFirstAndRemovesTheWholeFile) {
    Archive(Interchange(DelforMessage("B1") + DelforMessage("B2") + DelforMessage("B3"), 3), TEDIViewMode::evmInbox);
    TfrEDIModule& page = Open();
    // Picks the second message inside the only file, not the row of the file itself.
    Select(RowOf(1, RowOf(0)));
    // The answer is queued before the trigger, because the question is asked and answered inside
    // it. After "No", the file is still in the list; the "Yes" further down removes all three
    // messages, as they share one list entry.
    dialogs_->Answer(TModalResult::mrNo);
    page.Actions().DeleteEntry().trigger();
    ASSERT_EQ(dialogs_->Shown().size(), 1u);
    EXPECT_EQ(dialogs_->Shown()[0].title, "Delete selected item?");
    EXPECT_THAT(dialogs_->Shown()[0].extendedText, ::testing::StartsWith("Selected item: EDIFACT DELFOR 96A / "))
        << "the type named as the row names it";
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 1);

    dialogs_->Answer(TModalResult::mrYes);
    page.Actions().DeleteEntry().trigger();
    ProcessEvents();
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 0);
    EXPECT_THAT(Shown(), ::testing::IsEmpty());
    EXPECT_EQ(counts_["edi"], 0);
}

TEST_F(EdiModulePageTest, AnActionEndsWithOneBoxThatListsEveryErrorItLogged) {
    // The page has to exist, since it is the page that shows the box when an operation ends.
    Open();
    {
        auto action = SysWatch().BeginOperation("EDIUser");
        SysWatch().Error("first");
        {
            // A step of its own must not wipe what the action logged before it.
            auto step = SysWatch().BeginOperation("Export");
            SysWatch().Error("second");
        }
        SysWatch().Warning("careful");
        action.End("Done.");
    }
    ProcessEvents();
    ASSERT_EQ(dialogs_->Shown().size(), 1u);
    const DialogMessage& box = dialogs_->Shown()[0];
    EXPECT_EQ(box.type, TMsgDlgType::mtError);
    // The errors are listed with the newest first. The warning is not in the text; it is counted
    // in the extended text below.
    EXPECT_EQ(box.text, "Done.\n[Error] second\n[Error] first");
    EXPECT_THAT(box.extendedText, HasSubstr("0 Hint(s), 1 Warning(s), 2 Error(s) occured."));

    {
        // A new operation starts from zero: neither the errors above nor their counts come back,
        // and the box is now an information.
        auto action = SysWatch().BeginOperation("EDIUser");
        action.End("Message successfully printed.");
    }
    ProcessEvents();
    ASSERT_EQ(dialogs_->Shown().size(), 2u);
    EXPECT_EQ(dialogs_->Shown()[1].type, TMsgDlgType::mtInformation);
    EXPECT_THAT(dialogs_->Shown()[1].extendedText, HasSubstr("0 Hint(s), 0 Warning(s), 0 Error(s)"));
}

TEST_F(EdiModulePageTest, OnlyASuccessfulExportIsShownAsExported) {
    // The date is stored as year, month and day with two digits each: "250102" is shown as
    // 01/02/2025, month first in the English format.
    MsgSnapshot entry{.info = {.date = "250102", .id1 = "T1", .id2 = "M1", .type = "DELFOR|96A|"}};
    const DateTime when = DateTime::From({2025, 1, 2, 8, 30});
    // What a state means depends on the kind of action. All three actions have state 2 and a time:
    // that makes the message sent and its NERP received, but not exported, for which the state
    // must be 1.
    entry.actions[static_cast<std::size_t>(TActionKind::exportState)] = {2, when, "out.csv"};
    entry.actions[static_cast<std::size_t>(TActionKind::send)] = {2, when, {}};
    entry.actions[static_cast<std::size_t>(TActionKind::xerp)] = {2, when, {}};
    const std::vector<std::string> lines = DetailLines(entry, TEDIViewMode::evmOutbox);
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(HasSubstr("exported"))));
    EXPECT_THAT(lines, ::testing::Contains("Send state: Successfully sent (01/02/2025 08:30:00)"));
    EXPECT_THAT(lines, ::testing::Contains("NERP received: 01/02/2025 08:30:00"));
    EXPECT_THAT(lines, ::testing::Contains("Date: 01/02/2025"));

    entry.actions[static_cast<std::size_t>(TActionKind::exportState)].state = 1;
    // Day digits that can't be read give the text "Invalid date" in the details; the other lines
    // are still written.
    entry.info.date = "2501xx";
    const std::vector<std::string> exported = DetailLines(entry, TEDIViewMode::evmInbox);
    EXPECT_THAT(exported, ::testing::Contains("Last time exported: 01/02/2025 08:30:00"));
    EXPECT_THAT(exported, ::testing::Contains("Date: Invalid date"));

    // Every line is worded in the operator's language, not only the headings.
    BindCatalogues(BuildDir() / "share/qx5/locale");
    SetMessageLanguage("de");
    const std::vector<std::string> german = DetailLines(entry, TEDIViewMode::evmOutbox);
    SetMessageLanguage("en");
    EXPECT_THAT(german, ::testing::IsSupersetOf(
                            {HasSubstr("Nachrichtentyp: EDIFACT DELFOR 96A"), HasSubstr("Übertragungsnummer: T1"),
                             HasSubstr("Nachrichtennummer: M1"), HasSubstr("Sendestatus: Erfolgreich gesendet"),
                             HasSubstr("NERP empfangen:"), HasSubstr("Zuletzt exportiert:")}));
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

/// Records the jobs that the page's sending starts.
class RecordedSendJobs final : public IOFTPSendJobs {
public:
    // Notes each file as "partner key:file name" and starts nothing. Without a list of files it
    // records nothing, as an empty list takes its place. The id returned is fixed and not zero, so
    // the caller sees a started job.
    TGPID StartSendJob(const TOFTPPartnerRead& partner, const std::optional<TFileStringList>& files) override {
        for (const FileToSend& file : files.value_or(TFileStringList()))
            sent.push_back(partner.GetKeyCode() + ":" + file.name);
        return 4242;
    }

    std::vector<std::string> sent;
};

class EdiMessageActionsTest : public EdiModulePageTest {
protected:
    // The services own the recorder, and jobs_ is just a reference to it. The cast from the
    // interface is valid because the object handed over on the same line is a RecordedSendJobs.
    RecordedSendJobs& jobs_ =
        static_cast<RecordedSendJobs&>(GetServices().Adopt<IOFTPSendJobs>(std::make_unique<RecordedSendJobs>()));

    /// Chooses the options of the export wizard as an operator would, and finishes it.
    void ExportAs(const Path& file, bool defaultXml) {
        // The hook takes the place of running the wizard modally and must be set before the
        // trigger. It copies the path and the flag, since the page may keep it after this function
        // has returned. Its result tells the action whether the wizard was finished.
        page_->Actions().showExportWizard = [file, defaultXml](TfmEDIExportMsgWizard& wizard) {
            wizard.show();
            wizard.Next(); // no conversion
            // Without a conversion, one Next leads from the first page straight to step 2, where
            // the file is entered.
            EXPECT_EQ(wizard.Step(), 2);
            wizard.FileEdit().setText(Q(file.native()));
            wizard.DefaultXmlBox().setChecked(defaultXml);
            SaveScreenshot(wizard, "edi_export_wizard");
            wizard.Next();
            return wizard.result() == QDialog::Accepted;
        };
        page_->Actions().ExportMsg().trigger();
        ProcessEvents();
    }
};

TEST_F(EdiMessageActionsTest, AMessageIsExportedAsItCameAndAsXml) {
    const std::string delfor = Interchange(DelforMessage("A"));
    Archive(delfor, TEDIViewMode::evmInbox);
    TfrEDIModule& page = Open();
    Select(RowOf(0));
    ASSERT_TRUE(page.Actions().ExportMsg().isEnabled());

    const Path plain = Root() / "plain.edi";
    ExportAs(plain, false);
    // Without a conversion or XML the file must match the archived interchange byte for byte,
    // envelope included.
    EXPECT_EQ(ReadFile(plain), Bytes(delfor));
    // The entry remembers the export: state 1 marks it as successful, and extra holds the path of
    // the file written.
    const TActionState& state = Edi().MsgList_In().GetMsg(0).Action(TActionKind::exportState);
    EXPECT_EQ(state.state, 1);
    EXPECT_EQ(state.extra, plain.native());
    ASSERT_FALSE(dialogs_->Shown().empty());
    EXPECT_EQ(dialogs_->Shown().back().text, "Message successfully exported to \"" + plain.native() + "\".\n");

    const Path xml = Root() / "message.xml";
    ExportAs(xml, true);
    const std::string written = ReadFile(xml);
    EXPECT_THAT(written, HasSubstr("<?xml"));
    EXPECT_THAT(written, HasSubstr("REF1"));
}

TEST_F(EdiMessageActionsTest, SendingAgainAsksAndKeepsTheNameInsideTheOutgoingFolder) {
    TMsgListItem& sent = Archive(Interchange(DelforMessage("C")), TEDIViewMode::evmOutbox);
    // Both actions get fixed times so that the question can be compared word for word. The times
    // come out month first: {2025, 3, 4, 10, 11, 12} is shown as 03/04/2025 at 10:11:12.
    sent.SetAction(TActionKind::send, 2, DateTime::From({2025, 3, 4, 10, 11, 12}));
    sent.SetAction(TActionKind::xerp, 2, DateTime::From({2025, 3, 4, 10, 15, 0}));
    TfrEDIModule& page = Open();
    page.SelectNode("edioutbox");
    Select(RowOf(0));
    ASSERT_TRUE(page.Actions().SendMsg().isEnabled());
    std::string proposed;
    // Keeps the name the page proposes and answers with one that climbs two folders up, to see
    // what becomes of the folders in a name that the operator types.
    page.Actions().inputQuery = [&](const std::string&, const std::string&, const std::string& value) {
        proposed = value;
        return std::optional<std::string>("../../escaped.edi");
    };

    dialogs_->Answer(TModalResult::mrNo);
    page.Actions().SendMsg().trigger();
    ProcessEvents();
    ASSERT_GE(dialogs_->Shown().size(), 1u);
    EXPECT_EQ(dialogs_->Shown()[0].text, "This message was already sent on 03/04/2025 at 10:11:12.\n"
                                         "A NERP was received on 03/04/2025 at 10:15:00.\nSend message anyway?");
    EXPECT_EQ(dialogs_->Shown().back().text, "Sending aborted\n");

    dialogs_->Answer(TModalResult::mrYes);
    page.Actions().SendMsg().trigger();
    ProcessEvents();
    EXPECT_THAT(proposed, ::testing::StartsWith("msg"));
    // Of "../../escaped.edi" the last part alone is used. The file lies in the partner's outgoing
    // folder under that name, and nothing is written two folders above it.
    EXPECT_THAT(jobs_.sent, ElementsAre(partner_.keyCode + ":escaped.edi"));
    EXPECT_TRUE(FileExists(partner_.outDir / "escaped.edi"));
    EXPECT_FALSE(FileExists(partner_.outDir.parent_path().parent_path() / "escaped.edi"));
    // The state of the earlier sending, 2, has been replaced by 1 for the job just started.
    EXPECT_EQ(Edi().MsgList_Out().GetMsg(0).Action(TActionKind::send).state, 1) << dialogs_->Shown().back().text;
}

TEST_F(EdiMessageActionsTest, AnImportedFileIsCheckedAsAReceivedOneAndTheResultCountsTheFindings) {
    // The interchange says it holds three messages, but holds one: a warning at arrival, and here too.
    const Path file = Root() / "miscounted.edi";
    WriteFileDurably(file, Interchange(DelforMessage("M1"), 3));
    TfrEDIModule& page = Open();
    page.Actions().showImportWizard = [&](TfmEDIImportMsgWizard& wizard) {
        wizard.show();
        // Any text here keeps the wizard from opening the file chooser when it reaches the file
        // page, which would wait for an operator. The page clears the text on entry, so the real
        // path is set after the Next that leads there.
        wizard.FileEdit().setText("chosen before");
        wizard.Next();
        EXPECT_FALSE(wizard.NoPartnerHint().isVisible()) << "the partner takes part in EDI";
        // A partner must be selected before the next page is asked for; the imported message is
        // archived under it.
        wizard.Partners().SetSelected(partner_.keyCode);
        wizard.Next();
        wizard.FileEdit().setText(Q(file.native()));
        wizard.Next();
        wizard.Next();
        return wizard.result() == QDialog::Accepted;
    };
    page.Actions().ImportMessage().trigger();
    ProcessEvents();

    EXPECT_THAT(Log().Warnings(), Contains(HasSubstr("File \"miscounted.edi\": "))) << "the finding names the file";
    ASSERT_FALSE(dialogs_->Shown().empty());
    EXPECT_THAT(dialogs_->Shown().back().text, HasSubstr("Operation completed with warnings."));
    // The space before the 0 matters: without it "10 Warning(s)" would match as well.
    EXPECT_THAT(dialogs_->Shown().back().extendedText, Not(HasSubstr(" 0 Warning(s)")));
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 1) << "a warning keeps the message, as at arrival";

    // Data that is no message is refused as at arrival, and the result says why.
    const Path junk = Root() / "junk.txt";
    WriteFileDurably(junk, "nothing that any message type knows");
    page.Actions().showImportWizard = [&](TfmEDIImportMsgWizard& wizard) {
        wizard.show();
        wizard.FileEdit().setText("chosen before");
        wizard.Next();
        wizard.Partners().SetSelected(partner_.keyCode);
        wizard.Next();
        wizard.FileEdit().setText(Q(junk.native()));
        wizard.Next();
        wizard.Next();
        // Reports the wizard as accepted whatever its own result is, so the action goes on with
        // the data that no message type knows. The list must still hold just the one message
        // imported before.
        return true;
    };
    page.Actions().ImportMessage().trigger();
    ProcessEvents();
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 1);
}

TEST_F(EdiMessageActionsTest, WithoutAnEdiPartnerTheWizardSaysWhyItsListIsEmptyAndHowToFillIt) {
    {
        // Switches EDI off for the sole partner, in the order load, change, save. The block ends
        // the edit object before the wizard reads the partners.
        TOFTPPartnerEdit edit;
        ASSERT_TRUE(edit.SetPartner(partner_.keyCode));
        edit.SetEDISettings({.ediActive = false, .fileMask = "*"});
        edit.SaveCurrentSet();
    }
    TfmEDIImportMsgWizard wizard;
    // The wizard has to be shown, since isVisible is false for any child of a hidden window and
    // the hint could then not be told from a hidden one.
    wizard.show();
    wizard.Next();
    ASSERT_EQ(wizard.Step(), 1);
    EXPECT_TRUE(wizard.NoPartnerHint().isVisible());
    EXPECT_THAT(wizard.NoPartnerHint().text().toStdString(), HasSubstr("\"Enable EDI processing\""));
    EXPECT_FALSE(wizard.NextButton().isEnabled());
    SaveScreenshot(wizard, "edi_import_wizard_no_partner");
}

TEST_F(EdiMessageActionsTest, AnInterchangeOfThreeMessagesIsImportedIntoTheInbox) {
    const Path file = Root() / "three.edi";
    const std::string interchange = Interchange(DelforMessage("M1") + DelforMessage("M2") + DelforMessage("M3"), 3);
    WriteFileDurably(file, interchange);
    TfrEDIModule& page = Open();
    ASSERT_TRUE(page.Actions().ImportMessage().isVisible());
    // Filled inside the hook and checked after the trigger has returned, when the wizard may no
    // longer exist.
    std::string details;
    page.Actions().showImportWizard = [&](TfmEDIImportMsgWizard& wizard) {
        wizard.show();
        EXPECT_TRUE(wizard.InBox().isChecked()) << "the box of the shown list";
        wizard.FileEdit().setText("chosen before");
        wizard.Next();
        wizard.Partners().SetSelected(partner_.keyCode);
        wizard.Next();
        EXPECT_EQ(wizard.Step(), 2);
        EXPECT_EQ(wizard.FileEdit().text(), "") << "the file page starts empty";
        wizard.FileEdit().setText(Q(file.native()));
        // Checks the file by a direct call first, so that a failure shows here and not as a wizard
        // that stays on its page after Next.
        EXPECT_TRUE(wizard.CheckFile());
        SaveScreenshot(wizard, "edi_import_wizard_file");
        wizard.Next();
        details = wizard.FileDetails().text().toStdString();
        EXPECT_EQ(wizard.Step(), 3);
        EXPECT_TRUE(wizard.NextButton().isEnabled()) << "a known type needs no conversion";
        SaveScreenshot(wizard, "edi_import_wizard");
        wizard.Next();
        return wizard.result() == QDialog::Accepted;
    };
    page.Actions().ImportMessage().trigger();
    ProcessEvents();

    EXPECT_THAT(details, HasSubstr("Message class: UN/EDIFACT"));
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 1);
    TMsgListItem& entry = Edi().MsgList_In().GetMsg(0);
    // The interchange is one list entry with a child for each message. The import also leaves
    // source state 2 and the path of the file in the entry.
    EXPECT_EQ(entry.GetChildCount(), 3);
    EXPECT_EQ(entry.Action(TActionKind::source).state, 2);
    EXPECT_EQ(entry.Action(TActionKind::source).extra, file.native());
    ASSERT_FALSE(dialogs_->Shown().empty());
    EXPECT_EQ(dialogs_->Shown().back().text, "File import successful.\n");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown(RowOf(0)).size(), 3u);
}

TEST_F(EdiMessageActionsTest, AMessageIsViewedThroughItsStructure) {
    Archive(Interchange(DelforMessage("A")), TEDIViewMode::evmInbox);
    TfrEDIModule& page = Open();
    Select(RowOf(0));
    ASSERT_TRUE(page.Actions().DataView().isEnabled());
    std::string title;
    std::vector<std::string> top;
    int fields = 0;
    // Called in place of showing the viewer. Title, tree and grid are copied into locals here,
    // because the viewer belongs to the action and is checked after the trigger.
    page.Actions().showDataViewer = [&](TMsgDataViewer& viewer, const Path& msgFile, Stream& data) {
        viewer.Load(msgFile, data);
        title = viewer.Title();
        QTreeWidget& tree = viewer.View().Tree();
        for (int item = 0; item < tree.topLevelItemCount(); ++item)
            top.push_back(tree.topLevelItem(item)->text(0).toStdString());
        fields = viewer.View().Grid().rowCount();
        viewer.show();
        viewer.View().ExpandTree();
        ProcessEvents();
        // At its first size the tree takes room for its captions, and one wider than the tree scrolls, uncut.
        const int shown = viewer.View().Splitter().sizes().value(0);
        const int handle = viewer.View().Splitter().handleWidth(); // the splitter takes its room from the panes
        // The tree's pane has to lie between its standard width and half the viewer, whichever way
        // round they are. With a standard width of 300 in a viewer 800 wide, the pane may have 300
        // to 400; the handle's width is allowed for at the lower end.
        EXPECT_GE(shown + handle, std::min(TfrMsgDataView::kTreeWidth, viewer.width() / 2));
        EXPECT_LE(shown, std::max(TfrMsgDataView::kTreeWidth, viewer.width() / 2));
        const QFontMetrics metrics(tree.font());
        for (QTreeWidgetItemIterator item(&tree); *item; ++item) {
            // A row that is hidden or lies under a closed parent has no place on the screen to
            // measure.
            if ((*item)->isHidden() || ((*item)->parent() && !(*item)->parent()->isExpanded()))
                continue;
            // The caption starts after the indentation and the icon, so the three widths together
            // must fit into the column. The column may be wider than the pane, in which case the
            // tree scrolls.
            EXPECT_LE(tree.visualItemRect(*item).left() + tree.style()->pixelMetric(QStyle::PM_SmallIconSize) +
                          metrics.horizontalAdvance((*item)->text(0)),
                      tree.columnWidth(0))
                << (*item)->text(0).toStdString() << " is cut";
        }
        SaveScreenshot(viewer, "edi_data_viewer");
        viewer.hide();
    };
    page.Actions().DataView().trigger();
    ProcessEvents();
    EXPECT_THAT(title, HasSubstr("\"EDIFACT DELFOR 96A\" received on ")) << "the type by its name";
    EXPECT_THAT(title, HasSubstr(" from \"Acme\""));
    EXPECT_THAT(top, ElementsAre(::testing::_)) << "one interchange";
    EXPECT_GT(fields, 3) << "the envelope's fields";
    EXPECT_THAT(dialogs_->Shown(), ::testing::IsEmpty());
}

TEST_F(EdiMessageActionsTest, AMessageIsShownAsTextAndPrintedForTheChosenIdentity) {
    Archive(Interchange(DelforMessage("A")), TEDIViewMode::evmInbox);
    TfrEDIModule& page = Open();
    Select(RowOf(0));
    ASSERT_TRUE(page.Actions().EditMsg().isEnabled());
    page.Actions().EditMsg().trigger();
    ProcessEvents();
    ASSERT_NE(page.Actions().Viewer(), nullptr);
    EXPECT_THAT(page.Actions().Viewer()->Text(), HasSubstr("Document/message number             : PLAN-A"));
    page.Actions().Viewer()->close();

    // The second address makes the page ask for an identity when printing; the first belongs to
    // the default entry.
    VDAPrf().SetAdr(VDAPrf().AddAdr(), {.name1 = "Our Company", .id = "Plant 2"});
    ASSERT_TRUE(page.Actions().PrintMsg().isEnabled());
    bool asked = false;
    // Queued before the trigger, as printing blocks in the modal dialog and the timer fires inside
    // that loop. The flag shows that the dialog did open; without it a print that skipped the
    // question would pass.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TfmSelectIdentity*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        asked = true;
        dialog->Identities().setCurrentIndex(1);
        dialog->accept();
    });
    page.Actions().PrintMsg().trigger();
    ProcessEvents();
    EXPECT_TRUE(asked) << "two identities: the operator chooses";
    // The sum accepts either way of output, printed or drawn, but demands exactly one print.
    ASSERT_EQ(Printed().size() + Drawn().size(), 1u);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(0).Action(TActionKind::print).state, PRINTSTATE_PRINTED);
    ASSERT_FALSE(dialogs_->Shown().empty());
    EXPECT_EQ(dialogs_->Shown().back().text, "Message successfully printed.\n");
}

TEST_F(EdiMessageActionsTest, WithoutAPrinterAMessageCanStillBePrintedAndTheTooltipSaysWhatIsMissing) {
    // The printers are taken away before the page is opened, so the action has its tooltip for
    // this case from the start.
    SetPrinterNames({});
    Archive(Interchange(DelforMessage("A")), TEDIViewMode::evmInbox);
    TfrEDIModule& page = Open();
    Select(RowOf(0));
    EXPECT_TRUE(page.Actions().PrintMsg().isEnabled());
    EXPECT_THAT(page.Actions().PrintMsg().toolTip().toStdString(), HasSubstr("PDF file"));
    EXPECT_THAT(page.Actions().PrintMsg().toolTip().toStdString(), HasSubstr("CUPS"));
    // The hint is long: it wraps to a width that can be read, not to one line across the screen.
    QToolTip::showText(QPoint(100, 100), page.Actions().PrintMsg().toolTip());
    QWidget* tip = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        ProcessEvents();
        // Qt shows its tooltips in a class of its own that no public header declares, so the
        // widget is found by class name among the top level windows. It may take a few events to
        // appear, hence the wait.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = widget;
        return tip != nullptr;
    }));
    SaveScreenshot(*tip, "print-message-tooltip");
    EXPECT_LT(tip->width(), 700);
    // A height of more than three lines shows that the text was wrapped, and not just cut to fit
    // the width.
    EXPECT_GT(tip->height(), 3 * tip->fontMetrics().height()) << "several lines";
    QToolTip::hideText();
}

TEST_F(EdiMessageActionsTest, TheProtocolOfAMessageIsSearchedUnderItsFilesProcessAndTime) {
    TMsgListItem& file = Archive(Interchange(DelforMessage("B1") + DelforMessage("B2"), 2), TEDIViewMode::evmInbox);
    // The process id and the time are set on the file's entry, while the row selected below is its
    // second message. The command must carry the file's values: {2025, 6, 7, 8, 9, 10} becomes
    // "-date:20250607080910".
    file.gpid = 4711;
    file.SetAction(TActionKind::source, 1, DateTime::From({2025, 6, 7, 8, 9, 10}));
    TfrEDIModule& page = Open();
    CommandLine started;
    page.Actions().startProgram = [&](const CommandLine& command) { started = command; };
    Select(RowOf(1, RowOf(0)));
    ASSERT_TRUE(page.Actions().ViewMsgLog().isEnabled());
    page.Actions().ViewMsgLog().trigger();
    ASSERT_GE(started.size(), 4u);
    EXPECT_EQ(Path(started[0]).filename(), "varnwick");
    EXPECT_THAT(started, ::testing::IsSupersetOf({"-loaddefault", "-gpids:4711", "-date:20250607080910"}));

    // Lets the start fail with an exception. The page has to catch it and show its text below its
    // own line in a message box.
    page.Actions().startProgram = [](const CommandLine&) { throw Exception("not found"); };
    page.Actions().ViewMsgLog().trigger();
    ASSERT_FALSE(dialogs_->Shown().empty());
    EXPECT_THAT(dialogs_->Shown().back().text,
                ::testing::StartsWith("Error starting the protocol analyser.\nnot found"));
}

/// Whether another thread gets the lock of the lists and the archive now.
bool FreeForOthers(ArchiveLock& mutex) {
    // The lock is tried on a thread of its own, since a try on the calling thread would say
    // nothing about others: it might succeed on a lock that this thread holds already. get() waits
    // for the answer, and the lock is given back on the thread that took it.
    return std::async(std::launch::async,
                      [&mutex] {
                          if (!mutex.try_lock())
                              return false;
                          mutex.unlock();
                          return true;
                      })
        .get();
}

TEST_F(EdiMessageActionsTest, NoListStaysLockedWhileAnActionWaitsForTheOperator) {
    Archive(Interchange(DelforMessage("C")), TEDIViewMode::evmOutbox);
    Archive(Interchange(DelforMessage("A")), TEDIViewMode::evmInbox);
    Archive(Interchange(DelforMessage("B")), TEDIViewMode::evmInbox);
    TfrEDIModule& page = Open();
    // One lock serves both lists: it is fetched from the inbox here and also held below for the
    // change in the outbox.
    ArchiveLock& lock = Edi().MsgList_In().Mutex();

    // Sending: the entry that the EDI threads changed meanwhile is the one that goes out.
    page.SelectNode("edioutbox");
    Select(RowOf(0));
    // Stays empty if the operator is never asked, so the comparison with true below covers both:
    // the question came, and the lock was free during it.
    std::optional<bool> freeWhileAsked;
    page.Actions().inputQuery = [&](const std::string&, const std::string&, const std::string&) {
        freeWhileAsked = FreeForOthers(lock);
        if (*freeWhileAsked) // else the change below would wait for ever
            std::async(std::launch::async, [&] {
                // The lock is taken here and handed to SetAction as proof, in the form for callers
                // that already hold it. get() lets the question return after the change is
                // complete.
                const std::lock_guard held(lock);
                Edi().MsgList_Out().GetMsg(0).SetAction(held, TActionKind::print, 1, Now());
            }).get();
        return std::optional<std::string>("c.edi");
    };
    page.Actions().SendMsg().trigger();
    ProcessEvents();
    EXPECT_EQ(freeWhileAsked, true);
    EXPECT_EQ(Edi().MsgList_Out().GetMsg(0).Action(TActionKind::send).state, 1);
    // The print state set during the question is still there next to the new send state, so
    // sending didn't write back an older copy of the entry.
    EXPECT_EQ(Edi().MsgList_Out().GetMsg(0).Action(TActionKind::print).state, 1);

    // Exporting: the entry is found again afterwards, and when it has left its list no other gets its state.
    page.SelectNode("ediinbox");
    // Finds a row by its message number, because the order of A and B isn't fixed. An unknown
    // number gives an invalid index.
    const auto rowOf = [&](std::string_view number) {
        for (int row = 0; row < page.Messages().model()->rowCount(); ++row)
            if (page.Messages().model()->index(row, 4).data().toString().toStdString() == number)
                return RowOf(row);
        return QModelIndex();
    };
    Select(rowOf("A"));
    const Path file = Root() / "a.edi";
    // Cleared so that the true left from sending can't pass for an answer of the export.
    freeWhileAsked.reset();
    page.Actions().showExportWizard = [&](TfmEDIExportMsgWizard& wizard) {
        freeWhileAsked = FreeForOthers(lock);
        if (*freeWhileAsked)
            std::async(std::launch::async, [&] {
                TMessageList& inbox = Edi().MsgList_In();
                // Plays another thread that removes the very entry being exported. The loop stops
                // after the removal, since the index and the entry found no longer match the list.
                for (int index = 0; index < inbox.GetCount(); ++index)
                    if (inbox.GetMsg(index).info.id2 == AsAnsi("A")) {
                        inbox.Remove(inbox.GetMsg(index));
                        break;
                    }
            }).get();
        wizard.show();
        wizard.Next();
        wizard.FileEdit().setText(Q(file.native()));
        wizard.Next();
        return wizard.result() == QDialog::Accepted;
    };
    page.Actions().ExportMsg().trigger();
    ProcessEvents();
    EXPECT_EQ(freeWhileAsked, true);
    // The file is written although its entry has gone. The entry left over is B, and its export
    // state must still be 0: the result must not go to whatever now stands in A's place.
    EXPECT_TRUE(FileExists(file));
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 1);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(0).Action(TActionKind::exportState).state, 0);
}

TEST_F(EdiMessageActionsTest, AFileThatThePrefilterBlocksFailsTheCheckInPlaceOfTheFileBefore) {
    const Path good = Root() / "good.edi";
    WriteFileDurably(good, Interchange(DelforMessage("G")));
    const Path blocked = Root() / "blocked.edi";
    WriteFileDurably(blocked, Interchange(DelforMessage("X")));
    // The filter script must exist before the wizard is built, so that its list offers it, under
    // the file name without extension: "block". The script aborts for any data, so the interchange
    // in blocked.edi is refused although it is well formed.
    PutFile("$MSGS$\\Filter\\block.flt",
            "procedure Filter(var InStream, OutStream: TStream; var Res: Integer); begin Res := fiAbort end;");
    TfmEDIImportMsgWizard wizard;
    wizard.show();
    wizard.FileEdit().setText("chosen before"); // so that the file page opens without the file chooser
    wizard.Next();
    wizard.Partners().SetSelected(partner_.keyCode);
    wizard.Next();
    ASSERT_EQ(wizard.Step(), 2);
    wizard.FileEdit().setText(Q(good.native()));
    ASSERT_TRUE(wizard.CheckFile());
    // The name of a file that passed is held first, to show below that a failed check clears it.
    // Otherwise the wizard could go on with good.edi while the operator sees blocked.edi.
    EXPECT_EQ(wizard.FileName(), good.native());

    // The wizard is searched for the box by its object name, so renaming the widget breaks this
    // test.
    auto* prefilter = wizard.findChild<QComboBox*>("cbxPrefilter");
    ASSERT_NE(prefilter, nullptr);
    ASSERT_EQ(prefilter->findText("block"), 1);
    wizard.FileEdit().setText(Q(blocked.native()));
    prefilter->setCurrentIndex(1);
    EXPECT_FALSE(wizard.CheckFile());
    EXPECT_EQ(wizard.FileName(), "");
    EXPECT_THAT(wizard.FileDetails().text().toStdString(), HasSubstr("Data blocked by filter."));
}

TEST_F(EdiMessageActionsTest, ReTickingConvertDataTakesTheConversionFromTheMessageFolder) {
    TfmEDIExportMsgWizard wizard;
    // The type is set before the wizard is shown, as the first page describes it right away.
    wizard.SetMsgType("DELFOR|96A|");
    wizard.show();
    ASSERT_EQ(wizard.Step(), 0);
    EXPECT_THAT(wizard.MsgDetails().text().toStdString(),
                ::testing::StartsWith("Message type: EDIFACT DELFOR 96A\r\n"));
    wizard.ConvertBox().setChecked(true);
    wizard.UseConversion(StructurePath("delfor_to_flat.cnv"));
    // Clearing the tick drops the conversion. Setting it again must bring back the same file with
    // its full path, with no file chosen a second time.
    wizard.ConvertBox().setChecked(false);
    EXPECT_TRUE(wizard.ConvFile().empty());
    wizard.ConvertBox().setChecked(true);
    EXPECT_EQ(wizard.ConvFile(), StructurePath("delfor_to_flat.cnv"));
    EXPECT_TRUE(wizard.ConvFile().is_absolute());
}

} // namespace
} // namespace qx5::test
