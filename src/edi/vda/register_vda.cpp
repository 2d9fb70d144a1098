#include "edi/vda/register_vda.h"

#include "edi/model/msg_class_list.h"
#include "edi/vda/vda_model.h"

namespace qx5 {

namespace {

/// Each message is cut whole from the file, so its records keep their places: the origin counts the records in
/// front of it.
std::vector<SplitMessage> SplitVDAMessages(Stream& inStream) {
    std::vector<SplitMessage> messages;
    std::int64_t start = inStream.Position();
    std::int64_t recordsBefore = 0;
    for (MemoryStream& message : SplitVDA(inStream)) {
        std::int64_t records = 0;
        while (!ReadVdaRecord(message).empty())
            ++records;
        message.Seek(0);
        const std::int64_t size = message.Size();
        messages.push_back({std::move(message), CopyOrigin{.fileStart = start, .fileSegments = recordsBefore}});
        start += size;
        recordsBefore += records;
    }
    return messages;
}

} // namespace

void RegisterVda() {
    MsgClassList().RegisterDataModel(
        kClassVda, [] { return std::make_unique<TVDASetDataModel>(); }, SplitVDAMessages, IdentifyVDASatz);
}

} // namespace qx5
