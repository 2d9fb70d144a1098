/*
 * Answers a request for a static file: resolves the path below the web root, compares dates and
 * attaches an open stream to the response. The date written as Last-Modified comes back in
 * If-Modified-Since, so the formatting and parsing functions must keep the same format. A path
 * that leaves the root and one that names no file raise the same exception.
 */
#include "web/static_files.h"

#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/text_match.h"

#include <array>
#include <ctime>

namespace qx5 {

std::string MimeTypeOf(std::string_view fileName) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
        {".css", "text/css"},
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "application/javascript"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain"},
        {".xml", "text/xml"},
        {".pdf", "application/pdf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
    }};
    // The last dot decides: "site.min.js" gives ".js", and "README" has none and gets the default.
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos) {
        for (const auto& [extension, type] : kTypes) {
            if (SameText(fileName.substr(dot), extension))
                return std::string(type);
        }
    }
    return "application/octet-stream";
}

std::string HttpDate(SystemTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::optional<SystemTime> ParseHttpDate(std::string_view text) {
    std::tm parts{};
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (!end)
        return std::nullopt;
    // timegm reads the fields as UTC, where mktime would apply the local zone.
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

void ServeStaticFile(const Path& wwwRoot, std::string_view requestPath, const WebRequest& request,
                     WebResponse& response) {
    const auto notFound = [&] { return EResourceNotFound(requestPath); };
    std::error_code error;
    const Path root = std::filesystem::weakly_canonical(wwwRoot, error);
    if (error)
        throw notFound();
    std::string relative(requestPath);
    // Joining an absolute path would replace the root instead of extending it.
    while (relative.starts_with('/'))
        relative.erase(0, 1);
    const Path file = std::filesystem::weakly_canonical(root / relative, error);
    // Compares whole components after links are resolved: with root /srv/www, /srv/www-old/a
    // differs at "www" and is refused. If `fileAt` is at its end, the path is the root itself.
    const auto [rootEnd, fileAt] = std::ranges::mismatch(root, file);
    if (error || rootEnd != root.end() || fileAt == file.end())
        throw notFound();
    const std::optional<FileInfo> info = StatFile(file);
    if (!info || info->isFolder)
        throw notFound();
    const auto modified = std::chrono::time_point_cast<std::chrono::seconds>(info->modified);
    if (const std::optional<SystemTime> since = ParseHttpDate(request.Header("If-Modified-Since"))) {
        const auto difference = *since - modified;
        // Tests nearness, not order: for a file of 10:00:05, dates from 10:00:04 to 10:00:06 give
        // 304, and 10:00:07 or an hour later gets the file.
        if (difference < std::chrono::seconds(2) && difference > -std::chrono::seconds(2)) {
            response.status = 304;
            return;
        }
    }
    response.contentType = MimeTypeOf(file.filename().string());
    response.SetHeader("Content-Disposition", "inline");
    response.SetHeader("Last-Modified", HttpDate(modified));
    auto stream = std::make_unique<TFileStreamEx>(file, FileMode::Read);
    // Read before the move below, which leaves `stream` empty.
    const std::int64_t size = stream->Size();
    response.stream = {std::move(stream), size};
}

} // namespace qx5
