/*
 * Runs the package downloader against a real HTTP server on the loopback address, with keys and
 * certificates that the openssl command line makes for the fixture. A test builds a package,
 * encrypts it for the installation, signs it, hands the bytes to the server and points the
 * settings at that server before it asks for the download. The server has to exist before the
 * settings are made, because its port is known only then. Two further tests feed byte counts
 * straight into the progress object and compare the messages that a hook or a log recorder
 * collected.
 */
#include "common/support/core_fixture.h"
#include "common/support/log_recorder.h"
#include "packages/download_progress.h"
#include "packages/file_elements.h"
#include "packages/package_download.h"
#include "packages/package_manager.h"
#include "packages/register.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/net/http_server.h"
#include "support/shell.h"

#include <limits>
#include <map>
#include <thread>

namespace qx5 {
namespace {

/// Serves files by their path below "/updates/", and 404 for anything else, until it is destroyed.
class UpdateServer {
public:
    // Port 0 lets the system pick a free port, so tests can run side by side.
    explicit UpdateServer(std::map<std::string, std::string> files)
        : files_(std::move(files)), listener_(test::LoopbackAddress(), 0) {
        // The thread starts in the body, when the map and the listener are already built. Nothing
        // changes the map after that, so the thread reads it without a lock.
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // The wait is short so that a stop request is noticed within about 50 ms even if
                // no client connects.
                FileDescriptor socket = listener_.Accept(std::chrono::milliseconds(50));
                if (!socket)
                    continue;
                HttpServerConnection connection(std::move(socket), nullptr);
                // An exception that left the thread function would end the whole test program. A
                // broken connection therefore ends only itself, and the loop goes on to accept the
                // next one.
                try {
                    while (const auto head = connection.ReadHead()) {
                        // The key is the whole request target with its leading slash, so an entry
                        // such as "/own/good" is served just like one below "/updates/".
                        const auto found = files_.find(head->target);
                        connection.Answer(found == files_.end() ? HttpAnswer{.status = 404, .body = "no"}
                                                                : HttpAnswer{.body = found->second});
                    }
                } catch (const std::exception&) {
                }
                connection.Close();
            }
        });
    }

    std::string Base() const { return Format("http://%s:%d/updates/", test::LoopbackAddress(), listener_.Port()); }

private:
    std::map<std::string, std::string> files_;
    HttpListener listener_;
    // Declared last so that it is destroyed first: its destructor requests the stop and joins
    // while the map and the listener that the thread uses still exist.
    std::jthread thread_;
};

