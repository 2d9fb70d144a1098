/*
 * Passes commands between two joined lines in memory: a send appends a copy to the peer's inbox,
 * the peer's WorkLoop announces it, and GetData then moves it into a pooled block. A hang-up
 * crosses as a flag that WorkLoop turns into a disconnect. Once closed, a line refuses calls and
 * drops what it is given to send.
 */
#include "oftp/support/fake_line.h"

#include <cstring>
#include <utility>

namespace qx5::test {

FakeLine::FakeLine(TL3Type type, bool incoming, NetWorkParams partner)
    : L3AbstractOFTPLine({}, std::move(partner), TOFTPParams(type, 1, "own", "127.0.0.1", incoming)), type_(type) {
    ResetPool(4);
}

// Each line keeps a bare pointer to the other, so both must live while either may still send or
// disconnect.
void FakeLine::Connect(FakeLine& a, FakeLine& b) {
    a.peer_ = &b;
    b.peer_ = &a;
}

void FakeLine::DisconnectCall() {
    ++disconnects;
    closed_ = true;
    if (peer_)
        peer_->hungUp_ = true;
}

L3Output FakeLine::DialNumber(L3Input, const std::string&, const NetWorkParams&) {
    if (closed_)
        return L3Output::n_disconnect_ind;
    if (!connectable)
        return L3Output::ready;
    connected_ = true;
    return L3Output::n_connect_conf;
}

L3Output FakeLine::WaitForCall(L3Input) {
    if (closed_)
        return L3Output::n_disconnect_ind;
    connected_ = true;
    return L3Output::n_connect_ind;
}

L3Output FakeLine::WorkLoop() {
    if (onWork)
        onWork();
    if (!inbox.empty() && BlocksInUse() < kPoolSize)
        return L3Output::n_data_ind;
    if (closed_ || hungUp_) {
        // A hang-up counts as closed only once it is reported, so IsLevel3Idle stays false until
        // then.
        closed_ = true;
        return L3Output::n_disconnect_ind;
    }
    return L3Output::busy;
}

PooledBlock FakeLine::GetData() {
    if (inbox.empty()) {
        NoteNoCommand();
        return {};
    }
    PooledBlock block = GetMem();
    if (!block)
        return {};
    const std::string command = std::move(inbox.front());
    inbox.pop_front();
    block->offset = 0;
    std::memcpy(block->area.data(), command.data(), command.size());
    block->dataLength = static_cast<std::int32_t>(command.size());
    return block;
}

void FakeLine::SendDataBlock(PooledBlock block, std::uint16_t size) {
    // The bytes are copied out because the block is given up before onSend and the peer see the
    // command.
    std::string command(reinterpret_cast<const char*>(block->area.data() + block->offset), size);
    block.Reset();
    if (closed_)
        return;
    if (onSend) {
        onSend(command);
        // If onSend failed the line, the command reaches neither the peer nor sent.
        if (Outcome().Failed())
            return;
    }
    if (peer_)
        peer_->inbox.push_back(command);
    sent.push_back(std::move(command));
}

bool FakeLine::RegisterL3(StepCallback callback) {
    step = std::move(callback);
    return true;
}

bool FakeLine::RegisterL3Active(StepCallback callback) {
    step = std::move(callback);
    return true;
}

} // namespace qx5::test
