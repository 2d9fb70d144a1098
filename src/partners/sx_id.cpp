/*
 * Cuts an Odette ID into its fixed-width parts and puts it together again. The parts are kept
 * without trailing blanks, and the padding comes back when the text is built.
 */
#include "partners/sx_id.h"

#include "foundation/text.h"

namespace qx5 {
namespace {

// Clamped, since substr throws for a position beyond the end; a short ID thus gives empty parts.
AnsiView From(AnsiView text, std::size_t position) {
    return text.substr(std::min(position, text.size()));
}

} // namespace

// The parts start at positions 1, 5 and 19; the other constructor cuts the surplus behind each.
TSxID::TSxID(AnsiView id)
    : TSxID(id.empty() ? ' ' : id.front(), From(id, 1), From(id, 1 + kICDWidth), From(id, 1 + kICDWidth + kCodeWidth)) {
}

TSxID::TSxID(char firstChar, AnsiView icd, AnsiView code, AnsiView csa)
    : firstChar_(firstChar), icd_(TrimRight(icd.substr(0, kICDWidth))), code_(TrimRight(code.substr(0, kCodeWidth))),
      csa_(TrimRight(csa.substr(0, kCSAWidth))) {}

AnsiString TSxID::SxID() const {
    return FitString(Unpadded(), kWidth);
}

AnsiString TSxID::Unpadded() const {
    return firstChar_ + FitString(icd_, kICDWidth) + FitString(code_, kCodeWidth) + csa_;
}

bool TSxID::Empty() const {
    return IsBlank(Unpadded());
}

bool TSxID::Equals(AnsiView icd, AnsiView code, AnsiView csa) const {
    return Trim(icd) == icd_ && Trim(code) == code_ && Trim(csa) == csa_;
}

bool TSxID::Equals(char firstChar, AnsiView icd, AnsiView code, AnsiView csa) const {
    return firstChar == firstChar_ && Equals(icd, code, csa);
}

} // namespace qx5
