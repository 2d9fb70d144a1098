#pragma once

#include "common/events/event_data.h"
#include "common/oplog/message_data.h"
#include "filterengine/model/meta_data.h"
#include "jobs/files/file_list.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qx5 {

/// How a run ended: `failed` when the graph could not run or a step outside the per-file checks failed.
using TOnPostProcFinished =
    std::function<void(bool failed, const TMetaDataList& metaData, const TSWMessageData& lastError)>;

/// The files of one partner group that a session received, and what to do with them.
struct PostProcRequest {
    ConnectionId oftpID = kNoConnection;
    std::string keyCode;
    bool doEERP = true;               ///< book EERP and NERP; false for partners with `blindEERP`
    Path targetDir;                   ///< where the converted files go; empty: the folder of the first file to convert
    const TFileList* files = nullptr; ///< only read, and only during the call
    TGPID jobID = 0;
    TOnPostProcFinished onFinish = {}; ///< none: create the receipt job and report the end (`FilterFinished`)
    std::function<void(const TSWMessageData&)> logHook = {}; ///< gets every message of the run
};

/// Turns received files as they came over the line (encrypted, compressed, signed, EBCDIC, variable records,
/// records without line breaks) into plain files in the partner's incoming folder, and books the receipt owed for
/// each: an EERP for one that came through, a NERP for one that could not be decrypted, decompressed or verified.
///
/// It writes a one-shot graph "POSTPROC" and hands it to the filter engine, which runs it on its workers and reports
/// on the main thread. Sessions on several lines may call it at once. Right after a start, while the trust lists that
/// vouch for partners' certificates may still be loading, files wait: a verdict then could refuse a sound file for
/// good.
class TOdettePostProcessing {
public:
    /// The session's form, at the end of a session, once per group of received files. Exactly one end event
    /// (`PostProcFinished`) follows for the connection, whatever happens.
    void TransferFinished(ConnectionId oftpID, const std::string& keyCode, bool doEERP, const Path& targetDir,
                          const TFileList& files, TGPID jobID);
    void TransferFinished(const PostProcRequest& request);
    /// Only decrypts and decompresses, into the target folder, never over a file that is there: for an operator
    /// who wants to see why a file failed. Nothing happens when no file needs it.
    void DebugDecrypt(const PostProcRequest& request);

    /// The default end of a run, on the main thread.
    static void FilterFinished(bool failed, const TMetaDataList& metaData);

    // The graph texts, for tests

    static std::string FullGraph(const PostProcRequest& request, const std::string& ownHashes,
                                 const std::string& partnerHashes);
    static std::string DecryptGraph(const PostProcRequest& request, const std::string& ownHash);

private:
    struct Waiting;
    std::mutex waitingMutex_;
    std::vector<std::shared_ptr<Waiting>> waiting_;
};

TOdettePostProcessing& PostProc();

} // namespace qx5
