#pragma once

#include "common/settings/setting.h"
#include "packages/package.h"

#include <stop_token>

namespace qx5 {

/// Where update packages come from, and who vouches for them. None is supplied: until an operator sets them, every
/// download is refused.
inline constexpr Setting<std::string> kUpdateBaseUrl{"Odette|Update|BaseURL"}; ///< ends in "/updates/"
/// The common name that the signer of every downloaded package carries.
inline constexpr Setting<std::string> kUpdateSignerName{"Odette|Update|SignerName"};
/// A file with the certificate of the update authority, against which signers are validated.
inline constexpr Setting<std::string> kUpdateAuthorityFile{"Odette|Update|AuthorityCertificate"};
/// Base64 of the PKCS #12 container whose key opens downloaded packages, and its password.
inline constexpr Setting<std::string> kUpdateDecryptionKey{"Secure|Update|DecryptionKey"};
inline constexpr Setting<std::string> kUpdateDecryptionPassword{"Secure|Update|DecryptionPassword"};

struct PackageRequest {
    Guid guid;
    TPackageVersion minimumVersion;
    std::string url; ///< tried before the default location, when given
};

/// Fetches an update package, checks that it is signed by a signer of the update authority under the configured
/// name, opens it with the installation's key, and loads it. A package other than the one requested counts as a
/// failure. Every failure is logged; the result is then none. Working files stay on disk, never in memory.
class TPackageDownloader {
public:
    explicit TPackageDownloader(ElementFactory kinds, std::stop_token stop = {})
        : kinds_(std::move(kinds)), stop_(std::move(stop)) {}

    std::unique_ptr<TPackage> DownloadPackage(const PackageRequest& request);
    /// The same for a signed and encrypted file that is here already.
    std::unique_ptr<TPackage> OpenSignedPackage(const Path& file, const PackageRequest& request);
    /// Downloads the newest update package for this product to `target`, which is replaced only by a verified
    /// package. False, with the reason logged, otherwise.
    bool DownloadUpdate(const Path& target);

    /// The location of a package on the update server; empty while no server is set.
    static std::string DefaultLocation(const Guid& guid, const TPackageVersion& version);

    std::function<void(std::int64_t current, std::int64_t total)> onProgress;

private:
    bool Fetch(const std::string& url, const Path& file, bool quietOnStatus);
    std::unique_ptr<TPackage> Verify(const Path& file, const PackageRequest& request);

    ElementFactory kinds_;
    std::stop_token stop_;
};

/// The package that stands for the program itself, and whose newest version is the update.
inline constexpr std::string_view kProductPackageGuid = "{3A580340-BBE0-4268-9762-0FA5D41C32BF}";
/// The package of the tools and restarter program, which an update names when it needs a newer one.
inline constexpr std::string_view kRestarterPackageGuid = "{55232864-46CF-484A-8A1D-4492834A10D0}";

} // namespace qx5
