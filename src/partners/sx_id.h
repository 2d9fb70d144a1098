#pragma once

#include "platform/ansi_string.h"

namespace qx5 {

/// An Odette ID in its parts (RFC 5024, 5.4): an SSID or an SFID.
class TSxID {
public:
    static constexpr int kICDWidth = 4;
    static constexpr int kCodeWidth = 14;
    static constexpr int kCSAWidth = 6;
    static constexpr int kWidth = 1 + kICDWidth + kCodeWidth + kCSAWidth;

    TSxID() = default;
    /// Splits an ID; a shorter text counts as filled with blanks.
    explicit TSxID(AnsiView id);
    TSxID(char firstChar, AnsiView icd, AnsiView code, AnsiView csa);

    /// Always 25 characters.
    AnsiString SxID() const;
    /// Without the blanks behind the sub-address: 19 to 25 characters.
    AnsiString Unpadded() const;
    bool Empty() const;

    char FirstChar() const { return firstChar_; }
    /// The parts have no trailing blanks.
    const AnsiString& ICD() const { return icd_; }
    const AnsiString& Code() const { return code_; }
    const AnsiString& CSA() const { return csa_; }

    /// The arguments are trimmed first.
    bool Equals(AnsiView icd, AnsiView code, AnsiView csa) const;
    bool Equals(char firstChar, AnsiView icd, AnsiView code, AnsiView csa) const;

    bool operator==(const TSxID&) const = default;

private:
    char firstChar_ = ' ';
    AnsiString icd_;
    AnsiString code_;
    AnsiString csa_;
};

} // namespace qx5
