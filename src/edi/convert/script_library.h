#pragma once

#include "edi/model/data_model.h"
#include "script/host/library.h"

namespace qx5 {

/// What the functions of the two libraries know about the script that calls them.
class ScriptContext final : public script::HostContext {
public:
    /// The handles that scripts get in `Source` and `Dest`. Any other number stands for no message.
    static constexpr int kSourceHandle = 1;
    static constexpr int kDestHandle = 2;

    IDataModel* ModelOf(int handle) const {
        return handle == kSourceHandle ? source : handle == kDestHandle ? dest : nullptr;
    }

    IDataModel* source = nullptr;
    IDataModel* dest = nullptr;
    bool debug = false; ///< `DebugMsg` writes to the log
};

/// For prefilters: the standard library, with the log, date picture, padding and PDF functions.
const script::Library& GeneralFunctions();

/// For mapping scripts: those, and the functions on fields, user look-up lists and master data.
const script::Library& MessageFunctions();

} // namespace qx5
