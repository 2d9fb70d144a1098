#pragma once

#include "platform/ssh/ssh_wire.h"

#include <cstdint>
#include <optional>
#include <string>

// The SSH File Transfer Protocol in its versions 3 to 6 (draft-ietf-secsh-filexfer-02 to -13).

namespace qx5::sftp {

enum PacketType : std::uint8_t {
    kInit = 1,
    kVersion = 2,
    kOpen = 3,
    kClose = 4,
    kRead = 5,
    kWrite = 6,
    kLstat = 7,
    kFstat = 8,
    kSetstat = 9,
    kFsetstat = 10,
    kOpendir = 11,
    kReaddir = 12,
    kRemove = 13,
    kMkdir = 14,
    kRmdir = 15,
    kRealpath = 16,
    kStat = 17,
    kRename = 18,
    kStatus = 101,
    kHandle = 102,
    kData = 103,
    kName = 104,
    kAttrs = 105,
    kExtended = 200,
    kExtendedReply = 201,
};

enum StatusCode : std::uint32_t {
    kOk = 0,
    kEof = 1,
    kNoSuchFile = 2,
    kPermissionDenied = 3,
    kFailure = 4,
    kBadMessage = 5,
    kOpUnsupported = 8,
    kInvalidHandle = 9,
    kNoSuchPath = 10,
    kFileAlreadyExists = 11,
    kFileIsADirectory = 24,
};

/// The highest version that we speak.
inline constexpr std::uint32_t kMaxVersion = 6;
/// A longer packet is a protocol violation. Data packets of 256 KiB and their header fit.
inline constexpr std::uint32_t kMaxPacketSize = 256 * 1024 + 1024;
/// The most data that one read answer carries; a client must accept less than it asked for.
inline constexpr std::uint32_t kMaxReadSize = 256 * 1024;

/// Open flags of versions 3 and 4 ...
inline constexpr std::uint32_t kFxfRead = 0x01, kFxfWrite = 0x02, kFxfAppend = 0x04, kFxfCreat = 0x08, kFxfTrunc = 0x10,
                               kFxfExcl = 0x20;
/// ... and of version 5 on: the access mask and the disposition in the low three bits of the flags.
inline constexpr std::uint32_t kAceReadData = 0x01, kAceWriteData = 0x02, kAceAppendData = 0x04;
inline constexpr std::uint32_t kDispositionMask = 0x07, kCreateNew = 0, kCreateTruncate = 1, kOpenExisting = 2,
                               kOpenOrCreate = 3, kTruncateExisting = 4, kAppendData = 0x08, kAppendDataAtomic = 0x10;

/// What an open request asks, whatever the version spells it.
struct OpenFlags {
    bool read = false;
    bool write = false;
    bool append = false;
    bool create = false;
    bool truncate = false;
    bool openOrCreate = false;
    bool atomicAppend = false;
};

OpenFlags ReadOpenFlags(WireReader& request, std::uint32_t version);
void WriteOpenFlags(WireWriter& out, const OpenFlags& flags, std::uint32_t version);

enum class FileType : std::uint8_t { Regular = 1, Directory = 2, Unknown = 5 };

/// The attributes that we send and read; the rest is skipped.
struct Attributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> permissions; ///< with the file type bits of POSIX
    std::optional<std::int64_t> accessTime;   ///< seconds since 1970, UTC
    std::optional<std::int64_t> modifyTime;
    std::optional<std::int64_t> createTime; ///< from version 4 on
    std::string owner;                      ///< from version 4 on
    std::string group;
    FileType type = FileType::Regular;

    bool IsDirectory() const;
};

void WriteAttributes(WireWriter& out, const Attributes& attributes, std::uint32_t version);
Attributes ReadAttributes(WireReader& in, std::uint32_t version);

/// A status text of the protocol for a code.
std::string_view StatusName(std::uint32_t code);

} // namespace qx5::sftp
