/*
 * Runs the filters of one graph until none is left or a result ends the run. Start filters go
 * first and put the filters behind their filled pins on the execute list. Each step then runs the
 * filter at the current position, and its result decides who joins the list and which items are
 * freed. A filter that lacks an input keeps its place while the next one is tried. One that is
 * suspended goes on the wait list, which is looked at when the execute list is empty or stuck.
 */
#include "filterengine/graph/graph_run.h"

#include "common/errors/fault_report.h"
#include "foundation/text.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TFilterResult;

// Cancellation and errors of the engine's own kind go on unchanged. Any other standard exception
// is reported and leaves as an `ESysWatchException`, so callers have just these two kinds to think
// of.
TFilterResult RunFilter(TFilterObject& filter, const PinItemPtr& inputItem) {
    try {
        return filter.DoExecute(inputItem);
    } catch (const ESysWatchException&) {
        throw;
    } catch (const EFilterCancelled&) {
        throw;
    } catch (const std::exception& error) {
        const std::string outcome = Format(Tr("The filter \"%s\" failed; its graph ends with an error."), filter.ID());
        ReportFault(error, outcome);
        throw ESysWatchException(Format(Tr("Fatal error \"%s\" in filter \"%s\""), error.what(), filter.ID()));
    }
}

// No filter will read such a pin, so nobody else would free its item.
void FreeUnconnectedOutputs(TFilterObject& filter) {
    for (TOutputPin& pin : filter.GetOutputPins()) {
        if (!pin.ConnectedPin())
            pin.SignalFree();
    }
}

void TerminateOutputs(TFilterObject& filter) {
    filter.GetOutputPins().SignalFree(true);
    filter.GetOutputPins().ErrorPin().SignalFree(true);
}

bool HoldsAnItem(TFilterObject* filter) {
    return std::ranges::any_of(filter->GetInputPins(), &TInputPin::IsReady);
}

} // namespace

TFilterResult GraphRun::Execute(const PinItemPtr& inputItem) {
    for (TFilterObject* filter : graph_.startFilters_) {
        if (!RunStartFilter(*filter, inputItem))
            return last_;
    }
    // The input end of a nested graph is scheduled like a filter, behind whatever the start
    // filters led to.
    if (graph_.ParentGraph() && graph_.input_)
        Schedule(*graph_.input_, executeList_.size());

    // Waiting filters are asked only when the list is empty, so what one item set off is worked
    // through before a generator gives the next.
    while (!executeList_.empty() || ResumeWaitingFilter()) {
        if (!Step())
            return last_;
        if (position_ >= executeList_.size())
            position_ = 0;
        // With three filters that all lack an input, the count reaches 3 at the end of the pass.
        // The test for zero keeps an emptied list from counting as a standstill.
        if (failedInARow_ > 0 && failedInARow_ == executeList_.size())
            ResolveStandstill();
    }
    ReportZombies();
    return last_;
}

bool GraphRun::RunStartFilter(TFilterObject& filter, const PinItemPtr& inputItem) {
    try {
        last_ = RunFilter(filter, inputItem);
    } catch (const ESysWatchException&) {
        // Unlike in `Step`, a fatal error here becomes a result and does not leave the run as an
        // exception. A cancellation still does.
        last_ = frError;
    }
    if (last_ == frOK) {
        for (const TOutputPin& pin : filter.GetOutputPins()) {
            if (TFilterObject* next = FilterBehind(pin); next && pin.IsReady())
                Schedule(*next, executeList_.size());
        }
        FreeUnconnectedOutputs(filter);
    } else if (last_ == frOKHandleError) {
        FollowErrorPin(filter, true);
    } else {
        TerminateOutputs(filter);
    }
    // Other results, such as a failed precondition, let the next start filter run, though the
    // outputs of this one were terminated.
    return last_ != frError && last_ != frAbortGraph && last_ != frSilentAbort;
}

bool GraphRun::Step() {
    graph_.CheckCancelled();
    if (position_ == 0)
        failedInARow_ = 0;
    TFilterObject& filter = *executeList_[position_];
    const TFilterResult result = RunFilter(filter, nullptr);
    // A filter that lacked an input has not done its work, so the result before it stands.
    if (result != frPreconditionFailed)
        last_ = result;

    switch (result) {
    case frPreconditionFailed:
        ++position_;
        ++failedInARow_;
        return true;
    case frBreak:
        RemoveCurrent();
        FreeUnconnectedOutputs(filter);
        return true;
    case frOK:
    case frOKHandleError:
        // Erased first so that a filter stands in the list at most once, and put in front so that
        // the latest generator is resumed before earlier ones.
        std::erase(waitList_, &filter);
        if (filter.State() == TFilterState::fsSuspended)
            waitList_.insert(waitList_.begin(), &filter);
        // Must come before the outputs are followed: `position_` then marks the gap, and the
        // filters behind go in there, ahead of the rest.
        RemoveCurrent();
        if (result == frOK)
            FollowOutputs(filter);
        else
            FollowErrorPin(filter, false);
        return true;
    case frAbortGraph:
    case frSilentAbort: FreeUnconnectedOutputs(filter); return false;
    case frError: break;
    }
    // The run is over either way; a routed error only changes its result from an error to a
    // handled one.
    if (RouteError(filter))
        last_ = frOKHandleError;
    else
        Abandon();
    return false;
}

