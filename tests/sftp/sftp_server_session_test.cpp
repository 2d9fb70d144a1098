/*
 * Feeds an SFTP server session with hand-made packets in memory, without a socket or a client.
 * Open starts a session and greets it with a protocol version; Ask then frames a request and takes
 * the single reply apart, and the small helpers build request bodies for it. The handle string
 * from one answer goes into the next request. The tests compare reply codes with what ends up in
 * the partner's folders, and run Deliver before they look at recorded events.
 */
#include "sftp/support/sftp_fixture.h"

#include "sftp/sftp_long_name.h"
#include "sftp/sftp_server_session.h"

namespace qx5::test {
namespace {

using namespace sftp;

/// One answer of the server, split into its parts.
struct Answer {
    std::uint8_t type = 0;
    std::uint32_t id = 0;
    std::string body;

    // A reply of another type gives 0xFFFFFFFF, so a test that wants a status code fails plainly
    // instead of taking, say, the length prefix of a handle for a code.
    std::uint32_t Status() const { return type == kStatus ? WireReader(body).U32() : 0xFFFFFFFF; }
    std::string String() const { return std::string(WireReader(body).String()); }
};

class SftpSessionTest : public SftpTest {
protected:
    SftpSessionTest() : partner_(AddPartner("Peer")) {}

    SftpServerSession& Open(std::uint32_t version = 3, bool mayFetch = true) {
        // emplace destroys an earlier session first, so a test can open again after a session has
        // thrown. The request counter id_ runs on.
        session_.emplace(SftpAccount{.keyCode = partner_.keyCode,
                                     .name = "Peer",
                                     .localUser = "edi01",
                                     .inDir = partner_.inDir,
                                     .outDir = partner_.outDir,
                                     .mayFetch = mayFetch},
                         ConnectionId{1}, 77, "5.0");
        WireWriter init;
        init.Byte(kInit).U32(version);
        WireWriter framed;
        framed.String(init.Data());
        const std::string reply = session_->Feed(framed.Data());
        // Length (4), type (1) and version (4) make 9 bytes, so a longer reply shows that the
        // server also announces extensions.
        EXPECT_GT(reply.size(), 9u);
        return *session_;
    }

    Answer Ask(std::uint8_t type, const WireWriter& body) {
        WireWriter packet;
        packet.Byte(type).U32(++id_).Raw(body.Data());
        WireWriter framed;
        framed.String(packet.Data());
        const std::string reply = session_->Feed(framed.Data());
        WireReader in(reply);
        WireReader packetIn(in.String());
        EXPECT_TRUE(in.AtEnd());
        Answer answer;
        answer.type = packetIn.Byte();
        answer.id = packetIn.U32();
        answer.body = std::string(packetIn.Rest());
        EXPECT_EQ(answer.id, id_);
        return answer;
    }

    Answer OpenFile(const std::string& path, const OpenFlags& flags) {
        WireWriter body;
        body.String(path);
        // The layout of flags and attributes depends on the protocol version, so both are written
        // for the one the session settled on.
        WriteOpenFlags(body, flags, session_->Version());
        WriteAttributes(body, {}, session_->Version());
        return Ask(kOpen, body);
    }
    Answer Read(const std::string& handle, std::uint64_t offset, std::uint32_t length) {
        WireWriter body;
        body.String(handle).U64(offset).U32(length);
        return Ask(kRead, body);
    }
    Answer Write(const std::string& handle, std::uint64_t offset, std::string_view data) {
        WireWriter body;
        body.String(handle).U64(offset).String(data);
        return Ask(kWrite, body);
    }
    Answer Close(const std::string& handle) {
        WireWriter body;
        body.String(handle);
        return Ask(kClose, body);
    }
    Answer PathRequest(std::uint8_t type, const std::string& path) {
        WireWriter body;
        body.String(path);
        return Ask(type, body);
    }
    void Deliver() { ProcessEvents(); }

