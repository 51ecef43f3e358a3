/*
 * Ties edits, labels, check boxes, radio groups and combo boxes to a dataset field, and a button
 * bar to a whole dataset. A field control shows its field in DataChange, which the data link
 * calls. Input goes the other way: the control obtains edit state, marks the link modified, and
 * writes the field in UpdateData when the link asks, which leaving the control triggers. Edits and
 * combo boxes share one Change path for typing and for display, so a showing_ flag tells the two
 * apart. The navigator acts on the dataset directly and uses its link to refresh its buttons.
 */
#include "platform/vcl/DBCtrls.h"

#include <algorithm>

#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace vcl {

namespace {

// DataSource and DataField, published by every data-aware control, and ReadOnly by those
// that take input.
enum class WithReadOnly { No, Yes };
template <class C>
void PublishDataBinding(core::PropertyBuilder<C>& p, WithReadOnly readOnly) {
  p.Object(
      "DataSource", [](C& c) -> db::TDataSource* { return c.DataSource(); },
      [](C& c, db::TDataSource* source) { c.SetDataSource(source); });
  p.String(
      "DataField", [](C& c) { return c.DataField(); },
      [](C& c, const std::string& name) { c.SetDataField(name); });
  if (readOnly == WithReadOnly::Yes)
    p.Boolean(
        "ReadOnly", [](C& c) { return c.ReadOnly(); },
        [](C& c, bool value) { c.SetReadOnly(value); });
}

// Sets a flag for the length of a scope, also when the scope ends by an exception.
class FlagScope {
 public:
  // The earlier value is kept rather than assumed false, so an inner scope that ends leaves the
  // flag of an outer one set.
  explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Runs user input and hands what it raises to the application, as every delivery does.
template <class Action>
void DeliverInput(TControl& sender, Action action) {
  try {
    action();
  } catch (...) {
    Application().HandleException(&sender);
  }
}

}  // namespace

// One matching entry is enough, and case is ignored: the list "Y;1" accepts both "y" and "1".
bool MatchesValueList(std::string_view values, std::string_view text) {
  for (const std::string& value : core::SplitString(values, ';'))
    if (core::SameText(value, text)) return true;
  return false;
}

// Without a semicolon find gives npos and substr returns the whole text, so "Y;1" and "Y" both
// yield "Y".
std::string FirstValue(std::string_view values) {
  return std::string(values.substr(0, values.find(';')));
}

// --- TDataAware ---

TDataAware::TDataAware(core::TComponent& control) {
  // The handlers capture this object and the control by reference, so the link must not outlive
  // either. They call virtual methods when the event fires, which reaches the finished control's
  // overrides although the handlers are set while it is still being built.
  link_.SetControl(&control);
  link_.OnDataChange = core::TNotifyEvent([this](core::TObject*) { DataChange(); });
  link_.OnUpdateData = core::TNotifyEvent([this](core::TObject*) { UpdateData(); });
  link_.OnEditingChange = core::TNotifyEvent([this](core::TObject*) { EditingChange(); });
  link_.OnFocusRequest = core::TNotifyEvent([&control](core::TObject*) {
    if (auto* windowed = dynamic_cast<TWinControl*>(&control); windowed && windowed->CanFocus())
      windowed->SetFocus();
  });
}

// The default tells the caller that the control has no wording of its own for a stored value; a
// combo box with a mapped list overrides it.
bool TDataAware::DisplayForValue(const std::string&, std::string&) const { return false; }

// Runs after the control already holds the new input. Entering edit state can show the field again
// and so overwrite that input, which is why restore puts it back; a link that is already editing
// needs no such repair. On refusal DataChange brings back the field's value, and the caller must
// stop there.
bool TDataAware::AcceptInput(const std::function<void()>& restore) {
  if (!link_.Editing()) {
    if (!CanEditField()) {
      DataChange();
      return false;
    }
    restore();
  }
  link_.Modified();
  return true;
}

void TDataAware::UpdateRecordOnExit(TWinControl& control) {
  try {
    link_.UpdateRecord();
  } catch (...) {
    if (control.CanFocus()) control.SetFocus();
    // Passing the exception on ends the caller's DoExit as well, so the steps after the write are
    // skipped and the refused input stays visible.
    throw;
  }
}

// --- TDBEdit ---

ORM_PROPERTIES(TDBEdit, TCustomMaskEdit) {
  p.String("Text", &TDBEdit::Text, &TDBEdit::SetText).Type("TMaskedText");
  PublishEditProperties(p);
  PublishDataBinding(p, WithReadOnly::Yes);
}

TDBEdit::TDBEdit(TComponent* owner)
    : TCustomMaskEdit(owner), TDataAware(static_cast<TComponent&>(*this)) {
  UpdateEditState();
}

void TDBEdit::SetReadOnly(bool value) {
  TDataAware::SetReadOnly(value);
  // The binding's read-only flag and the edit's own refusal of typing are separate settings, so
  // the second is worked out again from the first.
  UpdateEditState();
}

// The edit refuses typing unless the field can be changed through this control.
void TDBEdit::UpdateEditState() { TCustomEdit::SetReadOnly(!DataLink().CanModify()); }

void TDBEdit::ShowText(const std::string& text) {
  // Without the flag, a Change raised by SetText would be taken for typing and would put the
  // dataset into edit state just for showing a record.
  FlagScope showing(showing_);
  if (Text() != text) SetText(text);  // an unchanged text keeps the user's selection
  SetModified(false);
}

// The edit takes the field's edit mask, then its text (for editing) or display text.
void TDBEdit::DataChange() {
  db::TField* field = Field();
  {
    // The mask is set before the text, so that the text is shown under the mask of its own field,
    // and the flag keeps a Change raised by the new mask from counting as input.
    FlagScope showing(showing_);
    SetEditMask(field ? field->EditMask() : std::string());
  }
  std::string text;
  // The form of the text depends on focus, so DoEnter and DoExit both call DataChange to switch
  // between editing text and display text.
  if (field) text = Focused() && DataLink().CanModify() ? field->Text() : field->DisplayText();
  ShowText(text);
  UpdateEditState();
}

// A text that leaves required places of the mask empty is refused before the field sees it.
void TDBEdit::UpdateData() {
  ValidateEdit();
  if (db::TField* field = Field()) field->SetText(Text());
}

void TDBEdit::EditingChange() { UpdateEditState(); }

// Text and caret are saved before AcceptInput, because entering edit state may run DataChange and
// replace both. The caret is set after the text, since a new text can move it. A refused change
// returns before the inherited Change, while a change made under showing_ goes straight to it.
void TDBEdit::Change() {
  if (!showing_) {
    std::string typed = Text();
    int caret = SelStart();
    bool accepted = AcceptInput([&] {
      if (Text() == typed) return;
      ShowText(typed);
      SetSelStart(caret);
    });
    if (!accepted) return;
  }
  TCustomMaskEdit::Change();
}

bool TDBEdit::EditCanModify() { return CanEditField(); }

void TDBEdit::KeyPress(TKeyChar& key) {
  TCustomMaskEdit::KeyPress(key);
  // Escape (27) resets the link, dropping input not yet written, and the zeroed key keeps the
  // character from being handled further. The inherited call comes first, so a key that it clears
  // does not get here as Escape.
  if (key == 27) {
    DataLink().Reset();
    SelectAll();
    key = 0;
  }
}

void TDBEdit::DoEnter() {
  if (!Modified()) DataChange();  // input kept after a refused write stays
  TCustomMaskEdit::DoEnter();
}

void TDBEdit::DoExit() {
  UpdateRecordOnExit(*this);
  // Reached only when the write succeeded; after a failed one the user's text must stay for
  // correction.
  DataChange();
  TCustomMaskEdit::DoExit();
}

bool TDBEdit::WantsKey(uint16_t key, TShiftState shift) const {
  // Inside a grid Up and Down are declined, which leaves them to move between rows.
  if (InGrid() && (key == VK_UP || key == VK_DOWN)) return false;
  return TCustomMaskEdit::WantsKey(key, shift);
}

// --- TDBText ---

ORM_PROPERTIES(TDBText, TLabel) { PublishDataBinding(p, WithReadOnly::No); }

TDBText::TDBText(TComponent* owner) : TLabel(owner), TDataAware(static_cast<TComponent&>(*this)) {
  SetAutoSize(false);
}

void TDBText::DataChange() {
  db::TField* field = Field();
  SetCaption(field ? field->DisplayText() : "");
}

// --- TDBCheckBox ---

ORM_PROPERTIES(TDBCheckBox, TCheckBox) {
  PublishDataBinding(p, WithReadOnly::Yes);
  p.String("ValueChecked", &TDBCheckBox::ValueChecked, &TDBCheckBox::SetValueChecked);
  p.String("ValueUnchecked", &TDBCheckBox::ValueUnchecked, &TDBCheckBox::SetValueUnchecked);
}

TDBCheckBox::TDBCheckBox(TComponent* owner)
    : TCheckBox(owner), TDataAware(static_cast<TComponent&>(*this)) {}

void TDBCheckBox::SetValueChecked(const std::string& values) {
  valueChecked_ = values;
  // A new list can change which state the field's present text stands for, so the box is worked
  // out again.
  DataChange();
}

void TDBCheckBox::SetValueUnchecked(const std::string& values) {
  valueUnchecked_ = values;
  DataChange();
}

// A missing field or a null counts as unchecked, and a text in neither list as grayed. The checked
// list is tried first and so wins for a text found in both. With "Y;1" checked and "N" unchecked,
// "1" checks the box, "n" clears it and "X" grays it.
TCheckBoxState TDBCheckBox::FieldState() const {
  db::TField* field = Field();
  if (!field || field->IsNull()) return TCheckBoxState::cbUnchecked;
  if (field->DataType() == db::TFieldType::Boolean)
    return field->AsBoolean() ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked;
  std::string text = field->Text();
  if (MatchesValueList(valueChecked_, text)) return TCheckBoxState::cbChecked;
  if (MatchesValueList(valueUnchecked_, text)) return TCheckBoxState::cbUnchecked;
  return TCheckBoxState::cbGrayed;
}

void TDBCheckBox::DataChange() {
  WithoutClicks([this] { SetState(FieldState()); });
}

void TDBCheckBox::UpdateData() {
  db::TField* field = Field();
  if (!field) return;
  if (State() == TCheckBoxState::cbGrayed)
    field->Clear();
  else if (field->DataType() == db::TFieldType::Boolean)
    field->SetAsBoolean(Checked());
  else
    field->SetText(FirstValue(Checked() ? valueChecked_ : valueUnchecked_));
}

void TDBCheckBox::Toggle() {
  // Edit state is obtained before the box flips, because entering it may run DataChange, which
  // would set the box back to the field's value.
  if (!CanEditField()) return;
  TCheckBox::Toggle();
  DataLink().Modified();
}

void TDBCheckBox::KeyPress(TKeyChar& key) {
  // Backspace (8) only asks for edit state and Escape (27) resets the link; neither is consumed,
  // so the inherited handler still receives the key.
  if (key == 8) CanEditField();
  if (key == 27) DataLink().Reset();
  TCheckBox::KeyPress(key);
}

void TDBCheckBox::DoExit() {
  UpdateRecordOnExit(*this);
  TCheckBox::DoExit();
}

// --- TDBRadioGroup ---

ORM_PROPERTIES(TDBRadioGroup, TRadioGroup) {
  PublishDataBinding(p, WithReadOnly::Yes);
  p.Object("Values", [](TDBRadioGroup& g) { return &g.Values(); });
}

TDBRadioGroup::TDBRadioGroup(TComponent* owner)
    : TRadioGroup(owner), TDataAware(static_cast<TComponent&>(*this)) {
  // Editing Values can change which button matches the field, so the selection is looked up again
  // on each change.
  values_.SetOwnerHook([this](const TStringsChange&) { DataChange(); });
}

// Values pairs with Items by position, and a button past its end stores its own caption. Items A,
// B, C with Values 1, 2 store "1", "2" and "C". DataChange must follow the same rule, or a stored
// value would not find its button again.
std::string TDBRadioGroup::Value() const {
  int index = ItemIndex();
  if (index < 0) return "";
  return index < values_.Count() ? values_[index] : Items()[index];
}

bool TDBRadioGroup::CanModify() { return CanEditField(); }

void TDBRadioGroup::ButtonClicked(int index) {
  TRadioGroup::ButtonClicked(index);
  // Only marks the input as pending; the value reaches the field when the link calls UpdateData.
  DataLink().Modified();
}

void TDBRadioGroup::DataChange() {
  db::TField* field = Field();
  int found = -1;
  if (field) {
    std::string text = field->Text();
    // The comparison is exact, including case, and stops at the first match when two buttons store
    // the same text. With no match the index stays -1 and no button is selected.
    for (int i = 0; i < Items().Count() && found < 0; ++i)
      if ((i < values_.Count() ? values_[i] : Items()[i]) == text) found = i;
  }
  SetItemIndex(found);
}

void TDBRadioGroup::UpdateData() {
  if (db::TField* field = Field()) field->SetText(Value());
}

void TDBRadioGroup::DoExit() {
  UpdateRecordOnExit(*this);
  TRadioGroup::DoExit();
}

// --- TDBComboBox ---

ORM_PROPERTIES(TDBComboBox, TComboBox) {
  PublishDataBinding(p, WithReadOnly::Yes);
  p.Boolean("MapList", &TDBComboBox::MapList, &TDBComboBox::SetMapList);
  p.Boolean("ShowButton", &TDBComboBox::ShowButton, &TDBComboBox::SetShowButton);
}

TDBComboBox::TDBComboBox(TComponent* owner)
    : TComboBox(owner), TDataAware(static_cast<TComponent&>(*this)) {}

// A mapped item holds the shown text, a tab and the stored value. An item without a tab serves as
// both, since DisplayPart and ValuePart then each return all of it.
std::string TDBComboBox::DisplayPart(std::string_view item) {
  return std::string(item.substr(0, item.find('\t')));
}

std::string TDBComboBox::ValuePart(std::string_view item) {
  size_t tab = item.find('\t');
  return std::string(tab == std::string_view::npos ? item : item.substr(tab + 1));
}

void TDBComboBox::SetMapList(bool value) {
  if (mapList_ == value) return;
  mapList_ = value;
  // The flag is already switched here, because DisplayItem and DataChange both read it; the items
  // are sent again since their shown form differs between the two modes.
  Tell([this](TWidgetSet& ws) { ws.SetItems(*this); });
  DataChange();
}

void TDBComboBox::SetShowButton(bool value) {
  if (showButton_ == value) return;
  showButton_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

std::string TDBComboBox::DisplayItem(int index) const {
  const std::string& item = Items()[index];
  return mapList_ ? DisplayPart(item) : item;
}

// Matches the stored part exactly, including case; the first item wins and -1 means the value is
// not listed.
int TDBComboBox::MappedIndex(std::string_view value) const {
  for (int i = 0; i < Items().Count(); ++i)
    if (ValuePart(Items()[i]) == value) return i;
  return -1;
}

// A mapped list answers true even for an unlisted value, which is then shown as it is. With an
// item showing "Open" for "O", the value "O" gives "Open" and "X" gives "X".
bool TDBComboBox::DisplayForValue(const std::string& value, std::string& display) const {
  if (!mapList_) return false;
  int index = MappedIndex(value);
  display = index >= 0 ? DisplayPart(Items()[index]) : value;
  return true;
}

std::string TDBComboBox::Text() const {
  std::string text = TComboBox::Text();
  return mapList_ ? DisplayPart(text) : text;
}

// The selected index goes before the text, because two items may show the same text and store
// different values. With no selection the text is matched against the shown parts: "Open" stores
// "O", and a text that matches none is stored as typed.
std::string TDBComboBox::StoredValue() const {
  if (!mapList_) return Text();
  if (ItemIndex() >= 0) return ValuePart(Items()[ItemIndex()]);
  std::string shown = Text();
  for (int i = 0; i < Items().Count(); ++i)
    if (DisplayPart(Items()[i]) == shown) return ValuePart(Items()[i]);
  return shown;
}

void TDBComboBox::DataChange() {
  FlagScope showing(showing_);
  db::TField* field = Field();
  std::string value = field ? field->Text() : "";
  if (mapList_) {
    int index = MappedIndex(value);
    SetItemIndex(index);
    // An unlisted value has no item to select, so a combo box that takes free text shows the raw
    // value instead, while a list-style one is left without a selection.
    if (index < 0 && !IsListStyle()) SetText(value);
  } else if (IsListStyle()) {
    SetItemIndex(Items().IndexOf(value));
  } else {
    SetText(value);
  }
}

void TDBComboBox::UpdateData() {
  if (db::TField* field = Field()) field->SetText(StoredValue());
}

void TDBComboBox::Change() {
  if (!showing_) {
    // Index and text are both saved before edit state can disturb them. Restoring by index keeps
    // the exact item, which text alone could not do when shown texts repeat; the flag inside keeps
    // the restoring itself from counting as new input.
    int index = ItemIndex();
    std::string text = TComboBox::Text();
    bool accepted = AcceptInput([&] {
      FlagScope showing(showing_);
      if (index >= 0)
        SetItemIndex(index);
      else
        SetText(text);
    });
    if (!accepted) return;
  }
  TComboBox::Change();
}

bool TDBComboBox::EditCanModify() { return CanEditField(); }

void TDBComboBox::KeyDown(uint16_t& key, TShiftState shift) {
  // Inside a grid the arrows move between rows unless the list is open.
  if (InGrid() && !DroppedDown() && !KeyModifiers(shift) && (key == VK_UP || key == VK_DOWN))
    return;
  TComboBox::KeyDown(key, shift);
}

bool TDBComboBox::WantsKey(uint16_t key, TShiftState shift) const {
  if (InGrid() && !DroppedDown() && (key == VK_UP || key == VK_DOWN)) return false;
  return TComboBox::WantsKey(key, shift);
}

void TDBComboBox::KeyPress(TKeyChar& key) {
  // With the list open, Escape goes to the inherited handler, so that it does not also discard the
  // pending field input.
  if (key == 27 && !DroppedDown()) {
    DataLink().Reset();
    key = 0;
    return;
  }
  TComboBox::KeyPress(key);
}

void TDBComboBox::DoExit() {
  UpdateRecordOnExit(*this);
  TComboBox::DoExit();
}

// --- TDBComboDlg ---

ORM_PROPERTIES(TDBComboDlg, TDBEdit) {
  p.Boolean("ShowButton", &TDBComboDlg::ShowButton, &TDBComboDlg::SetShowButton);
  p.EventProperty("OnCustomDlg", &TDBComboDlg::OnCustomDlg);
}

TDBComboDlg::TDBComboDlg(TComponent* owner) : TDBEdit(owner) {}

void TDBComboDlg::SetShowButton(bool value) {
  if (showButton_ == value) return;
  showButton_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TDBComboDlg::ButtonClick() { FireEvent(*this, "OnCustomDlg", OnCustomDlg, this); }

void TDBComboDlg::IntfButtonClick() {
  if (!Showing() || !EnabledInParents()) return;
  // Taking focus runs the exit code of the control that had it and event handlers, which might
  // destroy this one; the weak reference is therefore tested before the click. If SetFocus raises,
  // the click is skipped.
  core::Weak<TDBComboDlg> self(this);
  DeliverInput(*this, [&] {
    if (CanFocus() && !Focused()) SetFocus();
    if (self) ButtonClick();
  });
}

// --- TDBLookupCombo ---

ORM_PROPERTIES(TDBLookupCombo, TDBEdit) {
  p.Object("LookupTable", &TDBLookupCombo::LookupTable, &TDBLookupCombo::SetLookupTable);
  p.String("LookupField", &TDBLookupCombo::LookupField, &TDBLookupCombo::SetLookupField);
  p.EventProperty("OnDropDown", &TDBLookupCombo::OnDropDown);
  p.EventProperty("OnCloseUp", &TDBLookupCombo::OnCloseUp);
}

TDBLookupCombo::TDBLookupCombo(TComponent* owner) : TDBEdit(owner) {}

void TDBLookupCombo::SetLookupTable(db::TDataSet* table) {
  if (lookupTable_ == table) return;
  // The free notification moves along with the pointer, so that Notification hears of the present
  // table's destruction and can clear it.
  if (lookupTable_) RemoveFreeNotification(lookupTable_);
  lookupTable_ = table;
  if (lookupTable_) FreeNotification(lookupTable_);
}

void TDBLookupCombo::Notification(TComponent* component, Operation operation) {
  TDBEdit::Notification(component, operation);
  if (operation == Operation::Remove && component == lookupTable_) lookupTable_ = nullptr;
}

// OnDropDown fires before the list opens, which lets a handler prepare the lookup table, and
// OnCloseUp fires after the widget was told to close. The early return keeps a repeated request
// from raising either event again.
void TDBLookupCombo::SetDroppedDown(bool value) {
  if (droppedDown_ == value) return;
  if (value) FireEvent(*this, "OnDropDown", OnDropDown, this);
  droppedDown_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetDroppedDown(*this); });
  if (!value) FireEvent(*this, "OnCloseUp", OnCloseUp, this);
}

void TDBLookupCombo::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == VK_DOWN && KeyModifiers(shift) == ssAlt) {
    SetDroppedDown(!droppedDown_);
    key = 0;
    return;
  }
  // Enter and Escape here only close the list; a row is chosen through IntfSelectRow.
  if (droppedDown_ && (key == VK_RETURN || key == VK_ESCAPE)) {
    SetDroppedDown(false);
    key = 0;
    return;
  }
  TDBEdit::KeyDown(key, shift);
}

