/*
 * Carries out user actions on controls for tests. An action first checks that a user could do it,
 * mostly through Reachable, and then calls the control's Intf... entry point; if the check fails,
 * Refuse reports a test failure and the action returns false. Keyboard input takes no target:
 * PressKey and Type send it to whatever ActiveForm returns at that moment, so a control must have
 * the focus before text is typed for it. The grid and list helpers turn names into indexes and
 * then share the index-based methods.
 */
#include "platform/vcl/testing/UserDriver.h"

#include <gtest/gtest.h>

#include "platform/vcl/Classes.h"

namespace vcl::testing {

namespace {

std::string Describe(const core::TComponent& c) {
  return std::string(c.ClassName()) + " " + (c.Name().empty() ? "(unnamed)" : c.Name());
}

// The virtual key of a typed character, 0 when the character has none.
uint16_t KeyOfChar(char32_t ch, TShiftState& shift) {
  shift = 0;
  // Letter keys have the code of the capital letter, so "q" and "Q" both give 81 and differ just
  // in ssShift.
  if (ch >= 'a' && ch <= 'z') return static_cast<uint16_t>(ch - 'a' + 'A');
  if (ch >= 'A' && ch <= 'Z') {
    shift = ssShift;
    return static_cast<uint16_t>(ch);
  }
  if (ch >= '0' && ch <= '9') return static_cast<uint16_t>(ch);
  if (ch == ' ') return VK_SPACE;
  // Punctuation and non-ASCII characters end here; Type then sends them as a character without key
  // down or key up.
  return 0;
}

}  // namespace

TCustomForm* TUserDriver::ActiveForm() const {
  // The modal window opened last takes the input, whatever the screen reports as active.
  if (!app_.ModalForms().empty()) return app_.ModalForms().back();
  return app_.Screen().ActiveForm();
}

TWinControl* TUserDriver::Focused() const {
  TCustomForm* form = ActiveForm();
  if (!form) return nullptr;
  TWinControl* focused = form->FocusedControl();
  return focused == form ? nullptr : focused;
}

// Returns false in both modes, so callers can report and leave in one statement.
bool TUserDriver::Refuse(bool strict, const std::string& what, const std::string& why) const {
  if (strict) ADD_FAILURE() << "A user cannot " << what << ": " << why;
  return false;
}

// The checks run from visible to enabled to modal, and why holds the first obstacle found. It is
// left unchanged when the control is reachable. A control without a parent form skips the modal
// check.
bool TUserDriver::Reachable(const TControl& control, std::string& why) const {
  if (!control.Showing()) {
    why = Describe(control) + " is not visible";
    return false;
  }
  if (!control.EnabledInParents()) {
    why = Describe(control) + " is disabled";
    return false;
  }
  TCustomForm* form = GetParentForm(&control);
  if (form && !app_.AcceptsInput(*form)) {
    why = "its window " + Describe(*form) + " is behind a modal window";
    return false;
  }
  return true;
}

void TUserDriver::PressKey(uint16_t key, TShiftState shift) {
  TCustomForm* form = ActiveForm();
  if (!form) {
    ADD_FAILURE() << "A key was pressed but no window is active";
    return;
  }
  // A key down handler may close and destroy the window, for example on Escape, so key up is sent
  // just when the form still exists. It goes to the same form even if another one has become
  // active.
  core::Weak<TCustomForm> guard(form);
  form->IntfKeyDown(key, shift);
  if (TCustomForm* still = guard.Get()) still->IntfKeyUp(key, shift);
}

void TUserDriver::Type(std::string_view text) {
  for (char32_t ch : Utf8Decode(text)) {
    // Looked up again for each character, since a handler may open or close a window in the middle
    // of the text.
    TCustomForm* form = ActiveForm();
    if (!form) {
      ADD_FAILURE() << "Text was typed but no window is active";
      return;
    }
    TShiftState shift = 0;
    if (uint16_t key = KeyOfChar(ch, shift)) {
      PressKey(key, shift);
    } else {
      form->IntfKeyPress(ch);
    }
  }
}

void TUserDriver::TypeInto(TWinControl& control, std::string_view text) {
  if (!Focus(control)) return;
  // With everything selected, the first typed character replaces the old text. Other controls have
  // no such step and receive the text at their current position.
  if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) edit->SelectAll();
  Type(text);
}

bool TUserDriver::Click(TControl& control) {
  std::string why;
  if (!Reachable(control, why)) return Refuse(true, "click " + Describe(control), why);
  control.IntfClick();
  return true;
}

