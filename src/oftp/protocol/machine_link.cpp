/*
 * Carries commands between the machine and its line: one line step for a read, one pool block for
 * a command sent. Failures to send are not thrown. A missing block or a failed line is kept in two
 * flags, which the machine takes after the step and turns into the end of the session. `SendData`
 * differs: it gets its block already filled, returns the failure and sets no flag.
 */
#include "oftp/protocol/machine_link.h"

#include "oftp/protocol/command_codec.h"

namespace qx5::oftp {

MachineLink::Arrival MachineLink::Read() {
    const L3Output result = line_.WorkLoop();
    if (result == L3Output::n_disconnect_ind)
        return {.heard = Heard::Disconnected};
    // A hang-up is told before a failure, so a step that brings both counts as disconnected.
    if (Failed())
        return {.heard = Heard::Failed};
    if (result == L3Output::busy)
        return {.heard = Heard::Busy};
    if (result != L3Output::n_data_ind)
        return {};
    PooledBlock block = line_.GetData();
    if (!block)
        return {};
    Received command(std::move(block));
    if (command.Data().empty())
        throw EOftpCommandError("An empty command arrived.");
    return {.heard = Heard::Command, .command = std::move(command)};
}

bool MachineLink::Send(const std::function<std::size_t(Room)>& build) {
    PooledBlock block = line_.GetMem();
    if (!block) {
        unsent_ = true;
        return false;
    }
    const std::size_t length = build(block->Room());
    block->dataLength = static_cast<std::int32_t>(length);
    line_.SendDataBlock(std::move(block), static_cast<std::uint16_t>(length));
    // Sticky, so a later send in the same step cannot clear it.
    broken_ = broken_ || Failed();
    return true;
}

void MachineLink::SendCommand(std::string_view command) {
    Send([command](Room room) { return CommandWriter(room).Raw(command).Length(); });
}

void MachineLink::SendSimple(char identifier) {
    Send([identifier](Room room) { return WriteSimple(room, identifier); });
}

void MachineLink::SendESID(char level, EsidReason reason, std::string_view text) {
    const EndSession end{reason, std::string(text)};
    Send([&](Room room) { return WriteESID(room, level, end); });
}

bool MachineLink::SendData(PooledBlock block, std::size_t size) {
    line_.SendDataBlock(std::move(block), static_cast<std::uint16_t>(size));
    return !Failed();
}

void MachineLink::FailForWantOfBlocks() {
    line_.RanOutOfBlocks();
}

} // namespace qx5::oftp
