#pragma once

#include "platform/error.h"

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

// The CAPI 2.0 messages that an OFTP line over ISDN exchanges with its controller (COMMON-ISDN-API 2.0, part I,
// chapter 5), read and written field by field in the byte order of the standard (little-endian). A "struct"
// parameter is a length byte (0xFF and a 16-bit length for 255 bytes and more) and its content.
// Every reader checks the parameters against the bytes received and throws `ECapiMessageError` for a message that
// does not fit.

namespace qx5::oftp {

class ECapiMessageError : public Exception {
public:
    using Exception::Exception;
};

enum class CapiCommand : std::uint8_t {
    cAlert = 0x01,
    cConnect = 0x02,
    cConnectActive = 0x03,
    cDisconnect = 0x04,
    cListen = 0x05,
    cInfo = 0x08,
    cSelectBProt = 0x41,
    cFacility = 0x80,
    cConnectB3 = 0x82,
    cConnectB3Active = 0x83,
    cDisconnectB3 = 0x84,
    cDataB3 = 0x86,
    cResetB3 = 0x87,
    cConnectB3T90Active = 0x88,
    cManufacturer = 0xFF,
};

enum class CapiSubcommand : std::uint8_t { scReq = 0x80, scConf = 0x81, scInd = 0x82, scResp = 0x83 };

/// The bytes of a struct parameter, without its length.
using CapiStruct = std::vector<std::uint8_t>;

/// The message header.
struct caMessage {
    std::uint16_t length = 0; ///< of the whole message; the writer sets it
    std::uint16_t applId = 0;
    CapiCommand command = CapiCommand::cConnect;
    CapiSubcommand subcommand = CapiSubcommand::scReq;
    std::uint16_t msgNr = 0;
};
inline constexpr std::size_t kCapiHeaderLength = 8;

/// The B protocol struct of CONNECT_REQ, CONNECT_RESP and SELECT_B_PROTOCOL_REQ.
struct BProtocol {
    std::uint16_t b1 = 0;
    std::uint16_t b2 = 0;
    std::uint16_t b3 = 0;
    CapiStruct b1Configuration;
    CapiStruct b2Configuration;
    CapiStruct b3Configuration;
};

/// The additional info struct: absent as a whole, or its four elements.
struct AdditionalInfo {
    bool present = false;
    CapiStruct bChannelInformation;
    CapiStruct keypadFacility;
    CapiStruct userUserData;
    CapiStruct facilityDataArray;
};

struct ConnectReq {
    std::uint32_t controller = 0;
    std::uint16_t cipValue = 0;
    CapiStruct calledPartyNumber;
    CapiStruct callingPartyNumber;
    CapiStruct calledPartySubaddress;
    CapiStruct callingPartySubaddress;
    BProtocol bProtocol;
    CapiStruct bc;
    CapiStruct llc;
    CapiStruct hlc;
    AdditionalInfo additionalInfo;
};
struct ConnectConf {
    std::uint32_t plci = 0;
    std::uint16_t info = 0;
};
struct ConnectInd {
    std::uint32_t plci = 0;
    std::uint16_t cipValue = 0;
    CapiStruct calledPartyNumber;  ///< type byte, then the digits
    CapiStruct callingPartyNumber; ///< type byte, presentation byte, then the digits
    CapiStruct calledPartySubaddress;
    CapiStruct callingPartySubaddress;
    CapiStruct bc;
    CapiStruct llc;
    CapiStruct hlc;
    AdditionalInfo additionalInfo;
};
struct ConnectResp {
    std::uint32_t plci = 0;
    std::uint16_t reject = 0;
    BProtocol bProtocol;
    CapiStruct connectedNumber;
    CapiStruct connectedSubaddress;
    CapiStruct llc;
    AdditionalInfo additionalInfo;
};
struct ConnectActiveInd {
    std::uint32_t plci = 0;
    CapiStruct connectedNumber;
    CapiStruct connectedSubaddress;
    CapiStruct llc;
};
struct ConnectActiveResp {
    std::uint32_t plci = 0;
};
struct DisconnectReq {
    std::uint32_t plci = 0;
    AdditionalInfo additionalInfo;
};
struct DisconnectConf {
    std::uint32_t plci = 0;
    std::uint16_t info = 0;
};
struct DisconnectInd {
    std::uint32_t plci = 0;
    std::uint16_t reason = 0;
};
struct DisconnectResp {
    std::uint32_t plci = 0;
};
struct ListenReq {
    std::uint32_t controller = 0;
    std::uint32_t infoMask = 0;
    std::uint32_t cipMask = 0;
    std::uint32_t cipMask2 = 0;
    CapiStruct callingPartyNumber;
    CapiStruct callingPartySubaddress;
};
struct ListenConf {
    std::uint32_t controller = 0;
    std::uint16_t info = 0;
};
struct InfoInd {
    std::uint32_t plci = 0; ///< or the controller
    std::uint16_t infoNumber = 0;
    CapiStruct infoElement;
};
struct InfoResp {
    std::uint32_t plci = 0;
};
struct SelectBProtocolReq {
    std::uint32_t plci = 0;
    BProtocol bProtocol;
};
struct SelectBProtocolConf {
    std::uint32_t plci = 0;
    std::uint16_t info = 0;
};
struct ConnectB3Req {
    std::uint32_t plci = 0;
    CapiStruct ncpi;
};
struct ConnectB3Conf {
    std::uint32_t ncci = 0;
    std::uint16_t info = 0;
};
struct ConnectB3Ind {
    std::uint32_t ncci = 0;
    CapiStruct ncpi;
};
struct ConnectB3Resp {
    std::uint32_t ncci = 0;
    std::uint16_t reject = 0;
    CapiStruct ncpi;
};
struct ConnectB3ActiveInd {
    std::uint32_t ncci = 0;
    CapiStruct ncpi;
};
struct ConnectB3ActiveResp {
    std::uint32_t ncci = 0;
};
struct DisconnectB3Req {
    std::uint32_t ncci = 0;
    CapiStruct ncpi;
};
struct DisconnectB3Conf {
    std::uint32_t ncci = 0;
    std::uint16_t info = 0;
};
struct DisconnectB3Ind {
    std::uint32_t ncci = 0;
    std::uint16_t reason = 0;
    CapiStruct ncpi;
};
struct DisconnectB3Resp {
    std::uint32_t ncci = 0;
};

/// DATA_B3 flags.
inline constexpr std::uint16_t kQualifierBit = 0x0001;
inline constexpr std::uint16_t kMoreDataBit = 0x0002;
inline constexpr std::uint16_t kDeliveryConfirmation = 0x0004;

/// The data travel beside the message: the writer puts their address into the 64-bit data field (the 32-bit one
/// stays 0), and the reader takes either. The bytes stay the sender's until DATA_B3_CONF, or the library's until
/// DATA_B3_RESP.
struct DataB3Req {
    std::uint32_t ncci = 0;
    std::span<const std::uint8_t> data;
    std::uint16_t dataHandle = 0;
    std::uint16_t flags = 0;
};
struct DataB3Conf {
    std::uint32_t ncci = 0;
    std::uint16_t dataHandle = 0;
    std::uint16_t info = 0;
};
struct DataB3Ind {
    std::uint32_t ncci = 0;
    std::uint64_t dataAddress = 0; ///< of the library's buffer; only `DataOf` reads it
    std::uint16_t dataLength = 0;
    std::uint16_t dataHandle = 0;
    std::uint16_t flags = 0;
};
struct DataB3Resp {
    std::uint32_t ncci = 0;
    std::uint16_t dataHandle = 0;
};
struct ResetB3Ind {
    std::uint32_t ncci = 0;
    CapiStruct ncpi;
};
struct ResetB3Resp {
    std::uint32_t ncci = 0;
};

/// A message of a kind the program does not take apart (ALERT, FACILITY, MANUFACTURER ...): its header tells it.
struct OtherMessage {};

using CapiParameters =
    std::variant<OtherMessage, ConnectReq, ConnectConf, ConnectInd, ConnectResp, ConnectActiveInd, ConnectActiveResp,
                 DisconnectReq, DisconnectConf, DisconnectInd, DisconnectResp, ListenReq, ListenConf, InfoInd, InfoResp,
                 SelectBProtocolReq, SelectBProtocolConf, ConnectB3Req, ConnectB3Conf, ConnectB3Ind, ConnectB3Resp,
                 ConnectB3ActiveInd, ConnectB3ActiveResp, DisconnectB3Req, DisconnectB3Conf, DisconnectB3Ind,
                 DisconnectB3Resp, DataB3Req, DataB3Conf, DataB3Ind, DataB3Resp, ResetB3Ind, ResetB3Resp>;

/// One CAPI message: the header and the parameters its command and subcommand carry.
struct CapiMessage {
    caMessage header;
    CapiParameters parameters;

