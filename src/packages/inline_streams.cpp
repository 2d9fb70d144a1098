#include "packages/inline_streams.h"

#include "common/oplog/sys_watch.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr std::string_view kRoot = "oqxpackage";
constexpr std::string_view kSpace = " \t\r\n";
constexpr std::size_t kTextBlock = 64 * 1024; ///< base64 characters decoded at a time; a multiple of 4
constexpr std::size_t kDataBlock = 96 * 1024; ///< bytes encoded at a time; a multiple of 3
constexpr std::size_t kMarkDigits = 8;
constexpr std::string_view kPendingName = "inline.data"; ///< never a data file's name: it is only renamed away

class DiscardSink final : public Sink {
public:
    void Write(BytesView /*data*/) override {}
};

} // namespace

class InlineStreams::Decoder final : public Sink {
public:
    Decoder()
        : file_(std::make_unique<DurableFile>(TPackage::DataFolder() / kPendingName)),
          hash_(HashAlgorithm::Sha1, file_.get()) {}

    void Write(BytesView text) override {
        if (text.find_first_of(kSpace) == BytesView::npos) {
            pending_ += text;
        } else {
            for (const char c : text) {
                if (kSpace.find(c) == std::string_view::npos)
                    pending_ += c;
            }
        }
        if (pending_.size() >= kTextBlock)
            Decode(pending_.size() / 4 * 4);
    }

    Decoded Finish() {
        Decode(pending_.size());
        file_->Seek(0);
        return {std::move(file_), ToLowerHex(hash_.Digest())};
    }

private:
    void Decode(std::size_t count) {
        const auto data = FromBase64(std::string_view(pending_).substr(0, count));
        if (!data)
            throw EConvertError(TrCommon("Invalid base64 data in package."));
        hash_.Write(*data);
        pending_.erase(0, count);
    }

    std::unique_ptr<DurableFile> file_;
    HashSink hash_;
    std::string pending_;
};

InlineStreams::InlineStreams(const ElementFactory& kinds, InlineData mode) : kinds_(kinds), mode_(mode) {}
InlineStreams::~InlineStreams() = default;

DurableFile* InlineStreams::Pending(Stream* stream) {
    auto* file = dynamic_cast<DurableFile*>(stream);
    return file && file->Target() == TPackage::DataFolder() / kPendingName ? file : nullptr;
}

bool InlineStreams::IsStreamField(const std::string& kindTag, const std::string& fieldTag) {
    auto found = streamFields_.find(kindTag);
    if (found == streamFields_.end()) {
        std::set<std::string> tags;
        if (const ElementPtr kind = kinds_(kindTag)) {
            for (int i = 0; i < kind->GetFieldCount(); ++i) {
                const TElementField& field = kind->GetFields(i);
                if (field.IsStored() && field.ValType() == TElementFieldValueType::efvStream)
                    tags.insert(field.GetTag());
            }
        }
        found = streamFields_.emplace(kindTag, std::move(tags)).first;
    }
    return found->second.contains(fieldTag);
}

Sink* InlineStreams::SinkFor(const XmlNode& element) {
    // A field stands in an element, which stands in the elements of a package or the sub-elements of an element.
    const XmlNode owner = element.Parent();
    const XmlNode list = owner ? owner.Parent() : XmlNode();
    if (!list || !((list.Name() == "elements" && list.Parent().Name() == kRoot) || list.Name() == "subelements"))
        return nullptr;
    if (!IsStreamField(owner.Name(), element.Name()))
        return nullptr;
    if (mode_ == InlineData::Skip || element.Attribute("file") || decoders_.contains(element.Native())) {
        // Such text is never read: the data is not wanted, or the reference wins, or of two fields of a name the first.
        if (!discard_)
            discard_ = std::make_unique<DiscardSink>();
        return discard_.get();
    }
    if (decoders_.empty())
        ForceDirectories(TPackage::DataFolder());
    return (decoders_[element.Native()] = std::make_unique<Decoder>()).get();
}

std::optional<InlineStreams::Decoded> InlineStreams::Take(const XmlNode& element) {
    const auto found = decoders_.find(element.Native());
    if (found == decoders_.end() || !found->second)
        return std::nullopt;
    const std::unique_ptr<Decoder> decoder = std::move(found->second);
    return decoder->Finish();
}

// ---- writing ----

TPackage::Inlining::Inlining(Sink& next) : next_(next), mark_("qx5inline" + ToLowerHex(RandomBytes(16))) {}

std::string TPackage::Inlining::Place(Stream& data) {
    streams_.push_back(&data);
    return mark_ + Format("%0*zu", static_cast<int>(kMarkDigits), streams_.size() - 1);
}

void TPackage::Inlining::Write(BytesView data) {
    pending_ += data;
    const std::size_t markSize = mark_.size() + kMarkDigits;
    for (;;) {
        const std::size_t at = pending_.find(mark_);
        if (at == std::string::npos) {
            // Keep what could be the start of a mark that the next piece completes.
            const std::size_t keep = std::min(pending_.size(), markSize - 1);
            next_.Write(BytesView(pending_).substr(0, pending_.size() - keep));
            pending_.erase(0, pending_.size() - keep);
            return;
        }
        if (pending_.size() < at + markSize) {
            next_.Write(BytesView(pending_).substr(0, at));
            pending_.erase(0, at);
            return;
        }
        next_.Write(BytesView(pending_).substr(0, at));
        const std::size_t index = std::stoul(pending_.substr(at + mark_.size(), kMarkDigits));
        pending_.erase(0, at + markSize);
        WriteStream(*streams_.at(index));
    }
}

void TPackage::Inlining::WriteStream(Stream& data) {
    data.Seek(0);
    std::vector<char> block(kDataBlock);
    while (const std::size_t got = data.Read(block))
        next_.Write(ToBase64(BytesView(block.data(), got)));
    data.Seek(0);
}

void TPackage::Inlining::Finish() {
    next_.Write(pending_);
    pending_.clear();
}

} // namespace qx5
