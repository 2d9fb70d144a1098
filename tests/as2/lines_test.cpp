/*
 * Sends files from our client to our own server, so one process plays both partners with one ID
 * and one certificate. A file goes from `outDir` through the post into `inDir`, and its MDN
 * travels back in the reply or through a job of its own. The tests follow it through the folders:
 * `sent` holds a file that waits for its MDN, and a settled one moves to `backup`. Receipts gather
 * in `eerps` and `nerps` and messages in `notes`, which both sides fill.
 */
#include "as2/as2_settings.h"
#include "as2/lines/as2_server_line.h"
#include "as2/support/as2_fixture.h"
#include "jobs/files/sent_folder.h"
#include "platform/file_names.h"
#include "platform/format.h"
#include "security/certdb/cert_reference.h"
#include "security/certdb/cert_usage.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum TCertUsage;

bool HasNote(const std::vector<InternalErrorInfo>& notes, InternalErrors code) {
    return std::ranges::any_of(notes, [&](const InternalErrorInfo& note) { return note.code == code; });
}

// Searches the joined parts, so a text that spans several of them is found too.
bool HasText(const std::vector<InternalErrorInfo>& notes, std::string_view text) {
    return std::ranges::any_of(
        notes, [&](const InternalErrorInfo& note) { return note.parts.Joined().find(text) != std::string::npos; });
}

// Only regular files count, so subfolders such as `Backup` never show up in the result.
std::vector<std::string> Names(const Path& folder) {
    std::vector<std::string> names;
    // The directory iterator would throw for a missing folder; here that simply means no files.
    if (!std::filesystem::exists(folder))
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename());
    // The order of a directory listing is unspecified, and the tests compare whole lists.
    std::ranges::sort(names);
    return names;
}

class AS2Lines : public AS2Test {
protected:
    // Turns on everything that a message can carry, so one send passes through compression,
    // signing and encryption. The mode decides whether the MDN comes in the reply to the post or
    // later on a connection of its own. Tests that need less switch it off again afterwards.
    void Secure(TMDNRequestMode mode) {
        ChangePartner([mode](AS2PartnerDB& partner) {
            partner.SetSignedMsgs(true);
            partner.SetEncryptMsgs(true);
            partner.SetCompression(true);
            partner.SetRequestSignedMDNs(true);
            partner.SetMDNRequestMode(mode);
        });
    }
    const std::string payload = "UNB+UNOA:3+A+B'" + Noise(300'000);
};

TEST_F(AS2Lines, ASignedEncryptedCompressedFileArrivesAndItsSignedMdnSettlesIt) {
    Secure(TMDNRequestMode::mrmSyncronous);
    EXPECT_TRUE(Send("order.edi", payload));

    EXPECT_EQ(Slurp(inDir / "order.edi"), payload);
    // The list must hold this one name, so a temporary file left by the receiver would fail here.
    EXPECT_EQ(Names(inDir), std::vector<std::string>{"order.edi"}) << "no spool file is left behind";
    EXPECT_TRUE(std::filesystem::exists(inDir / "Backup" / "order.edi"));
    EXPECT_EQ(Slurp(outDir / kOriginalFolder / "order.edi"), payload);
    EXPECT_TRUE(std::filesystem::exists(outDir / "backup" / "order.edi"));
    EXPECT_FALSE(std::filesystem::exists(outDir / "sent" / "order.edi")) << "the MDN settled the sent entry";
    ASSERT_EQ(eerps.size(), 1u);
    EXPECT_EQ(eerps[0].fileName, "order.edi");
    EXPECT_TRUE(nerps.empty());
    EXPECT_TRUE(HasNote(notes, InternalErrors::AS2FileSignatureValid));
    EXPECT_TRUE(HasNote(notes, InternalErrors::AS2MICValid));
    EXPECT_TRUE(HasNote(notes, InternalErrors::xERPSigIsValid));
    EXPECT_TRUE(HasText(notes, "Receipt signed with SHA-256 using certificate"));
    EXPECT_EQ(lastJob->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsSendSuccess);
    ASSERT_FALSE(postProcessed.empty());
    // Sending and receiving both report here, and a report may be empty, so the list is searched
    // and checked before its first entry is read.
    const bool received = std::ranges::any_of(
        postProcessed, [](const TFileInfoList& files) { return !files.empty() && files[0].name == "order.edi"; });
    EXPECT_TRUE(received) << "post-processing reports the final name";
    EXPECT_EQ(edi->files, std::vector<Path>{inDir / "order.edi"});
}

TEST_F(AS2Lines, ASecondFileOfTheSameNameGetsTheNextFreeName) {
    EXPECT_TRUE(Send("a.txt", "first"));
    EXPECT_TRUE(Send("a.txt", "second"));
    const std::vector<std::string> names = Names(inDir);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Slurp(inDir / "a.txt"), "first");
    // The names are sorted, so this relies on the new name sorting after `a.txt`.
    EXPECT_EQ(Slurp(inDir / names[1]), "second");
    EXPECT_TRUE(HasNote(notes, InternalErrors::ieLocalFileRenamed));
}

