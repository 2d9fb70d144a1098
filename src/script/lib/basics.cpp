#include "script/lib/sections.h"

#include "script/lib/standard_library.h"
#include "script/runtime/machine.h"
#include "script/variant.h"

namespace qx5::script {
namespace {

void AddTypes(Library& library) {
    const BuiltinTypes& t = Builtin();
    for (const Type* type : {&t.shortInt, &t.byte, &t.smallInt, &t.word, &t.integer, &t.cardinal, &t.int64, &t.boolean,
                             &t.character, &t.string, &t.variant, &t.single, &t.real, &t.currency, &t.dateTime})
        library.AddSymbol(type->name, type);
    library.AddSymbol("False", Constant{&t.boolean, Value::Boolean(false)});
    library.AddSymbol("True", Constant{&t.boolean, Value::Boolean(true)});
    library.AddSymbol("Null", Constant{&t.variant, Value::Null()});
    library.AddSymbol("Unassigned", Constant{&t.variant, Value()});
    library.Declare(R"(
        type
            LongInt = Integer; LongWord = Cardinal; Real = Double; Extended = Double;
            AnsiChar = Char; AnsiString = String; ShortString = String; WideString = String;
            TArrayOfString = array of String;
        const
            MaxInt = High(Integer); sLineBreak = #13#10;)");
}

/// The codes of COM's VARTYPE.
int VarType(const Value& variant) {
    switch (variant.GetKind()) {
    case Value::Kind::Null: return 1;
    case Value::Kind::Integer: return variant.AsInt() == static_cast<std::int32_t>(variant.AsInt()) ? 3 : 20;
    case Value::Kind::Real: return 5;
    case Value::Kind::Currency: return 6;
    case Value::Kind::DateTime: return 7;
    case Value::Kind::Boolean: return 11;
    case Value::Kind::String: return 256;
    default: return 0;
    }
}

void AddVariantRoutines(Library& library) {
    using Kind = Value::Kind;
    library.Declare(R"(
        const
            varEmpty = 0; varNull = 1; varInteger = 3; varDouble = 5; varCurrency = 6; varDate = 7;
            varBoolean = 11; varInt64 = 20; varString = 256;)");
    library.Add("function VarType(const V: Variant): Integer", VarType);
    library.Add("function VarIsEmpty(const V: Variant): Boolean",
                [](const Value& v) { return v.GetKind() == Kind::Empty; });
    library.Add("function VarIsNull(const V: Variant): Boolean",
                [](const Value& v) { return v.GetKind() == Kind::Null; });
    library.Add("function VarIsStr(const V: Variant): Boolean",
                [](const Value& v) { return v.GetKind() == Kind::String; });
    library.Add("function VarToStr(const V: Variant): String",
                [](const Value& v) { return v.GetKind() == Kind::Null ? AnsiString() : VariantToString(v); });
    library.Add("function VarToDateTime(const V: Variant): TDateTime", VariantToDate);
}

void AddObjectClass(Library& library) {
    auto object = library.AddClass("TObject", {});
    object.Constructor("procedure Create", [] { return std::make_shared<HostObject>(); });
    object.Method("procedure Free", [](const Value& self, Machine& machine) { machine.FreeObject(self); });
    object.Method("function ClassName: String", [](HostObject& self) { return ToAnsi(self.ClassName()); });
}

void AddExceptionClasses(Library& library) {
    auto exception = library.AddClass("Exception", "TObject");
    exception.Constructor("procedure Create(const Msg: String)",
                          [](AnsiView text) { return std::make_shared<ExceptionObject>(AnsiString(text)); });
    exception.Property("function Message: String", [](ExceptionObject& self) { return self.message; });
    for (const char* name : {"EAccessViolation", "EConvertError", "EDivByZero", "EFCreateError", "EFOpenError",
                             "EInvalidCast", "EInvalidOp", "EOutOfMemory", "ERangeError", "EStackOverflow",
                             "EStreamError", "EStringListError", "EVariantError"})
        library.AddClass(name, "Exception");
}

void AddExceptionRoutines(Library& library) {
    // In the order of `Fault`.
    library.Declare(R"(
        type TErrorCode = (erNoError, erOutOfRange, erDivideByZero, erMathError, erNullPointerException,
                           erTypeMismatch, erOutOfMemory, erStackOverflow, erCustomError, erException);)");
    library.Add("procedure RaiseException(Code: TErrorCode; const Text: String)",
                [](Fault fault, AnsiView text) -> void { throw ScriptError(fault, ToUtf8(text)); });
    library.Add("procedure RaiseLastException", [](Machine& machine) {
        if (machine.handled)
            throw *machine.handled;
    });
    library.Add("function ExceptionType: TErrorCode",
                [](Machine& machine) { return machine.handled ? machine.handled->GetFault() : Fault::None; });
    library.Add("function ExceptionParam: String",
                [](Machine& machine) { return ToAnsi(machine.handled ? machine.handled->what() : ""); });
    library.Add("function ExceptionToString(Code: TErrorCode; const Text: String): String",
                [](Fault fault, AnsiView text) {
                    return text.empty() ? ToAnsi(ScriptError(fault, "").ClassName()) : AnsiString(text);
                });
}

} // namespace

void AddBasics(Library& library) {
    AddTypes(library);
    AddVariantRoutines(library);
    AddObjectClass(library);
    AddExceptionClasses(library);
    AddExceptionRoutines(library);
}

const Library& StandardLibrary() {
    static const Library standard = [] {
        Library library;
        for (const auto add : {AddBasics, AddStringRoutines, AddNumberRoutines, AddDateRoutines, AddFileRoutines,
                               AddStreamClasses, AddStringListClasses})
            add(library);
        return library;
    }();
    return standard;
}

} // namespace qx5::script
