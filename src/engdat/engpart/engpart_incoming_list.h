#pragma once

#include "platform/ansi_string.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <vector>

// The received ENGDAT packages and ENGPART sheets that wait for the operator, in arrival order.
//
// The list file is binary, integers little-endian: a length byte and "EngList002" (11 bytes), the number of records
// (signed 32-bit), then the records of 1,060 bytes each:
//
//     offset    0  4    link word, no meaning
//               4  1    ENGPART sheet: 0 or 1
//               8  4    position in the list, from 1
//              12  256  ENGDAT file (length byte and up to 255 characters)
//             268  256  ENGPART sheet
//             524  256  partner name
//             780  21   partner key code (up to 20 characters)
//             801  256  reserved, empty
//
// The bytes between are reserved. Files of the older "EngList001" hold records of 798 bytes without the reserved
// field and without gaps; they are read and saved in the current form.

namespace qx5::engpart {

/// One received package or sheet.
struct EngpartLine {
    bool isEngpart = false;  ///< an ENGPART sheet, else an ENGDAT package
    std::int32_t scrNum = 0; ///< its position in the list, from 1
    AnsiString engdatName;   ///< the received ENGDAT file in the partner's incoming folder
    AnsiString engpartName;  ///< the received sheet; empty for a package
    AnsiString partnerName;  ///< the partner it came from
    AnsiString partnerID;    ///< the partner's key code
    AnsiString empty;        ///< reserved

    bool operator==(const EngpartLine&) const = default;
};

/// The list file is there but cannot be read as a list: cut short, or with a count or text length that does not fit.
class EEngpartListError : public EDamagedStateFile {
public:
    using EDamagedStateFile::EDamagedStateFile;
};

class EngpartIncomingList {
public:
    /// "$DATA$\IncomingFiles.dat".
    static Path DefaultFile();

    explicit EngpartIncomingList(Path file = DefaultFile()) : file_(std::move(file)) {}

    const Path& File() const { return file_; }
    const std::vector<EngpartLine>& Lines() const { return lines_; }

    /// Replaces the entries with those of the file; a missing file leaves the list empty. A damaged one is moved
    /// aside, so that the next save does not write over it, and throws `EEngpartListError` naming where it went;
    /// the list is then empty.
    void LoadList();
    /// Writes every entry, whole or not at all; throws when the file cannot be written.
    void SaveList() const;

    /// Appends an entry numbered after the last. Texts must fit their fields; the key code is cut to 20
    /// characters. Throws for a text that does not fit, and the list stays as it was.
    EngpartLine& AppendLine(EngpartLine line);
    /// Removes the entry at `index` (from 0); those after it move up by one.
    void RemoveListElement(std::size_t index);
    /// Removes the entries whose ENGDAT file is no longer there; true when it removed any.
    bool RemoveVanished();

    static std::vector<EngpartLine> Parse(BytesView data, const Path& nameForErrors);
    static Bytes Serialize(const std::vector<EngpartLine>& lines);

private:
    void Renumber();

    Path file_;
    std::vector<EngpartLine> lines_;
};

} // namespace qx5::engpart
