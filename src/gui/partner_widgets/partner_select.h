#pragma once

#include "gui/partner_widgets/partner_select_rules.h"
#include "gui/widgets/tree_list_view.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QPushButton;

namespace qx5 {

/// Lists the enabled partners of all tables, filtered by types and features, optionally under group headers, for
/// choosing one or checking several. Wizards and pages embed it.
class TfrPartnerSelect final : public QWidget {
public:
    explicit TfrPartnerSelect(QWidget* parent = nullptr);
    ~TfrPartnerSelect() override;

    /// Sets up the list and fills it. The host sets the filters and the check-box mode first.
    void InitFrame();
    /// Rebuilds the list with the current filters and grouping; nothing is selected afterwards.
    void RefreshList();

    /// The filters; empty admits all. They take effect at the next `RefreshList`.
    void SetPartnerTypes(TPartnerTypes types) { partnerTypes_ = std::move(types); }
    void SetPartnerFeatures(TPartnerFeatures features) { partnerFeatures_ = std::move(features); }
    const TPartnerFeatures& PartnerFeatures() const { return partnerFeatures_; }

    void SetCheckBoxes(bool on);
    bool GetCheckBoxes() const { return checkBoxes_; }
    /// Checks the partners with these key codes (comma text) and unchecks the others; an empty text changes nothing.
    void SetChecked(std::string_view keyCodes);
    /// Comma texts in list order; empty without check boxes.
    std::string GetCheckedKeyCodes() const;
    std::string GetCheckedNames() const;

    /// Selects the first partner with the key code, if any.
    void SetSelected(std::string_view keyCode);
    /// The selected partner; null for none or a group header.
    const TPartnerInfo* Selected() const { return selected_ ? &*selected_ : nullptr; }
    std::string GetSelectedKeyCode() const;
    std::string GetSelectedName() const;
    bool GetSelectedEnabled() const;

    void SetShowCaptionPanel(bool show);

    std::function<void()> onPartnerSelected; ///< after every change of the selection
    std::function<void()> onDblClickPartner;

    TreeListModel& Model() { return model_; }
    TreeListView& View() { return *view_; }
    QAction& GroupPartnersAction() { return *groupPartners_; }

private:
    void SelectionChanged();
    void ForEachPartnerRow(const std::function<void(TreeRow&)>& visit) const;

    TreeListModel model_;
    QLabel* caption_;
    TreeListView* view_;
    QAction* groupPartners_;
    TPartnerTypes partnerTypes_;
    TPartnerFeatures partnerFeatures_;
    bool checkBoxes_ = false;
    std::optional<TPartnerInfo> selected_;
};

/// The modal dialog around the partner list.
class TDlgSelectPartner final : public QDialog {
public:
    explicit TDlgSelectPartner(QWidget* parent = nullptr);

    void SetCaption(const std::string& caption);
    void SetDescription(const std::string& description);
    void SetTypes(TPartnerTypes types) { frame_->SetPartnerTypes(std::move(types)); }
    void SetFeatures(TPartnerFeatures features) { frame_->SetPartnerFeatures(std::move(features)); }
    void SetCheckBoxes(bool on) { frame_->SetCheckBoxes(on); }
    /// Comma text of the key codes to check when the dialog opens.
    void SetInitialChecked(std::string keyCodes) { initialChecked_ = std::move(keyCodes); }
    std::string SelectedKeyCode() const { return frame_->GetSelectedKeyCode(); }
    std::string SelectedName() const { return frame_->GetSelectedName(); }

    /// Fills the list; `exec` does it when the caller has not.
    void Prepare();
    int exec() override;

    TfrPartnerSelect& Frame() { return *frame_; }
    QPushButton& OkButton() { return *ok_; }

    /// Lets the operator choose a partner of these types and features; its key code, or none when cancelled.
    static std::optional<std::string> ExecuteKeyCode(const std::string& caption, const std::string& description,
                                                     const TPartnerTypes& types, const TPartnerFeatures& features);
    /// The same over every type, giving the name.
    static std::optional<std::string> ExecuteName(const std::string& caption, const std::string& description,
                                                  const TPartnerFeatures& features);

private:
    bool CanChoose() const;

    QLabel* caption_;
    QLabel* description_;
    TfrPartnerSelect* frame_;
    QPushButton* ok_;
    std::string initialChecked_;
    bool prepared_ = false;
};

} // namespace qx5
