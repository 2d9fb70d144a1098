// Decrypting and verifying 1 GiB, each against what `openssl cms -encrypt -stream` takes for the same file.

#include "bench/support/measure.h"
#include "platform/file_stream.h"
#include "platform/pki/certificate_files.h"
#include "security/cms/message_decryptor.h"
#include "security/cms/message_signer.h"
#include "security/cms/message_verifier.h"
#include "support/files.h"
#include "support/shell.h"

using namespace qx5;

namespace {

// Counts blocks of 1 MiB: 1024 × 1,048,576 bytes make the 1 GiB plain file.
constexpr int kMegabytes = 1024;
constexpr int kRuns = 2;

/// The seconds that `operation` takes to turn one file into a new one.
double Time(const Path& from, const Path& to, const std::function<CmsResult(Stream&, Sink&)>& operation) {
    // Starts above any real time, so the first run replaces it and the faster of the runs is
    // returned.
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        // The output is opened with CreateNew, so what an earlier run or an earlier measurement
        // left under that name goes first; removing a missing file is no error.
        std::filesystem::remove(to);
        TFileStreamEx input(from);
        TFileStreamEx output(to, FileMode::CreateNew);
        // Only the operation is timed. Both streams are opened anew for each run, outside the
        // measurement, so every run reads from the start.
        best = std::min(best, bench::Seconds([&] {
                            if (operation(input, output) != CmsResult::Ok)
                                throw Exception("The operation failed");
                        }));
    }
    return best;
}

double TimeOpenssl(const test::TempDir& dir) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        std::filesystem::remove(dir / "message");
        best = std::min(best, bench::Seconds([&] {
                            test::ShellOutput(
                                "openssl cms -encrypt -stream -binary -aes256 -outform DER -in plain -out message cert",
                                dir.Get());
                        }));
    }
    return best;
}

} // namespace

int main() {
    const test::TempDir dir;
    test::ShellOutput("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Bench -keyout key -out cert 2>&1",
                      dir.Get());
    // The key is joined to the certificate because decrypting and signing need the private key.
    const CertificateList identity = ReadCertificates(test::Slurp(dir / "cert") + test::Slurp(dir / "key"));
    TFileStreamEx plain(dir / "plain", FileMode::CreateNew);
    const Bytes block = test::Noise(1024 * 1024);
    for (int i = 0; i < kMegabytes; ++i)
        plain.Write(block);

    // Must come before the decryption, which reads the "message" that the last run leaves behind.
    const double baseline = TimeOpenssl(dir);
    const double decrypt = Time(dir / "message", dir / "out",
                                [&](Stream& in, Sink& out) { return TMessageDecryptor(identity).Decrypt(in, out); });
    // With a baseline of 2 s, the goal of 1.2 allows 2.4 s.
    bench::ReportRatio("decrypt 1 GiB, AES-256", decrypt, baseline, 1.2);

    // Run for its output only, the time being dropped: it replaces the encrypted "message" with a
    // signed one, so it has to follow the decryption.
    Time(dir / "plain", dir / "message", [&](Stream& in, Sink& out) {
        return TMessageSigner(identity.front(), {HashAlgorithm::Sha256}).Sign(in, out);
    });
    const double verify = Time(dir / "message", dir / "out",
                               [&](Stream& in, Sink& out) { return TMessageVerifier(identity).Verify(in, &out); });
    // Verifying is held against the same encryption time, not against a verification by openssl.
    bench::ReportRatio("verify 1 GiB, SHA-256", verify, baseline, 1.2);
    bench::ReportAmount("peak memory", bench::PeakMegabytes(), "MB", 64);
}
