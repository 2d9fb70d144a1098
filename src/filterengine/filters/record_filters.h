#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

// Between local text, which is ANSI with CR LF, and the character sets and record formats of OFTP partners.
// A record of format V is its length in two bytes, high byte first, and its data (RFC 5024, 6.5).

/// Converts to EBCDIC, removes the line ends, or both.
class TFilter_ToEbcdic final : public TFilterObject {
public:
    TFilter_ToEbcdic() : TFilterObject({"ToEbcdic", "EBCDIC"}) {}

private:
    PropertyTable Properties() override { return {Optional("DoEbcDic", doEbcdic_), Optional("DoCRLF", doCrLf_)}; }
    TFilterResult Execute() override;

    bool doEbcdic_ = false;
    bool doCrLf_ = false;
};

/// Converts from EBCDIC, unless the data is known not to be that.
class TFilter_ToANSI final : public TFilterObject {
public:
    TFilter_ToANSI() : TFilterObject({"ToASCII", "ASCII"}) {}

private:
    PropertyTable Properties() override { return {Optional("TestVDA", testVda_)}; }
    TFilterResult Execute() override;

    bool testVda_ = false;
};

/// Makes a line of each record of fixed length.
class TFilter_InsertCRLF final : public TFilterObject {
public:
    TFilter_InsertCRLF() : TFilterObject({"InsertCRLF", "CRLF"}) {}

private:
    TFilterResult Execute() override;
};

/// Makes a line of each record of format V.
class TFilter_FormatVtoCRLF final : public TFilterObject {
public:
    TFilter_FormatVtoCRLF() : TFilterObject({"FormatVtoCRLF", "FormatV"}) {}

private:
    TFilterResult Execute() override;
};

/// Makes a record of format V of each line, and several of one that is too long.
class TFilter_CRLFtoFormatV final : public TFilterObject {
public:
    TFilter_CRLFtoFormatV() : TFilterObject({"CRLFtoFormatV", "FormatV"}) {}

private:
    PropertyTable Properties() override { return {Optional("isEbcDic", isEbcdic_), Required("maxrec", maxRec_)}; }
    bool ValidateProperties() override { return maxRec_ <= 0xFFFF; }
    TFilterResult Execute() override;

    bool isEbcdic_ = false;
    int maxRec_ = 0;
};

} // namespace qx5
