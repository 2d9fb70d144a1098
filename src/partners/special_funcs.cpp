/*
 * Converts a partner's special settings to and from ini text with the single section "Options".
 * Tables tie most keys to their fields, and `Parse` and `ToIniText` walk the same tables; keys
 * with rules of their own have helpers. Many values are written only when they differ from what
 * `Parse` assumes for a missing key, so such a default must be changed on both sides. `Parse` also
 * accepts older keys that `ToIniText` does not write. Own IDs are looked up through the mandant
 * manager while parsing.
 */
#include "partners/special_funcs.h"

#include "foundation/ini_file.h"
#include "foundation/text.h"
#include "partners/mandant_manager.h"

namespace qx5 {
namespace {

using enum TOdetFileFormat;
using enum TTLSVersion;

constexpr AnsiView kSection = "Options";
/// Stands for a blank, which an ini value would lose.
constexpr char kStoredBlank = '\xFF';

// One row of a table: the ini key and a pointer to the member it belongs to. A setting of a plain
// type needs only a new row to be both read and written.
template <typename T>
struct Key {
    AnsiView name;
    T TSpecialFuncs::*field;
};

// These are written only when they are true, not empty or above 0 ...
constexpr Key<bool> kSwitches[] = {{"RecordLineFeed", &TSpecialFuncs::recordsWithLF},
                                   {"RemoveLineFeeds", &TSpecialFuncs::removeLinefeeds},
                                   {"EbcDicReceive", &TSpecialFuncs::ebcDicReceive},
                                   {"EbcDicSend", &TSpecialFuncs::ebcDicSend},
                                   {"EdiActive", &TSpecialFuncs::ediActive},
                                   {"DisableV42bis", &TSpecialFuncs::disableV42bis},
                                   {"NoDomainValidation", &TSpecialFuncs::noDomainValidation},
                                   {"FullWindowsCharset", &TSpecialFuncs::extendedFileName},
                                   {"BlindEERP", &TSpecialFuncs::blindEERP},
                                   {"ExcludeDHE", &TSpecialFuncs::excludeDHE}};
constexpr Key<std::string> kTexts[] = {{"FixedFileNameReceiving", &TSpecialFuncs::patternInput},
                                       {"EDIFilter", &TSpecialFuncs::ediFilter},
                                       {"X25Adress", &TSpecialFuncs::altX25Adress},
                                       {"UserDataL1", &TSpecialFuncs::usrDataL1InHex},
                                       {"UserDataL2", &TSpecialFuncs::usrDataL2InHex},
                                       {"VIPNumber", &TSpecialFuncs::isdnNrInGoing},
                                       {"UserGroups", &TSpecialFuncs::userGroups}};
// Numbers for which 0 means "not set". `Parse` raises negative ones to 0, and `ToIniText` leaves
// out a 0.
constexpr Key<int> kNumbers[] = {{"EdiEbcDic", &TSpecialFuncs::ediEbcDicSetting},
                                 {"PacketSize", &TSpecialFuncs::specialBufSize},
                                 {"WindowSize", &TSpecialFuncs::specialWindow},
                                 {"OwnSSIDIdx", &TSpecialFuncs::ownSSIDIdx},
                                 {"OwnSFIDIdx", &TSpecialFuncs::ownSFIDIdx}};
// ... and these always.
constexpr Key<bool> kStatedSwitches[] = {{"SendingDate", &TSpecialFuncs::useSendingDate},
                                         {"SendingDateGroup", &TSpecialFuncs::sendingDateGroup},
                                         {"SendingDateFile", &TSpecialFuncs::sendingDateFile},
                                         {"NotesFirstLine", &TSpecialFuncs::notesShowFirstLine}};

constexpr std::pair<TOdetFileFormat, AnsiView> kFormatNames[] = {
    {offFixed, "SET"}, {offVariable, "VARIABLE"}, {offUnstructured, "UNSTRUCTURED"}, {offText, "TEXT"}};
/// The values of the key "UseDHEOnly", which has long since changed its meaning.
constexpr std::pair<TTLSVersion, int> kTlsCodes[] = {{tvTLS10, 2}, {tvTLS11, 0}, {tvTLS12, 3}, {tvTLS13, 4}};

// A missing key means unstructured, but a text that matches no name means fixed, which is why
// `offFixed` is set before the search. Case doesn't matter: "variable" is found as "VARIABLE".
void ReadFormat(const TMyMemIniFile& ini, TSpecialFuncs& funcs) {
    const AnsiString stored = UpperCase(ini.ReadString(kSection, "Filetype", "UNSTRUCTURED"));
    funcs.fileFormat = offFixed;
    for (const auto& [format, name] : kFormatNames)
        if (name == stored)
            funcs.fileFormat = format;
    // Only these two formats have a record size; for the others `maxRecSize` keeps its initial
    // value.
    if (funcs.fileFormat == offFixed || funcs.fileFormat == offVariable)
        funcs.maxRecSize = ini.ReadInteger(kSection, "SetSize", TSpecialFuncs::kDefaultRecordSize);
}

// Unstructured is not written, since `ReadFormat` assumes it for a missing key. A variable format
// always states its size, a fixed one only when it isn't the default, which reading puts back.
void WriteFormat(TMyMemIniFile& ini, const TSpecialFuncs& funcs) {
    for (const auto& [format, name] : kFormatNames)
        if (format == funcs.fileFormat && format != offUnstructured)
            ini.WriteString(kSection, "Filetype", name);
    if (funcs.fileFormat == offVariable ||
        (funcs.fileFormat == offFixed && funcs.maxRecSize != TSpecialFuncs::kDefaultRecordSize))
        ini.WriteInteger(kSection, "SetSize", funcs.maxRecSize);
}

// The codes do not follow the order of the versions, so they have to be looked up. A missing key
// counts as 3 and gives TLS 1.2; a code without a row, such as 1, gives TLS 1.3.
TTLSVersion ReadTlsVersion(const TMyMemIniFile& ini) {
    const int stored = ini.ReadInteger(kSection, "UseDHEOnly", 3);
    for (const auto& [version, code] : kTlsCodes)
        if (code == stored)
            return version;
    return tvTLS13;
}

// Only the first character of the value counts. An empty value is treated like a missing key,
// which also keeps `front` from being called on an empty string.
char ReadChar(const TMyMemIniFile& ini, AnsiView key, char fallback) {
    const AnsiString stored = ini.ReadString(kSection, key);
    return stored.empty() ? fallback : stored.front();
}

AnsiString OwnId(int index) {
    return MandantManager().GetMandant(index).sxID;
}

// The index wins whenever its key is present, even if it is 0. Otherwise the older key supplies
// the ID itself rather than an index.
AnsiString ReadOwnId(const TMyMemIniFile& ini, AnsiView indexKey, int index, AnsiView olderKey) {
    return ini.ValueExists(kSection, indexKey) ? OwnId(index) : ini.ReadString(kSection, olderKey);
}

std::optional<TFixedFileNames> ReadFixedNames(const TMyMemIniFile& ini) {
    TFixedFileNames rules;
    // The older key holds a single name for all files. It becomes one rule with the mask "*", and
    // the rule list is then not read. `ToIniText` writes such a rule back as part of
    // "FixFileNames".
    if (const AnsiString single = ini.ReadString(kSection, "FixedFileNameSending"); !single.empty())
        rules.Add({.description = "Standard", .mask = "*", .fixedName = single});
    else
        rules.SetString(ini.ReadString(kSection, "FixFileNames"));
    if (rules.Lines().empty())
        return std::nullopt;
    // The rules look up own IDs by index through `OwnId`, so the mandant manager must be usable by
    // the time settings are parsed.
    rules.ResolveOwnSFIDs(OwnId);
    return rules;
}

std::vector<std::string> ReadNotes(const TMyMemIniFile& ini) {
    const std::string stored = ToUtf8(ini.ReadString(kSection, "Notes"));
    // Takes off the outer quotes that `NotesValue` adds, if they are still there. The length test
    // keeps a lone quote from counting as both the opening and the closing one.
    const bool quoted = stored.size() >= 2 && stored.front() == '"' && stored.back() == '"';
    return ParseCommaText(quoted ? stored.substr(1, stored.size() - 2) : stored);
}

/// Notes may come from a partner, and a line break in one must not start a key.
AnsiString NotesValue(const std::vector<std::string>& notes) {
    // Joining and splitting again turns a line break inside a note into a boundary between notes.
    // A note of the two lines "a" and "VIP=1" becomes two notes on one ini line, so "VIP=1" can't
    // be read as a key.
    return ToAnsi('"' + ToCommaText(SplitLines(JoinLines(notes))) + '"');
}

} // namespace

TSpecialFuncs TSpecialFuncs::Parse(AnsiView iniText) {
    TMyMemIniFile ini;
    ini.SetText(iniText);
    TSpecialFuncs funcs;
    for (const auto& [name, field] : kSwitches)
        funcs.*field = ini.ReadBool(kSection, name, false);
    for (const auto& [name, field] : kStatedSwitches)
        funcs.*field = ini.ReadBool(kSection, name, false);
    for (const auto& [name, field] : kTexts)
        funcs.*field = ToUtf8(ini.ReadString(kSection, name));
    // A stored -5 becomes 0, so it counts as not set. This loop must run before `ReadOwnId` below,
    // which uses the two indexes it reads.
    for (const auto& [name, field] : kNumbers)
        funcs.*field = std::max(0, ini.ReadInteger(kSection, name, 0));

    ReadFormat(ini, funcs);
    // An older switch that overrides "EdiEbcDic". It has to come after the number loop, which
    // would otherwise overwrite the 1.
    if (ini.ReadBool(kSection, "EbcDicVDA", false))
        funcs.ediEbcDicSetting = 1;
    funcs.ediFileMask = ToUtf8(ini.ReadString(kSection, "VDAFileMask", "*"));
    funcs.fixedFileName = ReadFixedNames(ini);
    const char firstChar = ReadChar(ini, "AltOdetteChar", 'O');
    funcs.firstOdetChar = firstChar == kStoredBlank ? ' ' : firstChar;
    funcs.blockSizeX25 = ReadChar(ini, "X25Blocksize", '7');
    funcs.maxTLSOutbound = ReadTlsVersion(ini);
    // Not part of `kNumbers`, because a negative priority is kept; accordingly, `ToIniText` leaves
    // out only 0.
    funcs.priority = ini.ReadInteger(kSection, "VIP", 0);
    funcs.notes = ReadNotes(ini);
    funcs.ownSSID = ReadOwnId(ini, "OwnSSIDIdx", funcs.ownSSIDIdx, "OwnSSID");
    funcs.ownSFID = ReadOwnId(ini, "OwnSFIDIdx", funcs.ownSFIDIdx, "OwnSFID");
    return funcs;
}

// Builds a new ini from the fields alone, so keys of the parsed text that have no field are not
// carried over.
AnsiString TSpecialFuncs::ToIniText() const {
    TMyMemIniFile ini;
    WriteFormat(ini, *this);
    for (const auto& [name, field] : kSwitches)
        if (this->*field)
            ini.WriteBool(kSection, name, true);
    for (const auto& [name, field] : kStatedSwitches)
        ini.WriteBool(kSection, name, this->*field);
    for (const auto& [name, field] : kTexts)
        if (!(this->*field).empty())
            ini.WriteString(kSection, name, ToAnsi(this->*field));
    for (const auto& [name, field] : kNumbers)
        if (this->*field > 0)
            ini.WriteInteger(kSection, name, this->*field);

    // Both masks stand for all files and are left out; "*.*" therefore comes back from `Parse` as
    // "*".
    if (ediFileMask != "*" && ediFileMask != "*.*")
        ini.WriteString(kSection, "VDAFileMask", ToAnsi(ediFileMask));
    if (fixedFileName && !fixedFileName->Lines().empty())
        ini.WriteString(kSection, "FixFileNames", fixedFileName->GetString());
    // A blank is stored as `kStoredBlank`, which `Parse` turns back into a blank. The default 'O'
    // is left out, as `Parse` assumes it.
    if (firstOdetChar != 'O')
        ini.WriteString(kSection, "AltOdetteChar", AnsiString(1, firstOdetChar == ' ' ? kStoredBlank : firstOdetChar));
    if (blockSizeX25 != '7')
        ini.WriteString(kSection, "X25Blocksize", AnsiString(1, blockSizeX25));
    for (const auto& [version, code] : kTlsCodes)
        if (version == maxTLSOutbound)
            ini.WriteInteger(kSection, "UseDHEOnly", code);
    if (priority != 0)
        ini.WriteInteger(kSection, "VIP", priority);
    // Written even without notes; the value is then just a pair of quotes, which `ReadNotes`
    // strips again.
    ini.WriteString(kSection, "Notes", NotesValue(notes));
    return ini.GetText();
}

// Gives the one-letter file format that OFTP uses when a file is announced. `offUnstructured` has
// no case of its own and gets its 'U' from the default.
char TSpecialFuncs::SendingFormat() const {
    switch (fileFormat) {
    case offFixed: return 'F';
    case offVariable: return 'V';
    case offText: return 'T';
    default: return 'U';
    }
}

} // namespace qx5
