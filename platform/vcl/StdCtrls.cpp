/*
 * Implements the standard controls: labels, edits, memos, combo and list boxes, buttons, check
 * boxes, radio buttons and group boxes. A typical setter ignores an unchanged value, stores a new
 * one and then calls the widget set through Tell, which is handed the control itself, so the
 * fields must be set before the call. Input comes in through the key and mouse methods or through
 * the Intf methods, and both routes change the same fields. Carets and selections count characters
 * and become byte offsets only where UTF-8 text is cut, whereas length limits count GBK bytes.
 * Event handlers may free a control, so several methods hold a weak reference across an event.
 */
#include "platform/vcl/StdCtrls.h"

#include <algorithm>

#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/vcl/Forms.h"

namespace vcl {

namespace {

std::string ApplyCase(std::string_view text, TEditCharCase charCase) {
  switch (charCase) {
    case TEditCharCase::ecUpperCase: return core::UpperCase(text);
    case TEditCharCase::ecLowerCase: return core::LowerCase(text);
    // Any other setting leaves the text as it was given.
    default: return std::string(text);
  }
}

}  // namespace

// --- TCustomLabel ---

ORM_PROPERTIES(TCustomLabel, TGraphicControl) {
  p.String("Caption", &TCustomLabel::Caption, &TCustomLabel::SetCaption).Type("TCaption");
  p.Boolean("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize);
  // The names carry no values, so their positions must follow the order of the enum's members.
  p.Enumeration<TAlignment>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                            &TCustomLabel::Alignment, &TCustomLabel::SetAlignment)
      .Type("TAlignment");
  p.Enumeration<TTextLayout>("Layout", {"tlTop", "tlCenter", "tlBottom"}, &TCustomLabel::Layout,
                             &TCustomLabel::SetLayout)
      .Type("TTextLayout");
  p.Object("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
  p.Boolean("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar);
  p.Boolean("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent);
  p.Boolean("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
}

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  SetParentColor(true);
  SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAutoSize(bool value) {
  if (autoSize_ == value) return;
  autoSize_ = value;
  // Also called when auto sizing is switched off; the bounds then stay as they are and the label
  // is only repainted.
  AdjustBounds();
}

void TCustomLabel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  // The bounds stay put here; AdjustBounds looks at the alignment the next time the text or font
  // changes.
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* control) {
  if (focusControl_ == control) return;
  // The old control's registration is dropped before the new one is made. Registering is what lets
  // Notification clear the pointer when the control is freed; null just ends the link.
  if (focusControl_) RemoveFreeNotification(focusControl_);
  focusControl_ = control;
  if (control) FreeNotification(control);
}

bool TCustomLabel::DialogChar(TKeyChar key) {
  // A label cannot take the focus itself, so its accelerator passes it to the linked control.
  // False leaves the key unclaimed when accelerators are off, the letter differs, or the linked
  // control is missing or cannot take the focus.
  if (!showAccelChar_ || !IsAccel(key, Caption()) || !focusControl_ || !focusControl_->CanFocus())
    return false;
  focusControl_->SetFocus();
  return true;
}

void TCustomLabel::SetShowAccelChar(bool value) {
  if (showAccelChar_ == value) return;
  showAccelChar_ = value;
  // The accelerator mark is stripped before measuring only when it is in use, so this switch can
  // change the width.
  AdjustBounds();
}

void TCustomLabel::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  AdjustBounds();
}

void TCustomLabel::AdjustBounds() {
  // A fixed-size or word-wrapped label keeps its bounds and is only repainted.
  if (!autoSize_ || wordWrap_) {
    Invalidate();
    return;
  }
  std::string text = GetLabelText();
  // Measures the same text that Paint draws, without the accelerator mark.
  if (showAccelChar_) text = StripAccelerator(text);
  const TTextMetrics& metrics = CurrentTextMetrics();
  int width = metrics.TextWidth(Font(), text);
  int height = metrics.TextHeight(Font());
  // A right-aligned label keeps its right edge: at left 100 and width 65, a new width of 45 gives
  // 100 + 65 - 45 = 120. This must be worked out before SetBounds replaces the old width.
  int left = alignment_ == TAlignment::taRightJustify ? Left() + Width() - width : Left();
  SetBounds(left, Top(), width, height);
  // Needed even if the size came out the same, since the text itself may differ.
  Invalidate();
}

void TCustomLabel::TextChanged() { AdjustBounds(); }

void TCustomLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

void TCustomLabel::Paint() {
  TCanvas& canvas = Canvas();
  TRect rect = ClientRect();
  // A transparent label skips the fill, so what lies behind it shows between the letters.
  if (!transparent_) canvas.FillRect(rect);
  std::string text = GetLabelText();
  if (showAccelChar_) text = StripAccelerator(text);
  int width = canvas.TextWidth(text);
  // Centring a 45 wide text in a 65 wide label starts it at 10. Text wider than the label gives a
  // negative x and sticks out evenly on both sides.
  int x = alignment_ == TAlignment::taRightJustify ? rect.Right - width
          : alignment_ == TAlignment::taCenter     ? (rect.Width() - width) / 2
                                                   : 0;
  int height = canvas.TextHeight(text);
  int y = layout_ == TTextLayout::tlBottom   ? rect.Bottom - height
          : layout_ == TTextLayout::tlCenter ? (rect.Height() - height) / 2
                                             : 0;
  canvas.TextRect(rect, x, y, text);
}

void TCustomLabel::Notification(TComponent* component, Operation operation) {
  TGraphicControl::Notification(component, operation);
  // Without this the label would keep a pointer to a freed control and use it at the next
  // accelerator key.
  if (operation == Operation::Remove && component == focusControl_) focusControl_ = nullptr;
}

// --- TCustomEdit ---

ORM_PROPERTIES(TCustomEdit, TWinControl) {}

ORM_PROPERTIES(TEdit, TCustomEdit) {
  p.String("Text", &TEdit::Text, &TEdit::SetText).Type("TCaption");
  p.Boolean("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly);
  PublishEditProperties(p);
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetBounds(0, 0, 121, 21);
}

void TCustomEdit::SetMaxLength(int value) {
  // Negative values become 0, which InsertTyped takes as no limit. Text already in the edit is not
  // shortened.
  maxLength_ = std::max(value, 0);
  Tell([this](TWidgetSet& ws) { ws.SetEditState(*this); });
}

void TCustomEdit::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetEditState(*this); });
}

void TCustomEdit::SetPasswordChar(char value) {
  if (passwordChar_ == value) return;
  passwordChar_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetEditState(*this); });
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
  if (charCase_ == value) return;
  charCase_ = value;
  // Storing the present text again converts it to the new case; it also moves the caret back to
  // the start.
  SetText(Text());
}

