#pragma once

#include <string>

namespace qx5 {

/// What a page tells its reader is in the reader's language, the session's, whatever the operator's is. Set for the
/// time of one request on its thread.
class PageLanguage {
public:
    explicit PageLanguage(std::string language);
    ~PageLanguage();
    PageLanguage(const PageLanguage&) = delete;
    PageLanguage& operator=(const PageLanguage&) = delete;

    /// Another language from now on, for the rest of the request: "de" or "en"; any other keeps the current one.
    static void Switch(const std::string& language);

private:
    std::string previous_;
};

/// A text for the page, in the request's language; outside a request in the operator's, as `Tr` gives it.
std::string TrPage(const char* text);

} // namespace qx5
