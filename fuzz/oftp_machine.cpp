// Feeds commands from outside to the protocol machine, as initiator and as responder, and DATA commands to the
// subrecord decoder. Whatever arrives, the machine answers with an indication and the decoder stays in its command.
//
// The input is a list of commands, each behind a two-byte length; its first byte picks the side and the level.

#include "oftp/protocol/data_decoder.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/support/fake_line.h"

#include <cstdint>
#include <utility>

using namespace qx5;

namespace {

std::vector<std::string> Commands(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> commands;
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length = std::min<std::size_t>(data[at] << 8 | data[at + 1], DataBlock::kCapacity - 4);
        at += 2;
        const std::size_t taken = std::min(length, size - at);
        commands.emplace_back(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
    }
    return commands;
}

/// Answers what the machine offered. The fuzzer looks for crashes and leaks, not for outcomes: what the machine tells
/// of the answer is left to the polls that follow, which go on after an end as well.
void Answer(OdetteObj& machine, oftp::Request answer) {
    static_cast<void>(machine.Handle(std::move(answer)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const bool caller = (data[0] & 1) != 0;
    static constexpr char kLevels[] = {'1', '2', '4', '5'};
    const char level = kLevels[(data[0] >> 1) & 3];
    TOdetCaps caps;
    caps.window = 1 + (data[0] >> 3);
    test::FakeLine line(TL3Type::l3tTCPIP, !caller);
    const oftp::OwnTerms terms{.level = level, .negotiable = true};
    auto machine = caller ? OdetteObj::InitActive(line, "O0013FUZZ", caps, "PW", terms)
                          : OdetteObj::InitPassive(line, "O0013FUZZ", caps);
    for (const std::string& command : Commands(data + 1, size - 1)) {
        line.Receive(command);
        for (int polls = 0; polls < 3 && !line.inbox.empty(); ++polls) {
            oftp::Indication out = machine->Handle(oftp::Poll{});
            if (oftp::Is<oftp::ConnectIndication>(out)) {
                Answer(*machine, oftp::ConnectResponse{"", terms});
            } else if (oftp::Is<oftp::StartFileIndication>(out)) {
                Answer(*machine, oftp::StartFileResponse{{.accepted = true}});
            } else if (auto* data = std::get_if<oftp::DataIndication>(&out)) {
                std::size_t decoded = 0;
                oftp::DecodeDataBlock(data->block->Data(), [&](BytesView bytes, bool) { decoded += bytes.size(); });
                data->block.Reset();
                if (data->creditRequired)
                    Answer(*machine, oftp::CreditRequest{});
            } else if (oftp::Is<oftp::CloseFileIndication>(out)) {
                Answer(*machine, oftp::CloseFileResponse{{.accepted = true}});
            } else if (oftp::Is<oftp::ReceiptIndication>(out)) {
                Answer(*machine, oftp::ReceiptResponse{});
            }
        }
    }
    return 0;
}
