#pragma once

#include <string>

namespace qx5 {

/// Who a file came from or goes to. The key code is carried through, since names need not be unique.
struct EdiPartner {
    std::string keyCode;
    std::string name; ///< for messages and scripts
};

} // namespace qx5
