/*
 * Drives a libcurl transfer that another thread can break off, and takes the host out of a URL.
 */
#include "platform/net/curl_easy.h"

#include <memory>

namespace qx5::curl {

CURLcode PerformUntilStopped(CURL* easy, std::stop_token stop) {
    const std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    // A wakeup that comes before the poll ends the next poll at once. Declared after `multi`, so
    // that it is gone before the handle it wakes.
    const std::stop_callback onStop(stop, [&] { curl_multi_wakeup(multi.get()); });
    int running = 1;
    while (!stop.stop_requested() && curl_multi_perform(multi.get(), &running) == CURLM_OK && running > 0)
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    int queued = 0;
    const CURLMsg* message = curl_multi_info_read(multi.get(), &queued);
    // No message means that the transfer did not finish. The result is read before the handle is
    // removed, which invalidates `message`.
    const CURLcode code = message ? message->data.result : CURLE_ABORTED_BY_CALLBACK;
    curl_multi_remove_handle(multi.get(), easy);
    return code;
}

std::string HostOf(const char* url, unsigned int flags) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    if (curl_url_set(parsed.get(), CURLUPART_URL, url, flags) == CURLUE_OK)
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
    const std::unique_ptr<char, decltype(&curl_free)> owned(host, curl_free);
    const std::string name = host ? host : "";
    // "[::1]" has 5 characters; the 3 from index 1 are "::1".
    return name.starts_with('[') ? name.substr(1, name.size() - 2) : name;
}

} // namespace qx5::curl
