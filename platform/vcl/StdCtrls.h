#pragma once
// Standard controls: labels, edits, memos, combo boxes, list boxes, buttons, check boxes,
// radio buttons and group boxes. Each keeps its state in the model and has virtual hooks
// (Change, Click, Toggle, EditCanModify, the key and focus hooks) that data-aware controls
// override.
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"

namespace vcl {

enum class TTextLayout { tlTop, tlCenter, tlBottom };

class TCustomLabel : public TGraphicControl {
  ORM_CLASS(TCustomLabel)
 public:
  explicit TCustomLabel(TComponent* owner);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  TWinControl* FocusControl() const { return focusControl_; }
  virtual void SetFocusControl(TWinControl* control);
  // The accelerator focuses the focus control.
  bool DialogChar(TKeyChar key) override;
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);

  // The text shown (data labels show their field's text).
  virtual std::string GetLabelText() const { return Caption(); }
  // Fits the size to the text when AutoSize is on.
  void AdjustBounds();

 protected:
  void Paint() override;
  void TextChanged() override;
  void FontChanged() override;
  void Notification(TComponent* component, Operation operation) override;

 private:
  bool autoSize_ = true;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TTextLayout layout_ = TTextLayout::tlTop;
  TWinControl* focusControl_ = nullptr;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  bool wordWrap_ = false;
};

class TLabel : public TCustomLabel {
  ORM_CLASS_NO_PROPERTIES(TLabel, TCustomLabel)
 public:
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum class TBorderStyle { bsNone, bsSingle };

class TCustomEdit : public TWinControl {
  ORM_CLASS(TCustomEdit)
 public:
  explicit TCustomEdit(TComponent* owner);

  // At most this many bytes of the program code page (GBK); 0 for no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char value);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase value);
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool value) { autoSelect_ = value; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value) { borderStyle_ = value; }
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  // The caret and selection, in characters.
  int SelStart() const { return selStart_; }
  void SetSelStart(int value);
  int SelLength() const { return selLength_; }
  void SetSelLength(int value);
  std::string SelText() const;
  // Replaces the selection, as typing would (fires the change hook).
  void SetSelText(const std::string& text);
  void SelectAll();
  void ClearSelection();
  void Clear() { SetText(""); }

  void SetText(const std::string& text) override;
  bool WantsKey(uint16_t key, TShiftState shift) const override;

  // The text the user typed, from the widget set: stored without being told back.
  void IntfSetText(const std::string& text);

  TNotifyEvent OnChange;

  // Fires OnChange; called after every change of the text.
  virtual void Change();
  // Whether the user may change the text now (data-aware edits put their dataset into
  // edit state here).
  virtual bool EditCanModify() { return !readOnly_; }

  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(TKeyChar& key) override;
  void DoEnter() override;

 protected:
  void TextChanged() override;
  bool TakesFocusOnClick() const override { return true; }
  // What a typed character does once the key events let it through.
  virtual void TypeChar(TKeyChar& key);
  // Stores an edited text (the memo stores it into its lines).
  virtual void StoreEditText(const std::string& text) { TControl::SetText(text); }
  // Inserts typed text at the caret, replacing the selection, within MaxLength.
  void InsertTyped(const std::string& text);
  // Deletes the selection, else the character before (-1) or after (+1) the caret.
  void DeleteSelectionOr(int direction);
  // Stores text the user changed, with the caret after the change.
  void ReplaceText(const std::string& text, int caret);

 private:
  int maxLength_ = 0;
  bool readOnly_ = false;
  char passwordChar_ = 0;
  TEditCharCase charCase_ = TEditCharCase::ecNormal;
  bool autoSelect_ = true;
  TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
  bool modified_ = false;
  int selStart_ = 0;
  int selLength_ = 0;
};

// The published properties every kind of edit shares (the text and read-only flag are
// published by each class, as their meaning differs).
template <class C>
void PublishEditProperties(core::PropertyBuilder<C>& p) {
  p.Integer("MaxLength", &C::MaxLength, &C::SetMaxLength);
  p.Integer("PasswordChar", &C::PasswordChar, [](C& e, int v) {
     e.SetPasswordChar(static_cast<char>(v));
   }).Type("Char");
  p.template Enumeration<TEditCharCase>("CharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"},
                                        &C::CharCase, &C::SetCharCase)
      .Type("TEditCharCase");
  p.Boolean("AutoSelect", &C::AutoSelect, &C::SetAutoSelect);
  p.template Enumeration<TBorderStyle>("BorderStyle", {"bsNone", "bsSingle"}, &C::BorderStyle,
                                       &C::SetBorderStyle)
      .Type("TBorderStyle");
  p.EventProperty("OnChange", &C::OnChange);
}

