/*
 * Runs the post-processing of received files by hand, in a dialog with a log and three progress
 * bars. CreateAndShow opens it and first drops the files that have nothing to process; Start or
 * TestDecrypt then hands the rest to the post-processing service in a request. The service reports
 * back through two callbacks: Hook turns messages into log lines and bar movements, and Finished
 * unlocks the dialog. The value of the files bar also serves as the index of the current file, so
 * the order in which bars and labels are updated matters.
 */
#include "gui/folders/manual_post_proc.h"

#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "oftp/postproc/post_processing.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

namespace qx5 {
namespace {

// Round brackets are needed: braces would take the two values as a list of characters and give a
// string of length two.
const std::string kRule(76, '=');

/// The conversion steps of a file, by the id of their operation.
const std::map<std::string, const char*, std::less<>> kSteps{
    {"DECRYPTMSG", TrNoop("decrypting")},
    {"GUNZIP", TrNoop("decompressing")},
    {"VERIFYSIG", TrNoop("signature verification")},
    {"ASCII", TrNoop("EBCDIC to ASCII conversion")},
    {"CRLF", TrNoop("separating data sets")},
    {"FormatV", TrNoop("separating variable data sets")},
};

// The sender is a path of operations parted by bars, and the innermost one counts: "A|GUNZIP|" and
// "A|GUNZIP" both give "GUNZIP". Without a bar the whole text is returned.
std::string LastOperation(std::string sender) {
    if (!sender.empty() && sender.back() == '|')
        sender.pop_back();
    const std::size_t bar = sender.rfind('|');
    return bar == std::string::npos ? sender : sender.substr(bar + 1);
}

} // namespace

ManualPostProcDialog::ManualPostProcDialog(std::unique_ptr<TFileList> files, std::string partnerName,
                                           std::string keyCode, Path targetDir, QWidget* parent)
    : QDialog(parent), files_(std::move(files)), partnerName_(std::move(partnerName)), keyCode_(std::move(keyCode)),
      targetDir_(std::move(targetDir)), log_(new QPlainTextEdit), fileName_(new QLabel),
      postProc_(new QLabel(Q(Tr("Processing files...")))), filesBar_(new QProgressBar), stepsBar_(new QProgressBar),
      stepBar_(new QProgressBar), start_(new QPushButton(Q(Tr("Start")))), close_(new QPushButton(Q(Tr("Cancel")))),
      test_(new QPushButton(Q(Tr("Test Decrypt")))) {
    setWindowTitle(Q(Tr("Manual postprocessing")));
    log_->setReadOnly(true);
    log_->setFont(QFont("monospace"));
    // Keeps Qt from reading a file name that contains tags as rich text.
    fileName_->setTextFormat(Qt::PlainText);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test_);
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(Tr("Status"))));
    layout->addWidget(log_, 1);
    layout->addWidget(fileName_);
    layout->addWidget(postProc_);
    // From top to bottom: files of the run, steps of the current file, progress within the current
    // step.
    for (QProgressBar* bar : {filesBar_, stepsBar_, stepBar_})
        layout->addWidget(bar);
    layout->addLayout(buttons);
    resize(640, 480);
    connect(start_, &QPushButton::clicked, this, [this] { Start(); });
    connect(test_, &QPushButton::clicked, this, [this] {
        // Starts in the normal target folder. A cancelled choice comes back empty, and then
        // nothing runs.
        const QString folder = QFileDialog::getExistingDirectory(this, Q(Tr("Test Decrypt")), Q(targetDir_.string()));
        if (!folder.isEmpty())
            TestDecrypt(folder.toStdString());
    });
    // The dialog's result hangs on canceled_, which a failed run sets, and not on the button's
    // caption.
    connect(close_, &QPushButton::clicked, this, [this] { canceled_ ? reject() : accept(); });
}

ManualPostProcDialog::~ManualPostProcDialog() = default;

void ManualPostProcDialog::Add(const std::string& line) {
    log_->appendPlainText(Q(line));
}

std::string ManualPostProcDialog::Log() const {
    return log_->toPlainText().toStdString();
}

