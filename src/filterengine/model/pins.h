#pragma once

#include "filterengine/model/pin_item.h"

#include <deque>

namespace qx5 {

class TFilterObject;
class TInputPin;

/// What the two ends of a connection have in common.
class TPin {
public:
    explicit TPin(TFilterObject& filter) : filter_(filter) {}
    TPin(const TPin&) = delete;
    TPin& operator=(const TPin&) = delete;

    TFilterObject& Filter() const { return filter_; }

    std::string name; ///< empty for a pin that goes by its number
    std::string type; ///< an input with a type takes only outputs of that type

private:
    TFilterObject& filter_;
};

/// Holds an item until the filter behind it is done with it.
class TOutputPin : public TPin {
public:
    using TPin::TPin;

    const PinItemPtr& GetPinItem() const { return item_; }
    bool IsReady() const { return item_ != nullptr; }
    void SetPinItem(PinItemPtr item);
    /// Carries the item of `input`, an input of the same filter, which is freed when no output carries it any more.
    void PassThrough(TInputPin& input);
    bool IsPassedThrough() const { return passedThrough_ != nullptr; }
    TInputPin* ConnectedPin() const { return connected_; }

    /// Tells the filter that the item is no longer needed. With `terminate`, no further one is wanted either.
    void SignalFree(bool terminate = false);
    /// Lets go of the item, and passes that on upstream if it came from there.
    void Release();
    /// Lets go of the item and tells nobody.
    void Reset() { SetPinItem(nullptr); }

private:
    friend class TInputPin;

    PinItemPtr item_;
    TInputPin* passedThrough_ = nullptr;
    TInputPin* connected_ = nullptr;
};

/// Shows the item of the output that it is connected to.
class TInputPin : public TPin {
public:
    using TPin::TPin;

    PinItemPtr GetPinItem() const { return connected_ ? connected_->GetPinItem() : nullptr; }
    bool IsReady() const { return connected_ && connected_->IsReady(); }
    /// False, with an error in the log, when the types do not fit.
    bool Connect(TOutputPin& output);

    void SignalFree(bool terminate = false);
    void Reset() { passCount_ = 0; }

private:
    friend class TOutputPin;

    TOutputPin* connected_ = nullptr;
    int passCount_ = 0; ///< the outputs that carry this pin's item
};

/// A filter's numbered pins. A pin never moves.
template <typename Pin>
class TPinList {
public:
    /// No graph needs more; the limit keeps a faulty text from using up the memory.
    static constexpr int kMaxCount = 1024;

    explicit TPinList(TFilterObject& owner) : owner_(owner) {}

    int Count() const { return static_cast<int>(pins_.size()); }
    /// A negative count is ignored. For the time before the pins are connected.
    void SetCount(int count);
    Pin& operator[](int index) { return pins_.at(static_cast<std::size_t>(index)); }
    auto begin() { return pins_.begin(); }
    auto end() { return pins_.end(); }

    /// The position of the pin with that name, in whatever case, or else with that number.
    std::optional<int> IndexOf(std::string_view name) const;
    /// Whether every pin has an item.
    bool GetReady() const;
    void SignalFree(bool terminate = false);

private:
    TFilterObject& owner_;
    std::deque<Pin> pins_;
};

using TInputPinList = TPinList<TInputPin>;

/// The numbered outputs, and beside them the one for items that failed.
class TOutputPinList : public TPinList<TOutputPin> {
public:
    static constexpr std::string_view kErrorPinName = "ERROR";

    explicit TOutputPinList(TFilterObject& owner) : TPinList(owner), errorPin_(owner) {}

    TOutputPin& ErrorPin() { return errorPin_; }
    /// Null when there is no such pin.
    TOutputPin* GetByName(std::string_view name);

private:
    TOutputPin errorPin_;
};

} // namespace qx5
