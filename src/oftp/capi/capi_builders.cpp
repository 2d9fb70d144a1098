#include "oftp/capi/capi_builders.h"

#include <algorithm>

namespace qx5::oftp {

namespace {

/// Numbers longer than this no field takes: it keeps the messages within their 200 bytes of parameters.
constexpr std::size_t kMaxNumber = 40;
constexpr std::size_t kMaxX25Address = 15;
constexpr std::size_t kMaxNcpi = 80;
constexpr std::size_t kMaxUserData = 20;

/// B3 protocol ISO 8208 (X.25 DTE-DTE), and its configuration: LIC 0, HIC 0, LTC 1, HTC 1, LOC 0, HOC 0, modulo 8,
/// window size 7, each a 16-bit word.
constexpr std::uint16_t kB3Iso8208 = 2;
constexpr std::uint8_t kFacilityPacketSize = 0x42;
constexpr std::uint8_t kFacilityWindowSize = 0x43;
/// Packet size 2^7 = 128 bytes and window 7, each way.
constexpr std::uint8_t kFacilities[] = {6, kFacilityPacketSize, 7, 7, kFacilityWindowSize, 7, 7};

BProtocol X25BProtocol(std::uint16_t b2Protocol) {
    BProtocol p{.b1 = 0, .b2 = b2Protocol, .b3 = kB3Iso8208};
    for (const std::uint16_t word : {0, 0, 1, 1, 0, 0, 8, 7}) {
        p.b3Configuration.push_back(word & 0xFF);
        p.b3Configuration.push_back(word >> 8);
    }
    return p;
}

CapiStruct Number(std::initializer_list<std::uint8_t> head, std::string_view digits) {
    CapiStruct number(head);
    digits = digits.substr(0, kMaxNumber);
    number.insert(number.end(), digits.begin(), digits.end());
    return number;
}

template <typename Indication>
const Indication& IndicationOf(const CapiMessage& message) {
    const auto* indication = message.As<Indication>();
    if (!indication)
        throw ECapiMessageError("a response to another message than its indication");
    return *indication;
}

/// An answer that names the identifier of its indication and keeps its message number.
template <typename Response, typename Indication>
CapiMessage AnswerOf(const CapiMessage& indication) {
    Response response;
    if constexpr (requires { response.ncci; })
        response.ncci = IndicationOf<Indication>(indication).ncci;
    else
        response.plci = IndicationOf<Indication>(indication).plci;
    return CapiMessage::Of(response, indication.header.msgNr);
}

std::string DigitsOf(std::string_view text) {
    std::string digits;
    std::ranges::copy_if(text, std::back_inserter(digits), [](char c) { return c >= '0' && c <= '9'; });
    return digits;
}

std::string LastDigits(std::string_view address) {
    std::string digits = DigitsOf(address);
    return digits.size() > kMaxX25Address ? digits.substr(digits.size() - kMaxX25Address) : digits;
}

/// ISO 8208, 12.1.2: the lengths in one byte (calling high, called low), then both addresses' digits packed two
/// to a byte, first digit high, the last byte padded with 0.
void AppendAddressBlock(CapiStruct& ncpi, const std::string& called, const std::string& calling) {
    ncpi.push_back(static_cast<std::uint8_t>(calling.size() << 4 | called.size()));
    const std::string digits = called + calling;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = digits[i] - '0';
        const int low = i + 1 < digits.size() ? digits[i + 1] - '0' : 0;
        ncpi.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
}

} // namespace

CapiMessage ConnectReqInit(std::uint32_t controller, std::string_view ownNumber, std::string_view partnerNumber,
                           std::uint16_t b2Protocol, std::string_view userData) {
    ConnectReq req{.controller = controller,
                   .cipValue = kCipUnrestrictedDigital,
                   .calledPartyNumber = Number({0x80}, partnerNumber),
                   .callingPartyNumber = Number({0x00, 0x80}, ownNumber),
                   .bProtocol = X25BProtocol(b2Protocol)};
    if (!userData.empty())
        req.additionalInfo = {.present = true, .userUserData = ANSItoHex(userData)};
    return CapiMessage::Of(std::move(req));
}

CapiMessage ConnectRespInit(const CapiMessage& indication, ConnectReject reject, std::uint16_t b2Protocol) {
    return CapiMessage::Of(ConnectResp{.plci = IndicationOf<ConnectInd>(indication).plci,
                                       .reject = static_cast<std::uint16_t>(reject),
                                       .bProtocol = X25BProtocol(b2Protocol)},
                           indication.header.msgNr);
}

CapiMessage ConnectActiveRespInit(const CapiMessage& indication) {
    return AnswerOf<ConnectActiveResp, ConnectActiveInd>(indication);
}
CapiMessage DisconnectRespInit(const CapiMessage& indication) {
    return AnswerOf<DisconnectResp, DisconnectInd>(indication);
}
CapiMessage InfoRespInit(const CapiMessage& indication) {
    return AnswerOf<InfoResp, InfoInd>(indication);
}
CapiMessage ConnectB3ActiveRespInit(const CapiMessage& indication) {
    return AnswerOf<ConnectB3ActiveResp, ConnectB3ActiveInd>(indication);
}
CapiMessage DisconnectB3RespInit(const CapiMessage& indication) {
    return AnswerOf<DisconnectB3Resp, DisconnectB3Ind>(indication);
}
CapiMessage ResetB3RespInit(const CapiMessage& indication) {
    return AnswerOf<ResetB3Resp, ResetB3Ind>(indication);
}
CapiMessage DataB3RespInit(const CapiMessage& indication) {
    const auto& data = IndicationOf<DataB3Ind>(indication);
    return CapiMessage::Of(DataB3Resp{.ncci = data.ncci, .dataHandle = data.dataHandle}, indication.header.msgNr);
}

CapiMessage DisconnectReqInit(std::uint32_t plci) {
    return CapiMessage::Of(DisconnectReq{.plci = plci});
}

CapiMessage ListenReqInit(std::uint32_t controller, std::uint32_t cipMask) {
    return CapiMessage::Of(ListenReq{.controller = controller, .infoMask = kInfoMaskCharging, .cipMask = cipMask});
}

CapiMessage ConnectB3ReqInit(std::uint32_t plci, const X25Call& call) {
    return CapiMessage::Of(ConnectB3Req{.plci = plci, .ncpi = X25CallNcpi(call)});
}

CapiMessage ConnectB3RespInit(const CapiMessage& indication, ConnectReject reject) {
    return CapiMessage::Of(ConnectB3Resp{.ncci = IndicationOf<ConnectB3Ind>(indication).ncci,
                                         .reject = static_cast<std::uint16_t>(reject),
                                         .ncpi = X25AnswerNcpi(IndicationOf<ConnectB3Ind>(indication).ncpi)},
                           indication.header.msgNr);
}

CapiMessage DisconnectB3ReqInit(std::uint32_t ncci) {
    return CapiMessage::Of(DisconnectB3Req{.ncci = ncci});
}

CapiMessage DataB3ReqInit(std::uint32_t ncci, std::span<const std::uint8_t> data, std::uint16_t handle,
                          std::uint16_t flags) {
    return CapiMessage::Of(DataB3Req{.ncci = ncci, .data = data, .dataHandle = handle, .flags = flags});
}

CapiStruct X25CallNcpi(const X25Call& call) {
    std::string called = LastDigits(call.called);
    std::string calling = LastDigits(call.calling);
    if (call.x25Special) {
        calling.clear();
        if (call.called.starts_with('*'))
            called.clear();
    } else if (call.calling.starts_with('*')) {
        called.clear();
        calling.clear();
    }
    const CapiStruct userData = ANSItoHex(call.userData);
    CapiStruct ncpi{0, 0, 0}; // flags, group, channel
    AppendAddressBlock(ncpi, called, calling);
    if (call.x25Special && !userData.empty())
        ncpi.push_back(0);
    else
        ncpi.insert(ncpi.end(), std::begin(kFacilities), std::end(kFacilities));
    if (!call.x25Special || !userData.empty())
        ncpi.insert(ncpi.end(), userData.begin(), userData.end());
    ncpi.resize(std::min(ncpi.size(), kMaxNcpi));
    return ncpi;
}

CapiStruct X25AnswerNcpi(const CapiStruct& callerNcpi) {
    CapiStruct answer{0, 0, 0, 0};
    if (callerNcpi.size() > 5) {
        const std::uint8_t lengths = callerNcpi[3];
        const std::size_t rest = 4 + ((lengths >> 4) + (lengths & 0x0F) + 1) / 2;
        const auto windowAt = [&](std::size_t at) {
            return rest + at < callerNcpi.size() && callerNcpi[rest + at] == kFacilityWindowSize;
        };
        if (rest < callerNcpi.size() && callerNcpi[rest] > 0 && (windowAt(1) || windowAt(4))) {
            answer.insert(answer.end(), callerNcpi.begin() + static_cast<std::ptrdiff_t>(rest), callerNcpi.end());
            answer.resize(std::min(answer.size(), kMaxNcpi));
            return answer;
        }
    }
    answer.insert(answer.end(), std::begin(kFacilities), std::end(kFacilities));
    return answer;
}

X25Addresses ReadNcpiAddresses(const CapiStruct& ncpi) {
    X25Addresses addresses;
    if (ncpi.size() < 4)
        return addresses;
    const std::size_t callingLength = ncpi[3] >> 4;
    const std::size_t calledLength = ncpi[3] & 0x0F;
    std::string digits;
    for (std::size_t at = 4; at < ncpi.size() && digits.size() < callingLength + calledLength; ++at) {
        for (const int nibble : {ncpi[at] >> 4, ncpi[at] & 0x0F})
            digits.push_back(static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10));
    }
    if (digits.size() < callingLength + calledLength)
        return addresses;
    addresses.called = digits.substr(0, calledLength);
    addresses.calling = digits.substr(calledLength, callingLength);
    return addresses;
}

