// The grid's input: editing the current cell (in the grid or in an in-cell control),
// moving between cells and rows, the keys and the mouse.
#include <algorithm>

#include "platform/text/CodePage.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace vcl {

namespace {

// The text before the last character of a UTF-8 text.
std::string DropLastCharacter(const std::string& text) {
  int count = Utf8CharCount(text);
  // The cut is made at a character boundary, not a byte: for "a" followed by a three-byte
  // character the count is 2, the offset of character 1 is 1, and "a" remains. An empty text comes
  // back unchanged.
  return count > 0 ? text.substr(0, Utf8Offset(text, count - 1)) : text;
}

}  // namespace

// --- editing ---

bool TwwDBGrid::CanEditCell(int index) const {
  // ColumnReadOnly reports true for an index outside the columns, so callers that got true here
  // may index columns_ without a check of their own.
  return HasOption(TDBGridOption::dgEditing) && !HasOption(TDBGridOption::dgRowSelect) &&
         index >= fixedCols_ && !ColumnReadOnly(index);
}

// A read-only grid refuses to insert and delete rows as well as to edit cells. A true result also
// means that DataSet() is not null, which DeleteRowByKey and the Insert key rely on.
bool TwwDBGrid::CanChangeRows() const {
  db::TDataSet* dataSet = DataSet();
  return dataSet && !readOnly_ && dataSet->CanModify();
}

// Ends editing and keeps the input, for the in-cell control first and then for the grid's own
// editor. Either write can throw, and it comes before the editor is closed, so refused input stays
// in place for the user to correct. Text that was only opened and not changed is not written.
void TwwDBGrid::CommitCell() {
  if (TWinControl* editor = ActiveEditor()) {
    if (auto* aware = dynamic_cast<TDataAware*>(editor)) aware->UpdateRecord();
    HideEditor();
  }
  if (!editorMode_) return;
  if (editModified_)
    if (db::TField* field = SelectedField()) field->SetText(CellTextToStore());
  editorMode_ = editModified_ = false;
  TellRow(GridLink().ActiveRecord());
}

TEditMask TwwDBGrid::CellMask() const {
  db::TField* field = SelectedField();
  return TEditMask(field ? field->EditMask() : std::string());
}

// The text the field takes from the grid's own editor: through the field's edit mask, which
// refuses a text that leaves required places empty.
std::string TwwDBGrid::CellTextToStore() const {
  // Without a mask the typed text is stored as it is. With one, the exception leaves CommitCell
  // before it clears the edit flags, so the incomplete text can still be completed or cancelled.
  TEditMask mask = CellMask();
  if (mask.Empty()) return editText_;
  if (mask.FirstMissing(editText_) >= 0)
    throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
  return mask.TextOf(editText_);
}

// Drops the pending input of the cell only; the dataset stays in edit state with the changes made
// to other fields. The control's link is reset before HideEditor because hiding moves the focus
// away, and a data-aware control writes its pending input when it loses the focus.
void TwwDBGrid::CancelCellEdit() {
  if (TWinControl* editor = ActiveEditor()) {
    if (auto* aware = dynamic_cast<TDataAware*>(editor)) aware->DataLink().Reset();
    HideEditor();
  }
  if (!editorMode_) return;
  editorMode_ = editModified_ = false;
  TellRow(GridLink().ActiveRecord());
}

// Puts the dataset into edit state for the grid's own editor of the current cell.
bool TwwDBGrid::BeginInternalEdit() {
  if (editorMode_) return true;
  // Edit() comes before the flags are set, since a rows-changed notice during it would clear them
  // again in LinkRowsChanged. The text starts empty; StartEditing then loads the field's text,
  // while typing goes on from nothing.
  if (!CanEditCell(selectedIndex_) || !GridLink().Edit()) return false;
  editorMode_ = true;
  editModified_ = false;
  editText_.clear();
  return true;
}

