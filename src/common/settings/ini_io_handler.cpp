#include "common/settings/ini_io_handler.h"

#include "foundation/text.h"

namespace qx5 {

TIniFileIOHandler::TIniFileIOHandler(std::string_view file, FileRights rights)
    : file_(file, [rights](const Path& path) { return TMyMemIniFile::Load(path, rights); }) {}

std::pair<AnsiString, AnsiString> TIniFileIOHandler::SectionAndKey(std::string_view path) const {
    return {StoredName(Tail(path.substr(0, path.rfind('|')), "|")), StoredName(Tail(path, "|"))};
}

SettingValue TIniFileIOHandler::Read(std::string_view path, TSettingMode) {
    const auto [section, key] = SectionAndKey(path);
    const auto stored = file_.Read().Find(section, key);
    return stored ? SettingValue(PlainValue(*stored)) : SettingValue();
}

NamedValues TIniFileIOHandler::GetValues(std::string_view path, TSettingMode) {
    NamedValues values;
    for (const auto& [key, value] : file_.Read().ReadSectionValues(StoredName(Tail(path, "|"))))
        if (value)
            values.emplace_back(ToUtf8(key), PlainValue(*value));
    return values;
}

void TIniFileIOHandler::Write(std::span<const SettingChange> changes) {
    file_.Update([&](TMyMemIniFile& ini, const Path&) {
        for (const SettingChange& change : changes) {
            const auto [section, key] = SectionAndKey(change.path);
            if (change.value.IsEmpty())
                ini.DeleteKey(section, key);
            else if (const AnsiString value = StoredValue(change); ini.Find(section, key) != value)
                ini.WriteString(section, key, value);
        }
        ini.UpdateFile();
    });
}

AnsiString TIniFileIOHandler::StoredName(std::string_view name) const {
    return ToAnsi(name);
}

AnsiString TIniFileIOHandler::StoredValue(const SettingChange& change) const {
    const std::string text = change.value.AsString();
    const AnsiString stored = ToAnsi(text);
    if (ToUtf8(stored) != text)
        throw EConvertError(Format(
            TrCommon("The setting \"%s\" cannot hold characters outside the Western European set."), change.path));
    return stored;
}

std::string TIniFileIOHandler::PlainValue(AnsiView stored) const {
    return ToUtf8(stored);
}

} // namespace qx5
