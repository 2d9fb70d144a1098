#pragma once

#include "common/oplog/gpid.h"
#include "filterengine/model/meta_data.h"
#include "platform/enum_set.h"
#include "platform/stream.h"

#include <memory>

namespace qx5 {

enum class TPinItemAction { piaDeleteFile };

class TPinItem;
/// The pins that carry an item share it. It ends, and its release actions run, when the last of them is freed.
using PinItemPtr = std::shared_ptr<TPinItem>;

/// The unit that moves through a graph: a file or a stream, and what is known about it.
class TPinItem {
public:
    explicit TPinItem(Path file = {}, TGPID id = 0) : fileName(std::move(file)), gpid(id) {}
    ~TPinItem();
    TPinItem(const TPinItem&) = delete;
    TPinItem& operator=(const TPinItem&) = delete;

    /// A new item with this one's file name, process id and metadata, but not its stream, source or actions.
    PinItemPtr Copy() const;

    bool HasStream() const { return stream_ != nullptr; }
    /// The data, from its start: the stream that was set, or else the file, which is opened now.
    Stream& GetStream();
    /// Gives the item data other than its file's, and so marks it as modified.
    void SetStream(std::unique_ptr<Stream> stream);
    /// Closes the item's file, if `GetStream` opened it. Data that was set stays.
    void CloseFile();
    /// 0 when there is neither a stream nor a file.
    std::int64_t GetDataSize() const;

    bool Modified() const { return modified_; }
    void ResetModified() { modified_ = false; }
    void AddAction(TPinItemAction action) { actions_.Insert(action); }

    /// Adds a file to the batch that this item stands for.
    void AddFile(const Path& file, TGPID id, TMetaDataList subData = {});

    Path fileName;
    TGPID gpid = 0;
    std::string sourceId; ///< who queued the item; the engine learns which graphs want a source's items
    TMetaDataList metaData;

private:
    std::unique_ptr<Stream> stream_;
    bool streamIsOwnFile_ = false;
    bool modified_ = false;
    EnumSet<TPinItemAction> actions_;
};

inline PinItemPtr CreatePinItem(Path file = {}, TGPID gpid = 0) {
    return std::make_shared<TPinItem>(std::move(file), gpid);
}

} // namespace qx5
