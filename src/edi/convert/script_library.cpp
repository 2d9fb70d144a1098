#include "edi/convert/script_library.h"

#include "common/oplog/sys_watch.h"
#include "edi/convert/field_values.h"
#include "edi/convert/master_data.h"
#include "edi/convert/user_lookup_lists.h"
#include "edi/model/dict/code_list.h"
#include "edi/model/dict/dictionary_list.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/archive/pdf.h"
#include "script/lib/standard_library.h"

namespace qx5 {
namespace {

using script::Library;
using script::Value;

void Warn(std::string_view function, const std::string& text) {
    SysWatch().Warning(Format("%s: %s", function, text));
}

void WarnNotFound(std::string_view function, AnsiView fieldName) {
    Warn(function, Format(TrEdi("Field \"%s\" not found!"), fieldName));
}

/// Adds a function that gives `read` of the named field, and `otherwise` where there is no such field.
template <class Result, class Read>
void AddFieldFunction(Library& library, const char* name, const char* type, Result otherwise, Read read) {
    library.Add(Format("function %s(DMsg: Integer; FieldName: String): %s", name, type),
                [=](int handle, AnsiView fieldName, ScriptContext& context) -> Result {
                    IDataModel* model = context.ModelOf(handle);
                    Node* node = model ? model->GetNode(fieldName) : nullptr;
                    if (model && !node)
                        WarnNotFound(name, fieldName);
                    return node && model->GetNodeIsField(node) ? read(*model, node, fieldName) : otherwise;
                });
}

AnsiString LookupField(IDataModel& model, Node* field, AnsiView) {
    const AnsiString text = model.LookUpFieldData(field);
    return text.empty() ? model.GetFieldDataAsStr(field) : text;
}

DateTime FieldAsDateTime(IDataModel& model, Node* field, AnsiView name) {
    try {
        return model.GetFieldDataAsDateTime(field);
    } catch (const Exception&) {
        Warn("FieldAsDateTime",
             Format(TrEdi("Error converting value of field \"%s\" to DateTime. Default value used."), name));
        return {};
    }
}

void UpdateField(int handle, AnsiView name, const Value& value, ScriptContext& context) {
    IDataModel* model = context.ModelOf(handle);
    if (!model)
        return;
    if (Node* node = model->GetNode(name); model->GetNodeIsField(node))
        StoreVariant(*model, node, value);
    else
        WarnNotFound("UpdateField", name);
}

void AddFieldFunctions(Library& library) {
    AddFieldFunction(library, "FieldAsString", "String", AnsiString(),
                     [](IDataModel& model, Node* field, AnsiView) { return model.GetFieldDataAsStr(field); });
    AddFieldFunction(library, "FieldAsRawString", "String", AnsiString(), [](IDataModel& model, Node* field, AnsiView) {
        return model.GetFieldDataAsStr(field, {.ignoreFieldType = true});
    });
    AddFieldFunction(library, "LookupField", "String", AnsiString(), LookupField);
    AddFieldFunction(library, "FieldAsInt", "Integer", 0, [](IDataModel& model, Node* field, AnsiView) {
        return static_cast<int>(model.GetFieldDataAsInt(field));
    });
    AddFieldFunction(library, "FieldAsFloat", "Double", 0.0,
                     [](IDataModel& model, Node* field, AnsiView) { return model.GetFieldDataAsFlt(field); });
    AddFieldFunction(library, "FieldAsDateTime", "TDateTime", DateTime(), FieldAsDateTime);
    AddFieldFunction(library, "FieldIsEmpty", "Boolean", true,
                     [](IDataModel& model, Node* field, AnsiView) { return model.GetFieldDataIsEmpty(field); });
    library.Add("procedure UpdateField(DMsg: Integer; FieldName: String; Value: Variant)", UpdateField);
}

/// With a `fallback`, a missing entry is no cause for a warning.
AnsiString LookUpUserList(AnsiView listName, AnsiView text, bool keyToValue, std::optional<AnsiView> fallback) {
    const char* function = fallback ? "UserLookupDef" : "UserLookup";
    std::shared_ptr<IDictionary> dictionary;
    try {
        dictionary = DictList().GetDictionary("CD", AsAnsi(kUserLookupFile));
    } catch (const EDictionary&) {
        return AnsiString(fallback.value_or("")); // nobody has made a list yet
    }

    const TCodeList* list = dictionary->GetCodeObject(listName);
    if (list && (keyToValue ? list->KeyExists(text) : list->ValueExists(text)))
        return keyToValue ? list->Value(text) : list->KeyOfValue(text);
    if (!list)
        Warn(function, Format(TrEdi("A UserLookup table named \"%s\" does not exist."), listName));
    else if (!fallback && keyToValue)
        Warn(function, Format(TrEdi("Key \"%s\" not found in UserLookup table \"%s\"."), text, listName));
    else if (!fallback)
        Warn(function, Format(TrEdi("Value \"%s\" not found in UserLookup table \"%s\"."), text, listName));
    return AnsiString(fallback.value_or(""));
}

void AddTableFunctions(Library& library) {
    library.Add(
        "function UserLookup(DictName: String; Value: String; KeyToValue: Boolean): String",
        [](AnsiView list, AnsiView text, bool keyToValue) { return LookUpUserList(list, text, keyToValue, {}); });
    library.Add("function UserLookupDef(DictName: String; Value: String; KeyToValue: Boolean; Default: String): String",
                [](AnsiView list, AnsiView text, bool keyToValue, AnsiView fallback) {
                    return LookUpUserList(list, text, keyToValue, fallback);
                });
    library.Add("procedure DB_UpdateDescription(const customer, article, description: String)",
                UpdateArticleDescription);
    library.Add("procedure DB_UpdateArticleWeight(const customer, article, weight: String)", UpdateArticleWeight);
    library.Add("procedure DB_UpdatePackageWeight(const package, weight: String)", UpdatePackageWeight);
}

bool ExtractXMLfromPDF(AnsiView xmlName, AnsiView /*tag*/, Stream& pdf, Stream& xml) {
    const auto wanted = [&](const std::string& name) { return AnsiLowerCase(ToAnsi(name)) == xmlName; };
    if (!SavePdfAttachment(pdf, wanted, xml))
        return false;
    xml.Seek(0);
    return true;
}

void AddLogFunctions(Library& library) {
    library.Add("procedure ProtocolMetaData(ALabel, AValue: String)",
                [](AnsiView label, AnsiView value) { SysWatch().MetaData(ToUtf8(label), ToUtf8(value)); });
    library.Add("procedure ProtocolStatus(const AMsg: String)", [](AnsiView text) { SysWatch().Status(ToUtf8(text)); });
    library.Add("procedure ProtocolHint(const AMsg: String)", [](AnsiView text) { SysWatch().Hint(ToUtf8(text)); });
    library.Add("procedure ProtocolWarning(const AMsg: String)",
                [](AnsiView text) { SysWatch().Warning(ToUtf8(text)); });
    library.Add("procedure ProtocolError(const AMsg: String)", [](AnsiView text) { SysWatch().Error(ToUtf8(text)); });
    library.Add("procedure DebugMsg(MsgText: String)", [](AnsiView text, ScriptContext& context) {
        if (context.debug)
            SysWatch().Status("DEBUG: " + ToUtf8(text));
    });
}

void AddDateFunctions(Library& library) {
    library.Add("function StrToDateTimeFmt(Fmt, Str: String; var Error: Boolean): TDateTime",
                [](AnsiView picture, AnsiView text, Value& error) {
                    error.SetInt(!StrToDateTimeFmt(AsBytes(picture), text));
                    return StrToDateTimeFmtLenient(AsBytes(picture), text);
                });
    library.Add("function DateTimeToStrFmt(Fmt: String; DT: TDateTime): String",
                [](AnsiView picture, DateTime time) { return ToAnsi(DateTimeToStrFmt(ToUtf8(picture), time)); });
    library.Add("function WeekYearToFirstDayOfWeek(Week, Year: Integer): TDateTime", WeekYearToFirstDayOfWeek);
    library.Add("procedure DateToWeekYear(Date: TDateTime; var Week, Year: Integer)",
                [](DateTime date, Value& week, Value& year) {
                    const WeekYear found = DateToWeekYear(date);
                    week.SetInt(found.week);
                    year.SetInt(found.year);
                });
}

AnsiString Padding(AnsiView text, int width, char fill) {
    return AnsiString(script::CheckedLength(width - std::ssize(text)), fill);
}

} // namespace

const Library& GeneralFunctions() {
    static const Library general = [] {
        Library library = Library::Extending(script::StandardLibrary());
        library.Add("function ExtractXMLfromPDF(xmlName, tag: String; inStream, outStream: TStream): Boolean",
                    ExtractXMLfromPDF);
        AddLogFunctions(library);
        AddDateFunctions(library);
        library.Add("function PadLeft(const AString: String; TotalWidth: Integer; PaddingChar: Char): String",
                    [](AnsiView text, int width, char fill) { return Padding(text, width, fill).append(text); });
        library.Add("function PadRight(const AString: String; TotalWidth: Integer; PaddingChar: Char): String",
                    [](AnsiView text, int width, char fill) { return AnsiString(text) + Padding(text, width, fill); });
        return library;
    }();
    return general;
}

const Library& MessageFunctions() {
    static const Library messages = [] {
        Library library = Library::Extending(GeneralFunctions());
        AddFieldFunctions(library);
        AddTableFunctions(library);
        return library;
    }();
    return messages;
}

} // namespace qx5