bool TDBLookupCombo::WantsKey(uint16_t key, TShiftState shift) const {
  // Tested ahead of the inherited rule, which would give Up and Down away inside a grid even while
  // the list is open.
  if (droppedDown_ && (key == VK_RETURN || key == VK_ESCAPE || key == VK_UP || key == VK_DOWN))
    return true;
  return TDBEdit::WantsKey(key, shift);
}

void TDBLookupCombo::IntfSelectRow(int recNo) {
  if (!Showing() || !EnabledInParents()) return;
  DeliverInput(*this, [&] {
    // The list closes first, even when the choice is then refused. Edit state is obtained before
    // SetRecNo, so a refused choice does not move the lookup table. SetText runs with showing_
    // unset, so a Change it raises is handled like typing.
    SetDroppedDown(false);
    if (!lookupTable_ || !lookupTable_->Active() || !EditCanModify()) return;
    lookupTable_->SetRecNo(recNo);
    if (db::TField* source = lookupTable_->FindField(lookupField_)) SetText(source->Text());
  });
}

// --- TDBNavigator ---

namespace {

// The order must be that of TNavigateBtn: a position serves as array index, as the value passed to
// BtnClick and as the bit number in the visible set.
const char* const kNavButtonNames[kNavigateButtonCount] = {"nbFirst", "nbPrior",  "nbNext",
                                                           "nbLast",  "nbInsert", "nbDelete",
                                                           "nbEdit",  "nbPost",   "nbCancel"};
const char* const kNavDefaultHints[kNavigateButtonCount] = {
    "First record",  "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record",  "Post edit",   "Cancel edit"};

}  // namespace

