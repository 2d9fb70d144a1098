/*
 * Moves the slow file work of the file steps into a background task. Questions and error messages
 * stay outside that task: PlanCopies asks before the copying starts, and failures are collected
 * and shown after it has ended. The return values tell the caller which copies were made and
 * whether an archive was kept.
 */
#include "gui/jobs/new_job/outgoing_file_tasks.h"

#include "common/dialogs/my_windows.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QFileDialog>
#include <atomic>

namespace qx5 {

std::vector<Path> CopyIntoOutgoing(QWidget& owner, const Path& folder, const std::vector<Path>& chosen) {
    const std::vector<std::pair<Path, Path>> copies = PlanCopies(folder, chosen);
    // Set by Cancel while the copying loop reads it, hence atomic.
    std::atomic<bool> stop = false;
    std::vector<std::string> failures;
    std::vector<Path> copied;
    try {
        RunInBackground(
            &owner, Tr("Copying files into the outgoing directory..."),
            [&] {
                for (const auto& [from, to] : copies) {
                    if (stop)
                        return;
                    // A failed file is noted and the loop goes on. After a cancel during the
                    // second of three copies, copied holds the first two if both succeed.
                    try {
                        CopyFileReplacing(from, to);
                        copied.push_back(to);
                    } catch (const std::exception& error) {
                        failures.emplace_back(error.what());
                    }
                }
            },
            [&] { stop = true; });
    } catch (const std::exception& error) {
        failures.emplace_back(error.what());
    }
    for (const std::string& failure : failures)
        MyWin().ShowError(failure);
    return copied;
}

bool WriteArchiveInBackground(QWidget& owner, const Path& archive, const std::vector<TarSource>& members) {
    try {
        // The writer cannot stop halfway, so Cancel throws the finished archive away.
        const bool kept = RunInBackground(
            &owner, Format(Tr("Writing the archive \"%s\"..."), archive.filename()),
            [&] { WriteTarArchive(archive, members); }, [] {});
        if (!kept)
            DeleteFile(archive);
        return kept;
    } catch (const std::exception& error) {
        // The originals stay until an archive holds them whole.
        MyWin().ShowError(error.what());
        return false;
    }
}

std::vector<Path> ChooseFilesToAdd(QWidget& owner) {
    const QStringList chosen = QFileDialog::getOpenFileNames(&owner, Q(Tr("Add file(s)")));
    // A cancelled dialog gives an empty list, and so no paths.
    std::vector<Path> paths;
    for (const QString& file : chosen)
        paths.emplace_back(file.toStdString());
    return paths;
}

} // namespace qx5
