#pragma once

#include "common/settings/setting.h"
#include "gui/folders/file_list_model.h"
#include "jobs/files/file_list.h"

#include <QAction>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>
#include <thread>

namespace qx5 {

inline constexpr Setting<bool> kShowDirsViewAll{"GUI|ShowDirs|Filter|ViewAll", true, TSettingMode::smUser};
inline constexpr Setting<int> kShowDirsPartnersHeight{"GUI|ShowDirs|PartnersHeight", 200, TSettingMode::smUser};

/// The "Folders" page: for each partner the files in one of its folders, and the files of the chosen partner.
/// Counting and listing run on threads of their own; a result that comes after its view has changed is dropped.
class FolderBrowser final : public QWidget {
public:
    explicit FolderBrowser(QWidget* parent = nullptr);
    ~FolderBrowser() override;

    /// Shows another view, or the same again (F5).
    void ReadPartnerList(TShowDirType view);
    /// Stops both threads and stores the page's settings.
    void FreeFrame();
    void StopThreads();
    /// Names the commands and columns in the language now chosen.
    void Retranslate();

    QTreeWidget& PartnerList() { return *partners_; }
    QTreeView& FileList() { return *files_; }
    FileListModel& Files() { return fileModel_; }
    QAction& ViewAll() { return *viewAll_; }
    QAction& ShowEngdat() { return *showEngdat_; }
    QAction& DeleteSelected() { return *delete_; }
    QAction& ManualPostProc() { return *manualPostProc_; }
    QAction& ToEbcdic() { return *toEbcdic_; }
    QAction& ToAscii() { return *toAscii_; }
    QAction& RepeatExternalPostProcessing() { return *repeatExtPostProc_; }
    /// The files for the manual post-processing: the selected ones that wait in the backup.
    std::unique_ptr<TFileList> PostProcFiles() const;
    /// Whether the threads have reported all that they were asked for.
    bool Idle() const { return scansPending_ == 0 && !reading_; }
    /// The key code of the partner whose files are listed.
    const std::string& ListedPartner() const { return listedKeyCode_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PartnerCounted(const TPartnerEntry& entry);
    void SelectPartner(QTreeWidgetItem* item);
    void RefreshFileList();
    std::vector<TSearchRecEx> SelectedFiles() const;
    void UpdateActions();
    void OpenFolder();
    void OpenFile(bool inFolder);
    void DeleteFiles();
    void RunManualPostProc();
    void Convert(bool toEbcdic);
    void RepeatEDI();
    void RepeatExternalPostProc();
    /// The evaluation of the ENGDAT package that the one selected file belongs to.
    void ShowEngdatInformation();

    QTreeWidget* partners_;
    QSplitter* splitter_ = nullptr;
    bool partnersHeightSet_ = false;
    QTreeView* files_;
    FileListModel fileModel_;
    QAction* openFolder_;
    QAction* openFile_;
    QAction* openExplorer_;
    QAction* delete_;
    QAction* viewAll_;
    QAction* showEngdat_;
    QAction* manualPostProc_;
    QAction* repeatEDI_;
    QAction* repeatExtPostProc_;
    QAction* toEbcdic_;
    QAction* toAscii_;

    TShowDirType view_ = TShowDirType::sdtNone;
    bool viewAllPartners_ = true;
    std::string listedKeyCode_;
    PartnerFolders listedFolders_;
    /// Each scan and listing has a number; what a thread reports under an older one is dropped.
    std::uint64_t scanNumber_ = 0;
    std::uint64_t readNumber_ = 0;
    int scansPending_ = 0;
    bool reading_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
    std::jthread scan_;
    std::jthread read_;
    std::vector<std::pair<QAction*, const char*>> captions_;
};

} // namespace qx5
