#pragma once

#include "oftp/capi/capi_messages.h"

#include <string>
#include <string_view>

// The messages that an OFTP line over ISDN sends, with the parameters it uses: B protocols X.75 (ISO 7776) on layer
// 2 and ISO 8208 (X.25 DTE-DTE) on layer 3. The header's application id, and a request's message number, are set
// when the message is put; a response keeps the number of its indication.

namespace qx5::oftp {

/// The reject values of CONNECT_RESP.
enum class ConnectReject : std::uint16_t { accept = 0, ignore = 1, normalClearing = 2, userBusy = 3 };

/// CIP value 2, unrestricted digital information; in a CIP mask its bit.
inline constexpr std::uint16_t kCipUnrestrictedDigital = 2;
inline constexpr std::uint32_t kCipMaskUnrestrictedDigital = 1u << kCipUnrestrictedDigital;
/// The info mask of LISTEN_REQ: charging information.
inline constexpr std::uint32_t kInfoMaskCharging = 0x40;

/// An X.25 call on the B channel: the addresses and the call user data of the call request packet.
struct X25Call {
    std::string_view called;
    std::string_view calling;
    std::string_view userData; ///< hexadecimal digits (`ANSItoHex`)
    bool x25Special = false;
};

/// The X.25 addresses that a caller's NCPI carries.
struct X25Addresses {
    std::string called;
    std::string calling;
};

CapiMessage ConnectReqInit(std::uint32_t controller, std::string_view ownNumber, std::string_view partnerNumber,
                           std::uint16_t b2Protocol, std::string_view userData);
/// `indication` is a CONNECT_IND.
CapiMessage ConnectRespInit(const CapiMessage& indication, ConnectReject reject, std::uint16_t b2Protocol);
/// The answers that carry no more than the identifier of their indication (and DATA_B3_RESP its data handle).
CapiMessage ConnectActiveRespInit(const CapiMessage& indication);
CapiMessage DisconnectRespInit(const CapiMessage& indication);
CapiMessage InfoRespInit(const CapiMessage& indication);
CapiMessage ConnectB3ActiveRespInit(const CapiMessage& indication);
CapiMessage DisconnectB3RespInit(const CapiMessage& indication);
CapiMessage ResetB3RespInit(const CapiMessage& indication);
CapiMessage DataB3RespInit(const CapiMessage& indication);
CapiMessage DisconnectReqInit(std::uint32_t plci);
CapiMessage ListenReqInit(std::uint32_t controller, std::uint32_t cipMask);
CapiMessage ConnectB3ReqInit(std::uint32_t plci, const X25Call& call);
/// `indication` is a CONNECT_B3_IND; its facilities are accepted when they offer a window size.
CapiMessage ConnectB3RespInit(const CapiMessage& indication, ConnectReject reject);
CapiMessage DisconnectB3ReqInit(std::uint32_t ncci);
/// The data stay the caller's until DATA_B3_CONF.
CapiMessage DataB3ReqInit(std::uint32_t ncci, std::span<const std::uint8_t> data, std::uint16_t handle,
                          std::uint16_t flags = 0);

/// The NCPI of a CONNECT_B3_REQ (ISO 8208 call request); at most 80 bytes.
CapiStruct X25CallNcpi(const X25Call& call);
/// The NCPI that answers a caller's NCPI.
CapiStruct X25AnswerNcpi(const CapiStruct& callerNcpi);
/// The addresses in a caller's NCPI; empty ones for an NCPI too short to hold them.
X25Addresses ReadNcpiAddresses(const CapiStruct& ncpi);

/// The bytes written as hexadecimal digits in `text`; other characters are skipped, an unpaired last digit is
/// dropped; at most 20 bytes.
CapiStruct ANSItoHex(std::string_view text);
/// Whether a call to `calledPartyNumber` (its type byte first) is meant for `ownNumber`: compared from the end.
bool CompNumbers(const CapiStruct& calledPartyNumber, std::string_view ownNumber);

/// The digits of CONNECT_IND's calling party number, behind its type and presentation bytes; at most 40.
std::string CallingNumberOf(const ConnectInd& indication);
/// The digits of the called party number, behind its type byte; at most 40.
std::string CalledNumberOf(const ConnectInd& indication);

} // namespace qx5::oftp
