#pragma once

#include "common/partners/partner_info.h"
#include "common/subscription.h"
#include "gui/partners/partner_details_panel.h"
#include "gui/partners/partner_page_actions.h"
#include "gui/partners/partner_tree.h"
#include "gui/partners/partner_wizard_entry.h"
#include "jobs/list/odet_job.h"

#include <QPoint>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTableWidget;

namespace qx5 {

class TPartnerDB;
class TfmAdressEdit;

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

    TreeListModel& Model() { return tree_.Model(); }
    TreeListView& View() { return tree_.View(); }
    QAction& EditAction() { return actions_.Edit(); }
    QAction& AddAction() { return actions_.Add(); }
    QAction& CopyAction() { return actions_.Copy(); }
    QAction& SendPDXAction() { return actions_.SendPDX(); }
    QAction& CertDeliverAction() { return actions_.CertDeliver(); }
    QAction& CertRequestAction() { return actions_.CertRequest(); }
    QMenu& SendMenu() { return actions_.SendMenu(); }
    QLabel& DetailsCaption() { return details_->Caption(); }
    QTableWidget& DetailsGrid() { return details_->Grid(); }
    /// The actions of the tool bar and menu while the page is shown.
    std::vector<QAction*> ToolActions() const { return actions_.ToolActions(); }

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
    void ConnectList();
    void ConnectActions();
    void EditOftp(TreeRow& row, const TPartnerInfo& partner, bool copy);
    void EditOther(TreeRow& row, const TPartnerInfo& partner);
    void RenameGroup(TreeRow& row, const std::string& groupKey);
    void SelectionChanged();
    /// The partner of the selected row; none for a group, the disabled header or no selection.
    const ManagedPartnerRow* SelectedPartner() const;

    PartnerTree tree_;
    PartnerPageActions actions_;
    PartnerDetailsPanel* details_;
    std::string DraggedItem; ///< the key code of the partner being dragged
    QPoint dragStart_;
    bool dragging_ = false;
    Subscription hook_;
};

} // namespace qx5
