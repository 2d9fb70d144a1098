/*
 * Turns a signed and encrypted package into a loaded TPackage, either fetched over HTTP or read
 * from a file at hand. Both download entry points fetch into a work file, and they and
 * OpenSignedPackage end in Verify, which alone decides whether a package is accepted. There the
 * data passes from file to file: signed message, signed content, plain package, each stage
 * starting only after the one before it succeeded. The trust settings are read anew for each
 * check, so the downloader keeps no trust state between calls.
 */
#include "packages/package_download.h"

#include "packages/download_progress.h"

#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "common/settings/settings.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/http_download.h"
#include "platform/pki/certificate_files.h"
#include "platform/pki/trust_anchors.h"
#include "platform/scope_exit.h"
#include "security/cms/message_decryptor.h"
#include "security/cms/message_verifier.h"

namespace qx5 {
namespace {

/// A working file in the package folder that is removed when it goes out of scope.
class WorkFile {
public:
    WorkFile() : path_(HiddenTempName(Folder())) {}
    ~WorkFile() { DeleteFile(path_); }
    WorkFile(const WorkFile&) = delete;
    // A copy would delete the same path a second time, perhaps while the other object still uses
    // it.
    WorkFile& operator=(const WorkFile&) = delete;
    const Path& Get() const { return path_; }

private:
    // Static because it runs while path_ is being initialised. The folder has to exist before a
    // stream can create the work file in it.
    static Path Folder() {
        const Path folder = TPackage::DataFolder();
        ForceDirectories(folder);
        return folder;
    }

    Path path_;
};

// Drops the first and last character: the 38 characters of
// "{3A580340-BBE0-4268-9762-0FA5D41C32BF}" become the 36 between the braces.
std::string GuidWithoutBraces(const Guid& guid) {
    const std::string text = guid.ToString();
    return text.substr(1, text.size() - 2);
}

// What Verify needs, loaded together so that it holds all of it or nothing: the anchor for the
// signer's chain, the exact common name to expect, and the certificate with the key that decrypts.
struct UpdateTrust {
    Certificate authority;
    std::string signerName;
    Certificate decryption;
};

/// None, with the reason logged, while the installation lacks what it takes to trust a download.
std::optional<UpdateTrust> LoadTrust() {
    TSettingsManager& settings = Settings();
    const std::string authorityFile = settings.Get(kUpdateAuthorityFile);
    const std::string signerName = settings.Get(kUpdateSignerName);
    const std::string key = settings.Get(kUpdateDecryptionKey);
    // The password is not among the required settings; it is passed on as it stands when the
    // container is opened.
    if (authorityFile.empty() || signerName.empty() || key.empty()) {
        SysWatch().Error(TrCommon("No update authority, signer name or update key is configured. Downloads of "
                                  "packages are refused."));
        return std::nullopt;
    }
    try {
        TFileStreamEx file(authorityFile);
        const CertificateList authority = ReadCertificates(file.ReadAll());
        const auto container = FromBase64(key);
        if (!container)
            throw Exception(TrCommon("The update key is damaged."));
        const CertificateList own = ReadCertificates(*container, settings.Get(kUpdateDecryptionPassword));
        // Only the first certificate of each list counts. A container whose first entry has no key
        // is refused even if a later entry has one. The empty() tests must come before front().
        if (authority.empty() || own.empty() || !own.front().Key())
            throw Exception(TrCommon("The update authority or key holds no certificate."));
        return UpdateTrust{authority.front(), signerName, own.front()};
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrCommon("Update trust settings cannot be read: %s"), error.what()));
        return std::nullopt;
    }
}

} // namespace

std::string TPackageDownloader::DefaultLocation(const Guid& guid, const TPackageVersion& version) {
    const std::string base = Settings().Get(kUpdateBaseUrl);
    if (base.empty())
        return {};
    // Nothing is put between base and GUID, so the setting must bring its own final slash. Version
    // 5.1.7 gives a name ending in "-5.01.0007".
    return Format("%s%s-%d.%.2d.%.4d", base, GuidWithoutBraces(guid), version.major, version.minor, version.build);
}

