#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// A process id: it links an operation, a job, a file and their protocol lines. 0 means none.
using TGPID = std::int64_t;

/// The process ids of an operation and its ancestors: its own first, the job's last.
using TGPIDChain = std::vector<TGPID>;

std::string GPIDToString(TGPID id);
/// Throws `EConvertError` for a text that is no decimal number.
TGPID StringToGPID(std::string_view text);
TGPID StringToGPIDDef(std::string_view text, TGPID fallback);

/// The ids joined by ":"; "0" for an empty chain.
std::string IDChainToString(const TGPIDChain& chain);
/// The reverse. Elements that are 0 or no number are left out.
TGPIDChain StringTOIDChain(std::string_view text);

} // namespace qx5
