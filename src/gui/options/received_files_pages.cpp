// The option pages for received files: the operator's program that runs for each of them, and how received ENGDAT
// packages are read.
#include "gui/options/more_pages.h"

#include "common/dialogs/my_windows.h"
#include "engdat/engdat_eval_pickup.h"
#include "gui/widgets/qt_text.h"
#include "oftp/postproc/external_op.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Reads a field without surrounding blanks, so both the stored setting and the check in Saving see
// the same text.
std::string Trimmed(const QLineEdit& edit) {
    return edit.text().trimmed().toStdString();
}

// Takes the text as marked by TrNoop and translates it here, at run time. The label comes back
// without a parent; the layout it is added to hands it to its group box.
QLabel* Hint(const char* text) {
    auto* label = new QLabel(Q(Tr(text)));
    label->setIndent(4);
    return label;
}

// Binds two check boxes and two text fields to settings through the base class, and adds a warning
// when the program to run is not there. The controls are members by value although the layouts
// make them children of the group boxes. That works because members are destroyed before the
// QWidget base deletes its remaining children, and each control leaves its parent as it goes.
class PostProcessPage final : public OptionPage {
public:
    PostProcessPage() {
        setMinimumHeight(300);
        auto* programGroup = new QGroupBox(Q(Tr("Program")));
        auto* programLayout = new QVBoxLayout(programGroup);
        auto* row = new QHBoxLayout;
        row->addWidget(&program_, 1);
        row->addWidget(&browse_);
        programLayout->addLayout(row);
        programLayout->addWidget(Hint(TrNoop("%d - partner name")));
        programLayout->addWidget(Hint(TrNoop("%p - incoming directory")));
        // The completer belongs to the line edit and the model to the completer, so both go away
        // together with program_.
        auto* completer = new QCompleter(&program_);
        auto* files = new QFileSystemModel(completer);
        // QFileSystemModel loads nothing until a root path is set, and the completer would then
        // have no paths to offer.
        files->setRootPath(QString());
        completer->setModel(files);
        program_.setCompleter(completer);

        auto* parameterGroup = new QGroupBox(Q(Tr("Parameters")));
        auto* parameterLayout = new QVBoxLayout(parameterGroup);
        parameterLayout->addWidget(&parameters_);
        for (const char* hint : {TrNoop("%n - file name"), TrNoop("%d - partner name"),
                                 TrNoop("%p - incoming directory"), TrNoop("%f - file name including full path")})
            parameterLayout->addWidget(Hint(hint));

        // Adding the groups to this layout is what makes them children of the page; they were
        // created without a parent.
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&execute_);
        layout->addWidget(programGroup);
        layout->addWidget(parameterGroup);
        layout->addWidget(&noErrorIfMissing_);
        layout->addStretch();

        Bind(execute_, kExecuteBatch);
        // The pair of functions reads the field for saving and fills it on loading. The getter
        // trims, so blanks typed around the path are not stored.
        BindValue<std::string>(
            kPostProcProgram, [this] { return Trimmed(program_); },
            [this](const std::string& value) { program_.setText(Q(value)); });
        BindValue<std::string>(
            kPostProcParameter, [this] { return Trimmed(parameters_); },
            [this](const std::string& value) { parameters_.setText(Q(value)); });
        Bind(noErrorIfMissing_, kNoErrorIfFileIsMissing);
        // textEdited fires for typing only, not for setText. Loading a setting into the field
        // therefore does not mark the page as changed.
        connect(&program_, &QLineEdit::textEdited, this, [this] { Changed(); });
        connect(&parameters_, &QLineEdit::textEdited, this, [this] { Changed(); });
        connect(&browse_, &QPushButton::clicked, this, [this] { Browse(); });
    }

private:
    // Judges the fields as they stand on the page, not the stored settings. It only warns and has
    // no way to hold back the saving.
    void Saving(std::vector<SettingChange>&) override {
        const std::string program = Trimmed(program_);
        // A missing program matters only while processing is switched on, so with the box unticked
        // no warning appears.
        if (!execute_.isChecked() || !TExternalOp::FileIsConstAndDoesntExist(program))
            return;
        // The settings are stored all the same: the program may be installed later.
        MyWin().ShowWarning(Format(Tr("The file \"%s\" does not exits or cannot be accessed. %s"), program,
                                   noErrorIfMissing_.isChecked()
                                       ? Tr("Postprocessing will not be executed until the file is present and "
                                            "accessible.")
                                       : Tr("Postprocessing will fail until the file is present and accessible.")));
    }

    // Lets the user pick the program, starting from the path now in the field.
    void Browse() {
        // Qt separates filters by two semicolons and preselects the first, so executables are
        // listed until the user switches to all files.
        const QString filters = Q(Tr("Executables") + " (*.com *.exe *.bat);;" + Tr("All files") + " (*)");
        const QString chosen =
            QFileDialog::getOpenFileName(this, Q(Tr("Select the program to execute")), program_.text(), filters);
        // A cancelled dialog returns an empty string, and the path in the field must then stay.
        if (chosen.isEmpty())
            return;
        program_.setText(chosen);
        // setText does not emit textEdited, so the change has to be reported by hand.
        Changed();
    }

    QCheckBox execute_{Q(Tr("Process received files"))};
    QLineEdit program_;
    QPushButton browse_{Q(Tr("Browse..."))};
    QLineEdit parameters_;
    QCheckBox noErrorIfMissing_{Q(Tr("Log no error if the the specified file doesn't exist."))};
};

// Two check boxes, each bound to its setting; the base class does the loading and saving.
class EngDatPage final : public OptionPage {
public:
    EngDatPage() {
        auto* group = new QGroupBox(Q(Tr("General")));
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->addWidget(&searchEngPart_);
        groupLayout->addWidget(&gzipAlways_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(group);
        layout->addStretch();
        Bind(searchEngPart_, kEngpartSearch);
        Bind(gzipAlways_, kEngDatAlwaysGzip);
    }

private:
    QCheckBox searchEngPart_{Q(Tr("Search received ENGPART files"))};
    QCheckBox gzipAlways_{Q(Tr("Always decompress received ENGDAT files using gzip"))};
};

} // namespace

OptionSheet PostProcessOptionSheet() {
    // The captions are functions, so their text is translated when it is asked for, not when the
    // sheet is built. The page too is created only when createFrame is called.
    return {.id = "PostProc",
            .sortOrder = 0,
            .caption = [] { return Tr("External postprocessing"); },
            .treeCaption = [] { return Tr("Postprocessing"); },
            .image = Ico::tools,
            .createFrame = [] { return std::make_unique<PostProcessPage>(); }};
}

OptionSheet EngDatOptionSheet() {
    // parentId names the sheet below which this one is placed, here the one with the id "OFTP".
    return {.id = "EngDat",
            .parentId = "OFTP",
            .sortOrder = 0,
            .caption = [] { return Tr("ENGDAT settings"); },
            .treeCaption = [] { return Tr("ENGDAT"); },
            .image = Ico::folderOpen,
            .createFrame = [] { return std::make_unique<EngDatPage>(); }};
}

} // namespace qx5
