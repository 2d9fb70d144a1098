#include "filterengine/filters/file_filters.h"

#include "common/transfer/oftp2_values.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/hash_names.h"

namespace qx5 {
namespace {

Bytes HashRecords(HashAlgorithm algorithm, Source& lines, char lineEnd) {
    HashSink hash(algorithm);
    for (Bytes block; !(block = lines.ReadUpTo(kStreamBlockSize)).empty();) {
        std::erase_if(block, [lineEnd](char c) { return c == '\r' || c == lineEnd; });
        hash.Write(block);
    }
    return hash.Digest();
}

} // namespace

Path FileMovingFilter::WantedName(std::string_view entry) {
    const TMetaData* given = GetInputItem().metaData.Find(entry);
    return given ? Path(given->GetValue()) : newFileName_;
}

TFilterResult FileMovingFilter::MoveTo(const Path& target) {
    TPinItem& item = GetInputItem();
    item.CloseFile();
    try {
        if (overwriteExisting_)
            MoveFileReplacing(item.fileName, target);
        else if (target != item.fileName)
            MoveFile(item.fileName, target);
    } catch (const EOSError& error) {
        SysWatch().Error(error.what());
        return TFilterResult::frError;
    }
    item.fileName = target;
    PassThrough();
    return TFilterResult::frOK;
}

TFilterResult TFilter_RenameFile::Execute() {
    return MoveTo(GetInputItem().fileName.parent_path() / WantedName("RenameTo").filename());
}

TFilterResult TFilter_MoveFile::Execute() {
    const Path source = GetInputItem().fileName;
    Path target = WantedName("MoveTo");
    if (target.native().find('*') != std::string::npos)
        target.replace_filename(source.filename());
    const TFilterResult result = MoveTo(target);
    if (result == TFilterResult::frOK)
        SysWatch().Status(Format(Tr("File \"%s\" moved to \"%s\""), source, target));
    return result;
}

TFilterResult TFilter_FileHash::Execute() {
    TMetaDataList& metaData = GetInputItem().metaData;
    const HashAlgorithm algorithm = OFTP2CipherToSBHash(StringToOFTP2Chiper(metaData.GetValue("CipherSuitID")));
    SysWatch().Status(Format(Tr("Calculating data hash value using %s"), HashName(algorithm)));
    const Bytes digest =
        formatV_ ? HashRecords(algorithm, InputData(), isEbcDic_ ? '\x25' : '\n') : HashStream(algorithm, InputData());
    metaData.SetValue("FileHash", ToHex(digest));
    PassThrough();
    return TFilterResult::frOK;
}

} // namespace qx5
