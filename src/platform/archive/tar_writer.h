#pragma once

#include "platform/error.h"
#include "platform/path.h"

#include <string>
#include <vector>

namespace qx5 {

/// A file to go into an archive, under `name`.
struct TarSource {
    std::string name;
    Path file;
};

/// Writes a tar archive (POSIX pax) of the files. It appears whole or not at all, and never replaces a file: a taken
/// name, a member name given twice or an unreadable file throws `ETarWriteError`, and nothing is left behind.
void WriteTarArchive(const Path& archive, const std::vector<TarSource>& members);

class ETarWriteError : public Exception {
public:
    using Exception::Exception;
};

} // namespace qx5
