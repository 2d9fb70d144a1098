#pragma once

#include "common/oplog/gpid.h"
#include "platform/date_time.h"
#include "platform/path.h"
#include "transferlog/protocol_format.h"

#include <functional>

namespace qx5 {

enum class TProtocolNodeType { pnJobEvent = 1, pnSysWatchEvent = 2 };

/// One element of a protocol file. What it lacks, or has in a form that does not parse, is empty or zero.
struct ProtocolElement {
    TProtocolNodeType nodeType = TProtocolNodeType::pnJobEvent;
    JobEvent eventType = JobEvent::None;
    std::string text; ///< trimmed
    DateTime dateTime;
    TGPIDChain idChain;
    std::string partner;
    std::string swOp;    ///< the sender of an operation-log message
    int swMsgType = -1;  ///< and its type
    std::string xmlLine; ///< as it stands in the file, where the reader keeps it

    TGPID GetJobID() const { return idChain.empty() ? 0 : idChain.back(); }
};

/// Reads a protocol file, or a ".gz" archive of one, an element at a time. Damaged elements are skipped.
class TProtocolSAXReader {
public:
    /// Gives false to end the reading.
    using OnEvent = std::function<bool(const ProtocolElement&)>;

    /// Without `keepXml` the elements come without their `xmlLine`.
    explicit TProtocolSAXReader(OnEvent onEvent, bool keepXml = true)
        : onEvent_(std::move(onEvent)), keepXml_(keepXml) {}

    /// Called once for each stretch of damaged text between whole elements, with the offset where it begins.
    using OnDamage = std::function<void(std::int64_t offset)>;
    void SetOnDamage(OnDamage onDamage) { onDamage_ = std::move(onDamage); }

    /// Starts `offset` bytes into the text. Throws when the file cannot be read.
    void Load(const Path& file, std::int64_t offset = 0);
    /// Where the last whole element ended: the offset for reading on once the file has grown.
    std::int64_t StreamSize() const { return streamSize_; }

private:
    OnEvent onEvent_;
    OnDamage onDamage_;
    bool keepXml_;
    std::int64_t streamSize_ = 0;
};

} // namespace qx5
