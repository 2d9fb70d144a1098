#include "filterengine/filters/file_writer.h"

#include "common/transfer/file_numbers.h"
#include "filterengine/flags/ext_file_info.h"
#include "foundation/dos_time.h"
#include "foundation/mem_file_stream.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/durable_batch.h"

namespace qx5 {
namespace {

constexpr std::string_view kMetaPrefix = "$META=";

/// Publishes the file under its target's name or, when that is taken, with a running number.
Path CommitUnderFreeName(DurableFile& file) {
    const Path& wanted = file.Target();
    if (file.CommitNoReplace())
        return wanted;
    // A number that could not be stored comes again, so the name may have to grow.
    Path name = wanted;
    do
        name.replace_filename(GetNextFileName(name.filename().native()));
    while (!file.CommitNoReplace(name));
    SysWatch().Hint(Format(Tr("A file named \"%s\" already exists. Saving file as \"%s\"."), wanted, name.filename()));
    return name;
}

} // namespace

PropertyTable TFilter_FileWriter::Properties() {
    return {Required("FileName", fileName_), Optional("WriteExtFlags", writeExtFlags_),
            Optional("PreserveFileName", preserveFileName_), Optional("DontOverwriteRename", dontOverwriteRename_)};
}

TFilterResult TFilter_FileWriter::Execute() {
    TPinItem& item = GetInputItem();
    if (fileName_.empty())
        return WriteBack(item);
    const auto target = TargetFor(item);
    if (!target)
        return TFilterResult::frError;

    const Path written = Save(item, *target, FromDosTime(StrToIntDef(item.metaData.GetValue("TimeStamp"), 0)));
    if (preserveFileName_) {
        PassThrough();
    } else {
        PassCopy().fileName = written;
        ReleaseInputs();
    }
    return TFilterResult::frOK;
}

TFilterResult TFilter_FileWriter::WriteBack(TPinItem& item) {
    if (item.fileName.empty())
        SysWatch().RaiseError(Tr("Error writing file: No file name specified."));
    if (!item.Modified())
        return TFilterResult::frError;
    if (!item.HasStream())
        SysWatch().RaiseError(Tr("Error writing file: No data to save."));
    Save(item, item.fileName, std::nullopt);
    item.ResetModified();
    PassThrough();
    return TFilterResult::frOK;
}

std::optional<Path> TFilter_FileWriter::TargetFor(const TPinItem& item) const {
    std::string target = fileName_;
    if (fileName_.starts_with(kMetaPrefix)) {
        const std::string entry = fileName_.substr(kMetaPrefix.size());
        target = item.metaData.GetValue(entry);
        if (target.empty()) {
            SysWatch().ErrorFmt(Tr("Missing file name MetaData \"%s\"."), entry);
            return std::nullopt;
        }
    }
    if (target.find('*') != target.npos && !item.fileName.has_filename()) {
        SysWatch().ErrorFmt(Tr("Cannot replace * in file template \"%s\"; InputItem has no file name."), target);
        return std::nullopt;
    }
    return ReplaceAll(target, "*", item.fileName.filename().native());
}

Path TFilter_FileWriter::Save(TPinItem& item, const Path& target, std::optional<SystemTime> fileTime) {
    if (target.has_parent_path())
        ForceDirectories(target.parent_path());
    const Path written = WriteData(item, target);
    if (writeExtFlags_) {
        if (fileTime)
            SetFileTime(written, *fileTime);
        SaveMetaDataToExtFileFlags(written, item.metaData, item.gpid);
    }
    SysWatch().Status(Format(Tr("Data saved to file \"%s\". %d bytes written."), written, item.GetDataSize()));
    return written;
}

Path TFilter_FileWriter::WriteData(TPinItem& item, const Path& target) {
    auto* spilled = dynamic_cast<TMemFileStream*>(&item.GetStream());
    if (spilled && spilled->IsTempFile() && !preserveFileName_ && !dontOverwriteRename_) {
        spilled->MoveTempFile(target);
        return target;
    }
    DurableFile file(target);
    CopyStream(InputData(), file);
    if (dontOverwriteRename_)
        return CommitUnderFreeName(file);
    // A file that is stamped after writing needs its name at once.
    if (DurableBatch* batch = DurableBatch::Current(); batch && !writeExtFlags_) {
        batch->Add(file);
        return target;
    }
    file.Commit();
    return target;
}

} // namespace qx5
