#pragma once

#include "common/oplog/gpid.h"
#include "platform/date_time.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace qx5::analysis {

/// What kind of process a job of the analysed protocol is.
enum class TJobType : std::uint8_t { jtUndefined, jtOdetteJob, jtSWEvent, jtEPSSend, jtEPSTimer, jtNode };

enum class TChannelType : std::uint8_t { ctUnknown, ctOFTP_ISDN, ctOFTP_TCP, ctOFTP2, ctAS2, ctSFTP, ctFTP };

/// How an OFTP session was set up; `ojtLink` for a connection that the job list joined into another job.
enum class TOJType : std::uint8_t { ojtUnknown, ojtOutgoing, ojtIncoming, ojtLink };

enum class TFileStatus : std::uint8_t { fsSuccess, fsError };
enum class TFileDirection : std::uint8_t { fdUnknown, fdIncoming, fdOutgoing };

/// The marks of a job's messages.
enum class TMsgTypeClass : std::uint8_t { mtcWarning = 4, mtcError = 8 };

/// What a message is: an engine event by its letter, or an operation-log message by its type.
struct TMsgType {
    TJobType jobType = TJobType::jtUndefined;
    char letter = 0;          ///< for `jtOdetteJob`
    std::int16_t swType = -1; ///< for the operation-log kinds

    bool operator==(const TMsgType&) const = default;
    static TMsgType OdetteEvent(char letter) { return {TJobType::jtOdetteJob, letter, -1}; }
    static TMsgType SWEvent(TJobType kind, int type) { return {kind, 0, static_cast<std::int16_t>(type)}; }
};

/// What a message keeps besides its time: only the time (the letter says it all), its texts, its texts and the
/// partner of its line, or its texts and the operation that sent it.
enum class TMsgKeeps : std::uint8_t { TimeOnly, Texts, TextsAndPartner, TextsAndSender };

/// The texts of a message: one for each line merged into it, none for `TimeOnly`. A view, either of one text
/// that is being added or of the texts that a node holds; it stays valid while the job list's lock is held.
class TMsgTexts {
public:
    class iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        std::string_view operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return left_ == other.left_; }

    private:
        friend class TMsgTexts;
        iterator(const char* at, std::size_t left, std::optional<std::string_view> single)
            : at_(at), left_(left), single_(single) {}
        const char* at_ = nullptr;
        std::size_t left_ = 0;
        std::optional<std::string_view> single_; ///< a text that is not stored yet
    };

    TMsgTexts() = default;
    /// One text, not stored in a node yet.
    /// One text, not stored in a node yet; `kept` when the job list keeps it once for all its messages.
    explicit TMsgTexts(std::string_view one, const std::string* kept = nullptr)
        : single_(one), kept_(kept), count_(1) {}
    /// `count` texts stored one after the other, each behind its length.
    static TMsgTexts Stored(const char* records, std::size_t count);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    iterator begin() const { return {records_, count_, single_}; }
    iterator end() const { return {nullptr, 0, {}}; }
    std::string_view front() const { return *begin(); }
    /// Where the list keeps the one text not stored yet; null when it is not kept so.
    const std::string* Kept() const { return kept_; }
    /// The text at `index`, found by walking there. Throws past the end.
    std::string_view at(std::size_t index) const;

private:
    const char* records_ = nullptr;
    std::optional<std::string_view> single_;
    const std::string* kept_ = nullptr;
    std::size_t count_ = 0;
};

/// One protocol line, or several of one time and kind that followed each other under one node, as a node hands it
/// out: a view that stays valid while the job list's lock is held.
struct TProtMsg {
    TMsgKeeps keeps = TMsgKeeps::Texts;
    TMsgType type;
    DateTime time;
    TMsgTexts texts;
    /// The partner of the line (`TextsAndPartner`) or the operation that sent it (`TextsAndSender`), kept once for
    /// the whole list.
    const std::string* origin = nullptr;

    const std::string& Partner() const;
    const std::string& Sender() const;

    /// Whether `next`, the line that follows this last child, is merged into it.
    bool Takes(const TProtMsg& next) const;
};

/// Bytes that grow at their end: what `std::string` would be, in half its room, for the some hundred thousand nodes
/// of a protocol.
class TPackedBytes {
public:
    const char* data() const { return data_.get(); }
    char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void append(const char* bytes, std::size_t count);
    void push_back(char byte) { append(&byte, 1); }
    void push_front(char byte);
    void shrink_to_fit();

private:
    void Reserve(std::size_t room);

    std::unique_ptr<char[]> data_;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
};

/// A level of the process-id tree: the messages of one operation and the operations below it. A protocol holds
/// millions of messages, so a node keeps its messages packed into one buffer, in their order and with markers for
/// the nodes between them, rather than as an object each.
class TProtMsgNode {
public:
    /// A child as it is walked: a message, or a node below this one.
    using Child = std::variant<TProtMsg, const TProtMsgNode*>;

    explicit TProtMsgNode(TGPID gpid = 0) : gpid_(gpid) {}

