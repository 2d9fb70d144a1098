/*
 * Declares the writer that brings a definition's data into text form and hands it to a sink in
 * blocks.
 */
#pragma once

#include "edi/flatfile/flat_file.h"
#include "platform/stream.h"

#include <unordered_map>

namespace qx5 {

/// Writes the data of a flat-file definition as text.
class TFlatfileWriter {
public:
    // Both are held by reference and must outlive the writer.
    TFlatfileWriter(const TFlatFile& file, Sink& sink) : file_(file), sink_(sink) {}

    void WriteFlatfileData();

private:
    void WriteFrame(TFlatfileFrame& frame);
    void WriteFixedFields(const TFlatfileFrame& frame);
    void WriteFields(const TFlatfileFrame& frame);
    void WriteValue(AnsiView value, AnsiView delimiter);
    const AnsiString& Symbol(const AnsiString& defined);

    const TFlatFile& file_;
    Sink& sink_;
    AnsiString pending_;
    // The form to write, by address of the defined symbol.
    std::unordered_map<const AnsiString*, AnsiString> symbols_;
};

} // namespace qx5
