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
#include <memory>

namespace qx5 {

class TPartnerDB;
class TfmAdressEdit;

/// What the partner page asks the operator: the page's own dialogs, or a test's answers.
class IPartnerManagerDialogs {
public:
    virtual ~IPartnerManagerDialogs() = default;
    /// The one-line input query; none when cancelled.
    virtual std::optional<std::string> InputQuery(const std::string& title, const std::string& prompt,
                                                  const std::string& value) = 0;
    /// Shows the OFTP partner form and gives its result.
    virtual int RunPartnerForm(TfmAdressEdit& form) = 0;
    /// Which connection type a copy gets; none when cancelled.
    virtual std::optional<TPartnerType> AskCopyType(TPartnerType current) = 0;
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

    /// The list, the actions and the details below: what a test drives, and the main window's tool bar.
    PartnerTree& Tree() { return tree_; }
    PartnerPageActions& Actions() { return actions_; }
    PartnerDetailsPanel& Details() { return *details_; }

    /// Puts other dialogs in the place of the page's own, as a test does.
    void SetDialogs(std::unique_ptr<IPartnerManagerDialogs> dialogs) { dialogs_ = std::move(dialogs); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    /// Drags a partner onto an SSID group in the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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
    std::unique_ptr<IPartnerManagerDialogs> dialogs_;
    std::string draggedItem_; ///< the key code of the partner being dragged
    QPoint dragStart_;
    bool dragging_ = false;
    Subscription hook_;
};

} // namespace qx5
