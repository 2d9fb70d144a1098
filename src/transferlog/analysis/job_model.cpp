#include "transferlog/analysis/job_model.h"

#include "platform/error.h"

#include <utility>

#include <algorithm>

namespace qx5::analysis {
namespace {

/// A merged message holds as many texts as this; the next line of its kind starts a new one.
constexpr std::size_t kMostTexts = 65'535;

/// `value`, shared with the last one when they are equal.
std::shared_ptr<const std::string> Shared(std::shared_ptr<const std::string>& last, const std::string& value) {
    if (!last || *last != value)
        last = std::make_shared<const std::string>(value);
    return last;
}

const std::string& OriginOf(const TProtMsg& message, TMsgKeeps keeps) {
    static const std::string none;
    return message.keeps == keeps && message.origin ? *message.origin : none;
}

} // namespace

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

bool TProtMsgNode::AddChild(TProtMsg message) {
    if (!children_.empty())
        if (auto* last = std::get_if<TProtMsg>(&children_.back()); last && last->Takes(message)) {
            last->texts.push_back(std::move(message.texts.front()));
            return true;
        }
    children_.emplace_back(std::move(message));
    return false;
}

void TProtMsgNode::AddNode(std::unique_ptr<TProtMsgNode> node, bool first) {
    if (first)
        children_.insert(children_.begin(), std::move(node));
    else
        children_.emplace_back(std::move(node));
}

TProtMsgNode* TProtMsgNode::FindChildNode(TGPID gpid) {
    for (auto child = children_.rbegin(); child != children_.rend(); ++child)
        if (auto* node = std::get_if<std::unique_ptr<TProtMsgNode>>(&*child); node && (*node)->gpid_ == gpid)
            return node->get();
    return nullptr;
}

TProtMsgNode& TProtMsgNode::NewChildNode(TGPID gpid) {
    auto& child = children_.emplace_back(std::make_unique<TProtMsgNode>(gpid));
    return *std::get<std::unique_ptr<TProtMsgNode>>(child);
}

TFileItem& TJobItemExtension_OdetteJob::AddFile(const std::string& localName, TFileDirection direction) {
    TFileItem* file = GetFile(localName);
    if (file && file->direction != TFileDirection::fdUnknown)
        return *file;
    if (!file)
        file = &files.emplace_back(TFileItem{.localName = localName});
    file->direction = direction;
    fileCountIn += direction == TFileDirection::fdIncoming;
    fileCountOut += direction == TFileDirection::fdOutgoing;
    return *file;
}

TFileItem* TJobItemExtension_OdetteJob::GetFile(const std::string& localName) {
    const auto found = std::ranges::find(files, localName, &TFileItem::localName);
    return found == files.end() ? nullptr : &*found;
}

TFileItem* TJobItemExtension_OdetteJob::GetFileByGPID(TGPID gpid) {
    const auto found = std::ranges::find(files, gpid, &TFileItem::gpid);
    return found == files.end() ? nullptr : &*found;
}

TJobItem::TJobItem(TJobType type, DateTime time, TGPID id, std::string partnerId)
    : id_(id), type_(type), keyCodes_{std::move(partnerId)}, root_(std::make_unique<TProtMsgNode>(id > 0 ? id : 0)),
      time_(time) {}

bool TJobItem::SetMark(TMsgTypeClass mark) {
    const bool isNew = !HasMark(mark);
    marks_ |= static_cast<int>(mark);
    return isNew;
}

bool TJobItem::AddMsg(TProtMsg message, const TGPIDChain& chain, bool asNewNode) {
    TProtMsgNode* node = root_.get();
    if (chain.empty())
        return node->AddChild(std::move(message));
    auto level = chain.rbegin();
    if (id_ > 0) {
        if (chain.back() != root_->GPID())
            throw Exception("GPIDChain <-> JobID mismatch!");
        ++level;
        if (asNewNode && level != chain.rend())
            return node->NewChildNode(*level).AddChild(std::move(message));
    }
    for (; level != chain.rend(); ++level) {
        TProtMsgNode* child = node->FindChildNode(*level);
        node = child ? child : &node->NewChildNode(*level);
    }
    return node->AddChild(std::move(message));
}

bool TJobItem::AddIDs(const TGPIDChain& chain) {
    bool added = false;
    for (const TGPID id : chain)
        if (!ContainsID(id)) {
            ids_.push_back(id);
            added = true;
        }
    return added;
}

bool TJobItem::AddKeyCode(const std::string& keyCode) {
    if (ContainsPartner(keyCode))
        return false;
    keyCodes_.push_back(keyCode);
    return true;
}

bool TJobItem::ContainsID(TGPID id) const {
    return std::ranges::find(ids_, id) != ids_.end();
}

bool TJobItem::ContainsPartner(const std::string& keyCode) const {
    return std::ranges::find(keyCodes_, keyCode) != keyCodes_.end();
}

void TJobItem::LinkJob(TJobItem& other, bool prepend) {
    if (&other == this || !other.root_)
        return;
    root_->AddNode(std::exchange(other.root_, std::make_unique<TProtMsgNode>()), prepend);
}

std::vector<std::pair<const TProtMsg*, std::size_t>> TJobItem::FilteredMsgs(TMsgType type) const {
    std::vector<std::pair<const TProtMsg*, std::size_t>> found;
    for (const auto& child : root_->Children())
        if (const auto* message = std::get_if<TProtMsg>(&child); message && message->type == type)
            for (std::size_t text = 0; text < std::max<std::size_t>(message->texts.size(), 1); ++text)
                found.emplace_back(message, text);
    return found;
}

const TJobItem* TJobList::Reader::GetIndex(std::size_t index) const {
    return index < list_.jobs_.size() ? list_.jobs_[index].get() : nullptr;
}

TJobItem* TJobList::Find(TGPID id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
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
    auto& jobs = list_.jobs_;
    // Ids mostly grow through a protocol, so the place is at the end.
    const auto place = jobs.empty() || jobs.back()->ID() < job->ID()
                           ? jobs.end()
                           : std::ranges::lower_bound(jobs, job->ID(), {}, &TJobItem::ID);
    TJobItem& added = **jobs.insert(place, std::move(job));
    list_.byId_[added.ID()] = &added;
    return added;
}

void TJobList::Writer::DeleteJob(TGPID id) {
    auto& jobs = list_.jobs_;
    const auto found = std::ranges::lower_bound(jobs, id, {}, &TJobItem::ID);
    if (found == jobs.end() || (*found)->ID() != id)
        return;
    if (list_.lastJob_ == found->get())
        list_.lastJob_ = nullptr;
    list_.byId_.erase(id);
    jobs.erase(found);
}

void TJobList::Writer::Clear() {
    list_.lastJob_ = nullptr;
    list_.byId_.clear();
    list_.jobs_.clear();
}

void TJobList::Writer::ChangePartnerID(const std::string& oldId, const std::string& newId) {
    for (const auto& job : list_.jobs_)
        if (job->PartnerID() == oldId)
            job->SetPartnerID(newId);
}

bool TJobList::Writer::Job_AddMsg(TJobItem& job, const std::string& text, char letter, const TGPIDChain& chain,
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
        message.origin = Shared(list_.lastPartner_, partner);
        job.AddKeyCode(partner);
        break;
    default: break;
    }
    if (message.keeps != TMsgKeeps::TimeOnly)
        message.texts.push_back(text);
    job.AddMsg(std::move(message), chain, letter == 'S');
    return job.AddIDs(chain);
}