// Returns false only when the server answered with a failure status and quietOnStatus is set. An
// EHttpError is otherwise logged here and rethrown, so callers must not log it again; other
// exceptions leave unlogged, and callers log those.
bool TPackageDownloader::Fetch(const std::string& url, const Path& file, bool quietOnStatus) {
    // Each request has a progress of its own, which ends with it.
    DownloadProgress progress(url);
    HttpOptions options{.userAgent = Format("Velmora Software !QX5/%s", ProductVersion().ToString()),
                        .maxBytes = std::numeric_limits<std::int64_t>::max(),
                        .stop = stop_,
                        .onProgress = [&](std::int64_t current, std::int64_t total) {
                            progress(current, total);
                            // The callback is optional, and calling an empty std::function would
                            // throw.
                            if (onProgress)
                                onProgress(current, total);
                        }};
    TFileStreamEx sink(file, FileMode::Create);
    try {
        HttpDownload(url, sink, options);
        return true;
    } catch (const EHttpError& error) {
        if (quietOnStatus && error.Failure() == HttpFailure::Status) {
            SysWatch().Warning(Format(TrCommon("Unable to download package from \"%s\", trying default URL."), url));
            return false;
        }
        SysWatch().Error(Format(TrCommon("Downloading package from \"%s\" failed: %s"), url,
                                error.Failure() == HttpFailure::Status ? TrCommon("unknown reason") : error.what()));
        throw;
    }
}

std::unique_ptr<TPackage> TPackageDownloader::DownloadPackage(const PackageRequest& request) {
    // Checked before any traffic, so that nothing is fetched that Verify would have to refuse.
    // Verify loads the settings again for its own use.
    if (!LoadTrust())
        return nullptr;
    const WorkFile download;
    try {
        // The default location serves two cases: no URL was given, or the given one answered with
        // a failure status. Other errors, such as a broken connection, throw and end the request
        // without a second try.
        if (request.url.empty() || !Fetch(request.url, download.Get(), true)) {
            const std::string location = DefaultLocation(request.guid, request.minimumVersion);
            if (location.empty()) {
                SysWatch().Error(TrCommon("No update server is configured."));
                return nullptr;
            }
            // Without quietOnStatus the call either succeeds or throws, so its result needs no
            // test.
            Fetch(location, download.Get(), false);
        }
    } catch (const EHttpError&) {
        return nullptr; // logged
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrCommon("Downloading package %s failed: %s"), request.guid.ToString(), error.what()));
        return nullptr;
    }
    // The work file is destroyed only after Verify has returned, so it exists for as long as it is
    // read.
    return Verify(download.Get(), request);
}

std::unique_ptr<TPackage> TPackageDownloader::OpenSignedPackage(const Path& file, const PackageRequest& request) {
    return Verify(file, request);
}

