#pragma once

#include "edi/model/data_message.h"
#include "engdat/engdat_eval_version.h"
#include "engdat/engdat_extract.h"
#include "platform/files.h"
#include "platform/path.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

struct EngdatMessagePaths;

/// A received message converted into the internal ENGDAT form, for the web interface.
struct TEngDatMsg {
    TEngDatMsgVersion version = TEngDatMsgVersion::unknown;
    std::optional<TDataMessage> DataMsg; ///< none for a file of no known version
};

/// Reads a received message through the conversion of its version, with the partner's own increments.
TEngDatMsg LoadENGDATMessage(const Path& fileName, std::string_view partnerKey);

/// The message file of a received ENGDAT package, read through the definition of its version: what it says of the
/// package and its files, as text, and the data files taken out to a folder.
///
/// The data files lie beside the message under the package's names; a description's number (from 0) picks the
/// file whose sequence number is that number + 2.
class TEngdatEval {
public:
    /// Asked for each file that is extracted: the data file and where it would go. Gives the target to use, or none
    /// to cancel.
    using TOnGetExtractFileNameEvent = std::function<std::optional<Path>(const Path& source, const Path& target)>;
    /// Asked for an extracted file that is a tar archive: whether it is unpacked, and whether without asking.
    struct TarChoice {
        bool unTar = false;
        bool silent = false;
    };
    using TOnTarFileEvent = std::function<TarChoice()>;

    /// Reads the whole message; `forceVersion` unknown detects it. Throws through the operation log for a file that
    /// is no ENGDAT message or cannot be read; a missing definition or a file that does not open throws as it is.
    explicit TEngdatEval(const Path& fileName, TEngDatMsgVersion forceVersion = TEngDatMsgVersion::unknown);
    ~TEngdatEval();
    TEngdatEval(const TEngdatEval&) = delete;
    TEngdatEval& operator=(const TEngdatEval&) = delete;

    /// The sheet that a message file's package carries as its ENGPART file, or none. A message that the log reports
    /// as unreadable counts as none.
    static std::optional<Path> IsEngpartFile(const Path& fileName);

    TEngDatMsgVersion Version() const { return version_; }
    /// The message file's name, without folder.
    const std::string& FileName() const { return fileName_; }
    const Path& Folder() const { return folder_; }

    /// Decompresses every extracted file, whatever the message says.
    void SetAlwaysGZip(bool always) { alwaysGZip_ = always; }
    bool AlwaysGZip() const { return alwaysGZip_; }
    void SetOnGetExtractFileName(TOnGetExtractFileNameEvent event) { onExtract_ = std::move(event); }
    void SetOnExtractTarFile(TOnTarFileEvent event) { onTarFile_ = std::move(event); }

    /// The number of file descriptions.
    int GetCount();
    int FileCount() { return GetCount(); }
    /// The original name of description `index` as the partner wrote it; empty beyond the last.
    std::string GetOrigFileNames(int index);
    /// The name under which data file `index` arrived; empty when no such file is beside the message.
    std::string GetEngDatFileNames(int index);
    /// Whether the first description says gzip ("gzip" or "odzip001", any case).
    bool GetGZip();
    /// The first description that is an ENGPART sheet, or -1.
    int GetEngpartFile();

    std::string RoutingCode();
    std::string ReverseRouting();
    std::string DeptReceiver();
    std::string DeptSender();
    std::string EMailSender();
    std::string EMailReceiver();
    /// The user file part of the package's name.
    std::string FileRoutingCode() const;

    /// The message as readable text.
    std::vector<std::string> GetENGDATText();

    /// Writes data file `index` into `targetDir` under the last element of its original name, decompressed when its
    /// description (or `AlwaysGZip`) says so. True when the file was written; it bears its name after `SyncExtracted`.
    /// With `silent`, what goes wrong is only logged; without, a tar archive's folder that cannot be made is asked
    /// about. Unpacking a tar archive without `silent` from the tar event asks `OnGetExtractFileName` for each file
    /// whose name is taken; cancelling stops it and the archive stays. Data that does not decompress throws
    /// `EDecompressionFailed`.
    bool ExtractFile(int index, const Path& targetDir, bool silent);
    /// Brings the files extracted so far to the disk in one pass and only then gives them their names, one sync a
    /// folder: until then an extracted file is under a hidden name. Call it before the package goes or the files are
    /// looked for; the evaluation does it at its end in any case.
    void SyncExtracted();

private:
    /// Calls `visit` with each description's number, until it gives false.
    void ForEachDescription(const std::function<bool(int index)>& visit);
    /// Moves to description `index`; false beyond the last.
    bool MoveToDescription(int index);
    std::string FieldText(std::string_view path, bool trim = true);
    std::string GetFirstNodeData(std::string_view node, std::string_view field);
    bool Decompressed(int index, const Path& source);
    static bool IsTarFile(const Path& file);
    void UnpackTar(const Path& target, const TarChoice& choice);
    std::vector<std::string> XMLToStrings();

    IDataModel& Model() const { return message_->DataModel(); }
    /// Of the description within the repetition that holds it.
    Level InnerLevel() const;

    std::optional<TDataMessage> message_;
    const EngdatMessagePaths* paths_;
    TEngDatMsgVersion version_;
    std::string fileName_;
    Path folder_;
    bool alwaysGZip_ = false;
    int count_ = -1;
    std::optional<std::vector<std::pair<int, int>>> positions_; ///< of each description: outer and inner repetition
    std::optional<bool> firstIsGzip_;
    TOnGetExtractFileNameEvent onExtract_;
    TOnTarFileEvent onTarFile_;
    DurableBatch extracted_;
};

} // namespace qx5
