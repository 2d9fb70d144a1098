/*
 * Cleans and cuts values before a field stores them, turns the symbols of a definition into bytes,
 * and gives out unique IDs. SetValue picks the cleaning by the field's type; integers and floats
 * both go through CleanNumber, which reports unexpected characters so that its callers can log
 * them. Symbols have their placeholders expanded first and their quotes removed afterwards, for
 * reading and writing alike.
 */
#include "edi/flatfile/flat_file.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/field_length.h"
#include "foundation/text.h"
#include "platform/format_settings.h"

#include <limits>

namespace qx5 {
namespace {

AnsiString ExpandPlaceholders(AnsiView symbol) {
    static constexpr std::pair<AnsiView, AnsiView> kPlaceholders[] = {
        {"$TAB$", "\t"}, {"$NEWLINE$", "\r\n"}, {"$UNIX-LF$", "\n"}, {"$EMPTYLINE$", "\r\n\r\n"}};
    // Only a bare EOF becomes empty. With double quotes around it the comparison fails, and the
    // three letters are left once the quotes are removed.
    AnsiString text(symbol == "EOF" ? AnsiView() : symbol);
    // A placeholder is found in capitals or in small letters, but not mixed: $Tab$ stays as it is.
    for (const auto& [placeholder, bytes] : kPlaceholders)
        if (text.find('$') != AnsiString::npos)
            text = ReplaceAll(ReplaceAll(text, placeholder, bytes), LowerCase(placeholder), bytes);
    return text;
}

struct CleanedNumber {
    AnsiString text;
    std::size_t point = AnsiString::npos;
    bool hadIllegalChars = false;
};

/// Keeps a leading minus, the digits, and the first of `points`, for which it writes the first character of `points`.
CleanedNumber CleanNumber(AnsiView value, AnsiView points) {
    CleanedNumber number;
    const AnsiString trimmed = Trim(value);
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (IsDigit(c) || (c == '-' && i == 0)) {
            number.text += c;
        } else if (number.point == AnsiString::npos && points.find(c) != AnsiView::npos) {
            // Counted in the cleaned text, since CleanFloat measures the decimals from here. Once
            // set, it also keeps a second point from being taken.
            number.point = number.text.size();
            number.text += points.front();
        } else if (c != Formats().thousandSeparator) {
            number.hadIllegalChars = true;
        }
    }
    return number;
}

} // namespace

TFlatfileObject::TFlatfileObject(OccurrenceStore& store) : OccurrenceNode(store) {
    // Both start alike, so that a new object does not count as mandatory before.
    limits.own.status = origLimits.own.status = TNodeStatus::stConditional;
}

TFlatfileField::TFlatfileField(OccurrenceStore& store) : TFlatfileObject(store) {
    isField = true;
    id = ToAnsi(TrEdi("New field"));
}

void TFlatfileField::SetValue(AnsiView value, char decimalSep) {
    if (static_cast<OccurrenceNode*>(parent)->Cursor() < 0)
        return;
    // Declared outside the branches because value points into it until it is stored. Blank values
    // skip the cleaning, so a blank float is not filled with zeros.
    AnsiString number;
    if (typeInfo.fieldType == TFieldType::ftInteger && !IsBlank(value))
        value = number = CleanInteger(value);
    else if (typeInfo.fieldType == TFieldType::ftFloat && !IsBlank(value))
        value = number = CleanFloat(value, decimalSep);
    StoreValue(CutToFieldLength(value, size, id));
}

AnsiString TFlatfileField::CleanInteger(AnsiView value) const {
    const CleanedNumber number = CleanNumber(value, {});
    if (number.hadIllegalChars)
        SysWatch().Warning(Format(TrEdi("Value of integer field \"%s\" contained illegal chars. Used value: \"%s\""),
                                  id, number.text));
    return number.text;
}

AnsiString TFlatfileField::CleanFloat(AnsiView value, char decimalSep) const {
    const char system = Formats().decimalSeparator;
    // Either separator is accepted, but the first is written: with a comma in the definition and a
    // point in the system, 12.5 becomes 12,5.
    const AnsiString points = {decimalSep ? decimalSep : system, system};
    auto [text, point, hadIllegalChars] = CleanNumber(value, points);
    if (typeInfo.digits > 0) {
        if (point == AnsiString::npos) {
            point = text.size();
            text += points.front();
        }
        // Pads with zeros or cuts without rounding. With two digits and a comma, 7 becomes 7,00
        // and 12,345 becomes 12,34.
        text.resize(point + 1 + static_cast<std::size_t>(typeInfo.digits), '0');
    }
    if (hadIllegalChars)
        SysWatch().Warning(
            Format(TrEdi("Value of float field \"%s\" contained illegal chars. Used value: \"%s\"."), id, text));
    // A size of 0 sets no limit. Sign and separator count too: at size 5, 123,45 is cut to 123,4.
    if (size <= 0 || std::ssize(text) <= size)
        return text;
    const AnsiString cut = text.substr(0, static_cast<std::size_t>(size));
    SysWatch().Warning(Format(
        TrEdi("Length of float value \"%s\" exceeds maximum field length of field \"%s\". Value truncated to \"%s\"."),
        text, id, cut));
    return cut;
}

TFlatfileFrame::TFlatfileFrame(OccurrenceStore& store) : TFlatfileObject(store) {
    id = ToAnsi(TrEdi("New frame"));
}

int TFlatFile::TakeUID() {
    // Checked before counting on, so that nextUID cannot overflow.
    if (nextUID >= std::numeric_limits<int>::max() - 1)
        SysWatch().RaiseError(TrEdi("NextUID limit reached!"));
    return nextUID++;
}

AnsiString SymbolToRead(AnsiView symbol) {
    return AnsiString(WithoutQuotes(ExpandPlaceholders(symbol)));
}

AnsiString SymbolToWrite(AnsiView symbol) {
    AnsiString text = ExpandPlaceholders(symbol);
    // A lone quote is kept as the symbol itself. With two or more characters, one is still left
    // for back() after the erase.
    if (text.size() > 1) {
        if (text.front() == '"')
            text.erase(0, 1);
        if (text.back() == '"')
            text.pop_back();
    }
    return text;
}

AnsiView WithoutQuotes(AnsiView text) {
    // Two characters are needed, or a single quote would count as both ends. The result points
    // into the caller's text and must not outlive it.
    const bool isQuoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    return isQuoted ? text.substr(1, text.size() - 2) : text;
}

} // namespace qx5
