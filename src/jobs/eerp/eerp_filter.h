#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// Queues the receipt for a received file once post-processing knows its fate: a NERP if it carries an error.
class TFilter_EERP final : public TFilterObject {
public:
    TFilter_EERP() : TFilterObject({"EERP", "EERP"}) {}

private:
    TFilterResult Execute() override;
};

} // namespace qx5