// The signature is the outer layer and the encryption the inner one, so the signer is accepted
// before anything is decrypted. The request supplies only the GUID and lowest version compared at
// the end.
std::unique_ptr<TPackage> TPackageDownloader::Verify(const Path& file, const PackageRequest& request) {
    const auto trust = LoadTrust();
    if (!trust)
        return nullptr;
    const WorkFile signedContent;
    // Certificates embedded in the message may be used here, so an Ok result shows only that the
    // signature fits one of them. Whether that signer is acceptable is settled by the name and
    // chain checks below.
    TMessageVerifier verifier(CertificateList{}, {.useEmbeddedCertificates = true});
    {
        TFileStreamEx input(file);
        TFileStreamEx output(signedContent.Get(), FileMode::Create);
        if (const CmsResult result = verifier.Verify(input, &output); result != CmsResult::Ok) {
            SysWatch().Error(
                Format(TrCommon("Invalid package signature (error code: %d )."), static_cast<int>(result)));
            return nullptr;
        }
    }
    SysWatch().Status(TrCommon("Package signature valid"), 1);

    // What counts is the certificate whose key signed, not whatever else the message carries.
    if (verifier.SignerCertificates().empty()) {
        SysWatch().Error(TrCommon("No certificate found."));
        return nullptr;
    }
    const Certificate& signer = verifier.SignerCertificates().front();
    if (signer.Subject().CommonName() != trust->signerName) {
        SysWatch().Error(TrCommon("Signature certificate wrong name"));
        return nullptr;
    }
    // The configured authority is the sole anchor; certificates from the message serve merely as
    // intermediates.
    const TrustAnchors anchors({trust->authority});
    const CheckedChain chain = anchors.Check(
        signer, {.moment = verifier.SigningTime().value_or(SystemNow()), .intermediates = verifier.Certificates()});
    TValidityReasons faults = chain.Faults();
    // Expiry alone does not refuse a package, so one signed with a since expired certificate can
    // still be opened. Any other fault remains in the set and refuses it.
    faults.Erase(TValidityReason::vrExpired);
    // Asked separately from the faults: the chain must actually contain the configured authority.
    const bool anchored = std::ranges::any_of(
        chain.links, [&](const CheckedChain::Link& link) { return anchors.Contains(link.certificate); });
    if (!anchored || !faults.Empty()) {
        SysWatch().Error(TrCommon("Signature certificate invalid"));
        return nullptr;
    }
    SysWatch().Status(TrCommon("Signature certificate valid"), 1);

    const WorkFile plain;
    {
        TFileStreamEx input(signedContent.Get());
        TFileStreamEx output(plain.Get(), FileMode::Create);
        // The block closes both streams before the plain file is opened again for loading.
        TMessageDecryptor decryptor({trust->decryption});
        if (const CmsResult result = decryptor.Decrypt(input, output); result != CmsResult::Ok) {
            SysWatch().Error(Format(TrCommon("Error decrypting package (error code: %d )."), static_cast<int>(result)));
            return nullptr;
        }
    }
    SysWatch().Status(TrCommon("Package successfully decrypted"), 1);

    std::unique_ptr<TPackage> package;
    try {
        package = TPackage::LoadFromFile(plain.Get(), kinds_);
    } catch (const std::exception& error) {
        SysWatch().Error(
            Format(TrCommon("Error loading downloaded package %s: %s"), request.guid.ToString(), error.what()));
        return nullptr;
    }
    // The lowest version itself is accepted: for 5.01.0007, a package of 5.01.0007 or 5.02.0000
    // passes and 5.01.0006 does not.
    if (package->GUID != request.guid || package->Version < request.minimumVersion) {
        SysWatch().Error(Format(TrCommon("Downloaded package %s version %s is not the requested package %s version "
                                         "%s or later."),
                                package->GUID.ToString(), VersionText(package->Version), request.guid.ToString(),
                                VersionText(request.minimumVersion)));
        return nullptr;
    }
    SysWatch().Status(Format(TrCommon("Package %s successfully loaded."), request.guid.ToString()), 1);
    return package;
}

bool TPackageDownloader::DownloadUpdate(const Path& target) {
    const std::string base = Settings().Get(kUpdateBaseUrl);
    if (base.empty()) {
        SysWatch().Error(TrCommon("No update server is configured."));
        return false;
    }
    // Dereferenced without a test, so the constant must stay a well-formed GUID.
    const Guid product = *Guid::Parse(kProductPackageGuid);
    if (!LoadTrust())
        return false;
    const WorkFile download;
    try {
        Fetch(Format("%s%s-latest", base, GuidWithoutBraces(product)), download.Get(), false);
    } catch (const EHttpError&) {
        return false; // logged
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrCommon("Downloading package %s failed: %s"), product.ToString(), error.what()));
        return false;
    }
    // No lowest version is given, so the check compares with a default-constructed one. The
    // installed version plays no part here.
    auto package = Verify(download.Get(), {.guid = product});
    if (!package)
        return false;
    // Only now does the waiting package give way, and only to a whole file.
    package->SaveToFile(target, PackageFlavour::Portable);
    return true;
}

} // namespace qx5