bool TJobList::Writer::Job_AddSWMsg(TJobItem& job, const std::string& text, int type, const TGPIDChain& chain,
                                    DateTime time, const std::string& sender) {
    TProtMsg message{.keeps = TMsgKeeps::TextsAndSender,
                     .type = TMsgType::SWEvent(TJobType::jtSWEvent, type & 0xFF),
                     .time = time,
                     .texts = {text},
                     .origin = Shared(list_.lastSender_, sender)};
    job.AddMsg(std::move(message), chain, sender.find("PREPROC") != std::string::npos);
    return job.AddIDs(chain);
}

void TJobList::Writer::CopyOdetteEvents(const TJobItem& from, TJobItem& into) {
    TGPIDChain chain;
    const auto walk = [&](const TProtMsgNode& node, auto& self) -> void {
        if (node.GPID() != 0)
            chain.insert(chain.begin(), node.GPID());
        for (const auto& child : node.Children()) {
            if (const auto* inner = std::get_if<std::unique_ptr<TProtMsgNode>>(&child)) {
                self(**inner, self);
                continue;
            }
            const auto& message = std::get<TProtMsg>(child);
            if (message.type.jobType != TJobType::jtOdetteJob)
                continue;
            for (std::size_t text = 0; text < std::max<std::size_t>(message.texts.size(), 1); ++text)
                Job_AddMsg(into, text < message.texts.size() ? message.texts[text] : std::string(), message.type.letter,
                           chain, message.time, message.Partner());
        }
        if (node.GPID() != 0)
            chain.erase(chain.begin());
    };
    walk(from.Messages(), walk);
}

} // namespace qx5::analysis