// Thins out files_ itself, the list that Request passes on later. Returns whether any file is
// left; only then are the two run buttons enabled again.
bool ManualPostProcDialog::CollectFileInformation() {
    start_->setEnabled(false);
    test_->setEnabled(false);
    close_->setEnabled(true);
    Add(Tr("Collecting file information") + "\n" + kRule);
    // Returning true removes the line. Of three files, one without stored information and one
    // whose properties are 0, a single file remains.
    files_->RemoveIf([this](TFileLine& line) {
        const std::string name = line.PhysicalFileName();
        if (!line.LoadExtInfo(ExtInfo::Load)) {
            Add(name + ": " + Tr("no file information found (removed from selection)."));
            return true;
        }
        if (line.GetOFTPFileProperties() == 0) {
            Add(name + ": " + Tr("nothing to do (removed from selection)."));
            return true;
        }
        Add(name + ": " + Tr("file information loaded."));
        return false;
    });
    Add(Tr("Finished"));
    const bool any = files_->Count() > 0;
    if (any) {
        start_->setEnabled(true);
        test_->setEnabled(true);
    } else {
        Add(Tr("No information found. Cannot continue."));
        close_->setText(Q(Tr("Cancel")));
    }
    Add("\n");
    return any;
}

void ManualPostProcDialog::Start() {
    close_->setText(Q(Tr("Close")));
    // Locked until the run reports its end. Finished enables only the close button, so neither run
    // can be clicked again afterwards.
    for (QPushButton* button : {start_, close_, test_})
        button->setEnabled(false);
    const TGPID job = SysWatch().GetNewGPID();
    Add(Tr("Partner: ") + partnerName_);
    // The hashes are there to help the operator trace a failed decryption or signature check.
    // Without a certificate database they are left out and the run goes on.
    if (const TCertDB* database = FindCertDB()) {
        Add(Tr("Certificate decrypt: ") +
            database->GetAllOwnCertsSHA1Hashes(files_->mandantIdx, TCertUsage::cuOFTP2_FileEncrytion, DateTime()));
        Add(Tr("Certificate signing: ") +
            database->GetAllPartnerCertSHA1Hashes(keyCode_, TCertUsage::cuOFTP2_FileSigning, DateTime()));
    }
    Add(Tr("Executing postprocessing") + "\n" + kRule);
    // Set before the hand-over, because Finished clears it: a finish reported from within the call
    // would otherwise be overwritten.
    running_ = true;
    PostProc().TransferFinished(Request(job, targetDir_));
}

// Differs from Start in that the output goes to the chosen folder through DebugDecrypt, and that
// neither partner nor certificates are logged.
void ManualPostProcDialog::TestDecrypt(const Path& folder) {
    for (QPushButton* button : {start_, close_, test_})
        button->setEnabled(false);
    const TGPID job = SysWatch().GetNewGPID();
    Add(Tr("Executing postprocessing") + "\n" + kRule);
    running_ = true;
    PostProc().DebugDecrypt(Request(job, folder));
}

// No receipt is booked and no end of a connection reported: the operator runs it, not a session.
PostProcRequest ManualPostProcDialog::Request(TGPID job, const Path& targetDir) {
    // The callbacks hold only a weak reference, so a report that comes after the dialog is gone is
    // ignored. The file list is lent as a plain pointer and stays owned by the dialog, so it has
    // to outlast the run.
    const std::weak_ptr<int> alive = alive_;
    // The mask keeps the low 31 bits of the job number, so the id fits a signed 32-bit value:
    // 0x80000005 becomes 5.
    return {.oftpID = static_cast<ConnectionId>(static_cast<std::uint32_t>(job) & 0x7FFFFFFF),
            .keyCode = keyCode_,
            .doEERP = false,
            .targetDir = targetDir,
            .files = files_.get(),
            .jobID = job,
            .onFinish =
                [this, alive](bool failed, const TMetaDataList&, const TSWMessageData&) {
                    if (alive.lock())
                        Finished(failed);
                },
            .logHook =
                [this, alive](const TSWMessageData& message) {
                    if (alive.lock())
                        Hook(message);
                }};
}

void ManualPostProcDialog::Finished(bool failed) {
    running_ = false;
    close_->setText(Q(Tr("Close")));
    close_->setEnabled(true);
    if (failed) {
        // Makes the close button end the dialog as rejected, so CreateAndShow returns false. The
        // bars stay where the run broke off.
        canceled_ = true;
        Add(Tr("Terminated: An error occoured."));
        return;
    }
    filesBar_->setValue(filesBar_->maximum());
    stepsBar_->setValue(0);
    stepBar_->setValue(0);
    fileName_->clear();
    Add(Tr("Finished"));
}

