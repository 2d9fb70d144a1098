#pragma once

// What the clients on libcurl share. Only sources of `platform/` include this header.

#include <curl/curl.h>

#include <stop_token>
#include <string>

namespace qx5::curl {

/// Runs one transfer on the multi interface, because only its wait can be ended at once. A stop ends it as
/// aborted by a callback.
CURLcode PerformUntilStopped(CURL* easy, std::stop_token stop);

/// The host that `url` names, without the brackets of an IPv6 address; empty where it names none.
std::string HostOf(const char* url, unsigned int flags = 0);

} // namespace qx5::curl
