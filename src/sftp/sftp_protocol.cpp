/*
 * Translates open flags, file attributes and status codes between the SFTP wire form and structs
 * that do not depend on the version. The caller passes the agreed version to each reader and
 * writer, and they branch on it: attributes change their layout at version 4, open flags at
 * version 5. `ReadAttributes` parses more fields than `WriteAttributes` sends, since a field that
 * has no place in `Attributes` must still be consumed for the next one to be read from the right
 * offset. No state is kept between calls.
 */
#include "sftp/sftp_protocol.h"

#include <sys/stat.h>

namespace qx5::sftp {
namespace {

// Attribute flags of version 3 ...
constexpr std::uint32_t kAttrSize = 0x1, kAttrUidGid = 0x2, kAttrPermissions = 0x4, kAttrAcModTime = 0x8,
                        kAttrExtended = 0x80000000;
// ... and of version 4 on.
constexpr std::uint32_t kAttrAccessTime = 0x8, kAttrCreateTime = 0x10, kAttrModifyTime = 0x20, kAttrAcl = 0x40,
                        kAttrOwnerGroup = 0x80, kAttrSubsecondTimes = 0x100, kAttrBits = 0x200,
                        kAttrAllocationSize = 0x400, kAttrTextHint = 0x800, kAttrMimeType = 0x1000,
                        kAttrLinkCount = 0x2000, kAttrUntranslatedName = 0x4000, kAttrCtime = 0x8000;

// Every type but a directory gets the bits of a regular file, `Unknown` included. Permissions of
// 0644 go out as 040644 for a directory and as 0100644 otherwise.
std::uint32_t TypeBits(FileType type) {
    return type == FileType::Directory ? S_IFDIR : S_IFREG;
}

} // namespace

bool Attributes::IsDirectory() const {
    // Either sign is enough: from version 4 on the type has its own byte, and the permissions may
    // come without file type bits.
    return type == FileType::Directory || (permissions && S_ISDIR(*permissions));
}

// Up to version 4 one word holds everything, and create with the exclusive bit means `create`,
// without it `openOrCreate`. So 0x1A (write, create, truncate) yields `write`, `openOrCreate` and
// `truncate`.
OpenFlags ReadOpenFlags(WireReader& request, std::uint32_t version) {
    OpenFlags flags;
    if (version < 5) {
        const std::uint32_t pflags = request.U32();
        flags.read = pflags & kFxfRead;
        flags.write = pflags & kFxfWrite;
        flags.append = pflags & kFxfAppend;
        flags.create = (pflags & kFxfCreat) && (pflags & kFxfExcl);
        flags.openOrCreate = (pflags & kFxfCreat) && !(pflags & kFxfExcl);
        flags.truncate = pflags & kFxfTrunc;
        return flags;
    }
    const std::uint32_t access = request.U32();
    const std::uint32_t bits = request.U32();
    flags.read = access & kAceReadData;
    flags.write = access & kAceWriteData;
    // Append can be asked for in the access mask or in the flags; one of them is enough.
    flags.append = (access & kAceAppendData) || (bits & kAppendData);
    flags.atomicAppend = bits & kAppendDataAtomic;
    switch (bits & kDispositionMask) {
    case kCreateNew: flags.create = true; break;
    case kCreateTruncate: flags.create = flags.truncate = true; break;
    case kOpenOrCreate: flags.openOrCreate = true; break;
    case kTruncateExisting: flags.truncate = true; break;
    // `kOpenExisting` and the unassigned values 5 to 7 set neither a create nor a truncate flag.
    default: break;
    }
    return flags;
}

void WriteOpenFlags(WireWriter& out, const OpenFlags& flags, std::uint32_t version) {
    if (version < 5) {
        std::uint32_t pflags = 0;
        pflags |= flags.read ? kFxfRead : 0;
        pflags |= flags.write ? kFxfWrite : 0;
        pflags |= flags.append ? kFxfAppend : 0;
        pflags |= flags.create || flags.openOrCreate ? kFxfCreat : 0;
        pflags |= flags.create ? kFxfExcl : 0;
        pflags |= flags.truncate ? kFxfTrunc : 0;
        out.U32(pflags);
        return;
    }
    std::uint32_t access = (flags.read ? kAceReadData : 0) | (flags.write ? kAceWriteData : 0);
    std::uint32_t disposition = kOpenExisting;
    // `create` wins over `openOrCreate`, and together with `truncate` both become
    // `kCreateTruncate`. With none of the three set, `kOpenExisting` stays.
    if (flags.create)
        disposition = flags.truncate ? kCreateTruncate : kCreateNew;
    else if (flags.openOrCreate)
        disposition = flags.truncate ? kCreateTruncate : kOpenOrCreate;
    else if (flags.truncate)
        disposition = kTruncateExisting;
    out.U32(access).U32(disposition | (flags.append ? kAppendData : 0));
}

void WriteAttributes(WireWriter& out, const Attributes& a, std::uint32_t version) {
    if (version < 4) {
        // One bit covers both times here, so a known time stands in for a missing one: a
        // `modifyTime` of 100 alone is sent as 100 and 100.
        const bool times = a.accessTime || a.modifyTime;
        out.U32((a.size ? kAttrSize : 0) | (a.permissions ? kAttrPermissions : 0) | (times ? kAttrAcModTime : 0));
        // From here on the fields must match the bits just written and keep the order in which
        // `ReadAttributes` takes them.
        if (a.size)
            out.U64(*a.size);
        if (a.permissions)
            out.U32(*a.permissions | TypeBits(a.type));
        if (times)
            out.U32(static_cast<std::uint32_t>(a.accessTime.value_or(a.modifyTime.value_or(0))))
                .U32(static_cast<std::uint32_t>(a.modifyTime.value_or(a.accessTime.value_or(0))));
        return;
    }
    // Owner and group share one bit, so if only one is known the other goes out as an empty
    // string.
    const bool ownerGroup = !a.owner.empty() || !a.group.empty();
    out.U32((a.size ? kAttrSize : 0) | (a.permissions ? kAttrPermissions : 0) | (a.accessTime ? kAttrAccessTime : 0) |
            (a.createTime ? kAttrCreateTime : 0) | (a.modifyTime ? kAttrModifyTime : 0) |
            (ownerGroup ? kAttrOwnerGroup : 0));
    out.Byte(static_cast<std::uint8_t>(a.type));
    if (a.size)
        out.U64(*a.size);
    if (ownerGroup)
        out.String(a.owner).String(a.group);
    if (a.permissions)
        out.U32(*a.permissions | TypeBits(a.type));
    for (const auto& time : {a.accessTime, a.createTime, a.modifyTime})
        if (time)
            out.U64(static_cast<std::uint64_t>(*time));
}

Attributes ReadAttributes(WireReader& in, std::uint32_t version) {
    Attributes a;
    const std::uint32_t flags = in.U32();
    if (version < 4) {
        if (flags & kAttrSize)
            a.size = in.U64();
        // The numeric user and group take four bytes each and are skipped.
        if (flags & kAttrUidGid)
            in.Raw(8);
        if (flags & kAttrPermissions) {
            a.permissions = in.U32();
            // These versions send no type byte, so the type is derived from the mode. Without
            // permissions it stays `Regular`.
            a.type = S_ISDIR(*a.permissions) ? FileType::Directory : FileType::Regular;
        }
        if (flags & kAttrAcModTime) {
            a.accessTime = in.U32();
            a.modifyTime = in.U32();
        }
    } else {
        // The type byte has no flag bit of its own and is present in every attribute block from
        // version 4 on.
        a.type = static_cast<FileType>(in.Byte());
        if (flags & kAttrSize)
            a.size = in.U64();
        // Fields that came with a later version are read only from that version on, so a stray bit
        // from an older peer does not shift the fields behind it.
        if (version >= 6 && (flags & kAttrAllocationSize))
            in.U64();
        if (flags & kAttrOwnerGroup) {
            a.owner = in.String();
            a.group = in.String();
        }
        if (flags & kAttrPermissions)
            a.permissions = in.U32();
        const bool subseconds = flags & kAttrSubsecondTimes;
        const auto time = [&](std::uint32_t bit, std::optional<std::int64_t>& value) {
            if (!(flags & bit))
                return;
            value = static_cast<std::int64_t>(in.U64());
            // The fraction follows its own time directly, so it is skipped here and not after the
            // last time.
            if (subseconds)
                in.U32();
        };
        time(kAttrAccessTime, a.accessTime);
        time(kAttrCreateTime, a.createTime);
        time(kAttrModifyTime, a.modifyTime);
        std::optional<std::int64_t> ctime;
        if (version >= 6)
            time(kAttrCtime, ctime);
        if (flags & kAttrAcl)
            in.String();
        if (version >= 5 && (flags & kAttrBits)) {
            in.U32();
            if (version >= 6)
                in.U32();
        }
        if (version >= 6) {
            if (flags & kAttrTextHint)
                in.Byte();
            if (flags & kAttrMimeType)
                in.String();
            if (flags & kAttrLinkCount)
                in.U32();
            if (flags & kAttrUntranslatedName)
                in.String();
        }
    }
    // Each extension is a pair of strings, name and value, and both are dropped.
    if (flags & kAttrExtended)
        for (std::uint32_t count = in.U32(); count > 0; --count) {
            in.String();
            in.String();
        }
    return a;
}

std::string_view StatusName(std::uint32_t code) {
    switch (code) {
    case kOk: return "Success";
    case kEof: return "End of file";
    case kNoSuchFile: return "No such file";
    case kPermissionDenied: return "Permission denied";
    case kFailure: return "Failure";
    case kBadMessage: return "Bad message";
    case kOpUnsupported: return "Operation unsupported";
    case kInvalidHandle: return "Invalid handle";
    case kNoSuchPath: return "No such path";
    case kFileAlreadyExists: return "File already exists";
    default: return "Error";
    }
}

} // namespace qx5::sftp