bool TUserDriver::TryClick(TControl& control) {
  std::string why;
  if (!Reachable(control, why)) return false;
  control.IntfClick();
  return true;
}

bool TUserDriver::Click(TMenuItem& item) {
  if (!item.EnabledInParents() || !item.VisibleInParents())
    return Refuse(true, "choose " + Describe(item),
                  item.VisibleInParents() ? "it is disabled" : "it is hidden");
  item.IntfClick();
  return true;
}

bool TUserDriver::TryClick(TMenuItem& item) {
  if (!item.EnabledInParents() || !item.VisibleInParents()) return false;
  item.IntfClick();
  return true;
}

bool TUserDriver::DoubleClick(TControl& control) {
  std::string why;
  if (!Reachable(control, why)) return Refuse(true, "double-click " + Describe(control), why);
  // A double click reaches the control as a click followed by the double click, so OnClick
  // handlers run first.
  control.IntfClick();
  control.IntfDblClick();
  return true;
}

bool TUserDriver::Focus(TWinControl& control) {
  std::string why;
  if (!Reachable(control, why)) return Refuse(true, "focus " + Describe(control), why);
  // A click into a grid lands on a cell; a grid is focused the way the widget set reports
  // a click on its frame, and cells are chosen with SelectCell.
  if (auto* grid = dynamic_cast<TCustomGrid*>(&control)) {
    if (TCustomForm* form = GetParentForm(grid)) form->IntfFocusChanged(grid);
    return true;
  }
  // Focus comes from the mouse press itself, at the control's top left corner, and the release
  // completes the click.
  control.IntfMouseDown(TMouseButton::mbLeft, ssLeft, 0, 0);
  control.IntfMouseUp(TMouseButton::mbLeft, 0, 0, 0);
  return true;
}

bool TUserDriver::TryFocus(TWinControl& control) {
  std::string why;
  if (!Reachable(control, why)) return false;
  control.IntfMouseDown(TMouseButton::mbLeft, ssLeft, 0, 0);
  return true;
}

void TUserDriver::ContextMenu(TControl& control) { control.IntfContextPopup(0, 0); }

bool TUserDriver::ClickDropDown(TToolButton& button) {
  std::string why;
  if (!Reachable(button, why)) return Refuse(true, "open the menu of " + Describe(button), why);
  button.IntfDropDownClick();
  return true;
}

bool TUserDriver::SelectTab(TPageControl& pages, TTabSheet& page) {
  std::string why;
  // The page control has to be reachable, not the page, which may well be hidden behind another
  // one until it is selected. The page just needs a visible tab.
  if (!Reachable(pages, why)) return Refuse(true, "select " + Describe(page), why);
  if (!page.TabVisible()) return Refuse(true, "select " + Describe(page), "its tab is hidden");
  pages.IntfSelectPage(page);
  return true;
}

bool TUserDriver::SelectItem(TCustomComboBox& combo, int index) {
  std::string why;
  if (!Reachable(combo, why)) return Refuse(true, "choose in " + Describe(combo), why);
  if (index < 0 || index >= combo.Items().Count())
    return Refuse(true, "choose item " + std::to_string(index) + " of " + Describe(combo),
                  "there is no such item");
  // A combo box that already has the focus is not clicked again, so its mouse handlers don't run a
  // second time.
  if (!combo.Focused()) Focus(combo);
  combo.IntfSelect(index);
  return true;
}

bool TUserDriver::SelectItem(TCustomComboBox& combo, std::string_view text) {
  // The text is looked up before reachability is checked, so a missing item in a disabled combo
  // box is reported as missing. The index overload does the other checks.
  int index = combo.Items().IndexOf(text);
  if (index < 0)
    return Refuse(true, "choose \"" + std::string(text) + "\" in " + Describe(combo),
                  "there is no such item");
  return SelectItem(combo, index);
}

bool TUserDriver::SelectItem(TCustomListBox& list, int index, TShiftState shift) {
  std::string why;
  if (!Reachable(list, why)) return Refuse(true, "choose in " + Describe(list), why);
  if (index < 0 || index >= list.Items().Count())
    return Refuse(true, "choose item " + std::to_string(index) + " of " + Describe(list),
                  "there is no such item");
  // The shift state goes along with the selection, so Ctrl and Shift clicks in a multi-select list
  // can be played.
  list.IntfSelectItem(index, shift);
  return true;
}

