#include "edi/vda/register_vda.h"

#include "edi/model/msg_class_list.h"
#include "edi/vda/vda_model.h"

namespace qx5 {

namespace {

/// A VDA copy is made of records from here and there; where they stood is not kept.
std::vector<SplitMessage> SplitVDAMessages(Stream& inStream) {
    std::vector<SplitMessage> messages;
    for (MemoryStream& message : SplitVDA(inStream))
        messages.push_back({std::move(message), std::nullopt});
    return messages;
}

} // namespace

void RegisterVda() {
    MsgClassList().RegisterDataModel(
        kClassVda, [] { return std::make_unique<TVDASetDataModel>(); }, SplitVDAMessages, IdentifyVDASatz);
}

} // namespace qx5
