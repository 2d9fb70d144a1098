/*
 * Turns a partner's settings into a chain of filters, moves the job's files into "Prepare" and
 * starts a filter graph on them there. The work enters through `PrepareFiles`, which ends a job at
 * once, defers it or leaves a graph running, and turns exceptions into an error state. A graph
 * reports later through the context's callback, so a started job is not finished when the call
 * returns. The journal and the job list are written before the first file moves; after a stop,
 * they tell where the originals were.
 */
#include "jobs/list/job_preparation.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/product/internal_names.h"
#include "common/settings/settings.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/flags/ext_file_info.h"
#include "filterengine/graph/graph_text.h"
#include "foundation/text.h"
#include "jobs/list/preparation_journal.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "security/certdb/cert_db.h"

namespace qx5 {
namespace {

using enum TFileMoveToFlag;
using enum TJobPrepareResult;
using enum TOdetJobState;
using Stage = PreparationJournal::Stage;
using Properties = GraphText::Properties;

constexpr std::string_view kSignedFolder = "Signed";

// One filter between the graph's input and its writers. The views are filled from string literals,
// which live as long as the program; a view of a temporary string would dangle once the steps are
// returned.
struct Step {
    std::string_view id;
    std::string_view className;
    Properties properties;
};
using Steps = std::vector<Step>;

// Decides in two places who frames variable records: with an envelope a filter must do it
// beforehand, without one only the hash has to take account of it.
bool IsEnveloped(const TOFTPPartnerRead& partner) {
    return partner.GetOutSignFiles() || partner.GetOutGZip() || partner.GetOutCryptFiles();
}

// For a variable format with EBCDIC, signing and a record size of 80, this adds "Ebcdic" with
// `DoEbcDic` and then "FormatV" with `isEbcDic` and `maxrec` 80. Without an envelope the same
// partner gets "Ebcdic" alone.
void AddRecordSteps(Steps& steps, const TOFTPPartnerRead& partner) {
    const TSpecialFuncs& special = partner.GetSpecialFuncs();
    const bool variable = special.fileFormat == TOdetFileFormat::offVariable;
    Properties recode;
    // Variable files keep their line ends here even when removal is asked for, because the line
    // ends tell where a record stops.
    if (special.removeLinefeeds && !variable)
        recode.push_back({"DoCRLF", true});
    if (special.ebcDicSend)
        recode.push_back({"DoEbcDic", true});
    // A filter without properties is left out, so that a partner who wants nothing ends up with no
    // steps and `PrepareFor` can do without a graph.
    if (!recode.empty())
        steps.push_back({"Ebcdic", "TFilter_ToEbcdic", recode});

    if (variable && IsEnveloped(partner)) {
        Properties records;
        if (special.ebcDicSend)
            records.push_back({"isEbcDic", true});
        records.push_back({"maxrec", special.maxRecSize});
        steps.push_back({"FormatV", "TFilter_CRLFtoFormatV", records});
    }
}

/// A certificate that is missing gives an empty hash, on which its filter fails.
void AddEnvelopeSteps(Steps& steps, const TOFTPPartnerRead& partner, const Path& outDir) {
    const TCertDB* certificates = FindCertDB();
    // The order of these blocks is the order of the filters: sign, compress, encrypt. The receiver
    // takes the layers off from the outside in, so swapping blocks would change what the partner
    // gets.
    if (partner.GetOutSignFiles()) {
        const int ownId = partner.GetSpecialFuncs().ownSFIDIdx;
        const std::string hash =
            certificates ? certificates->GetOwnCertSHA1Hash(ownId, true, Now(), TCertUsage::cuOFTP2_FileSigning) : "";
        steps.push_back({"Sign", "TFilter_Sign", {{"CertHashSHA1", hash}}});
        // This writer must follow "Sign" directly: its copy is then signed, but neither compressed
        // nor encrypted yet.
        if (Settings().Get(kSaveSigned))
            steps.push_back({"SaveSigned",
                             "TFilter_FileWriter",
                             {{"FileName", outDir / kSignedFolder / "*"}, {"PreserveFileName", true}}});
    }
    if (partner.GetOutGZip())
        steps.push_back({"GZip", "TFilter_GZip", {{"UseCMS", true}}});
    if (partner.GetOutCryptFiles()) {
        constexpr auto usage = TCertUsage::cuOFTP2_FileEncrytion;
        const std::string hash =
            certificates ? certificates->GetPartnerCertSHA1Hash(partner.GetKeyCode(), usage, Now()) : "";
        steps.push_back({"EnCrypt", "TFilter_EnCrypt", {{"CertHashSHA1", hash}, {"WriteFileFlagsOnError", true}}});
    }
}

/// The receiver hashes what is transmitted, and plain variable records travel without their line ends.
Properties HashProperties(const TOFTPPartnerRead& partner) {
    const TSpecialFuncs& special = partner.GetSpecialFuncs();
    // Without properties the hash covers the bytes just as they reach the filter. Variable records
    // of at most 80 bytes get `FormatV`; the same records inside a compressed file do not, since
    // they were framed before the envelope.
    if (special.fileFormat != TOdetFileFormat::offVariable || special.maxRecSize == 0 || IsEnveloped(partner))
        return {};
    return {{"FormatV", true}, {"isEbcDic", special.ebcDicSend}};
}

Steps ConversionSteps(const TOFTPPartnerRead& partner, const Path& outDir) {
    Steps steps;
    AddRecordSteps(steps, partner);
    AddEnvelopeSteps(steps, partner, outDir);
    // The hash comes last because it has to cover the result of all the other steps.
    if (partner.GetOutSignEERP())
        steps.push_back({"FileHash", "TFilter_FileHash", HashProperties(partner)});
    return steps;
}

// The graph reads from "Prepare" and writes its result there under the same name. "BackupWriter"
// therefore stands before "Writer": it moves the original away first, which would otherwise be
// overwritten by its own conversion.
std::string GraphFor(const Steps& steps, const Path& outDir) {
    GraphText graph;
    graph.Add("DirectInput", "TFilter_DirectInput").Then("ForEach", "TFilter_ForEachFile");
    for (const Step& step : steps)
        graph.Then(step.id, step.className, step.properties);
    return graph
        .Then("BackupWriter", "TFilter_MoveFile",
              {{"NewFileName", outDir / kOriginalFolder / "*"}, {"OverwriteExisting", true}})
        .Then("Writer", "TFilter_FileWriter", {{"FileName", outDir / kPrepareFolder / "*"}, {"writeExtFlags", true}})
        .Text();
}

/// Such a file was left behind by an earlier job. Another run would put it in the place of its original.
bool HasItsEnvelope(const TFileLine& line, const TOFTPPartnerRead& partner) {
    const int wanted = (partner.GetOutSignFiles() ? kFileSigned : 0) | (partner.GetOutGZip() ? kFileCompressed : 0) |
                       (partner.GetOutCryptFiles() ? kFileEncrypted : 0);
    // A file that has its envelope but no stored hash is not taken as finished while the partner
    // wants signed receipts.
    const bool lacksHash = partner.GetOutSignEERP() && line.GetStr(TExtFileVar::efv_FileHash).empty();
    // All wanted flags must be set, and further ones do no harm: if signing and encryption are
    // wanted, a file that is only signed does not count. The test for zero is needed because a
    // mask of 0 would match every file.
    return wanted != 0 && (line.GetOFTPFileProperties() & wanted) == wanted && !lacksHash;
}

/// The session signs a communication setup for the partner itself and sends it without an envelope, as the
/// exchange asks; an envelope from here would leave the partner a setup that it cannot read.
bool KeptAsItIs(const TFileLine& line, const TOFTPPartnerRead& partner) {
    return Trim(line.GetVirtualFileName()) == kCommunicationSetupName || HasItsEnvelope(line, partner);
}

PinItemPtr InputFor(TOdetJob& job, const TOFTPPartnerRead& partner) {
    const bool needsSuite = partner.GetOutCryptFiles() || partner.GetOutSignFiles() || partner.GetOutSignEERP();
    // The suites are compared by their enumerator values, so a partner set below `ocs3DES_SHA1` is
    // raised to it and a higher setting stays.
    const TOFTP2CipherSuite suite = std::max(partner.GetCipherSuite(), TOFTP2CipherSuite::ocs3DES_SHA1);
    PinItemPtr item = CreatePinItem({}, job.jobID);
    item->metaData.SetValue("JobID", GPIDToString(job.jobID));
    for (const auto& line : job.GetFileList()) {
        // In a mixed job such a file has moved to "Prepare" with the others. It is kept from the
        // graph and waits there until the whole job moves out.
        if (KeptAsItIs(*line, partner))
            continue;
        TMetaDataList metaData;
        GetMetaDataFromExtFileFlags(line->FullFileName(), metaData);
        // Set after the file's own flags have been read, so that nothing read from the file comes
        // on top of these values.
        metaData.SetValue("GPID", GPIDToString(line->GID()));
        if (needsSuite)
            metaData.SetValue("CipherSuitID", OFTP2CipherToString(suite));
        item->metaData.GetByName(kFilesMetaData).Add(line->FullFileName(), std::move(metaData));
    }
    return item;
}

// The callback is copied, since the context that holds it ends with the call that starts the
// graph, while the graph still runs.
TRunOnceFinishedEvent PrepareFilterFinished(TGPID jobId, const PrepareCallback& callback) {
    return [jobId, callback](const TRunOnceData& run) {
        if (SysWatch().MLevel() > 0) {
            const auto operation = SysWatch().BeginOperation("PREPROC", {}, jobId);
            SysWatch().Status(Tr("Preprocessing finished"));
        }
        callback(run.result == TFilterGraphResult::fgrOk, run.lastError.msgText, jobId);
    };
}

// Keeps state, `jobPrepared` and result in step. Only `jsIdle` counts as prepared.
// `jsNeedsPreparing` also gives `jprIsPreparing` although no graph runs, so a caller has to look
// at the state to tell the two apart.
TJobPrepareResult Conclude(TOdetJob& job, TOdetJobState state) {
    job.state = state;
    job.jobPrepared = state == jsIdle;
    if (state == jsPreparing || state == jsNeedsPreparing)
        return jprIsPreparing;
    return state == jsIdle ? jprNotNecessary : jprError;
}

/// A running graph leaves a file's name free for a moment, and then writes over whatever has taken it.
bool NamesAreFree(const TFileList& files, const Path& folder, const std::set<Path>& othersFiles) {
    // The whole job is checked before its first file moves, so a clash leaves all its files where
    // they are. Only the first clash is logged.
    for (const auto& line : files) {
        if (othersFiles.contains(folder / line->PhysicalFileName())) {
            SysWatch().ErrorFmt(Tr("Error moving file \"%s\" to \"%s\": %s"), line->FullFileName(), folder,
                                SysErrorMessage(EEXIST));
            return false;
        }
    }
    return true;
}

// The order guards against a stop at any point: the journal notes the files' places, the job
// becomes `jsPreparing`, the list is saved, and only then do files move. Saved earlier, the list
// would hold the old state.
bool MoveToPrepare(TOdetJob& job, const Path& outDir, const PrepareContext& context) {
    TFileList& files = job.GetFileList();
    if (!NamesAreFree(files, outDir / kPrepareFolder, context.othersFiles))
        return false;
    const PreparationJournal journal(job.jobID);
    files.LoadExtInfos(ExtInfo::LoadOrCreate);
    journal.Write(Stage::Originals, files, outDir);
    Conclude(job, jsPreparing);
    context.saveJob();
    const bool moved = files.MoveFilesTo(outDir / kPrepareFolder, {fmfKeepExtInfos, fmfFailIfExists});
    // Written again whether or not the move succeeded, so that the journal knows where the files
    // are now.
    journal.Write(Stage::Originals, files, outDir);
    return moved;
}

TJobPrepareResult PrepareFor(const TOFTPPartnerRead& partner, TOdetJob& job, const PrepareContext& context) {
    TFileList& files = job.GetFileList();
    // The earlier run had converted everything and only the move out is left, so success is
    // reported without a graph. The callback comes before `Prepare` has entered the job among the
    // running ones; handled within this call, `GraphFinished` would not find it. At any other
    // stage, `Restore` has reset the file list and the preparation starts afresh.
    if (const PreparationJournal journal(job.jobID); journal.Exists() && journal.Restore(files) == Stage::Converted) {
        context.callback(true, {}, job.jobID);
        return Conclude(job, jsPreparing);
    }
    // Compression and hashing need no certificate and go ahead. The check stands before any move,
    // so a deferred job can simply be prepared again.
    if ((partner.GetOutSignFiles() || partner.GetOutCryptFiles()) && TrustListsArePending())
        return Conclude(job, jsNeedsPreparing);
    const Path outDir = DirMan().Decode(partner.GetDirOutgoing());
    const Steps steps = ConversionSteps(partner, outDir);
    const auto isDone = [&](const auto& line) { return KeptAsItIs(*line, partner); };
    // One file that needs converting is enough to send the job through the graph.
    if (steps.empty() || std::ranges::all_of(files, isDone)) {
        SysWatch().Status(Format(Tr("Moving %d file(s) to out dir"), files.Count()), 0, job.keyCode);
        return Conclude(job, files.MoveFilesTo(outDir, {fmfKeepExtInfos}) ? jsIdle : jsMoveToPrepError);
    }
    // Built while the files are still in place, so that an exception here finds nothing moved.
    const std::string graph = GraphFor(steps, outDir);
    if (!MoveToPrepare(job, outDir, context))
        return Conclude(job, jsMoveToPrepError);
    ForceDirectories(outDir / kOriginalFolder);
    SysWatch().Status(Format(Tr("Executing prepare filter for %d file(s)"), files.Count()), 0, job.keyCode);
    // A refused start is thrown, so that `PrepareFiles` logs it and sets `jsPrepareError`. The
    // files are in "Prepare" by then, and the journal lets the next attempt begin with the
    // originals.
    if (!FilterEngine().RunFilterGraphOnce("PREPROC", graph, InputFor(job, partner),
                                           PrepareFilterFinished(job.jobID, context.callback)))
        throw Exception(Tr("The filter engine is not running."));
    return Conclude(job, jsPreparing);
}

} // namespace

TJobPrepareResult PrepareFiles(TOdetJob& job, const PrepareContext& context) {
    // The cast also gives null for a job without a partner record. Such a job, like one of another
    // kind of partner, keeps its state untouched.
    const auto* partner = dynamic_cast<const TOFTPPartnerRead*>(job.GetPartnerDBRecord());
    if (!partner)
        return jprNotNecessary;
    if (job.GetFileList().Count() == 0)
        return Conclude(job, jsIdle);
    try {
        return PrepareFor(*partner, job, context);
    } catch (const std::exception& error) {
        // The job must neither get lost nor go out unconverted.
        LogFault(error, Format("%s %s",
                               Format(Tr("Fatal error during job processing: [%s] %s"), GradeTag(error), error.what()),
                               Format(Tr("The job %s is kept with a preparation error and is not sent."),
                                      GPIDToString(job.jobID))));
        return Conclude(job, jsPrepareError);
    }
}

} // namespace qx5
