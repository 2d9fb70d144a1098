#pragma once

#include "platform/error.h"
#include "platform/stream.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct archive;

namespace qx5 {

/// A tar archive that is damaged or cut short.
class ETarError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

struct TarMember {
    enum class Kind { File, Folder, Other };

    std::string name;        ///< as stored, so from outside
    Kind kind = Kind::Other; ///< links, devices and pipes are `Other`
    std::int64_t size = 0;
};

/// Whether the data is whole blocks of 512 bytes and starts with a named header whose checksum is right.
bool IsTarArchive(Stream& data);
/// Whether the bytes start with a named tar header whose checksum is right, whatever follows.
bool IsTarHeader(BytesView header);

/// Steps through a tar archive. As a `Source` it gives the data of the current member.
class TarReader final : public Source {
public:
    /// `data` is asked anew for each block, so that others may move, close or reopen the stream in between.
    explicit TarReader(std::function<Stream&()> data);
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    /// None after the last.
    std::optional<TarMember> Next();
    std::size_t ReadSome(std::span<char> buffer) override;

private:
    std::int64_t ReadBlock() noexcept;
    std::int64_t Skip(std::int64_t count) noexcept;
    [[noreturn]] void Fail();

    std::function<Stream&()> data_;
    std::int64_t size_;
    std::int64_t position_ = 0;
    Bytes block_;
    std::exception_ptr readError_; ///< kept while the library's C code unwinds
    std::unique_ptr<archive, int (*)(archive*)> archive_;
};

} // namespace qx5