class PackageDownloadTest : public test::CoreTest {
protected:
    PackageDownloadTest() {
        RegisterPackages(GetServices());
        // An authority with one signer, a stranger who signs under the same name, and the installation's own key.
        Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj /CN=Authority -days 30 "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
        // The signer's certificate is issued by the authority made above, so the order of these
        // commands matters.
        Run("openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj '/CN=QX5 Updates'");
        Run("openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 30");
        // Self-signed with the signer's exact subject. A check of the name alone would accept it;
        // only the chain to the authority tells the two apart.
        Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.pem "
            "-subj '/CN=QX5 Updates' -days 30");
        // The certificate is what packages are encrypted for; the PKCS #12 file with the private
        // key is what the downloader gets for decrypting them.
        Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout own.key -out own.pem -subj /CN=Installation -days 30");
        Run("openssl pkcs12 -export -in own.pem -inkey own.key -out own.p12 -passout pass:secret");
    }

    // The assertion leaves only this function, not its caller. When it fails in the fixture's
    // constructor, googletest skips the test body.
    void Run(const std::string& command) {
        ASSERT_EQ(test::Shell(command + " 2>/dev/null", Root()).exitCode, 0) << command;
    }

    // Expects a base address that ends in a slash, as the server's Base() gives it.
    void Configure(const std::string& base) {
        TSettingsManager& settings = Settings();
        settings.Set(kUpdateBaseUrl, base);
        settings.Set(kUpdateSignerName, "QX5 Updates");
        settings.Set(kUpdateAuthorityFile, (Root() / "ca.pem").string());
        TFileStreamEx key(Root() / "own.p12");
        // The key file is binary and the setting is text, hence the base64.
        settings.Set(kUpdateDecryptionKey, ToBase64(key.ReadAll()));
        settings.Set(kUpdateDecryptionPassword, "secret");
    }

    /// A package document, encrypted for the installation and signed by `signer` (none: not signed).
    std::string Signed(const Guid& guid, TPackageVersion version, const std::string& signer) {
        TPackage package;
        package.GUID = guid;
        package.Name = "Update";
        package.Version = version;
        auto file = std::make_unique<TPEFile>();
        file->GetFieldByName("Destfile")->SetString((Root() / "installed.txt").string());
        file->GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>("new content"));
        EXPECT_TRUE(file->PrepareSave());
        package.AddElement(std::move(file));
        package.SaveToFile(Root() / "plain.qx5pack", PackageFlavour::Portable);
        // Encryption comes first and the signature goes around the encrypted bytes, so a signature
        // can be checked before anything is decrypted.
        Run("openssl cms -encrypt -binary -aes256 -outform DER -in plain.qx5pack -out enc.der own.pem");
        if (!signer.empty())
            Run(Format("openssl cms -sign -binary -nodetach -outform DER -in enc.der -signer %s.pem -inkey %s.key "
                       "-out signed.der",
                       signer, signer));
        // The file names are the same for each call and the next call overwrites them, so the
        // bytes are read back here.
        TFileStreamEx result(Root() / (signer.empty() ? "enc.der" : "signed.der"));
        return result.ReadAll();
    }

    // Cuts off the first and the last character of the GUID's text, which are its braces, because
    // the server's file names go without them.
    static std::string Name(const Guid& guid, const char* suffix) {
        const std::string text = guid.ToString();
        return "/updates/" + text.substr(1, text.size() - 2) + suffix;
    }

    const Guid guid_ = *Guid::Parse("{0A1B2C3D-0000-4000-8000-0000000000AA}");
    const Guid other_ = *Guid::Parse("{0A1B2C3D-0000-4000-8000-0000000000BB}");
};

TEST_F(PackageDownloadTest, WithoutAnAuthorityNothingIsFetched) {
    TPackageDownloader downloader(PackageManager().Kinds());
    // Configure was not called, so no authority is set. A nullptr alone could also mean a failed
    // connection; the log text below shows that it was a refusal.
    EXPECT_EQ(downloader.DownloadPackage({.guid = guid_, .url = "http://127.0.0.1:9/x"}), nullptr);
    EXPECT_TRUE(Log().Contains("Downloads of packages are refused."));
}

