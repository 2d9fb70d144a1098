/*
 * Shows the readable evaluation of an ENGDAT message in a modal text window and extracts the
 * package's files from there. ExecuteENGDATEval creates the evaluation, with a version picked by
 * the operator when detection throws, and hands its ownership to an EngdatEvalViewer. Both extract
 * commands end in Extract, which first installs two callbacks on the evaluation and then walks the
 * file indexes. A file that will not decompress goes to DecompressionFailed, whose answer
 * continues or ends the walk. SyncExtracted runs at the end of a full walk and also before an
 * early stop.
 */
#include "gui/engdat/engdat_eval_viewer.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "engdat/engdat_eval_pickup.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/text_viewer.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QToolBar>
#include <QUrl>

namespace qx5 {
namespace {

// Two dialogs in a row: whether to try at all, then which version. Declining the first and
// cancelling the second both give an empty result, so the caller has a single case for giving up.
std::optional<TEngDatMsgVersion> AskForVersion(const std::string& file, const std::string& error) {
    const std::string text =
        Format(
            Tr("Error evaluating ENGDAT header. The file \"%s\" might be corrupted or is not an ENGDAT header file."),
            file) +
        "\n\n" + Tr("Do you want to try to evaluate the file as a specific ENGDAT version?");
    if (MyWin().MessageDialog({.title = Tr("Error"),
                               .text = text,
                               .extendedText = Format(Tr("Error message:\r\n%s"), error),
                               .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                               .type = TMsgDlgType::mtError}) != TModalResult::mrYes)
        return std::nullopt;
    // Each option carries its enumerator as a number. The cast at the end relies on getting that
    // number back, so the order of the list can change freely.
    const std::optional<int> chosen =
        MyWin().QueryOptions({.title = Tr("Select ENGDAT version"),
                              .text = Tr("Select the ENGDAT version you want to use to evaluate the file."),
                              .extendedText = {},
                              .buttons = {TModalResult::mrOk, TModalResult::mrCancel},
                              .type = TMsgDlgType::mtConfirmation},
                             {{Tr("ENGDAT version 1"), {}, static_cast<int>(TEngDatMsgVersion::engdatV1)},
                              {Tr("ENGDAT version 2"), {}, static_cast<int>(TEngDatMsgVersion::engdatV2)},
                              {Tr("ENGDAT version 3"), {}, static_cast<int>(TEngDatMsgVersion::engdatV3)}});
    if (!chosen)
        return std::nullopt;
    return static_cast<TEngDatMsgVersion>(*chosen);
}

} // namespace

// Title and text are read from the evaluation once, here, so a later extraction does not alter
// what the window shows. The viewer is declared after the evaluation in the class and is therefore
// destroyed before it, which means the commands are gone before the data they work on.
EngdatEvalViewer::EngdatEvalViewer(std::unique_ptr<TEngdatEval> eval, QWidget* parent)
    : eval_(std::move(eval)), viewer_(std::make_unique<TextViewer>(parent)), openWithRegistered_([](const Path& file) {
          return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file.native())));
      }) {
    eval_->SetAlwaysGZip(Settings().Get(kEngDatAlwaysGzip));
    viewer_->setWindowTitle(Q(Format(Tr("ENGDAT evaluation of \"%s\""), eval_->FileName())));
    viewer_->SetText(JoinStrings(eval_->GetENGDATText(), std::string_view("\n")));
    // In this mode the first command extracts the package rather than saving the text.
    viewer_->SaveAction().setVisible(false);
    QToolBar& tools = viewer_->ToolBar();
    // Fetched before anything is inserted, as it marks the place for the new commands. The bar
    // must already hold at least one action, since front() on an empty list is undefined. The
    // result is: extract all, extract as, separator, then the former actions.
    QAction* first = tools.actions().front();
    auto* all = new QAction(Icon(Ico::save), Q(Tr("Extract all files")), viewer_.get());
    auto* allAs = new QAction(Icon(Ico::folderOpen), Q(Tr("Extract all files as...")), viewer_.get());
    all->setObjectName("tbtnExtractFiles");
    allAs->setObjectName("tbtnExtractAs");
    // The lambdas use this object through a plain pointer, so it has to outlive the window's event
    // loop. With the viewer as context, the connections end together with it.
    QObject::connect(all, &QAction::triggered, viewer_.get(), [this] { ExtractAll(); });
    QObject::connect(allAs, &QAction::triggered, viewer_.get(), [this] { ExtractAllAs(); });
    tools.insertAction(first, all);
    tools.insertAction(first, allAs);
    tools.insertSeparator(first);
}

// Defined here because the header only forward-declares TextViewer, and the unique_ptr needs the
// complete type to delete it.
EngdatEvalViewer::~EngdatEvalViewer() = default;

void EngdatEvalViewer::ExtractAll() {
    Extract(false);
}

void EngdatEvalViewer::ExtractAllAs() {
    Extract(true);
}

