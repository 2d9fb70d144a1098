/*
 * Sets up a running filter engine for tests and carries items through it. The constructor
 * registers the engine and the capture filter before it starts the engine, and the destructor
 * stops it again. RunGraph() hands over a graph and waits for the callback; RunFilter() builds on
 * it by putting one filter into a nested graph with a capture filter behind each way out. Captured
 * items gather in one list under a mutex, so that a test can read it while filters record.
 */
#include "filterengine/support/filter_fixture.h"

#include "filterengine/model/filter_factory.h"
#include "filterengine/register.h"
#include "platform/files.h"

namespace qx5::test {
namespace {

class CaptureFilter final : public TFilterObject {
public:
    explicit CaptureFilter(std::function<void(CapturedItem)> record) : TFilterObject({}), record_(std::move(record)) {}

private:
    TFilterResult Execute() override {
        TPinItem& item = GetInputItem();
        // InputData() is asked for only when there is something to read, so an item without stream
        // or file is recorded with empty data.
        const bool hasData = item.HasStream() || FileExists(item.fileName);
        record_({ID(), item.fileName, item.gpid, item.metaData, hasData ? InputData().ReadAll() : ""});
        PassThrough();
        return TFilterResult::frOK;
    }

    std::function<void(CapturedItem)> record_;
};

} // namespace

PinItemPtr DataItem(std::string data, TMetaDataList metaData) {
    PinItemPtr item = CreatePinItem();
    item->SetStream(std::make_unique<MemoryStream>(std::move(data)));
    item->metaData = std::move(metaData);
    return item;
}

FilterTest::FilterTest() {
    RegisterFilterEngine(GetServices(), {.scanInterval = Milliseconds(20)});
    FilterFactory().RegisterFilter("TFilter_Capture", [this] {
        return std::make_unique<CaptureFilter>([this](CapturedItem item) {
            const std::lock_guard lock(mutex_);
            captured_.push_back(std::move(item));
        });
    });
    FilterEngine().Start();
}

FilterTest::~FilterTest() {
    // The capture filters write to members of this object, which are destroyed right after this
    // body, so the engine has to stop first.
    if (auto* engine = FindService<TFilterEngine>())
        engine->Stop();
}

TRunOnceData FilterTest::RunGraph(const std::string& text, PinItemPtr input) {
    // Shared with the callback, which may still be called after the wait has given up and this
    // function has thrown.
    const auto outcome = std::make_shared<std::optional<TRunOnceData>>();
    const auto onFinished = [outcome](const TRunOnceData& data) { *outcome = data; };
    if (!FilterEngine().RunFilterGraphOnce("TEST", text, std::move(input), onFinished) ||
        !RunUntil([&] { return outcome->has_value(); }))
        throw std::runtime_error("The graph did not finish");
    return **outcome;
}

TRunOnceData FilterTest::RunGraph(const GraphText& graph, PinItemPtr input) {
    return RunGraph(graph.Text(), std::move(input));
}

CapturedItem FilterTest::RunFilter(std::string_view className, const GraphText::Properties& properties,
                                   PinItemPtr input) {
    // Only a nested graph hands a failed item on.
    GraphText inner;
    inner.From("Input").Then("Filter", className, properties).To("Output");
    GraphText graph;
    graph.Add("In", "TFilter_DirectInput").Then("Inner", inner).Then("Out", "TFilter_Capture");
    graph.From("Inner.ERROR").Then("Error", "TFilter_Capture");

    // Items of earlier runs stay in the list, so a higher count is the sign that this run
    // delivered something. If several items came, the last one is returned.
    const std::size_t before = Captured().size();
    RunGraph(graph, std::move(input));
    const std::vector<CapturedItem> items = Captured();
    return items.size() > before ? items.back() : CapturedItem();
}

std::vector<CapturedItem> FilterTest::Captured() const {
    const std::lock_guard lock(mutex_);
    return captured_;
}

} // namespace qx5::test
