/*
 * Runs small filter graphs over EDI files and looks at what arrives at their ends. A graph starts
 * with a direct input, passes through the filter under test and ends in a capture filter, which
 * records each item under its own id in a list the fixture owns. Run starts the graph and handles
 * events until it reports its end; only then do the tests read the list through By, the log and
 * the inbox. The list is guarded by a mutex because filters may execute on other threads.
 */
#include "common/startup/odette_init.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/filters/ebcdic.h"
#include "filterengine/graph/graph_text.h"
#include "filterengine/model/filter_factory.h"
#include "platform/files.h"

namespace qx5::test {
namespace {

// What one capture filter saw of one item. The data is copied here, so it can be compared after
// the graph and its streams are gone.
struct Captured {
    std::string by;
    Path fileName;
    TGPID gpid;
    TMetaDataList metaData;
    std::string data;
};

// Holds references to the fixture's list and mutex, so the fixture has to outlive every graph that
// uses it.
class CaptureFilter final : public TFilterObject {
public:
    explicit CaptureFilter(std::vector<Captured>& items, std::mutex& mutex)
        : TFilterObject({}), items_(items), mutex_(mutex) {}

private:
    TFilterResult Execute() override {
        TPinItem& item = GetInputItem();
        // Several capture filters write to the same list, as Msg and Sig do in the first test.
        const std::lock_guard lock(mutex_);
        items_.push_back({ID(), item.fileName, item.gpid, item.metaData, InputData().ReadAll()});
        // The item is handed on unchanged, so a capture filter can stand anywhere in a graph.
        PassThrough();
        return TFilterResult::frOK;
    }

    std::vector<Captured>& items_;
    std::mutex& mutex_;
};

class EdiFilters : public EdiProcessingTest {
protected:
    // The filter is registered by name, so that graph texts can use it like a built-in one. Each
    // call of the factory makes a new filter bound to the same list.
    EdiFilters() : partner(AddEdiPartner("Acme")) {
        FilterFactory().RegisterFilter("TFilter_Capture",
                                       [this] { return std::make_unique<CaptureFilter>(captured, mutex); });
    }

    TRunOnceData Run(const GraphText& graph, PinItemPtr input) {
        // The outcome is shared with the callback and not a local reference: when the wait below
        // gives up and Run throws, a graph that ends later still writes to valid memory.
        auto outcome = std::make_shared<std::optional<TRunOnceData>>();
        if (!FilterEngine().RunFilterGraphOnce("TEST", graph.Text(), std::move(input),
                                               [outcome](const TRunOnceData& data) { *outcome = data; }) ||
            !RunUntil([&] { return outcome->has_value(); }))
            throw Exception("The graph did not finish");
        return **outcome;
    }

    // Returns copies made under the lock, in order of arrival. The id is the name that the graph
    // text gave the capture filter. The list is never cleared, so a second Run in the same test
    // adds to the first.
    std::vector<Captured> By(std::string_view id) {
        const std::lock_guard lock(mutex);
        std::vector<Captured> items;
        std::ranges::copy_if(captured, std::back_inserter(items), [&](const Captured& item) { return item.by == id; });
        return items;
    }

    static PinItemPtr FileItem(const Path& file, TMetaDataList metaData = {}) {
        // Every file enters with the id 500, which lets a test tell an item that kept its file's
        // id from one that got its own.
        PinItemPtr item = CreatePinItem(file, 500);
        item->metaData = std::move(metaData);
        return item;
    }

    TestPartner partner;
    std::mutex mutex;
    std::vector<Captured> captured;
};

TEST_F(EdiFilters, EachIdentifiedMessageIsEmittedAndTheFileFollowsEvenWhenTheLastIsUnknown) {
    GraphText graph;
    graph.Add("In", "TFilter_DirectInput").Then("Split", "TFilter_ForEachMessage");
    graph.Then("Archive", "TFilter_MessageDBList").Then("Msg", "TFilter_Capture");
    // The signal output is a second branch: it emits the file itself, once its messages are
    // through.
    graph.From("Split.Signal").Then("Sig", "TFilter_Capture");
    // This message type has no definition. It stands last, where the end of the file could be tied
    // to a message that is never emitted.
    const std::string unknown = "UNH+M9+NOTYPE:D:96A:UN'BGM+1'UNT+2+M9'";
    const std::string data = Interchange(DelforMessage("M1") + DelforMessage("M2") + unknown, 3);
    const Path file = Spit(Root() / "three.edi", data);
    Run(graph, FileItem(file, {{"PartnerID", partner.keyCode}, {"Direction", "incoming"}}));

    const auto messages = By("Msg");
    ASSERT_EQ(messages.size(), 2u);
    // With several messages in a file, none of them stands for the file: each has an empty file
    // name and an id of its own. A file with a single message, further below, passes on its name
    // and the id 500.
    EXPECT_TRUE(messages[0].fileName.empty());
    EXPECT_NE(messages[0].gpid, messages[1].gpid);
    EXPECT_EQ(messages[1].metaData.GetValue("MsgType"), "DELFOR|96A|");
    ASSERT_EQ(By("Sig").size(), 1u);
    EXPECT_EQ(By("Sig")[0].data, data);
    // The archive filter lists only the two identified messages.
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 2);