class TEdit : public TCustomEdit {
  ORM_CLASS(TEdit)
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

class TCustomMemo : public TCustomEdit {
  ORM_CLASS(TCustomMemo)
 public:
  explicit TCustomMemo(TComponent* owner);

  // The lines of the text; a final line break starts no line. Changing the lines sets the
  // text to every line followed by CR LF.
  TStrings& Lines() { return lines_; }
  const TStrings& Lines() const { return lines_; }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value) { scrollBars_ = value; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value) { wordWrap_ = value; }
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool value) { wantReturns_ = value; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool value) { wantTabs_ = value; }

  bool WantsKey(uint16_t key, TShiftState shift) const override;

 protected:
  void TypeChar(TKeyChar& key) override;
  void TextChanged() override;

 private:
  TStringList lines_;
  TScrollStyle scrollBars_ = TScrollStyle::ssNone;
  bool wordWrap_ = true;
  bool wantReturns_ = true;
  bool wantTabs_ = false;
  bool settingText_ = false;
};

class TMemo : public TCustomMemo {
  ORM_CLASS(TMemo)
 public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

enum class TComboBoxStyle {
  csDropDown,
  csSimple,
  csDropDownList,
  csOwnerDrawFixed,
  csOwnerDrawVariable
};

class TCustomComboBox : public TWinControl {
  ORM_CLASS(TCustomComboBox)
 public:
  explicit TCustomComboBox(TComponent* owner);

  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  int ItemIndex() const { return itemIndex_; }
  // Selects an item (or none with -1) and shows its text; fires no event.
  virtual void SetItemIndex(int index);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  bool Sorted() const { return items_.Sorted(); }
  void SetSorted(bool value) { items_.SetSorted(value); }
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value) { maxLength_ = value; }
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int value) { dropDownCount_ = value; }
  bool DroppedDown() const { return droppedDown_; }
  void SetDroppedDown(bool value);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int value) { itemHeight_ = value; }
  // Styles whose text is always one of the items.
  bool IsListStyle() const;

  // Sets the text: a list style selects the matching item; the others keep the text as
  // it is and select the item equal to it, if any.
  void SetText(const std::string& text) override;
  bool WantsKey(uint16_t key, TShiftState shift) const override;

  // The user chose an item in the list: selects it, then Click and Change.
  void IntfSelect(int index);
  // The user typed into the edit part (widget set): stored without being told back.
  void IntfSetText(const std::string& text);

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;

  virtual void Change();
  virtual void DropDown();
  virtual bool EditCanModify() { return true; }

  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(TKeyChar& key) override;

 protected:
  bool TakesFocusOnClick() const override { return true; }
  // The user selected an item (keys, list): select, click, change.
  void UserSelect(int index);

 private:
  void ItemsChanged(const TStringsChange& change);
  TStringList items_;
  int itemIndex_ = -1;
  TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
  int maxLength_ = 0;
  int dropDownCount_ = 8;
  bool droppedDown_ = false;
  int itemHeight_ = 16;
};

class TComboBox : public TCustomComboBox {
  ORM_CLASS(TComboBox)
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

enum class TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
// Owner-draw state of a list item.
using TOwnerDrawState = unsigned;
constexpr TOwnerDrawState odSelected = 1, odFocused = 2, odDisabled = 4, odChecked = 8;
using TDrawItemEvent = core::Event<TWinControl*, int, TRect, TOwnerDrawState>;

class TCustomListBox : public TWinControl {
  ORM_CLASS(TCustomListBox)
 public:
  explicit TCustomListBox(TComponent* owner);

  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool value);
  bool ExtendedSelect() const { return extendedSelect_; }
  void SetExtendedSelect(bool value) { extendedSelect_ = value; }
  bool Selected(int index) const;
  void SetSelected(int index, bool value);
  int SelCount() const;
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle style);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int value);
  bool Sorted() const { return items_.Sorted(); }
  void SetSorted(bool value) { items_.SetSorted(value); }
  int TopIndex() const { return topIndex_; }
  void SetTopIndex(int value);
  void Clear() { items_.Clear(); }

  // The item under a point of the client area; -1 (existing) or Count when there is none.
  int ItemAtPos(TPoint point, bool existing) const;
  TRect ItemRect(int index) const;

  bool WantsKey(uint16_t key, TShiftState shift) const override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

  // The user clicked an item with these modifiers (Ctrl toggles, Shift extends in a
  // multi-select list); selects it and clicks.
  void IntfSelectItem(int index, TShiftState shift = 0);

  // Draws every item onto the canvas (owner-drawn lists fire OnDrawItem) and returns it.
  TCanvas& PaintNow();
  TCanvas& Canvas() { return canvas_; }

  TDrawItemEvent OnDrawItem;

 protected:
  virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  bool TakesFocusOnClick() const override { return true; }

 private:
  void ItemsChanged(const TStringsChange& change);
  TStringList items_;
  std::vector<bool> selected_;  // one flag per item
  int itemIndex_ = -1;
  int anchor_ = -1;
  bool multiSelect_ = false;
  bool extendedSelect_ = true;
  TListBoxStyle style_ = TListBoxStyle::lbStandard;
  int itemHeight_ = 16;
  int topIndex_ = 0;
  TCanvas canvas_;
};