// The callbacks stay installed in the evaluation after the call. Both branches therefore set both
// of them; otherwise an "Extract all files" that follows an "Extract all files as..." would still
// ask for names.
void EngdatEvalViewer::Extract(bool ask) {
    QWidget* parent = viewer_.get();
    if (ask) {
        eval_->SetOnGetExtractFileName([this, parent](const Path& source, const Path& target) -> std::optional<Path> {
            // The file dialog's own overwrite question is switched off because the one below takes
            // its place. Without the option the operator would be asked twice about the same file.
            const QString chosen =
                QFileDialog::getSaveFileName(parent, Q(source.filename().native()), Q(target.native()), {}, nullptr,
                                             QFileDialog::DontConfirmOverwrite);
            if (chosen.isEmpty())
                return std::nullopt;
            const Path file(chosen.toStdString());
            if (FileExists(file)) {
                if (MyWin().MessageDialog(
                        {.title = Tr("Replace existing?"),
                         .text = Tr("A file with the same name already exists. Replace existing file?"),
                         .extendedText = {},
                         .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                         .type = TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
                    return std::nullopt;
                DeleteFile(file);
            }
            return file;
        });
        eval_->SetOnExtractTarFile([] {
            return TEngdatEval::TarChoice{.unTar = MyWin().Confirm(Tr("TAR archive detected. UnTar the archive?")),
                                          .silent = false};
        });
    } else {
        eval_->SetOnGetExtractFileName(
            [](const Path&, const Path& target) -> std::optional<Path> { return FreeExtractName(target); });
        eval_->SetOnExtractTarFile([] { return TEngdatEval::TarChoice{.unTar = true, .silent = true}; });
    }
    // Files handed to another program after a failure are not counted. With 5 files, of which one
    // fails to decompress and four return true, the message reads "4 of 5 files extracted".
    const int count = eval_->FileCount();
    int extracted = 0;
    for (int index = 0; index < count; ++index) {
        try {
            if (eval_->ExtractFile(index, eval_->Folder(), !ask))
                ++extracted;
        } catch (const EDecompressionFailed& error) {
            // Stopping keeps what was extracted so far: it is synchronised as after a full walk,
            // only the summary message is left out.
            if (DecompressionFailed(index, error.what()) == AfterFailure::stop) {
                eval_->SyncExtracted();
                return;
            }
        }
    }
    eval_->SyncExtracted();
    MyWin().ShowMessage(Format(Tr("%d of %d files extracted"), extracted, count));
}

// Three answers lead to two results. Cancel ends the whole extraction, No merely passes over this
// file, and Yes renames the packed data, opens it and then goes on with the next file.
EngdatEvalViewer::AfterFailure EngdatEvalViewer::DecompressionFailed(int index, const std::string& error) {
    const std::string dataName = eval_->GetEngDatFileNames(index);
    const std::string recorded = eval_->GetOrigFileNames(index);
    const TModalResult answer = MyWin().MessageDialog(
        {.title = Tr("Error"),
         .text = Format(Tr("%s -> %s\r\n%s\r\nUse external software to decomress file?"), dataName, recorded, error),
         .extendedText = {},
         .buttons = {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel},
         .type = TMsgDlgType::mtError});
    if (answer == TModalResult::mrCancel)
        return AfterFailure::stop;
    if (answer == TModalResult::mrYes) {
        // The recorded name is the partner's: only its last element, and nothing already there is replaced, nor
        // what an extracted file is about to be named.
        eval_->SyncExtracted();
        // The reduced name can be empty, and then the data file's own name is used. A reduced name
        // "part.stp" asks for "part.stp.gz"; an empty one with the data file "DATA1" asks for
        // "DATA1.gz". The path that the move returns is the one to open, as a name already taken
        // leads to a different one.
        const std::string name = ReducedOriginalName(recorded);
        const Path folder = eval_->Folder();
        const Path packed = MoveFileToFreeName(folder / dataName, folder / ((name.empty() ? dataName : name) + ".gz"));
        openWithRegistered_(packed);
    }
    return AfterFailure::next;
}

void ExecuteENGDATEval(const Path& engdatFile, QWidget* parent) {
    std::unique_ptr<TEngdatEval> eval;
    try {
        eval = std::make_unique<TEngdatEval>(engdatFile);
    } catch (const Exception& error) {
        // An exception from the second attempt below, with the chosen version, is not caught here
        // and reaches the caller.
        const std::optional<TEngDatMsgVersion> version = AskForVersion(engdatFile.native(), error.what());
        if (!version)
            return;
        eval = std::make_unique<TEngdatEval>(engdatFile, *version);
    }
    // The viewer is a local object and exec() returns only when the window closes, so the
    // evaluation lives through every extraction started from the window and is released on return.
    EngdatEvalViewer viewer(std::move(eval), parent);
    viewer.Viewer().exec();
}

} // namespace qx5