void TCustomEdit::SetSelStart(int value) {
  // Out-of-range positions are pulled to the nearest end, which KeyDown relies on when it passes
  // one less or one more than the caret without checking.
  selStart_ = std::clamp(value, 0, Utf8CharCount(Text()));
  // Moving the start drops the selection, so a caller who wants a range sets the start first and
  // the length after it.
  selLength_ = 0;
  Tell([this](TWidgetSet& ws) { ws.SetEditState(*this); });
}

void TCustomEdit::SetSelLength(int value) {
  // The selection cannot pass the end of the text: with 5 characters and a start of 3, a length of
  // 10 becomes 2.
  selLength_ = std::clamp(value, 0, Utf8CharCount(Text()) - selStart_);
  Tell([this](TWidgetSet& ws) { ws.SetEditState(*this); });
}

std::string TCustomEdit::SelText() const { return Utf8Mid(Text(), selStart_, selLength_); }

// Replaces the selection as typing would, so the case setting and the length limit apply and the
// edit counts as modified.
void TCustomEdit::SetSelText(const std::string& text) { InsertTyped(text); }

void TCustomEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = Utf8CharCount(Text());
  Tell([this](TWidgetSet& ws) { ws.SetEditState(*this); });
}

void TCustomEdit::ClearSelection() {
  // The direction only matters without a selection, so 0 is never looked at here.
  if (selLength_ > 0) DeleteSelectionOr(0);
}

void TCustomEdit::SetText(const std::string& text) {
  // Reset before the text is stored, so that the old caret and selection cannot lie beyond the end
  // of a shorter text.
  selStart_ = 0;
  selLength_ = 0;
  TControl::SetText(ApplyCase(text, charCase_));
}

void TCustomEdit::IntfSetText(const std::string& text) {
  RunHandled(this, [&] {
    ApplyFromWidget([&] {
      modified_ = true;
      // Takes the widget's text as it stands, without case conversion or length limit, and puts
      // the caret behind its last character.
      selStart_ = Utf8CharCount(text);
      selLength_ = 0;
      StoreEditText(text);
    });
  });
}

// OnChange is reached through here, so a subclass that overrides this must call up to it, as the
// memo does once its lines are in step.
void TCustomEdit::TextChanged() { Change(); }

void TCustomEdit::Change() { FireEvent(*this, "OnChange", OnChange, this); }

void TCustomEdit::ReplaceText(const std::string& text, int caret) {
  modified_ = true;
  // The caret, counted in characters of the new text, is set first so that code run by the store
  // sees it in its new place.
  selStart_ = caret;
  selLength_ = 0;
  StoreEditText(text);
}

void TCustomEdit::InsertTyped(const std::string& typed) {
  std::string current = Text();
  // Cuts out the selection and puts the typed text in its place. With "abcd", start 1, length 2
  // and "X", the offsets are 1 and 3, kept is "ad", the result is "aXd" and the caret ends at 2.
  size_t from = Utf8Offset(current, selStart_);
  size_t to = Utf8Offset(current, selStart_ + selLength_);
  std::string kept = current.substr(0, from) + current.substr(to);
  std::string insert = ApplyCase(typed, charCase_);
  if (maxLength_ > 0) {
    // The limit counts GBK bytes of what stays after the selection is gone. With a limit of 5 and
    // 4 bytes kept, room is 1: enough for a Latin letter, too little for a Chinese character of
    // two bytes.
    size_t used = text::GbkLength(kept);
    // Text set by code may already exceed the limit; comparing first keeps the unsigned
    // subtraction from wrapping to a huge room.
    size_t room = used >= size_t(maxLength_) ? 0 : size_t(maxLength_) - used;
    insert = text::CutToGbkBytes(insert, room);
    // If nothing fits and nothing is selected, the text and its modified mark stay untouched. With
    // a selection the method goes on and still removes it.
    if (insert.empty() && from == to) return;
  }
  std::string result = current.substr(0, from) + insert + current.substr(to);
  ReplaceText(result, selStart_ + Utf8CharCount(insert));
}

