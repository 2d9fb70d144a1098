#pragma once

#include "engdat/engpart_selection.h"

#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace qx5 {

class TOFTPPartnerRead;

/// The ENGPART step of sending: the departments and end receivers of both companies, the free characters of the
/// package's names, and per file its data format, CAD system, compression and drawing data.
class TFrSelectEngpart final : public QWidget {
public:
    explicit TFrSelectEngpart(QWidget* parent = nullptr);

    /// Loads both profiles and offers the files. Throws for a profile that cannot be used; the frame then offers no
    /// department.
    void Start(const Path& absFile, const Path& empfFile, const std::vector<Path>& files);
    bool IsAbsEmpfOkay() const { return selection_.IsAbsEmpfOkay(); }
    std::size_t FileCount() const { return selection_.Files().size(); }
    /// With `generateJob`, takes the screen and has the package built; false when nothing was queued.
    bool Finish(const TOFTPPartnerRead& partner, bool generateJob, EngdatJobOptions options);

    /// Called when the choice of end receivers changes.
    std::function<void()> onOkayChanged;

    QComboBox& AbsFachAbt() { return *absFachAbt_; }
    QListWidget& AbsEndEmpf() { return *absEndEmpf_; }
    QComboBox& EmpFachAbt() { return *empFachAbt_; }
    QListWidget& EmpEndEmpf() { return *empEndEmpf_; }
    QLineEdit& EditFileCode() { return *editFileCode_; }
    QListWidget& Lb_Files() { return *files_; }
    QComboBox& ComboFormat() { return *comboFormat_; }
    QComboBox& ComboCAD() { return *comboCAD_; }
    QComboBox& ComboKompr() { return *comboKompr_; }
    QPushButton& ButtonAll() { return *buttonAll_; }
    QTabWidget& Pages() { return *pages_; }
    /// The edit that shows a description member.
    QLineEdit* Edit(EngFileInfo member) const;
    const TEngpartSelection& Selection() const { return selection_; }

private:
    QWidget* BuildSenderRecipientPage();
    QWidget* BuildFilesPage();
    void ShowOwnReceivers();
    void ShowPartnerReceivers();
    void ShowPartnerLocation();
    void ShowFormats();
    void CopyFileInfo(bool intoScreen);
    void ClickFilename(int row);

    TEngpartSelection selection_;
    int currFile_ = -1;
    QTabWidget* pages_;
    QComboBox* absFachAbt_;
    QListWidget* absEndEmpf_;
    QComboBox* empFachAbt_;
    QListWidget* empEndEmpf_;
    QLabel* label9_;
    QLineEdit* editFileCode_;
    QListWidget* files_;
    QLabel* dateiname_;
    QComboBox* comboFormat_;
    QComboBox* comboCAD_;
    QComboBox* comboKompr_;
    QPushButton* buttonAll_;
    std::vector<std::pair<QLineEdit*, EngFileInfo>> edits_;
};

} // namespace qx5
