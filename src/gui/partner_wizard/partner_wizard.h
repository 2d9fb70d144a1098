#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"
#include "gui/partner_wizard/partner_wizard_steps.h"
#include "platform/files.h"

#include <QDialog>
#include <functional>
#include <map>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qx5 {

class WizardCaption;

/// Adds partners the way the partner list's "Add partner" does: the wizard, then the records it asks for, or the
/// partner edit dialog for the types that the wizard only chooses. Gives the new partners' key codes; empty when
/// the operator cancelled. Errors are shown.
std::vector<std::string> AddPartnerWithWizard(QWidget* owner = nullptr);

/// "Create new partner": the kind of partner, then name, address, Odette IDs, passwords and folders, or the stations
/// of a partner's setup document. The window lays out its pages and its buttons and connects them: each page fills
/// itself and writes what it holds, and `PartnerWizardSteps` decides the way from what they hold.
class TfmNewAddressWizard final : public QDialog, private PartnerWizardHost {
public:
    using Page = PartnerWizardPage;

    explicit TfmNewAddressWizard(QWidget* owner = nullptr);
    ~TfmNewAddressWizard() override;

    /// True after OK; the result is then valid.
    bool Execute();
    /// Shows the form modally; a test may drive it instead.
    std::function<int(TfmNewAddressWizard&)> runModal = [](TfmNewAddressWizard& wizard) { return wizard.exec(); };
    /// Asks for the setup document; a test answers for the operator.
    std::function<std::optional<Path>(QWidget&)> choosePDXFile;

    NewPartnerResult Result() const;
    int GetStationCount() const { return static_cast<int>(steps_.Stations().size()); }
    const TStationInfo& GetSelStation(int index) const { return steps_.Stations().at(index); }

    Page CurrentPage() const { return steps_.Current(); }
    void NextClick();
    void BackClick();
    /// One of the method page's buttons, by its caption's position: import, OFTP2, TCP, ISDN, EPS, SFTP, AS2, FTP.
    void ChooseMethod(int button) override;
    /// The import with a chosen file; false when it was refused.
    bool ImportFile(const Path& file);

    QPushButton& NextButton() { return *next_; }
    QPushButton& BackButton() { return *back_; }
    QLabel& Title();
    /// The page shown for `page`, of the class that shows it, as a test drives it.
    template <class P>
    P& PageOf(Page page) const {
        return dynamic_cast<P&>(*pages_.at(page));
    }

private:
    const PartnerWizardSteps& Steps() const override { return steps_; }
    NewPartnerResult Typed() const override;
    void ChooseStations(std::vector<TStationInfo> stations) override;
    void AddPage(Page page, NewPartnerPage* widget);
    void Show(Page page);
    void FillSummary();

    PartnerWizardSteps steps_;
    WizardCaption* caption_;
    QStackedWidget* stack_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* cancel_;
    std::map<Page, NewPartnerPage*> pages_;
};

} // namespace qx5
