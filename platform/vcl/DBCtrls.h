#pragma once
// Data-aware controls: each shows one field of the current record of a data source and
// writes what the user entered back into it when it loses the focus or when the dataset
// asks its controls for their input (before a post). Typing into a browsing dataset puts
// it into edit state (through the data source's AutoEdit); a read-only control, a read-only
// field or a dataset that cannot be modified refuses the change.
//
// Every control publishes DataSource and DataField, so code that walks a window's
// components by property name finds the controls bound to a field.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DataSource.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

// A list of alternative texts separated by ";" ("Y;1"): whether `text` is one of them
// (without regard to case), and the first one (the text that is written).
bool MatchesValueList(std::string_view values, std::string_view text);
std::string FirstValue(std::string_view values);

// The binding a data-aware control has: a field data link, and what the control does when
// the field's value changes (DataChange) and when it must write its input (UpdateData).
class TDataAware {
 public:
  explicit TDataAware(core::TComponent& control);
  virtual ~TDataAware() = default;
  TDataAware(const TDataAware&) = delete;
  TDataAware& operator=(const TDataAware&) = delete;

  db::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(db::TDataSource* source) { link_.SetDataSource(source); }
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(const std::string& name) { link_.SetFieldName(name); }
  db::TField* Field() const { return link_.Field(); }
  db::TFieldDataLink& DataLink() { return link_; }
  const db::TFieldDataLink& DataLink() const { return link_; }

  // The control's own read-only switch (the field and the dataset may forbid changes too).
  bool ReadOnly() const { return link_.ReadOnly(); }
  void SetReadOnly(bool value) { link_.SetReadOnly(value); }
  // Whether the user may change the field now; puts a browsing dataset into edit state.
  bool CanEditField() { return link_.Edit(); }
  // Writes the control's pending input into the field.
  void UpdateRecord() { link_.UpdateRecord(); }

  // A grid shows the control over its current cell; arrows then move between rows.
  bool InGrid() const { return inGrid_; }
  void SetInGrid(bool value) { inGrid_ = value; }
  // The text a grid cell shows for a stored value, when this control maps values to texts
  // (a combo box with a map list); false when it does not.
  virtual bool DisplayForValue(const std::string& value, std::string& display) const;

 protected:
  // Shows the field's value (also when the field or the record changed).
  virtual void DataChange() = 0;
  // Writes the control's value into the field.
  virtual void UpdateData() = 0;
  virtual void EditingChange() {}
  // Input the user made while the dataset was not being edited: starts the edit (which shows
  // the field's value again) and puts the input back through `restore`. False, with the
  // field's value shown, when the field cannot be changed now.
  bool AcceptInput(const std::function<void()>& restore);
  // Writes pending input on leaving the control; on failure the control keeps the focus and
  // the error goes on to the caller.
  void UpdateRecordOnExit(TWinControl& control);

 private:
  db::TFieldDataLink link_;
  bool inGrid_ = false;
};

// A data-aware edit: shows the field's edit text while it has the focus and the field can
// be changed, the display text otherwise.
class TDBEdit : public TCustomMaskEdit, public TDataAware {
  ORM_CLASS(TDBEdit)
 public:
  explicit TDBEdit(TComponent* owner);

  using TDataAware::ReadOnly;
  void SetReadOnly(bool value);

  void Change() override;
  bool EditCanModify() override;
  void KeyPress(TKeyChar& key) override;
  void DoEnter() override;
  void DoExit() override;
  bool WantsKey(uint16_t key, TShiftState shift) const override;

 protected:
  void DataChange() override;
  void UpdateData() override;
  void EditingChange() override;
  // Shows a text that comes from the field, not from the user.
  void ShowText(const std::string& text);

 private:
  void UpdateEditState();
  bool showing_ = false;
};

// A data label: its caption is the field's display text.
class TDBText : public TLabel, public TDataAware {
  ORM_CLASS(TDBText)
 public:
  explicit TDBText(TComponent* owner);

 protected:
  void DataChange() override;
  void UpdateData() override {}
};

// A data-aware check box: checked when the field holds one of ValueChecked, unchecked for
// ValueUnchecked or no value, grayed otherwise. Boolean fields take their value directly.
class TDBCheckBox : public TCheckBox, public TDataAware {
  ORM_CLASS(TDBCheckBox)
 public:
  explicit TDBCheckBox(TComponent* owner);

  const std::string& ValueChecked() const { return valueChecked_; }
  void SetValueChecked(const std::string& values);
  const std::string& ValueUnchecked() const { return valueUnchecked_; }
  void SetValueUnchecked(const std::string& values);
  // The state the field's value gives.
  TCheckBoxState FieldState() const;

  void Toggle() override;
  void KeyPress(TKeyChar& key) override;
  void DoExit() override;

 protected:
  void DataChange() override;
  void UpdateData() override;

 private:
  std::string valueChecked_ = "True";
  std::string valueUnchecked_ = "False";
};

// A data-aware radio group: item i stores Values[i] (or the item's own text when Values has
// no line i).
class TDBRadioGroup : public TRadioGroup, public TDataAware {
  ORM_CLASS(TDBRadioGroup)
 public:
  explicit TDBRadioGroup(TComponent* owner);

  TStrings& Values() { return values_; }
  // The value of the checked item; empty when none is checked.
  std::string Value() const;

  bool CanModify() override;
  void DoExit() override;

