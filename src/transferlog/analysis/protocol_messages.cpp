// How the analyser keeps a job's messages: packed, node by node, each text behind its length.
#include "transferlog/analysis/job_model.h"

#include "platform/error.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include <utility>

#include <algorithm>

namespace qx5::analysis {
namespace {

/// A merged message holds as many texts as this; the next line of its kind starts a new one. The count is kept in
/// two bytes.
constexpr std::size_t kMostTexts = 65'535;

// How a node packs its children: a node below it is a marker byte, the next of its nodes in their order; a message
// is a header, then each text behind its length. A header is a tag byte, its type in one byte (or three for a type of
// neither usual form), its time and its count of texts, and for a message that keeps an origin where that is kept.
// Most of a protocol's lines are short, so the header is as small as the message allows.
constexpr char kNodeMarker = 0;
constexpr unsigned kMessageBit = 1;
constexpr unsigned kKeepsShift = 1;
constexpr unsigned kJobTypeShift = 3;
constexpr unsigned kFormShift = 6;
/// How the type is stored: an engine event's letter, an operation-log type, or both in full.
enum class TypeForm : unsigned { Letter, SWType, Full };
static_assert(static_cast<unsigned>(TMsgKeeps::TextsAndSender) < 4 && static_cast<unsigned>(TJobType::jtNode) < 8);

constexpr bool KeepsOrigin(TMsgKeeps keeps) {
    return keeps == TMsgKeeps::TextsAndPartner || keeps == TMsgKeeps::TextsAndSender;
}

TypeForm FormOf(const TMsgType& type) {
    if (type.swType == -1)
        return TypeForm::Letter;
    if (type.letter == 0 && type.swType >= 0 && type.swType <= 0xFF)
        return TypeForm::SWType;
    return TypeForm::Full;
}

template <typename T>
T Read(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Append(TPackedBytes& to, const T& value) {
    to.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendHeader(TPackedBytes& to, const TProtMsg& message) {
    const TypeForm form = FormOf(message.type);
    to.push_back(static_cast<char>(kMessageBit | static_cast<unsigned>(message.keeps) << kKeepsShift |
                                   static_cast<unsigned>(message.type.jobType) << kJobTypeShift |
                                   static_cast<unsigned>(form) << kFormShift));
    switch (form) {
    case TypeForm::Letter: to.push_back(message.type.letter); break;
    case TypeForm::SWType: to.push_back(static_cast<char>(message.type.swType)); break;
    case TypeForm::Full:
        to.push_back(message.type.letter);
        Append(to, message.type.swType);
        break;
    }
    Append(to, message.time);
    Append(to, static_cast<std::uint16_t>(message.texts.size()));
    if (KeepsOrigin(message.keeps))
        Append(to, message.origin);
}

/// A message's header as stored at `at`.
struct StoredHeader {
    TProtMsg message; ///< without its texts
    std::uint16_t count = 0;
    std::size_t countAt = 0; ///< from the header's start
    std::size_t size = 0;
};

StoredHeader ReadHeader(const char* at) {
    const auto tag = static_cast<unsigned char>(at[0]);
    StoredHeader header;
    TProtMsg& message = header.message;
    message.keeps = static_cast<TMsgKeeps>(tag >> kKeepsShift & 3);
    message.type.jobType = static_cast<TJobType>(tag >> kJobTypeShift & 7);
    std::size_t used = 1;
    switch (static_cast<TypeForm>(tag >> kFormShift)) {
    case TypeForm::Letter:
        message.type.letter = at[used++];
        message.type.swType = -1;
        break;
    case TypeForm::SWType:
        message.type.letter = 0;
        message.type.swType = static_cast<unsigned char>(at[used++]);
        break;
    case TypeForm::Full:
        message.type.letter = at[used++];
        message.type.swType = Read<std::int16_t>(at + used);
        used += sizeof(std::int16_t);
        break;
    }
    message.time = Read<DateTime>(at + used);
    used += sizeof(DateTime);
    header.countAt = used;
    header.count = Read<std::uint16_t>(at + used);
    used += sizeof(std::uint16_t);
    if (KeepsOrigin(message.keeps)) {
        message.origin = Read<const std::string*>(at + used);
        used += sizeof(const std::string*);
    }
    header.size = used;
    return header;
}

// A text is its length in a byte and its bytes; a longer one is a mark, its length in four bytes and its bytes; one
// that the job list keeps once is another mark and where it is kept.
constexpr auto kLongText = static_cast<unsigned char>(0xFE);
constexpr auto kKeptText = static_cast<unsigned char>(0xFF);

void AppendText(TPackedBytes& to, std::string_view text, const std::string* kept) {
    if (kept) {
        to.push_back(static_cast<char>(kKeptText));
        Append(to, kept);
        return;
    }
    if (text.size() < kLongText) {
        to.push_back(static_cast<char>(text.size()));
    } else {
        to.push_back(static_cast<char>(kLongText));
        Append(to, static_cast<std::uint32_t>(text.size()));
    }
    to.append(text.data(), text.size());
}

/// The stored text at `at`, and the bytes that it takes.
std::pair<std::string_view, std::size_t> StoredText(const char* at) {
    const auto mark = static_cast<unsigned char>(*at);
    if (mark == kKeptText)
        return {*Read<const std::string*>(at + 1), 1 + sizeof(const std::string*)};
    if (mark == kLongText) {
        const auto size = Read<std::uint32_t>(at + 1);
        return {{at + 1 + sizeof size, size}, 1 + sizeof size + size};
    }
    return {{at + 1, mark}, 1 + std::size_t{mark}};
}

const std::string& OriginOf(const TProtMsg& message, TMsgKeeps keeps) {
    static const std::string none;
    return message.keeps == keeps && message.origin ? *message.origin : none;
}

} // namespace

std::string_view TMsgTexts::iterator::operator*() const {
    if (single_)
        return *single_;
    return StoredText(at_).first;
}

TMsgTexts::iterator& TMsgTexts::iterator::operator++() {
    if (!single_)
        at_ += StoredText(at_).second;
    if (--left_ == 0)
        *this = {};
    return *this;
}

TMsgTexts TMsgTexts::Stored(const char* records, std::size_t count) {
    TMsgTexts texts;
    texts.records_ = records;
    texts.count_ = count;
    return texts;
}

std::string_view TMsgTexts::at(std::size_t index) const {
    if (index >= count_)
        throw std::out_of_range("TMsgTexts::at");
    return *std::next(begin(), static_cast<std::ptrdiff_t>(index));
}

const std::string& TProtMsg::Partner() const {
    return OriginOf(*this, TMsgKeeps::TextsAndPartner);
}

const std::string& TProtMsg::Sender() const {
    return OriginOf(*this, TMsgKeeps::TextsAndSender);
}

bool TProtMsg::Takes(const TProtMsg& next) const {
    if (time != next.time || !(type == next.type) || texts.size() >= kMostTexts)
        return false;
    switch (next.keeps) {
    case TMsgKeeps::Texts: return keeps == TMsgKeeps::Texts || keeps == TMsgKeeps::TextsAndPartner;
    case TMsgKeeps::TextsAndSender: return keeps == TMsgKeeps::TextsAndSender && Sender() == next.Sender();
    default: return false;
    }
}

TProtMsgNode::Child TProtMsgNode::ChildAt(std::size_t& at, std::size_t& node) const {
    const char* record = records_.data() + at;
    if (*record == kNodeMarker) {
        ++at;
        return nodes_[node++].get();
    }
    StoredHeader header = ReadHeader(record);
    header.message.texts = TMsgTexts::Stored(record + header.size, header.count);
    at += header.size;
    for (std::uint16_t text = 0; text < header.count; ++text)
        at += StoredText(records_.data() + at).second;
    return header.message;
}

TProtMsg TProtMsgNode::MessageAt(std::size_t at) const {
    std::size_t node = 0;
    return std::get<TProtMsg>(ChildAt(at, node));
}

std::vector<TProtMsgNode::Child> TProtMsgNode::Children() const {
    std::vector<Child> children;
    ForEachChild([&](Child child) { children.push_back(child); });
    return children;
}

bool TProtMsgNode::AddChild(const TProtMsg& message) {
    if (lastMessage_ != kNoMessage) {
        const TProtMsg last = MessageAt(lastMessage_);
        if (last.Takes(message)) {
            AppendText(records_, message.texts.front(), message.texts.Kept());
            const auto count = static_cast<std::uint16_t>(last.texts.size() + 1);
            const std::size_t countAt = ReadHeader(records_.data() + lastMessage_).countAt;
            std::memcpy(records_.data() + lastMessage_ + countAt, &count, sizeof count);
            return true;
        }
    }
    if (message.texts.size() > kMostTexts)
        throw Exception("A protocol message holds too many texts.");
    lastMessage_ = static_cast<std::uint32_t>(records_.size());
    AppendHeader(records_, message);
    for (const std::string_view text : message.texts)
        AppendText(records_, text, message.texts.Kept());
    return false;
}

void TProtMsgNode::GrowNodes() {
    if (nodeCount_ != 0 && !std::has_single_bit(nodeCount_))
        return; // room is left
    auto grown = std::make_unique<std::unique_ptr<TProtMsgNode>[]>(nodeCount_ == 0 ? 1 : std::size_t{nodeCount_} * 2);
    std::move(nodes_.get(), nodes_.get() + nodeCount_, grown.get());
    nodes_ = std::move(grown);
}

void TProtMsgNode::AddNode(std::unique_ptr<TProtMsgNode> node, bool first) {
    GrowNodes();
    if (!first || records_.empty()) {
        nodes_[nodeCount_++] = std::move(node);
        records_.push_back(kNodeMarker);
        lastMessage_ = kNoMessage;
        return;
    }
    std::move_backward(nodes_.get(), nodes_.get() + nodeCount_, nodes_.get() + nodeCount_ + 1);
    nodes_[0] = std::move(node);
    ++nodeCount_;
    records_.push_front(kNodeMarker);
    if (lastMessage_ != kNoMessage)
        ++lastMessage_;
}

TProtMsgNode* TProtMsgNode::FindChildNode(TGPID gpid) {
    // `nodes_` is in the children's order.
    for (std::uint32_t index = nodeCount_; index > 0; --index)
        if (nodes_[index - 1]->gpid_ == gpid)
            return nodes_[index - 1].get();
    return nullptr;
}

TProtMsgNode& TProtMsgNode::NewChildNode(TGPID gpid) {
    AddNode(std::make_unique<TProtMsgNode>(gpid), false);
    return *nodes_[nodeCount_ - 1];
}

void TProtMsgNode::Compact() {
    records_.shrink_to_fit();
    for (std::uint32_t index = 0; index < nodeCount_; ++index)
        nodes_[index]->Compact();
}

void TPackedBytes::append(const char* bytes, std::size_t count) {
    if (count == 0)
        return;
    if (size_ + count > capacity_)
        Reserve(std::max<std::size_t>({size_ + count, capacity_ + capacity_ / 2, 32}));
    std::memcpy(data_.get() + size_, bytes, count);
    size_ += static_cast<std::uint32_t>(count);
}

void TPackedBytes::push_front(char byte) {
    if (size_ + 1 > capacity_)
        Reserve(std::max<std::size_t>({size_ + 1, capacity_ + capacity_ / 2, 32}));
    std::memmove(data_.get() + 1, data_.get(), size_);
    data_[0] = byte;
    ++size_;
}

void TPackedBytes::shrink_to_fit() {
    if (capacity_ > size_)
        Reserve(size_);
}

void TPackedBytes::Reserve(std::size_t room) {
    if (room > UINT32_MAX)
        throw Exception("A protocol node holds more than 4 GB of messages.");
    std::unique_ptr<char[]> grown;
    if (room > 0) {
        grown = std::make_unique_for_overwrite<char[]>(room);
        if (size_ > 0)
            std::memcpy(grown.get(), data_.get(), size_);
    }
    data_ = std::move(grown);
    capacity_ = static_cast<std::uint32_t>(room);
}

} // namespace qx5::analysis
