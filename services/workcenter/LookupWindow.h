#pragma once
// The lookup window (F2): the rows the server's query definition gives for a table code,
// query code and keys, in a grid under a filter text. Every change of the text asks the
// server again (a row stays when its code starts with the text or its name contains it,
// without regard to case), so large tables are searched whole; Up, Down, Page Up and Page
// Down move the current row from the filter as well; Space marks rows when several may be
// chosen; Enter or OK chooses, Esc or Cancel gives nothing.
#include <functional>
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

  // Where the rows come from: [captions, rows] for a filter text (each row an array of
  // column values). Asked at once and at every change of the filter.
  using TSource = std::function<core::Variant(const std::string& text)>;
  void SetSource(TSource source);
  void SetMultiSelect(bool value) { multiSelect_ = value; }
  // The rows the filter left.
  size_t RowsShown() const { return rows_.size(); }
  // The row under the grid's cursor, -1 when the filter left none.
  int CurrentRow() const;
  // After OK: the marked rows in the order they were marked (or the current one) as an
  // array of rows; Empty otherwise.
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
  void Refresh();
  void FillGrid();
  void MoveCurrent(int delta);
  void ToggleMark();
  bool IsMarked(const std::vector<core::Variant>& row) const;

  TSource source_;
  std::vector<std::string> captions_;
  std::vector<std::vector<core::Variant>> rows_;
  std::vector<std::vector<core::Variant>> marked_;  // kept while the filter changes
  bool multiSelect_ = false;
};

// Asks the server for the rows, runs the window modally and answers the chosen rows (an
// array of rows, each an array of column values) or Empty when the user cancelled.
core::Variant RunLookupWindow(const ServerSession& session, const LookupRequest& request);

}  // namespace workcenter
