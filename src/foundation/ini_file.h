#pragma once

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/text_match.h"

#include <list>
#include <map>
#include <optional>
#include <vector>

namespace qx5 {

/// A file that is no ini text, or a name that an ini file cannot hold.
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

/// An ini file in memory. Section and key names compare without regard to case and keep their order; names and
/// values are trimmed. Comments are not kept. Threads that share one need a lock.
class TMyMemIniFile {
public:
    struct Entry {
        AnsiString key;
        std::optional<AnsiString> value; ///< none for a line without "="
    };

    /// Does not touch the file.
    explicit TMyMemIniFile(Path file = {}, FileRights rights = FileRights::Normal);
    TMyMemIniFile(TMyMemIniFile&&) = default;
    TMyMemIniFile& operator=(TMyMemIniFile&&) = default;

    /// Made and loaded.
    static TMyMemIniFile Load(Path file, FileRights rights = FileRights::Normal);

    /// Takes the file's content, whatever the case of its name; a missing file is an empty one.
    void LoadFromFile();
    /// Writes the file, durably, when something was changed.
    void UpdateFile();
    const Path& FileName() const { return file_; }
    bool Modified() const { return modified_; }

    void SetText(AnsiView text);
    AnsiString GetText() const;

    std::optional<AnsiString> Find(AnsiView section, AnsiView key) const;
    AnsiString ReadString(AnsiView section, AnsiView key, AnsiView fallback = {}) const;
    /// A text that is no number gives the fallback ...
    int ReadInteger(AnsiView section, AnsiView key, int fallback) const;
    bool ReadBool(AnsiView section, AnsiView key, bool fallback) const;
    /// ... but here throws `EConvertError`.
    std::int64_t ReadInt64(AnsiView section, AnsiView key, std::int64_t fallback) const;

    /// Line breaks in the value become blanks.
    void WriteString(AnsiView section, AnsiView key, AnsiView value);
    void WriteInteger(AnsiView section, AnsiView key, int value);
    void WriteBool(AnsiView section, AnsiView key, bool value);
    /// As "$" and hexadecimal digits.
    void WriteInt64(AnsiView section, AnsiView key, std::int64_t value);

    std::vector<AnsiString> ReadSections() const;
    const std::vector<Entry>& ReadSectionValues(AnsiView section) const;
    bool SectionExists(AnsiView section) const;
    bool ValueExists(AnsiView section, AnsiView key) const { return Find(section, key).has_value(); }
    bool IsEmpty() const { return sections_.empty(); }

    void EraseSection(AnsiView section);
    void DeleteKey(AnsiView section, AnsiView key);

private:
    struct Section {
        AnsiString name;
        std::vector<Entry> entries;
    };

    Section& ForceSection(AnsiView name);

    Path file_;
    FileRights rights_;
    std::list<Section> sections_;
    std::map<AnsiString, std::list<Section>::iterator, CaseBlindLess> index_;
    bool modified_ = false;
};

} // namespace qx5
