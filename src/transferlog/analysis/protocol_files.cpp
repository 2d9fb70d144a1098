/*
 * Finds out which time span each protocol file covers, picks the file for a given date, and
 * converts program options to and from a single text. A file's span comes from the time stamps of
 * its first and last elements, so plain files need not be read in full when a tag stands near
 * their end. The backup list is sorted newest first, and the search by date depends on that order.
 */
#include "transferlog/analysis/protocol_files.h"

#include "foundation/dates.h"
#include "platform/compression.h"
#include "platform/file_stream.h"
#include "platform/folder_listing.h"
#include "transferlog/protocol_format.h"

#include <algorithm>
#include <array>

namespace qx5::analysis {
namespace {

constexpr std::size_t kBlock = 1024;

// Reads block by block until a CR or LF turns up. A block without one is added whole, and a text
// that ends without a line break is returned as it stands.
std::string FirstLineOf(Source& source) {
    std::string line;
    std::array<char, kBlock> block{};
    while (const std::size_t count = source.ReadSome(block)) {
        const std::string_view read(block.data(), count);
        const std::size_t end = read.find_first_of("\r\n");
        line += read.substr(0, end);
        if (end != read.npos)
            break;
    }
    return line;
}

} // namespace

std::string ReadFirstLine(const Path& file) {
    TFileStreamEx stream(file);
    if (file.extension() == ".gz") {
        InflateSource inflated(stream);
        return FirstLineOf(inflated);
    }
    return FirstLineOf(stream);
}

std::string ReadLastLine(const Path& file) {
    // The last element, which may span several lines: a text holds no unescaped "<" but that of its end tag.
    const TFileStreamEx stream(file);
    // Walks backwards from the end: a file of 2500 bytes is read from 1476, then from 452, then
    // from 0, stopping as soon as a tag is found.
    std::int64_t end = stream.Size();
    std::string tail;
    while (end > 0) {
        const std::int64_t start = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(kBlock));
        std::string block(static_cast<std::size_t>(end - start), '\0');
        block.resize(stream.ReadAt(start, block));
        // Each block goes in front of what was read before, and the search runs over the joined
        // text, so a tag cut by a block border is still found.
        tail.insert(0, block);
        end = start;
        // The later of the two kinds begins the last element.
        std::size_t last = tail.npos;
        for (const std::string_view tag : {"<jobev ", "<swevent "})
            if (const std::size_t found = tail.rfind(tag); found != tail.npos && (last == tail.npos || found > last))
                last = found;
        if (last != tail.npos)
            return tail.substr(last, tail.find_last_not_of("\r\n") + 1 - last);
    }
    // No tag in the whole file: all of its text is returned without the trailing line breaks. For
    // an empty file `npos + 1` wraps to 0, which gives an empty string.
    return tail.substr(0, tail.find_last_not_of("\r\n") + 1);
}

std::optional<DateTime> LineTimeStamp(std::string_view line) {
    const std::size_t found = line.find("time=\"");
    if (found == line.npos)
        return std::nullopt;
    // 6 is the length of `time="`, so `rest` begins with the value itself.
    const std::string_view rest = line.substr(found + 6);
    const std::size_t quote = rest.find('"');
    if (quote == rest.npos)
        return std::nullopt;
    return StrToDateTimeFmt(kProtocolTimeFormat, rest.substr(0, quote));
}

std::vector<TBackupItem> ListBackups(const Path& folder, std::string_view prefix) {
    std::vector<TBackupItem> backups;
    for (const FileInfo& file : ListFolder(folder, std::string(prefix) + "*")) {
        const Path path = folder / file.name;
        try {
            const auto start = LineTimeStamp(ReadFirstLine(path));
            if (!start)
                continue;
            TBackupItem item{.startDate = *start, .fileName = path};
            if (path.extension() != ".gz") {
                const auto end = LineTimeStamp(ReadLastLine(path));
                if (!end)
                    continue;
                // Archives ending in ".gz" skip this and keep a zero end, which
                // `FindProtocolForDate` replaces with a bound taken from the next newer file.
                item.endDate = *end;
            }
            backups.push_back(std::move(item));
        } catch (const std::exception&) {
            // an archive that cannot be read is not offered
        }
    }
    std::ranges::sort(backups, std::greater{}, &TBackupItem::startDate);
    return backups;
}

std::optional<TProtocolForDate> FindProtocolForDate(DateTime date, DateTime currentStart,
                                                    const std::vector<TBackupItem>& backups) {
    using namespace std::chrono_literals;
    if (!currentStart.IsZero() && currentStart <= date)
        return TProtocolForDate{};
    // `bound` is the latest moment the backup at hand can cover. With the current protocol
    // starting at 12:00:00, an archive from 10:00:00 without an end reaches to 11:59:59, and the
    // next older one to 9:59:59.
    DateTime bound = currentStart - 1s;
    for (const TBackupItem& backup : backups) {
        if (!backup.endDate.IsZero())
            bound = backup.endDate;
        if (backup.startDate <= date && date <= bound)
            return TProtocolForDate{&backup};
        bound = backup.startDate - 1s;
    }
    return std::nullopt;
}

// Quotes only switch the meaning of blanks and are dropped, as is the leading dash: `"-a b" -c`
// gives "a b" and "c". Text before a dash that opens an option is skipped, while a later dash
// inside it is kept.
std::vector<std::string> SplitAnalyserOptions(std::string_view text) {
    std::vector<std::string> options;
    std::optional<std::string> option;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!option) {
            if (c == '-')
                option.emplace();
        } else if (c == ' ' && !quoted) {
            options.push_back(*option);
            option.reset();
        } else {
            option->push_back(c);
        }
    }
    if (option && !option->empty())
        options.push_back(*option);
    return options;
}

std::string AnalyserOptionsText(const std::vector<std::string>& arguments) {
    std::string text;
    // Quoting each argument keeps its blanks together, and the added dash makes the splitter see
    // an option: `file` and `-x y` become `"-file" "-x y"`, which splits into "file" and "x y".
    for (const std::string& argument : arguments)
        text += "\"" + std::string(argument.starts_with('-') ? "" : "-") + argument + "\" ";
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace qx5::analysis
