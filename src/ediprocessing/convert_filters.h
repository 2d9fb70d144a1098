#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// Converts the item's data with a conversion file (.cnv).
class TFilter_Convert final : public TFilterObject {
public:
    TFilter_Convert() : TFilterObject({"Convert", "CONVERT"}) {}

private:
    PropertyTable Properties() override;
    TFilterResult Execute() override;

    std::string convFile_; ///< a bare name means a file in "$MSGS$"
    std::string partnerID_;
    std::vector<std::string> convParams_;
};

/// Runs a prefilter script that blocks, passes or changes the item's data.
class TFilter_ScriptFilter final : public TFilterObject {
public:
    TFilter_ScriptFilter() : TFilterObject({"Script Filter", "SCRIPT"}) {}

private:
    PropertyTable Properties() override {
        return {Required("FilterName", filterName_), Optional("PartnerID", partnerID_)};
    }
    TFilterResult Execute() override;

    std::string filterName_;
    std::string partnerID_;
};

} // namespace qx5