    TGPID GPID() const { return gpid_; }
    /// Calls `visit` with each child in order.
    template <typename Visit>
    void ForEachChild(Visit visit) const {
        std::size_t node = 0;
        for (std::size_t at = 0; at < records_.size();)
            visit(ChildAt(at, node));
    }
    /// The children in order; for a walk that needs them side by side.
    std::vector<Child> Children() const;

    /// True when the message was merged into the last child.
    bool AddChild(const TProtMsg& message);
    void AddNode(std::unique_ptr<TProtMsgNode> node, bool first);
    /// The last child when it is a node of that id; otherwise the last such node before it. Null when none.
    TProtMsgNode* FindChildNode(TGPID gpid);
    TProtMsgNode& NewChildNode(TGPID gpid);
    /// Gives back the room kept for children to come, once none will.
    void Compact();

private:
    /// The child that starts at `at`, and `at` moved past it; `node` counts the nodes passed on the way.
    Child ChildAt(std::size_t& at, std::size_t& node) const;
    TProtMsg MessageAt(std::size_t at) const;

    static constexpr std::uint32_t kNoMessage = UINT32_MAX;
    /// Room for one more node in `nodes_`, which holds as many as the next power of two.
    void GrowNodes();

    TGPID gpid_;
    TPackedBytes records_; ///< the children, packed
    /// The nodes that `records_` marks, in their order; none for most.
    std::unique_ptr<std::unique_ptr<TProtMsgNode>[]> nodes_;
    std::uint32_t lastMessage_ = kNoMessage; ///< where the last child starts, when it is a message
    std::uint32_t nodeCount_ = 0;
};

/// One transferred file of an OFTP job.
class TFileItem {
public:
    explicit TFileItem(std::string localName) : localName_(std::move(localName)) {}

    const std::string& LocalName() const { return localName_; } ///< the file's key within its job
    /// The virtual name; the local name where the file has none of its own.
    std::string DisplayName() const;
    void SetVirtualName(std::string_view virtualName);
    std::string_view Desc() const { return Text(Field::desc); }
    std::string_view SfidOrig() const { return Text(Field::sfidOrig); }
    std::string_view SfidDest() const { return Text(Field::sfidDest); }
    void SetDesc(std::string_view text) { SetText(Field::desc, text); }
    void SetSfidOrig(std::string_view text) { SetText(Field::sfidOrig, text); }
    void SetSfidDest(std::string_view text) { SetText(Field::sfidDest, text); }

    TGPID gpid = 0;
    std::int64_t size = 0;
    TFileStatus status = TFileStatus::fsSuccess;
    TFileDirection direction = TFileDirection::fdUnknown;
    std::optional<bool> eerpSuccess; ///< none while no EERP or NERP is known; false for a NERP
    DateTime eerpDate;
    TGPID eerpJob = 0; ///< the job in which the acknowledgement was logged, when another one

private:
    // A protocol names some hundred thousand files, most without a description or SFIDs: the four texts that a
    // file may have besides its local name share one string, each ended by a zero byte.
    enum class Field { name, desc, sfidOrig, sfidDest };
    std::string_view Text(Field field) const;
    void SetText(Field field, std::string_view text);

    std::string localName_;
    std::string texts_;
};

struct TJobItemExtension_OdetteJob {
    int fileCountIn = 0;
    int fileCountOut = 0;
    std::vector<TFileItem> files;
    TOJType ojt = TOJType::ojtUnknown;

    TFileItem& AddFile(const std::string& localName, TFileDirection direction);
    TFileItem* GetFile(const std::string& localName);
    TFileItem* GetFileByGPID(TGPID gpid);
};

/// Everything that one process logged under one process id; a negative id is a day's collecting job.
class TJobItem {
public:
    TJobItem(TJobType type, DateTime time, TGPID id, std::string partnerId);

    TGPID ID() const { return id_; }
    DateTime Time() const { return time_; }
    TJobType JobType() const { return type_; }
    void SetJobType(TJobType type) { type_ = type; }
    TChannelType ChannelType() const { return channel_; }
    void SetChannelType(TChannelType channel) { channel_ = channel; }
    const std::string& PartnerID() const { return partnerId_; }
    void SetPartnerID(std::string keyCode) { partnerId_ = std::move(keyCode); }
    /// The ids that the job's lines named, in the order in which they came.
    std::span<const TGPID> ContainedIDs() const;
    TJobItemExtension_OdetteJob& OdetteJob() { return odette_; }
    const TJobItemExtension_OdetteJob& OdetteJob() const { return odette_; }
    const TProtMsgNode& Messages() const { return root_; }
    bool Added() const { return added_; }
    void SetAdded() { added_ = true; }
    bool HasMark(TMsgTypeClass mark) const { return marks_ & static_cast<int>(mark); }
    /// True when the mark was not set before.
    bool SetMark(TMsgTypeClass mark);

