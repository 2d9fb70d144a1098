#pragma once

#include "common/events/event_data.h"
#include "common/transfer/oftp_params.h"

#include <any>
#include <map>
#include <optional>

namespace qx5 {

/// What a handler can learn about the event that it is called for. Main thread only. Without a connection or a
/// current file the values are empty or 0.
class CurrentTransmission {
public:
    /// When the event was posted.
    DateTime InterfaceNow() const { return context_.time; }

    ConnectionId GetInternalID() const { return Connection().id; }
    TGPID GetJobID() const { return Connection().params.jHandle; }
    TL3Type GetL3Type() const { return Connection().params.l3Type; }
    /// Whether the partner called us.
    bool GetIncoming() const { return Connection().params.incomingCall; }
    /// The partner's address or number: the one that called, or the one dialled.
    const std::string& GetPartnerNum() const { return Connection().params.partnerNum; }
    /// Known from the end of the connection on.
    bool GetConnSuccess() const { return Connection().success; }
    const std::string& GetKeyCode() const { return Connection().params.partner.keyCode; }
    const std::string& GetPartnerBez() const { return Connection().params.partner.name; }
    /// What the job that made the connection was given by the remote interface that created it, such as "CS-" and
    /// a user's name.
    const std::string& GetRemoteJobID() const { return Connection().params.partner.remoteJobId; }
    const Path& GetDirectoryIn() const { return Connection().params.partner.inDir; }
    /// The folder that came with a received EERP or NERP, else the partner's.
    const Path& GetDirectoryOut() const;
    /// A special function of the current file's partner, else of the connected one.
    std::string GetSpecFunc(std::string_view name) const;

    /// The file that was started last; during a receipt event, the file that the receipt is about.
    const TFileInfo& CurrentFileInfo() const {
        return context_.receiptFile ? *context_.receiptFile : Connection().file;
    }
    const std::string& GetCurrentFile() const { return CurrentFileInfo().name; }
    const std::string& GetCurrentVirt() const { return CurrentFileInfo().vName; }
    std::int64_t GetCurrentSize() const { return CurrentFileInfo().size; }
    DateTime GetCurrentDate() const { return CurrentFileInfo().dateTime; }
    TGPID GetCurrentFileID() const { return CurrentFileInfo().fileId; }
    int GetCurrentFileFlags() const { return CurrentFileInfo().fileFlags; }
    const std::string& GetFile_PartnerKey() const { return CurrentFileInfo().partnerKey; }

    /// A number of the called module's own for this connection; 0 at first.
    int GetUserTag() const;
    void SetUserTag(int tag);
    /// An object of the called module's own, which lives as long as the connection's record; null when it is no `T`.
    template <typename T>
    T* GetUserObject() {
        ModuleData* data = OwnData();
        return data ? std::any_cast<T>(&data->object) : nullptr;
    }
    void SetUserObject(std::any object);

protected:
    struct ModuleData {
        int tag = 0;
        std::any object;
    };
    /// Lives until the line is closed and each expected post-processing run has reported.
    struct ConnectionRecord {
        ConnectionId id = kNoConnection;
        TOFTPParams params;
        TFileInfo file;
        TFileInfoList receivedFiles;
        std::map<ModuleId, ModuleData> moduleData;
        bool success = false;
        bool closed = false;
        int expectedPostProcs = 0;
    };
    struct EventContext {
        EngineEvent event = EngineEvent::ms_Timer;
        DateTime time;
        ConnectionRecord* connection = nullptr;
        ModuleId module = kNoModule;
        std::optional<TFileInfo> receiptFile;
        Path outFolder;
    };

    EventContext context_;

private:
    const ConnectionRecord& Connection() const { return context_.connection ? *context_.connection : noConnection_; }
    ModuleData* OwnData() const;

    const ConnectionRecord noConnection_{};
};

} // namespace qx5
