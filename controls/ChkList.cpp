/*
 * Draws list items with a check mark and toggles them by mouse or space key. An item's flag is a
 * TCheck attached as the item's object, while checks_ owns it under its address; an item without
 * one counts as unchecked until CheckOf makes it. Both input methods run through ToggleItem to
 * SetChecked, which stores the flag, invalidates and fires OnCheck. A handler may free the list,
 * so they test a weak reference afterwards.
 */
#include "controls/ChkList.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace {

// The marks of the symbol font "WingDings", by the character codes the check styles use,
// as the characters a Unicode font draws for them: 0xFE a ticked box, 0xA8 an empty box,
// 0xE9 an up arrow, 0xEA a down arrow.
struct MarkStyle {
  const char* checked;
  vcl::TColor checkedColor;
  const char* unchecked;
  vcl::TColor uncheckedColor;
};

constexpr const char* kTickedBox = "\u2611";  // WingDings 0xFE
constexpr const char* kEmptyBox = "\u25FB";   // WingDings 0xA8
constexpr const char* kUpArrow = "\u21E7";    // WingDings 0xE9
constexpr const char* kDownArrow = "\u21E9";  // WingDings 0xEA

constexpr MarkStyle kMarkStyles[] = {
    {kTickedBox, vcl::clRed, kEmptyBox, vcl::clBlack},
    {kEmptyBox, vcl::clBlack, kTickedBox, vcl::clRed},
    {kUpArrow, vcl::clRed, kDownArrow, vcl::clBlack},
    {kDownArrow, vcl::clBlack, kUpArrow, vcl::clRed},
};

}  // namespace

ORM_PROPERTIES(TFCheckListBox, vcl::TCustomListBox) {
  p.Object("Items", [](TFCheckListBox& l) { return &l.Items(); });
  p.Integer("ItemIndex", &TFCheckListBox::ItemIndex, &TFCheckListBox::SetItemIndex);
  p.Boolean("MultiSelect", &TFCheckListBox::MultiSelect, &TFCheckListBox::SetMultiSelect);
  p.Boolean("ExtendedSelect", &TFCheckListBox::ExtendedSelect, &TFCheckListBox::SetExtendedSelect);
  p.Integer("ItemHeight", &TFCheckListBox::ItemHeight, &TFCheckListBox::SetItemHeight);
  p.Boolean("Sorted", &TFCheckListBox::Sorted, &TFCheckListBox::SetSorted);
  p.Integer("BoxSize", &TFCheckListBox::BoxSize, &TFCheckListBox::SetBoxSize);
  p.Integer("BarColor", &TFCheckListBox::BarColor, &TFCheckListBox::SetBarColor).Type("TColor");
  p.Integer("CheckStyle", &TFCheckListBox::CheckStyle, &TFCheckListBox::SetCheckStyle);
  p.EventProperty("OnCheck", &TFCheckListBox::OnCheck);
}

TFCheckListBox::TFCheckListBox(core::TComponent* owner) : vcl::TCustomListBox(owner) {
  SetStyle(vcl::TListBoxStyle::lbOwnerDrawFixed);
  Font().SetName("宋体");
  Font().SetSize(11);
  SetItemHeight(24);
}

TFCheckListBox::~TFCheckListBox() = default;

void TFCheckListBox::SetBoxSize(int value) {
  // With the constructor's item height of 24, a value of 30 is stored as 24.
  boxSize_ = std::min(value, ItemHeight());
  Invalidate();
}

void TFCheckListBox::SetBarColor(vcl::TColor value) {
  barColor_ = value;
  Invalidate();
}

void TFCheckListBox::SetCheckStyle(int value) {
  // Stored as given; DrawItem treats 0 or less as no marks and anything above 4 as 4.
  checkStyle_ = value;
  Invalidate();
}

// The item's object serves only as a key and is not dereferenced, so null or an object from
// elsewhere is simply not found.
TCheck* TFCheckListBox::FindCheck(int index) const {
  auto it = checks_.find(Items().Objects(index));
  return it == checks_.end() ? nullptr : it->second.get();
}

bool TFCheckListBox::Checked(int index) const {
  const TCheck* check = FindCheck(index);
  return check && check->Checked;
}

