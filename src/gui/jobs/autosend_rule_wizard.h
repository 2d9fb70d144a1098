#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace qx5 {

class TfrPartnerSelect;

/// A search pattern in its two parts. A pattern without a folder has an empty one, never the root.
struct AutosendSearch {
    std::string directory;
    std::string mask;
};
AutosendSearch SplitSearchPattern(const std::string& pattern);
/// The folder with one trailing delimiter, then the mask; empty when either part is.
std::string JoinSearchPattern(const AutosendSearch& parts);
/// Up to five matching names, "[...]" for more, or "No matching files"; nothing is listed for an empty folder.
std::string SearchPreview(const AutosendSearch& parts);

/// What an autosend rule holds: the partner who gets the files found, where they are found, and how long to wait.
struct AutosendRule {
    std::string partner; ///< key code
    std::string pattern;
    int delay = 0; ///< seconds, 0 to 600
};

/// The two pages in which an operator adds or changes an autosend rule: the partner, then folder, mask and delay.
class AutosendRuleWizard final : public QDialog {
public:
    /// Runs the form; a test may drive it instead.
    using Runner = std::function<int(AutosendRuleWizard&)>;

    /// True on OK, with `rule` filled.
    static bool AddEntry(QWidget* owner, AutosendRule& rule, const Runner& run = {});
    static bool EditEntry(QWidget* owner, AutosendRule& rule, const Runner& run = {});

    AutosendRuleWizard(QWidget* owner, bool editMode);

    bool OnSearchPage() const;
    void NextClick();
    void BackClick();
    TfrPartnerSelect& PartnerSelect() { return *partnerSelect_; }
    QLineEdit& Directory() { return *path_; }
    QLineEdit& Mask() { return *mask_; }
    QSpinBox& Delay() { return *delay_; }
    QLabel& Preview() { return *preview_; }
    QPushButton& NextButton() { return *next_; }
    QPushButton& BackButton() { return *back_; }
    AutosendRule Rule() const { return rule_; }

private:
    void Load(const AutosendRule& rule);
    void ShowPartnerPage();
    void ShowSearchPage();
    void UpdateNext();
    void UpdatePreview();

    bool editMode_;
    bool partnerListInit_ = false;
    AutosendRule rule_;
    QLabel* title_;
    QLabel* description_;
    QStackedWidget* pages_;
    TfrPartnerSelect* partnerSelect_;
    QLineEdit* path_;
    QLineEdit* mask_;
    QLabel* preview_;
    QSpinBox* delay_;
    QGroupBox* partnerGroup_;
    QLineEdit* partnerName_;
    QPushButton* back_;
    QPushButton* next_;
};

} // namespace qx5
