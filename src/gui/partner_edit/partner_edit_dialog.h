#pragma once

#include "gui/partner_edit/edit_page_registry.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace qx5 {

/// The dialog that edits partners of the types beside OFTP. Its content is the pages that the type registered: the
/// list at the left, the selected page at the right under the problems it reports. The record changes only on OK.
class TfmPartnerEditDlg final : public QDialog, public PartnerEditPageHost {
public:
    /// Edits the record with the pages of its type: 1 when OK wrote the pages into it (the caller saves it), 2 for
    /// Cancel, 0 when the type has no pages and nothing was shown.
    static int ExecuteEdit(TPartnerDB& partner);
    static int ExecuteEdit(TPartnerDB& partner, const std::vector<TPartnerEditPageClass>& pages);
    /// A dialog for a new partner. After OK it is given to the caller, who writes it into a new record with
    /// `SaveToDB` and saves that; null after Cancel or when the type has no pages.
    static std::unique_ptr<TfmPartnerEditDlg> ExecuteNew(TPartnerType type);
    static std::unique_ptr<TfmPartnerEditDlg> ExecuteNew(TPartnerType type,
                                                         const std::vector<TPartnerEditPageClass>& pages);

    /// Made by the operations above; tests drive it directly.
    TfmPartnerEditDlg(TPartnerType type, bool isNew, QWidget* parent = nullptr);
    ~TfmPartnerEditDlg() override;

    void AddPages(const std::vector<TPartnerEditPageClass>& pages);
    void LoadFromDB(TPartnerDB& partner);
    void SaveToDB(TPartnerDB& partner);
    /// Tells every other page of a loaded dialog of the change.
    void NotifyChanges(TfrPartnerEditPage& sender, std::unique_ptr<TPartnerChange> change) override;

    TPartnerSharedData* SharedData() const override { return sharedData_.get(); }
    const std::vector<TfrPartnerEditPage*>& Pages() const { return pages_; }

    /// The page list and what it shows.
    QListWidget& PageList() const { return *pageList_; }
    bool HasMarker(int page) const;
    /// The texts of the shown message panels, errors first.
    std::vector<std::string> ShownMessages() const;
    TfrPartnerEditPage* SelectedPage() const;
    void SelectPage(int page);
    QPushButton& OkButton() const { return *ok_; }
    QPushButton& CancelButton() const { return *cancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void PageChanged(int row);
    void ShowProblems(const EditProblems& errors, const EditProblems& warnings);
    void SetMarker(int page, bool on);
    void OkClicked();
    void ApplyGeometry();
    void StoreGeometry();

    bool isNew_;
    bool loaded_ = false;
    bool initialized_ = false;
    int selected_ = -1;
    std::unique_ptr<TPartnerSharedData> sharedData_;
    std::vector<TfrPartnerEditPage*> pages_;
    std::vector<QWidget*> problemPanels_;
    QSplitter* splitter_;
    QListWidget* pageList_;
    QWidget* problems_;
    QVBoxLayout* problemLayout_;
    QStackedWidget* stack_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

} // namespace qx5