// Enter without moving on: edit the current cell starting from its text.
void TwwDBGrid::StartEditing() {
  if (!CanEditCell(selectedIndex_)) return;
  // A copy, because showing a control or starting the edit can lead to a layout change that
  // rebuilds columns_.
  const TGridColumn column = columns_[static_cast<size_t>(selectedIndex_)];
  if (column.checkBox) return;
  if (column.editor) {
    ShowEditor();
    return;
  }
  if (!BeginInternalEdit()) return;
  TEditMask mask = CellMask();
  editText_ = mask.Empty() ? column.field->Text() : mask.EditTextOf(column.field->Text());
  // The caret matters only under a mask; without one, typing and Backspace work at the end of the
  // text.
  editCaret_ = mask.Empty() ? 0 : mask.EndOfInput(editText_);
  TellRow(GridLink().ActiveRecord());
}

void TwwDBGrid::TypeIntoCell(TKeyChar key) {
  if (!CanEditCell(selectedIndex_)) return;
  const TGridColumn column = columns_[static_cast<size_t>(selectedIndex_)];
  if (column.checkBox) {
    if (key == ' ') ToggleCheckCell();
    return;
  }
  if (column.editor) {
    // Showing the control moves the focus and so runs other handlers, which may close it again.
    // The key is passed on only if it is still the active editor, so that the character that
    // opened the control is not lost.
    TWinControl* editor = column.editor;
    ShowEditor();
    if (ActiveEditor() == editor) editor->KeyPress(key);
    return;
  }
  // Remembered before BeginInternalEdit sets editorMode_. In a cell showing "125", typing 7 and
  // then 3 gives "7" and then "73"; after Enter has opened the cell, typing 7 gives "1257".
  // Backspace as the first key empties the cell.
  bool starting = !editorMode_;
  if (!BeginInternalEdit()) return;
  if (starting) editText_.clear();  // typing replaces the cell's text
  if (TEditMask mask = CellMask(); !mask.Empty()) {
    TypeIntoMaskedCell(mask, key, starting);
    return;
  }
  if (key == 8) {
    editText_ = DropLastCharacter(editText_);
  } else {
    std::string typed = editText_ + Utf8Encode(key);
    const db::TField* field = column.field;
    // The limit counts GBK bytes, not characters: with Size 4, two Chinese characters fill the
    // field and one more letter would make 5, so the key is ignored. A Size of 0 sets no limit.
    if (field->DataType() == db::TFieldType::String && field->Size() > 0 &&
        text::GbkLength(typed) > static_cast<size_t>(field->Size()))
      return;
    editText_ = typed;
  }
  editModified_ = true;
  TellRow(GridLink().ActiveRecord());
}

// The grid's own editor under an edit mask: literals stay in place, typing fills the places
// from the caret on.
void TwwDBGrid::TypeIntoMaskedCell(const TEditMask& mask, TKeyChar key, bool starting) {
  if (starting) {
    editText_ = mask.EditTextOf("");
    editCaret_ = 0;
  }
  // Decoded to code points so that the caret counts characters rather than bytes while the mask
  // edits the text.
  std::u32string chars = Utf8Decode(editText_);
  bool changed = key == 8 ? mask.Backspace(chars, editCaret_)
                          : key >= 32 && mask.Type(chars, editCaret_, 0, key);
  // A key the mask does not accept leaves editModified_ alone, so it does not cause a write on
  // commit by itself.
  if (!changed) return;
  editText_ = Utf8Encode(chars);
  editModified_ = true;
  TellRow(GridLink().ActiveRecord());
}

void TwwDBGrid::ToggleCheckCell() {
  const TGridColumn column = columns_[static_cast<size_t>(selectedIndex_)];
  if (!CanEditCell(selectedIndex_) || !GridLink().Edit()) return;
  // Anything that is not the checked value counts as unchecked: with "Y" and "N", a "Y" becomes
  // "N", while "N", an empty text or "X" becomes "Y". The value goes straight into the field,
  // without passing through the grid's editor.
  bool checked = MatchesValueList(column.checkedValue, column.field->Text());
  column.field->SetText(checked ? column.uncheckedValue : column.checkedValue);
}

void TwwDBGrid::ShowEditor() {
  if (selectedIndex_ < 0 || selectedIndex_ >= ColumnCount()) return;
  TWinControl* editor = columns_[static_cast<size_t>(selectedIndex_)].editor;
  if (!editor) return;
  // The order matters: another control is closed first, activeEditor_ is set before the focus
  // moves so that HasFocus() still counts the grid as focused, the parent is set before the bounds
  // because those are relative to it, and the control is made visible before it is asked whether
  // it can take the focus.
  if (ActiveEditor() != editor) HideEditor();
  activeEditor_ = core::Weak<TWinControl>(editor);
  if (editor->Parent() != this) editor->SetParent(this);
  editor->SetBoundsRect(CellRect(Col(), Row()));
  editor->SetVisible(true);
  if (editor->CanFocus() && !editor->Focused()) editor->SetFocus();
}

