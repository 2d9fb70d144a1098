// AS2 end to end over loopback TLS, client line to server line: 1 GiB signed and encrypted in bounded memory, and 200
// small messages against what posting them with curl takes.

#include "as2/support/as2_fixture.h"
#include "bench/support/measure.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "support/shell.h"

using namespace qx5;

namespace {

constexpr int kMegabytes = 1024;
constexpr int kSmallJobs = 200;

class Loopback : public test::AS2Test {
public:
    void TestBody() override {}

    void Secure() {
        ChangePartner([](AS2PartnerDB& partner) {
            partner.SetSignedMsgs(true);
            partner.SetEncryptMsgs(true);
            partner.SetMDNRequestMode(TMDNRequestMode::mrmSyncronous);
        });
    }

    double Big() {
        TFileStreamEx file(outDir / "big", FileMode::CreateNew);
        const Bytes block = test::Noise(1024 * 1024);
        for (int i = 0; i < kMegabytes; ++i)
            file.Write(block);
        file.Sync();
        double seconds = 0;
        bool sent = false;
        seconds = bench::Seconds([&] { sent = SendFile("big"); });
        if (!sent || std::filesystem::file_size(inDir / "big") != std::uintmax_t{kMegabytes} << 20)
            throw Exception("The big file did not arrive");
        return seconds;
    }

    double Small() {
        return bench::Seconds([&] {
            for (int i = 0; i < kSmallJobs; ++i) {
                if (!Send(Format("small%d", i), "UNB+UNOA:3+A+B'UNZ+1+1'"))
                    throw Exception("A small file did not arrive");
            }
        });
    }

    /// The same number of posts of one such message by curl, one process each, as a partner's script would do.
    double Curl() {
        const test::TempDir work;
        test::Spit(work / "message", "UNB+UNOA:3+A+B'UNZ+1+1'");
        ChangePartner([](AS2PartnerDB& partner) { partner.SetMDNRequestMode(TMDNRequestMode::mrmNone); });
        const std::string command =
            Format("curl -sk -o /dev/null --data-binary @message -H 'AS2-From: \"%s\"' -H 'AS2-To: \"%s\"' "
                   "-H 'Message-ID: <x@y>' -H 'Content-Type: application/edifact' https://%s:%d/as2",
                   kOwnId, kOwnId, test::LoopbackAddress(), handler->GetListenPort());
        return bench::Seconds([&] {
            for (int i = 0; i < kSmallJobs; ++i) {
                const int before = manager.ReleaseEnded(*handler);
                test::ShellOutput(command, work.Get());
                AwaitLines(before + 1);
            }
        });
    }
};

} // namespace

int main() {
    Loopback loopback;
    loopback.Secure();
    const double big = loopback.Big();
    bench::ReportAmount("1 GiB signed and encrypted, seconds", big, "s", 120);
    bench::ReportAmount("peak memory", bench::PeakMegabytes(), "MB", 100);
    const double small = loopback.Small();
    const double curl = loopback.Curl();
    bench::ReportRatio("200 small jobs", small, curl, 10);
}
