/*
 * Turns the data held in a definition's tree into text, which collects in `pending_` and goes to
 * the sink in blocks. `WriteFrame` moves the frame's data pointer from one occurrence to the next,
 * so that the fields give the values of the current one, and calls itself for the sub-frames
 * between field group end and end symbol. Fixed columns are placed by index; other fields follow
 * one another with tags and delimiters.
 */
#include "edi/flatfile/flatfile_writer.h"

namespace qx5 {
namespace {

bool IsNumber(TFieldType type) {
    return type == TFieldType::ftInteger || type == TFieldType::ftFloat || type == TFieldType::ftFixed;
}

/// The field's value, filled up on the left if it is aligned right, and at most as wide as the field.
AnsiString ColumnText(const TFlatfileField& field) {
    const auto width = static_cast<std::size_t>(field.size);
    AnsiString text(field.GetValue().substr(0, width));
    if (field.alignment == TFieldAlignment::faLeft)
        return text;
    // Zeros go behind a minus sign: "-42" in 6 columns becomes "-00042". The text was cut to the
    // width above, so the difference cannot fall below 0.
    if (IsNumber(field.typeInfo.fieldType))
        return text.insert(text.starts_with('-') ? 1 : 0, width - text.size(), '0');
    return text.insert(0, width - text.size(), ' ');
}

/// The number of fields without the empty conditional ones at the end.
std::size_t SignificantFieldCount(const TFlatfileFrame& frame) {
    std::size_t count = frame.fields.size();
    while (count > 0 && frame.Field(count - 1).GetIsEmpty() && frame.Field(count - 1).IsConditional())
        --count;
    return count;
}

} // namespace

void TFlatfileWriter::WriteFlatfileData() {
    WriteFrame(*file_.root);
    sink_.Write(AsBytes(pending_));
    file_.root->SetDataPointer(0);
}

void TFlatfileWriter::WriteFrame(TFlatfileFrame& frame) {
    for (int i = 0; i < frame.Count(); ++i) {
        frame.SetDataPointer(i);
        pending_ += Symbol(frame.startSymbol);
        if (frame.fixedFields)
            WriteFixedFields(frame);
        else
            WriteFields(frame);
        pending_ += Symbol(frame.fieldGroupEnd);
        for (std::size_t sub = 0; sub < frame.children.size(); ++sub)
            WriteFrame(frame.SubFrame(sub));
        pending_ += Symbol(frame.endSymbol);
        if (pending_.size() >= kStreamBlockSize) {
            sink_.Write(AsBytes(pending_));
            pending_.clear();
        }
    }
}

void TFlatfileWriter::WriteFixedFields(const TFlatfileFrame& frame) {
    const std::size_t lineStart = pending_.size();
    for (std::size_t i = 0; i < frame.fields.size(); ++i) {
        const TFlatfileField& field = frame.Field(i);
        if (field.startIndex == 0)
            continue;
        const std::size_t place = lineStart + static_cast<std::size_t>(field.startIndex - 1);
        // The buffer only grows here, so fields may come in any column order, and gaps become
        // spaces. On an empty line, `startIndex` 5 and size 3 give place 4 and 7 bytes.
        pending_.resize(std::max(pending_.size(), place + static_cast<std::size_t>(field.size)), ' ');
        const AnsiString text = ColumnText(field);
        pending_.replace(place, text.size(), text);
    }
}

void TFlatfileWriter::WriteFields(const TFlatfileFrame& frame) {
    const AnsiString& delimiter = Symbol(frame.delimiter);
    const std::size_t count = SignificantFieldCount(frame);
    for (std::size_t i = 0; i < count; ++i) {
        const TFlatfileField& field = frame.Field(i);
        const bool isLast = i + 1 == count;
        // An empty untagged field inside the row still writes its delimiter, or later values would
        // move up: A, nothing and C give "A;;C". A tag identifies its value, so an empty
        // conditional field with a tag can be left out.
        if (field.GetIsEmpty() && ((isLast && !field.IsMandatory()) || (!field.tag.empty() && field.IsConditional())))
            continue;
        pending_ += Symbol(field.tag);
        WriteValue(field.GetValue(), delimiter);
        if (!isLast)
            pending_ += delimiter;
    }
}

void TFlatfileWriter::WriteValue(AnsiView value, AnsiView delimiter) {
    const char container = file_.containerChar;
    const bool isEnclosed = value.size() >= 2 && value.front() == container && value.back() == container;
    const bool wouldBeMisread = value.starts_with(container) || value.find(delimiter) != AnsiView::npos;
    // An empty delimiter is found in every value, hence the test of its own.
    if (!container || isEnclosed || delimiter.empty() || !wouldBeMisread) {
        pending_ += value;
        return;
    }
    // Without an escape character an inner container character is doubled, as RFC 4180 has it.
    const char escape = file_.escapeChar ? file_.escapeChar : container;
    pending_ += container;
    for (const char c : value) {
        // With ; as delimiter and " as container, a;b"c becomes "a;b""c". A container character
        // already behind a separate escape character gets no second one.
        if (c == container && (escape == container || pending_.back() != escape))
            pending_ += escape;
        pending_ += c;
    }
    pending_ += container;
}

const AnsiString& TFlatfileWriter::Symbol(const AnsiString& defined) {
    // The key is an address, so the definition's strings must stay in place during writing.
    // References into the map survive later insertions, which `WriteFields` needs for its
    // delimiter.
    const auto [entry, isNew] = symbols_.try_emplace(&defined);
    if (isNew)
        entry->second = SymbolToWrite(defined);
    return entry->second;
}

} // namespace qx5
