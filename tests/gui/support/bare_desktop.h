#pragma once

#include "support/files.h"

#include <string>

namespace qx5::test {

/// A desktop on which xdg-open is installed but finds no program for anything, as on a server without a desktop
/// environment: it says so on standard error and ends with its exit code 3. For as long as it lives, PATH leads to it.
class BareDesktop {
public:
    BareDesktop();
    ~BareDesktop();
    BareDesktop(const BareDesktop&) = delete;
    BareDesktop& operator=(const BareDesktop&) = delete;

private:
    TempDir folder_;
    std::string path_;
};

} // namespace qx5::test
