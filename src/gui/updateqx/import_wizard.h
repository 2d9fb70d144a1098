#pragma once

#include "common/oplog/message_data.h"
#include "common/subscription.h"
#include "updateqx/import_run.h"

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;
class QTimer;

namespace qx5 {

/// A folder chooser with a title, that opens on the folder chosen last.
class TBrowseFolder {
public:
    std::string title = "Verzeichnis auswählen";
    std::string initialDir;
    std::string directory; ///< the chosen folder, and the one the dialog opens on

    void SetInitialDir(const std::string& folder) {
        initialDir = folder;
        directory = folder;
    }
    /// False when the user cancelled; `directory` then stays as it was.
    bool Execute(QWidget* owner);
};

/// The importer's one window: the choice of the older generation to import (or, from the command line, only the
/// updates), the status of the run, and the way out.
class TForm2 final : public QWidget {
public:
    struct Options {
        bool onlyUpdate = false; ///< "ONLYUPDATE"
        bool autoUpdate = false; ///< "AUTOUPDATE": runs at once, and closes itself after a successful run
    };

    TForm2(TUpdaterFactory& factory, Options options);
    ~TForm2() override;

    /// Whether the run went through; false also when there was none.
    bool Succeeded() const { return succeeded_; }
    bool Ran() const { return ran_; }

    /// Chooses the folder of the older installation; the tests answer in its place.
    void SetFolderChooser(ImportRun::FolderChooser chooser) { chooser_ = std::move(chooser); }
    /// Selects an import item (0 to 3), as a click would.
    void SelectImport(int index);
    void Retranslate();

    /// The wizard's button, and the countdown's second.
    void btnNextClick();
    void Timer1Timer();

    QPushButton* NextButton() const { return btnNext_; }
    QPushButton* FinishButton() const { return button2_; }
    QStackedWidget* Pages() const { return pages_; }
    QTextEdit* StatusText() const { return richEdit1_; }

private:
    void rgrImportClick();
    void ShowProgress(const TSWMessageData& message);
    void ShowFinish();
    std::optional<Path> AskFolder(const std::string& title);

    TUpdaterFactory& factory_;
    Options options_;
    bool running_ = false;
    bool ran_ = false;
    bool succeeded_ = false;
    int countdown_ = 0;
    TBrowseFolder browseFolder1_;
    ImportRun::FolderChooser chooser_;

    QLabel* product_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* tshImport_ = nullptr;
    QWidget* tshUpdate_ = nullptr;
    QWidget* tshStatus_ = nullptr;
    QLabel* importLabel_ = nullptr;
    QGroupBox* rgrImport_ = nullptr;
    QButtonGroup* importChoice_ = nullptr;
    std::vector<QRadioButton*> importItems_;
    QLabel* lblApplyUpdates_ = nullptr;
    QTextEdit* richEdit1_ = nullptr;
    QPushButton* btnNext_ = nullptr;
    QPushButton* button2_ = nullptr;
    QTimer* timer1_ = nullptr;
    Subscription progress_;
};

} // namespace qx5
