#pragma once
// Format and FormatFloat with the platform's semantics.
#include <string>
#include <vector>

#include "platform/core/Variant.h"

namespace core {

// Directives: %s %d %x %f %e %g %n %m with optional "-", width, ".precision" and "*" for
// width or precision taken from the arguments; "%%" is a percent sign. A directive that
// does not match its argument, or a missing argument, raises EConvertError
// "Format '...' invalid or incompatible with argument"; it never reads past the arguments.
std::string Format(const std::string& pattern, const std::vector<Variant>& args);

// Number pictures: "0" digit, "#" optional digit, "." decimal point, "," thousands grouping,
// "E+00" exponents, quoted literals and up to three ";"-separated sections
// (positive;negative;zero). An empty picture gives FloatToStr.
std::string FormatFloat(const std::string& picture, double value);

}  // namespace core
