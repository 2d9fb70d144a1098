#include "oftp/session/reception_spare.h"

#include "platform/error.h"

#include <filesystem>

namespace qx5 {

bool ReceptionSpare::StartIn(IncomingData& incoming, const Path& folder, IncomingData::Records records) {
    const std::optional<Path> spare = spare_.Take(folder);
    if (!spare)
        return false;
    try {
        incoming.Adopt(*spare, records);
        return true;
    } catch (const EOSError&) {
        // Gone or not ours to write: the file is made anew.
        std::error_code ignored;
        std::filesystem::remove(*spare, ignored);
        return false;
    }
}

} // namespace qx5
