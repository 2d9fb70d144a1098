/*
 * Cuts a byte stream into commands: Read takes a block, collects the four header bytes, fills the
 * block up to the announced length and moves it to complete_. Progress is kept in headerFilled_
 * and received_, so a read may end at any byte and the next call goes on from there. There is room
 * for one complete block, so a finished command has to be taken before the next one is finished.
 * SocketReadAhead serves such small reads from one large read of the socket.
 */
#include "oftp/line/stream_receiver.h"

#include "platform/format.h"

#include <algorithm>
#include <cstring>

namespace qx5 {
namespace {

BytesView AsView(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

std::string MemToHex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += Format("%02X ", byte);
    return text;
}

SocketTransfer SocketReadAhead::Receive(TcpSocket& socket, std::span<std::uint8_t> room) {
    // As much as a full socket buffer of small blocks holds, so that a burst of them is one read.
    constexpr std::size_t kReadAhead = 64 * 1024;
    // The socket is read only when the buffer is used up, which keeps the bytes in order. A
    // request may therefore get fewer bytes than it has room for, although the socket holds more.
    if (from_ == to_) {
        buffer_.resize(kReadAhead);
        const SocketTransfer got = socket.Receive(buffer_);
        lastReadShort_ = false;
        // A result without bytes is passed on as it is, and the buffer stays empty because from_
        // still equals to_.
        if (got.bytes == 0)
            return got;
        from_ = 0;
        to_ = got.bytes;
        // With 600 bytes read into room for 65536, Drained turns true once they are taken; a read
        // that fills the buffer leaves it false, as the socket may hold more.
        lastReadShort_ = got.bytes < buffer_.size();
    }
    const std::size_t count = std::min(room.size(), to_ - from_);
    std::memcpy(room.data(), buffer_.data() + from_, count);
    from_ += count;
    return {.bytes = count};
}

StreamReceiver::Result StreamReceiver::Read(const ReadBytes& read, const TakeBlock& take) {
    if (!current_) {
        current_ = take();
        if (!current_)
            return {Outcome::noBlock};
        // A received command begins at the block's first byte.
        current_->offset = 0;
        current_->dataLength = 0;
        received_ = 0;
    }
    if (headerFilled_ < kHeaderSize) {
        const Result header = ReadHeader(read);
        // Partial with all four bytes present means an accepted header, so the same call reads on
        // into the command. An oversized header is complete too, but its outcome ends the call
        // here.
        if (headerFilled_ < kHeaderSize || header.outcome != Outcome::partial)
            return header;
    }
    return ReadCommand(read);
}

StreamReceiver::Result StreamReceiver::ReadHeader(const ReadBytes& read) {
    const SocketTransfer got = read(std::span(header_).subspan(headerFilled_));
    const auto headerSoFar = [this] {
        return Format("recv header failed! %d byte read: %s", headerFilled_,
                      MemToHex(std::span(header_).first(headerFilled_)));
    };
    if (got.closed) {
        if (headerFilled_ > 0)
            trace_.L3OutputOut(headerSoFar());
        return {Outcome::closed};
    }
    if (got.WouldBlock())
        return {Outcome::drained};
    if (got.error != 0) {
        trace_.L3OutputOut(headerSoFar());
        return {Outcome::failed, got.error};
    }
    headerFilled_ += got.bytes;
    if (headerFilled_ < kHeaderSize)
        return {Outcome::partial};
    // The count is big-endian and includes the header itself: the bytes 00 03 E8 are 1000, which
    // leaves 996 for the command.
    const std::int32_t length = (header_[1] << 16 | header_[2] << 8 | header_[3]) - std::int32_t(kHeaderSize);
    // A header that counts less than itself carries no command at all.
    if (length > kMaxCommandSize || length <= 0) {
        trace_.L3OutputOut(Format("Buffer overflow! Received buffer size (%d) exceeds allowed buffer size (%d)", length,
                                  kMaxCommandSize));
        return {Outcome::oversized};
    }
    current_->dataLength = length;
    return {Outcome::partial};
}

StreamReceiver::Result StreamReceiver::ReadCommand(const ReadBytes& read) {
    // The room ends at this command's last byte, so a read cannot take bytes of the next header.
    const auto room = std::span(current_->area).subspan(received_, current_->dataLength - received_);
    const SocketTransfer got = read(room);
    const auto traceSoFar = [this] {
        trace_.L3OutputOut(Format("recv failed! read bytes: %d byte header, %d byte data", headerFilled_, received_));
    };
    if (got.closed) {
        traceSoFar();
        return {Outcome::closed};
    }
    if (got.WouldBlock())
        return {Outcome::drained};
    if (got.error != 0) {
        traceSoFar();
        trace_.L3OutputOut("Header: " + MemToHex(header_));
        trace_.DataIn(AsView(std::span(current_->area).first(received_)));
        return {Outcome::failed, got.error};
    }
    received_ += got.bytes;
    if (received_ < static_cast<std::size_t>(current_->dataLength))
        return {Outcome::partial};
    // Read relies on this move leaving current_ empty, so that it takes a new block for the next
    // command.
    complete_ = std::move(current_);
    headerFilled_ = 0;
    received_ = 0;
    return {Outcome::command};
}

std::span<const std::uint8_t> StreamReceiver::CommandSoFar() const {
    if (!current_ || headerFilled_ < kHeaderSize)
        return {};
    return std::span<const std::uint8_t>(current_->area).first(received_);
}

void StreamReceiver::Clear() {
    current_.Reset();
    complete_.Reset();
    // If two bytes of an old header still counted, the first bytes of the next stream would be
    // taken for its third and fourth.
    headerFilled_ = 0;
    received_ = 0;
}

} // namespace qx5