TEST_F(PackageDownloadTest, OnlyTheRequestedPackageFromTheAuthoritysSignerLoads) {
    const std::string good = Signed(guid_, {1, 2, 3}, "signer");
    const std::string wrongGuid = Signed(other_, {1, 2, 3}, "signer");
    const std::string stranger = Signed(guid_, {1, 2, 3}, "stranger");
    const std::string unsigned_ = Signed(guid_, {1, 2, 3}, "");
    // The default name writes the version with two digits for the minor and four for the build
    // number: 1.2.3 becomes "-1.02.0003". The other entries lie outside "/updates/" and are
    // reached only by an explicit address.
    const UpdateServer server({{Name(guid_, "-1.02.0003"), good},
                               {"/own/good", good},
                               {"/own/guid", wrongGuid},
                               {"/own/stranger", stranger},
                               {"/own/unsigned", unsigned_}});
    Configure(server.Base());
    TPackageDownloader downloader(PackageManager().Kinds());
    const std::string own = server.Base().substr(0, server.Base().size() - std::string("updates/").size()) + "own/";

    const auto loaded = downloader.DownloadPackage({.guid = guid_, .minimumVersion = {1, 2, 0}, .url = own + "good"});
    ASSERT_NE(loaded, nullptr) << testing::PrintToString(Log().Errors());
    EXPECT_EQ(loaded->Version, (TPackageVersion{1, 2, 3}));

    // A 404 at the package's own address falls back to the server's location for it.
    EXPECT_NE(downloader.DownloadPackage({.guid = guid_, .minimumVersion = {1, 2, 3}, .url = own + "gone"}), nullptr);
    // Proves that the success above came by way of the fallback and not from the package's own
    // address.
    EXPECT_TRUE(Log().Contains("trying default URL"));

    // Each case has its own error text, so a package that is refused for the wrong reason fails
    // the test.
    const std::pair<const char*, const char*> refused[] = {
        {"guid", "is not the requested package"},
        {"stranger", "Signature certificate invalid"},
        {"unsigned", "Invalid package signature"},
    };
    for (const auto& [path, error] : refused) {
        EXPECT_EQ(downloader.DownloadPackage({.guid = guid_, .url = own + path}), nullptr) << path;
        EXPECT_TRUE(Log().Contains(error)) << path;
    }
    // This package was accepted above; only the minimum of 2.0.0 against its version 1.2.3 turns
    // it away now.
    EXPECT_EQ(downloader.DownloadPackage({.guid = guid_, .minimumVersion = {2, 0, 0}, .url = own + "good"}), nullptr);
    // Downloading, even with success, must not run the package's elements.
    EXPECT_FALSE(FileExists(Root() / "installed.txt"));

    // The verified package is stored, and installs.
    PackageManager().ImportPackage(*loaded, false);
    ASSERT_TRUE(PackageManager().InstallPackage(guid_, true, false));
    TFileStreamEx installed(Root() / "installed.txt");
    EXPECT_EQ(installed.ReadAll(), "new content");
}

/// What the operation log's progress hook hears.
struct ProgressSeen {
    // Declared before the subscription, whose callback writes into it. The callback also holds
    // this object's address, so the object must stay where it was built.
    std::vector<std::pair<TSWMessageType, std::int64_t>> steps;
    Subscription hook = SysWatch().RegisterHookProc(
        "*", {TSWMessageType::smtProgressInit, TSWMessageType::smtProgressTo, TSWMessageType::smtProgressMax},
        [this](const TSWMessageData& message) {
            // A message without a 64-bit number is recorded with 0.
            const auto* value = std::get_if<std::int64_t>(&message.extraData);
            steps.emplace_back(message.messageType, value ? *value : 0);
        });
};

TEST_F(PackageDownloadTest, ADownloadShowsItsProgressInTheWindowsOperationAndItsSizeInTheLog) {
    const std::string good = Signed(guid_, {1, 2, 3}, "signer");
    const UpdateServer server(std::map<std::string, std::string>{{"/own/good", good}});
    Configure(server.Base());
    ProgressSeen seen;
    TPackageDownloader downloader(PackageManager().Kinds());
    const std::string url = server.Base().substr(0, server.Base().size() - std::string("updates/").size()) + "own/good";
    ASSERT_NE(downloader.DownloadPackage({.guid = guid_, .url = url}), nullptr)
        << testing::PrintToString(Log().Errors());
    // Guards the access to the last but one element below.
    ASSERT_GE(seen.steps.size(), 3u);
    // The size that counts is that of the encrypted and signed bytes on the wire, not that of the
    // file inside.
    const auto size = static_cast<std::int64_t>(good.size());
    EXPECT_EQ(seen.steps.front(), std::pair(TSWMessageType::smtProgressInit, size));
    EXPECT_EQ(seen.steps[seen.steps.size() - 2], std::pair(TSWMessageType::smtProgressTo, size));
    EXPECT_EQ(seen.steps.back().first, TSWMessageType::smtProgressMax);
    EXPECT_TRUE(Log().Contains(Format("%d bytes.", size)));
    EXPECT_TRUE(Log().Contains(Format("%d of %d bytes received.", size, size)));
}

