/*
 * Runs filter graphs written as text and checks their results, messages, order of execution and
 * effect on files. Two filters registered for these tests let a graph end with a chosen result or
 * get in the way of a later deletion. Most tests go through RunGraph() and so through the engine;
 * one executes a TFilterGraph directly to see its finer result codes. Where syntax is at stake the
 * graph is raw statements behind the header from Text(), elsewhere GraphText builds it and does
 * the quoting.
 */
#include "filterengine/graph/filter_graph.h"
#include "filterengine/model/filter_factory.h"
#include "filterengine/support/filter_fixture.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using enum TFilterGraphExecResult;

/// Ends with the result that its property names, passes its item on when that is "ok", and never frees it.
class Ending final : public TFilterObject {
public:
    Ending() : TFilterObject({}) {}

private:
    PropertyTable Properties() override {
        // The names carry no values of their own, so their order has to follow that of the
        // enumerators of TFilterResult.
        return {Required("With", {result_, {"ok", "break", "error", "wait", "abort", "silent", "handle"}}),
                Optional("Typed", typed_)};
    }
    // With "Typed" set, the input asks for a type that the output of "In" does not match, which
    // produces the "Error connecting pins" case.
    void Init() override { GetInputPins()[0].type = typed_ ? "EDI" : ""; }
    TFilterResult Execute() override {
        if (result_ == TFilterResult::frOK)
            PassThrough();
        return result_;
    }

    TFilterResult result_ = TFilterResult::frOK;
    bool typed_ = false;
};

/// Puts a folder in the place of the file that its property names, so that the file can no longer be deleted.
class Obstructing final : public TFilterObject {
public:
    Obstructing() : TFilterObject({}) {}

private:
    PropertyTable Properties() override { return {Required("FileName", fileName_)}; }
    TFilterResult Execute() override {
        // The file has to go first, since a folder cannot be created under a name that is taken.
        // The file put inside then keeps the folder from being deleted by a plain remove, which
        // would succeed on an empty one.
        std::filesystem::remove(fileName_);
        test::Spit(Path(fileName_) / "inside", "");
        PassThrough();
        return TFilterResult::frOK;
    }

    std::string fileName_;
};

class GraphTest : public test::FilterTest {
protected:
    GraphTest() {
        // The base class has registered and started the engine by now, so the factory exists.
        // Graph texts refer to the classes by these names.
        FilterFactory().RegisterFilter<Ending>("End");
        FilterFactory().RegisterFilter<Obstructing>("Obstruct");
    }

    static std::string Text(const std::string& statements) {
        // "In" passes on the item given to the run. As it is declared here, a statement such as
        // "IN : End" is a redeclaration, because filter ids ignore case.
        return "Q48|FILTERGRAPH|01\r\nIn : TFilter_DirectInput\r\n" + statements;
    }

    std::vector<std::string> CapturedBy() const {
        std::vector<std::string> ids;
        for (const auto& item : Captured())
            ids.push_back(item.by);
        return ids;
    }
};