// Removes the selection if there is one; otherwise a negative direction takes the character before
// the caret and a positive one the character after it. With "abc", caret 2 and direction -1, start
// becomes 1, "b" goes and the caret ends at 1.
void TCustomEdit::DeleteSelectionOr(int direction) {
  std::string current = Text();
  int start = selStart_, count = selLength_;
  if (count == 0) {
    if (direction < 0 && start > 0) {
      start -= 1;
      count = 1;
    } else if (direction > 0 && start < Utf8CharCount(current)) {
      count = 1;
    } else {
      // At either end of the text, or with direction 0, there is nothing to remove, so the
      // modified mark is not set.
      return;
    }
  }
  size_t from = Utf8Offset(current, start);
  size_t to = Utf8Offset(current, start + count);
  ReplaceText(current.substr(0, from) + current.substr(to), start);
}

bool TCustomEdit::WantsKey(uint16_t key, TShiftState) const {
  return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

void TCustomEdit::KeyDown(uint16_t& key, TShiftState shift) {
  // A false result ends the handling, so the edit's own action for the key is skipped.
  if (!KeyDownEvent(key, shift)) return;
  int length = Utf8CharCount(Text());
  switch (key) {
    case VK_DELETE:
      // Delete comes in here as a key code, whereas backspace arrives as character 8 in TypeChar.
      if (!KeyModifiers(shift) && EditCanModify()) DeleteSelectionOr(1);
      break;
    // With a selection, left collapses it to its start and right to its end; without one the caret
    // moves a single character.
    case VK_LEFT: SetSelStart(selLength_ > 0 ? selStart_ : selStart_ - 1); break;
    case VK_RIGHT: SetSelStart(selLength_ > 0 ? selStart_ + selLength_ : selStart_ + 1); break;
    case VK_HOME: SetSelStart(0); break;
    case VK_END: SetSelStart(length); break;
    default: break;
  }
}

void TCustomEdit::KeyPress(TKeyChar& key) {
  if (KeyPressEvent(key)) TypeChar(key);
}

void TCustomEdit::TypeChar(TKeyChar& key) {
  if (key == 8) {
    if (EditCanModify()) DeleteSelectionOr(-1);
  } else if (key >= 32 && key != 127) {
    if (EditCanModify()) InsertTyped(Utf8Encode(key));
  }
}

void TCustomEdit::DoEnter() {
  // Entering by keyboard selects the whole text, ready to be overtyped; entering by mouse does
  // not, so the click can decide the caret.
  if (autoSelect_ && !FocusedByMouse()) SelectAll();
  TWinControl::DoEnter();
}

// --- TCustomMemo ---

ORM_PROPERTIES(TCustomMemo, TCustomEdit) {}

ORM_PROPERTIES(TMemo, TCustomMemo) {
  p.Object("Lines", [](TMemo& m) { return &m.Lines(); });
  p.Integer("MaxLength", &TMemo::MaxLength, &TMemo::SetMaxLength);
  p.Boolean("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly);
  p.Enumeration<TScrollStyle>("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"},
                              &TMemo::ScrollBars, &TMemo::SetScrollBars)
      .Type("TScrollStyle");
  p.Boolean("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap);
  p.Boolean("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns);
  p.Boolean("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs);
  p.EventProperty("OnChange", &TMemo::OnChange);
}

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner) {
  // With this off, entering the memo by keyboard does not select the whole text.
  SetAutoSelect(false);
  SetBounds(0, 0, 185, 89);
  lines_.SetOwnerHook([this](const TStringsChange&) {
    // Edits to the lines are written back to the text, except while TextChanged is itself filling
    // the lines from the text; without this check the two would keep calling each other.
    if (settingText_) return;
    // Goes straight to TControl, past the case conversion and the caret reset in
    // TCustomEdit::SetText.
    TControl::SetText(lines_.Text());
  });
}

// The text is the memo's own; the lines follow it.
void TCustomMemo::TextChanged() {
  settingText_ = true;
  try {
    lines_.SetText(Caption());
  } catch (...) {
    // The flag must also drop when filling the lines throws, or the hook would ignore each later
    // edit of the lines.
    settingText_ = false;
    throw;
  }
  settingText_ = false;
  // OnChange comes last, when the lines match the text and the flag is down, so a handler can read
  // the lines or edit them.
  TCustomEdit::TextChanged();
}

bool TCustomMemo::WantsKey(uint16_t key, TShiftState shift) const {
  if (key == VK_RETURN) return wantReturns_;
  // Ctrl+Tab is not claimed even when the memo takes tabs, which leaves the user a key to get out.
  if (key == VK_TAB) return wantTabs_ && !(shift & ssCtrl);
  return TCustomEdit::WantsKey(key, shift);
}

void TCustomMemo::TypeChar(TKeyChar& key) {
  if (key == 13) {
    // Return and tab lie below 32, where TCustomEdit::TypeChar drops them, so they are inserted
    // here, and only if the memo wants them.
    if (wantReturns_ && EditCanModify()) InsertTyped(TStrings::LineBreak);
  } else if (key == 9) {
    if (wantTabs_ && EditCanModify()) InsertTyped("\t");
  } else {
    TCustomEdit::TypeChar(key);
  }
}

// --- TCustomComboBox ---

ORM_PROPERTIES(TCustomComboBox, TWinControl) {}

ORM_PROPERTIES(TComboBox, TCustomComboBox) {
  p.String("Text", &TComboBox::Text, &TComboBox::SetText).Type("TCaption");
  p.Object("Items", [](TComboBox& c) { return &c.Items(); });
  p.Integer("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex);
  p.Enumeration<TComboBoxStyle>(
       "Style",
       {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"},
       &TComboBox::Style, &TComboBox::SetStyle)
      .Type("TComboBoxStyle");
  p.Boolean("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted);
  p.Integer("MaxLength", &TComboBox::MaxLength, &TComboBox::SetMaxLength);
  p.Integer("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount);
  p.Integer("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight);
  p.EventProperty("OnChange", &TComboBox::OnChange);
  p.EventProperty("OnDropDown", &TComboBox::OnDropDown);
}

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetBounds(0, 0, 145, 21);
  // The hook keeps the selected index on the same item when code edits the list directly.
  items_.SetOwnerHook([this](const TStringsChange& change) { ItemsChanged(change); });
}

bool TCustomComboBox::IsListStyle() const {
  // In these three styles the text is either the selected item or empty; the other styles accept
  // free text.
  return style_ == TComboBoxStyle::csDropDownList || style_ == TComboBoxStyle::csOwnerDrawFixed ||
         style_ == TComboBoxStyle::csOwnerDrawVariable;
}

void TCustomComboBox::ItemsChanged(const TStringsChange& change) {
  // Keeps the index on the same item: with item 2 selected, an insert at 1 moves it to 3 and a
  // delete at 0 moves it to 1. Deleting item 2 itself clears the selection.
  if (change.kind == TStringsChange::Kind::Inserted && itemIndex_ >= change.index)
    ++itemIndex_;
  else if (change.kind == TStringsChange::Kind::Deleted && itemIndex_ > change.index)
    --itemIndex_;
  else if (change.kind == TStringsChange::Kind::Deleted && itemIndex_ == change.index)
    itemIndex_ = -1;
  // Covers changes not handled above, such as the list being replaced by a shorter one.
  if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
  // A list style takes its text from the selected item again, while an editable box keeps what was
  // typed.
  if (IsListStyle()) StoreText(itemIndex_ >= 0 ? items_[itemIndex_] : "");
  Tell([this](TWidgetSet& ws) { ws.SetItems(*this); });
}

void TCustomComboBox::SetItemIndex(int index) {
  // An index out of range clears the selection instead of raising an error.
  if (index < -1 || index >= items_.Count()) index = -1;
  itemIndex_ = index;
  std::string text = index >= 0 ? items_[index] : "";
  // Calls TControl directly, because this class's SetText leads back here in the list styles and
  // would recurse without end.
  if (Caption() != text) TControl::SetText(text);
  Tell([this](TWidgetSet& ws) { ws.SetItemIndex(*this); });
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
  if (style_ == style) return;
  style_ = style;
  // Text that is not the selected item cannot stay once the box becomes a list.
  if (IsListStyle()) StoreText(itemIndex_ >= 0 ? items_[itemIndex_] : "");
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TCustomComboBox::SetDroppedDown(bool value) {
  if (droppedDown_ == value) return;
  // OnDropDown fires before the flag changes and before the widget set is told, so a handler can
  // still fill the items for the list about to open.
  if (value) DropDown();
  droppedDown_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetDroppedDown(*this); });
}

void TCustomComboBox::SetText(const std::string& text) {
  if (IsListStyle()) {
    // Text not found among the items clears both the index and the text.
    SetItemIndex(items_.IndexOf(text));
    return;
  }
  TControl::SetText(text);
  int match = -1;
  // An exact comparison that stops at the first match, so duplicates resolve to the lowest index;
  // no match gives -1 and leaves the typed text alone.
  for (int i = 0; i < items_.Count() && match < 0; ++i)
    if (items_[i] == text) match = i;
  itemIndex_ = match;
}

bool TCustomComboBox::WantsKey(uint16_t key, TShiftState) const {
  if (key == VK_UP || key == VK_DOWN) return true;
  if (key == VK_LEFT || key == VK_RIGHT) return !IsListStyle();
  // Return and escape are claimed only while the list is open; otherwise they stay available for
  // the form's default and cancel buttons.
  if (key == VK_RETURN || key == VK_ESCAPE) return droppedDown_;
  return false;
}

void TCustomComboBox::Change() { FireEvent(*this, "OnChange", OnChange, this); }
void TCustomComboBox::DropDown() { FireEvent(*this, "OnDropDown", OnDropDown, this); }

void TCustomComboBox::UserSelect(int index) {
  // Choosing the current item again is silent. A real change stores the index first and then fires
  // the click and change events, which SetItemIndex does not do itself.
  if (index < 0 || index >= items_.Count() || index == itemIndex_) return;
  core::Weak<TCustomComboBox> self(this);
  SetItemIndex(index);
  Click();
  // The click handler may have freed the combo box, so the reference is tested before the second
  // event.
  if (self) Change();
}

void TCustomComboBox::IntfSelect(int index) {
  // A selection reported while the box is hidden or disabled is ignored.
  if (!Showing() || !EnabledInParents()) return;
  RunHandled(this, [&] {
    // The list is closed first, so the handlers run by UserSelect find it closed.
    if (droppedDown_) SetDroppedDown(false);
    UserSelect(index);
  });
}

void TCustomComboBox::IntfSetText(const std::string& text) {
  RunHandled(this, [&] {
    ApplyFromWidget([&] { SetText(text); });
    // Called once the text and the matching index are stored, so the handler sees both.
    Change();
  });
}

void TCustomComboBox::KeyDown(uint16_t& key, TShiftState shift) {
  if (!KeyDownEvent(key, shift)) return;
  if (key == VK_DOWN && (shift & ssAlt)) {
    SetDroppedDown(!droppedDown_);
  } else if (key == VK_F4 && !KeyModifiers(shift)) {
    SetDroppedDown(!droppedDown_);
  } else if ((key == VK_DOWN || key == VK_UP) && !KeyModifiers(shift)) {
    int next = itemIndex_ + (key == VK_DOWN ? 1 : -1);
    // With nothing selected, both up and down go to the first item.
    if (itemIndex_ < 0) next = 0;
    // Clamping at the ends of the list gives the current index back, which UserSelect ignores, so
    // no event fires there.
    if (EditCanModify()) UserSelect(std::clamp(next, 0, items_.Count() - 1));
  } else if ((key == VK_RETURN || key == VK_ESCAPE) && droppedDown_) {
    SetDroppedDown(false);
  }
}

void TCustomComboBox::KeyPress(TKeyChar& key) {
  // Return, escape and tab also arrive as characters; they are dropped here so that they neither
  // search the list nor enter the text.
  if (!KeyPressEvent(key) || key == 13 || key == 27 || key == 9) return;
  if (!EditCanModify()) return;
  if (IsListStyle()) {
    // A letter selects the next item that starts with it.
    std::string letter = Utf8Encode(key);
    int count = items_.Count();
    for (int step = 1; step <= count; ++step) {
      // Starts behind the current item and wraps around: with 5 items and index 3, the steps visit
      // 4, 0, 1, 2 and then 3 itself. With index -1 the first step gives 0. An empty list never
      // enters the loop, so there is no division by zero.
      int i = (itemIndex_ + step + count) % count;
      if (core::StartsText(letter, items_[i])) {
        UserSelect(i);
        break;
      }
    }
    return;
  }
  std::string text = Text();
  if (key == 8) {
    if (text.empty()) return;
    // Cuts at the offset of the last character, so a character of several bytes goes as a whole.
    text.resize(Utf8Offset(text, Utf8CharCount(text) - 1));
  } else if (key >= 32) {
    std::string typed = Utf8Encode(key);
    // The limit counts GBK bytes, and a character that would pass it is refused whole.
    if (maxLength_ > 0 && text::GbkLength(text) + text::GbkLength(typed) > size_t(maxLength_))
      return;
    text += typed;
  } else {
    return;
  }
  // SetText also looks up the matching item, so the index is current when OnChange fires.
  SetText(text);
  Change();
}

// --- TCustomListBox ---

ORM_PROPERTIES(TCustomListBox, TWinControl) {}

ORM_PROPERTIES(TListBox, TCustomListBox) {
  p.Object("Items", [](TListBox& l) { return &l.Items(); });
  p.Integer("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex);
  p.Boolean("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect);
  p.Boolean("ExtendedSelect", &TListBox::ExtendedSelect, &TListBox::SetExtendedSelect);
  p.Enumeration<TListBoxStyle>("Style", {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"},
                               &TListBox::Style, &TListBox::SetStyle)
      .Type("TListBoxStyle");
  p.Integer("ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight);
  p.Boolean("Sorted", &TListBox::Sorted, &TListBox::SetSorted);
  p.EventProperty("OnDrawItem", &TListBox::OnDrawItem);
}

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetBounds(0, 0, 121, 97);
  items_.SetOwnerHook([this](const TStringsChange& change) { ItemsChanged(change); });
}

// Keeps selected_ parallel to the items, one flag for each, since other methods index it by item
// number. The selected index moves along with its item.
void TCustomListBox::ItemsChanged(const TStringsChange& change) {
  size_t at = static_cast<size_t>(std::max(change.index, 0));
  switch (change.kind) {
    case TStringsChange::Kind::Inserted:
      selected_.insert(selected_.begin() + static_cast<std::ptrdiff_t>(at), false);
      if (itemIndex_ >= change.index) ++itemIndex_;
      break;
    case TStringsChange::Kind::Deleted:
      selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(at));
      if (itemIndex_ == change.index)
        itemIndex_ = -1;
      else if (itemIndex_ > change.index)
        --itemIndex_;
      break;
    case TStringsChange::Kind::Changed: break;
    case TStringsChange::Kind::Reset:
      // A replaced list has no link to the old items, so the flags are rebuilt and the selection
      // is cleared.
      selected_.assign(static_cast<size_t>(items_.Count()), false);
      itemIndex_ = -1;
      break;
  }
  // Pulls the first visible row back to the last item when the list has shrunk, or to 0 when it is
  // empty.
  if (topIndex_ >= items_.Count()) topIndex_ = std::max(0, items_.Count() - 1);
  Tell([this](TWidgetSet& ws) { ws.SetItems(*this); });
}

void TCustomListBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_.Count()) index = -1;
  itemIndex_ = index;
  // In single selection the flags mirror the index, with at most one set. In multiple selection
  // only the current item moves and the flags stay.
  if (!multiSelect_) {
    std::fill(selected_.begin(), selected_.end(), false);
    if (index >= 0) selected_[static_cast<size_t>(index)] = true;
  }
  Tell([this](TWidgetSet& ws) { ws.SetItemIndex(*this); });
}

void TCustomListBox::SetMultiSelect(bool value) {
  if (multiSelect_ == value) return;
  multiSelect_ = value;
  // Both switches clear the flags; going back to single selection then marks the current item, so
  // that flag and index agree again.
  std::fill(selected_.begin(), selected_.end(), false);
  if (!value && itemIndex_ >= 0) selected_[static_cast<size_t>(itemIndex_)] = true;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

bool TCustomListBox::Selected(int index) const {
  if (index < 0 || index >= items_.Count())
    throw core::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return selected_[static_cast<size_t>(index)];
}

void TCustomListBox::SetSelected(int index, bool value) {
  if (index < 0 || index >= items_.Count())
    throw core::EListError("List index out of bounds (" + std::to_string(index) + ")");
  // In single selection this works through the index, and deselecting an item that is not selected
  // does nothing. In multiple selection only the flag changes, so callers that also want the
  // current item moved set itemIndex_ themselves.
  if (!multiSelect_) {
    if (value)
      SetItemIndex(index);
    else if (itemIndex_ == index)
      SetItemIndex(-1);
    return;
  }
  selected_[static_cast<size_t>(index)] = value;
  Tell([this](TWidgetSet& ws) { ws.SetItemIndex(*this); });
}

int TCustomListBox::SelCount() const {
  // -1 marks a list without multiple selection, as distinct from 0, where nothing is selected.
  if (!multiSelect_) return -1;
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

void TCustomListBox::SetStyle(TListBoxStyle style) {
  if (style_ == style) return;
  style_ = style;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TCustomListBox::SetItemHeight(int value) {
  // Zero and negative heights are refused because ItemAtPos divides by this value.
  if (value <= 0 || itemHeight_ == value) return;
  itemHeight_ = value;
  Invalidate();
}

void TCustomListBox::SetTopIndex(int value) {
  topIndex_ = std::clamp(value, 0, std::max(0, items_.Count() - 1));
  Invalidate();
}

int TCustomListBox::ItemAtPos(TPoint point, bool existing) const {
  if (point.X >= 0 && point.X < ClientWidth() && point.Y >= 0) {
    // With row height 16, top index 3 and Y 40 this gives 3 + 40 / 16 = 5.
    int index = topIndex_ + point.Y / itemHeight_;
    if (index < items_.Count()) return index;
  }
  // For a point that hits no item the caller chooses between -1 and the item count, the position
  // just behind the last item.
  return existing ? -1 : items_.Count();
}

TRect TCustomListBox::ItemRect(int index) const {
  // Rows are placed relative to the first visible one, so an item scrolled off above gets a
  // negative top. The index is not checked.
  int top = (index - topIndex_) * itemHeight_;
  return Rect(0, top, ClientWidth(), top + itemHeight_);
}

bool TCustomListBox::WantsKey(uint16_t key, TShiftState) const {
  return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT;
}

void TCustomListBox::IntfSelectItem(int index, TShiftState shift) {
  if (!Showing() || !EnabledInParents() || index < 0 || index >= items_.Count()) return;
  core::Weak<TCustomListBox> self(this);
  RunHandled(this, [&] {
    if (CanFocus() && !Focused()) {
      FocusByMouse(*this);
      // Taking the focus can run handlers that free the list box, so nothing of it may be touched
      // until this test.
      if (!self) return;
    }
    if (!multiSelect_) {
      SetItemIndex(index);
    } else if (shift & ssCtrl || !extendedSelect_) {
      SetSelected(index, !Selected(index));
      itemIndex_ = index;
      anchor_ = index;
    } else if (shift & ssShift && anchor_ >= 0) {
      std::fill(selected_.begin(), selected_.end(), false);
      for (int i = std::min(anchor_, index); i <= std::max(anchor_, index); ++i)
        selected_[static_cast<size_t>(i)] = true;
      itemIndex_ = index;
      Tell([this](TWidgetSet& ws) { ws.SetItemIndex(*this); });
    } else {
      // A plain click, or Shift without an anchor yet, drops the old selection and starts again
      // from this item.
      std::fill(selected_.begin(), selected_.end(), false);
      SetSelected(index, true);
      itemIndex_ = index;
      anchor_ = index;
    }
    Click();
  });
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) {
    // Passing true makes a click on the blank area return -1, so it selects nothing.
    int index = ItemAtPos({x, y}, true);
    if (index >= 0) {
      core::Weak<TCustomListBox> self(this);
      if (!multiSelect_) {
        if (index != itemIndex_) {
          SetItemIndex(index);
          Click();
        }
      } else {
        // Without Ctrl the item is only switched on, and the other items keep their state.
        SetSelected(index, (shift & ssCtrl) ? !Selected(index) : true);
        itemIndex_ = index;
        Click();
      }
      // The click handler may have freed the list box; the inherited call must not run on it then.
      if (!self) return;
    }
  }
  TWinControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::KeyDown(uint16_t& key, TShiftState shift) {
  // The early return for an empty list means that Count() - 1 is at least 0 below.
  if (!KeyDownEvent(key, shift) || items_.Count() == 0) return;
  int next = itemIndex_;
  switch (key) {
    // With nothing selected, up and down both lead to item 0.
    case VK_UP: next = std::max(0, itemIndex_ - 1); break;
    case VK_DOWN: next = std::min(items_.Count() - 1, itemIndex_ + 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = items_.Count() - 1; break;
    case VK_SPACE:
      if (multiSelect_ && itemIndex_ >= 0) {
        SetSelected(itemIndex_, !Selected(itemIndex_));
        Click();
      }
      return;
    default: return;
  }
  // At the ends of the list nothing moves, so no click is fired.
  if (next == itemIndex_) return;
  if (multiSelect_) {
    // Moving by key in multiple selection reduces the selection to the new item.
    std::fill(selected_.begin(), selected_.end(), false);
    SetSelected(next, true);
    itemIndex_ = next;
  } else {
    SetItemIndex(next);
  }
  Click();
}

void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  bool ownerDrawn = style_ != TListBoxStyle::lbStandard;
  // An owner-drawn list without a handler falls through to the standard drawing.
  if (ownerDrawn && OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  canvas_.Brush().SetColor((state & odSelected) ? clHighlight : Color());
  canvas_.Font().SetColor((state & odSelected) ? clHighlightText : Font().Color());
  canvas_.FillRect(rect);
  canvas_.TextOut(rect.Left + 2, rect.Top, items_[index]);
}

TCanvas& TCustomListBox::PaintNow() {
  // Each paint starts afresh; otherwise the operations of the last one would remain on the canvas.
  canvas_.ClearOperations();
  canvas_.Font().Assign(Font());
  for (int i = topIndex_; i < items_.Count(); ++i) {
    TRect rect = ItemRect(i);
    // Stops at the first row that lies wholly below the client area; a row cut by the edge is
    // still drawn.
    if (rect.Top >= ClientHeight()) break;
    // Reset for each row, because DrawItem or an owner-draw handler may have left another font or
    // brush color.
    canvas_.Font().Assign(Font());
    canvas_.Brush().SetColor(Color());
    TOwnerDrawState state = 0;
    if (selected_[static_cast<size_t>(i)]) state |= odSelected;
    // The current item is marked as focused only while the list box itself has the focus.
    if (i == itemIndex_ && Focused()) state |= odFocused;
    if (!EnabledInParents()) state |= odDisabled;
    DrawItem(i, rect, state);
  }
  return canvas_;
}

// --- buttons ---

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {}

bool TButtonControl::DialogChar(TKeyChar key) {
  if (!IsAccel(key, Caption()) || !CanFocus()) return false;
  core::Weak<TButtonControl> self(this);
  SetFocus();
  // Focus handlers may free the button or send the focus elsewhere; it is clicked only if it still
  // exists and really got the focus.
  if (self && Focused()) UserClick();
  return true;
}

ORM_PROPERTIES(TButton, TButtonControl) {
  p.String("Caption", &TButton::Caption, &TButton::SetCaption).Type("TCaption");
  p.Boolean("Default", &TButton::Default, &TButton::SetDefault);
  p.Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel);
  p.Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Type("TModalResult");
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  SetTabStop(true);
  SetColor(clBtnFace);
  SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool value) {
  if (default_ == value) return;
  default_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TButton::Click() {
  TCustomForm* form = GetParentForm(this);
  // The result is set before the inherited click, so code run by that click can still change it,
  // for instance to keep the dialog open.
  if (form && modalResult_ != mrNone) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

bool TButton::DialogChar(TKeyChar key) {
  if (!IsAccel(key, Caption()) || !CanFocus()) return false;
  // Unlike the inherited version, this clicks without moving the focus to the button.
  Click();
  return true;
}

void TButton::KeyPress(TKeyChar& key) {
  if (KeyPressEvent(key) && key == ' ') {
    // A zero key marks the space as used up.
    key = 0;
    Click();
  }
}

bool TButton::IsDialogKeyTarget(uint16_t key, const TWinControl* focused) const {
  // Return goes to the focused button itself; the default button gets it only while no button has
  // the focus. Escape goes to the cancel button wherever the focus is.
  if (key == VK_RETURN)
    return focused == this || (default_ && !(focused && focused->IsButtonControl()));
  return key == VK_ESCAPE && cancel_;
}

// --- check boxes and radio buttons ---

ORM_PROPERTIES(TCustomCheckBox, TButtonControl) {}

ORM_PROPERTIES(TCheckBox, TCustomCheckBox) {
  p.String("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption).Type("TCaption");
  // Checked and State write the same field through SetState, so whichever is set last wins.
  p.Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked);
  p.Enumeration<TCheckBoxState>("State", {"cbUnchecked", "cbChecked", "cbGrayed"},
                                &TCheckBox::State, &TCheckBox::SetState)
      .Type("TCheckBoxState");
  p.Boolean("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed);
  p.Enumeration<TLeftRight>("Alignment", {"taLeftJustify", "taRightJustify"}, &TCheckBox::Alignment,
                            &TCheckBox::SetAlignment)
      .Type("TLeftRight");
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
  SetTabStop(true);
  SetColor(clBtnFace);
  SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::SetChecked(bool value) {
  SetState(value ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
}

void TCustomCheckBox::SetState(TCheckBoxState state) {
  if (state_ == state) return;
  state_ = state;
  Tell([this](TWidgetSet& ws) { ws.SetChecked(*this); });
  // A change made by code counts as a click too, unless clicksDisabled_ is above zero. The state
  // is stored and shown first, so the handler reads the new value.
  if (clicksDisabled_ == 0) Click();
}

void TCustomCheckBox::SetAlignment(TLeftRight value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TCustomCheckBox::Toggle() {
  // The cycle runs unchecked, grayed, checked, unchecked, and leaves out grayed unless it is
  // allowed. A box that is grayed anyway still moves on to checked.
  switch (state_) {
    case TCheckBoxState::cbUnchecked:
      SetState(allowGrayed_ ? TCheckBoxState::cbGrayed : TCheckBoxState::cbChecked);
      break;
    case TCheckBoxState::cbChecked: SetState(TCheckBoxState::cbUnchecked); break;
    case TCheckBoxState::cbGrayed: SetState(TCheckBoxState::cbChecked); break;
  }
}

void TCustomCheckBox::KeyPress(TKeyChar& key) {
  if (KeyPressEvent(key) && key == ' ') {
    key = 0;
    Toggle();
  }
}

ORM_PROPERTIES(TRadioButton, TButtonControl) {
  p.String("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption).Type("TCaption");
  p.Boolean("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked);
  p.Enumeration<TLeftRight>("Alignment", {"taLeftJustify", "taRightJustify"},
                            &TRadioButton::Alignment, &TRadioButton::SetAlignment)
      .Type("TLeftRight");
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 113, 17);
}

void TRadioButton::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // Only the checked button is a tab stop, so tabbing enters a group at its current choice.
  SetTabStop(value);
  Tell([this](TWidgetSet& ws) { ws.SetChecked(*this); });
  // Unchecking ends here, without a click and without touching the siblings; this is also what
  // stops the recursion from the loop below.
  if (!value) return;
  // Loops over a copy of the child list, so that a change to the parent's children during the loop
  // cannot upset it. The siblings are cleared before Click, so its handler finds just this button
  // checked among them.
  if (TWinControl* parent = Parent())
    for (TControl* sibling : std::vector<TControl*>(parent->ControlList()))
      if (auto* radio = dynamic_cast<TRadioButton*>(sibling); radio && radio != this)
        radio->SetChecked(false);
  Click();
}

void TRadioButton::KeyPress(TKeyChar& key) {
  if (KeyPressEvent(key) && key == ' ') {
    key = 0;
    // Space can only check a radio button; pressing it on a checked one changes nothing.
    SetChecked(true);
  }
}

// --- group boxes ---

ORM_PROPERTIES(TGroupBox, TCustomGroupBox) {
  p.String("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption).Type("TCaption");
}

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TWinControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 105);
}

TRect TCustomGroupBox::AlignRect() const {
  // Aligned children get the area below the caption, with a margin of 2 on each side. A client
  // area of 185 by 105 and a caption height of 13 give 2, 15, 183, 103. The max calls keep the
  // right and bottom edges from falling before the left and top ones in a very small box.
  int captionHeight = CurrentTextMetrics().TextHeight(Font());
  return Rect(2, captionHeight + 2, std::max(2, ClientWidth() - 2),
              std::max(captionHeight + 2, ClientHeight() - 2));
}

}  // namespace vcl