void TwwDBGrid::HideEditor() {
  TWinControl* editor = ActiveEditor();
  // Cleared before the focus moves, so code that runs during the change already finds no active
  // editor. The grid takes the focus before the control disappears, which keeps the focus inside
  // the grid.
  activeEditor_ = core::Weak<TWinControl>();
  if (!editor) return;
  if (editor->Focused() && CanFocus()) SetFocus();
  editor->SetVisible(false);
}

bool TwwDBGrid::HasFocus() const {
  // An in-cell control with the focus counts as the grid having it, so the selection stays
  // highlighted while the user edits there.
  TWinControl* editor = ActiveEditor();
  return Focused() || (editor && editor->Focused());
}

// --- moving ---

void TwwDBGrid::MoveRow(int delta) {
  db::TDataSet* dataSet = DataSet();
  if (!dataSet || delta == 0) return;
  // Committing first lets Modified() below take the cell's text into account; otherwise a new row
  // with text only in the editor would look untouched.
  CommitCell();
  if (delta < 0) {
    // Leaving a new row that nobody typed into drops it.
    if (dataSet->State() == db::TDataSetState::Insert && !dataSet->Modified())
      dataSet->Cancel();
    else
      dataSet->MoveBy(delta);
    return;
  }
  // An untouched new row is not left downwards, so repeated Down keys do not pile up empty rows.
  if (dataSet->State() == db::TDataSetState::Insert && !dataSet->Modified()) return;
  // A new row is added only when the move went nowhere and the dataset is at its end, so Down on
  // the last record starts one if both the key option and the dataset allow it.
  if (dataSet->MoveBy(delta) == 0 && dataSet->Eof() &&
      HasKeyOption(TDBGridKeyOption::dgAllowInsert) && CanChangeRows())
    dataSet->Append();
}

// Tab, Enter as Tab and the arrows; past the last column the next row starts.
void TwwDBGrid::MoveColumn(int delta, bool wrap) {
  if (ColumnCount() == 0) return;
  // With 5 columns of which 1 is fixed, the range is 1 to 4: Tab on column 4 goes to column 1 of
  // the next row, and Shift+Tab on column 1 goes to column 4 of the previous one. Without wrap, as
  // for the arrows, the selection stays where it is.
  int first = FirstSelectableColumn(), last = ColumnCount() - 1;
  int next = selectedIndex_ + delta;
  if (next >= first && next <= last) {
    SetSelectedIndex(next);
    return;
  }
  db::TDataSet* dataSet = DataSet();
  if (!wrap || !dataSet) return;
  CommitCell();
  int recNo = dataSet->RecNo();
  db::TDataSetState state = dataSet->State();
  MoveRow(delta > 0 ? 1 : -1);
  // The state is compared too because starting or dropping a new row counts as a move even where
  // the record number stays the same.
  if (dataSet->RecNo() == recNo && dataSet->State() == state) return;  // no row to go to
  SetSelectedIndex(delta > 0 ? first : last);
}

bool TwwDBGrid::DeleteRowByKey() {
  db::TDataSet* dataSet = DataSet();
  if (!HasKeyOption(TDBGridKeyOption::dgAllowDelete) || !CanChangeRows() || dataSet->IsEmpty())
    return false;
  // Input in the current cell is dropped before the question is asked, so it is gone even if the
  // user declines. The result is true then as well, because the key has been dealt with.
  CancelCellEdit();
  if (!HasOption(TDBGridOption::dgConfirmDelete) ||
      MessageDlg("Delete record?", TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk)
    dataSet->Delete();
  return true;
}

void TwwDBGrid::SelectDataCell(int columnIndex, int row) {
  if (!DataSet()) return;
  // Rows count from the first data row on display, so the difference from the active record is the
  // distance to move: clicking row 5 with record 2 active moves by 3. A negative columnIndex keeps
  // the selected column.
  int distance = row - GridLink().ActiveRecord();
  if (distance != 0) MoveRow(distance);
  if (columnIndex >= 0) SetSelectedIndex(columnIndex);
}

// --- keys ---

bool TwwDBGrid::WantsKey(uint16_t key, TShiftState shift) const {
  // These answers have to agree with HandleGridKey: a key claimed here but not handled there would
  // be lost to the window's own key handling.
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: return true;
    case VK_TAB: return HasOption(TDBGridOption::dgTabs) && !(shift & (ssCtrl | ssAlt));
    case VK_RETURN:
      return HasKeyOption(TDBGridKeyOption::dgEnterToTab) || EditorMode() ||
             CanEditCell(selectedIndex_);
    // Claimed only while a cell is being edited, so otherwise Escape is left to the window.
    case VK_ESCAPE: return EditorMode();
    default: return false;
  }
}

