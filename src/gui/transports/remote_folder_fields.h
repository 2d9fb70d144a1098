#pragma once

#include "common/transfer/remote_file_modes.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_edit/partner_edit_page.h"
#include "gui/transports/partner_rows.h"
#include "gui/transports/remote_download_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace qx5 {

/// The download and upload groups of a page for a partner whose server the system logs on to (FTP, SFTP): the
/// remote folders, the mask, what becomes of a fetched file and how an upload is named. Its widgets live on the page.
struct RemoteFolderFields {
    /// Lets the operator pick a folder on the server for `edit`, under the dialog title `title`.
    using Browse = std::function<void(QLineEdit& edit, const std::string& title)>;

    /// Appends both groups to `layout`; `refresh` runs whenever a box or list changes what is enabled.
    void Build(QWidget& page, QVBoxLayout& layout, const std::string& moveTitle, const Browse& browse,
               const std::function<void()>& refresh);
    /// Enables each group as its box says, and shows the move target and upload name only where they apply.
    void Refresh();
    /// A new partner's lists start at their first entry.
    void ResetLists();
    /// The upload name as the page shows it; empty: the local name.
    std::string UploadNameShown() const;
    /// Adds what `CheckRemoteDownload` finds in the download group, each naming its box.
    void CheckDownload(RemoteDownloadWording wording, EditProblems& errors, EditProblems& warnings);

    template <class Partner>
    void Load(const Partner& partner);
    /// Writes all but the upload name, whose rule differs between the transports.
    template <class Partner>
    void Save(Partner& partner) const;

    QCheckBox* download = nullptr;
    QLineEdit source;
    QLineEdit mask;
    QComboBox afterDownload;
    QLineEdit moveTarget;
    QWidget* moveBrowse = nullptr;
    QCheckBox* upload = nullptr;
    QLineEdit target;
    QComboBox exists;
    QComboBox uploadNameMode;
    QLineEdit uploadName;
    std::vector<QWidget*> downloadControls, uploadControls;
};

template <class Partner>
void RemoteFolderFields::Load(const Partner& partner) {
    download->setChecked(partner.GetClientDownload());
    upload->setChecked(partner.GetClientUpload());
    source.setText(Q(partner.GetRSource()));
    moveTarget.setText(Q(partner.GetReceivedMoveTarget()));
    target.setText(Q(partner.GetRTarget()));
    mask.setText(Q(partner.GetRemotePattern()));
    afterDownload.setCurrentIndex(static_cast<int>(partner.GetReceivedMode()));
    exists.setCurrentIndex(partner.GetSFMode() == TSendFileMode::sfmOverwrite ? 1 : 0);
    const std::string name = partner.GetUploadName();
    uploadNameMode.setCurrentIndex(name.empty() ? 0 : 1);
    uploadName.setText(Q(name));
}

template <class Partner>
void RemoteFolderFields::Save(Partner& partner) const {
    partner.SetClientDownload(download->isChecked());
    partner.SetRSource(SanitizeRemotePath(source.text().toStdString()));
    partner.SetReceivedMoveTarget(SanitizeRemotePath(moveTarget.text().toStdString()));
    partner.SetRTarget(SanitizeRemotePath(target.text().toStdString()));
    // The table reads an empty mask as "*": a mask left as shown is kept as stored.
    if (mask.text().toStdString() != partner.GetRemotePattern())
        partner.SetRemotePattern(mask.text().toStdString());
    // Set only when changed: a record that never had a mode reads as "leave unchanged" and stays as it is.
    if (const auto mode = static_cast<TReceivedFileMode>(afterDownload.currentIndex());
        mode != partner.GetReceivedMode())
        partner.SetReceivedMode(mode);
    // A stored "add a counter", which the list does not offer, stays unless the operator chooses overwriting.
    if (exists.currentIndex() == 1)
        partner.SetSFMode(TSendFileMode::sfmOverwrite);
    else if (partner.GetSFMode() == TSendFileMode::sfmOverwrite)
        partner.SetSFMode(TSendFileMode::sfmSkip);
    partner.SetClientUpload(upload->isChecked());
}

} // namespace qx5
