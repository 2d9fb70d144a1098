/*
 * Takes the answer to a certificate request through the certificate database and then offers a
 * backup of the result. ImportCertReqAnswer drives the sequence: find the request and its key, add
 * the certificate, move the references over, delete the request, save, and only then write the
 * backup. Each question to the operator goes through CertAnswerChoices, apart from the message
 * boxes, so the sequence itself does not depend on the dialogs that WindowCertAnswerChoices
 * supplies. A choice without a value means cancelled, and each step decides for itself what
 * follows from that.
 */
#include "gui/security/cert_request_import.h"

#include "common/dialogs/my_windows.h"
#include "common/events/odette_interface.h"
#include "gui/options/page_helpers.h"
#include "gui/security/password_dialog.h"
#include "gui/security/use_from_dialog.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/pki/certificate_files.h"
#include "security/certdb/cert_db.h"

#include <QFileDialog>

namespace qx5 {
namespace {

enum UseFromOption { useNow = 1, useLater = 2 };

} // namespace

// Cuts at the first dot, not the last: "partner.2.cer" gives "partner.pfx", and "answer" without a
// dot gives "answer.pfx".
std::string PfxFileName(const std::string& name) {
    const std::size_t dot = name.find('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".pfx";
}

DateTime CertUseFromCallBack(const TCertItem& item, const Certificate& certificate, DateTime validFrom,
                             const CertAnswerChoices& choices) {
    DialogMessage message{
        .title = Tr("Set date and time for using the certificate"),
        .text = Format(Tr("You can use the certificate \"%s\" for \"%s\" from now on or from later on."),
                       certificate.Subject().CommonName(), item.name),
        .buttons = {TModalResult::mrCancel},
        .type = TMsgDlgType::mtConfirmation,
    };
    const std::optional<int> chosen =
        MyWin().QueryOptions(message, {{.caption = Tr("Use certificate from now on."), .value = useNow},
                                       {.caption = Tr("User certificate later"), .value = useLater}});
    if (chosen == useNow)
        return Now();
    // "Later" without a moment, because the dialog was cancelled or no laterUseFrom is set, falls
    // through to validFrom, just as when no option was chosen.
    if (chosen == useLater && choices.laterUseFrom)
        if (const std::optional<DateTime> later = choices.laterUseFrom())
            return *later;
    return validFrom;
}

void SaveCertAsPfx(const Certificate& certificate, const std::string& fileName, const CertAnswerChoices& choices) {
    // The password comes before the file name. Giving none ends the backup silently, while giving
    // one and then no file brings the message that a backup is still needed.
    const std::optional<std::string> password = choices.password();
    if (!password)
        return;
    const std::optional<Path> target = choices.pfxFile(PfxFileName(fileName));
    if (!target) {
        MyWin().ShowError(Tr("Saving a backup of the certificate including all keys has been aborted.") + "\n" +
                          Tr("Please save a backup of the certificate as soon as possible."));
        return;
    }
    try {
        // It holds the key, if under a password: for the owner only, and in place only once it is complete.
        const Bytes pfx = WritePkcs12(certificate, *password);
        // The temporary file lies in the target's own folder, so the final move stays within one
        // file system and need not copy the data.
        const Path temporary = HiddenTempName(target->parent_path());
        try {
            TFileStreamEx file(temporary, FileMode::CreateNew, FileRights::OwnerOnly);
            file.Write(pfx);
            // The data is synced and the stream closed at the end of this block before the move,
            // so the target's name never stands for a half-written file.
            file.Sync();
        } catch (...) {
            // The stream has already been closed by unwinding when this handler runs; Windows
            // would otherwise refuse to delete an open file.
            DeleteFile(temporary);
            throw;
        }
        MoveFileReplacing(temporary, *target);
    } catch (const std::exception& error) {
        MyWin().ShowError(Format(Tr("%s could not be saved."), target->string()), error.what());
    }
}

void ImportCertReqAnswer(const CertAnswerChoices& choices) {
    const std::optional<Path> file = choices.certificateFile();
    if (!file)
        return;
    try {
        TCertDB& database = CertDB();
        // Comes first because it yields both the certificate and the request that the later steps
        // need. If nothing fits the file and it throws, the database has not been given the
        // certificate yet.
        const IssuedCertificate issued = database.FindCertReqAndAddKey(*file);
        database.AddCertificate(issued.certificate, TCertDBStore::csOwn);
        // The callback asks from when on the certificate counts, once for each item it is called
        // with, so the operator may answer differently for different items.
        const int replaced = database.ReplaceRequestReferences(
            issued.request, issued.certificate,
            [&](const TCertItem& item, const Certificate& certificate, DateTime validFrom) {
                return CertUseFromCallBack(item, certificate, validFrom, choices);
            });
        // The request goes only after its references point to the certificate; the other way round
        // they would refer to a deleted item for a while.
        database.DeleteRequestItem(issued.request);
        database.SaveToFile();
        OdetteInterface().OptionsChanged();
        MyWin().ShowMessage(Tr("Certificate import successful.") + "\n" +
                            (replaced == 0 ? Format(Tr("No request references for this certificate \"%s\" found."),
                                                    issued.certificate.Subject().CommonName())
                                           : Format(Tr("%d request references replaced."), replaced)));
        // The database is already saved here. A backup that cannot be written is reported inside
        // SaveCertAsPfx and does not turn the import into a failed one.
        SaveCertAsPfx(issued.certificate, file->filename().string(), choices);
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Certificate import failed.") + "\n" + error.what());
    }
}

// The functions keep the parent pointer, so the result must not be used after that widget is gone.
CertAnswerChoices WindowCertAnswerChoices(QWidget* parent) {
    return {
        .certificateFile = [parent]() -> std::optional<Path> {
            const QString chosen =
                QFileDialog::getOpenFileName(parent, Q(Tr("Select certificate file")), {},
                                             Q(Format("%s (*.cer *.crt *.der *.pem)", Tr("Public certificate files"))));
            return chosen.isEmpty() ? std::nullopt : std::optional(Path(chosen.toStdString()));
        },
        .laterUseFrom = [parent]() -> std::optional<DateTime> {
            UseFromDialog dialog(parent);
            dialog.InitDlg();
            return dialog.exec() == QDialog::Accepted ? std::optional(dialog.GetDateAndTime()) : std::nullopt;
        },
        .password = [parent] { return PasswordAndConfirmationDialog::Execute(parent); },
        .pfxFile = [parent](const std::string& suggested) -> std::optional<Path> {
            QFileDialog dialog(parent, Q(Tr("Save as Pfx")), {}, Q(Format("%s (*.pfx)", Tr("pfx certificate file"))));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // Completes a name typed without an extension, so "backup" is returned as
            // "backup.pfx".
            dialog.setDefaultSuffix("pfx");
            dialog.selectFile(Q(suggested));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            return Path(dialog.selectedFiles().front().toStdString());
        },
    };
}

} // namespace qx5
