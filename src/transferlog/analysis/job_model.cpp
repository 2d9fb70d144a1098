/*
 * Keeps the protocol in memory: messages in a tree of process ids per job, and the jobs in a list
 * sorted by id. A Writer finds or adds a job, then puts messages into it; the job places them by
 * their id chain and remembers the ids for later lookups. Ids below zero are kept apart, in
 * `days_`, from the other jobs. Repeated texts and origins are stored once in the list and pointed
 * to by the messages, so they must outlive the jobs that use them.
 */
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

std::string TFileItem::DisplayName() const {
    const std::string_view name = Text(Field::name);
    return name.empty() ? localName_ : std::string(name);
}

// A name equal to the local one is stored as empty, and DisplayName then falls back to
// `localName_`.
void TFileItem::SetVirtualName(std::string_view virtualName) {
    SetText(Field::name, virtualName == localName_ ? std::string_view() : virtualName);
}

// The four fields lie one after another in `texts_`, each ended by a NUL, and empty ones at the
// end are left out. With only the third set to "x" the string is NUL, NUL, "x", NUL. The returned
// view points into `texts_` and is good only until the next SetText.
std::string_view TFileItem::Text(Field field) const {
    std::string_view rest = texts_;
    for (int skip = static_cast<int>(field); skip > 0 && !rest.empty(); --skip)
        rest.remove_prefix(std::min(rest.size(), rest.find('\0') + 1));
    return rest.substr(0, rest.find('\0'));
}

void TFileItem::SetText(Field field, std::string_view text) {
    // The fields are copied out first because the views, and perhaps `text` itself, point into the
    // string that is cleared below.
    std::array<std::string, 4> fields;
    for (int each = 0; each < 4; ++each)
        fields[each] = Text(static_cast<Field>(each));
    // A NUL inside the text would shift the fields after it, so the text ends there.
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

// A file is counted once, when its direction becomes known. One first added as unknown and then as
// incoming raises `fileCountIn` by 1; a later call with another direction changes nothing.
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

// The chain runs from the innermost id to the outermost. For job 7 the chain {9, 8, 7} checks 7
// against the root, then goes to node 8 and to node 9 below it, making those not there yet. A job
// whose id is not above 0 has no such check, and its whole chain hangs below the root.
bool TJobItem::AddMsg(const TProtMsg& message, const TGPIDChain& chain, bool asNewNode) {
    TProtMsgNode* node = &root_;
    if (chain.empty())
        return node->AddChild(message);
    auto level = chain.rbegin();
    if (id_ > 0) {
        if (chain.back() != root_.GPID())
            throw Exception("GPIDChain <-> JobID mismatch!");
        ++level;
        // Opens a fresh node even if one with this id exists, so that a new run does not mix with
        // the earlier one.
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

// Ids stay in the inline array until it is full; then all of them move to `rare_`, which
// ContainedIDs prefers from then on. Spans taken before an addition must not be used after it.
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

// Returns whether at least one id was new; an id that occurs twice in the chain is added once.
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

// Moves the messages of `other` as one node below this root and leaves `other` with an empty one;
// its ids, key codes and files stay with it. Linking a job to itself would hang the root below
// itself.
void TJobItem::LinkJob(TJobItem& other, bool prepend) {
    if (&other == this)
        return;
    root_.AddNode(std::make_unique<TProtMsgNode>(std::exchange(other.root_, TProtMsgNode())), prepend);
}

// Looks only at messages directly below the root. A message with three texts gives three pairs,
// one without text gives a single pair with an empty view.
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

// Frees spare capacity only. The files may move, so pointers from GetFile must not be used
// afterwards.
void TJobItem::Compact() {
    root_.Compact();
    if (rare_) {
        rare_->ids.shrink_to_fit();
        rare_->keyCodes.shrink_to_fit();
    }
    odette_.files.shrink_to_fit();
}

// Days come first, from the back of `days_`, which is sorted downwards. With days -1, -2, -3 and
// some jobs, index 0 is -3, index 2 is -1 and index 3 is the first job; past the end the result is
// null.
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
    // Doubling steps go back until the id before `from` is smaller. In {10, 20, 30, 40, 50} a
    // search for 30 moves `from` from 5 to 4 to 2, and the binary search then finds place 2.
    for (std::size_t step = 1; from > 0 && ids_[from - 1] >= id; step *= 2)
        from -= std::min(step, from);
    return static_cast<std::size_t>(std::lower_bound(ids_.begin() + static_cast<std::ptrdiff_t>(from), ids_.end(), id) -
                                    ids_.begin());
}

// Gives the place of the day or, if it is absent, where it belongs in the falling order, so
// callers compare the id themselves.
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

// Does not look for a job with the same id; ask GetJob first. `ids_` and `jobs_` must change at
// the same place, as one index serves both. Only the owning pointers move, so `lastJob_` stays
// valid.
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
        // The remembered job must be forgotten before the erase destroys it.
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
    // The jobs go before the origins and texts that their messages point to.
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

// Messages keep this address, so `origins_` must be a container whose elements stay put as it
// grows. An entry lives until Clear.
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
    // The first sighting only leaves the hash in a slot; the second, if no other text took the
    // slot meanwhile, puts the text into the pool, and later ones find it there. Equal hashes of
    // different texts merely pool one early, as the pool compares contents.
    const std::size_t hash = std::hash<std::string_view>{}(text);
    std::size_t& recent = list_.recentTexts_[hash % list_.recentTexts_.size()];
    if (recent != hash) {
        recent = hash;
        return TMsgTexts(text);
    }
    return TMsgTexts(text, &*list_.texts_.emplace(text).first);
}

// Returns whether the chain brought the job new ids. For 'O' and 'R' the partner also joins the
// job's key codes, which lets a partner filter find the job.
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

// Adds the events anew through Job_AddMsg, so ids and key codes come along. The two jobs must
// differ, since one is walked while the other grows. If `into` has an id above 0, the outermost id
// of each chain must be that id, or AddMsg throws.
void TJobList::Writer::CopyOdetteEvents(const TJobItem& from, TJobItem& into) {
    TGPIDChain chain;
    const auto walk = [&](const TProtMsgNode& node, auto& self) -> void {
        // Each inner id goes to the front, which gives the order that AddMsg expects; it is taken
        // off again when the node is done.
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
