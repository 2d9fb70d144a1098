#include "gui/transports/remote_folder_fields.h"

#include "gui/options/page_helpers.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

void RemoteFolderFields::Build(QWidget& page, QVBoxLayout& layout, const std::string& moveTitle, const Browse& browse,
                               const std::function<void()>& refresh) {
    std::vector<QWidget*> downloadButtons, uploadButtons;
    const auto browseRow = [&](QLineEdit& edit, const std::string& title, std::vector<QWidget*>& buttons) {
        auto* row = new QHBoxLayout;
        row->addWidget(&edit, 1);
        auto* button = new QPushButton(Q(Tr("Browse...")));
        button->setProperty("uploads", &buttons == &uploadButtons);
        row->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, &page, [browse, &edit, title] { browse(edit, title); });
        buttons.push_back(button);
        return row;
    };
    auto* down = Group(layout, Tr("Download files"));
    download = new QCheckBox(Q(Tr("Enable downloading")));
    down->addRow(download);
    down->addRow(Q(Tr("Remote source directory")),
                 browseRow(source, Tr("Select remote source folder"), downloadButtons));
    down->addRow(Q(Tr("Remote file mask")), &mask);
    afterDownload.addItems({Q(Tr("leave remote file unchanged")), Q(Tr("delete remote file from server")),
                            Q(Tr("move remote file to another directory"))});
    auto* after = new QHBoxLayout;
    after->addWidget(&afterDownload);
    after->addLayout(browseRow(moveTarget, moveTitle, downloadButtons), 1);
    moveBrowse = downloadButtons.back();
    down->addRow(Q(Tr("After download...")), after);
    auto* up = Group(layout, Tr("Upload files"));
    upload = new QCheckBox(Q(Tr("Enable uploading")));
    up->addRow(upload);
    up->addRow(Q(Tr("Remote target directory")), browseRow(target, Tr("Select remote target folder"), uploadButtons));
    exists.addItems({Q(Tr("skip upload")), Q(Tr("overwrite existing"))});
    up->addRow(Q(Tr("If a file already exists...")), &exists);
    uploadNameMode.addItems(
        {Q(Tr("local file name")), Q(Tr("custom (rename to local file name after successful upload)"))});
    uploadName.setToolTip(Q(Tr("\"*\" will be replaced with local file name")));
    auto* name = new QHBoxLayout;
    name->addWidget(&uploadNameMode);
    name->addWidget(&uploadName, 1);
    up->addRow(Q(Tr("File name during upload")), name);
    downloadControls = {&source, &mask, &afterDownload, &moveTarget};
    downloadControls.insert(downloadControls.end(), downloadButtons.begin(), downloadButtons.end());
    uploadControls = {&target, &exists, &uploadNameMode, &uploadName};
    uploadControls.insert(uploadControls.end(), uploadButtons.begin(), uploadButtons.end());
    for (QCheckBox* box : {download, upload})
        QObject::connect(box, &QCheckBox::toggled, &page, refresh);
    for (QComboBox* list : {&afterDownload, &uploadNameMode})
        QObject::connect(list, &QComboBox::currentIndexChanged, &page, refresh);
}

void RemoteFolderFields::Refresh() {
    for (QWidget* control : downloadControls)
        control->setEnabled(download->isChecked());
    for (QWidget* control : uploadControls)
        control->setEnabled(upload->isChecked());
    moveTarget.setVisible(afterDownload.currentIndex() == 2);
    moveBrowse->setVisible(afterDownload.currentIndex() == 2);
    uploadName.setVisible(uploadNameMode.currentIndex() == 1);
}

void RemoteFolderFields::ResetLists() {
    for (QComboBox* list : {&afterDownload, &exists, &uploadNameMode})
        list->setCurrentIndex(0);
}

std::string RemoteFolderFields::UploadNameShown() const {
    return uploadNameMode.currentIndex() == 1 ? Trimmed(uploadName) : std::string();
}

void RemoteFolderFields::CheckDownload(RemoteDownloadWording wording, EditProblems& errors, EditProblems& warnings) {
    const RemoteDownloadValues values{.download = download->isChecked(),
                                      .source = Trimmed(source),
                                      .mask = Trimmed(mask),
                                      .afterDownload = static_cast<TReceivedFileMode>(afterDownload.currentIndex()),
                                      .moveTarget = Trimmed(moveTarget)};
    for (const RemoteDownloadProblem& problem : CheckRemoteDownload(values, wording))
        (problem.warning ? warnings : errors)
            .push_back({problem.text, problem.box == RemoteDownloadBox::mask ? &mask : &moveTarget});
}

} // namespace qx5
