#pragma once

#include "common/oplog/gpid.h"
#include "platform/date_time.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qx5 {

/// The numbers are written to the transfer protocol.
enum class TSWMessageType {
    smtStatus,
    smtHint,
    smtWarning,
    smtError,
    smtBeginOperation,
    smtEndOperation,
    smtTerminated,
    smtProgressInit,
    smtProgress,
    smtProgressMax,
    smtAction,
    smtNewGPID,
    smtMetaData,
    smtNewLinkedGPID,
    smtProgressTo,
    smtEvent,
    smtUser,
};

/// The display name, or the number of a type that has none.
std::string smtToString(TSWMessageType type);

/// The message types that a hook wants. An empty set means all.
class TSWMessageTypes {
public:
    constexpr TSWMessageTypes() = default;
    constexpr TSWMessageTypes(std::initializer_list<TSWMessageType> types) {
        for (const TSWMessageType type : types)
            bits_ |= Bit(type);
    }
    /// Every type except the given ones.
    static constexpr TSWMessageTypes AllExcept(std::initializer_list<TSWMessageType> types) {
        TSWMessageTypes set(types);
        set.smtExcludeFlag_ = true;
        return set;
    }

    constexpr bool Passes(TSWMessageType type) const {
        return bits_ == 0 || ((bits_ & Bit(type)) != 0) != smtExcludeFlag_;
    }

private:
    static constexpr unsigned Bit(TSWMessageType type) { return 1U << static_cast<unsigned>(type); }

    unsigned bits_ = 0;
    bool smtExcludeFlag_ = false;
};

/// The base of extra data that only its sender and one screen understand, such as a position in a script.
class TSWExtraData {
public:
    virtual ~TSWExtraData() = default;
};

/// What a message may carry beside its text: nothing, a number (progress), a text, lines (a call stack) or an object.
using MessageExtra = std::variant<std::monostate, std::int64_t, std::string, std::vector<std::string>,
                                  std::shared_ptr<const TSWExtraData>>;

/// One message of the operation log.
struct TSWMessageData {
    TSWMessageType messageType = TSWMessageType::smtStatus;
    std::string msgText;
    std::string sender;      ///< the operation's path, each id followed by "|"
    std::string operationId; ///< the id with which the operation was begun
    DateTime time;
    MessageExtra extraData;
    bool screenOnly = false; ///< not for the transfer protocol
    TGPIDChain gpid;
    std::string keyCode; ///< of the operation's partner

    /// The text with its extra data: "label=value" for actions and metadata, else "text (value)", or lines below it.
    std::string FullText() const;
};

} // namespace qx5
