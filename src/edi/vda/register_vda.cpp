#include "edi/vda/register_vda.h"

#include "edi/model/msg_class_list.h"
#include "edi/vda/vda_model.h"

namespace qx5 {

void RegisterVda() {
    MsgClassList().RegisterDataModel(
        kClassVda, [] { return std::make_unique<TVDASetDataModel>(); }, SplitVDA, IdentifyVDASatz);
}

} // namespace qx5
