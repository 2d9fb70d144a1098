#pragma once

#include "common/partners/partner_info.h"
#include "common/subscription.h"
#include "gui/partners/partner_manager_rules.h"
#include "gui/widgets/translated_texts.h"
#include "gui/widgets/tree_list_view.h"
#include "jobs/list/odet_job.h"

#include <QPoint>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;

namespace qx5 {

class TPartnerDB;
class TfmAdressEdit;

/// Where new partners come from: the new-partner wizard, once the program has one. It makes the partners' records
/// and SSID groups from what the operator chose, and gives the new partners' key codes in the order made; none when
/// the operator cancelled. "Add partner" stays hidden while nothing stands here.
struct PartnerWizardEntry {
    std::function<std::vector<std::string>(QWidget* owner)> execute;
};
PartnerWizardEntry& PartnerWizard();

/// What a partner row of the partner page carries: the partner's summary.
struct ManagedPartnerRow final : RowData {
    explicit ManagedPartnerRow(TPartnerInfo partner) : info(std::move(partner)) {}
    TPartnerInfo info;
};

/// What an SSID group's row carries.
struct ManagedGroupRow final : RowData {
    explicit ManagedGroupRow(std::string groupKey) : key(std::move(groupKey)) {}
    std::string key;
};

/// The partner page of the main window: every partner of every table in one tree, the SSID groups as branches and
/// the disabled partners under a header of their own, the details of the selection below, and the actions on them.
class TfrAdressManager final : public QWidget {
public:
    explicit TfrAdressManager(QWidget* parent = nullptr);
    ~TfrAdressManager() override;

    /// Once, when the main window shows its pages.
    void InitFrame();
    void Retranslate();
    /// The details of the selection and the states of the actions.
    void UpdateDetails();
    /// Reads every partner again.
    void DoUpdateList();

    /// Runs the new-partner wizard, lists what it made and selects the last partner made.
    void Add();
    void Edit(bool copy);
    void Remove();
    void AddPartnerGroup();
    void SendTestFile();
    /// Creates a job that sends our contact data to the selected OFTP/TCP or OFTP2 partner.
    void SendPDX();
    /// Creates a certificate-exchange job: through `entry`, for the selected OFTP/TCP or OFTP2 partner.
    void CertJob(const std::function<JobPtr(QWidget*, const std::string&)>& entry);
    /// Moves an OFTP partner into the group, when it fits there; false when it does not or cannot move.
    bool DropOnGroup(const std::string& keyCode, const std::string& groupKey);
    /// Whether a partner dragged onto the row may be dropped there, and the group it would join.
    std::optional<std::string> DropTarget(const std::string& keyCode, const TreeRow& row) const;
    /// Sorts by the column: again on the same column turns the order round.
    void SortByColumn(int column);

    /// Selects the partner's or group's row.
    void SelectKey(const std::string& key);
    std::string SelectedKey() const;
    bool SelectedIsGroup() const;

    TreeListModel& Model() { return model_; }
    TreeListView& View() { return *view_; }
    QAction& EditAction() { return *actEdit_; }
    QAction& AddAction() { return *actAdd_; }
    QAction& CopyAction() { return *actCopy_; }
    QAction& SendPDXAction() { return *actSendPDXToSelected_; }
    QAction& CertDeliverAction() { return *actCertDeliverToSelected_; }
    QAction& CertRequestAction() { return *actCertRequestFromSelected_; }
    QMenu& SendMenu() { return *sendMenu_; }
    QLabel& DetailsCaption() { return *pnlDetailsCaption_; }
    QTableWidget& DetailsGrid() { return *strgrDetails_; }
    /// The actions of the tool bar and menu while the page is shown.
    std::vector<QAction*> ToolActions() const;

    /// The one-line input query; tests answer it themselves.
    std::function<std::optional<std::string>(const std::string& title, const std::string& prompt,
                                             const std::string& value)>
        inputQuery;
    /// Shows the OFTP partner form; a test may fill and close it instead.
    std::function<int(TfmAdressEdit&)> runPartnerForm;
    /// Asks which connection type a copy gets; none when cancelled.
    std::function<std::optional<TPartnerType>(TPartnerType current)> askCopyType;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    /// Drags a partner onto an SSID group in the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The input query, the partner form and the copy's connection type, as the operator sees them.
    void UseOwnDialogs();
    void BuildList();
    void BuildActions();
    void BuildMenus();
    QWidget* BuildDetails();
    QWidget* BuildPartnerDetails();
    void BuildDetailsGrid();
    QWidget* BuildGroupDetails();
    void UpdateItem(TreeRow& row, const TPartnerDB& partner, bool select);
    TreeRow* FindGroup(std::string_view groupKey) const;
    TreeRow* FindPartner(std::string_view keyCode) const;
    void HideInactiveGroups(std::string_view groupKey);
    void ApplyHidden();
    void UpdateDisabledGroupCaption(bool sort);
    void ShowPartnerDetails(const TPartnerInfo& partner);
    void ShowGroupDetails(const std::string& groupKey);
    void SelectionChanged();
    void EditOftp(TreeRow& row, const TPartnerInfo& partner, bool copy);
    void EditOther(TreeRow& row, const TPartnerInfo& partner);
    void RenameGroup(TreeRow& row, const std::string& groupKey);
    TreeRow* SelectedRow() const;
    void Select(const TreeRow& row);
    bool IsDisabledHeader(const TreeRow& row) const;
    /// The order of the list and of every branch: by the sort column, the disabled header last.
    std::function<bool(const TreeRow&, const TreeRow&)> ListOrder() const;

    TreeListModel model_;
    TreeListView* view_;
    TranslatedTexts fixedTexts_;
    QLabel* pnlDetailsCaption_;
    QStackedWidget* pctrlPartnerDetails_;
    QLabel* lblDirIncoming_;
    QLabel* lblDirOutgoing_;
    QTableWidget* strgrDetails_;
    QPlainTextEdit* memoNotes_;
    QLabel* lblFirstPartnerValue_;
    QLabel* lblNumOfDisabeldPartnersValue_;
    QLabel* lblSSIDsValue_;
    QLabel* lblDifferentConTypesValue_;
    QLabel* lblNumOfPartnersValue_;
    QMenu* popupMenu1_;
    QMenu* sendMenu_;
    QAction* actEdit_;
    QAction* actRemove_;
    QAction* actAdd_;
    QAction* actCopy_;
    QAction* actAddPartnerGroup_;
    QAction* actSendTestFileToSelected_;
    QAction* actSendPDXToSelected_;
    QAction* actCertJob_;
    QAction* actCertDeliverToSelected_;
    QAction* actCertRequestFromSelected_;
    WeakRow disabledGroup_;
    std::set<std::string> hiddenGroups_;
    PartnerManagerRules rules_;
    bool filling_ = false;
    std::string DraggedItem; ///< the key code of the partner being dragged
    QPoint dragStart_;
    bool dragging_ = false;
    Subscription hook_;
};

} // namespace qx5
