#include "script/lib/sections.h"

#include "foundation/numbers.h"
#include "platform/format.h"
#include "script/arithmetic.h"
#include "script/number_text.h"

#include <cmath>
#include <numbers>

namespace qx5::script {
namespace {

double Finite(double number) {
    if (!std::isfinite(number))
        throw ScriptError(Fault::MathError, "Invalid floating point operation");
    return number;
}

double StrToReal(AnsiView text) {
    if (const std::optional<double> number = ParseReal(text))
        return *number;
    return StrToFloat(text, kEnglishFormats); // raises with the usual text
}

AnsiString IntToHex(std::uint32_t number, int digits) {
    AnsiString text = FormatAnsi("%X", number);
    return text.insert(0, CheckedLength(digits - std::ssize(text)), '0');
}

void AddConversions(Library& library) {
    library.Add("function IntToHex(Value: Integer; Digits: Integer): String", IntToHex);
    library.Add("function StrToInt(const S: String): Integer", [](AnsiView text) { return StrToInt(text); });
    library.Add("function StrToIntDef(const S: String; Default: Integer): Integer",
                [](AnsiView text, int fallback) { return StrToIntDef(text, fallback); });
    library.Add("function StrToInt64(S: String): Int64", [](AnsiView text) { return StrToInt64(text); });
    library.Add("function StrToInt64Def(S: String; Default: Int64): Int64",
                [](AnsiView text, std::int64_t fallback) { return StrToInt64Def(text, fallback); });
    library.Add("function FloatToStr(Value: Extended): String", RealText);
    library.Add("function StrToFloat(const S: String): Extended", StrToReal);
    library.Add("function StrToFloatDef(const S: String; Default: Extended): Extended",
                [](AnsiView text, double fallback) { return ParseReal(text).value_or(fallback); });
    library.Add("function FormatFloat(Format: String; Value: Extended): String", FormatFloat);
    library.Declare("type TFloatFormat = (ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency);");
    library.Add("function FloatToStrF(Value: Extended; Format: TFloatFormat; Precision, Digits: Integer): String",
                FloatToStrF);
    library.Add("function Format(const Pattern: String; const Args: array of const): String",
                [](AnsiView pattern, const Value& arguments) { return FormatVariants(pattern, arguments.Items()); });
}

void AddMathematics(Library& library) {
    library.AddSymbol("Pi", Constant{&Builtin().real, Value::Real(std::numbers::pi)});
    library.Add("function Odd(X: Int64): Boolean", [](std::int64_t x) { return x % 2 != 0; });
    library.Add("function Round(X: Extended): Int64", RoundToInteger);
    library.Add("function Trunc(X: Extended): Int64", [](double x) { return ToInteger(std::trunc(x)); });
    library.Add("function Floor(X: Extended): Int64", [](double x) { return ToInteger(std::floor(x)); });
    library.Add("function Ceil(X: Extended): Int64", [](double x) { return ToInteger(std::ceil(x)); });
    library.Add("function Power(Base, Exponent: Extended): Extended",
                [](double x, double y) { return Finite(std::pow(x, y)); });

    const std::pair<const char*, double (*)(double)> functions[] = {
        {"Int", std::trunc}, {"Frac", [](double x) { return x - std::trunc(x); }},
        {"Sqrt", std::sqrt}, {"Exp", std::exp},
        {"Ln", std::log},    {"Sin", std::sin},
        {"Cos", std::cos},   {"ArcTan", std::atan},
    };
    for (const auto& entry : functions)
        library.Add(Format("function %s(X: Extended): Extended", entry.first),
                    [f = entry.second](double x) { return Finite(f(x)); });
}

} // namespace

void AddNumberRoutines(Library& library) {
    AddConversions(library);
    AddMathematics(library);
}

} // namespace qx5::script
