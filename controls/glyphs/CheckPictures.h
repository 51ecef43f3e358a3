#pragma once
// The module's check-box pictures, as named bitmap resources: "CHECKED", "UNCHECKED" and
// "GRAYED", 19 x 14 pixels in sixteen colours, a sunken box with the state's mark and a
// transparent margin.
#include <string_view>

namespace glyphs {

constexpr std::string_view kChecked = "CHECKED";
constexpr std::string_view kUnchecked = "UNCHECKED";
constexpr std::string_view kGrayed = "GRAYED";
constexpr int kCheckPictureWidth = 19;
constexpr int kCheckPictureHeight = 14;

// Registers the three pictures with the bitmap resources (once; later calls do nothing).
void RegisterCheckPictures();

}  // namespace glyphs
