/*
 * Cleans and checks file names, and finds existing files regardless of case. Names from outside
 * are cut to their last part, made valid UTF-8, stripped of forbidden characters, kept apart from
 * internal names and then shortened; the check for such names simply runs this and compares. The
 * case-blind search walks a path part by part, each looked up in the folder resolved so far.
 */
#include "platform/file_names.h"

#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

namespace fs = std::filesystem;

/// Leaves room for the counters and extensions that are added later.
constexpr std::size_t kMaxNameBytes = 240;
// Counts the dot; a longer ending is treated as part of the name and may be cut.
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr std::string_view kForbidden = "<>:\"/\\|?*";

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < ' ' || c == '\x7F';
}

// Control characters count as blanks. The casts keep bytes of multi-byte characters, negative as
// signed `char`, from being trimmed.
std::string_view WithoutOuterBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

/// Bytes that are no UTF-8 are taken as Windows-1252.
std::string AsValidUtf8(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length; 0 marks bytes that cannot start a character, such as
        // 0x80 to 0xC1.
        const std::size_t size = lead < 0x80   ? 1
                                 : lead < 0xC2 ? 0
                                 : lead < 0xE0 ? 2
                                 : lead < 0xF0 ? 3
                                 : lead < 0xF5 ? 4
                                               : 0;
        const bool valid = size > 0 && raw_text::CharSize(text, i, Encoding::Utf8) >= size;
        result += valid ? std::string(text.substr(i, size)) : ToUtf8(AsAnsi(text.substr(i, 1)));
        i += valid ? size : 1;
    }
    return result;
}

std::string Shortened(const std::string& name) {
    if (name.size() <= kMaxNameBytes)
        return name;
    const std::size_t dot = name.rfind('.');
    const std::string extension =
        dot != std::string::npos && name.size() - dot <= kMaxExtensionBytes ? name.substr(dot) : "";
    std::size_t end = kMaxNameBytes - extension.size();
    // Moves the cut back to the start of a character. With ".txt" the stem may have 236 bytes; if
    // byte 236 continues a character begun at 235, the cut falls at 235.
    while ((name[end] & 0xC0) == 0x80)
        --end;
    return name.substr(0, end) + extension;
}

bool Exists(const Path& path) {
    // A path that cannot be examined counts as absent instead of throwing.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

Path ResolveName(const Path& folder, const Path& name) {
    if (Exists(folder / name))
        return name;
    std::optional<Path> best;
    std::error_code error;
    for (fs::directory_iterator entry(folder.empty() ? "." : folder, error), end; entry != end;
         entry.increment(error)) {
        const Path candidate = entry->path().filename();
        // Of several matches the smallest wins, so the result does not depend on the order in
        // which the folder lists them.
        if (SameText(candidate.native(), name.native()) && (!best || candidate < *best))
            best = candidate;
    }
    return best.value_or(name);
}

} // namespace

bool IsInternalFileName(std::string_view name) {
    return name.starts_with('.') || SameText(name, kFlagFileName) || SameText(name, kSentRegisterName) ||
           SameText(name.substr(0, 8), "~Restart");
}

std::string SafeFileName(std::string_view outsideName) {
    // Without a separator `npos` plus 1 is 0, which keeps the whole name.
    std::string name = AsValidUtf8(WithoutOuterBlanks(outsideName.substr(outsideName.find_last_of("/\\") + 1)));
    std::ranges::replace_if(
        name, [](char c) { return IsControl(c) || kForbidden.find(c) != std::string::npos; }, '_');
    // The prefix also takes the internal meaning away: ".." becomes "_..".
    if (name.empty() || IsInternalFileName(name))
        name.insert(0, 1, '_');
    // Last, because conversion and prefix can lengthen the name.
    return Shortened(name);
}

bool IsSafeFileName(std::string_view outsideName) {
    return !outsideName.empty() && SafeFileName(outsideName) == outsideName;
}

bool IsBareName(std::string_view name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && name != "." && name != "..";
}

std::string MakeValidFileName(std::string_view text) {
    std::string name(text);
    // Removed before trimming, since this can bare a blank: "? a" becomes " a", then "a".
    std::erase_if(name, [](char c) { return IsControl(c) || kForbidden.find(c) != std::string::npos; });
    name = std::string(WithoutOuterBlanks(name));
    // "." and ".." would name the folder itself or its parent, not a new one.
    if (name == "." || name == "..")
        name.clear();
    return name;
}

Path ResolveCaseBlind(const Path& path) {
    if (Exists(path))
        return path;
    Path resolved;
    // Once a part is missing, its folder cannot be listed, so the parts after it stay as given.
    for (const Path& name : path)
        resolved /= ResolveName(resolved, name);
    return resolved;
}

std::optional<Path> FindCaseBlind(const Path& path) {
    Path resolved = ResolveCaseBlind(path);
    return Exists(resolved) ? std::optional(std::move(resolved)) : std::nullopt;
}

} // namespace qx5
