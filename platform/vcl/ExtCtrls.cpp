/*
 * Implements panels, bevels, images and radio groups on top of the widget set. Most setters ignore
 * an unchanged value, store a new one, and then repaint, realign or notify the widget set through
 * Tell. Images and radio groups also listen to the object they contain: a hook on the picture or
 * on the item list runs the update when that object is edited directly. In a radio group the item
 * list drives the buttons, and a button reports the user's choice back to the group. The updating_
 * flag separates such choices from changes the group makes itself.
 */
#include "platform/vcl/ExtCtrls.h"

#include <algorithm>

namespace vcl {

// --- TCustomPanel ---

ORM_PROPERTIES(TPanel, TCustomPanel) {
  p.String("Caption", &TPanel::Caption, &TPanel::SetCaption).Type("TCaption");
  p.Enumeration<TAlignment>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                            &TPanel::Alignment, &TPanel::SetAlignment)
      .Type("TAlignment");
  // The names follow the order of the enumerators in TBevelCut, so a new bevel kind needs the same
  // position in both lists and in BevelOuter below.
  p.Enumeration<TBevelCut>("BevelInner", {"bvNone", "bvLowered", "bvRaised", "bvSpace"},
                           &TPanel::BevelInner, &TPanel::SetBevelInner)
      .Type("TPanelBevel");
  p.Enumeration<TBevelCut>("BevelOuter", {"bvNone", "bvLowered", "bvRaised", "bvSpace"},
                           &TPanel::BevelOuter, &TPanel::SetBevelOuter)
      .Type("TPanelBevel");
  p.Integer("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth);
  p.Integer("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth);
  p.Enumeration<TBorderStyle>("BorderStyle", {"bsNone", "bsSingle"}, &TPanel::BorderStyle,
                              &TPanel::SetBorderStyle)
      .Type("TBorderStyle");
}

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

// Bevels and borders change the area returned by AlignRect, so the children have to be aligned
// again as well as the style sent on.
void TCustomPanel::FrameChanged() {
  Realign();
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  if (bevelInner_ == value) return;
  bevelInner_ = value;
  FrameChanged();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  if (bevelOuter_ == value) return;
  bevelOuter_ = value;
  FrameChanged();
}

void TCustomPanel::SetBevelWidth(int value) {
  // Values below 1 are dropped silently and the old width stays. To remove a bevel, set its cut to
  // bvNone.
  if (value < 1 || bevelWidth_ == value) return;
  bevelWidth_ = value;
  FrameChanged();
}

void TCustomPanel::SetBorderWidth(int value) {
  if (value < 0 || borderWidth_ == value) return;
  borderWidth_ = value;
  FrameChanged();
}

void TCustomPanel::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  FrameChanged();
}

// Children are aligned inside the border and the bevels.
TRect TCustomPanel::AlignRect() const {
  // The inset applies to each side. A border of 3, two bevels of width 2 and a single border line
  // give 3 + 2 + 2 + 1 = 8; a panel with default settings gives 1.
  int inset = borderWidth_;
  if (bevelOuter_ != TBevelCut::bvNone) inset += bevelWidth_;
  if (bevelInner_ != TBevelCut::bvNone) inset += bevelWidth_;
  if (borderStyle_ == TBorderStyle::bsSingle) inset += 1;
  TRect r = ClientRect().Inflated(-inset, -inset);
  // On a panel smaller than twice the inset the edges would cross. With a client width of 10 and
  // an inset of 8, Left is 8 and Right is 2, so Right is raised to 8 and the width is 0, not
  // negative.
  r.Right = std::max(r.Right, r.Left);
  r.Bottom = std::max(r.Bottom, r.Top);
  return r;
}

void TCustomPanel::Paint() {
  TCanvas& canvas = Canvas();
  TRect rect = ClientRect();
  canvas.FillRect(rect);
  if (bevelOuter_ != TBevelCut::bvNone) canvas.FrameRect(rect);
  std::string text = Caption();
  int width = canvas.TextWidth(text);
  // Left and right alignment keep 2 pixels from the edge. Centred text of width 45 in a width of
  // 185 starts at (185 - 45) / 2 = 70.
  int x = alignment_ == TAlignment::taLeftJustify    ? 2
          : alignment_ == TAlignment::taRightJustify ? rect.Right - width - 2
                                                     : (rect.Width() - width) / 2;
  canvas.TextRect(rect, x, (rect.Height() - canvas.TextHeight(text)) / 2, text);
}

// --- TBevel ---

ORM_PROPERTIES(TBevel, TGraphicControl) {
  p.Enumeration<TBevelShape>(
       "Shape",
       {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"},
       &TBevel::Shape, &TBevel::SetShape)
      .Type("TBevelShape");
  p.Enumeration<TBevelStyle>("Style", {"bsLowered", "bsRaised"}, &TBevel::Style, &TBevel::SetStyle)
      .Type("TBevelStyle");
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

// Shape and style are both sent through SetStyle, from which the widget set reads the bevel's
// current state.
void TBevel::SetShape(TBevelShape value) {
  if (shape_ == value) return;
  shape_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TBevel::SetStyle(TBevelStyle value) {
  if (style_ == value) return;
  style_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

// --- TImage ---

ORM_PROPERTIES(TImage, TGraphicControl) {
  // Published as an object, so a design reaches into the existing picture and does not replace it.
  p.Object("Picture", [](TImage& i) { return &i.Picture(); });
  p.Boolean("Transparent", &TImage::Transparent, &TImage::SetTransparent);
  p.Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch);
  p.Boolean("Center", &TImage::Center, &TImage::SetCenter);
  p.Boolean("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 105, 105);
  // Loading or clearing the picture through Picture() bypasses the setters of the image; this hook
  // is what makes such edits visible.
  picture_.SetOwnerHook([this] { PictureChanged(); });
}

// Shared by the picture hook and the four setters. With AutoSize on, a non-empty bitmap sets the
// size before the widget set is told. An empty bitmap leaves the bounds alone, so clearing a
// picture does not collapse the control.
void TImage::PictureChanged() {
  if (autoSize_ && !picture_.Bitmap().Empty())
    SetBounds(Left(), Top(), picture_.Bitmap().Width(), picture_.Bitmap().Height());
  Tell([this](TWidgetSet& ws) { ws.SetPicture(*this); });
}

void TImage::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  PictureChanged();
}

void TImage::SetStretch(bool value) {
  if (stretch_ == value) return;
  stretch_ = value;
  PictureChanged();
}

void TImage::SetCenter(bool value) {
  if (center_ == value) return;
  center_ = value;
  PictureChanged();
}

void TImage::SetAutoSize(bool value) {
  if (autoSize_ == value) return;
  autoSize_ = value;
  PictureChanged();
}

void TImage::Paint() {
  const TBitmap& bitmap = picture_.Bitmap();
  if (bitmap.Empty()) return;
  // A bitmap larger than the control gets a negative offset and loses the same amount on both
  // sides: width 205 in 105 starts at -50.
  int x = center_ ? (Width() - bitmap.Width()) / 2 : 0;
  int y = center_ ? (Height() - bitmap.Height()) / 2 : 0;
  Canvas().DrawPart(x, y, bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), transparent_);
}

// --- radio groups ---

// A radio button of a group: the group decides whether it may be checked.
class TGroupButton : public TRadioButton {
 public:
  TGroupButton(TCustomRadioGroup* group) : TRadioButton(group), group_(group) {}
  // Reports to the group only when the button goes from unchecked to checked outside a group
  // update. Moving the choice from button 0 to button 2 therefore reports 2 and not the unchecking
  // of 0. The weak pointer is needed because the base call may run code that destroys the group.
  void SetChecked(bool value) override {
    bool was = Checked();
    core::Weak<TCustomRadioGroup> group(group_);
    TRadioButton::SetChecked(value);
    if (group && value && !was && !group_->updating_) group_->ButtonClicked(Index());
  }
  void KeyPress(TKeyChar& key) override {
    // Clearing the key stops the space bar from choosing a button in a group that may not be
    // changed. UserClick does the same for clicks; SetItemIndex from code is not held back.
    if (key == ' ' && !group_->CanModify()) key = 0;
    TRadioButton::KeyPress(key);
  }

 protected:
  void UserClick() override {
    if (group_->CanModify()) TRadioButton::UserClick();
  }

 private:
  int Index() const {
    auto& list = group_->buttons_;
    auto it = std::find(list.begin(), list.end(), this);
    // A button is outside the list once UpdateButtons has popped it, just before it is freed.
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
  }
  TCustomRadioGroup* group_;
};

ORM_PROPERTIES(TRadioGroup, TCustomRadioGroup) {
  p.String("Caption", &TRadioGroup::Caption, &TRadioGroup::SetCaption).Type("TCaption");
  p.Object("Items", [](TRadioGroup& g) { return &g.Items(); });
  // The index is checked against the items present when it is set, so Items must be filled first;
  // otherwise it becomes -1.
  p.Integer("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex);
  p.Integer("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns);
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner) : TCustomGroupBox(owner) {
  items_.SetOwnerHook([this](const TStringsChange&) { UpdateButtons(); });
}

// Fits the buttons to the items by adding or removing at the end and then relabelling them all.
// The choice belongs to a position, not a text: if A, B, C becomes A, C with index 1, the last
// button is freed and C is now checked.
void TCustomRadioGroup::UpdateButtons() {
  updating_ = true;
  while (ButtonCount() > items_.Count()) {
    TRadioButton* last = buttons_.back();
    // Removed from the list before Free, so that the list does not hold a dead pointer while the
    // button is destroyed.
    buttons_.pop_back();
    last->Free();
  }
  while (ButtonCount() < items_.Count()) {
    auto* button = new TGroupButton(this);
    buttons_.push_back(button);
    button->SetParent(this);
  }
  for (int i = 0; i < ButtonCount(); ++i) {
    buttons_[static_cast<size_t>(i)]->SetCaption(items_[i]);
    buttons_[static_cast<size_t>(i)]->SetChecked(i == itemIndex_);
  }
  // With three items and index 2, removing one leaves two, so the index is out of range and the
  // group has no choice.
  if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
  updating_ = false;
  ArrangeButtons();
  Tell([this](TWidgetSet& ws) { ws.SetItems(*this); });
}

void TCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  TRect area = AlignRect();
  int columns = std::max(columns_, 1);
  // Rounds up, and the buttons fill one column before the next. Five buttons in two columns need
  // (5 + 1) / 2 = 3 rows, so button 3 is at column 1, row 0. In an area 108 wide each column is
  // (108 - 8) / 2 = 50.
  int rows = (ButtonCount() + columns - 1) / columns;
  int width = std::max(1, (area.Width() - 8) / columns);
  int height = std::max(1, area.Height() / std::max(rows, 1));
  for (int i = 0; i < ButtonCount(); ++i) {
    int column = i / rows, row = i % rows;
    buttons_[static_cast<size_t>(i)]->SetBounds(area.Left + 8 + column * width,
                                                area.Top + row * height, width, height);
  }
}

void TCustomRadioGroup::SetItemIndex(int index) {
  // An index outside the items clears the choice instead of raising an error.
  if (index < -1 || index >= items_.Count()) index = -1;
  // Keeps the buttons from reporting these changes as clicks, so setting the index from code does
  // not call Click.
  updating_ = true;
  itemIndex_ = index;
  for (int i = 0; i < ButtonCount(); ++i) buttons_[static_cast<size_t>(i)]->SetChecked(i == index);
  updating_ = false;
  Tell([this](TWidgetSet& ws) { ws.SetItemIndex(*this); });
}

void TCustomRadioGroup::SetColumns(int value) {
  // Also keeps ArrangeButtons from dividing by zero: 0 becomes 1, and 20 becomes 16.
  value = std::clamp(value, 1, 16);
  if (columns_ == value) return;
  columns_ = value;
  ArrangeButtons();
}

void TCustomRadioGroup::ButtonClicked(int index) {
  itemIndex_ = index;
  Tell([this](TWidgetSet& ws) { ws.SetItemIndex(*this); });
  // Comes last, so a click handler already sees the new ItemIndex, and nothing here uses the group
  // after the handler has run.
  Click();
}

void TCustomRadioGroup::BoundsChanged(bool sized, bool moved) {
  TCustomGroupBox::BoundsChanged(sized, moved);
  // Button positions are relative to the group, so a move alone needs no new layout.
  if (sized) ArrangeButtons();
}

}  // namespace vcl
