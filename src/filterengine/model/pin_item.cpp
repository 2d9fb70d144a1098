#include "filterengine/model/pin_item.h"

#include "platform/durable_batch.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace qx5 {

TPinItem::~TPinItem() {
    stream_.reset();
    if (!actions_.Contains(TPinItemAction::piaDeleteFile))
        return;
    // What the file became may not be on the disk yet.
    if (DurableBatch* batch = DurableBatch::Current()) {
        batch->DeleteAfterCommit(fileName);
        return;
    }
    if (FileExists(fileName)) {
        std::error_code ignored;
        std::filesystem::remove(fileName, ignored);
    }
}

PinItemPtr TPinItem::Copy() const {
    PinItemPtr copy = CreatePinItem(fileName, gpid);
    copy->metaData = metaData;
    return copy;
}

Stream& TPinItem::GetStream() {
    if (!stream_) {
        stream_ = std::make_unique<TFileStreamEx>(fileName);
        streamIsOwnFile_ = true;
    }
    stream_->Seek(0);
    return *stream_;
}

void TPinItem::SetStream(std::unique_ptr<Stream> stream) {
    stream_ = std::move(stream);
    streamIsOwnFile_ = false;
    modified_ = true;
}

void TPinItem::CloseFile() {
    if (std::exchange(streamIsOwnFile_, false))
        stream_.reset();
}

std::int64_t TPinItem::GetDataSize() const {
    if (stream_)
        return stream_->Size();
    const auto info = StatFile(fileName);
    return info ? info->size : 0;
}

void TPinItem::AddFile(const Path& file, TGPID id, TMetaDataList subData) {
    if (id != 0)
        subData.SetValue("GPID", GPIDToString(id));
    metaData.GetByName(kFilesMetaData).Add(file, std::move(subData));
}

} // namespace qx5
