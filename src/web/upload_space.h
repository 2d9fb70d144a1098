#pragma once

#include "platform/path.h"

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx5 {

class EODHTTPException;

/// The room that uploads take in the web server's temporary folder. A user's space is shared by all of the user's
/// sessions: what their folders hold and what the uploads under way have reserved stay within it together. The disk
/// must have room for every upload under way with a reserve to spare, so that the program's own files never meet a
/// full disk because of an upload.
///
/// An upload reserves its size before a byte of it is stored and gives back what it has not used when it ends, also
/// when it fails. A file that it has published counts from then on by the size of the folder, which falls again when
/// a module takes the file away or the session ends. Files that are still arriving bear hidden names, which the
/// folder's size leaves out, so that nothing counts twice.
///
/// `mutex_` is taken alone. It is held across the look at a user's folders and across the rename that publishes a
/// file, so that a file is counted either as reserved or as stored, never as both or neither.
class UploadSpace {
public:
    struct Limits {
        std::int64_t maxUpload = std::int64_t{2} << 30;     ///< one request's body
        std::int64_t userSpace = std::int64_t{4} << 30;     ///< all that one user's sessions keep
        std::int64_t diskReserve = std::int64_t{256} << 20; ///< what no upload may take of the disk's free space
    };
    /// What the file system of a folder has free, none when that cannot be told.
    using FreeSpaceOf = std::function<std::optional<std::uintmax_t>(const Path&)>;

    UploadSpace(Path tempRoot, Limits limits, FreeSpaceOf freeSpace = {});
    UploadSpace(const UploadSpace&) = delete;
    UploadSpace& operator=(const UploadSpace&) = delete;

    class Reservation;
    /// Reserves `bytes` for an upload of `user` into one of `sessions`, the ids of all of the user's sessions.
    /// Throws `EODHTTPException` 413 when they exceed one upload's limit or what the user's space has left, and 507
    /// when the disk would keep less than its reserve free; both are logged.
    Reservation Reserve(const std::string& user, std::vector<std::string> sessions, std::int64_t bytes);

    /// What the uploads under way of the user hold, in bytes.
    std::int64_t Reserved(const std::string& user) const;
    const Limits& GetLimits() const { return limits_; }

    /// 413: an upload of at least `size` bytes, where `allowed` may be stored.
    static EODHTTPException TooLarge(std::int64_t size, std::int64_t allowed);

private:
    struct Claim {
        std::string user;
        std::vector<std::string> sessions;
        std::int64_t reserved = 0; ///< what the upload may still publish
        std::int64_t written = 0;  ///< of that, what has reached its hidden file
    };
    /// Throws unless `more` bytes fit in the user's space and on the disk, beside all other claims.
    void CheckRoomLocked(const Claim& claim, std::int64_t more) const;
    using Claims = std::list<Claim>;

    const Path tempRoot_;
    const Limits limits_;
    const FreeSpaceOf freeSpace_;
    mutable std::mutex mutex_;
    Claims claims_;
};

/// The room of one upload under way. It goes back when the reservation ends.
class UploadSpace::Reservation {
public:
    Reservation(Reservation&& other) noexcept
        : space_(other.space_), claim_(std::exchange(other.claim_, std::nullopt)) {}
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();

    std::int64_t Bytes() const;
    /// Takes `more` bytes in addition, for a body whose size is not told in advance; throws as `Reserve` does.
    void Grow(std::int64_t more);
    /// `bytes` more have been written to a hidden file.
    void Wrote(std::int64_t bytes);
    /// `publish` renames a file of `bytes` bytes to its own name; from then on it counts as stored.
    void Publish(std::int64_t bytes, const std::function<void()>& publish);

private:
    friend class UploadSpace;
    Reservation(UploadSpace& space, Claims::iterator claim) : space_(space), claim_(claim) {}

    UploadSpace& space_;
    std::optional<Claims::iterator> claim_; ///< none once moved away
};

} // namespace qx5