// Tells the navigator whatever changes in the dataset.
class TDBNavigator::Link : public db::TDataLink {
 public:
  explicit Link(TDBNavigator& navigator) : navigator_(navigator) {}

 protected:
  void ActiveChanged() override { navigator_.UpdateButtons(); }
  void DataSetChanged() override { navigator_.UpdateButtons(); }
  void EditingChanged() override { navigator_.UpdateButtons(); }

 private:
  TDBNavigator& navigator_;
};

ORM_PROPERTIES(TDBNavigator, TCustomPanel) {
  p.Object("DataSource", &TDBNavigator::DataSource, &TDBNavigator::SetDataSource);
  p.SetOf("VisibleButtons",
          std::vector<std::string>(std::begin(kNavButtonNames), std::end(kNavButtonNames)),
          &TDBNavigator::VisibleButtons, &TDBNavigator::SetVisibleButtons);
  p.Boolean("ConfirmDelete", &TDBNavigator::ConfirmDelete, &TDBNavigator::SetConfirmDelete);
  p.Object("Hints", [](TDBNavigator& n) { return &n.Hints(); });
  p.EventProperty("OnClick", &TDBNavigator::OnNavClick);
}

TDBNavigator::TDBNavigator(TComponent* owner)
    : TCustomPanel(owner), link_(std::make_unique<Link>(*this)) {
  SetBevelOuter(TBevelCut::bvNone);
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    auto* button = new TSpeedButton(this);
    button->SetName(kNavButtonNames[i]);
    button->SetParent(this);
    button->OnClick =
        core::TNotifyEvent([this, i](core::TObject*) { BtnClick(static_cast<TNavigateBtn>(i)); });
    buttons_.push_back(button);
  }
  hints_.SetOwnerHook([this](const TStringsChange&) { UpdateHints(); });
  // Placed after the loop so that the layout done on a size change finds the buttons in place.
  SetBounds(0, 0, 240, 25);
  UpdateHints();
  UpdateButtons();
}

