#pragma once

#include "platform/ansi_string.h"
#include "script/value.h"

#include <optional>
#include <span>

// Numbers as text for scripts. Plain conversions do not depend on the operator's language, so that a script gives the
// same data on every machine; the formatting routines use the language's separators.

namespace qx5::script {

/// Takes a decimal point or a decimal comma.
std::optional<double> ParseReal(AnsiView text);
/// With a decimal point.
AnsiString RealText(double number);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
AnsiString FloatToStrF(double number, TFloatFormat format, int precision, int digits);

/// By a picture of "0", "#", ".", ",", "E+00" and literal text, with sections "positive;negative;zero".
AnsiString FormatFloat(AnsiView picture, double number);

/// Pascal's `Format`: "%[index:][-][width][.precision]" and one of d, u, x, e, f, g, n, m and s.
AnsiString FormatVariants(AnsiView pattern, std::span<const Value> arguments);

} // namespace qx5::script
