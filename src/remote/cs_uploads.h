#pragma once

#include "common/partners/partner_info.h"
#include "platform/path.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qx5 {

class RequestStream;

/// The uploads that remote users begin for a partner (function 100), fill file by file and turn into a send job.
/// A user's files wait in "CS-<user>" in the partner's outbox folder. For any thread; one lock of its own.
class CSUploads {
public:
    struct Upload {
        Path temp; ///< the upload folder
        std::string partner;
        std::string keyCode;
    };

    /// Forgets any earlier upload of the user and begins one for the partner.
    void Begin(const std::string& user, const TPartnerInfo& partner);
    void Cancel(const std::string& user);
    /// The user's upload, which is then over; none when none was begun.
    std::optional<Upload> Take(const std::string& user);
    /// The folder of the user's upload; none when none was begun.
    std::optional<Path> FolderOf(const std::string& user);

    /// The upload folder of a user for a partner.
    static Path FolderFor(const std::string& user, const TPartnerInfo& partner);
    /// Writes the stream to `target` under a hidden name and publishes it whole, or leaves nothing. False when the
    /// file could not be written; a client that breaks off throws.
    static bool Receive(RequestStream& stream, const Path& target);
    /// Makes the send job of the upload's files, marked as the user's; false when there are none.
    static bool CreateJob(const std::string& user, const Upload& upload);

private:
    std::mutex lock_;
    std::map<std::string, Upload, std::less<>> uploads_;
};

} // namespace qx5
