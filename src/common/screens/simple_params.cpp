#include "common/screens/simple_params.h"

#include "foundation/text.h"

namespace qx5 {

void TSimpleParams::SetIntParam(std::size_t index, std::int64_t value) {
    ints_.resize(std::max(ints_.size(), index + 1));
    ints_[index] = value;
}

void TSimpleParams::SetStrsParams(std::size_t index, std::string value) {
    strs_.resize(std::max(strs_.size(), index + 1));
    strs_[index] = std::move(value);
}

std::string TSimpleParams::GetStrParam() const {
    if (strs_.size() <= 1)
        return strs_.empty() ? single_ : strs_.front();
    std::vector<std::string> quoted;
    for (const std::string& text : strs_)
        quoted.push_back('"' + ReplaceAll(text, "\"", "\"\"") + '"');
    return JoinStrings(quoted, ",");
}

void TSimpleParams::SetStrParam(std::string value) {
    single_ = std::move(value);
    strs_.clear();
}

void TSimpleParams::Clear() {
    IConnection* const caller = connection;
    *this = TSimpleParams(module, cmd);
    connection = caller;
}

} // namespace qx5
