// Rule mails: 1,000 queued at once against the same 1,000 mails sent by Python's smtplib with the same login, one
// connection each, to the same server; and the mailer's memory while it sends a rule mail with a 1 GiB attachment.

#include "bench/support/measure.h"
#include "common/support/core_fixture.h"
#include "email/mailer.h"
#include "email/support/smtp_server.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "support/files.h"
#include "support/shell.h"
#include "support/wait.h"

#include <cstdio>
#include <filesystem>

using namespace qx5;

namespace {

constexpr int kMails = 1000;
// The mail server's limit is set to twice this, 2048, which leaves room for the attachment even
// after Base64 has made about 1365 of its 1024.
constexpr int kAttachmentMegabytes = 1024;

// Both senders use the one server and login set up here, and the same attachment, so their times
// can be compared.
class Bench : public test::CoreServices {
public:
    // `server_` is built from the base class's Root() before the body runs, so its port is already
    // known when the settings are filled in.
    Bench() : server_(Root(), "plain") {
        TMailServer local{.typ = TMailServerType::msIntern,
                          .host = test::LoopbackAddress(),
                          .loginRequired = true,
                          .maxFileSize = 2 * kAttachmentMegabytes,
                          .port = server_.Port(),
                          .sender = "edi@example.com",
                          .userID = "edi"};
        local.SetPassword("pw-4711");
        saver_.SetMailServer(local);
        // The rule's key code "P1" is the one that Job() gives its mails. Theirs() writes out by
        // hand the text that the placeholders stand for, so a change to the subject or body here
        // belongs there too.
        TMailRule rule{.attachFiles = true,
                       .body = {"Neue Dateien von %PARTNER%:", "%FILENAMES%"},
                       .eventType = TEventType::etFilesReceived,
                       .subject = "Eingang von %PARTNER%",
                       .adrKeyCodes = {"P1"}};
        rule.AddRecipient(saver_.AddReceiver("Anna", "anna@example.com", TMailServerType::msIntern));
        saver_.ReplaceRules({rule});
        test::Spit(Root() / "in" / "order.edi", std::string(2000, 'x'));
    }

    // Mails of earlier runs stay in the folder and are counted again, so a caller must take the
    // count before it sends and wait for the difference. With 1,000 there already, the next run
    // waits for 2,000.
    int Arrived() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Root() / "smtp"))
            count += entry.path().extension() == ".eml";
        return count;
    }

    double Ours() {
        const int before = Arrived();
        // The mailer is made before the clock starts. The time then runs from the first Add()
        // until the last mail is in the server's folder, not just until all are queued.
        TMailer mailer(saver_);
        return bench::Seconds([&] {
            for (int i = 0; i < kMails; ++i)
                mailer.Add(Job("order.edi"));
            if (!test::WaitUntil([&] { return Arrived() == before + kMails; }, std::chrono::minutes(10)))
                throw Exception("Not every mail arrived");
        });
    }

    double Theirs() {
        // The doubled backslashes leave \r\n as escapes for Python to read; single ones would
        // break its string literal across lines. The script takes its arguments in the order host,
        // port, count, attachment, which the command below must keep.
        const Path script =
            test::Spit(Root() / "send.py", "import smtplib, sys\n"
                                           "from email.message import EmailMessage\n"
                                           "host, port, count, attachment = sys.argv[1], int(sys.argv[2]), "
                                           "int(sys.argv[3]), open(sys.argv[4], 'rb').read()\n"
                                           "for i in range(count):\n"
                                           "    m = EmailMessage()\n"
                                           "    m['From'] = '!QX5 <edi@example.com>'; m['To'] = 'anna@example.com'\n"
                                           "    m['Subject'] = 'Eingang von Müller GmbH'\n"
                                           "    m.set_content('Neue Dateien von Müller GmbH:\\r\\norder.edi\\r\\n')\n"
                                           "    m.add_attachment(attachment, maintype='application', "
                                           "subtype='octet-stream', filename='order.edi')\n"
                                           "    with smtplib.SMTP(host, port) as s:\n"
                                           "        s.login('edi', 'pw-4711'); s.send_message(m)\n");
        const int before = Arrived();
        // This time includes one start of Python and one reading of the attachment, spread over
        // all the mails. It ends on the same condition as Ours().
        return bench::Seconds([&] {
            test::ShellOutput(Format("/usr/bin/python3 %s %s %d %d %s", test::ShellQuote(script.string()),
                                     test::LoopbackAddress(), server_.Port(), kMails,
                                     test::ShellQuote((Root() / "in" / "order.edi").string())));
            if (!test::WaitUntil([&] { return Arrived() == before + kMails; }, std::chrono::minutes(10)))
                throw Exception("Not every mail of smtplib arrived");
        });
    }

    /// The growth of this process's peak memory while one mail with a 1 GiB attachment goes out, to a server that
    /// keeps only its size; and that size.
    std::pair<double, std::string> BigAttachment() {
        {
            // One block of 1 MiB is written 1024 times, so making the file doesn't itself raise
            // this process's peak by its size. The inner scope closes the stream before the mailer
            // needs the file.
            TFileStreamEx out(Root() / "in" / "big.dat", FileMode::Create);
            const Bytes block = test::Noise(1024 * 1024);
            for (int i = 0; i < kAttachmentMegabytes; ++i)
                out.Write(block);
        }
        ForceDirectories(Root() / "sink");
        test::SmtpServer sink(Root() / "sink", "sink");
        // The changed settings stay in `saver_` after this method, while the sink they point to
        // ends with it. No rule mail can be measured afterwards without setting the server again.
        TMailServer local = saver_.GetMailServer(TMailServerType::msIntern);
        local.port = sink.Port();
        local.loginRequired = false;
        saver_.SetMailServer(local);
        // Taken after the file is written, so that only the sending counts. A peak never falls: if
        // it stood at 60 MB and sending needs 75 MB in all, the growth is 15 MB.
        const double before = bench::PeakMegabytes();
        TMailer mailer(saver_);
        mailer.Add(Job("big.dat"));
        if (!test::WaitUntil([&] { return !sink.Mails().empty(); }, std::chrono::minutes(10)))
            throw Exception("The large mail did not arrive");
        return {bench::PeakMegabytes() - before, sink.Mails().front()};
    }

private:
    // A mailer takes ownership of its job, so every mail needs a new one. `file` is a bare name
    // below "in".
    std::unique_ptr<TMailJob> Job(const std::string& file) const {
        auto job = std::make_unique<TMailJob>();
        job->files = {{file, 0}};
        job->fileDir = (Root() / "in").native();
        job->keyCode = "P1";
        job->partner = "Müller GmbH";
        return job;
    }

    test::SmtpServer server_;
    TMailSaver saver_;
};

} // namespace

int main() {
    Bench bench;
    const double theirs = bench.Theirs();
    // Each side is timed once, one after the other, so their mails never compete for the server.
    // With 3 s here against 2 s for smtplib the ratio is 1.5, within the goal of 2.
    const double ours = bench.Ours();
    bench::ReportRatio("1,000 rule mails against smtplib", ours, theirs, 2.0);
    // This comes last because it redirects the mail server setting and may raise the peak for
    // good.
    const auto [growth, received] = bench.BigAttachment();
    std::printf("the server received %s", received.c_str());
    bench::ReportAmount("peak memory growth with a 1 GiB attachment", growth, "MB", 100);
    bench::ReportAmount("peak memory of the whole run", bench::PeakMegabytes(), "MB", 200);
    return 0;
}
