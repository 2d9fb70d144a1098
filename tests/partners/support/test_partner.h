#pragma once

#include "partners/oftp_partner_edit.h"

#include <functional>

namespace qx5::test {

struct TestPartner {
    std::string keyCode;
    Path inDir;
    Path outDir;
};

/// Appends a TCP/IP partner for OFTP 2.0 to the table of the current data root, making the table and the partner's
/// folders, "In/NAME" and "Out/NAME" in that root. Its SSID and SFID are "O0013NAME" in upper case, both passwords
/// "SECRET", and its address 127.0.0.1. `change` may set anything else.
///
/// It needs the core services and `RegisterPartners`. An end-to-end test calls it on a `CoreServices` of its own, and
/// starts the program on that `Root()`.
TestPartner AddOFTPPartner(std::string_view name, const std::function<void(TOFTPPartnerEdit&)>& change = {});

} // namespace qx5::test