TEST_F(GraphTest, FaultyTextFailsTheRunAndNamesTheFault) {
    std::string deep;
    // Each turn wraps the text so far in one more nested graph, which gives 40 levels, more than
    // the loader accepts.
    for (int i = 0; i < 40; ++i)
        deep = "N:[Q48|FILTERGRAPH|1 " + deep + "]";
    const std::pair<std::string, std::string> cases[] = {
        {"input : End", R"("input" not allowed as filter ID)"},
        {"IN : End", "Redeclaration of IN"},
        {"A : Nothing", "Unknown filter class Nothing"},
        {"A : End {With ok}", R"(Property read error at filter "A": "=" expected, "ok" found!)"},
        {"A : End {With=*.txt}", R"(Property read error at filter "A": "," expected, "." found!)"},
        {"A : End {With=ok", R"(Missing "}")"},
        {"A : End", R"(Missing required property declaration for filter "A : End")"},
        {"A : End {}", R"(Missing required property "With" in declaration of filter "A : End")"},
        {"A : End {With=ok,Typed=1}", R"(Unknown enumeration value "Typed=1" in declaration of filter "A : End")"},
        {"A : End {With=ok,X=1}", R"(Unknown properties declared for filter "A : End")"},
        {"A : TFilter_Conditional {ConditionalPinCount=-1}",
         R"(Property validation error in filter "A : TFilter_Conditional")"},
        {"A : TFilter_Splitter {OutPinCount=2000000000}", R"(Too many pins for filter "A")"},
        {"A->In", "Unknown filter A"},
        {"In.1->Output", R"(Invalid output pin identifier "1" in connection from filter "In")"},
        {"In.0 Output", R"(Missing "->")"},
        {"In->A", R"(Unknown filter ID "A")"},
        {"In->in", "Circular reference at in. Can't connect a filter to itself."},
        {"In->Output.Error", R"(Connections to Output.Error not allowed (found in "Output").)"},
        {"A:End{With=ok} In->A.x", R"(Invalid input pin identifier "X" in connection to filter "A")"},
        {"A:End{With=ok,Typed=TRUE} In->A", "Error connecting pins"},
        {"BreakGraph=yes", R"(Invalid parameter value (param "BreakFilter", invalid value "YES"))"},
        {"Colour=red", R"(Unknown parameter name "Colour")"},
        {"Lonely", R"(Operator expected but none found following "Lonely".)"},
        {"A : [Q48|FILTERGRAPH|01", R"(Missing "]")"},
        {"A : [B : End]", "Stream is no FilterGraph!"},
        {deep, R"(Filter graphs are nested too deeply at "N".)"},
    };
    for (const auto& [statements, error] : cases) {
        // The meta data of the input has to come back with the error, even though the text is
        // rejected before a filter gets to see the item.
        const TRunOnceData run = RunGraph(Text(statements), test::DataItem("", {{"JobID", "7"}}));
        EXPECT_EQ(run.result, TFilterGraphResult::fgrError) << statements;
        EXPECT_EQ(run.lastError.msgText, error);
        EXPECT_EQ(run.metaData.GetValue("JobID"), "7");
    }
}

TEST_F(GraphTest, ResultIsThatOfTheLastFilter) {
    // An error in a nested graph ends the outer one with fgerError, unless "N.error" is connected:
    // then "B" takes the item and its "ok" decides. A filter that breaks still gives fgerOk, while
    // fgerOkBreak comes from the parameter BreakGraph.
    const std::pair<std::string, TFilterGraphExecResult> cases[] = {
        {"A:End{With=ok} In->A", fgerOk},
        {"// a comment\nA:End{ // and another\nWith=\"break\"} In->A", fgerOk},
        {"BreakGraph=true A:End{With=ok} In->A", fgerOkBreak},
        {"A:End{With=error} In->A", fgerError},
        {"A:End{With=abort} In->A", fgerAbortOk},
        {"A:End{With=silent} In->A", fgerSilentAbortOK},
        {"A:End{With=handle} In->A", fgerOkHandleError},
        {"N:[Q48|FILTERGRAPH|1 A:End{With=error} Input->A A->Output]{\"\"} In->N", fgerError},
        {"N:[Q48|FILTERGRAPH|1 A:End{With=error} Input->A A->Output] B:End{With=ok} In->N N.error->B", fgerOk},
        {"N:[Q48|FILTERGRAPH|1 Input.Data->Output.0 ] B:End{With=abort} In->N.data N.Success->B", fgerAbortOk},
    };
    for (const auto& [statements, result] : cases) {
        TFilterGraph graph;
        graph.LoadFromText(Text(statements));
        // The second round shows that a loaded graph can be executed again with the same outcome,
        // so a run must leave no state behind that alters the next.
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(graph.ExecuteGraph(CreatePinItem()), result) << statements;
        // fgerAbortOk has two meanings, and PreconditionFailed() tells them apart: it is false
        // when a filter aborted, as with "With=abort", and true when there was no item to start
        // with.
        EXPECT_FALSE(graph.PreconditionFailed());
        EXPECT_EQ(graph.ExecuteGraph(nullptr), fgerAbortOk);
        EXPECT_TRUE(graph.PreconditionFailed());
    }
    // Without a loaded text the missing item does not count as a failed precondition; the result
    // is an error.
    EXPECT_EQ(TFilterGraph().ExecuteGraph(nullptr), fgerError);
}

