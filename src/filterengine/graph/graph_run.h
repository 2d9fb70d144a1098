#pragma once

#include "filterengine/graph/filter_graph.h"

namespace qx5 {

/// One run of a graph: it decides which filter runs next, depth first, and what each result leads to.
class GraphRun {
public:
    explicit GraphRun(TFilterGraph& graph) : graph_(graph) {}

    /// The result of the filter that ran last.
    TFilterResult Execute(const PinItemPtr& inputItem);

private:
    // These give false when the run is over.
    bool RunStartFilter(TFilterObject& filter, const PinItemPtr& inputItem);
    bool Step();

    void FollowOutputs(TFilterObject& filter);
    void FollowErrorPin(TFilterObject& filter, bool terminate);
    bool RouteError(TFilterObject& failed);
    void Abandon();
    bool ResumeWaitingFilter();
    void ResolveStandstill();
    void ReportZombies();

    TFilterObject* FilterBehind(const TOutputPin& pin) const;
    void Schedule(TFilterObject& filter, std::size_t position);
    void RemoveCurrent();

    TFilterGraph& graph_;
    std::vector<TFilterObject*> executeList_;
    std::vector<TFilterObject*> waitList_; ///< filters that have more to give, the latest first
    std::size_t position_ = 0;
    std::size_t failedInARow_ = 0; ///< filters that lacked an input, in this pass
    TFilterResult last_ = TFilterResult::frError;
};

} // namespace qx5
