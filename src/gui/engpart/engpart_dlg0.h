#pragma once

#include "engdat/engpart/engpart_edit.h"
#include "gui/engpart/engpart_controls.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qx5 {

class EngpartContactsPage;
class EngpartFormatsPage;
class EngpartCadPage;
class EngpartDepartmentsPage;

/// Edits one ENGPART profile in memory: its companies with their locations, contacts, file formats, generating
/// systems and target departments with their end receivers. The own base data and the partner profile dialogs derive
/// from it; they load the profile, hand it over with `ShowEngpart1`, save it and add pages of their own.
class TEngpartDlg0 : public QDialog {
public:
    explicit TEngpartDlg0(QWidget* parent = nullptr);
    ~TEngpartDlg0() override;

    /// Every site of every company, as a list shows them: the name, and the packed reference as the item's data.
    static void AllPlantsToList(const engpart::Absender& profile, QListWidget& list);
    /// Lets the operator pick one location of the profile; none when cancelled.
    std::optional<engpart::PlantEntry> SelectAPlant();

    /// The ENGPART version choice: 0 for version 2, 1 for version 3.
    int VersionChoice() const;
    void SetVersionChoice(int choice);

    QTabWidget& Pages() const { return *pages_; }

protected:
    /// Shows `profile`, which stays the caller's and must outlive the dialog's use of it.
    void ShowEngpart1(engpart::Absender& profile);
    /// With `ok`, copies the screen into the profile and sets its sheet version; then empties the screen.
    void CloseEngpart1(bool ok);
    void ClearAll();

    engpart::Absender& AB() const { return *AB_; }
    int aktFirma() const;
    int aktStandort() const;
    engpart::Firma3* currFirma() const;
    engpart::Anschrift3* currStandort() const;

    // The location pair is widened by the derived dialogs with their own fields; the index is the list's.
    virtual void CopyFirmaToScreen(std::size_t index);
    virtual void CopyScreenToFirma();
    virtual void CopyScreenToStandort();
    virtual void CopyStandortToScreen(std::size_t index);

    EngpartContactsPage& ContactsPage() const { return *contacts_; }
    EngpartFormatsPage& FormatsPage() const { return *formats_; }
    EngpartCadPage& CadPage() const { return *cad_; }
    EngpartDepartmentsPage& DepartmentsPage() const { return *departments_; }

private:
    QWidget* BuildAddressPage();
    QWidget* BuildPlantsPage();
    void ConnectNames();
    void RgVersionClick();
    bool AskNewCompany();
    bool AskNewSite();
    bool RemoveCompany(std::size_t index);
    bool RemoveSite(std::size_t index);
    void PageChanged(int index);
    void RefreshReferences();
    /// Shows the format references of the current generating system and final recipient anew.
    void RefreshFormats();

    engpart::Absender* AB_ = nullptr;
    QTabWidget* pages_;
    RecordFields address_;
    RecordFields company_;
    QRadioButton* version2_;
    QRadioButton* version3_;
    QListWidget* listWerke_;
    QListWidget* listStandort_;
    QPushButton* buttonWerkNeu_;
    QPushButton* buttonWerkDelete_;
    QPushButton* buttonStandortNeu_;
    QPushButton* buttonStandortDelete_;
    std::unique_ptr<RecordList> companies_;
    std::unique_ptr<RecordList> sites_;
    EngpartContactsPage* contacts_;
    EngpartFormatsPage* formats_;
    EngpartCadPage* cad_;
    EngpartDepartmentsPage* departments_;
    int lastVersion_ = -1;
    int lastPage_ = 0;
};

} // namespace qx5
