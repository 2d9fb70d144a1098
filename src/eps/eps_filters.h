#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// Runs a partner script for the input item, and passes the item on when the script ran.
class TFilter_EPSExecutor final : public TFilterObject {
public:
    TFilter_EPSExecutor() : TFilterObject({"EPSExecutor", "EPSEXEC"}) {}

private:
    PropertyTable Properties() override {
        return {Required("PartnerKey", partnerKey_), Required("ScriptKey", scriptKey_)};
    }
    TFilterResult Execute() override;

    std::string partnerKey_;
    std::string scriptKey_;
};

/// Hands the files of an inbound run to the EDI processing, as received from the partner.
class TFilter_EPSEDI final : public TFilterObject {
public:
    TFilter_EPSEDI() : TFilterObject({"EPSEDIIncoming", "EPSEDIIN"}) {}

private:
    TFilterResult Execute() override;
};

} // namespace qx5
