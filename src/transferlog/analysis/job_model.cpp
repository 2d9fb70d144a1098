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

std::string TFileItem::DisplayName() const {
    const std::string_view name = Text(Field::name);
    return name.empty() ? localName_ : std::string(name);
}

void TFileItem::SetVirtualName(std::string_view virtualName) {
    SetText(Field::name, virtualName == localName_ ? std::string_view() : virtualName);
}

std::string_view TFileItem::Text(Field field) const {
    std::string_view rest = texts_;
    for (int skip = static_cast<int>(field); skip > 0 && !rest.empty(); --skip)
        rest.remove_prefix(std::min(rest.size(), rest.find('\0') + 1));
    return rest.substr(0, rest.find('\0'));
}

void TFileItem::SetText(Field field, std::string_view text) {
    std::array<std::string, 4> fields;
    for (int each = 0; each < 4; ++each)
        fields[each] = Text(static_cast<Field>(each));
    fields[static_cast<int>(field)] = text.substr(0, text.find('\0'));
    texts_.clear();
    std::size_t used = 0;
    for (int each = 0; each < 4; ++each)
        if (!fields[each].empty())
            used = each + 1;
    for (std::size_t each = 0; each < used; ++each)
        texts_.append(fields[each]).push_back('\0');
    texts_.shrink_to_fit();
}

TFileItem& TJobItemExtension_OdetteJob::AddFile(const std::string& localName, TFileDirection direction) {
    TFileItem* file = GetFile(localName);
    if (file && file->direction != TFileDirection::fdUnknown)
        return *file;
    if (!file)
        file = &files.emplace_back(localName);
    file->direction = direction;
    fileCountIn += direction == TFileDirection::fdIncoming;
    fileCountOut += direction == TFileDirection::fdOutgoing;
    return *file;
}

TFileItem* TJobItemExtension_OdetteJob::GetFile(const std::string& localName) {
    const auto found = std::ranges::find(files, localName, &TFileItem::LocalName);
    return found == files.end() ? nullptr : &*found;
}

TFileItem* TJobItemExtension_OdetteJob::GetFileByGPID(TGPID gpid) {
    const auto found = std::ranges::find(files, gpid, &TFileItem::gpid);
    return found == files.end() ? nullptr : &*found;
}

TJobItem::TJobItem(TJobType type, DateTime time, TGPID id, std::string partnerId)
    : id_(id), time_(time), type_(type), partnerId_(std::move(partnerId)), root_(id > 0 ? id : 0) {}

bool TJobItem::SetMark(TMsgTypeClass mark) {
    const bool isNew = !HasMark(mark);
    marks_ |= static_cast<std::uint8_t>(mark);
    return isNew;
}

bool TJobItem::AddMsg(const TProtMsg& message, const TGPIDChain& chain, bool asNewNode) {
    TProtMsgNode* node = &root_;
    if (chain.empty())
        return node->AddChild(message);
    auto level = chain.rbegin();
    if (id_ > 0) {
        if (chain.back() != root_.GPID())
            throw Exception("GPIDChain <-> JobID mismatch!");
        ++level;
        if (asNewNode && level != chain.rend())
            return node->NewChildNode(*level).AddChild(message);
    }
    for (; level != chain.rend(); ++level) {
        TProtMsgNode* child = node->FindChildNode(*level);
        node = child ? child : &node->NewChildNode(*level);
    }
    return node->AddChild(message);
}

std::span<const TGPID> TJobItem::ContainedIDs() const {
    if (rare_ && !rare_->ids.empty())
        return rare_->ids;
    return {inlineIds_.data(), inlineIdCount_};
}

TJobItem::Rare& TJobItem::OwnRare() {
    if (!rare_)
        rare_ = std::make_unique<Rare>();
    return *rare_;
}

void TJobItem::AddID(TGPID id) {
    if (rare_ && !rare_->ids.empty()) {
        rare_->ids.push_back(id);
        return;
    }
    if (inlineIdCount_ < kInlineIds) {
        inlineIds_[inlineIdCount_++] = id;
        return;
    }
    TGPIDChain& ids = OwnRare().ids;
    ids.assign(inlineIds_.begin(), inlineIds_.end());
    ids.push_back(id);
}

bool TJobItem::AddIDs(const TGPIDChain& chain) {
    bool added = false;
    for (const TGPID id : chain)
        if (!ContainsID(id)) {
            AddID(id);
            added = true;
        }
    return added;
}

