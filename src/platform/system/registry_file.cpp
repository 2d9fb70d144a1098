#include "platform/system/registry_file.h"

#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>
#include <sys/file.h>

namespace qx5 {
namespace {

constexpr std::string_view kTypeLetters = "sif"; // in the order of RegistryValue
constexpr std::string_view kReadable = " \\/:,$|";

struct Entry {
    std::string key;
    std::string name;
    RegistryValue value;

    bool operator==(const Entry&) const = default;
};

using Entries = std::vector<Entry>;

std::string_view Normalised(std::string_view key) {
    key.remove_prefix(std::min(key.find_first_not_of('\\'), key.size()));
    return key.substr(0, key.find_last_not_of('\\') + 1);
}

auto IsValue(std::string_view key, std::string_view name) {
    return [=](const Entry& entry) { return SameText(entry.key, Normalised(key)) && SameText(entry.name, name); };
}

/// The rest of the entry's key, when that is `key` or lies below it.
std::optional<std::string_view> PathBelow(const Entry& entry, std::string_view key) {
    key = Normalised(key);
    const std::string_view own = entry.key;
    if (!SameText(own.substr(0, key.size()), key) ||
        (!key.empty() && own.size() > key.size() && own[key.size()] != '\\'))
        return std::nullopt;
    return Normalised(own.substr(key.size()));
}

template <typename Number>
std::optional<RegistryValue> ParseNumber(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
    return error == std::errc() && end == text.end() ? std::optional<RegistryValue>(number) : std::nullopt;
}

std::optional<Entry> ParseLine(const std::string& line) {
    if (std::ranges::count(line, '\t') != 3)
        return std::nullopt;
    std::array<std::string, 4> fields;
    std::istringstream input(line);
    for (std::string& field : fields)
        std::getline(input, field, '\t');
    const auto& [key, name, type, text] = fields;
    const std::optional<RegistryValue> value = type == "s"   ? PercentDecode(text)
                                               : type == "i" ? ParseNumber<std::int64_t>(text)
                                               : type == "f" ? ParseNumber<double>(text)
                                                             : std::nullopt;
    return value ? std::optional(Entry{PercentDecode(key), PercentDecode(name), *value}) : std::nullopt;
}

std::string ToLine(const Entry& entry) {
    const auto* text = std::get_if<std::string>(&entry.value);
    const auto* integer = std::get_if<std::int64_t>(&entry.value);
    const std::string value = text      ? PercentEncode(*text, kReadable)
                              : integer ? std::to_string(*integer)
                                        : Format("%.17g", std::get<double>(entry.value));
    return Format("%s\t%s\t%c\t%s\n", PercentEncode(entry.key, kReadable), PercentEncode(entry.name, kReadable),
                  kTypeLetters[entry.value.index()], value);
}

Entries Load(const Path& file) {
    Entries entries;
    std::istringstream lines(FileExists(file) ? ReadFile(file) : "");
    for (std::string line; std::getline(lines, line);) {
        auto entry = ParseLine(line);
        if (!entry || lines.eof())
            throw Exception(
                Format(Tr("The file \"%s\" is damaged and was kept as \"%s\"."), file, MoveDamagedFileAside(file)));
        entries.push_back(std::move(*entry));
    }
    return entries;
}

/// Reads, changes and writes under a lock, so that no writer loses another's change.
template <typename Change>
void Update(const Path& file, Change change) {
    ForceDirectories(file.parent_path());
    const TFileStreamEx lock(file.native() + ".lock", FileMode::OpenAlways);
    while (flock(lock.Handle(), LOCK_EX) != 0) {
        if (errno != EINTR)
            ThrowFileError(TrNoop("Cannot lock \"%s\""), file);
    }
    const Entries before = Load(file);
    Entries entries = before;
    change(entries);
    if (entries == before)
        return;
    std::string text;
    for (const Entry& entry : entries)
        text += ToLine(entry);
    WriteFileDurably(file, text, FileRights::OwnerOnly);
}

} // namespace

std::optional<RegistryValue> RegistryFile::Read(std::string_view key, std::string_view name) const {
    const Entries entries = Load(file_);
    const auto found = std::ranges::find_if(entries, IsValue(key, name));
    return found == entries.end() ? std::nullopt : std::optional(found->value);
}

std::vector<std::string> RegistryFile::ValueNames(std::string_view key) const {
    std::vector<std::string> names;
    for (const Entry& entry : Load(file_)) {
        if (PathBelow(entry, key) == "")
            names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> RegistryFile::SubKeys(std::string_view key) const {
    std::vector<std::string> names;
    for (const Entry& entry : Load(file_)) {
        const std::string_view below = PathBelow(entry, key).value_or("");
        const std::string_view name = below.substr(0, below.find('\\'));
        if (!name.empty() &&
            std::ranges::none_of(names, [&](const std::string& known) { return SameText(known, name); }))
            names.emplace_back(name);
    }
    return names;
}

bool RegistryFile::KeyExists(std::string_view key) const {
    return std::ranges::any_of(Load(file_), [&](const Entry& entry) { return PathBelow(entry, key).has_value(); });
}

void RegistryFile::Write(std::string_view key, std::string_view name, const RegistryValue& value) const {
    Update(file_, [&](Entries& entries) {
        if (const auto found = std::ranges::find_if(entries, IsValue(key, name)); found != entries.end())
            found->value = value;
        else
            entries.push_back({std::string(Normalised(key)), std::string(name), value});
    });
}

void RegistryFile::DeleteValue(std::string_view key, std::string_view name) const {
    Update(file_, [&](Entries& entries) { std::erase_if(entries, IsValue(key, name)); });
}

void RegistryFile::DeleteKey(std::string_view key) const {
    Update(file_, [&](Entries& entries) {
        std::erase_if(entries, [&](const Entry& entry) { return PathBelow(entry, key).has_value(); });
    });
}

} // namespace qx5
