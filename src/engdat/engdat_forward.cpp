/*
 * Keeps the rules that sort received packages into folders and finds the rule for a name. The
 * constructor reads the file into `settings_`, which `SetName` then searches in three passes, with
 * `Take` storing the match. The match stays readable until the next `SetName` or `SaveOptions`.
 */
#include "engdat/engdat_forward.h"

#include "common/folders/dir_manager.h"
#include "foundation/text.h"
#include "platform/ansi_string.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/text_match.h"

#include <bit>

namespace qx5 {
namespace {

constexpr std::size_t kHeadSize = 6;

// Needs at least four bytes. Each goes through unsigned char first, since a byte from 0x80 up
// could otherwise be sign-extended and spoil the higher bits: FF FF FF FF gives -1, 03 00 00 00
// gives 3.
std::int32_t ReadInt32LE(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return std::bit_cast<std::int32_t>(value);
}

void AppendInt32LE(std::string& bytes, std::int32_t number) {
    const auto value = std::bit_cast<std::uint32_t>(number);
    for (std::size_t i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

TEngForward::TEngForward() : TEngForward(DirMan().Decode("$DATA$\\Engpart\\EngForw.prf")) {}

TEngForward::TEngForward(qx5::Path file) : file_(std::move(file)) {
    Load();
}

void TEngForward::Load() {
    Bytes bytes;
    try {
        if (!FileExists(file_))
            return;
        bytes = ReadFile(file_);
    } catch (const EOSError&) {
        // An unreadable file counts as a damaged one: nothing of it could be read.
        return;
    }
    // A damaged file is read as far as it goes.
    if (!bytes.empty())
        settings_.active = bytes[0] == 1;
    if (bytes.size() > 1)
        settings_.unpack = bytes[1] == 1;
    // The search type is read only from a complete head. A file of five bytes sets both flags and
    // leaves the search type at 0 and the rules empty.
    if (bytes.size() < kHeadSize)
        return;
    settings_.searchType = ReadInt32LE(std::string_view(bytes).substr(2, 4));
    for (const std::string& line : SplitLines(std::string_view(bytes).substr(kHeadSize))) {
        const std::string text = ToUtf8(AsAnsi(line));
        const std::size_t equals = text.find('=');
        // Only the first "=" separates, so "A=b=c" gives the name "A" and the path "b=c". A line
        // without one becomes a rule without a path, which `Take` refuses.
        if (equals == text.npos)
            settings_.rules.push_back({text, {}});
        else
            settings_.rules.push_back({text.substr(0, equals), text.substr(equals + 1)});
    }
}

void TEngForward::SaveOptions(EngForwardSettings settings) {
    for (EngForwardRule& rule : settings.rules) {
        rule.name = std::string(Trim(rule.name));
        rule.path = std::string(Trim(rule.path));
    }
    settings_ = std::move(settings);
    nameFound_ = false;
    forwardName_.clear();
    path_.clear();

    Bytes bytes{static_cast<char>(settings_.active ? 1 : 0), static_cast<char>(settings_.unpack ? 1 : 0)};
    AppendInt32LE(bytes, settings_.searchType);
    for (const EngForwardRule& rule : settings_.rules)
        bytes.append(AsBytes(ToAnsi(rule.name + "=" + rule.path))).append("\r\n");
    ForceDirectories(file_.parent_path());
    WriteFileDurably(file_, bytes);
}

// Changes the match only when it returns true; on false the caller's pass goes on to the next
// rule. After a match `forwardName_` is the rule's name, which is "*" for the catch-all, and not
// the name asked for.
bool TEngForward::Take(const EngForwardRule& rule) {
    // A rule without a folder would sort into the root of the file system.
    if (Trim(rule.path).empty())
        return false;
    forwardName_ = rule.name;
    nameFound_ = true;
    path_ = DirMan().Decode(rule.path).native();
    if (!path_.ends_with('/'))
        path_ += '/';
    return true;
}

// With the rules "AB" and "ABC" in this order, "abc" finds "ABC" by its whole name, but "XABCY"
// finds "AB", as the order decides in the second pass. Without a match the path stays "/", so
// callers must ask `NameFound`.
void TEngForward::SetName(std::string_view value) {
    forwardName_ = value;
    nameFound_ = false;
    path_ = "/";
    for (const EngForwardRule& rule : settings_.rules)
        if (SameText(rule.name, value) && Take(rule))
            return;
    // An empty rule name occurs in every text and would match here, so it is left out.
    for (const EngForwardRule& rule : settings_.rules)
        if (!rule.name.empty() && value.find(rule.name) != value.npos && Take(rule))
            return;
    for (const EngForwardRule& rule : settings_.rules)
        if (rule.name == "*" && Take(rule))
            return;
    forwardName_ = value;
}

} // namespace qx5