    /// Throws when the chain's last id is not this job's. True when the message was merged into its predecessor.
    bool AddMsg(const TProtMsg& message, const TGPIDChain& chain, bool asNewNode);
    /// True when the chain brought an id that the job had not seen.
    bool AddIDs(const TGPIDChain& chain);
    bool AddKeyCode(const std::string& keyCode);
    bool ContainsID(TGPID id) const;
    bool ContainsPartner(const std::string& keyCode) const;
    /// Moves `other`'s message tree below this job's root. Its ids, partners and files stay where they are.
    void LinkJob(TJobItem& other, bool prepend);

    /// The messages of that kind among the root's direct children, merged ones once per text.
    std::vector<std::pair<TProtMsg, std::string_view>> FilteredMsgs(TMsgType type) const;
    /// Gives back the room kept for messages to come, once the job has ended.
    void Compact();

private:
    void AddID(TGPID id);

    /// Most jobs name up to three ids and no partner besides their own: a protocol holds some hundred thousand
    /// jobs, so the others' lists stand apart.
    static constexpr std::size_t kInlineIds = 3;
    struct Rare {
        TGPIDChain ids;                    ///< all of the job's ids, once they are more than fit in the job
        std::vector<std::string> keyCodes; ///< the partners of its lines besides its own
    };
    Rare& OwnRare();

    TGPID id_;
    DateTime time_;
    bool added_ = false;
    TChannelType channel_ = TChannelType::ctUnknown;
    TJobType type_;
    std::uint8_t marks_ = 0;
    std::uint8_t inlineIdCount_ = 0;
    std::array<TGPID, kInlineIds> inlineIds_{};
    std::string partnerId_;
    std::unique_ptr<Rare> rare_;
    TProtMsgNode root_;
    TJobItemExtension_OdetteJob odette_;
};

/// The jobs of the loaded protocol, ascending by id, under one read/write lock. The reader writes through
/// `Writer`, the window and the filter read through `Reader`; the lock is held as long as the access lives.
class TJobList {
public:
    class Reader {
    public:
        const TJobItem* GetJob(TGPID id) const { return list_.Find(id); }
        const TJobItem* GetIndex(std::size_t index) const;
        std::size_t Count() const { return list_.Count(); }

    private:
        friend class TJobList;
        explicit Reader(const TJobList& list) : list_(list), lock_(list.sync_) {}
        const TJobList& list_;
        std::shared_lock<std::shared_mutex> lock_;
    };

    class Writer {
    public:
        TJobItem* GetJob(TGPID id);
        TJobItem& Add(std::unique_ptr<TJobItem> job);
        void DeleteJob(TGPID id);
        void Clear();
        void ChangePartnerID(const std::string& oldId, const std::string& newId);
        std::size_t Count() const { return list_.Count(); }

        /// An engine-event line. True when the chain brought new ids.
        bool Job_AddMsg(TJobItem& job, std::string_view text, char letter, const TGPIDChain& chain, DateTime time,
                        const std::string& partner);
        /// An operation-log line of type `type`.
        bool Job_AddSWMsg(TJobItem& job, std::string_view text, int type, const TGPIDChain& chain, DateTime time,
                          const std::string& sender);
        /// Every engine event of `from` into `into`, each with its chain: the messages of a connection that belongs
        /// to no transfer go to its day's collecting job.
        void CopyOdetteEvents(const TJobItem& from, TJobItem& into);

    private:
        friend class TJobList;
        explicit Writer(TJobList& list) : list_(list), lock_(list.sync_) {}
        const std::string* Origin(const std::string& value);
        /// The text as a message of the list holds it: kept once when it comes again and again.
        TMsgTexts Text(std::string_view text);
        TJobList& list_;
        std::unique_lock<std::shared_mutex> lock_;
    };

    Reader Read() const { return Reader(*this); }
    Writer Write() { return Writer(*this); }

private:
    TJobItem* Find(TGPID id) const;
    std::size_t Count() const { return days_.size() + jobs_.size(); }

    /// The position of the job of that id in `jobs_`, or where it would go.
    std::size_t Place(TGPID id) const;
    /// The same in `days_`.
    std::size_t DayPlace(TGPID id) const;

    /// The jobs of positive id, ascending.
    std::vector<std::unique_ptr<TJobItem>> jobs_;
    /// Their ids in the same order: searched without touching the jobs, mostly near the end.
    std::vector<TGPID> ids_;
    /// The days' collecting jobs (negative ids), descending: each new day's id is below the last, so that it goes at
    /// the end here, where at the front of `jobs_` it would move every job loaded so far. They come first in the list.
    std::vector<std::unique_ptr<TJobItem>> days_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using KeptTexts = std::unordered_set<std::string, TextHash, std::equal_to<>>;
    /// The partners and senders of the messages, and the texts that come again and again, each kept once.
    KeptTexts origins_;
    KeptTexts texts_;
    /// Hashes of recent texts: a text whose hash is met again is kept once from then on.
    std::vector<std::size_t> recentTexts_ = std::vector<std::size_t>(4096);
    TJobItem* lastJob_ = nullptr; // the job found last by the writer; touched under the exclusive lock only
    mutable std::shared_mutex sync_;
};

} // namespace qx5::analysis
