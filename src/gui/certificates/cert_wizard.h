#pragma once

#include "common/errors/error_types.h"
#include "gui/certificates/cert_wizard_page.h"
#include "gui/certificates/cert_wizard_values.h"

#include <QDialog>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qx5 {

class CertAltNamesPage;
class CertDataSourcePage;
class CertFetchPage;
class CertGenerationPage;
class CertIdentificationPage;
class CertKeyPage;
class CertMethodPage;
class CertPreviewPage;
class CertStorePage;
class CertSubjectPage;
class CertTextPage;
class CertUsagePage;
class KeyGeneration;

/// The one dialog through which certificates, requests and expected certificates enter the system's lists. The
/// caller fills its `Values`, shows it, and on acceptance stores what they brought back; the wizard itself stores only
/// the issuers of a fetched chain that lie on its verified path and that no store holds yet.
///
/// It lays out its pages and its buttons and connects them: each page fills itself and checks what it holds, and
/// the way from page to page is `cert_wizard_flow.h`'s.
class TfmSelectCertWizard final : public QDialog, private CertWizardHost {
public:
    explicit TfmSelectCertWizard(QWidget* parent = nullptr);
    ~TfmSelectCertWizard() override;

    /// What the wizard is asked for and, once it is accepted, what it brings; its pages read and write them too.
    CertWizardValues& Values() override { return values_; }
    const CertWizardValues& Values() const { return values_; }

    /// Picks the certificate file; the test's hook in place of the file dialog.
    std::function<std::optional<Path>(const std::string& filter)> chooseFile;
    /// How long key generation may take before it counts as failed.
    std::chrono::seconds keyGenerationLimit{600};

    WizardPage Page() const override { return page_; }
    /// What a method button does.
    void ChooseMethod(TSelectCertMethod method);
    void Next() override;
    void Back();
    /// Reads a certificate file: with a password prompt where a private key is needed. False after an error box.
    bool LoadCertificateFile(const Path& file);
    /// The result of a certificate fetch, as the fetcher's thread hands it over.
    void FetchResult(bool isError, const CertificateList& chain, TErrorType type, int code);
    /// Takes back the wait cursor of a direct fetch, once.
    void EndFetchCursor();
    /// While a key is generated: whether it has finished, then shows the next page. The poll timer calls it.
    void PollGeneration();

    QPushButton& NextButton() { return *next_; }
    QPushButton& BackButton() { return *back_; }
    QLabel& Title() { return *title_; }
    QLabel& Description() { return *description_; }
    /// The page shown for `page`, of the class that shows it, as a test drives it.
    template <class P>
    P& PageOf(WizardPage page) const {
        return dynamic_cast<P&>(*pages_.at(page));
    }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // What the pages ask of the wizard.
    void GoTo(WizardPage page) override;
    void GoOn(WizardPage page) override;
    void EnableNext(bool enabled) override;
    void EnableBack(bool enabled) override;
    CertificateList& FetchedChain() override { return fetchedChain_; }

    QWidget* BuildCaption();
    QLayout* BuildButtons();
    void BuildPages();
    template <class P, class... Args>
    P* AddPage(WizardPage page, Args&&... args);
    /// Fills the pages that make a key pair from the data source chosen.
    void TakeOverSource();
    void Generate(int bits);
    /// The name fields of a new certificate or request, on its subject and alternative names pages.
    CertFields Fields() const;
    void SetFields(const CertFields& fields);
    void GenerationDone(std::unique_ptr<KeyGeneration> generation);

    CertWizardValues values_;
    WizardPage page_ = WizardPage::tshSelectMethod;
    bool prepared_ = false;
    CertificateList fetchedChain_;

    QStackedWidget* stack_ = nullptr;
    std::map<WizardPage, CertWizardPage*> pages_;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* showKeyUsages_ = nullptr;

    CertMethodPage* methods_ = nullptr;
    CertStorePage* store_ = nullptr;
    CertTextPage* text_ = nullptr;
    CertFetchPage* fetch_ = nullptr;
    CertIdentificationPage* identification_ = nullptr;
    CertPreviewPage* preview_ = nullptr;
    CertUsagePage* usages_ = nullptr;
    CertDataSourcePage* dataSource_ = nullptr;
    CertSubjectPage* subject_ = nullptr;
    CertAltNamesPage* altNames_ = nullptr;
    CertKeyPage* key_ = nullptr;
    CertGenerationPage* generation_ = nullptr;
};

} // namespace qx5
