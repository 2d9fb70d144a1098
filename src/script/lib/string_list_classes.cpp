#include "script/lib/sections.h"

#include "platform/file_stream.h"
#include "script/lib/file_routines.h"
#include "script/lib/string_list.h"

namespace qx5::script {
namespace {

using List = StringList;

AnsiString Text(List& list) {
    AnsiString text = JoinLines(list.Lines());
    CheckedLength(std::ssize(text));
    return text;
}

void SetText(List& list, AnsiView text) {
    list.SetLines(SplitLines(text));
}

void Load(List& list, Stream& stream) {
    SetText(list, AsAnsi(stream.ReadUpTo(CheckedLength(stream.Size() - stream.Position()))));
}

void Save(List& list, Stream& stream) {
    stream.Write(AsBytes(Text(list)));
}

/// The name or the value of an item "name=value"; empty for any other item.
template <bool name>
AnsiString Half(List& list, int index) {
    const AnsiString& text = list.At(index).text;
    const std::size_t sign = text.find('=');
    return sign == AnsiString::npos ? AnsiString() : name ? text.substr(0, sign) : text.substr(sign + 1);
}

void AddEditing(Library::ClassBuilder& strings) {
    const auto add = [](List& self, AnsiView text) { return self.Add({AnsiString(text)}); };
    strings.Method("function Add(const S: String): Integer", add);
    strings.Method("procedure Append(const S: String)", add);
    strings.Method("function AddObject(const S: String; AObject: TObject): Integer",
                   [](List& self, AnsiView text, const Value& object) {
                       return self.Add({AnsiString(text), object});
                   });
    strings.Method("procedure AddStrings(Strings: TStrings)", [](List& self, List& other) { self.AddAll(other); });
    strings.Method("procedure Assign(Source: TStrings)", [](List& self, List& other) {
        if (&self != &other) {
            self.Clear();
            self.AddAll(other);
        }
    });
    strings.Method("procedure Insert(Index: Integer; const S: String)",
                   [](List& self, int index, AnsiView text) { self.Insert(index, text); });
    strings.Method("procedure Delete(Index: Integer)", [](List& self, int index) { self.Delete(index); });
    strings.Method("procedure Move(CurIndex, NewIndex: Integer)",
                   [](List& self, int from, int to) { self.Move(from, to); });
    strings.Method("procedure Exchange(Index1, Index2: Integer)",
                   [](List& self, int a, int b) { std::swap(self.At(a), self.At(b)); });
    strings.Method("procedure Clear", [](List& self) { self.Clear(); });
}

void AddItems(Library::ClassBuilder& strings) {
    strings.Property("function Count: Integer", [](List& self) { return self.Count(); });
    strings.Property(
        "function Strings(Index: Integer): String", [](List& self, int index) { return self.At(index).text; },
        [](List& self, int index, AnsiView text) { self.Put(index, text); });
    strings.DefaultProperty("Strings");
    strings.Property(
        "function Objects(Index: Integer): TObject", [](List& self, int index) { return self.At(index).object; },
        [](List& self, int index, const Value& object) { self.At(index).object = object; });
    strings.Property("function Names(Index: Integer): String", Half<true>);
    strings.Property("function ValueFromIndex(Index: Integer): String", Half<false>);
    strings.Property(
        "function Values(const Name: String): String", [](List& self, AnsiView name) { return self.ValueOf(name); },
        [](List& self, AnsiView name, AnsiView value) { self.SetValue(name, value); });
    strings.Method("function IndexOf(const S: String): Integer",
                   [](List& self, AnsiView text) { return self.IndexOf(text); });
    strings.Method("function IndexOfName(const Name: String): Integer",
                   [](List& self, AnsiView name) { return self.IndexOfName(name); });
}

void AddTexts(Library::ClassBuilder& strings) {
    strings.Property("function Text: String", Text, SetText);
    strings.Property(
        "function CommaText: String",
        [](List& self) {
            return ToCommaText(self.Lines(), {',', self.style.strict});
        },
        [](List& self, AnsiView text) {
            self.SetLines(ParseCommaText(text, {',', self.style.strict}));
        });
    strings.Property(
        "function DelimitedText: String", [](List& self) { return ToCommaText(self.Lines(), self.style); },
        [](List& self, AnsiView text) { self.SetLines(ParseCommaText(text, self.style)); });
    strings.Property(
        "function Delimiter: Char", [](List& self) { return self.style.delimiter; },
        [](List& self, char delimiter) { self.style.delimiter = delimiter; });
    strings.Property(
        "function StrictDelimiter: Boolean", [](List& self) { return self.style.strict; },
        [](List& self, bool strict) { self.style.strict = strict; });
    strings.Method("procedure LoadFromStream(Stream: TStream)", Load);
    strings.Method("procedure SaveToStream(Stream: TStream)", Save);
    strings.Method("procedure LoadFromFile(const FileName: String)", [](List& self, AnsiView name) {
        TFileStreamEx file(PathOf(name));
        Load(self, file);
    });
    strings.Method("procedure SaveToFile(const FileName: String)", [](List& self, AnsiView name) {
        TFileStreamEx file(PathOf(name), FileMode::Create);
        Save(self, file);
    });
}

void AddSorting(Library::ClassBuilder& list) {
    list.Method("procedure Sort", [](List& self) { self.Sort(); });
    list.Method("function Find(const S: String; var Index: Integer): Boolean",
                [](List& self, AnsiView text, Value& index) {
                    index.SetInt(self.LowerBound(text));
                    return self.Holds(index.AsInt(), text);
                });
    list.Property(
        "function Sorted: Boolean", [](List& self) { return self.IsSorted(); },
        [](List& self, bool on) { self.SetSorted(on); });
    list.Property(
        "function CaseSensitive: Boolean", [](List& self) { return self.IsCaseSensitive(); },
        [](List& self, bool on) { self.SetCaseSensitive(on); });
    list.Property(
        "function Duplicates: TDuplicates", [](List& self) { return self.duplicates; },
        [](List& self, List::Duplicates rule) { self.duplicates = rule; });
}

} // namespace

void AddStringListClasses(Library& library) {
    library.Declare("type TDuplicates = (dupIgnore, dupAccept, dupError);");
    auto strings = library.AddClass("TStrings", "TObject");
    AddEditing(strings);
    AddItems(strings);
    AddTexts(strings);

    auto list = library.AddClass("TStringList", "TStrings");
    list.Constructor("procedure Create", [] { return std::make_shared<List>(); });
    AddSorting(list);
}

} // namespace qx5::script
