#pragma once
// A test driver that acts as a user: keys go to the focused control of the active window
// through its key preview, text is typed character by character, clicks focus what a click
// focuses. Every action goes through the same entry points the widget set uses, so what a
// handler raises is handled as in the product (shown in a message box through the dialog
// service). Actions a user could not do (clicking a disabled button) fail the test; the
// Try... forms return false instead.
#include <string>
#include <string_view>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl::testing {

class TUserDriver {
 public:
  explicit TUserDriver(TApplication& application = Application()) : app_(application) {}

  // The window that takes the keys and the control that has the focus (null when the
  // window itself has it).
  TCustomForm* ActiveForm() const;
  TWinControl* Focused() const;

  // A key with its shift state, then the character it types (if any).
  void PressKey(uint16_t key, TShiftState shift = 0);
  // Characters as typed: letters, digits and blanks also go through key down.
  void Type(std::string_view text);
  // Focuses the control (as a click), selects its text and types over it.
  void TypeInto(TWinControl& control, std::string_view text);

  bool Click(TControl& control);
  bool TryClick(TControl& control);
  bool Click(TMenuItem& item);
  bool TryClick(TMenuItem& item);
  bool DoubleClick(TControl& control);
  // Clicks into a windowed control to give it the focus.
  bool Focus(TWinControl& control);
  bool TryFocus(TWinControl& control);
  // Opens the context menu of a control (a right click).
  void ContextMenu(TControl& control);
  // The drop-down arrow of a tool button.
  bool ClickDropDown(TToolButton& button);
  bool SelectTab(TPageControl& pages, TTabSheet& page);
  bool SelectItem(TCustomComboBox& combo, int index);
  bool SelectItem(TCustomComboBox& combo, std::string_view text);
  bool SelectItem(TCustomListBox& list, int index, TShiftState shift = 0);
  bool SelectItem(TListView& list, int index);
  // Grids, plain or data-aware, by grid coordinates or by the name of a column (data grids:
  // a field name).
  bool SelectCell(TCustomGrid& grid, int col, int row);
  // A click on the column the name denotes, in the current row.
  bool SelectColumn(TCustomGrid& grid, std::string_view name);
  // A click on the column's cell in data row `dataRow` (0: the first row after the titles).
  bool ClickCell(TCustomGrid& grid, std::string_view name, int dataRow);
  bool ClickTitle(TCustomGrid& grid, std::string_view name);
  // Selects the column in the current row and types the text into its cell.
  bool TypeIntoCell(TCustomGrid& grid, std::string_view name, std::string_view text);
  // The button over the indicator column.
  bool ClickIndicatorButton(TCustomGrid& grid);
  // Moves the current row with the arrow keys, `delta` rows down (up when negative).
  bool MoveRows(TCustomGrid& grid, int delta);
  bool DragDrop(TControl& source, TControl& target, int x, int y);
  // The close box of a window's title bar.
  void CloseWindow(TCustomForm& form);
  // Lets posted messages and delayed work run.
  void ProcessMessages() { app_.ProcessMessages(); }

  // What a user sees.
  static bool IsEnabled(const TControl& control);
  static bool IsVisible(const TControl& control);
  static bool IsEnabled(const TMenuItem& item) { return item.EnabledInParents(); }
  static bool IsVisible(const TMenuItem& item) { return item.VisibleInParents(); }
  static std::string CaptionOf(const TControl& control) { return control.Caption(); }
  static std::string TextOf(const TControl& control) { return control.Text(); }
  static std::string StatusText(const TStatusBar& bar, int panel);
  static TColor ColorOf(const TControl& control) { return control.Color(); }

 private:
  // Whether a user can reach the control: shown, enabled, on a window that takes input.
  bool Reachable(const TControl& control, std::string& why) const;
  bool Refuse(bool strict, const std::string& what, const std::string& why) const;
  // The grid column a name denotes; -1 (and a failure) when the grid has none.
  int GridColumn(TCustomGrid& grid, std::string_view name, const std::string& what) const;
  TApplication& app_;
};

}  // namespace vcl::testing