    /// Which record goes with which command and subcommand is fixed: this makes the header fit the record.
    template <typename T>
    static CapiMessage Of(T parameters, std::uint16_t msgNr = 0);

    bool IsRequest() const { return header.subcommand == CapiSubcommand::scReq; }
    bool IsConfirmation() const { return header.subcommand == CapiSubcommand::scConf; }
    bool IsIndication() const { return header.subcommand == CapiSubcommand::scInd; }
    bool IsResponse() const { return header.subcommand == CapiSubcommand::scResp; }
    bool Is(CapiCommand command, CapiSubcommand subcommand) const {
        return header.command == command && header.subcommand == subcommand;
    }
    template <typename T>
    const T* As() const {
        return std::get_if<T>(&parameters);
    }
    template <typename T>
    T* As() {
        return std::get_if<T>(&parameters);
    }
};

/// The command and subcommand of each record.
struct CapiKind {
    CapiCommand command;
    CapiSubcommand subcommand;
};
template <typename T>
constexpr CapiKind KindOf() {
    using C = CapiCommand;
    using S = CapiSubcommand;
    if constexpr (std::is_same_v<T, ConnectReq>)
        return {C::cConnect, S::scReq};
    else if constexpr (std::is_same_v<T, ConnectConf>)
        return {C::cConnect, S::scConf};
    else if constexpr (std::is_same_v<T, ConnectInd>)
        return {C::cConnect, S::scInd};
    else if constexpr (std::is_same_v<T, ConnectResp>)
        return {C::cConnect, S::scResp};
    else if constexpr (std::is_same_v<T, ConnectActiveInd>)
        return {C::cConnectActive, S::scInd};
    else if constexpr (std::is_same_v<T, ConnectActiveResp>)
        return {C::cConnectActive, S::scResp};
    else if constexpr (std::is_same_v<T, DisconnectReq>)
        return {C::cDisconnect, S::scReq};
    else if constexpr (std::is_same_v<T, DisconnectConf>)
        return {C::cDisconnect, S::scConf};
    else if constexpr (std::is_same_v<T, DisconnectInd>)
        return {C::cDisconnect, S::scInd};
    else if constexpr (std::is_same_v<T, DisconnectResp>)
        return {C::cDisconnect, S::scResp};
    else if constexpr (std::is_same_v<T, ListenReq>)
        return {C::cListen, S::scReq};
    else if constexpr (std::is_same_v<T, ListenConf>)
        return {C::cListen, S::scConf};
    else if constexpr (std::is_same_v<T, InfoInd>)
        return {C::cInfo, S::scInd};
    else if constexpr (std::is_same_v<T, InfoResp>)
        return {C::cInfo, S::scResp};
    else if constexpr (std::is_same_v<T, SelectBProtocolReq>)
        return {C::cSelectBProt, S::scReq};
    else if constexpr (std::is_same_v<T, SelectBProtocolConf>)
        return {C::cSelectBProt, S::scConf};
    else if constexpr (std::is_same_v<T, ConnectB3Req>)
        return {C::cConnectB3, S::scReq};
    else if constexpr (std::is_same_v<T, ConnectB3Conf>)
        return {C::cConnectB3, S::scConf};
    else if constexpr (std::is_same_v<T, ConnectB3Ind>)
        return {C::cConnectB3, S::scInd};
    else if constexpr (std::is_same_v<T, ConnectB3Resp>)
        return {C::cConnectB3, S::scResp};
    else if constexpr (std::is_same_v<T, ConnectB3ActiveInd>)
        return {C::cConnectB3Active, S::scInd};
    else if constexpr (std::is_same_v<T, ConnectB3ActiveResp>)
        return {C::cConnectB3Active, S::scResp};
    else if constexpr (std::is_same_v<T, DisconnectB3Req>)
        return {C::cDisconnectB3, S::scReq};
    else if constexpr (std::is_same_v<T, DisconnectB3Conf>)
        return {C::cDisconnectB3, S::scConf};
    else if constexpr (std::is_same_v<T, DisconnectB3Ind>)
        return {C::cDisconnectB3, S::scInd};
    else if constexpr (std::is_same_v<T, DisconnectB3Resp>)
        return {C::cDisconnectB3, S::scResp};
    else if constexpr (std::is_same_v<T, DataB3Req>)
        return {C::cDataB3, S::scReq};
    else if constexpr (std::is_same_v<T, DataB3Conf>)
        return {C::cDataB3, S::scConf};
    else if constexpr (std::is_same_v<T, DataB3Ind>)
        return {C::cDataB3, S::scInd};
    else if constexpr (std::is_same_v<T, DataB3Resp>)
        return {C::cDataB3, S::scResp};
    else if constexpr (std::is_same_v<T, ResetB3Ind>)
        return {C::cResetB3, S::scInd};
    else if constexpr (std::is_same_v<T, ResetB3Resp>)
        return {C::cResetB3, S::scResp};
    else
        static_assert(sizeof(T) == 0, "not a CAPI message");
}

template <typename T>
CapiMessage CapiMessage::Of(T parameters, std::uint16_t msgNr) {
    const CapiKind kind = KindOf<T>();
    return {
        .header = {.length = 0, .applId = 0, .command = kind.command, .subcommand = kind.subcommand, .msgNr = msgNr},
        .parameters = std::move(parameters)};
}

/// The message as CAPI takes it, its length in the header. Throws `ECapiMessageError` for an `OtherMessage`, and
/// for a struct or data longer than a message can carry.
std::vector<std::uint8_t> WriteCapiMessage(const CapiMessage& message);
/// The same into `into`, whose room is used again: a line writes every message it sends into one buffer.
void WriteCapiMessage(const CapiMessage& message, std::vector<std::uint8_t>& into);
/// A message as CAPI delivers it. Bytes behind the parameters that a later version of the standard added are
/// skipped; a message of another kind than the program uses is an `OtherMessage` with its header.
CapiMessage ReadCapiMessage(std::span<const std::uint8_t> bytes);

/// The data of an indication that CAPI delivered: trusts the address, so only for a message fetched from CAPI.
std::span<const std::uint8_t> DataOf(const DataB3Ind& indication);

} // namespace qx5::oftp
