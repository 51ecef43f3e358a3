#pragma once
// The pictures the windows name, drawn for this program as named bitmap resources: the
// tool-bar (and menu) pictures of the browse/edit windows in the order of their image
// list, the grid title sort arrows, the document status stamps, the grid indicator marks
// and the in-grid lookup picture.
#include <array>
#include <span>
#include <string_view>

#include "platform/vcl/ImgList.h"

namespace glyphs {

// 18 x 18, by image index: add, query, edit, delete, print, first, prior, next, last,
// refresh, save, cancel, confirm, unconfirm, void, workflow, attachments, attachments
// present, sign-off.
constexpr int kToolBarPictureSize = 18;
constexpr std::array<std::string_view, 19> kToolBarPictures = {
    "TB_ADD",  "TB_QUERY", "TB_EDIT",    "TB_DELETE",   "TB_PRINT",  "TB_FIRST",   "TB_PRIOR",
    "TB_NEXT", "TB_LAST",  "TB_REFRESH", "TB_SAVE",     "TB_CANCEL", "TB_CONFIRM", "TB_UNCONFIRM",
    "TB_VOID", "TB_FLOW",  "TB_ATTACH",  "TB_ATTACHED", "TB_SIGN"};

// 16 x 16: image 0 ascending, image 1 descending.
constexpr int kSortPictureSize = 16;
constexpr std::array<std::string_view, 2> kSortPictures = {"SORT_ASC", "SORT_DESC"};

// 45 x 45 stamps: confirmed, void, and the state in which both confirm and unconfirm are
// offered.
constexpr int kStampSize = 45;
constexpr std::string_view kStampConfirm = "CONFIRM";
constexpr std::string_view kStampInvalid = "INVALID";
constexpr std::string_view kStampNoGood = "NOGOOD";

// 8 x 11 marks of the grid's indicator column: the current row, a row being edited, a row
// being inserted.
constexpr int kIndicatorWidth = 8, kIndicatorHeight = 11;
constexpr std::string_view kIndicatorCurrent = "IND_CURRENT";
constexpr std::string_view kIndicatorEditing = "IND_EDITING";
constexpr std::string_view kIndicatorInserting = "IND_INSERTING";

// 16 x 16: the button of an in-grid lookup editor.
constexpr std::string_view kLookup = "LOOKUP";

// Registers every picture above with the bitmap resources (once; later calls do nothing).
void RegisterFormPictures();
// Adds the named pictures to the image list in order (registering them first); false when
// a name has no picture or a picture is not of the list's size.
bool AddPictures(vcl::TCustomImageList& images, std::span<const std::string_view> names);

}  // namespace glyphs