bool TJobItem::AddKeyCode(const std::string& keyCode) {
    if (ContainsPartner(keyCode))
        return false;
    OwnRare().keyCodes.push_back(keyCode);
    return true;
}

bool TJobItem::ContainsID(TGPID id) const {
    return std::ranges::find(ContainedIDs(), id) != ContainedIDs().end();
}

bool TJobItem::ContainsPartner(const std::string& keyCode) const {
    return keyCode == partnerId_ || (rare_ && std::ranges::find(rare_->keyCodes, keyCode) != rare_->keyCodes.end());
}

void TJobItem::LinkJob(TJobItem& other, bool prepend) {
    if (&other == this)
        return;
    root_.AddNode(std::make_unique<TProtMsgNode>(std::exchange(other.root_, TProtMsgNode())), prepend);
}

std::vector<std::pair<TProtMsg, std::string_view>> TJobItem::FilteredMsgs(TMsgType type) const {
    std::vector<std::pair<TProtMsg, std::string_view>> found;
    root_.ForEachChild([&](const TProtMsgNode::Child& child) {
        const auto* message = std::get_if<TProtMsg>(&child);
        if (!message || !(message->type == type))
            return;
        if (message->texts.empty())
            found.emplace_back(*message, std::string_view());
        for (const std::string_view text : message->texts)
            found.emplace_back(*message, text);
    });
    return found;
}

void TJobItem::Compact() {
    root_.Compact();
    if (rare_) {
        rare_->ids.shrink_to_fit();
        rare_->keyCodes.shrink_to_fit();
    }
    odette_.files.shrink_to_fit();
}

const TJobItem* TJobList::Reader::GetIndex(std::size_t index) const {
    const std::size_t days = list_.days_.size();
    if (index < days)
        return list_.days_[days - 1 - index].get();
    index -= days;
    return index < list_.jobs_.size() ? list_.jobs_[index].get() : nullptr;
}

std::size_t TJobList::Place(TGPID id) const {
    // Lines mostly belong to one of the jobs begun last, so the search widens from the end.
    std::size_t from = ids_.size();
    for (std::size_t step = 1; from > 0 && ids_[from - 1] >= id; step *= 2)
        from -= std::min(step, from);
    return static_cast<std::size_t>(std::lower_bound(ids_.begin() + static_cast<std::ptrdiff_t>(from), ids_.end(), id) -
                                    ids_.begin());
}

std::size_t TJobList::DayPlace(TGPID id) const {
    // Mostly the day begun last, at the end.
    if (days_.empty() || days_.back()->ID() > id)
        return days_.size();
    return static_cast<std::size_t>(
        std::ranges::lower_bound(days_, id, std::greater<>(), [](const auto& day) { return day->ID(); }) -
        days_.begin());
}

TJobItem* TJobList::Find(TGPID id) const {
    if (id < 0) {
        const std::size_t place = DayPlace(id);
        return place < days_.size() && days_[place]->ID() == id ? days_[place].get() : nullptr;
    }
    const std::size_t place = Place(id);
    return place < ids_.size() && ids_[place] == id ? jobs_[place].get() : nullptr;
}

TJobItem* TJobList::Writer::GetJob(TGPID id) {
    if (list_.lastJob_ && list_.lastJob_->ID() == id)
        return list_.lastJob_;
    TJobItem* job = list_.Find(id);
    if (job)
        list_.lastJob_ = job;
    return job;
}

TJobItem& TJobList::Writer::Add(std::unique_ptr<TJobItem> job) {
    const TGPID id = job->ID();
    if (id < 0) {
        const auto place = static_cast<std::ptrdiff_t>(list_.DayPlace(id));
        return **list_.days_.insert(list_.days_.begin() + place, std::move(job));
    }
    const auto place = static_cast<std::ptrdiff_t>(list_.Place(id));
    list_.ids_.insert(list_.ids_.begin() + place, id);
    return **list_.jobs_.insert(list_.jobs_.begin() + place, std::move(job));
}

