/*
 * Runs the save dialog and derives both the file name and the format from its answer.
 */
#include "gui/certificates/cert_file_dialog.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFileDialog>

namespace qx5 {

std::optional<CertFileChoice> AskCertificateFile(QWidget* parent, const std::string& caption, const Path& folder) {
    QString filter;
    const QString pemFilter = Q(Format("%s (*.pem)", Tr("PEM file (text)")));
    QString file =
        QFileDialog::getSaveFileName(parent, Q(caption), Q(folder.string()),
                                     Q(Format("%s (*.cer);;", Tr("CER file (binary)"))) + pemFilter, &filter);
    if (file.isEmpty())
        return std::nullopt;
    // The selected filter decides the form, not the name typed in.
    const bool pem = filter == pemFilter;
    // Only a name without an extension gets one: "partner" becomes "partner.cer", while
    // "partner.example" stays as it is.
    if (Path(file.toStdString()).extension().empty())
        file += pem ? ".pem" : ".cer";
    return CertFileChoice{Path(file.toStdString()), pem};
}

} // namespace qx5