TEST_F(AS2Lines, AnMdnWhoseSignatureFailsAcknowledgesNothing) {
    Secure(TMDNRequestMode::mrmSyncronous);
    // The partner's MDNs must come from another certificate than the one that signs ours.
    const Identity other = pki.SelfSigned({.name = "Other", .rsa = true});
    CertDB().AddCertificate(other.cert.WithoutKey(), TCertDBStore::csPartner);
    // Our own certificate stays in place for TLS, encryption and file signing, so the message
    // itself gets through. Only the MDN is expected from the other certificate, while our server
    // signs it with its own, so exactly that check fails.
    CertDB().SetPartnerCertItem(
        cert_item::kAs2, keyCode,
        {.refs = {
             TCertReference::CreateFromCert(own.cert.WithoutKey(), TCertDBStore::csPartner,
                                            {cuOFTP2_TLS, cuOFTP2_FileEncrytion, cuOFTP2_FileSigning}),
             TCertReference::CreateFromCert(other.cert.WithoutKey(), TCertDBStore::csPartner, {cuAS2_MDNSigning})}});
    EXPECT_TRUE(Send("order.edi", payload)) << "the post succeeded";
    // Neither a success nor an error may be booked: a receipt that cannot be verified proves
    // nothing about the file, which therefore goes on waiting.
    EXPECT_TRUE(eerps.empty());
    EXPECT_TRUE(nerps.empty());
    EXPECT_TRUE(HasNote(notes, InternalErrors::xERPSigNotVerified));
    EXPECT_EQ(lastJob->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsEERPOutstanding);
    EXPECT_TRUE(std::filesystem::exists(outDir / "sent" / "order.edi")) << "the file waits in sent";
}

TEST_F(AS2Lines, AnUnsignedMdnThatWasNotAskedSignedSettlesASignedMessageWithoutAMicWarning) {
    Secure(TMDNRequestMode::mrmSyncronous);
    // Must follow `Secure`, which asks for signed MDNs.
    ChangePartner([](AS2PartnerDB& partner) { partner.SetRequestSignedMDNs(false); });
    EXPECT_TRUE(Send("order.edi", payload));
    ASSERT_EQ(eerps.size(), 1u);
    EXPECT_TRUE(HasNote(notes, InternalErrors::AS2FileSignatureValid));
    EXPECT_FALSE(HasNote(notes, InternalErrors::AS2MICError)) << "an unsigned MDN carries no MIC";
    EXPECT_FALSE(HasText(notes, "Required MIC missing"));
    EXPECT_EQ(lastJob->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsSendSuccess);
}

TEST_F(AS2Lines, ARefusedPostLeavesNoFileAndWithdrawsItsSentEntry) {
    ChangePartner([](AS2PartnerDB& partner) { partner.SetMDNRequestMode(TMDNRequestMode::mrmAsynchronous); });
    // The partner record still addresses the old ID, so the server, which reads this setting,
    // finds a message that is not for it.
    Settings().Set(kAS2OwnId, std::string("SOMEBODY ELSE"));
    EXPECT_FALSE(Send("order.edi", payload));
    EXPECT_TRUE(Names(inDir).empty());
    EXPECT_TRUE(HasText(notes, "Wrong AS2 receiver ID"));
    EXPECT_TRUE(std::filesystem::exists(outDir / "order.edi")) << "the file stays to be sent again";
    // The entry in `sent` has to go when the post fails, or the file would wait for an MDN that
    // never comes.
    EXPECT_FALSE(std::filesystem::exists(outDir / "sent" / "order.edi"));
}

TEST_F(AS2Lines, AnAsynchronousMdnIsDeliveredByAJobAndClosesTheSentEntry) {
    Secure(TMDNRequestMode::mrmAsynchronous);
    // The address the receiver is told to send its MDN to, here our own server again.
    Settings().Set(kAS2MdnUrl, Url());
    EXPECT_TRUE(Send("order.edi", payload));
    EXPECT_TRUE(eerps.empty());
    EXPECT_EQ(lastJob->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsEERPOutstanding);
    EXPECT_TRUE(std::filesystem::exists(outDir / "sent" / "order.edi"));
    // The receiving side has only stored its MDN as a file so far; nothing is delivered until a
    // job posts it.
    const std::vector<std::string> stored = Names(outDir / kMDNFolder);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_THAT(stored[0], testing::MatchesRegex("[0-9]{18}@.+")) << "named by the Message-ID without its brackets";

    // Delivers the stored MDN by hand. It arrives at the same server, which finds the waiting
    // entry by the original Message-ID, books the receipt and moves the file from `sent` to
    // `backup`.
    JobPtr mdnJob = TOdetJob::CreateMDNJob(keyCode, Url());
    mdnJob->GetFileList().destPath = outDir / kMDNFolder;
    mdnJob->GetFileList().AddFile(outDir / kMDNFolder / stored[0]);
    EXPECT_TRUE(Run(mdnJob, 2));
    ASSERT_EQ(eerps.size(), 1u);
    EXPECT_EQ(eerps[0].fileName, "order.edi");
    EXPECT_FALSE(std::filesystem::exists(outDir / "sent" / "order.edi"));
    EXPECT_TRUE(std::filesystem::exists(outDir / "backup" / "order.edi"));
    EXPECT_TRUE(Names(outDir / kMDNFolder).empty()) << "a delivered MDN is deleted";
    EXPECT_TRUE(HasNote(notes, InternalErrors::AS2MICValid));
}