CapiStruct ANSItoHex(std::string_view text) {
    CapiStruct bytes;
    int high = -1;
    for (const char c : text) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else
            continue;
        if (high < 0) {
            high = value;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
        high = -1;
        if (bytes.size() == kMaxUserData)
            break;
    }
    return bytes;
}

bool CompNumbers(const CapiStruct& calledPartyNumber, std::string_view ownNumber) {
    const std::size_t length = calledPartyNumber.size();
    std::size_t compared = 0;
    bool equal = true;
    while (compared < length && compared < ownNumber.size()) {
        const char called = static_cast<char>(calledPartyNumber[length - 1 - compared]);
        const char own = ownNumber[ownNumber.size() - 1 - compared];
        ++compared;
        if (called != own) {
            equal = false;
            break;
        }
    }
    if (equal && compared == ownNumber.size())
        return true;
    const std::size_t notCompared = length - compared;
    return notCompared < 5 && notCompared + 3 < length;
}

std::string CallingNumberOf(const ConnectInd& indication) {
    const auto& number = indication.callingPartyNumber;
    if (number.size() <= 2)
        return {};
    return std::string(number.begin() + 2, number.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min<std::size_t>(number.size(), 2 + kMaxNumber)));
}

std::string CalledNumberOf(const ConnectInd& indication) {
    const auto& number = indication.calledPartyNumber;
    if (number.size() <= 1)
        return {};
    return std::string(number.begin() + 1, number.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min<std::size_t>(number.size(), 1 + kMaxNumber)));
}

} // namespace qx5::oftp
