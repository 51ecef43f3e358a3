#pragma once
// Format and FormatFloat with the platform's semantics.
//
// Floating-point values are first written with 15 significant digits (what FloatToStr shows)
// and then rounded to the wanted decimals half away from zero, so 1.005 with two decimals
// gives "1.01" and 0.125 gives "0.13". Currency values are formatted from their exact
// scaled integer. The decimal separator is "." and the thousands separator ",".
#include <string>
#include <vector>

#include "platform/core/Variant.h"

namespace core {

// Directives: %s %d %x %f %e %g %n %m with optional "index:", "-", width, ".precision" and
// "*" for width or precision taken from the arguments; "%%" is a percent sign. A directive
// that does not match its argument, or a missing argument, raises EConvertError
// "Format '...' invalid or incompatible with argument"; it never reads past the arguments.
//   %d  integer variants (Smallint, Integer, Int64); precision = minimum digits ("%.2d").
//   %x  the same in upper-case hexadecimal; negative values in two's complement of their width.
//   %s  any variant with a text (strings, numbers, Booleans, dates, Empty); precision cuts
//       to that many characters; width and precision count characters, not bytes.
//   %f %e %g %n %m  Double, Currency and Date variants; default precision 2 for f, n, m
//       and 15 for e and g. %m puts CurrencyString in front of the %n text.
std::string Format(const std::string& pattern, const std::vector<Variant>& args);

// Number pictures: "0" digit, "#" optional digit, "." decimal point, "," thousands grouping,
// "E+00" exponents, quoted literals and up to three ";"-separated sections
// (positive;negative;zero). An empty picture gives FloatToStr.
std::string FormatFloat(const std::string& picture, double value);

// The platform's float formats for FloatToStrF: General (precision significant digits,
// shortest text, exponent with at least `digits` digits), Exponent ("-d.ddE+ddd" with
// `precision` digits and at least `digits` exponent digits), Fixed, Number (thousands
// grouping) and Currency, the last three with `digits` decimals.
enum class FloatFormat { General, Exponent, Fixed, Number, Currency };
std::string FloatToStrF(double value, FloatFormat format, int precision, int digits);

// The symbol that %m and FloatFormat::Currency put in front of a money amount.
inline constexpr const char* CurrencyString = "\xEF\xBF\xA5";  // U+FFE5 FULLWIDTH YEN SIGN

}  // namespace core
