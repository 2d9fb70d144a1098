#pragma once

#include "common/events/odette_interface.h"
#include "gui/status/status_rows.h"

namespace qx5 {

/// The rows below "Status": one for each open connection, with its partner, what it transfers now and a bar, which
/// stay a while after the connection has closed. Fed by the engine directly, as the module "Life status display".
class LiveView {
public:
    explicit LiveView(StatusRows& rows);

    void Start();
    void Stop() { module_.ReleaseModule(); }
    /// Once a second: closed connections count down to their row's removal.
    void CleanUp();

    /// Draws the final state of a job that has left the job list.
    std::function<void(TGPID job)> deletePrReference;

private:
    TRegisterModule Handlers();
    TLifeReference* GetLifeReference();
    void ShowBar(TLifeReference& live);
    void SetInfo(TLifeReference& live, const std::string& text);
    void ToEnd(TLifeReference& live, bool multiLine);

    void LfBeginConnect(const ConnectionBegin& begin);
    void LfBeginTransmit();
    void LfStartFile(const FileStart& file, bool receiving);
    void CbTransferStarted(bool success);
    void LfFileProgress(std::int64_t bytes);
    void LfFileTransferFinished();
    void LfEndConnect();
    void LfInternalError(const InternalErrorInfo& error);
    void LfExternalError(const ExternalErrorInfo& error);

    StatusRows& rows_;
    ModuleRegistration module_;
};

/// "[hh:mm] ", before the texts of live rows.
std::string LiveTimePrefix();

} // namespace qx5