void TJobList::Writer::DeleteJob(TGPID id) {
    if (id < 0) {
        const std::size_t place = list_.DayPlace(id);
        if (place == list_.days_.size() || list_.days_[place]->ID() != id)
            return;
        if (list_.lastJob_ == list_.days_[place].get())
            list_.lastJob_ = nullptr;
        list_.days_.erase(list_.days_.begin() + static_cast<std::ptrdiff_t>(place));
        return;
    }
    const std::size_t place = list_.Place(id);
    if (place == list_.ids_.size() || list_.ids_[place] != id)
        return;
    if (list_.lastJob_ == list_.jobs_[place].get())
        list_.lastJob_ = nullptr;
    list_.ids_.erase(list_.ids_.begin() + static_cast<std::ptrdiff_t>(place));
    list_.jobs_.erase(list_.jobs_.begin() + static_cast<std::ptrdiff_t>(place));
}

void TJobList::Writer::Clear() {
    list_.lastJob_ = nullptr;
    list_.ids_.clear();
    list_.jobs_.clear();
    list_.days_.clear();
    list_.origins_.clear();
    list_.texts_.clear();
    std::ranges::fill(list_.recentTexts_, 0);
}

void TJobList::Writer::ChangePartnerID(const std::string& oldId, const std::string& newId) {
    for (const auto* jobs : {&list_.days_, &list_.jobs_})
        for (const auto& job : *jobs)
            if (job->PartnerID() == oldId)
                job->SetPartnerID(newId);
}

const std::string* TJobList::Writer::Origin(const std::string& value) {
    return &*list_.origins_.insert(value).first;
}

TMsgTexts TJobList::Writer::Text(std::string_view text) {
    // Listener events, session ends and the steps of a conversion say the same day after day; a file name or a
    // time stamp makes most other texts unique. Too short a text costs no more than its place.
    if (text.size() <= sizeof(const std::string*))
        return TMsgTexts(text);
    if (const auto kept = list_.texts_.find(text); kept != list_.texts_.end())
        return TMsgTexts(text, &*kept);
    const std::size_t hash = std::hash<std::string_view>{}(text);
    std::size_t& recent = list_.recentTexts_[hash % list_.recentTexts_.size()];
    if (recent != hash) {
        recent = hash;
        return TMsgTexts(text);
    }
    return TMsgTexts(text, &*list_.texts_.emplace(text).first);
}

bool TJobList::Writer::Job_AddMsg(TJobItem& job, std::string_view text, char letter, const TGPIDChain& chain,
                                  DateTime time, const std::string& partner) {
    TProtMsg message{.type = TMsgType::OdetteEvent(letter), .time = time};
    switch (letter) {
    case 'B':
    case 'V':
    case 'W':
    case 'Y':
    case 'Z': message.keeps = TMsgKeeps::TimeOnly; break;
    case 'O':
    case 'R':
        message.keeps = TMsgKeeps::TextsAndPartner;
        message.origin = Origin(partner);
        job.AddKeyCode(partner);
        break;
    default: break;
    }
    if (message.keeps != TMsgKeeps::TimeOnly)
        message.texts = Text(text);
    job.AddMsg(message, chain, letter == 'S');
    return job.AddIDs(chain);
}

bool TJobList::Writer::Job_AddSWMsg(TJobItem& job, std::string_view text, int type, const TGPIDChain& chain,
                                    DateTime time, const std::string& sender) {
    const TProtMsg message{.keeps = TMsgKeeps::TextsAndSender,
                           .type = TMsgType::SWEvent(TJobType::jtSWEvent, type & 0xFF),
                           .time = time,
                           .texts = Text(text),
                           .origin = Origin(sender)};
    job.AddMsg(message, chain, sender.find("PREPROC") != std::string::npos);
    return job.AddIDs(chain);
}

void TJobList::Writer::CopyOdetteEvents(const TJobItem& from, TJobItem& into) {
    TGPIDChain chain;
    const auto walk = [&](const TProtMsgNode& node, auto& self) -> void {
        if (node.GPID() != 0)
            chain.insert(chain.begin(), node.GPID());
        node.ForEachChild([&](const TProtMsgNode::Child& child) {
            if (const auto* inner = std::get_if<const TProtMsgNode*>(&child)) {
                self(**inner, self);
                return;
            }
            const auto& message = std::get<TProtMsg>(child);
            if (message.type.jobType != TJobType::jtOdetteJob)
                return;
            if (message.texts.empty())
                Job_AddMsg(into, {}, message.type.letter, chain, message.time, message.Partner());
            for (const std::string_view text : message.texts)
                Job_AddMsg(into, text, message.type.letter, chain, message.time, message.Partner());
        });
        if (node.GPID() != 0)
            chain.erase(chain.begin());
    };
    walk(from.Messages(), walk);
}

} // namespace qx5::analysis