// Keys an in-cell control passes on: they leave the cell.
bool TwwDBGrid::DialogKeyFor(uint16_t key, TShiftState shift) {
  TWinControl* editor = ActiveEditor();
  if (!editor || !editor->Focused()) return false;
  // Left, Right, Home and End are not in the list, so they stay with the control for moving within
  // its text.
  switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_UP:
    case VK_DOWN:
    case VK_ESCAPE: return HandleGridKey(key, shift);
    default: return false;
  }
}

void TwwDBGrid::KeyDown(uint16_t& key, TShiftState shift) {
  TCustomControl::KeyDown(key,
                          shift);  // the data grid moves over records, not the grid base's cells
  // A key set to 0 tells the caller that it has been used.
  if (key != 0 && HandleGridKey(key, shift)) key = 0;
}

bool TwwDBGrid::HandleGridKey(uint16_t key, TShiftState shift) {
  TShiftState modifiers = KeyModifiers(shift);
  switch (key) {
    case VK_UP:
    case VK_DOWN:
      if (modifiers) return false;
      MoveRow(key == VK_UP ? -1 : 1);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
      if (modifiers) return false;
      MoveColumn(key == VK_LEFT ? -1 : 1, false);
      return true;
    case VK_PRIOR:
    case VK_NEXT:
      if (modifiers || !DataSet()) return false;
      // The input is stored before the cursor leaves the record; paging moves by as many records
      // as the grid has room for.
      CommitCell();
      DataSet()->MoveBy(key == VK_PRIOR ? -VisibleRowCount() : VisibleRowCount());
      return true;
    case VK_HOME:
    case VK_END:
      if (modifiers == ssCtrl && DataSet()) {
        CommitCell();
        key == VK_HOME ? DataSet()->First() : DataSet()->Last();
        return true;
      }
      if (modifiers) return false;
      SetSelectedIndex(key == VK_HOME ? FirstSelectableColumn() : ColumnCount() - 1);
      return true;
    case VK_TAB:
      if (!HasOption(TDBGridOption::dgTabs) || (modifiers & (ssCtrl | ssAlt))) return false;
      MoveColumn(modifiers & ssShift ? -1 : 1, true);
      return true;
    case VK_RETURN:
      if (modifiers & (ssCtrl | ssAlt)) return false;
      // With this option Enter moves on instead of opening or closing the editor, and MoveColumn
      // commits the cell on the way. Without it, the first Enter opens the cell and the second
      // stores the text and stays there.
      if (HasKeyOption(TDBGridKeyOption::dgEnterToTab)) {
        MoveColumn(modifiers & ssShift ? -1 : 1, true);
        return true;
      }
      if (EditorMode()) {
        CommitCell();
        return true;
      }
      if (!CanEditCell(selectedIndex_)) return false;
      StartEditing();
      return true;
    case VK_ESCAPE:
      if (!EditorMode()) return false;
      CancelCellEdit();
      return true;
    // Only Ctrl+Delete removes a row; a plain Delete is reported as not handled.
    case VK_DELETE: return modifiers == ssCtrl && DeleteRowByKey();
    case VK_INSERT:
      if (modifiers || !HasKeyOption(TDBGridKeyOption::dgAllowInsert) || !CanChangeRows())
        return false;
      CommitCell();
      DataSet()->Insert();
      return true;
    default: return false;
  }
}