// Text messages go to the log and end here. Progress messages go on to the bars, chosen by the
// operation that sent them; an operation that is neither the file loop nor in kSteps is ignored.
void ManualPostProcDialog::Hook(const TSWMessageData& message) {
    using enum TSWMessageType;
    switch (message.messageType) {
    case smtStatus: Add(message.msgText); return;
    case smtHint: Add(Tr("Hint: ") + message.msgText); return;
    case smtWarning: Add(Tr("Warning: ") + message.msgText); return;
    case smtError: Add(Tr("Error: ") + message.msgText); return;
    case smtProgressInit:
    case smtProgress:
    case smtProgressMax: break;
    default: return;
    }
    const std::string operation = LastOperation(message.sender);
    // Extra data of another type counts as 0, and large values are capped at what a bar can hold:
    // 3000000000 becomes 2147483647.
    const auto* value = std::get_if<std::int64_t>(&message.extraData);
    const int number = value ? static_cast<int>(std::min<std::int64_t>(*value, INT32_MAX)) : 0;
    if (operation == "FOREACHFILE")
        ShowFileProgress(message.messageType, number);
    else if (const auto step = kSteps.find(operation); step != kSteps.end())
        ShowStepProgress(message.messageType, operation, Tr(step->second), number);
}

std::string ManualPostProcDialog::CurrentFile() const {
    // The bar counts started files from 1, so value 2 means index 1. Before the first file the
    // value is 0, which is raised to index 0 and names the first file.
    const auto index = static_cast<std::size_t>(std::max(0, filesBar_->value() - 1));
    return index < files_->Count() ? files_->GetFileLine(index).PhysicalFileName() : std::string();
}

void ManualPostProcDialog::ShowFileProgress(TSWMessageType type, int number) {
    using enum TSWMessageType;
    const auto counter = [this] {
        postProc_->setText(Q(Format(Tr("Processing file %d of %d"), filesBar_->value(), filesBar_->maximum())));
    };
    if (type == smtProgressInit) {
        // At least 1, since Qt shows a bar with the range 0 to 0 as a busy indicator. With three
        // files the text starts at "0 of 3".
        filesBar_->setRange(0, std::max(1, number));
        filesBar_->setValue(0);
        // One for each entry in kSteps; a step added there needs a higher maximum here.
        stepsBar_->setRange(0, 6);
        stepsBar_->setValue(0);
        counter();
    } else if (type == smtProgress) {
        // Must come before the label is set, because CurrentFile reads this bar.
        filesBar_->setValue(filesBar_->value() + 1);
        fileName_->setText(Q(CurrentFile()));
        stepsBar_->setValue(0);
        stepBar_->setValue(0);
        counter();
    } else {
        // The name is taken before the bar jumps to its end, so it belongs to the file last
        // started.
        if (files_->Count() > 0)
            fileName_->setText(Q(CurrentFile()));
        filesBar_->setValue(filesBar_->maximum());
    }
}

void ManualPostProcDialog::ShowStepProgress(TSWMessageType type, const std::string& operation,
                                            const std::string& stepName, int number) {
    using enum TSWMessageType;
    if (type == smtProgressInit) {
        stepBar_->setRange(0, std::max(1, number));
        stepBar_->setValue(0);
        fileName_->setText(Q(CurrentFile() + "   [ " + stepName + " ]"));
    } else if (type == smtProgress) {
        // Each message counts as one unit, whatever number it carries, and surplus messages leave
        // the bar full.
        stepBar_->setValue(std::min(stepBar_->maximum(), stepBar_->value() + 1));
    } else {
        stepBar_->setValue(stepBar_->maximum());
        // A finished step moves the middle bar by one; ShowFileProgress sets it back to 0 for the
        // next file.
        stepsBar_->setValue(std::min(stepsBar_->maximum(), stepsBar_->value() + 1));
        if (operation == "CRLF")
            Add(Format(Tr("%s postprocessing finished"), CurrentFile()));
    }
}

bool ManualPostProcDialog::CreateAndShow(std::unique_ptr<TFileList> files, std::string partnerName, std::string keyCode,
                                         Path targetDir, QWidget* parent) {
    ManualPostProcDialog dialog(std::move(files), std::move(partnerName), std::move(keyCode), std::move(targetDir),
                                parent);
    // Shown before the collecting, which runs to its end before exec starts the event loop.
    dialog.show();
    // The result is not needed: with no file left the dialog still opens with its run buttons
    // disabled, so the operator can read in the log why.
    dialog.CollectFileInformation();
    return dialog.exec() == QDialog::Accepted;
}

} // namespace qx5
