/*
 * Turns a text into bar and space widths by looking up each character's pattern and appending its
 * nine elements, between a start and a stop pattern.
 */
#include "common/printing/code39.h"

#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr int kNarrow = 1;
constexpr int kWide = 3;
constexpr int kElements = 9;

// A character's place here is its index in `kPatterns`, so both must keep the same order; the
// assertion below compares only their sizes.
constexpr std::string_view kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
/// A bit for each of a character's five bars and four spaces, set where it is wide.
constexpr unsigned kPatterns[] = {0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109,
                                  0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043,
                                  0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016, 0x181, 0x0C1, 0x1C0,
                                  0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A};
constexpr unsigned kStartStop = 0x094;
static_assert(std::size(kPatterns) == kCharacters.size());

void AddPattern(std::vector<int>& widths, unsigned pattern) {
    // Nine elements begin and end with a bar, so a narrow space must part two characters to keep
    // bars and spaces in turn. One character of text thus gives 9 + 10 + 10 = 29 widths.
    if (!widths.empty())
        widths.push_back(kNarrow);
    for (int bit = kElements - 1; bit >= 0; --bit)
        widths.push_back((pattern >> bit & 1) != 0 ? kWide : kNarrow);
}

} // namespace

std::vector<int> Code39Widths(std::string_view text) {
    std::vector<int> widths;
    AddPattern(widths, kStartStop);
    for (const char character : text) {
        const std::size_t place = kCharacters.find(UpCase(character));
        if (place == kCharacters.npos)
            throw EConvertError(Format(TrCommon("\"%s\" cannot be printed as a bar code."), text));
        AddPattern(widths, kPatterns[place]);
    }
    AddPattern(widths, kStartStop);
    return widths;
}

} // namespace qx5
