#include "channels/remote_partner.h"

#include "channels/remote_partner_fields.h"

namespace qx5 {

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
