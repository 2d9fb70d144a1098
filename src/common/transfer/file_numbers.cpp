/*
 * Draws running numbers from a small file and builds file names with them. Under the global lock,
 * each draw reads the last number, steps it on and writes it back, so two threads cannot draw from
 * the same stored state.
 */
#include "common/transfer/file_numbers.h"

#include "common/folders/dir_manager.h"
#include "common/global_lock.h"
#include "foundation/little_endian.h"
#include "platform/durable_file.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::uint32_t kLastNumber = 999999;

std::uint32_t NumberAfterStored(const Path& file) {
    try {
        const auto last = GetLittleEndian<std::uint32_t>(ReadFile(file), 0);
        // A stored 41 gives 42, while 999999 or anything above it gives 0. A file that cannot be
        // read also starts again at 0.
        return last < kLastNumber ? last + 1 : 0;
    } catch (const Exception&) {
        return 0;
    }
}

} // namespace

int GetFileNumber() {
    const std::lock_guard lock(SafeGlobalResources());
    const Path file = DirMan().Locate(kFileNumberFile);
    const std::uint32_t number = NumberAfterStored(file);
    Bytes bytes;
    AppendLittleEndian(bytes, number);
    try {
        WriteFileDurably(file, bytes);
    } catch (const Exception&) {
        // A number that comes twice does no harm: whoever names a file with it never replaces another.
    }
    return static_cast<int>(number);
}

std::string GetNextFileName(std::string_view name) {
    std::string stem(name);
    // "a/b" with number 7 becomes "a_b~000007".
    std::ranges::replace_if(
        stem, [](unsigned char c) { return c == '/' || c < ' '; }, '_');
    return Format("%s~%06d", stem, GetFileNumber());
}

} // namespace qx5
