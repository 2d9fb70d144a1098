#pragma once

#include "platform/path.h"

#include <string>
#include <string_view>
#include <vector>

namespace qx5::test {

/// An empty folder of the test's own, removed with all it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const Path& Get() const { return path_; }
    Path operator/(const Path& name) const { return path_ / name; }

private:
    Path path_;
};

/// The bytes of a file, read without the product's code. Throws when there is none.
std::string Slurp(const Path& file);

/// Writes a file, and makes its folder, without the product's code. Gives `file`.
Path Spit(const Path& file, std::string_view bytes);

/// The files of `folder` under the hidden names that the program gives its files in the making, which no listing
/// shows: the data of a reception under way, or the file made for the next one.
std::vector<Path> HiddenTempFiles(const Path& folder);

/// Bytes that do not compress; the same for the same `seed`.
std::string Noise(std::size_t size, unsigned seed = 1);

} // namespace qx5::test