// Defined here, where Link is a complete type, as the unique_ptr needs in order to delete it.
TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::BeforeDestruction() {
  // Detaching the link first stops dataset events during teardown, and the emptied list makes a
  // late UpdateButtons return at once instead of touching buttons that are being destroyed.
  link_->SetDataSource(nullptr);
  buttons_.clear();
  TCustomPanel::BeforeDestruction();
}

db::TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

void TDBNavigator::SetDataSource(db::TDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

TSpeedButton* TDBNavigator::Button(TNavigateBtn button) const {
  size_t index = static_cast<size_t>(button);
  return index < buttons_.size() ? buttons_[index] : nullptr;
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet buttons) {
  // Bits that belong to no button are dropped, so the property reads back only valid members.
  visibleButtons_ = buttons & kAllNavButtons;
  ArrangeButtons();
}

void TDBNavigator::BoundsChanged(bool sized, bool moved) {
  TCustomPanel::BoundsChanged(sized, moved);
  if (sized) ArrangeButtons();
}

// The visible buttons share the width in button order.
void TDBNavigator::ArrangeButtons() {
  int shown = 0;
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
    if (visibleButtons_ & (1u << i)) ++shown;
  // Whole pixels only: nine buttons in a client width of 240 get 26 each and leave 6 unused at the
  // right. The test avoids dividing by zero when no button is visible.
  int width = shown > 0 ? ClientWidth() / shown : 0;
  int left = 0;
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
    bool visible = visibleButtons_ & (1u << i);
    buttons_[static_cast<size_t>(i)]->SetVisible(visible);
    if (!visible) continue;
    buttons_[static_cast<size_t>(i)]->SetBounds(left, 0, width, ClientHeight());
    left += width;
  }
}

