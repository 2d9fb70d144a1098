#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// Makes a send job of an item's file, or of all the files of a batch, which move to the partner's outgoing folder.
/// The metadata "KeyCode" names another partner, for later items too; "NextTry" the start; "RemoteJob" a client's
/// number.
class TFilter_OdetteJob final : public TFilterObject {
public:
    TFilter_OdetteJob() : TFilterObject({Tr("Odette Job"), "FLT_JOB"}) {}

private:
    PropertyTable Properties() override { return {Required("PartnerKeyCode", partnerKeyCode_)}; }
    TFilterResult Execute() override;

    std::string partnerKeyCode_;
    bool partnerFailed_ = false; ///< it was reported once; the graph stays broken until it is loaded again
};

} // namespace qx5
