/*
 * Runs a job factory for the chosen partner, turning its failure into a message box, and prompts
 * for an archive name.
 */
#include "gui/jobs/new_job/job_wizard_frame.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partner_db.h"
#include "gui/widgets/qt_text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QInputDialog>
#include <QLineEdit>

namespace qx5 {

JobPtr MakePartnerJob(const NewJobContext& context, const std::function<JobPtr(const std::string& keyCode)>& make) {
    if (!context.partner)
        return nullptr;
    // Only Exception is reported here; an exception of another type passes to the caller.
    try {
        return make(context.partner->GetKeyCode());
    } catch (const Exception& error) {
        MyWin().ShowError(error.what());
    }
    return nullptr;
}

std::optional<std::string> AskTarName(JobWizardFrame& frame) {
    bool ok = false;
    const QString name =
        QInputDialog::getText(&frame.Window(), Q(Tr("Tar files")), Q(Tr("Tar file name:")), QLineEdit::Normal, {}, &ok);
    // The flag decides, not the text: OK on an empty field gives an empty name.
    if (!ok)
        return std::nullopt;
    return name.toStdString();
}

} // namespace qx5
