#pragma once
// The lookup window (F2): the rows the server's query definition gives for a table code,
// query code and keys, in a grid under a filter text. Typing filters the rows (a row stays
// when any of its columns contains the text, without regard to case); Up, Down, Page Up and Page
// Down move the current row from the filter as well; Space marks rows when several may be chosen;
// Enter or OK chooses, Esc or Cancel gives nothing.
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "services/workcenter/ServiceDialog.h"

namespace workcenter {

class ServerSession;

struct LookupRequest {
  std::string table;  // "PURMA"
  std::string kind;   // "01"
  core::Variant keys;
  std::string text;  // the starting filter text
  bool multiSelect = false;
};

class TfrmF2Window : public TServiceDialog {
  ORM_CLASS_NO_PROPERTIES(TfrmF2Window, TServiceDialog)
 public:
  explicit TfrmF2Window(vcl::TComponent* owner);

  // Column titles and rows (each an array of column values).
  void SetRows(const std::vector<std::string>& captions, const core::Variant& rows);
  void SetMultiSelect(bool value) { multiSelect_ = value; }
  // The rows the filter leaves, in order (indices into the rows given).
  const std::vector<size_t>& VisibleRows() const { return visible_; }
  // The row under the grid's cursor, -1 when the filter left none.
  int CurrentRow() const;
  // After OK: the marked rows (or the current one) as an array of rows; Empty otherwise.
  core::Variant ChosenRows() const;

  vcl::TPanel* pnlFilter = nullptr;
  vcl::TLabel* lblFilter = nullptr;
  vcl::TEdit* edFilter = nullptr;
  vcl::TStringGrid* gdRows = nullptr;

  void FormKeyDown(vcl::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void edFilterChange(vcl::TObject* sender);
  void gdRowsDblClick(vcl::TObject* sender);
  void btnOKClick(vcl::TObject* sender);

 private:
  void ApplyFilter();
  void FillGrid();
  void MoveCurrent(int delta);
  void ToggleMark();

  std::vector<std::string> captions_;
  std::vector<std::vector<core::Variant>> rows_;
  std::vector<size_t> visible_;
  std::vector<bool> marked_;  // per row given
  bool multiSelect_ = false;
};

// Asks the server for the rows, runs the window modally and answers the chosen rows (an
// array of rows, each an array of column values) or Empty when the user cancelled.
core::Variant RunLookupWindow(const ServerSession& session, const LookupRequest& request);

}  // namespace workcenter