TEST(DownloadProgressTest, SizesBeyondTheLogsRangeAreScaledAndThePositionIsToldByHundredths) {
    test::CoreServices core;
    ProgressSeen seen;
    const std::int64_t total = 5'000'000'000;
    {
        DownloadProgress progress("https://example.com/big");
        // No bar may be opened for this call: the first message checked below must already carry
        // the scaled size.
        progress(0, 0); // the size is not known yet
        // Makes 5001 calls, from 0 to 5000 million bytes in steps of one million.
        for (std::int64_t received = 0; received <= total; received += 1'000'000)
            progress(received, total);
    }
    ASSERT_FALSE(seen.steps.empty());
    const auto [kind, steps] = seen.steps.front();
    EXPECT_EQ(kind, TSWMessageType::smtProgressInit);
    EXPECT_LE(steps, std::numeric_limits<std::int32_t>::max());
    // The scale may not be coarser than needed. Halving 5,000,000,000 still exceeds the 32-bit
    // limit of 2,147,483,647, while a third, about 1,666,666,666, fits and lies above half the
    // limit.
    EXPECT_GT(steps, std::numeric_limits<std::int32_t>::max() / 2);
    // One start, the positions 0 to 100 and one end make 103 messages, which leaves one to spare.
    EXPECT_LE(seen.steps.size(), 104u) << "not one message for each piece";
    // Scaling must not leave the bar short: the last position equals the announced number of
    // steps.
    EXPECT_EQ(seen.steps[seen.steps.size() - 2], std::pair(TSWMessageType::smtProgressTo, steps));
    EXPECT_EQ(seen.steps.back().first, TSWMessageType::smtProgressMax);
}

TEST(DownloadProgressTest, WithoutASizeTheScreensAreToldTheBytesSoFarAtEachDoubling) {
    test::CoreServices core;
    ProgressSeen seen;
    const test::LogRecorder log;
    {
        DownloadProgress progress("https://example.com/chunked");
        // Pieces of 64 KiB up to 5 MiB pass 1, 2 and 4 MiB. The next doubling, 8 MiB, is never
        // reached, so the closing line is the one that reports 5242880 bytes.
        for (std::int64_t received = 0; received <= 5 * 1024 * 1024; received += 64 * 1024)
            progress(received, 0);
    }
    EXPECT_TRUE(seen.steps.empty()) << "a bar needs a size";
    std::vector<std::pair<std::string, bool>> told;
    for (const TSWMessageData& message : log.Messages())
        if (message.messageType == TSWMessageType::smtStatus)
            told.emplace_back(message.msgText, message.screenOnly);
    const std::string url = "\"https://example.com/chunked\"";
    EXPECT_EQ(told,
              (std::vector<std::pair<std::string, bool>>{{"Downloading " + url + ": the server gives no size.", false},
                                                         {"Download of " + url + ": 1048576 bytes so far.", true},
                                                         {"Download of " + url + ": 2097152 bytes so far.", true},
                                                         {"Download of " + url + ": 4194304 bytes so far.", true},
                                                         {"Download of " + url + ": 5242880 bytes received.", false}}));
}

TEST_F(PackageDownloadTest, AFailedUpdateDownloadLeavesTheWaitingPackage) {
    const Guid product = *Guid::Parse(kProductPackageGuid);
    std::map<std::string, std::string> files;
    // The signature is good and the address is the product's, but the package inside bears another
    // GUID, so the download fails only after all its bytes have arrived.
    files[Name(product, "-latest")] = Signed(other_, {9, 0, 0}, "signer");
    const UpdateServer server(files);
    Configure(server.Base());
    const Path waiting = PutFile("$DATA$\\update.qx5pack", "waiting");
    TPackageDownloader downloader(PackageManager().Kinds());
    EXPECT_FALSE(downloader.DownloadUpdate(waiting));
    // The old content shows that the waiting file is not touched before the new package has been
    // accepted.
    TFileStreamEx kept(waiting);
    EXPECT_EQ(kept.ReadAll(), "waiting");
}

} // namespace
} // namespace qx5