TEST_F(GraphTest, BranchesRunDepthFirstAndAFileIsDeletedAfterTheLast) {
    const Path file = test::Spit(Root() / "a.txt", "data");
    GraphText graph;
    graph.Add("In", "TFilter_FileReader", {{"FileName", file}}).Then("Split", "TFilter_Splitter", {{"OutPinCount", 2}});
    // Pin 1 is connected before pin 0, yet "C" is expected last: the pin number decides which
    // branch runs first, not the order of the text.
    graph.From("Split.1").Then("C", "TFilter_Capture");
    graph.From("Split.0")
        .Then("B", "TFilter_Capture")
        .Then("Delete", "TFilter_PADeleteFile")
        .Then("B2", "TFilter_Capture");

    EXPECT_EQ(RunGraph(graph).result, TFilterGraphResult::fgrOk);
    EXPECT_THAT(CapturedBy(), ElementsAre("B", "B2", "C"));
    // "C" runs after the delete filter and still reads the content from the file, so the deletion
    // has to wait until the last branch is through.
    EXPECT_EQ(Captured().back().data, "data");
    EXPECT_FALSE(exists(file));
    EXPECT_THAT(Log().Warnings(), IsEmpty());
}

TEST_F(GraphTest, ABatchedRunNamesItsFilesAndDeletesOnlyAtItsEndAndAFailedOneDoesNeither) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        const Path original = test::Spit(Root() / "in.txt", "data");
        const Path out = Root() / "out";
        // The first pass leaves its output here and deletes the original, so the second needs an
        // empty place and a newly written input.
        std::filesystem::remove_all(out);
        GraphText graph;
        graph.Parameter("Sync", "BATCH");
        graph.Add("In", "TFilter_FileReader", {{"FileName", original}})
            .Then("Split", "TFilter_Splitter", {{"OutPinCount", 2}});
        // Pin 0 runs first, so the deletion is requested before the writer on pin 1 has read the
        // file. It must be put off to the end of the run, and dropped if "Last" fails.
        graph.From("Split.0").Then("Delete", "TFilter_PADeleteFile");
        graph.From("Split.1")
            .Then("Writer", "TFilter_FileWriter", {{"FileName", out / "*"}})
            .Then("Last", "End", {{"With", fails ? "error" : "ok"}});

        EXPECT_EQ(RunGraph(graph).result, fails ? TFilterGraphResult::fgrError : TFilterGraphResult::fgrOk);
        std::vector<std::string> written;
        // The iterator throws if the folder is missing, so the failed run is expected to leave the
        // folder itself behind. Hidden names are listed too.
        for (const auto& entry : std::filesystem::directory_iterator(out))
            written.push_back(entry.path().filename());
        if (fails) {
            EXPECT_THAT(written, IsEmpty()) << "not even under a hidden name";
            EXPECT_TRUE(exists(original));
        } else {
            EXPECT_THAT(written, ElementsAre("in.txt"));
            EXPECT_EQ(test::Slurp(out / "in.txt"), "data");
            EXPECT_FALSE(exists(original));
        }
    }
}

