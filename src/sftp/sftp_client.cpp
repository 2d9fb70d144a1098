/*
 * Speaks the client side of SFTP over a channel: requests go out framed and numbered, and answers
 * are matched to them by id. `Init` must come first, since it settles the version before any
 * numbered request. The simple operations send one request and wait for its answer, whereas
 * `Download` and `Upload` keep a window of requests open and take answers in whatever order they
 * come. Unread bytes, early answers and the id counter are shared without a lock, so one client
 * serves one thread at a time.
 */
#include "sftp/sftp_client.h"

#include "platform/format.h"
#include "platform/ssh/ssh_error.h"

#include <set>

namespace qx5 {
namespace {

using namespace sftp;

constexpr std::uint32_t kClientVersion = 3;
constexpr std::uint32_t kBlock = 32 * 1024; ///< what every server must accept (draft-ietf-secsh-filexfer-02, 3)
// With blocks of 32 KiB, at most 1 MiB is under way at once.
constexpr std::size_t kInFlight = 32;

// Falls back on the name of the status code if the server sent no words of its own.
std::string Text(std::uint32_t code, std::string_view message, std::string_view action) {
    return Format("%s: %s", action, message.empty() ? StatusName(code) : message);
}

} // namespace

SftpClient::SftpClient(SshChannel& channel, std::chrono::seconds timeout) : channel_(channel), timeout_(timeout) {}

void SftpClient::Init() {
    WireWriter out;
    // This packet carries no request id, so `Send` can't build it. Its length of 5 is one type
    // byte and four version bytes.
    out.U32(5).Byte(kInit).U32(kClientVersion);
    channel_.Write(out.Data());
    const std::string packet = ReadPacket();
    WireReader in(packet);
    if (in.Byte() != kVersion)
        throw ESshError(ssh_error::kProtocolError, "The server did not answer with its SFTP version");
    if (in.U32() < kClientVersion)
        throw ESshError(ssh_error::kProtocolError, "The server speaks an SFTP version older than 3");
}

// Gives the next packet without its length field. The buffer is looked at before the channel,
// because one read may bring several packets or only part of one; what is left over stays in
// `input_` for the next call.
std::string SftpClient::ReadPacket() {
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    for (;;) {
        if (input_.size() >= 4) {
            const std::uint32_t length = WireReader(input_).U32();
            // At least the type byte must be there. The upper limit keeps a wrong length from
            // making the buffer grow without bound.
            if (length == 0 || length > kMaxPacketSize)
                throw ESshError(ssh_error::kProtocolError, Format("An SFTP packet of %d bytes", length));
            if (input_.size() >= 4 + length) {
                std::string packet = input_.substr(4, length);
                input_.erase(0, 4 + length);
                return packet;
            }
        }
        char buffer[65536];
        // Waits in short slices so that the deadline is looked at even when nothing arrives.
        const auto got = channel_.Read(buffer, std::chrono::milliseconds(500));
        if (!got)
            throw ESshError(ssh_error::kConnectionLost, "The server closed the SFTP channel");
        if (*got > 0) {
            input_.append(buffer, *got);
            // Any arriving byte renews the deadline, so the timeout limits silence and not the
            // duration of a large packet.
            deadline = std::chrono::steady_clock::now() + timeout_;
        } else if (std::chrono::steady_clock::now() > deadline) {
            throw ESshError(ssh_error::kConnectionLost, "The SFTP server does not answer");
        }
    }
}

std::uint32_t SftpClient::Send(std::uint8_t type, const WireWriter& body) {
    const std::uint32_t id = nextId_++;
    WireWriter out;
    // The length counts the type byte and the four bytes of the id besides the body: a body of 9
    // bytes is announced as 14.
    out.U32(static_cast<std::uint32_t>(body.Size() + 5)).Byte(type).U32(id).Raw(body.Data());
    channel_.Write(out.Data());
    return id;
}

// Takes the next answer from the channel, whichever request it belongs to, and does not look into
// `early_`. A caller must therefore keep track of its own open ids.
SftpClient::Answer SftpClient::ReceiveAny(std::uint32_t& id) {
    const std::string packet = ReadPacket();
    WireReader in(packet);
    Answer answer;
    answer.type = in.Byte();
    id = in.U32();
    answer.body = std::string(in.Rest());
    return answer;
}

// Waits for one particular answer and parks the others in `early_`, where a later call for their
// id finds them.
SftpClient::Answer SftpClient::Receive(std::uint32_t id) {
    if (auto found = early_.find(id); found != early_.end()) {
        Answer answer = std::move(found->second);
        early_.erase(found);
        return answer;
    }
    for (;;) {
        std::uint32_t got = 0;
        Answer answer = ReceiveAny(got);
        if (got == id)
            return answer;
        early_.emplace(got, std::move(answer));
    }
}

// Turns an answer that the caller couldn't use into an exception: a status becomes `ESftpStatus`,
// anything else a protocol error. It never returns, which is why callers need no `return` after
// it.
void SftpClient::Fail(const Answer& answer, std::string_view action) {
    if (answer.type != kStatus)
        throw ESshError(ssh_error::kProtocolError, Format("%s: an unexpected SFTP answer", action));
    WireReader in(answer.body);
    const std::uint32_t code = in.U32();
    // The text may be missing after the code, and reading it then would fail.
    std::string message = in.AtEnd() ? "" : std::string(in.String());
    throw ESftpStatus(code, message, Text(code, message, action));
}

void SftpClient::ExpectOk(std::uint32_t id, std::string_view action) {
    const Answer answer = Receive(id);
    if (answer.type == kStatus && WireReader(answer.body).U32() == kOk)
        return;
    Fail(answer, action);
}

std::string SftpClient::ExpectHandle(std::uint32_t id, std::string_view action) {
    const Answer answer = Receive(id);
    if (answer.type != kHandle)
        Fail(answer, action);
    return std::string(WireReader(answer.body).String());
}

void SftpClient::Close(const std::string& handle) {
    WireWriter body;
    body.String(handle);
    ExpectOk(Send(kClose, body), "close");
}

std::string SftpClient::RealPath(const std::string& path) {
    WireWriter body;
    body.String(path);
    const Answer answer = Receive(Send(kRealpath, body));
    if (answer.type != kName)
        Fail(answer, "realpath");
    WireReader in(answer.body);
    // Only the first name is used; the rest of the answer is ignored.
    if (in.U32() < 1)
        throw ESshError(ssh_error::kProtocolError, "realpath: no name in the answer");
    return std::string(in.String());
}

std::optional<Attributes> SftpClient::Stat(const std::string& path) {
    WireWriter body;
    body.String(path);
    const Answer answer = Receive(Send(kStat, body));
    if (answer.type == kAttrs) {
        WireReader in(answer.body);
        return ReadAttributes(in, kClientVersion);
    }
    if (answer.type == kStatus) {
        const std::uint32_t code = WireReader(answer.body).U32();
        // Only these two codes mean absence. Other failures, such as a lack of permission, must
        // throw, or an existing file would look missing.
        if (code == kNoSuchFile || code == kNoSuchPath)
            return std::nullopt;
    }
    Fail(answer, "stat");
}

std::vector<RemoteEntry> SftpClient::List(const std::string& folder) {
    WireWriter open;
    open.String(folder);
    const std::string handle = ExpectHandle(Send(kOpendir, open), "opendir");
    std::vector<RemoteEntry> entries;
    // The server hands out the folder in portions, so the same request is repeated until it
    // answers with the end status.
    for (;;) {
        WireWriter body;
        body.String(handle);
        const Answer answer = Receive(Send(kReaddir, body));
        if (answer.type == kStatus && WireReader(answer.body).U32() == kEof)
            break;
        if (answer.type != kName)
            Fail(answer, "readdir");
        WireReader in(answer.body);
        for (std::uint32_t count = in.U32(); count > 0; --count) {
            RemoteEntry entry;
            entry.name = in.String();
            // Has to be read although it isn't used, because the attributes follow it.
            in.String(); // the long name
            entry.attributes = ReadAttributes(in, kClientVersion);
            entries.push_back(std::move(entry));
        }
    }
    Close(handle);
    return entries;
}

void SftpClient::Remove(const std::string& path) {
    WireWriter body;
    body.String(path);
    ExpectOk(Send(kRemove, body), "remove");
}

void SftpClient::Rename(const std::string& from, const std::string& to) {
    WireWriter body;
    body.String(from).String(to);
    ExpectOk(Send(kRename, body), "rename");
}

void SftpClient::MakeDir(const std::string& path) {
    WireWriter body;
    body.String(path);
    WriteAttributes(body, {}, kClientVersion);
    ExpectOk(Send(kMkdir, body), "mkdir");
}

// Reads without knowing the size: blocks are requested ahead until the server reports the end of
// the file, then the open requests are drained. The sink gets the offset with each piece because
// answers can overtake each other.
std::uint64_t SftpClient::Download(const std::string& path, const DataSink& sink, const Progress& progress) {
    WireWriter open;
    open.String(path);
    WriteOpenFlags(open, {.read = true}, kClientVersion);
    WriteAttributes(open, {}, kClientVersion);
    const std::string handle = ExpectHandle(Send(kOpen, open), "open");

    struct Request {
        std::uint64_t offset;
        std::uint32_t length;
    };
    std::map<std::uint32_t, Request> pending;
    std::uint64_t next = 0;           // where the next new request begins
    std::optional<std::uint64_t> end; // where the server said the file ends
    std::int64_t received = 0;
    const auto ask = [&](std::uint64_t offset, std::uint32_t length) {
        WireWriter body;
        body.String(handle).U64(offset).U32(length);
        pending.emplace(Send(kRead, body), Request{offset, length});
    };
    for (;;) {
        // No new blocks are requested once an end is known, but the remainders of short reads
        // still are.
        while (!end && pending.size() < kInFlight) {
            ask(next, kBlock);
            next += kBlock;
        }
        if (pending.empty())
            break;
        std::uint32_t id = 0;
        const Answer answer = ReceiveAny(id);
        const auto request = pending.find(id);
        if (request == pending.end())
            throw ESshError(ssh_error::kProtocolError, "An SFTP answer to no request");
        const Request asked = request->second;
        pending.erase(request);
        if (answer.type == kData) {
            const std::string_view data = WireReader(answer.body).String();
            if (data.size() > asked.length)
                throw ESshError(ssh_error::kProtocolError, "The server sent more than was asked");
            // An empty piece would lead to the same request again, without end.
            if (data.empty())
                throw ESshError(ssh_error::kProtocolError, "The server sent an empty read");
            sink(asked.offset, data);
            received += static_cast<std::int64_t>(data.size());
            if (progress)
                progress(received);
            // A short read: the rest is asked for again.
            if (data.size() < asked.length)
                ask(asked.offset + data.size(), static_cast<std::uint32_t>(asked.length - data.size()));
        } else if (answer.type == kStatus && WireReader(answer.body).U32() == kEof) {
            // The lowest offset that met the end counts. For 40000 bytes, the request at 65536 may
            // report the end first; the one at 32768 brings 7232 bytes, and its remainder at 40000
            // then corrects the end to 40000.
            end = std::min(end.value_or(asked.offset), asked.offset);
        } else {
            Fail(answer, "read");
        }
    }
    Close(handle);
    const std::uint64_t size = end.value_or(0);
    // Data found beyond the reported end, or missing before it, shows up as a difference between
    // the two numbers.
    if (static_cast<std::uint64_t>(received) != size)
        throw ESshError(ssh_error::kProtocolError, "The file changed while it was read");
    return size;
}

// Sends blocks ahead of their confirmations, up to the window, and returns only when every write
// and the close were confirmed. An empty source sends no write and leaves an empty remote file.
void SftpClient::Upload(Source& source, const std::string& path, const Progress& progress) {
    WireWriter open;
    open.String(path);
    WriteOpenFlags(open, {.write = true, .truncate = true, .openOrCreate = true}, kClientVersion);
    WriteAttributes(open, {}, kClientVersion);
    const std::string handle = ExpectHandle(Send(kOpen, open), "open");

    std::set<std::uint32_t> pending;
    std::uint64_t offset = 0;
    std::int64_t confirmed = 0;
    std::string block(kBlock, '\0');
    bool atEnd = false;
    while (!atEnd || !pending.empty()) {
        while (!atEnd && pending.size() < kInFlight) {
            const std::size_t got = source.ReadSome(block);
            if (got == 0) {
                atEnd = true;
                break;
            }
            WireWriter body;
            body.String(handle).U64(offset).String({block.data(), got});
            pending.insert(Send(kWrite, body));
            // Advances by what was really read, so a short read from the source leaves no gap.
            offset += got;
        }
        if (pending.empty())
            break;
        std::uint32_t id = 0;
        const Answer answer = ReceiveAny(id);
        if (!pending.erase(id))
            throw ESshError(ssh_error::kProtocolError, "An SFTP answer to no request");
        if (answer.type != kStatus || WireReader(answer.body).U32() != kOk)
            Fail(answer, "write");
        confirmed += kBlock;
        // Each confirmation counts as a full block, so the sum is capped at what was sent: 40000
        // bytes are shown as 32768, then 40000.
        if (progress)
            progress(std::min<std::int64_t>(confirmed, static_cast<std::int64_t>(offset)));
    }
    // The close is checked as well, because a server may report a failed write only here.
    Close(handle);
}

} // namespace qx5