void TDBNavigator::UpdateHints() {
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
    // An empty line keeps the default for its button, so a list of "" and "Back" changes only the
    // second hint.
    bool own = i < hints_.Count() && !hints_[i].empty();
    buttons_[static_cast<size_t>(i)]->SetHint(own ? hints_[i] : kNavDefaultHints[i]);
  }
}

void TDBNavigator::UpdateButtons() {
  if (buttons_.empty()) return;
  db::TDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
  bool active = dataSet != nullptr;
  bool editing = link_->Editing();
  bool canModify = active && !link_->ReadOnly() && dataSet->CanModify();
  // An inactive link counts as being at both ends and empty, which disables the moves and also
  // keeps the null dataset from being called. Insert stays enabled on an empty dataset, where
  // Delete does not.
  bool atStart = !active || dataSet->Bof();
  bool atEnd = !active || dataSet->Eof();
  bool empty = !active || dataSet->IsEmpty();
  auto enable = [this](TNavigateBtn button, bool value) { Button(button)->SetEnabled(value); };
  enable(TNavigateBtn::nbFirst, active && !atStart);
  enable(TNavigateBtn::nbPrior, active && !atStart);
  enable(TNavigateBtn::nbNext, active && !atEnd);
  enable(TNavigateBtn::nbLast, active && !atEnd);
  enable(TNavigateBtn::nbInsert, canModify);
  enable(TNavigateBtn::nbDelete, canModify && !empty);
  enable(TNavigateBtn::nbEdit, canModify && !editing);
  enable(TNavigateBtn::nbPost, editing);
  enable(TNavigateBtn::nbCancel, editing);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  if (db::TDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr) {
    switch (button) {
      case TNavigateBtn::nbFirst: dataSet->First(); break;
      case TNavigateBtn::nbPrior: dataSet->Prior(); break;
      case TNavigateBtn::nbNext: dataSet->Next(); break;
      case TNavigateBtn::nbLast: dataSet->Last(); break;
      case TNavigateBtn::nbInsert: dataSet->Insert(); break;
      case TNavigateBtn::nbDelete:
        // Without ConfirmDelete the first test already decides, and no dialog appears.
        if (!confirmDelete_ ||
            MessageDlg("Delete record?", TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk)
          dataSet->Delete();
        break;
      case TNavigateBtn::nbEdit: dataSet->Edit(); break;
      case TNavigateBtn::nbPost: dataSet->Post(); break;
      case TNavigateBtn::nbCancel: dataSet->Cancel(); break;
    }
  }
  // Fires after the action, and also when no dataset is active or the user declined the deletion;
  // an exception from the dataset skips it.
  FireEvent(*this, "OnClick", OnNavClick, this, button);
}

}  // namespace vcl
