#pragma once
// Acts as a user on a window of the null widget set: moves the focus, presses keys, types
// text and clicks, and on data grids selects cells and clicks titles. Every action enters
// the model the way the widget set delivers input.
#include <string>
#include <string_view>

#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"

namespace vcldb_test {

class UserDriver {
 public:
  explicit UserDriver(vcl::TCustomForm& form) : form_(form) {}

  // The user puts the focus on a control (a click into it, as the widget set reports it).
  void Focus(vcl::TWinControl& control) { form_.IntfFocusChanged(&control); }
  // A key goes down and up on the focused control (through the window's key preview).
  void Press(uint16_t key, vcl::TShiftState shift = 0) {
    form_.IntfKeyDown(key, shift);
    form_.IntfKeyUp(key, shift);
  }
  // Characters typed on the focused control, one key press each.
  void Type(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
      auto lead = static_cast<unsigned char>(text[i]);
      size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      form_.IntfKeyPress(Decode(text.substr(i, length)));
      i += length;
    }
  }
  void Click(vcl::TControl& control) { control.IntfClick(); }

  // Grids: the current row's cell of a field, a cell of a data row, a title.
  void SelectColumn(vcl::TwwDBGrid& grid, std::string_view fieldName) {
    grid.IntfSelectCell(GridCol(grid, fieldName), grid.Row());
  }
  void ClickCell(vcl::TwwDBGrid& grid, std::string_view fieldName, int dataRow) {
    grid.IntfSelectCell(GridCol(grid, fieldName), grid.FixedRowCount() + dataRow);
  }
  void ClickTitle(vcl::TwwDBGrid& grid, std::string_view fieldName) {
    grid.IntfSelectCell(GridCol(grid, fieldName), 0);
  }
  static int GridCol(const vcl::TwwDBGrid& grid, std::string_view fieldName) {
    return (grid.HasOption(vcl::TDBGridOption::dgIndicator) ? 1 : 0) +
           grid.ColumnIndexOf(fieldName);
  }

 private:
  static vcl::TKeyChar Decode(std::string_view ch) {
    auto byte = [&](size_t i) {
      return static_cast<vcl::TKeyChar>(static_cast<unsigned char>(ch[i]));
    };
    switch (ch.size()) {
      case 1: return byte(0);
      case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
      case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
      default:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
               (byte(3) & 0x3F);
    }
  }
  vcl::TCustomForm& form_;
};

}  // namespace vcldb_test
