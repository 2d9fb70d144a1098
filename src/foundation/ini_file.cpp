#include "foundation/ini_file.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/format.h"

namespace qx5 {
namespace {

bool BreaksLine(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

auto HasKey(AnsiView key) {
    return [key = Trim(key)](const TMyMemIniFile::Entry& entry) { return SameText(entry.key, key); };
}

/// A name must come back from the file as the name it was, and not as a line of another kind.
void CheckNames(AnsiView section, AnsiView key) {
    if (std::ranges::any_of(section, BreaksLine) || std::ranges::any_of(key, BreaksLine) || key.find('=') != key.npos ||
        key.starts_with('[') || key.starts_with(';'))
        throw EIniFileError(Format(Tr("Invalid name for an ini file entry: [%s] %s"), section, key));
}

} // namespace

TMyMemIniFile::TMyMemIniFile(Path file, FileRights rights) : file_(std::move(file)), rights_(rights) {}

TMyMemIniFile TMyMemIniFile::Load(Path file, FileRights rights) {
    TMyMemIniFile ini(std::move(file), rights);
    ini.LoadFromFile();
    return ini;
}

void TMyMemIniFile::LoadFromFile() {
    Bytes bytes;
    try {
        bytes = ReadFile(ResolveCaseBlind(file_));
    } catch (const EFOpenError& error) {
        if (error.Code() != ENOENT)
            throw;
    }
    const BytesView lastLine = BytesView(bytes).substr(bytes.find_last_of("\r\n") + 1);
    const bool cutInHeader = lastLine.starts_with('[') && lastLine.find_first_of("]=") == lastLine.npos;
    if (cutInHeader || bytes.find('\0') != Bytes::npos)
        throw EIniFileError(Format(Tr("The file \"%s\" is damaged."), file_));
    // Editors save UTF-8 with a byte order mark.
    SetText(bytes.starts_with("\xEF\xBB\xBF") ? ToAnsi(bytes.substr(3)) : AnsiString(AsAnsi(bytes)));
    modified_ = false;
}

void TMyMemIniFile::UpdateFile() {
    if (modified_)
        WriteFileDurably(ResolveCaseBlind(file_), AsBytes(GetText()), rights_);
    modified_ = false;
}

void TMyMemIniFile::SetText(AnsiView text) {
    index_.clear();
    sections_.clear();
    modified_ = true;
    Section* section = nullptr;
    for (const AnsiString& untrimmed : SplitLines(text)) {
        const AnsiString line = Trim(untrimmed);
        if (line.starts_with('[') && line.ends_with(']'))
            section = &ForceSection(line.substr(1, line.size() - 2));
        else if (!section || line.empty() || line.starts_with(';'))
            continue;
        else if (const std::size_t equals = line.find('='); equals != line.npos)
            section->entries.push_back({Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))});
        else
            section->entries.push_back({line, std::nullopt});
    }
}

AnsiString TMyMemIniFile::GetText() const {
    AnsiString text;
    for (const Section& section : sections_) {
        text += "[" + section.name + "]\r\n";
        for (const Entry& entry : section.entries)
            text += entry.key + (entry.value ? "=" + *entry.value : "") + "\r\n";
    }
    return text;
}

TMyMemIniFile::Section& TMyMemIniFile::ForceSection(AnsiView name) {
    const auto [place, added] = index_.try_emplace(Trim(name));
    if (added)
        place->second = sections_.insert(sections_.end(), {place->first, {}});
    return *place->second;
}

const std::vector<TMyMemIniFile::Entry>& TMyMemIniFile::ReadSectionValues(AnsiView section) const {
    static const std::vector<Entry> none;
    const auto found = index_.find(Trim(section));
    return found == index_.end() ? none : found->second->entries;
}

std::optional<AnsiString> TMyMemIniFile::Find(AnsiView section, AnsiView key) const {
    const std::vector<Entry>& entries = ReadSectionValues(section);
    const auto found = std::ranges::find_if(entries, HasKey(key));
    return found == entries.end() ? std::nullopt : found->value;
}

AnsiString TMyMemIniFile::ReadString(AnsiView section, AnsiView key, AnsiView fallback) const {
    return Find(section, key).value_or(AnsiString(fallback));
}

int TMyMemIniFile::ReadInteger(AnsiView section, AnsiView key, int fallback) const {
    return StrToIntDef(ReadString(section, key), fallback);
}

bool TMyMemIniFile::ReadBool(AnsiView section, AnsiView key, bool fallback) const {
    return ReadInteger(section, key, fallback) != 0;
}

std::int64_t TMyMemIniFile::ReadInt64(AnsiView section, AnsiView key, std::int64_t fallback) const {
    const AnsiString text = ReadString(section, key);
    return text.empty() ? fallback : StrToInt64(text);
}

void TMyMemIniFile::WriteString(AnsiView section, AnsiView key, AnsiView value) {
    CheckNames(section, Trim(key));
    AnsiString stored = Trim(value);
    std::ranges::replace_if(stored, BreaksLine, ' ');
    std::vector<Entry>& entries = ForceSection(section).entries;
    auto entry = std::ranges::find_if(entries, HasKey(key));
    if (entry == entries.end())
        entry = entries.insert(entry, {Trim(key), std::nullopt});
    modified_ = modified_ || entry->value != stored;
    entry->value = std::move(stored);
}

void TMyMemIniFile::WriteInteger(AnsiView section, AnsiView key, int value) {
    WriteString(section, key, IntToAnsi(value));
}

void TMyMemIniFile::WriteBool(AnsiView section, AnsiView key, bool value) {
    WriteInteger(section, key, value);
}

void TMyMemIniFile::WriteInt64(AnsiView section, AnsiView key, std::int64_t value) {
    WriteString(section, key, FormatAnsi("$%X", static_cast<std::uint64_t>(value)));
}

std::vector<AnsiString> TMyMemIniFile::ReadSections() const {
    std::vector<AnsiString> names;
    for (const Section& section : sections_)
        names.push_back(section.name);
    return names;
}

bool TMyMemIniFile::SectionExists(AnsiView section) const {
    return index_.contains(Trim(section));
}

void TMyMemIniFile::EraseSection(AnsiView section) {
    if (const auto removed = index_.extract(Trim(section))) {
        sections_.erase(removed.mapped());
        modified_ = true;
    }
}

void TMyMemIniFile::DeleteKey(AnsiView section, AnsiView key) {
    if (SectionExists(section) && std::erase_if(ForceSection(section).entries, HasKey(key)) > 0)
        modified_ = true;
}

} // namespace qx5