TEST_F(GraphTest, ABatchedRunThatCannotDeleteAFileStillSucceedsWithWhatItWrote) {
    // What a run wrote may have become a job already; a file that will not go is only a spare copy.
    const Path original = test::Spit(Root() / "in.txt", "data");
    GraphText graph;
    graph.Parameter("Sync", "BATCH");
    graph.Add("In", "TFilter_FileReader", {{"FileName", original}})
        .Then("Split", "TFilter_Splitter", {{"OutPinCount", 2}});
    graph.From("Split.0").Then("Delete", "TFilter_PADeleteFile");
    // The order of this chain matters: the writer takes its copy while the original is still a
    // file, then "Obstruct" puts a folder in its place before the deletion that is due at the end.
    graph.From("Split.1")
        .Then("Writer", "TFilter_FileWriter", {{"FileName", Root() / "out" / "*"}})
        .Then("Obstruct", "Obstruct", {{"FileName", original}});

    EXPECT_EQ(RunGraph(graph).result, TFilterGraphResult::fgrOk);
    EXPECT_EQ(test::Slurp(Root() / "out" / "in.txt"), "data");
    EXPECT_TRUE(is_directory(original));
    EXPECT_THAT(Log().Warnings(), ElementsAre(::testing::HasSubstr("in.txt")));
}

TEST_F(GraphTest, MergerPassesItsInputsOneByOne) {
    GraphText graph;
    // "A" goes to pin 1 and "B" to pin 0, so the expected "ba" shows that the inputs leave in the
    // order of the pins, not of the declarations.
    graph.Add("A", "TFilter_FileReader", {{"FileName", test::Spit(Root() / "a", "a")}}).To("Merge.1");
    graph.Add("B", "TFilter_FileReader", {{"FileName", test::Spit(Root() / "b", "b")}}).To("Merge.0");
    graph.Add("Merge", "TFilter_Merger", {{"InPinCount", 2}}).Then("Out", "TFilter_Capture");

    EXPECT_EQ(RunGraph(graph).result, TFilterGraphResult::fgrOk);
    ASSERT_EQ(Captured().size(), 2u);
    EXPECT_EQ(Captured()[0].data + Captured()[1].data, "ba");
}

TEST_F(GraphTest, RunThatCannotGoOnIsAnError) {
    // "A" waits for its pin 1, which "B" feeds, and "B" waits for the output of "A", so neither
    // can start.
    const auto deadlock =
        RunGraph(Text("A:TFilter_Conditional{ConditionalPinCount=1} B:End{With=ok} In->A A->B B->A.1"));
    EXPECT_EQ(deadlock.result, TFilterGraphResult::fgrError);
    EXPECT_EQ(deadlock.lastError.msgText, "Deadlock");

    // Both outputs of "S" lead to "M", which passes its inputs one at a time. "Keeps" breaks on
    // what it gets without passing it on, and the merger is left over when nothing else can run.
    const auto zombie = RunGraph(Text("S:TFilter_Splitter{OutPinCount=2} M:TFilter_Merger{InPinCount=2} "
                                      "Keeps:End{With=break} In->S S.0->M.0 S.1->M.1 M->Keeps"));
    EXPECT_EQ(zombie.result, TFilterGraphResult::fgrError);
    EXPECT_EQ(zombie.lastError.msgText, "Zombie filters left (will be terminated) [Merger]");
}

TEST_F(GraphTest, NoValueChangesTheShapeOfAGraph) {
    // The name is full of characters that have a meaning in graph text, and a line break. The item
    // reaches "Out" only if GraphText quotes the name so that the parser reads back the same
    // value.
    const Path file = test::Spit(Root() / "a b, {c} -> [d\n.txt", "data");
    GraphText graph;
    graph.Add("In", "TFilter_FileReader", {{"FileName", file}}).Then("Out", "TFilter_Capture");
    RunGraph(graph);
    EXPECT_THAT(CapturedBy(), ElementsAre("Out"));

    EXPECT_THROW(GraphText().Add("Inner", graph), Exception);
    // Taken literally, this value would close its own quotes and property list and declare a
    // delete filter. It is refused with an exception instead of being written into the text.
    EXPECT_THROW(GraphValue("x\"} Delete : TFilter_PADeleteFile {\""), Exception);
}

} // namespace
} // namespace qx5
