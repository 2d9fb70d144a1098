#pragma once

#include "updateqx/update_step.h"

#include "platform/path.h"

#include <functional>
#include <string>
#include <vector>

namespace qx5 {

/// An archive table of EDI messages: the live one, the template of new ones, or a rotated backup.
struct MessageLogTable {
    Path file;
    std::string label; ///< "MessageLog", "EmptyML" or the backup's file name
};

/// The message-log tables that exist, the live table first, then the template, then the backups in name order.
std::vector<MessageLogTable> ExistingMessageLogs();

/// The walk over every message-log table, for steps that add one field.
class TDBUpdaterBase : public TUpdaterBase {
protected:
    using TableCheck = std::function<bool(const Path& table)>;
    using TableUpdate = std::function<void(const Path& table)>;

    /// True when `check` passes for every table; the first that fails is named in a warning.
    static bool CheckAllMessageLogs(const char* failureFormat, const char* successText, const TableCheck& check);
    /// Stops at the first table that throws, and logs why.
    static void UpdateAllMessageLogs(const char* format, const TableUpdate& update);
};

/// Adds GPID, the operation that archived a message.
class TUpdateMsgLogDbf final : public TDBUpdaterBase {
public:
    bool IsUpToDate() override;
    void Execute() override;
    bool Verify() override;
};

/// Adds MSGCOUNT, the number of messages in an archived file.
class TUpdateMsgLogDbf_MsgCount final : public TDBUpdaterBase {
public:
    bool IsUpToDate() override;
    void Execute() override;
    bool Verify() override;
};

/// Brings the tables to the layout of the message list: the message's source time and the states of printing, sending,
/// cross-reference and export.
class TMsgLogDBUpdater2 final : public TUpdaterBase {
public:
    bool IsUpToDate() override;
    void Execute() override;
    bool Verify() override;

    /// Rebuilds the table in a copy that replaces it. With `convertDates`, a SRCDATE that this call adds is filled
    /// from TDATE; a table that had one keeps its times. False, after an error message, when it failed.
    static bool UpdateTable(const Path& table, bool convertDates);
    static bool HasSrcDate(const Path& table);

private:
    bool failed_ = false;
};

} // namespace qx5
