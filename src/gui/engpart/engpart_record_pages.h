#pragma once

#include "engdat/engpart/engpart_profile.h"
#include "gui/engpart/engpart_controls.h"

#include <QWidget>
#include <functional>
#include <memory>

class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The pages of the ENGPART profile dialog that edit one list of records each. A page works on the profile that
// `Load` hands it and copies its screen into the current record before another one is shown.

namespace qx5 {

class TEngpartDlg0;

/// Offers recommended terms in a menu; choosing one hands over its text.
QMenu* TermsMenu(QWidget& owner, const std::vector<std::pair<const char*, std::vector<const char*>>>& groups,
                 std::function<void(const QString&)> chosen);

/// Opens the menu on the widget's context menu request.
void ShowTermsOn(QWidget& widget, QMenu* menu);

/// The names of generating systems that sheets commonly use.
const std::vector<const char*>& CadSystemTerms();

/// The contact persons, with their functions and the locations they are responsible for.
class EngpartContactsPage final : public QWidget {
public:
    EngpartContactsPage();
    ~EngpartContactsPage() override;

    void Load(engpart::Absender& profile);
    void Store() { list_->StoreCurrent(); }
    void Refresh() { list_->ShowCurrent(); }
    void Clear();
    void SetVersion3(bool version3);
    /// Lets the operator assign the current contact's locations.
    void SelectPlants();
    RecordList& List() const { return *list_; }
    QPushButton& RemoveButton() const { return *remove_; }

private:
    void Show(std::size_t index);
    void StoreRecord(std::size_t index);
    void Enable(bool enabled);
    void AddFunction(const QString& term);

    engpart::Absender* profile_ = nullptr;
    bool version3_ = true;
    RecordFields fields_;
    QPlainTextEdit* memoFunkt_;
    QLabel* memoCaption_;
    QListWidget* plants_;
    QLabel* plantsCaption_;
    QPushButton* changePlants_;
    QPushButton* remove_;
    std::unique_ptr<RecordList> list_;
};

/// The file formats. Removing one renumbers the references to it, which the dialog's other pages then show anew.
class EngpartFormatsPage final : public QWidget {
public:
    EngpartFormatsPage();
    ~EngpartFormatsPage() override;

    void Load(engpart::Absender& profile);
    void Store() { list_->StoreCurrent(); }
    void Clear();
    RecordList& List() const { return *list_; }
    QPushButton& RemoveButton() const { return *remove_; }

    /// Runs before a format is removed, and after.
    std::function<void()> beforeRemove;
    std::function<void()> afterRemove;

private:
    void Show(std::size_t index);
    void TermChosen(const QString& term);

    engpart::Absender* profile_ = nullptr;
    RecordFields fields_;
    QPushButton* remove_;
    std::unique_ptr<RecordList> list_;
};

/// The list of a record's format references with its "Change" button.
struct FormatRefsControl {
    QListWidget* list = nullptr;
    QPushButton* change = nullptr;
    QLabel* caption = nullptr;

    /// Builds the three controls under their names, captioned `caption`.
    void Build(const char* listName, const char* buttonName, const char* caption);
    void Show(const engpart::Absender& profile, const std::vector<std::int32_t>& formats);
    /// The numbers the lines begin with, in order.
    std::vector<std::int32_t> Numbers() const;
    /// Lets the operator choose the formats and their order; `caption` names the dialog.
    void Choose(QWidget& parent, const engpart::Absender& profile, const char* caption);
    void SetEnabled(bool enabled);
};

/// The generating (CAD) systems with the file formats each produces.
class EngpartCadPage final : public QWidget {
public:
    EngpartCadPage();
    ~EngpartCadPage() override;

    void Load(engpart::Absender& profile);
    void Store() { list_->StoreCurrent(); }
    void Refresh() { list_->ShowCurrent(); }
    void Clear();
    void SetVersion3(bool version3);
    void ChangeFormats();
    RecordList& List() const { return *list_; }
    RecordFields& Fields() { return fields_; }
    QPushButton& RemoveButton() const { return *remove_; }
    /// Where a derived dialog adds fields of its own.
    QFormLayout& Extra() const { return *extra_; }

private:
    void Show(std::size_t index);
    void StoreRecord(std::size_t index);
    void Enable(bool enabled);

    engpart::Absender* profile_ = nullptr;
    bool version3_ = true;
    RecordFields fields_;
    FormatRefsControl formats_;
    QPushButton* remove_;
    QFormLayout* extra_;
    std::unique_ptr<RecordList> list_;
};

/// The target departments and their end receivers.
class EngpartDepartmentsPage final : public QWidget {
public:
    explicit EngpartDepartmentsPage(TEngpartDlg0& dialog);
    ~EngpartDepartmentsPage() override;

    void Load(engpart::Absender& profile);
    /// Copies the screen into the current department and its current end receiver.
    void Store();
    void RefreshReceiver() { receivers_->ShowCurrent(); }
    void Clear();
    void SetVersion3(bool version3);
    void ChangeFormats();
    void PickPlant();
    RecordList& Departments() const { return *departments_; }
    RecordList& Receivers() const { return *receivers_; }

private:
    engpart::ZielAbteilung* Department() const;
    std::string DepartmentLine(std::size_t index) const;
    std::string DepartmentLine(const AnsiString& description, const AnsiString& firstName) const;
    void ShowDepartment(std::size_t index);
    void ShowReceiver(std::size_t index);
    void StoreReceiver(std::size_t index);
    void EnableReceiver(bool enabled);
    void RenameReceiver(const QString& text);

    TEngpartDlg0& dialog_;
    engpart::Absender* profile_ = nullptr;
    bool version3_ = true;
    RecordFields department_;
    RecordFields receiver_;
    QLineEdit* plant_;
    QToolButton* pickPlant_;
    QLabel* plantCaption_;
    FormatRefsControl formats_;
    QPushButton* newReceiver_;
    QPushButton* removeReceiver_;
    std::unique_ptr<RecordList> departments_;
    std::unique_ptr<RecordList> receivers_;
};

} // namespace qx5
