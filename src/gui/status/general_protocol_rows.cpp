/*
 * Turns listener states and interface errors into rows below the general messages; both go through
 * Add, which drops what happened before this run.
 */
#include "gui/status/general_protocol_rows.h"

#include "common/oplog/sys_watch.h"
#include "platform/format.h"

namespace qx5 {

void GeneralProtocolRows::Add(DateTime at, const std::string& caption, const std::string& info, int span, Ico image) {
    // An event at the very moment of startup still counts as part of this run.
    if (at < SysWatch().Startup())
        return;
    const RowRef row = rows_.AddMessage(rows_.General(), caption, info, at, span, false);
    // The mark is set in a second step, as AddMessage is given no image.
    if (image != Ico::none)
        rows_.Model().Update(*row, [&](RowContent& content) { content.marks[0] = image; });
}

void GeneralProtocolRows::ListenStateChanged(DateTime at, const ListenStateInfo& listener) {
    const std::string type = L3TypeToString(listener.l3Type);
    switch (listener.state) {
    case TListenState::lsListening:
        Add(at, type, Format(Tr("%s listener started on port %d"), type, listener.port), 1);
        break;
    case TListenState::lsListeningWithError:
        Add(at, type + " " + Tr("listen warning"), listener.reasonText, 1, Ico::warning);
        break;
    case TListenState::lsError: Add(at, type + " " + Tr("listen error"), listener.reasonText, 1, Ico::error); break;
    // States other than these three make no row.
    default: break;
    }
}

void GeneralProtocolRows::InterfaceError(DateTime at, const InterfaceErrorInfo& error) {
    // The event's number follows the error text in brackets.
    Add(at, error.module, Format("%s (%d)", error.error, static_cast<int>(error.event)), 1, Ico::error);
}

} // namespace qx5
