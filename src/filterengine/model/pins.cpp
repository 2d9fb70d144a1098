#include "filterengine/model/pins.h"

#include "filterengine/model/filter_object.h"
#include "foundation/numbers.h"

#include <algorithm>

namespace qx5 {

void TOutputPin::SetPinItem(PinItemPtr item) {
    item_ = std::move(item);
    passedThrough_ = nullptr;
}

void TOutputPin::PassThrough(TInputPin& input) {
    item_ = input.GetPinItem();
    passedThrough_ = &input;
    ++input.passCount_;
}

void TOutputPin::SignalFree(bool terminate) {
    if (item_)
        Filter().FreePinItem(*this, terminate);
}

void TOutputPin::Release() {
    TInputPin* const input = passedThrough_;
    Reset();
    if (input && --input->passCount_ <= 0)
        input->SignalFree();
}

bool TInputPin::Connect(TOutputPin& output) {
    if (output.connected_)
        SysWatch().Error(Tr("Output pin already connected"));
    if (!type.empty() && type != output.type) {
        SysWatch().Error(Tr("Incompatible pins"));
        return false;
    }
    if (output.connected_)
        output.connected_->connected_ = nullptr;
    connected_ = &output;
    output.connected_ = this;
    return true;
}

void TInputPin::SignalFree(bool terminate) {
    passCount_ = 0;
    if (connected_)
        connected_->SignalFree(terminate);
}

template <typename Pin>
void TPinList<Pin>::SetCount(int count) {
    if (count > kMaxCount)
        SysWatch().RaiseError(Format(Tr("Too many pins for filter \"%s\""), owner_.ID()));
    while (Count() < count)
        pins_.emplace_back(owner_);
    while (count >= 0 && Count() > count)
        pins_.pop_back();
}

template <typename Pin>
std::optional<int> TPinList<Pin>::IndexOf(std::string_view name) const {
    const auto named = std::ranges::find_if(pins_, [&](const Pin& pin) { return SameText(pin.name, name); });
    if (named != pins_.end() && !name.empty())
        return static_cast<int>(named - pins_.begin());
    const int number = StrToIntDef(name, -1);
    return number >= 0 && number < Count() ? std::optional(number) : std::nullopt;
}

template <typename Pin>
bool TPinList<Pin>::GetReady() const {
    return std::ranges::all_of(pins_, &Pin::IsReady);
}

template <typename Pin>
void TPinList<Pin>::SignalFree(bool terminate) {
    for (Pin& pin : pins_)
        pin.SignalFree(terminate);
}

template class TPinList<TInputPin>;
template class TPinList<TOutputPin>;

TOutputPin* TOutputPinList::GetByName(std::string_view name) {
    if (SameText(name, kErrorPinName))
        return &errorPin_;
    const auto index = IndexOf(name);
    return index ? &(*this)[*index] : nullptr;
}

} // namespace qx5