bool TUserDriver::SelectItem(TListView& list, int index) {
  std::string why;
  if (!Reachable(list, why)) return Refuse(true, "choose in " + Describe(list), why);
  if (index < 0 || index >= list.Items().Count())
    return Refuse(true, "choose item " + std::to_string(index) + " of " + Describe(list),
                  "there is no such item");
  list.IntfSelectItem(index);
  return true;
}

bool TUserDriver::SelectCell(TCustomGrid& grid, int col, int row) {
  std::string why;
  if (!Reachable(grid, why)) return Refuse(true, "click into " + Describe(grid), why);
  // Coordinates count the fixed rows too, and they are handed to the grid without a range check
  // here.
  grid.IntfSelectCell(col, row);
  return true;
}

int TUserDriver::GridColumn(TCustomGrid& grid, std::string_view name,
                            const std::string& what) const {
  int col = grid.ColumnIndexOfName(name);
  // The failure is reported here, so callers just test for a negative column and don't report
  // again. With what as "select column" it reads "A user cannot select column X of ...".
  if (col < 0)
    Refuse(true, what + " " + std::string(name) + " of " + Describe(grid),
           "the grid has no such column");
  return col;
}

bool TUserDriver::SelectColumn(TCustomGrid& grid, std::string_view name) {
  int col = GridColumn(grid, name, "select column");
  return col >= 0 && SelectCell(grid, col, grid.Row());
}

bool TUserDriver::ClickCell(TCustomGrid& grid, std::string_view name, int dataRow) {
  int col = GridColumn(grid, name, "click into column");
  // Data rows start below the fixed rows: with one title row, dataRow 0 is grid row 1.
  return col >= 0 && SelectCell(grid, col, grid.FixedRowCount() + dataRow);
}

bool TUserDriver::ClickTitle(TCustomGrid& grid, std::string_view name) {
  int col = GridColumn(grid, name, "click the title of");
  std::string why;
  if (col < 0) return false;
  if (!Reachable(grid, why)) return Refuse(true, "click a title of " + Describe(grid), why);
  grid.IntfTitleClick(col);
  return true;
}

bool TUserDriver::TypeIntoCell(TCustomGrid& grid, std::string_view name, std::string_view text) {
  if (!SelectColumn(grid, name)) return false;
  Type(text);
  return true;
}

bool TUserDriver::ClickIndicatorButton(TCustomGrid& grid) {
  TControl* button = grid.IndicatorButton();
  if (!button)
    return Refuse(true, "click the indicator button of " + Describe(grid), "it has none");
  return Click(*button);
}

bool TUserDriver::MoveRows(TCustomGrid& grid, int delta) {
  // Arrow keys go to the focused control, so the grid must have the focus first. A failed Focus
  // has already been reported.
  if (!grid.Focused() && !Focus(grid)) return false;
  // A delta of -3 presses VK_UP three times; 0 presses nothing and leaves the grid focused.
  for (int i = 0; i < (delta < 0 ? -delta : delta); ++i) PressKey(delta < 0 ? VK_UP : VK_DOWN);
  return true;
}

bool TUserDriver::DragDrop(TControl& source, TControl& target, int x, int y) {
  std::string why;
  // The second check is skipped when the first fails, so why names the source if both are out of
  // reach.
  if (!Reachable(source, why) || !Reachable(target, why))
    return Refuse(true, "drag " + Describe(source) + " onto " + Describe(target), why);
  // The target's own reply is returned: false can also mean that it did not take the drop, and no
  // failure is reported for that.
  return target.IntfDragDrop(source, x, y);
}

void TUserDriver::CloseWindow(TCustomForm& form) { form.IntfClose(); }

bool TUserDriver::IsEnabled(const TControl& control) {
  if (!control.EnabledInParents()) return false;
  TCustomForm* form = GetParentForm(&control);
  // Being static, this asks the global Application() and not app_. A control without a form counts
  // as enabled once its parents are.
  return !form || Application().AcceptsInput(*form);
}

bool TUserDriver::IsVisible(const TControl& control) { return control.Showing(); }

std::string TUserDriver::StatusText(const TStatusBar& bar, int panel) {
  // In simple mode the bar has one text, and the panel number is ignored. Otherwise a number out
  // of range gives an empty text.
  if (bar.SimplePanel()) return bar.SimpleText();
  if (panel < 0 || panel >= bar.Panels().Count()) return "";
  return bar.Panels().Items(panel)->Text();
}

}  // namespace vcl::testing
