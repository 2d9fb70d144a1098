#pragma once

#include "gui/edi/archive_node.h"

#include <functional>
#include <memory>
#include <optional>

namespace qx5 {

class TEDIAutoConvert;
class TReadArchiveThread;

/// Reads a month of an EDI archive into the archive's message list on a thread of its own, while the operator goes
/// on working; a month asked for while another is read replaces it. It tells when it is busy and when it is done,
/// on the main loop; no widget.
class ArchiveMonthReader {
public:
    explicit ArchiveMonthReader(std::function<void(bool busy)> busy);
    ~ArchiveMonthReader();

    void Read(TEDIAutoConvert& edi, const TArchiveNodeData& month);
    /// Stops reading and waits until the reader has ended.
    void Stop();
    /// Lets the stopped reader go.
    void Reset();
    bool Busy() const { return busy_; }
    /// The month being read, while it is.
    std::optional<TArchiveNodeData> Reading() const;

private:
    void Ended(int serial);

    std::function<void(bool busy)> onBusy_;
    int serial_ = 0;
    bool busy_ = false;
    /// Lets a reader's late end find out whether its reader is still there.
    std::shared_ptr<ArchiveMonthReader*> self_;
    std::unique_ptr<TReadArchiveThread> thread_;
};

} // namespace qx5
