/*
 * Decrypts, decompresses or verifies files that the user picks, by running a one-time filter
 * graph. The dialogs collect files, target folder and, for a verification, certificate hashes;
 * `RunFileTool` then builds the graph text and the input item and hands both to the filter engine.
 * The outcome comes back through a callback, while a failure to start is reported by the return
 * value or an exception.
 */
#include "gui/tools/file_tools.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/graph/graph_text.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/services.h"
#include "security/certdb/cert_db.h"

#include <QFileDialog>
#include <QInputDialog>

namespace qx5 {
namespace {

// The dialog texts are kept untranslated and go through `Tr` when shown, so they follow the
// current language.
struct ToolTexts {
    const char* graphName;
    const char* filterId;
    const char* filterClass;
    const char* extension;
    const char* selectTitle;
    const char* targetTitle;
    const char* failed;
    const char* succeeded;
};

/// Each tool's graph, filter and dialog texts, in the order of `FileTool`.
constexpr ToolTexts kTools[] = {
    {"ManualDecrypt", "DeCrypt", "TFilter_DeCrypt", "*.decrypted", TrNoop("Select the file(s) you want to decrypt."),
     TrNoop("Decrypt to..."), TrNoop("Error decrypting file(s)."), TrNoop("File(s) successfully decrypted.")},
    {"ManualUnZip", "UnZip", "TFilter_GUnZip", "*.unzipped", TrNoop("Select the file(s) you want to decompress."),
     TrNoop("Extract to..."), TrNoop("Error decompressing file(s)."), TrNoop("File(s) successfully decompressed.")},
    {"ManualVerify", "VerifySig", "TFilter_Verify", "*.verified", TrNoop("Select the file(s) you want to verify."),
     TrNoop("Save verified to..."), TrNoop("Error verifying file(s)."), TrNoop("File(s) successfully verified.")},
};

// The enum value is the index into `kTools`, so a new tool needs its entry at the same position.
const ToolTexts& Texts(FileTool tool) {
    return kTools[static_cast<std::size_t>(tool)];
}

// `certHashes` goes into the graph only for a verification; the other tools ignore it.
GraphText::Properties ToolProperties(FileTool tool, const std::string& certHashes) {
    switch (tool) {
    case FileTool::decrypt: return {{"UseAllCerts", true}, {"IgnoreFileFlags", true}};
    case FileTool::decompress: return {{"UseCMS", true}};
    default: return {{"CertHashesSHA1", certHashes}, {"IgnoreFileFlags", true}};
    }
}

/// The partner whose certificates verify the signature; none when cancelled.
std::optional<std::string> ChooseOftp2Partner(QWidget* parent) {
    const std::vector<TPartnerInfo> partners = Partners().GetPartners({.types = {TPartnerType::ptOFTP2}});
    // With no partner to choose, the user gets an error and the caller the same empty result as
    // after a cancel, so it can simply return.
    if (partners.empty()) {
        MyWin().ShowError(Tr("There is no OFTP2 partner whose certificates could verify a signature."));
        return std::nullopt;
    }
    QStringList names;
    for (const TPartnerInfo& partner : partners)
        names.append(Q(partner.name));
    bool accepted = false;
    const QString chosen = QInputDialog::getItem(
        parent, Q(Tr("Select partner")),
        Q(Tr("Select the partner whose certificate to use for signature verification.")), names, 0, false, &accepted);
    if (!accepted)
        return std::nullopt;
    // The list is not editable, so the choice is one of `names`, which has the same order as
    // `partners`; its position there gives the partner.
    return partners[static_cast<std::size_t>(names.indexOf(chosen))].keyCode;
}

} // namespace

std::string FileToolGraph(FileTool tool, const Path& target, std::size_t fileCount, const std::string& certHashes) {
    const ToolTexts& texts = Texts(tool);
    GraphText graph;
    graph.Add("DInput", "TFilter_DirectInput");
    if (fileCount > 1)
        graph.Then("ForEach", "TFilter_ForEachFile");
    graph.Then(texts.filterId, texts.filterClass, ToolProperties(tool, certHashes))
        .Then("Writer", "TFilter_FileWriter",
              {{"FileName", target / texts.extension}, {"dontOverwriteRename", true}, {"preserveFileName", true}});
    return graph.Text();
}

// Several files travel in one item, which is why the graph then has a ForEach. The limit of one
// file must match the one in `FileToolGraph`.
PinItemPtr FileToolInput(const std::vector<Path>& files) {
    if (files.size() == 1)
        return CreatePinItem(files.front());
    PinItemPtr item = CreatePinItem();
    for (const Path& file : files)
        item->AddFile(file, 0);
    return item;
}

// False for a missing engine or an empty list means that `done` is not called. Otherwise the
// engine's callback passes no error on success and the run's last error text on any other result.
// `done` must hold a function, as it is called without a test. Building the graph may throw.
bool RunFileTool(FileTool tool, const std::vector<Path>& files, const Path& target, const std::string& certHashes,
                 std::function<void(std::optional<std::string> error)> done) {
    auto* engine = FindService<TFilterEngine>();
    if (!engine || files.empty())
        return false;
    std::string graph = FileToolGraph(tool, target, files.size(), certHashes);
    return engine->RunFilterGraphOnce(Texts(tool).graphName, std::move(graph), FileToolInput(files),
                                      [done = std::move(done)](const TRunOnceData& run) {
                                          if (run.result == TFilterGraphResult::fgrOk)
                                              done(std::nullopt);
                                          else
                                              done(run.lastError.msgText);
                                      });
}

void RunFileToolDialogs(FileTool tool, QWidget* parent) {
    // A copy, because `finished` takes it along and may run after this function has returned.
    const ToolTexts texts = Texts(tool);
    const QStringList chosen = QFileDialog::getOpenFileNames(parent, Q(Tr(texts.selectTitle)));
    // Cancelling any of the dialogs ends the tool without a message; nothing has been started by
    // then.
    if (chosen.isEmpty())
        return;
    std::vector<Path> files;
    for (const QString& file : chosen)
        files.emplace_back(file.toStdString());
    // Opens in the folder of the first chosen file.
    const QString target =
        QFileDialog::getExistingDirectory(parent, Q(Tr(texts.targetTitle)), Q(files.front().parent_path()));
    if (target.isEmpty())
        return;
    // Filled only for a verification, and only if there is a certificate database.
    std::string hashes;
    if (tool == FileTool::verify) {
        const std::optional<std::string> keyCode = ChooseOftp2Partner(parent);
        if (!keyCode)
            return;
        if (const TCertDB* database = FindCertDB())
            hashes = database->GetAllPartnerCertSHA1Hashes(*keyCode, TCertUsage::cuOFTP2_FileSigning, DateTime());
    }
    // Captures the texts but not `parent`, so the widget may be gone when the run ends.
    const auto finished = [texts](std::optional<std::string> error) {
        if (error)
            MyWin().ShowError(Tr(texts.failed), *error);
        else
            MyWin().ShowMessage(Tr(texts.succeeded));
    };
    // Covers only building and starting the graph; errors of the run itself arrive through
    // `finished`.
    try {
        if (!RunFileTool(tool, files, target.toStdString(), hashes, finished))
            MyWin().ShowError(Tr(texts.failed), Tr("The filter engine does not run."));
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr(texts.failed), error.what()); // a folder name that the graph cannot hold, say
    }
}

} // namespace qx5
