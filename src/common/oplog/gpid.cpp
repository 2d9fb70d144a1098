#include "common/oplog/gpid.h"

#include "foundation/numbers.h"
#include "foundation/text.h"

namespace qx5 {

std::string GPIDToString(TGPID id) {
    return std::to_string(id);
}

TGPID StringToGPID(std::string_view text) {
    return StrToInt64(text);
}

TGPID StringToGPIDDef(std::string_view text, TGPID fallback) {
    return StrToInt64Def(text, fallback);
}

std::string IDChainToString(const TGPIDChain& chain) {
    std::string text;
    for (const TGPID id : chain)
        text += (text.empty() ? "" : ":") + GPIDToString(id);
    return text.empty() ? "0" : text;
}

TGPIDChain StringTOIDChain(std::string_view text) {
    TGPIDChain chain;
    for (const std::string& element : SplitStrings(text, ':'))
        if (const TGPID id = StringToGPIDDef(element, 0))
            chain.push_back(id);
    return chain;
}

} // namespace qx5