TCheck& TFCheckListBox::CheckOf(int index) {
  if (TCheck* found = FindCheck(index)) return *found;
  // This item has no flag, so as many flags as items means that some flag is no longer in use: of
  // 3 items at most 2 can hold one here. Clearing them now keeps the map from growing with deleted
  // items.
  if (checks_.size() >= static_cast<size_t>(Items().Count())) DropOrphanChecks();
  auto check = std::make_unique<TCheck>();
  TCheck& result = *check;
  // std::move is only a cast here, so check.get() still yields the address for the key.
  checks_.emplace(check.get(), std::move(check));
  Items().PutObject(index, &result);
  return result;
}

// Must run before a new flag is stored, since one not yet attached to an item would be erased as
// unused.
void TFCheckListBox::DropOrphanChecks() {
  std::unordered_set<const core::TObject*> used;
  for (int i = 0; i < Items().Count(); ++i) used.insert(Items().Objects(i));
  std::erase_if(checks_, [&](const auto& entry) { return !used.contains(entry.first); });
}

void TFCheckListBox::SetChecked(int index, bool value) {
  CheckOf(index).Checked = value;
  Invalidate();
  // Fires even when the value did not change, and stays last because the handler may free the
  // list.
  FireEvent(*this, "OnCheck", OnCheck, this, index);
}

// Used for drawing and for hit testing, so the clickable area matches the mark. With item height
// 24 and box size 18 the box starts 3 pixels below the item's top and spans x 4 to 22.
vcl::TRect TFCheckListBox::BoxRect(const vcl::TRect& itemRect) const {
  const int top = itemRect.Top + (ItemHeight() - boxSize_) / 2;
  return vcl::Rect(4, top, boxSize_ + 4, top + boxSize_);
}

void TFCheckListBox::DrawFocusFrame(int index) { Canvas().DrawFocusRect(ItemRect(index)); }

void TFCheckListBox::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  core::Weak<TFCheckListBox> self(this);
  vcl::TCustomListBox::MouseDown(button, shift, x, y);
  if (!self || button != vcl::TMouseButton::mbLeft) return;
  const int index = ItemAtPos({x, y}, true);
  if (index < 0 || !BoxRect(ItemRect(index)).Contains({x, y})) return;
  ToggleItem(index);
  if (self) DrawFocusFrame(index);
}

void TFCheckListBox::KeyDown(uint16_t& key, vcl::TShiftState shift) {
  core::Weak<TFCheckListBox> self(this);
  vcl::TCustomListBox::KeyDown(key, shift);
  // The key is tested after the inherited call, which may have changed it.
  if (!self || key != vcl::VK_SPACE || ItemIndex() < 0) return;
  const int index = ItemIndex();
  ToggleItem(index);
  if (self) DrawFocusFrame(index);
}

void TFCheckListBox::DrawItem(int index, const vcl::TRect& rect, vcl::TOwnerDrawState state) {
  vcl::TCanvas& canvas = Canvas();
  const bool selected = state & vcl::odSelected;
  canvas.Brush().SetColor(selected ? barColor_ : Color());
  canvas.FillRect(rect);
  // A VCL font height is negative when it gives the character height, so the sum is the free
  // space: 24 and -15 put the text 4 pixels down.
  const int textTop = rect.Top + (ItemHeight() + Font().Height()) / 2;
  const vcl::TColor textColor = selected ? vcl::clHighlightText : Font().Color();
  if (checkStyle_ <= 0) {
    canvas.Font().Assign(Font());
    canvas.Font().SetColor(textColor);
    canvas.TextOut(rect.Left + 8, textTop, Items()[index]);
    return;
  }
  const MarkStyle& style = kMarkStyles[std::min(checkStyle_, 4) - 1];
  const bool checked = Checked(index);
  vcl::TColor markColor = checked ? style.checkedColor : style.uncheckedColor;
  // Black marks switch to the highlight text colour on the selection bar; red ones stay red.
  if (selected && markColor == vcl::clBlack) markColor = vcl::clHighlightText;
  const vcl::TRect box = BoxRect(rect);
  canvas.Font().SetName("WingDings");
  canvas.Font().SetCharset(vcl::DEFAULT_CHARSET);
  canvas.Font().SetHeight(-boxSize_);
  canvas.Font().SetColor(markColor);
  canvas.TextOut(box.Left, box.Top, checked ? style.checked : style.unchecked);
  // Undoes the symbol font, which would otherwise draw the item's text too.
  canvas.Font().Assign(Font());
  canvas.Font().SetColor(textColor);
  canvas.TextOut(rect.Left + boxSize_ + 8, textTop, Items()[index]);
}
