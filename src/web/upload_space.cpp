/*
 * Decides whether an upload may take more bytes, and keeps the tally of what uploads under way
 * hold. Reserve and Grow share one check, which adds up the claims, measures the session folders
 * and asks for the free disk space. A Reservation is a handle on one entry of the claim list:
 * Wrote and Publish move its numbers as data arrives, and its destructor drops the entry. It
 * refers to the UploadSpace, which must therefore outlive it.
 */
#include "web/upload_space.h"

#include "common/oplog/sys_watch.h"
#include "platform/files.h"
#include "platform/format.h"
#include "web/page_language.h"
#include "web/request_response.h"
#include "web/session_folders.h"

#include <algorithm>

namespace qx5 {
namespace {

/// The folder itself, or the nearest one above it that exists: the temporary root is made with the first upload.
Path ExistingFolder(Path folder) {
    // A file system's root is its own parent, which the last test catches so that the loop ends.
    while (!DirectoryExists(folder) && folder.has_parent_path() && folder.parent_path() != folder)
        folder = folder.parent_path();
    return folder;
}

} // namespace

EODHTTPException UploadSpace::TooLarge(std::int64_t size, std::int64_t allowed) {
    // `allowed` can be negative when the user already holds more than the limit; the message then
    // says 0.
    return EODHTTPException(413, Format(TrPage("Upload of at least %s bytes refused: at most %s bytes are allowed."),
                                        std::to_string(size), std::to_string(std::max<std::int64_t>(0, allowed))));
}

UploadSpace::UploadSpace(Path tempRoot, Limits limits, FreeSpaceOf freeSpace)
    : tempRoot_(std::move(tempRoot)), limits_(limits),
      freeSpace_(freeSpace ? std::move(freeSpace) : FreeSpaceOf([](const Path& folder) { return FreeSpace(folder); })) {
}

UploadSpace::Reservation UploadSpace::Reserve(const std::string& user, std::vector<std::string> sessions,
                                              std::int64_t bytes) {
    if (bytes > limits_.maxUpload)
        throw TooLarge(bytes, limits_.maxUpload);
    const std::scoped_lock lock(mutex_);
    Claim claim{user, std::move(sessions)};
    // The claim is not in the list yet and has reserved 0, so its bytes count once, as `more`. If
    // this throws, there is nothing to undo.
    CheckRoomLocked(claim, bytes);
    claim.reserved = bytes;
    // A list keeps the iterator valid while other uploads add and erase their claims.
    return Reservation(*this, claims_.insert(claims_.end(), std::move(claim)));
}

std::int64_t UploadSpace::Reserved(const std::string& user) const {
    const std::scoped_lock lock(mutex_);
    std::int64_t reserved = 0;
    for (const Claim& claim : claims_) {
        if (claim.user == user)
            reserved += claim.reserved;
    }
    return reserved;
}

// The caller holds `mutex_`. The claim may be new, or already in the list when it grows; then the
// loop counts what it has, and `more` is only the addition.
void UploadSpace::CheckRoomLocked(const Claim& claim, std::int64_t more) const {
    std::int64_t held = 0;     // of the user: reserved by uploads under way, and stored
    std::int64_t underWay = 0; // of everyone: reserved, and not yet on the disk
    for (const Claim& other : claims_) {
        if (other.user == claim.user)
            held += other.reserved;
        // Written bytes have already lowered the disk's free space, so only the rest is still to
        // come: 100 reserved and 40 written leave 60.
        underWay += std::max<std::int64_t>(0, other.reserved - other.written);
    }
    // Sessions that have ended have no folder any more; files still arriving are left out, being reserved.
    for (const std::string& session : claim.sessions)
        held += SessionFolderBytes(tempRoot_, session);
    const std::int64_t mine = claim.reserved + more;
    if (held + more > limits_.userSpace) {
        SysWatch().Warning(Format(Tr("An upload of user \"%s\" was refused: with %s bytes more, the user's sessions "
                                     "would keep %s bytes, and they may keep %s."),
                                  claim.user, std::to_string(more), std::to_string(held + more),
                                  std::to_string(limits_.userSpace)));
        // `held` includes a growing claim's own reservation, which is added back here. With a
        // limit of 4 GiB, 3 stored and 1 reserved, growing by 1 more reports 2 wanted and 1
        // allowed.
        throw TooLarge(mine, claim.reserved + limits_.userSpace - held);
    }
    const Path folder = ExistingFolder(tempRoot_);
    const std::optional<std::uintmax_t> free = freeSpace_(folder);
    if (!free)
        return; // a file system that does not tell is not judged
    const auto left = static_cast<std::int64_t>(std::min<std::uintmax_t>(*free, INT64_MAX)) - underWay;
    // With 1000 MiB free, 300 under way and 256 to spare, `left` is 700: an upload of 400 leaves
    // 300 and passes, one of 500 leaves 200 and is refused.
    if (left - more >= limits_.diskReserve)
        return;
    SysWatch().Error(Format(Tr("An upload of user \"%s\" was refused for want of disk space: \"%s\" has %s bytes "
                               "free, uploads under way need %s of them, this one %s more, and %s must stay free."),
                            claim.user, folder.string(), std::to_string(*free), std::to_string(underWay),
                            std::to_string(more), std::to_string(limits_.diskReserve)));
    throw EODHTTPException(
        507, Format(TrPage("Upload of %s bytes refused: the server has no room for it now."), std::to_string(mine)));
}

UploadSpace::Reservation::~Reservation() {
    // A reservation that was moved from owns no claim; the one it was moved to gives the room
    // back.
    if (!claim_)
        return;
    const std::scoped_lock lock(space_.mutex_);
    space_.claims_.erase(*claim_);
}

std::int64_t UploadSpace::Reservation::Bytes() const {
    const std::scoped_lock lock(space_.mutex_);
    return (*claim_)->reserved;
}

void UploadSpace::Reservation::Grow(std::int64_t more) {
    const std::scoped_lock lock(space_.mutex_);
    Claim& claim = **claim_;
    if (claim.reserved + more > space_.limits_.maxUpload)
        throw TooLarge(claim.reserved + more, space_.limits_.maxUpload);
    // `reserved` rises only after the check, so a refusal leaves the claim as it was.
    space_.CheckRoomLocked(claim, more);
    claim.reserved += more;
}

void UploadSpace::Reservation::Wrote(std::int64_t bytes) {
    const std::scoped_lock lock(space_.mutex_);
    (*claim_)->written += bytes;
}

void UploadSpace::Reservation::Publish(std::int64_t bytes, const std::function<void()>& publish) {
    const std::scoped_lock lock(space_.mutex_);
    // Runs under the lock, so the callback must not call this object or its UploadSpace, whose
    // mutex is not recursive. If it throws, the claim stays unchanged.
    publish();
    Claim& claim = **claim_;
    // Both numbers fall together: 100 reserved and 60 written become 50 and 10 after a file of 50,
    // so 40 bytes are still to come, as before.
    claim.reserved = std::max<std::int64_t>(0, claim.reserved - bytes);
    claim.written = std::max<std::int64_t>(0, claim.written - bytes);
}

} // namespace qx5
