#pragma once

#include "engdat/engpart/engpart_profile.h"

#include <optional>
#include <vector>

namespace qx5 {
class ITextPrinter;
}

namespace qx5::engpart {

/// No sheet can be written: the own profile was never saved, or a version 2 sheet has no contact to go to.
class EEngpartSheetError : public Exception {
public:
    using Exception::Exception;
};

/// What the own side says of its OFTP station in a sheet.
struct EngpartStation {
    AnsiString rufNummer; ///< the OFTP phone number of the ISDN block
    AnsiString ssid;      ///< the Odette ID written as SSIDCODE
    AnsiString sfid;      ///< the Odette ID written as SFIDDEST
};

/// Writes the ENGPART partner data sheet that the own company sends to a partner: the partner's data as the own side
/// knows it, the own company's data, OFTP connection, data formats, CAD systems and end receivers. The partner
/// profile's sheet version chooses the layout: 2 writes version 2, any other value version 3.
class EngpartWriter {
public:
    explicit EngpartWriter(EngpartStation station) : station_(std::move(station)) {}

    /// The lines of the sheet, without line ends. `EmpfAnspr` is the position of the partner's contact to whom the
    /// sheet goes; version 3 writes it and every contact after it. Version 3 first makes the partner profile's own
    /// settings fit the own companies. Throws `EEngpartSheetError` when no sheet can be written.
    std::vector<AnsiString> SheetLines(const Absender& ab, Empfaenger& em, std::optional<std::size_t> EmpfAnspr) const;

    /// Writes the sheet to `EngpartName`, whole or not at all; throws when it cannot, and the file then stays as it
    /// was.
    void WriteEngpartFile(const Absender& ab, Empfaenger& em, std::optional<std::size_t> EmpfAnspr,
                          const Path& EngpartName) const;
    /// Prints the sheet on the current printer.
    void PrintEngpartFile(const Absender& ab, Empfaenger& em, std::optional<std::size_t> EmpfAnspr,
                          ITextPrinter& printer) const;

private:
    EngpartStation station_;
};

} // namespace qx5::engpart