void TwwDBGrid::KeyPress(TKeyChar& key) {
  TCustomGrid::KeyPress(key);
  if (key == 0 || !DataSet()) return;
  // Backspace and printable characters go into the cell. Other control characters are left alone,
  // as Enter, Tab and Escape are dealt with as keys in HandleGridKey.
  if (key == 8 || key >= 32) {
    TypeIntoCell(key);
    key = 0;
  }
}

void TwwDBGrid::DoEnter() {
  // The highlight depends on the focus, so the cells are shown again here and in DoExit.
  GridChanged();
  TCustomGrid::DoEnter();
}

void TwwDBGrid::DoExit() {
  try {
    CommitCell();
  } catch (...) {
    // A refused value brings the focus back to the grid, and the error still reaches the caller.
    if (CanFocus()) SetFocus();
    throw;
  }
  db::TDataSet* dataSet = DataSet();
  // The cell was committed above, so Modified() is already true if the user typed anything, and
  // only an untouched new row is dropped.
  if (dataSet && HasOption(TDBGridOption::dgCancelOnExit) &&
      dataSet->State() == db::TDataSetState::Insert && !dataSet->Modified())
    dataSet->Cancel();
  GridChanged();
  TCustomGrid::DoExit();
}

// --- mouse ---

void TwwDBGrid::IntfSelectCell(int col, int row) {
  if (!Showing() || !EnabledInParents()) return;
  // Taking the focus and moving between rows run handlers that may destroy the grid, so self is
  // tested before members are used again.
  core::Weak<TwwDBGrid> self(this);
  try {
    if (row < FixedRowCount()) {
      IntfTitleClick(col);
      return;
    }
    if (CanFocus() && !HasFocus()) SetFocus();
    if (!self) return;
    int index = col - IndicatorCols();
    bool dataColumn = index >= fixedCols_ && index < ColumnCount();
    // A click on the indicator or on a fixed column changes the row but keeps the selected column.
    SelectDataCell(dataColumn ? index : -1, row - FixedRowCount());
    if (self && dataColumn && index < ColumnCount() &&
        columns_[static_cast<size_t>(index)].checkBox)
      ToggleCheckCell();
  } catch (...) {
    Application().HandleException(this);
  }
}

void TwwDBGrid::IntfTitleClick(int col) {
  if (!titleButtons_ || !Showing() || !EnabledInParents()) return;
  int index = col - IndicatorCols();
  // A click on the indicator's title still raises the event, with an empty field name.
  std::string fieldName =
      index >= 0 && index < ColumnCount() ? columns_[static_cast<size_t>(index)].fieldName : "";
  try {
    FireEvent(*this, "OnTitleButtonClick", OnTitleButtonClick, this, fieldName);
  } catch (...) {
    Application().HandleException(this);
  }
}

// The user dragged a column border: the column and its field take the new width.
void TwwDBGrid::IntfResizeColumn(int col, int width) {
  if (!HasOption(TDBGridOption::dgColumnResize)) return;
  int index = col - IndicatorCols();
  if (index < 0 || index >= ColumnCount()) return;
  TGridColumn& column = columns_[static_cast<size_t>(index)];
  int charWidth = std::max(1, CurrentTextMetrics().TextWidth(Font(), "0"));
  column.width = std::max(0, width);
  // The reverse of DefaultColumnWidth, never below one character: at 7 pixels a character, a width
  // of 60 gives (60 - 4) / 7 = 8.
  column.displayWidth = std::max(1, (column.width - 4) / charWidth);
  db::TField* field = column.field;
  GridChanged();
  // Done last, with the column already holding the new display width: if the field's change
  // rebuilds columns taken from the fields, BuildColumns finds the same display width and keeps
  // the dragged pixel width. The field pointer was copied because the column reference would not
  // survive that.
  if (field) field->SetDisplayWidth(column.displayWidth);
}

void TwwDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);  // cells are found here, not by the grid base
  if (button != TMouseButton::mbLeft) return;
  // The first cell containing the point is taken; a click in the empty area beyond the cells
  // selects nothing.
  for (int row = 0; row < RowCount(); ++row)
    for (int col = 0; col < ColCount(); ++col)
      if (CellRect(col, row).Contains({x, y})) {
        IntfSelectCell(col, row);
        return;
      }
}

}  // namespace vcl