 protected:
  void ButtonClicked(int index) override;
  void DataChange() override;
  void UpdateData() override;

 private:
  TStringList values_;
};

// A data-aware combo box. With MapList on, each item is "display<TAB>value": the list
// shows the display parts and the field stores the value part; a stored value that no item
// maps shows as it is in the drop-down style and as nothing in the drop-down-list style.
class TDBComboBox : public TComboBox, public TDataAware {
  ORM_CLASS(TDBComboBox)
 public:
  explicit TDBComboBox(TComponent* owner);

  bool MapList() const { return mapList_; }
  void SetMapList(bool value);
  bool ShowButton() const { return showButton_; }
  void SetShowButton(bool value);

  // The two parts of an item (an item without a tab is both).
  static std::string DisplayPart(std::string_view item);
  static std::string ValuePart(std::string_view item);
  // What the list shows for item i.
  std::string DisplayItem(int index) const;
  // The value the field gets for the current selection or text.
  std::string StoredValue() const;
  bool DisplayForValue(const std::string& value, std::string& display) const override;

  // With a map list the text is the display part of the selected item.
  std::string Text() const override;
  void Change() override;
  bool EditCanModify() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(TKeyChar& key) override;
  void DoExit() override;
  bool WantsKey(uint16_t key, TShiftState shift) const override;

 protected:
  void DataChange() override;
  void UpdateData() override;

 private:
  int MappedIndex(std::string_view value) const;
  bool mapList_ = false;
  bool showButton_ = true;
  bool showing_ = false;
};

// A data-aware edit with a button beside it; the button raises OnCustomDlg, where the window
// opens the dialog that chooses the value (a lookup window, a date picker).
class TDBComboDlg : public TDBEdit {
  ORM_CLASS(TDBComboDlg)
 public:
  explicit TDBComboDlg(TComponent* owner);

  bool ShowButton() const { return showButton_; }
  void SetShowButton(bool value);
  // The button was pressed: OnCustomDlg.
  virtual void ButtonClick();
  // The user pressed the button (widget set or test driver): the edit takes the focus first.
  void IntfButtonClick();

  TNotifyEvent OnCustomDlg;

 private:
  bool showButton_ = true;
};

// A data-aware edit with a drop-down list of the rows of a lookup table: choosing a row puts
// that row's LookupField into the edit (and into the field when the edit is left).
class TDBLookupCombo : public TDBEdit {
  ORM_CLASS(TDBLookupCombo)
 public:
  explicit TDBLookupCombo(TComponent* owner);

  db::TDataSet* LookupTable() const { return lookupTable_; }
  void SetLookupTable(db::TDataSet* table);
  const std::string& LookupField() const { return lookupField_; }
  void SetLookupField(const std::string& name) { lookupField_ = name; }
  bool DroppedDown() const { return droppedDown_; }
  void SetDroppedDown(bool value);

  void KeyDown(uint16_t& key, TShiftState shift) override;
  bool WantsKey(uint16_t key, TShiftState shift) const override;
  void Notification(TComponent* component, Operation operation) override;
  // The user chose row `recNo` (from 1) of the lookup table in the list.
  void IntfSelectRow(int recNo);

  TNotifyEvent OnDropDown, OnCloseUp;

 private:
  db::TDataSet* lookupTable_ = nullptr;
  std::string lookupField_;
  bool droppedDown_ = false;
};

enum class TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel
};
constexpr int kNavigateButtonCount = 9;
using TNavButtonSet = unsigned;  // bit i = TNavigateBtn i
constexpr TNavButtonSet NavButton(TNavigateBtn b) { return 1u << static_cast<unsigned>(b); }
constexpr TNavButtonSet kAllNavButtons = (1u << kNavigateButtonCount) - 1;
using TNavClickEvent = core::Event<TObject*, TNavigateBtn>;

// A row of buttons that moves through and edits the dataset of a data source. Buttons are
// enabled as the dataset allows: moving backwards away from the beginning, forwards away
// from the end, inserting, deleting and editing while it can be modified, posting and
// cancelling while it is being edited.
class TDBNavigator : public TCustomPanel {
  ORM_CLASS(TDBNavigator)
 public:
  explicit TDBNavigator(TComponent* owner);
  ~TDBNavigator() override;

  db::TDataSource* DataSource() const;
  void SetDataSource(db::TDataSource* source);
  TNavButtonSet VisibleButtons() const { return visibleButtons_; }
  void SetVisibleButtons(TNavButtonSet buttons);
  bool ConfirmDelete() const { return confirmDelete_; }
  void SetConfirmDelete(bool value) { confirmDelete_ = value; }
  // One hint per button in button order; a missing line keeps the button's default hint.
  TStrings& Hints() { return hints_; }
  TSpeedButton* Button(TNavigateBtn button) const;

  // Runs a button's action, then OnClick.
  void BtnClick(TNavigateBtn button);
  // Enables the buttons as the dataset allows.
  void UpdateButtons();

  TNavClickEvent OnNavClick;

 protected:
  void BoundsChanged(bool sized, bool moved) override;
  void BeforeDestruction() override;

 private:
  class Link;
  void ArrangeButtons();
  void UpdateHints();
  std::unique_ptr<Link> link_;
  std::vector<TSpeedButton*> buttons_;
  TNavButtonSet visibleButtons_ = kAllNavButtons;
  bool confirmDelete_ = true;
  TStringList hints_;
};

}  // namespace vcl
