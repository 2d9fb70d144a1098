/*
 * Gives tests their scratch files: TempDir owns a folder that goes when it does, Spit and Slurp
 * write and read whole files, and a file that cannot be opened or written throws.
 */
#include "support/files.h"

#include "platform/error.h"
#include "platform/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace qx5::test {

TempDir::TempDir() {
    std::string name = std::filesystem::temp_directory_path() / "qx5-test-XXXXXX";
    // mkdtemp writes the unique letters over the six X in place, so name holds the real path
    // afterwards.
    if (!mkdtemp(name.data()))
        throw EOSError("Cannot make " + name);
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // With an error_code, file system errors do not throw out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string Slurp(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EOSError("Cannot read " + file.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

Path Spit(const Path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    // Without the flush, a failed write could first arise in the stream's destructor, which cannot
    // report it.
    if (!(out << bytes).flush())
        throw EOSError("Cannot write " + file.string());
    return file;
}

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::vector<Path> HiddenTempFiles(const Path& folder) {
    std::vector<Path> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(folder.native()))
        if (IsHiddenTempName(entry.path()))
            hidden.push_back(entry.path());
    return hidden;
}

} // namespace qx5::test
