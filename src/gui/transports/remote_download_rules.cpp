#include "gui/transports/remote_download_rules.h"

#include "platform/format.h"

namespace qx5 {

std::vector<RemoteDownloadProblem> CheckRemoteDownload(const RemoteDownloadValues& values,
                                                       RemoteDownloadWording wording) {
    std::vector<RemoteDownloadProblem> problems;
    if (!values.download)
        return problems;
    const bool ftp = wording == RemoteDownloadWording::ftp;
    if (values.mask.empty())
        problems.push_back({Tr("A remote file mask must be specified in order to download files. Use * to "
                               "download all files from the remote directory"),
                            RemoteDownloadBox::mask});
    if (values.afterDownload != TReceivedFileMode::rfmMove)
        return problems;
    if (values.moveTarget.empty())
        problems.push_back({ftp ? Tr("the remote target directory for downloaded files is empty.")
                                : Tr("Remote target directory for downloaded files is empty."),
                            RemoteDownloadBox::moveTarget, true});
    if (values.moveTarget == values.source)
        problems.push_back({ftp ? Tr("The remote source directory and remote target directory for downloaded files "
                                     "must be different.")
                                : Tr("Remote source directory and remote target directory for downloaded files must "
                                     "be different."),
                            RemoteDownloadBox::moveTarget});
    return problems;
}

} // namespace qx5
