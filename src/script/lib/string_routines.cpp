#include "script/lib/sections.h"

#include "foundation/text.h"

namespace qx5::script {
namespace {

/// A place counted from 1; 0 for "nowhere".
std::size_t Place(std::size_t found) {
    return found == AnsiView::npos ? 0 : found + 1;
}

std::size_t Pos(AnsiView part, AnsiView text, int from) {
    return part.empty() || from < 1 ? 0 : Place(text.find(part, static_cast<std::size_t>(from) - 1));
}

void Delete(Value& text, int index, int count) {
    if (index >= 1 && index <= std::ssize(text.AsString()) && count > 0)
        text.OwnString().erase(static_cast<std::size_t>(index) - 1, static_cast<std::size_t>(count));
}

void Insert(AnsiView part, Value& text, int index) {
    const std::int64_t size = std::ssize(text.AsString());
    CheckedLength(size + std::ssize(part));
    text.OwnString().insert(static_cast<std::size_t>(std::clamp<std::int64_t>(index, 1, size + 1)) - 1, part);
}

/// `flags` is a `TReplaceFlags`: bit 0 for "all", bit 1 for "whatever the case".
AnsiString StringReplace(AnsiView text, AnsiView from, AnsiView to, int flags) {
    const auto folded = [&](AnsiView view) { return flags & 2 ? AnsiUpperCase(view) : AnsiString(view); };
    const AnsiString searched = folded(text);
    const AnsiString pattern = folded(from);
    AnsiString result;
    std::size_t done = 0;
    for (std::size_t found; !pattern.empty() && (found = searched.find(pattern, done)) != AnsiView::npos;) {
        result.append(text.substr(done, found - done)).append(to);
        CheckedLength(std::ssize(result));
        done = found + pattern.size();
        if (!(flags & 1))
            break;
    }
    return result.append(text.substr(done));
}

AnsiString Quoted(AnsiView text, char quote) {
    CheckedLength(std::ssize(text) + std::ranges::count(text, quote) + 2);
    return quote + ReplaceAll(text, AnsiString(1, quote), AnsiString(2, quote)) + quote;
}

AnsiString Dequoted(AnsiView text, char quote) {
    if (!text.starts_with(quote))
        return AnsiString(text);
    AnsiString inner;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == quote && (++i == text.size() || text[i] != quote))
            return inner;
        inner += text[i];
    }
    return AnsiString(text);
}

int CompareAsciiText(AnsiView a, AnsiView b) {
    return UpperCase(a).compare(UpperCase(b));
}

void AddEditing(Library& library) {
    library.Add("function Pos(const Part, S: String; From: Integer = 1): Integer", Pos);
    library.Add("function PosEx(const Part, S: String; From: Integer = 1): Integer", Pos);
    library.Add("procedure Delete(var S: String; Index, Count: Integer)", Delete);
    library.Add("procedure Insert(const Part: String; var S: String; Index: Integer)", Insert);
    library.Add("function LeftStr(const S: String; Count: Integer): String",
                [](AnsiView text, int count) { return text.substr(0, static_cast<std::size_t>(std::max(count, 0))); });
    library.Add("function RightStr(const S: String; Count: Integer): String", [](AnsiView text, int count) {
        return text.substr(text.size() - std::min(text.size(), static_cast<std::size_t>(std::max(count, 0))));
    });
    library.Add("function StringOfChar(C: Char; Count: Integer): String",
                [](char c, int count) { return AnsiString(CheckedLength(count), c); });
    library.Add("function Trim(const S: String): String", [](AnsiView text) { return Trim(text); });
    library.Add("function TrimLeft(const S: String): String", [](AnsiView text) { return TrimLeft(text); });
    library.Add("function TrimRight(const S: String): String", [](AnsiView text) { return TrimRight(text); });
    library.Declare("type TReplaceFlags = (rfNone, rfReplaceAll, rfIgnoreCase, rfBoth);");
    library.Add("function StringReplace(S, OldPattern, NewPattern: String; Flags: TReplaceFlags): String",
                StringReplace);
    library.Add("function QuotedStr(S: String): String", [](AnsiView text) { return Quoted(text, '\''); });
    library.Add("function AnsiQuotedStr(S: String; Quote: Char): String", Quoted);
    library.Add("function AnsiDequotedStr(S: String; Quote: Char): String", Dequoted);
}

void AddCaseAndComparing(Library& library) {
    library.Add("function UpCase(C: Char): Char", UpCase);
    library.Add("function UpperCase(const S: String): String", [](AnsiView text) { return UpperCase(text); });
    library.Add("function LowerCase(const S: String): String", [](AnsiView text) { return LowerCase(text); });
    library.Add("function AnsiUpperCase(const S: String): String", [](AnsiView text) { return AnsiUpperCase(text); });
    library.Add("function AnsiLowerCase(const S: String): String", [](AnsiView text) { return AnsiLowerCase(text); });
    library.Add("function CompareStr(S1, S2: String): Integer", [](AnsiView a, AnsiView b) { return a.compare(b); });
    library.Add("function CompareText(S1, S2: String): Integer", CompareAsciiText);
    library.Add("function SameText(S1, S2: String): Boolean",
                [](AnsiView a, AnsiView b) { return CompareAsciiText(a, b) == 0; });
    library.Add("function IsDelimiter(Delimiters, S: String; Index: Integer): Boolean",
                [](AnsiView delimiters, AnsiView text, int index) {
                    return index >= 1 && index <= std::ssize(text) &&
                           delimiters.find(text[static_cast<std::size_t>(index) - 1]) != AnsiView::npos;
                });
    library.Add("function LastDelimiter(Delimiters, S: String): Integer",
                [](AnsiView delimiters, AnsiView text) { return Place(text.find_last_of(delimiters)); });
}

} // namespace

void AddStringRoutines(Library& library) {
    AddEditing(library);
    AddCaseAndComparing(library);
    library.Add("function AnsiToUTF8(S: String): String",
                [](AnsiView text) { return AnsiString(AsAnsi(ToUtf8(text))); });
    library.Add("function UTF8ToAnsi(S: String): String", [](AnsiView text) { return ToAnsi(AsBytes(text)); });
}

} // namespace qx5::script