    // A second file starts afresh: nothing of the first one is carried over.
    const Path one = Spit(Root() / "one.edi", Interchange(DelforMessage("S1"), 1));
    Run(graph, FileItem(one, {{"PartnerID", partner.keyCode}, {"Direction", "incoming"}}));
    // The list now holds both runs: two messages from the first file and one from the second.
    ASSERT_EQ(By("Msg").size(), 3u);
    EXPECT_EQ(By("Msg")[2].fileName, one);
    EXPECT_EQ(By("Msg")[2].gpid, 500);
    EXPECT_EQ(By("Sig").size(), 2u);
}

TEST_F(EdiFilters, AMessageIsPrintedOnTheMainThreadOnTheDefaultPrinterWhenItsOwnIsMissing) {
    GraphText graph;
    // No printer named "Nowhere" exists, so the filter falls back on the default printer, logs
    // that, and still passes the message on.
    graph.Add("In", "TFilter_DirectInput")
        .Then("Split", "TFilter_ForEachMessage")
        .Then("Print", "TFilter_PrintMessage", {{"PrinterName", "Nowhere"}, {"PrinterOrientation", "poLandscape"}})
        .Then("Msg", "TFilter_Capture");
    Run(graph, FileItem(Spit(Root() / "p.edi", Interchange(DelforMessage("P1"), 1)), {{"PartnerID", partner.keyCode}}));
    ASSERT_EQ(Printed().size(), 1u);
    EXPECT_EQ(By("Msg").size(), 1u);
    EXPECT_TRUE(Log().Contains("Default printer will be used."));
    EXPECT_TRUE(Log().Contains("Printing \"EDIFACT DELFOR 96A\" successful"));
}

TEST_F(EdiFilters, QueueingTakesTheRulesOptionsAndOnlyLowerCaseEbcdic) {
    // A queued file is processed at once: what became of each shows what its entry said.
    MemoryStream plain(Interchange(DelforMessage("Q1"), 1)), ebcdic;
    // The same bytes go in twice, and only the spelling of the character set differs between the
    // two rounds.
    GermanAnsiToEbcdicStream(plain, ebcdic, {}, false);
    for (const std::string charSet : {"EBCDIC", "ebcdic"}) {
        GraphText graph;
        graph.Add("In", "TFilter_DirectInput")
            .Then("Queue", "TFilter_EDIQueue",
                  {{"CharSet", charSet},
                   {"Filter", ""},
                   {"KeyCode", partner.keyCode},
                   {"OverrideDefaultEDI", true},
                   {"PrintEDI", false},
                   {"SendEDI", true}})
            .Then("Out", "TFilter_Capture");
        Run(graph, FileItem(Spit(Root() / (charSet + ".edi"), ebcdic.Data())));
    }
    // The queue is worked off after the graph has ended, so the checks wait until it is empty, the
    // processing is idle and both source files are gone.
    ASSERT_TRUE(RunUntil([&] {
        return Bridge().Queue()->Count() == 0 && !Edi().Busy() && !FileExists(Root() / "EBCDIC.edi") &&
               !FileExists(Root() / "ebcdic.edi");
    }));
    // Only the lower-case name reads the file as EBCDIC: its message is archived and the file kept as one taken from
    // a folder; the other is not understood.
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 1);
    EXPECT_TRUE(Log().Contains("Unable to identify data as message."));
    EXPECT_TRUE(FileExists(Root() / "Backup" / "ebcdic.edi"));
    EXPECT_FALSE(FileExists(Root() / "Backup" / "EBCDIC.edi"));
}

TEST_F(EdiFilters, QueueingWhileTheEdiProcessingIsStoppedFailsAndLeavesTheFile) {
    // Finalizing the module removes the interface that the queue filter needs; the assertion makes
    // sure that it is really gone before the graph runs.
    OdetteInit().FinalizeModule("EDI");
    ASSERT_EQ(VDAOdInterface(), nullptr);
    GraphText graph;
    graph.Add("In", "TFilter_DirectInput")
        .Then("Queue", "TFilter_EDIQueue",
              {{"CharSet", "ascii"},
               {"Filter", ""},
               {"KeyCode", partner.keyCode},
               {"OverrideDefaultEDI", false},
               {"PrintEDI", false},
               {"SendEDI", false}})
        .Then("Out", "TFilter_Capture");
    const Path file = Spit(Root() / "q.edi", "x");
    Run(graph, FileItem(file));
    EXPECT_TRUE(Log().Contains("was not queued: the EDI processing does not run"))
        << testing::PrintToString(Log().Errors());
    // A failed filter emits nothing, so the capture behind it stays empty.
    EXPECT_TRUE(By("Out").empty());
    EXPECT_TRUE(FileExists(file));
}

TEST_F(EdiFilters, MissingMetadataAnUnknownClassAndAMissingConversionFileFail) {
    // One graph for each filter, with the text that its failure has to leave in the log.
    struct Case {
        std::string filter;
        GraphText::Properties properties;
        bool split; ///< the message filters take only messages
        std::string expected;
    };
    // The expected text of the last case starts within the path, so it fits whatever folder the
    // filter looked in.
    const Case cases[] = {
        {"TFilter_MessageDBList", {}, true, "Missing MetaData \"PartnerID\""},
        {"TFilter_PrintMessage", {{"MsgTypeClass", "Nope"}}, true, "Unknown message type class \"Nope\""},
        {"TFilter_Convert", {{"ConvFile", "nothere.cnv"}}, false, "nothere.cnv\" not found."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.filter);
        GraphText graph;
        graph.Add("In", "TFilter_DirectInput");
        if (test.split)
            graph.Then("Split", "TFilter_ForEachMessage");
        graph.Then("Filter", test.filter, test.properties).Then("Out", "TFilter_Capture");
        // The item has no metadata at all, which is what the first case is about. The other two
        // fail by their own properties.
        Run(graph, FileItem(Spit(Root() / "m.edi", Interchange(DelforMessage("E1"), 1))));
        EXPECT_TRUE(Log().Contains(test.expected)) << testing::PrintToString(Log().Errors());
        EXPECT_TRUE(By("Out").empty());
    }
}

} // namespace
} // namespace qx5::test
