#pragma once

#include "platform/path.h"
#include "platform/stream.h"

namespace qx5 {

// Between German EBCDIC and ANSI text. The two ways are not each other's reverse: some signs become "_".
// Both convert what is left of `input`, and leave `output` at the first byte that they wrote.

struct ToEbcdicSteps {
    bool convert = true;
    bool removeCRLF = false;
};

void GermanEbcdicToAnsiStream(Stream& input, Stream& output, bool logStatus);
/// With neither step, nothing is written.
void GermanAnsiToEbcdicStream(Stream& input, Stream& output, ToEbcdicSteps steps, bool logStatus);

/// Whether the data starts with five EBCDIC digits, as a VDA message does. The position stays.
bool IsEbcDic(Stream& data);
bool IsEbcDic(const Path& file);

} // namespace qx5
