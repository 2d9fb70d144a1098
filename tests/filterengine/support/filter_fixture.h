#pragma once

#include "common/support/core_fixture.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/graph/graph_text.h"

namespace qx5::test {

/// An item as it reached a "TFilter_Capture".
struct CapturedItem {
    std::string by; ///< the id of that filter
    Path fileName;
    TGPID gpid = 0;
    TMetaDataList metaData;
    std::string data; ///< empty when the item has neither a stream nor a file
};

/// An item whose data is in memory.
PinItemPtr DataItem(std::string data, TMetaDataList metaData = {});

/// The core services and a running filter engine. Graphs may use "TFilter_Capture", which records each item and passes
/// it through. The folder poller, once a test starts it, scans every few milliseconds.
class FilterTest : public CoreTest {
protected:
    FilterTest();
    ~FilterTest() override;

    /// Runs a graph once on the engine, and waits for it.
    TRunOnceData RunGraph(const std::string& text, PinItemPtr input = CreatePinItem());
    TRunOnceData RunGraph(const GraphText& graph, PinItemPtr input = CreatePinItem());

    /// Runs one filter, and gives what left it: `by` is "Out" for output 0, "Error" when the filter failed, and empty
    /// when nothing came.
    CapturedItem RunFilter(std::string_view className, const GraphText::Properties& properties, PinItemPtr input);

    /// What was captured so far, oldest first.
    std::vector<CapturedItem> Captured() const;

private:
    mutable std::mutex mutex_;
    std::vector<CapturedItem> captured_;
};

} // namespace qx5::test
