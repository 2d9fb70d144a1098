#include "filterengine/model/filter_object.h"

#include "foundation/mem_file_stream.h"

#include <algorithm>

namespace qx5 {
namespace {

/// Looks at the stop token before each block that it reads.
class CancellableStream final : public Stream {
public:
    CancellableStream(Stream& data, std::stop_token stop) : data_(data), stop_(std::move(stop)) {}

    std::size_t ReadSome(std::span<char> buffer) override {
        if (stop_.stop_requested())
            throw EFilterCancelled();
        return data_.ReadSome(buffer);
    }
    void Write(BytesView data) override { data_.Write(data); }
    std::int64_t Size() const override { return data_.Size(); }
    std::int64_t Position() const override { return data_.Position(); }
    void Seek(std::int64_t position) override { data_.Seek(position); }
    void SetSize(std::int64_t size) override { data_.SetSize(size); }

private:
    Stream& data_;
    std::stop_token stop_;
};

} // namespace

EFilterCancelled::EFilterCancelled() : Exception(Tr("Processing was cancelled because the filter engine stops.")) {}

TFilterObject::TFilterObject(FilterShape shape)
    : displayName_(std::move(shape.displayName)), operationId_(std::move(shape.operationId)) {
    inputs_.SetCount(shape.inputs);
    outputs_.SetCount(shape.outputs);
}

TFilterObject::~TFilterObject() = default;

void TFilterObject::Place(TFilterObject* parentGraph, std::string id) {
    parent_ = parentGraph;
    id_ = std::move(id);
}

bool TFilterObject::RequiresProperties() {
    return std::ranges::any_of(Properties(), &FilterProperty::required);
}

void TFilterObject::ReadProperties(std::vector<PropertyText> texts, std::string_view className) {
    const auto refuse = [&](const std::string& pattern, const auto&... details) {
        SysWatch().RaiseError(Format(pattern, details..., id_, className));
    };
    for (const FilterProperty& property : Properties()) {
        const auto text =
            std::ranges::find_if(texts, [&](const PropertyText& given) { return SameText(given.name, property.name); });
        if (text == texts.end()) {
            if (property.required)
                refuse(Tr("Missing required property \"%s\" in declaration of filter \"%s : %s\""), property.name);
            continue;
        }
        if (!property.set(text->value))
            refuse(Tr("Unknown enumeration value \"%s=%s\" in declaration of filter \"%s : %s\""), property.name,
                   text->value);
        texts.erase(text);
    }
    if (!texts.empty())
        refuse(Tr("Unknown properties declared for filter \"%s : %s\""));
    if (!ValidateProperties())
        refuse(Tr("Property validation error in filter \"%s : %s\""));
}

TFilterResult TFilterObject::DoExecute(const PinItemPtr&) {
    if (inputs_.Count() == 0 || !inputs_.GetReady())
        return TFilterResult::frPreconditionFailed;
    std::vector<PinItemPtr> keptAlive;
    for (const TInputPin& pin : inputs_)
        keptAlive.push_back(pin.GetPinItem());
    const auto operation = BeginOwnOperation(keptAlive.front()->gpid);
    return Execute();
}

void TFilterObject::FreePinItem(TOutputPin& sender, bool) {
    sender.Release();
}

OperationScope TFilterObject::BeginOwnOperation(TGPID gpid) const {
    return SysWatch().BeginOperation(operationId_, {}, gpid);
}

TPinItem& TFilterObject::GetInputItem(int index) {
    TPinItem* const item = GetInputPins()[index].GetPinItem().get();
    if (!item)
        throw std::logic_error(Format("Filter \"%s\" has no item on input %d", id_, index));
    return *item;
}

Stream& TFilterObject::InputData() {
    inputData_ = std::make_unique<CancellableStream>(GetInputItem().GetStream(), StopToken());
    return *inputData_;
}

std::unique_ptr<Stream> TFilterObject::NewDataStream() {
    return std::make_unique<TMemFileStream>(GetInputItem().GetDataSize());
}

void TFilterObject::SetOutputItem(int index, PinItemPtr item) {
    GetOutputPins()[index].SetPinItem(std::move(item));
}

void TFilterObject::PassThrough(int input, int output) {
    GetOutputPins()[output].PassThrough(GetInputPins()[input]);
}

TPinItem& TFilterObject::PassCopy(int input, int output) {
    SetOutputItem(output, GetInputItem(input).Copy());
    return *GetOutputPins()[output].GetPinItem();
}

TPinItem& TFilterObject::PassErrorCopy() {
    TOutputPin& pin = GetOutputPins().ErrorPin();
    pin.SetPinItem(GetInputItem().Copy());
    return *pin.GetPinItem();
}

TPinItem& TFilterObject::PassData(std::unique_ptr<Stream> data) {
    TPinItem& copy = PassCopy();
    copy.SetStream(std::move(data));
    ReleaseInputs();
    return copy;
}

std::stop_token TFilterObject::StopToken() const {
    return parent_ ? parent_->StopToken() : std::stop_token();
}

void TFilterObject::CheckCancelled() const {
    if (StopToken().stop_requested())
        throw EFilterCancelled();
}

void TFilterObject::Synchronize(const std::function<void()>& method) {
    if (!parent_)
        SysWatch().RaiseError(Tr("Call to synchronize with \"not (FParentGraph is TFilterGraph)\""));
    parent_->Synchronize(method);
}

} // namespace qx5
