#include "channels/remote_partner.h"

#include "channels/remote_partner_fields.h"
#include "common/oplog/sys_watch.h"
#include "jobs/list/send_job.h"

namespace qx5 {

TPartnerFeatures TRemotePartner::GetPartnerFeatures() const {
    TPartnerFeatures features;
    if (GetEDISettings().ediActive)
        features.insert(TPartnerFeature::pfEDI);
    const auto mode = GetSFTPPartnerMode();
    if (mode != TRemotePartnerMode::pmServer)
        features.insert(TPartnerFeature::pfSFTPClient);
    if (mode != TRemotePartnerMode::pmClient)
        features.insert(TPartnerFeature::pfSFTPServer);
    return features;
}

TGPID TRemotePartner::StartSendJob(const std::optional<TFileStringList>& files) {
    const auto operation = SysWatch().BeginOperation("CREATEJOB");
    return QueueSendJob(*this, files);
}

TRemotePartnerMode TRemotePartner::GetSFTPPartnerMode() const {
    if (HasFlag(kFlagServerMode))
        return TRemotePartnerMode::pmServer;
    return HasFlag(kFlagClientServerMode) ? TRemotePartnerMode::pmClientServer : TRemotePartnerMode::pmClient;
}

void TRemotePartner::SetSFTPPartnerMode(TRemotePartnerMode mode) {
    SetFlag(kFlagServerMode, mode == TRemotePartnerMode::pmServer);
    SetFlag(kFlagClientServerMode, mode == TRemotePartnerMode::pmClientServer);
}

TSendFileMode TRemotePartner::GetSFMode() const {
    return static_cast<TSendFileMode>(RemoteModeOf(GetIntField(SFMODE)));
}

void TRemotePartner::SetSFMode(TSendFileMode mode) {
    SetIntField(SFMODE, RemoteModeField(GetIntField(SFMODE), static_cast<int>(mode)));
}

TReceivedFileMode TRemotePartner::GetReceivedMode() const {
    return static_cast<TReceivedFileMode>(RemoteModeOf(GetIntField(RFMODE)));
}

void TRemotePartner::SetReceivedMode(TReceivedFileMode mode) {
    SetIntField(RFMODE, RemoteModeField(GetIntField(RFMODE), static_cast<int>(mode)));
}

RemoteFolderSettings TRemotePartner::ClientFolders(bool download) const {
    return {.download = download,
            .source = GetRSource(),
            .pattern = GetRemotePattern(),
            .receivedMode = GetReceivedMode(),
            .moveTarget = GetReceivedMoveTarget(),
            .target = GetRTarget(),
            .uploadName = GetUploadName(),
            .sendMode = GetSFMode()};
}

std::string TRemotePartner::GetRemotePattern() const {
    const std::string mask = GetText(RPATTERN);
    return mask.empty() ? "*" : mask;
}

} // namespace qx5