TEST_F(AS2Lines, AnUnsignedAsynchronousMdnDoesNotSettleAFileWhoseMdnWasAskedSigned) {
    Secure(TMDNRequestMode::mrmAsynchronous);
    Settings().Set(kAS2MdnUrl, Url());
    EXPECT_TRUE(Send("order.edi", payload));
    // Our own signed MDN stays undelivered in this folder; only its name is used, to learn the
    // Message-ID.
    const std::vector<std::string> stored = Names(outDir / kMDNFolder);
    ASSERT_EQ(stored.size(), 1u);
    const TempDir work;
    // A well-formed, positive MDN for the right message. The missing signature is the only reason
    // not to accept it.
    Spit(work / "mdn.body",
         "--bb\r\nContent-Type: message/disposition-notification\r\n\r\nOriginal-Message-ID: <" + stored[0] +
             ">\r\nDisposition: automatic-action/MDN-sent-automatically; processed\r\n\r\n--bb--\r\n");
    // Taken before the request, so that `AwaitLines` can wait for the one line the request adds to
    // this count.
    const int before = manager.ReleaseEnded(*handler);
    // `Format` turns `%%` into a single percent sign, so curl sees `%{http_code}` and prints only
    // the status. The option `-k` accepts the server's self-made certificate.
    const std::string status =
        ShellOutput(Format("curl -sk -o /dev/null -w %%{http_code} --data-binary @mdn.body -H 'AS2-From: \"%s\"' "
                           "-H 'AS2-To: \"%s\"' -H 'Message-ID: <mdn@partner>' "
                           "-H 'Content-Type: multipart/report; report-type=disposition-notification; boundary=bb' %s",
                           kOwnId, kOwnId, Url()),
                    work.Get());
    AwaitLines(before + 1);
    // The transfer of the MDN succeeds; that it settles nothing shows only in the notes and in the
    // file that still waits.
    EXPECT_EQ(status, "200");
    EXPECT_TRUE(eerps.empty());
    EXPECT_TRUE(HasText(notes, "Signed MDN was requested but the received MDN was not singed."));
    EXPECT_TRUE(std::filesystem::exists(outDir / "sent" / "order.edi")) << "the file still waits for its MDN";
}

// One message carries one file, so a job with two is refused as a whole, while a job with none has
// nothing to do and counts as done.
TEST_F(AS2Lines, TwoFilesInOneJobAreRefusedAndAnEmptyJobSucceeds) {
    Spit(outDir / "a", "a");
    Spit(outDir / "b", "b");
    JobPtr job = TOdetJob::Create(keyCode, nullptr, Now());
    job->GetFileList().AddFile(outDir / "a");
    job->GetFileList().AddFile(outDir / "b");
    EXPECT_FALSE(Run(job, 1));
    EXPECT_TRUE(Run(TOdetJob::Create(keyCode, nullptr, Now()), 1));
}

TEST_F(AS2Lines, CiphersAndDigestsThatOpensslLacksFailTheSendClearly) {
    ChangePartner([](AS2PartnerDB& partner) {
        partner.SetEncryptMsgs(true);
        partner.SetEncryptionAlgorithm(28696); // Twofish
    });
    EXPECT_FALSE(Send("a.txt", "x", 1));
    // The note has to name the cipher, so that the user learns which setting to change.
    EXPECT_TRUE(HasText(notes, "Twofish 256"));
    ChangePartner([](AS2PartnerDB& partner) {
        // Encryption goes off again, or the send would still fail on the cipher and never show the
        // digest's error.
        partner.SetEncryptMsgs(false);
        partner.SetSignedMsgs(true);
        partner.SetSigAlgMsg(17); // BLAKE2b-512
    });
    EXPECT_FALSE(Send("b.txt", "x", 1));
    EXPECT_TRUE(HasText(notes, "BLAKE2b-512"));
    // Both sends fail on our side, before anything reaches the receiver.
    EXPECT_TRUE(Names(inDir).empty());
}

TEST_F(AS2Lines, GetAnswersWithTheGreetingAndOtherPathsWithNotFound) {
    const std::string base =
        Format("curl -sk -o /dev/null -w %%{http_code} https://%s:%d", LoopbackAddress(), handler->GetListenPort());
    const int before = manager.ReleaseEnded(*handler);
    EXPECT_EQ(ShellOutput(base + "/"), "200");
    EXPECT_EQ(ShellOutput(base + "/other"), "404");
    // Each curl call opens a connection of its own, so two more lines have to end before the
    // fixture is torn down.
    AwaitLines(before + 2);
}

} // namespace
} // namespace qx5::test
