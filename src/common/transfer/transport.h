#pragma once

#include "platform/ansi_string.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qx5 {

/// The kinds of transport; the first three carry OFTP.
enum class TL3Type { l3tISDN, l3tTCPIP, l3tTLS, l3tSFTP, l3tAS2, l3tFTP };
using TL3TypeSet = std::set<TL3Type>;

std::string L3TypeToString(TL3Type type);
/// The reverse; any other text gives `l3tISDN`.
TL3Type StringToL3Type(std::string_view name);

enum class TListenState {
    lsUnknown,
    lsDisabled,
    lsStopped,
    lsInitializing,
    lsListening,
    lsListeningWithError,
    lsError
};

/// The OFTP record formats F, V, U and T, and the coder's own choice.
enum class TOdetFileFormat { offFixed, offVariable, offUnstructured, offText, offDefault };

/// The protocol versions, numbered as partner records hold them.
enum class TTLSVersion { tvSSL2, tvSSL3, tvTLS10, tvTLS11, tvTLS12, tvTLS13 };
using TTLSVersions = std::set<TTLSVersion>;

std::string TLSVerToStr(TTLSVersion version);
/// The version of a number of the standards (RFC 8446, B.1: 0x0301 is TLS 1.0); none for SSL and unknown ones.
std::optional<TTLSVersion> TlsVersionOf(int number);
/// The names, separated by commas.
std::string TLSVerToStr(const TTLSVersions& versions);

/// The options of OFTP sessions.
struct TOdetCaps {
    int bufSize = 2048;
    int window = 15;
    bool compression = true;
    char mode = 'B'; ///< "S" sends only, "R" receives only, "B" both
    bool restart = true;
    bool debug = false;
    bool tlsHardcoreDebug = false;
    int timeOut = 120; ///< seconds
    bool forceCD = false;
    bool testSSID = false;
    bool checkAllNumbers = false; ///< ISDN takes calls to any number
    bool deactivateV42 = false;   ///< ISDN offers X.75 without V.42bis compression
};

/// How a station is reached.
struct NetWorkParams {
    std::string ipAddress; ///< a host with an optional ":port", or a URL
    TTLSVersion maxTLSOutbound = TTLSVersion::tvTLS12;
    bool noDomainValidation = false;
    bool excludeDHE = false;

    std::string isdnNumber;  ///< dialled with the PBX prefix in front; the caller's number on an accepted call
    bool x25Special = false; ///< `x25Number` is an address of the partner's own for the X.25 call
    std::string x25Number;   ///< the X.25 address; ours: the external ISDN number
    int x25Channel = 0;
    std::string userDataB1; ///< user-user data of the call, in hexadecimal
    std::string userDataB3; ///< call user data of the X.25 call, in hexadecimal
    int x25Blocksize = 0;   ///< 10 for X.25 data packets of 1024 bytes, else 128
    bool disableV42bis = false;
};

} // namespace qx5