void GraphRun::FollowOutputs(TFilterObject& filter) {
    TOutputPinList& outputs = filter.GetOutputPins();
    // Counts down because each insertion goes in front of the one before: outputs 0, 1 and 2
    // leading to A, B and C leave the list as A, B, C.
    for (int i = outputs.Count() - 1; i >= 0; --i) {
        // An empty pin is followed too: a generator fills its last output only when its loop has ended.
        if (TFilterObject* next = FilterBehind(outputs[i]))
            Schedule(*next, position_);
        else if (!outputs[i].ConnectedPin())
            outputs[i].SignalFree();
    }
}

// The filter behind the error pin goes to the end of the list, not to the current position. The
// numbered outputs are freed in any case.
void GraphRun::FollowErrorPin(TFilterObject& filter, bool terminate) {
    TOutputPin& errorPin = filter.GetOutputPins().ErrorPin();
    if (TFilterObject* next = FilterBehind(errorPin); next && errorPin.IsReady())
        Schedule(*next, executeList_.size());
    else if (!errorPin.ConnectedPin())
        errorPin.SignalFree();
    filter.GetOutputPins().SignalFree(terminate);
}

/// Puts the failed item on the graph's ERROR output, if the enclosing graph has a use for it.
bool GraphRun::RouteError(TFilterObject& failed) {
    TInputPinList& inputs = failed.GetInputPins();
    TOutputPin& errorPin = failed.GetOutputPins().ErrorPin();
    // Without a reader outside, or without an item to show, the caller abandons the run instead.
    const bool wanted = graph_.output_ && graph_.GetOutputPins().ErrorPin().ConnectedPin();
    if (!wanted || inputs.Count() == 0 || !(errorPin.IsReady() || inputs[0].IsReady()))
        return false;

    // Beside an error item the input is of no more use, and a loop before the graph goes on only once it is freed.
    if (!errorPin.IsReady())
        errorPin.PassThrough(inputs[0]);
    else if (!errorPin.IsPassedThrough())
        inputs[0].SignalFree();
    // Input 0 is left out, as its item may be the one now shown on the error pin.
    for (int i = inputs.Count() - 1; i > 0; --i)
        inputs[i].SignalFree(true);
    for (TFilterObject* other : executeList_) {
        if (other != &failed)
            other->GetInputPins().SignalFree(true);
    }
    // The output end keeps a pointer to this pin and signals it when the enclosing graph frees the
    // item, so the failed filter has to live until then.
    graph_.output_->ReportError(errorPin);
    return true;
}

// The failed filter is still in the list, so its own pins are released here too.
void GraphRun::Abandon() {
    for (TFilterObject* filter : executeList_) {
        TerminateOutputs(*filter);
        filter->GetInputPins().SignalFree(true);
    }
}

// Schedules at most one filter per call. Suspended ones stay, and one that is neither suspended
// nor ready has ended and is dropped.
bool GraphRun::ResumeWaitingFilter() {
    for (auto waiting = waitList_.begin(); waiting != waitList_.end();) {
        TFilterObject& filter = **waiting;
        if (filter.State() == TFilterState::fsSuspended) {
            ++waiting;
            continue;
        }
        waiting = waitList_.erase(waiting);
        if (filter.State() == TFilterState::fsReady) {
            Schedule(filter, executeList_.size());
            return true;
        }
        FreeUnconnectedOutputs(filter);
    }
    return false;
}

/// Every filter in the list lacks an input. That is a fault only when no more can come and one of them holds an item.
void GraphRun::ResolveStandstill() {
    failedInARow_ = 0;
    const std::size_t waiting = waitList_.size();
    // A shorter wait list means that a filter ended. That may have filled its last output, so the
    // listed filters deserve another pass.
    if (ResumeWaitingFilter() || waitList_.size() < waiting)
        return;
    if (std::ranges::any_of(executeList_, HoldsAnItem))
        SysWatch().RaiseError(Tr("Deadlock"));
    // Nobody holds an item, so the rest simply had nothing to do. The empty list lets the main
    // loop end.
    executeList_.clear();
}

// Filters still suspended now can no longer go on. They turn even a good run into an error.
void GraphRun::ReportZombies() {
    if (waitList_.empty())
        return;
    std::vector<std::string> names;
    for (TFilterObject* filter : waitList_) {
        names.push_back(filter->DisplayName());
        filter->EndRun();
    }
    SysWatch().Error(Format(Tr("Zombie filters left (will be terminated) [%s]"), JoinStrings(names, ", ")));
    last_ = frError;
}

/// Null when the pin is unconnected or leads out of this graph.
TFilterObject* GraphRun::FilterBehind(const TOutputPin& pin) const {
    const TInputPin* input = pin.ConnectedPin();
    return input && input->Filter().ParentGraph() == &graph_ ? &input->Filter() : nullptr;
}

// A filter already listed keeps its place, so one fed by two outputs is not run twice for them.
// Callers pass the current position or the end, never less, or `position_` would point to another
// filter.
void GraphRun::Schedule(TFilterObject& filter, std::size_t position) {
    if (std::ranges::find(executeList_, &filter) == executeList_.end())
        executeList_.insert(executeList_.begin() + static_cast<std::ptrdiff_t>(position), &filter);
}

void GraphRun::RemoveCurrent() {
    executeList_.erase(executeList_.begin() + static_cast<std::ptrdiff_t>(position_));
    // The next filter has moved into this place, so the position stays. The count starts anew
    // because the removed filter may have supplied what others lacked.
    failedInARow_ = 0;
}

} // namespace qx5