    SftpTestPartner partner_;
    std::optional<SftpServerSession> session_;
    std::uint32_t id_ = 0;
};

// Seen from 1 March 2025, 5 January is 55 days back and shows the time, while 31 August is about
// six months back and shows the year. User names are cut to eight characters. The size is padded
// to eight but not cut, so the ten digits of 1234567890 touch the group name.
TEST(SftpLongName, FollowsTheListingOfLs) {
    const DateTime today = DateTime::From({.year = 2025, .month = 3, .day = 1});
    const DateTime january = DateTime::From({.year = 2025, .month = 1, .day = 5, .hour = 9, .minute = 7});
    EXPECT_EQ(SftpLongName("edi01", 5, january, "a.txt", today),
              "-rw-r--r--   1 edi01    ediusers       5 Jan  5 09:07 a.txt");
    const DateTime august = DateTime::From({.year = 2024, .month = 8, .day = 31, .hour = 23});
    EXPECT_EQ(SftpLongName("a-very-long-user", 1234567890, august, "b", today),
              "-rw-r--r--   1 a-very-l ediusers1234567890 Aug 31  2024 b");
}

TEST_F(SftpSessionTest, PathsNameOnlyTheOneFolder) {
    Spit(partner_.outDir / "file.txt", "abc");
    Open();
    for (const std::string path : {"./file.txt", "/./file.txt", "//file.txt", "FILE.TXT"})
        EXPECT_EQ(PathRequest(kStat, path).type, kAttrs) << path;
    // The last part of "/sub/file.txt" does exist in the folder, so an attributes reply would mean
    // that the directory part had been dropped.
    for (const std::string path : {"/sub/file.txt", "/sub", "../x"})
        EXPECT_EQ(PathRequest(kStat, path).Status(), kNoSuchFile) << path;
    EXPECT_EQ(PathRequest(kOpendir, "/sub").Status(), kNoSuchFile);
    EXPECT_EQ(PathRequest(kRealpath, ".").type, kName);
}

TEST_F(SftpSessionTest, AFileMovesToBackupOnlyOnceEveryByteWasRead) {
    Spit(partner_.outDir / "part.txt", std::string(100000, 'p'));
    Spit(partner_.outDir / "whole.txt", "whole");
    Open();
    // Reading the same half twice is not reading the file.
    std::string handle = OpenFile("part.txt", {.read = true}).String();
    // Both reads cover bytes 0 to 49999. Together they send 100000 bytes, the file's size, so a
    // plain count would take the file for complete.
    EXPECT_EQ(Read(handle, 0, 50000).type, kData);
    EXPECT_EQ(Read(handle, 0, 50000).type, kData);
    EXPECT_EQ(Close(handle).Status(), kOk);
    EXPECT_EQ(PathRequest(kRemove, "part.txt").Status(), kPermissionDenied);

    handle = OpenFile("whole.txt", {.read = true}).String();
    EXPECT_EQ(OpenFile("part.txt", {.read = true}).Status(), kPermissionDenied); // one file at a time
    // "whole" has 5 bytes: the first read takes 0 to 3, the second asks for 4 but only one is
    // left, and a read at 5 is past the end.
    EXPECT_EQ(Read(handle, 0, 4).type, kData);
    EXPECT_EQ(Read(handle, 4, 4).type, kData);
    EXPECT_EQ(Read(handle, 5, 4).Status(), kEof);
    EXPECT_EQ(Close(handle).Status(), kOk);
    EXPECT_EQ(PathRequest(kRemove, "WHOLE.txt").Status(), kOk);
    EXPECT_EQ(PathRequest(kRemove, "never.txt").Status(), kNoSuchFile);
    Deliver();
    EXPECT_TRUE(FileExists(partner_.outDir / "part.txt"));
    EXPECT_TRUE(FileExists(partner_.outDir / "backup" / "whole.txt"));
    EXPECT_FALSE(FileExists(partner_.outDir / "whole.txt"));
    EXPECT_EQ(events_.Count("EndSendingFile 0"), 1u);
    EXPECT_EQ(events_.Count("EndSendingFile 1"), 1u);
}

TEST_F(SftpSessionTest, ANewFileAppearsOnlyWholeAndUnderAFreeName) {
    Spit(partner_.inDir / "order.edi", "old");
    Open(6);
    // The name is taken, and truncate does not touch the old file: the upload ends up beside it
    // under a name starting with "order.edi~".
    std::string handle = OpenFile("order.edi", {.write = true, .create = true, .truncate = true}).String();
    EXPECT_EQ(Write(handle, 3, "def").Status(), kOk); // out of order is fine
    EXPECT_EQ(Write(handle, 0, "abc").Status(), kOk);
    EXPECT_EQ(Read(handle, 0, 3).Status(), kPermissionDenied);
    EXPECT_EQ(Close(handle).Status(), kOk);

    handle = OpenFile("gap.edi", {.write = true, .openOrCreate = true}).String();
    // Bytes 0 to 9 are never written. The close still answers kOk, but the file is not delivered
    // and counts as a failed transfer.
    EXPECT_EQ(Write(handle, 10, "late").Status(), kOk);
    EXPECT_EQ(Close(handle).Status(), kOk);

    handle = OpenFile("huge.edi", {.write = true, .openOrCreate = true}).String();
    EXPECT_EQ(Write(handle, std::uint64_t(1) << 62, "x").Status(), kFailure);
    EXPECT_EQ(Close(handle).Status(), kOk);

    handle = OpenFile("dropped.edi", {.write = true, .openOrCreate = true}).String();
    EXPECT_EQ(Write(handle, 0, "half").Status(), kOk);
    session_->End();
    Deliver();

    EXPECT_EQ(Slurp(partner_.inDir / "order.edi"), "old");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(partner_.inDir))
        names.push_back(entry.path().filename());
    // These are the old file and the renamed one. A leftover of the gap, huge or dropped upload,
    // even under a hidden name, would raise the number.
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    const std::string renamed = names[0] == "order.edi" ? names[1] : names[0];
    EXPECT_TRUE(renamed.starts_with("order.edi~")) << renamed;
    EXPECT_EQ(Slurp(partner_.inDir / renamed), "abcdef");
    EXPECT_EQ(events_.Count("EndReceivingFile 1"), 1u);
    EXPECT_EQ(events_.Count("EndReceivingFile 0"), 3u);
    EXPECT_TRUE(events_.Contains(Format("InternalError %d", static_cast<int>(InternalErrors::ieLocalFileRenamed))));
}

TEST_F(SftpSessionTest, NamesThatPointElsewhereAreRefused) {
    Open();
    for (const std::string name : {"../x", "/..", "..\\x", ".hidden", "ExtFileFlags.ini", "a\nb", ""})
        EXPECT_NE(OpenFile(name, {.write = true, .create = true}).type, kHandle) << name;
    Deliver();
    EXPECT_TRUE(std::filesystem::is_empty(partner_.inDir));
}

TEST_F(SftpSessionTest, ClientsCannotMakeTheServerReadOrHashWithoutLimit) {
    Spit(partner_.outDir / "data.bin", std::string(600000, 'd'));
    Open();
    const std::string handle = OpenFile("data.bin", {.read = true}).String();
    const Answer big = Read(handle, 0, 0xFFFFFFFF);
    ASSERT_EQ(big.type, kData);
    EXPECT_LE(big.String().size(), kMaxReadSize);
    EXPECT_EQ(Read("F999", 0, 10).Status(), kFailure);
    EXPECT_EQ(Write(handle, 0, "x").Status(), kPermissionDenied);

    const auto hash = [&](std::string_view algorithms, std::uint64_t length, std::uint32_t block) {
        WireWriter body;
        // After the file name come the accepted algorithms, the start offset, the length and the
        // block size. Length 0 means up to the end of the file, and block 0 asks for one hash over
        // the whole range.
        body.String("check-file-name").String("data.bin").String(algorithms).U64(0).U64(length).U32(block);
        return Ask(kExtended, body);
    };
    const Answer whole = hash("sha256,md5", 0, 0);
    ASSERT_EQ(whole.type, kExtendedReply);
    WireReader in(whole.body);
    EXPECT_EQ(in.String(), "check-file");
    EXPECT_EQ(in.String(), "sha256");
    EXPECT_EQ(in.Rest(), Hash(HashAlgorithm::Sha256, std::string(600000, 'd')));
    EXPECT_EQ(hash("crc32", 1000, 256).type, kExtendedReply);
    EXPECT_EQ(hash("whirlpool", 0, 0).Status(), kFailure);
    EXPECT_EQ(hash("md5", 600001, 0).Status(), kFailure);
    // Blocks of one byte would ask for 600000 hashes of 16 bytes each, 9.6 MB in reply to one
    // small packet.
    EXPECT_EQ(hash("md5", 0, 1).Status(), kFailure);
}

TEST_F(SftpSessionTest, APartnerThatIsClientAndServerFetchesNothing) {
    Spit(partner_.outDir / "file.txt", "abc");
    Open(3, false);
    const std::string folder = PathRequest(kOpendir, "/").String();
    WireWriter body;
    body.String(folder);
    // The file is there, yet the listing ends at once and the open below says it does not exist.
    // Uploads still work.
    EXPECT_EQ(Ask(kReaddir, body).Status(), kEof);
    EXPECT_EQ(OpenFile("file.txt", {.read = true}).Status(), kNoSuchFile);
    EXPECT_EQ(OpenFile("new.txt", {.write = true, .create = true}).type, kHandle);
}

TEST_F(SftpSessionTest, BrokenPacketsEndTheSession) {
    Open();
    WireWriter tooLong;
    tooLong.U32(kMaxPacketSize + 1);
    // Only the four length bytes have arrived: the session must give up on the number itself and
    // not wait for the announced data.
    EXPECT_THROW(session_->Feed(tooLong.Data()), EWireFormatError);
    Open();
    WireWriter shortPacket;
    // Type 5, id 1 and one more byte: the frame is complete, but its content breaks off. The size
    // 6 is passed because the text holds zero bytes, where a plain literal would end.
    shortPacket.String(std::string("\x05\x00\x00\x00\x01\x00", 6)); // a read without its fields
    EXPECT_THROW(session_->Feed(shortPacket.Data()), EWireFormatError);
}

} // namespace
} // namespace qx5::test