class TListBox : public TCustomListBox {
  ORM_CLASS(TListBox)
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

class TButtonControl : public TWinControl {
  ORM_CLASS_NO_PROPERTIES(TButtonControl, TWinControl)
 public:
  explicit TButtonControl(TComponent* owner);
  // The accelerator gives the control the focus and then acts as the user's click (check
  // boxes toggle, radio buttons check).
  bool DialogChar(TKeyChar key) override;

 protected:
  bool TakesFocusOnClick() const override { return true; }
};

class TButton : public TButtonControl {
  ORM_CLASS(TButton)
 public:
  explicit TButton(TComponent* owner);

  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }

  // Sets the window's modal result (when the button has one), then OnClick.
  void Click() override;
  void KeyPress(TKeyChar& key) override;
  // The accelerator clicks the button.
  bool DialogChar(TKeyChar key) override;

 protected:
  bool IsButtonControl() const override { return true; }
  bool IsDialogKeyTarget(uint16_t key, const TWinControl* focused) const override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  int modalResult_ = 0;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum class TLeftRight { taLeftJustify, taRightJustify };

class TCustomCheckBox : public TButtonControl {
  ORM_CLASS(TCustomCheckBox)
 public:
  explicit TCustomCheckBox(TComponent* owner);

  bool Checked() const { return state_ == TCheckBoxState::cbChecked; }
  void SetChecked(bool value);
  TCheckBoxState State() const { return state_; }
  // A change of state fires the click (as the user's toggle does).
  virtual void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }
  TLeftRight Alignment() const { return alignment_; }
  void SetAlignment(TLeftRight value);

  // Unchecked → grayed (when allowed) or checked; checked → unchecked; grayed → checked.
  virtual void Toggle();
  void KeyPress(TKeyChar& key) override;

 protected:
  void UserClick() override { Toggle(); }
  // Runs a change without the click it would fire.
  template <class F>
  void WithoutClicks(F change) {
    ++clicksDisabled_;
    try {
      change();
    } catch (...) {
      --clicksDisabled_;
      throw;
    }
    --clicksDisabled_;
  }

 private:
  TCheckBoxState state_ = TCheckBoxState::cbUnchecked;
  bool allowGrayed_ = false;
  TLeftRight alignment_ = TLeftRight::taRightJustify;
  int clicksDisabled_ = 0;
};

class TCheckBox : public TCustomCheckBox {
  ORM_CLASS(TCheckBox)
 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

class TRadioButton : public TButtonControl {
  ORM_CLASS(TRadioButton)
 public:
  explicit TRadioButton(TComponent* owner);

  bool Checked() const { return checked_; }
  // Checking unchecks the radio buttons beside it and fires the click; only the checked
  // button is a tab stop.
  virtual void SetChecked(bool value);
  TLeftRight Alignment() const { return alignment_; }
  void SetAlignment(TLeftRight value) { alignment_ = value; }
  void KeyPress(TKeyChar& key) override;

 protected:
  void UserClick() override { SetChecked(true); }

 private:
  bool checked_ = false;
  TLeftRight alignment_ = TLeftRight::taRightJustify;
};

class TCustomGroupBox : public TWinControl {
  ORM_CLASS_NO_PROPERTIES(TCustomGroupBox, TWinControl)
 public:
  explicit TCustomGroupBox(TComponent* owner);

 protected:
  TRect AlignRect() const override;
};

class TGroupBox : public TCustomGroupBox {
  ORM_CLASS(TGroupBox)
 public:
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

}  // namespace vcl
