#pragma once
// Reading the arguments of late-bound calls: texts of plain values and elements of
// one-dimensional arrays, with the empty answer for anything that is not there.
#include <string>
#include <vector>

#include "platform/core/Variant.h"

namespace workcenter {

// The text of a plain value; '' for an array or an object.
inline std::string ArgText(const core::Variant& v) {
  return v.IsArray() || v.Type() == core::VarType::Dispatch ? "" : core::VarToStr(v);
}

// The elements of a one-dimensional array; none for anything else.
inline std::vector<core::Variant> ElementsOf(const core::Variant& v) {
  if (!v.IsArray() || v.DimCount() != 1) return {};
  return {v.Elements().begin(), v.Elements().end()};
}

// Element i (counted from the low bound) of an array; Empty when there is none.
inline core::Variant ElementOf(const core::Variant& array, int i) {
  if (!array.IsArray() || array.DimCount() != 1 || i < 0 || i >= array.ElementCount()) return {};
  return array[array.LowBound() + i];
}

inline std::string ElementText(const core::Variant& array, int i) {
  return ArgText(ElementOf(array, i));
}

}  // namespace workcenter
