#pragma once

#include "common/settings/setting.h"
#include "common/transfer/transport.h"

namespace qx5 {

// OFTP sessions
inline constexpr Setting<int> kPacketSize{"Odette|General|PacketSize", 2048};
inline constexpr Setting<int> kWindowSize{"Odette|General|WindowSize", 15};
inline constexpr Setting<bool> kUseCompression{"Odette|General|UseCompression", true};
inline constexpr Setting<bool> kUseRestart{"Odette|General|UseRestart", true};
inline constexpr Setting<bool> kDebugProtocol{"Odette|General|DebugProtocol", false};
inline constexpr Setting<int> kTimeOut{"Odette|General|TimeOut", 120};
inline constexpr Setting<bool> kForceCD{"Odette|General|ForceCD", false};
inline constexpr Setting<bool> kTestSSID{"Odette|General|TestSSID", false};
inline constexpr Setting<bool> kCheckAllNumbers{"Odette|ISDN|CheckAllNumbers", false};
inline constexpr Setting<bool> kDeactivateV42{"Odette|ISDN|DeactivateV42", false};

/// The session options as they are set now, within what the protocol allows.
TOdetCaps ReadSessionOptions();

// OFTP over TLS
inline constexpr Setting<bool> kTLSDebug{"Odette|TLS|Debug", false};
inline constexpr Setting<bool> kTLSClientCert{"Odette|TLS|ClientCert", false};
inline constexpr Setting<bool> kTLS10{"Odette|TLS|TLS10", false};
inline constexpr Setting<bool> kTLS11{"Odette|TLS|TLS11", true};
inline constexpr Setting<bool> kTLS12{"Odette|TLS|TLS12", true};
inline constexpr Setting<bool> kTLS13{"Odette|TLS|TLS13", true};
inline constexpr Setting<std::string> kTLSLevel{"Odette|OFTP2|TLSLevel"};

/// Stores a security level when none is stored: what the former cipher flags meant, or else the default.
void ConvertFormerTLSCipher();

// What this station proposes and accepts in setup documents (PDX)
inline constexpr Setting<bool> kPDXImportAllSubstations{"Odette|PDXPreferences|ImportAllSubstations", false};
inline constexpr Setting<std::string> kPDXSecureAuthentication{"Odette|PDXPreferences|SecureAuthentication",
                                                               "optional"};
inline constexpr Setting<std::string> kPDXPrimaryCipherSuite{"Odette|PDXPreferences|PrimaryCipherSuite"};
inline constexpr Setting<std::string> kPDXCipherSuites{"Odette|PDXPreferences|CipherSuites"};
inline constexpr Setting<std::string> kPDXEncryptedInbound{"Odette|PDXPreferences|EncryptedfilesInbound", "optional"};
inline constexpr Setting<std::string> kPDXSignedInbound{"Odette|PDXPreferences|SignedFilesInbound", "optional"};
inline constexpr Setting<std::string> kPDXCompressedInbound{"Odette|PDXPreferences|CompressedFilesInbound", "optional"};
inline constexpr Setting<std::string> kPDXSignedEERPsInbound{"Odette|PDXPreferences|SignedEERPsInbound", "optional"};
inline constexpr Setting<std::string> kPDXEncryptedOutbound{"Odette|PDXPreferences|EncryptedfilesOutbound", "optional"};
inline constexpr Setting<std::string> kPDXSignedOutbound{"Odette|PDXPreferences|SignedFilesOutbound", "optional"};
inline constexpr Setting<std::string> kPDXCompressedOutbound{"Odette|PDXPreferences|CompressedFilesOutbound",
                                                             "optional"};
inline constexpr Setting<std::string> kPDXSignedEERPsOutbound{"Odette|PDXPreferences|SignedEERPsOutbound", "optional"};

/// The password proposed for new partners.
inline constexpr Setting<std::string> kPDXDefaultPassword{"Secure|PDXPreferences|DefaultPassword"};

/// Moves a default password that stands in the clear into the secure store; with none in either, stores `shipped`.
void SecurePDXDefaultPassword(const std::string& shipped);

} // namespace qx5
