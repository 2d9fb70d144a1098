#pragma once

#include "engdat/engpart/engpart_profile.h"
#include "platform/stream.h"

#include <array>
#include <optional>

namespace qx5::engpart {

/// How the package that brought a sheet says it is stored.
enum class SheetCompression { None, Gzip };

/// The number field of a sheet line: up to seven parts, letters "a" to "z" standing for 0 to 25.
struct SheetNumber {
    std::array<int, 7> parts{};
    int count = 0;

    bool Is(std::initializer_list<int> prefix) const;
};

/// One data line of a sheet: number field ";" label ";" value.
struct SheetLine {
    SheetNumber number;
    AnsiString value;
};

/// None for a line that is no data line.
std::optional<SheetLine> ParseSheetLine(AnsiView line);

/// Lines of a sheet, in blocks: a line ends at a line feed; characters below code 28 are dropped and at most 255 of
/// the others kept, however long the line is.
class SheetLineReader {
public:
    explicit SheetLineReader(Source& input) : input_(input) {}
    std::optional<AnsiString> ReadLn();

private:
    Source& input_;
    Bytes buffer_;
    std::size_t position_ = 0;
    bool end_ = false;
};

/// Turns a partner's ENGPART sheet (version 2 or 3) into a partner profile: the sender's own part of the sheet becomes
/// the partner's data. A reader serves one sheet.
class EngpartReader {
public:
    /// Reads the sheet and saves the profile to `Ziel`, replacing it. Throws `EPeerFault` for a file that is no sheet
    /// (without the version line 1.1), and an `EOSError` for one that cannot be opened; `Ziel` then stays as it was.
    void ReadEngpartFile(const Path& fName, const Path& Ziel, SheetCompression compression = SheetCompression::None);

    /// The profile from the sheet; throws `EPeerFault` for a file that is no sheet.
    Empfaenger ReadSheet(Source& input, AnsiView isdnNumber = {});

private:
    void ReadVersion3(const SheetLine& line);
    void ReadVersion2(const SheetLine& line);
    void PlaceEndReceivers();

    Empfaenger em_;
    /// The end receivers of a version 3 sheet by their sheet-wide number; the name of each one's department is held
    /// in its `emailAlt` until they are placed.
    std::vector<EndEmpf3> eeNeu_;
};

} // namespace qx5::engpart
