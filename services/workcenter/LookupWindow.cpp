/*
 * Shows rows from a source callback under a filter text and hands back the chosen ones. A change
 * of the filter runs Refresh, which asks the source, stores captions and rows and fills the grid,
 * where grid row r shows rows_[r - 1]. Marked rows are copies of their values held apart from
 * rows_, so they outlast a refresh. RunLookupWindow ties the source to a server session, runs the
 * dialog and returns ChosenRows.
 */
#include "services/workcenter/LookupWindow.h"

#include <algorithm>

#include "platform/core/Strings.h"
#include "platform/vcl/Design.h"
#include "platform/win/System.h"
#include "services/workcenter/Arguments.h"
#include "services/workcenter/ServerSession.h"

namespace workcenter {

using namespace vcl;

namespace {

constexpr const char* kMark = "√";
// A fixed step for Page Up and Page Down, whatever the window's height.
constexpr int kPageRows = 10;

}  // namespace

TfrmF2Window::TfrmF2Window(TComponent* owner) : TServiceDialog(owner) {
  TDesigner d(this);
  d.Self()
      .Set("Name", "frmF2Window")
      .Set("Caption", "查询")
      .Set("ClientWidth", 560)
      .Set("ClientHeight", 380)
      .Set("BorderStyle", "bsSizeable")
      .On("OnKeyDown", "FormKeyDown");
  d.Add(pnlFilter, "pnlFilter", this).Set("Align", "alTop").Set("Height", 36).Set("Caption", "");
  d.Add(lblFilter, "lblFilter", pnlFilter).Set("Left", 8).Set("Top", 10).Set("Caption", "查找");
  d.Add(edFilter, "edFilter", pnlFilter)
      .Set("Left", 48)
      .Set("Top", 6)
      .Set("Width", 260)
      .On("OnChange", "edFilterChange");
  // OK chooses only when the filter left a row.
  d.Change(btnOK).Set("ModalResult", mrNone).On("OnClick", "btnOKClick");
  d.Add(gdRows, "gdRows", this)
      .Set("Align", "alClient")
      .Set("FixedCols", 1)
      .Set("FixedRows", 1)
      .Set("ColCount", 2)
      .Set("RowCount", 2)
      .Set("Options", "[goFixedVertLine,goFixedHorzLine,goVertLine,goHorzLine,goRowSelect]")
      .On("OnDblClick", "gdRowsDblClick")
      .With([](TStringGrid& g) { g.SetColWidths(0, 18); });
  d.Self().Set("ActiveControl", "edFilter");
  d.Handler("FormKeyDown", &TfrmF2Window::FormKeyDown);
  d.Handler("edFilterChange", &TfrmF2Window::edFilterChange);
  d.Handler("gdRowsDblClick", &TfrmF2Window::gdRowsDblClick);
  d.Handler("btnOKClick", &TfrmF2Window::btnOKClick);
}

void TfrmF2Window::SetSource(TSource source) {
  source_ = std::move(source);
  Refresh();
}

void TfrmF2Window::Refresh() {
  // The filter text may be set before there is a source, as RunLookupWindow does; that change asks
  // nothing.
  if (!source_) return;
  core::Variant answer = source_(core::Trim(edFilter->Text()));
  // The answer is [captions, rows]. ElementOf and ElementsOf give nothing for any other shape, so
  // an Empty answer ends as an empty grid rather than an error.
  captions_.clear();
  for (const core::Variant& c : ElementsOf(ElementOf(answer, 0))) captions_.push_back(ArgText(c));
  rows_.clear();
  for (const core::Variant& row : ElementsOf(ElementOf(answer, 1)))
    rows_.push_back(ElementsOf(row));
  FillGrid();
}

void TfrmF2Window::FillGrid() {
  // The widest of captions and rows decides, so no value is cut off: two captions and a row of
  // three values give three columns, plus one for the mark.
  size_t columns = captions_.size();
  for (const auto& row : rows_) columns = std::max(columns, row.size());
  gdRows->SetColCount(static_cast<int>(std::max<size_t>(columns, 1) + 1));
  // At least one row stays below the fixed title row, as the grid needs it. With no results it is
  // a placeholder, for which CurrentRow gives -1.
  gdRows->SetRowCount(static_cast<int>(std::max<size_t>(rows_.size(), 1) + 1));
  for (size_t c = 0; c < columns; ++c)
    gdRows->SetCells(static_cast<int>(c + 1), 0, c < captions_.size() ? captions_[c] : "");
  for (int r = 1; r < gdRows->RowCount(); ++r) {
    size_t index = static_cast<size_t>(r - 1);
    // Null on the placeholder row, so it is tested before each use below.
    const std::vector<core::Variant>* row = index < rows_.size() ? &rows_[index] : nullptr;
    gdRows->SetCells(0, r, row && IsMarked(*row) ? kMark : "");
    for (size_t c = 0; c < columns; ++c)
      gdRows->SetCells(static_cast<int>(c + 1), r,
                       row && c < row->size() ? ArgText((*row)[c]) : "");
  }
  // The old position may lie beyond the new rows, so the cursor goes back to the first.
  gdRows->SetRow(1);
}

int TfrmF2Window::CurrentRow() const {
  // A grid row of 0 wraps to a huge index, so the one comparison below rejects it along with rows
  // past the end.
  size_t index = static_cast<size_t>(gdRows->Row() - 1);
  return index < rows_.size() ? static_cast<int>(index) : -1;
}

void TfrmF2Window::MoveCurrent(int delta) {
  // std::clamp needs a low bound not above the high one, which no rows would break. With 25 rows,
  // Page Down from row 20 stops at 25.
  if (rows_.empty()) return;
  gdRows->SetRow(std::clamp(gdRows->Row() + delta, 1, static_cast<int>(rows_.size())));
}

bool TfrmF2Window::IsMarked(const std::vector<core::Variant>& row) const {
  // Compared by column values, because a row's position changes with the filter.
  return std::find(marked_.begin(), marked_.end(), row) != marked_.end();
}

void TfrmF2Window::ToggleMark() {
  int current = CurrentRow();
  if (current < 0) return;
  // Refers into rows_, so changing marked_ below does not invalidate it.
  const std::vector<core::Variant>& row = rows_[static_cast<size_t>(current)];
  auto it = std::find(marked_.begin(), marked_.end(), row);
  if (it == marked_.end())
    marked_.push_back(row);
  else
    marked_.erase(it);
  gdRows->SetCells(0, gdRows->Row(), IsMarked(row) ? kMark : "");
}

core::Variant TfrmF2Window::ChosenRows() const {
  if (ModalResult() != mrOk) return {};
  std::vector<core::Variant> chosen;
  // Marks take precedence over the cursor, and marked rows that the filter now hides are still
  // answered. The current row counts only when nothing is marked.
  if (multiSelect_)
    for (const auto& row : marked_) chosen.push_back(core::VarArrayOf(row));
  if (chosen.empty() && CurrentRow() >= 0)
    chosen.push_back(core::VarArrayOf(rows_[static_cast<size_t>(CurrentRow())]));
  if (chosen.empty()) return {};
  return core::VarArrayOf(chosen);
}

void TfrmF2Window::FormKeyDown(TObject*, uint16_t& key, TShiftState) {
  switch (key) {
    case VK_UP: MoveCurrent(-1); break;
    case VK_DOWN: MoveCurrent(1); break;
    case VK_PRIOR: MoveCurrent(-kPageRows); break;
    case VK_NEXT: MoveCurrent(kPageRows); break;
    case VK_SPACE:
      // Space types into the filter; in the grid it marks the row when several may be chosen.
      if (!multiSelect_ || ActiveControl() != gdRows) return;
      ToggleMark();
      break;
    default: return;
  }
  // Marks the key as used, so a focused grid does not move its cursor once more.
  key = 0;
}

void TfrmF2Window::edFilterChange(TObject*) { Refresh(); }

// Goes through the OK handler so that the check for a current row applies here too.
void TfrmF2Window::gdRowsDblClick(TObject* sender) { btnOKClick(sender); }

void TfrmF2Window::btnOKClick(TObject*) {
  if (CurrentRow() < 0) {
    win::Beep();
    return;
  }
  // The constructor set the button's own result to mrNone, so the dialog is closed from here.
  SetModalResult(mrOk);
}

core::Variant RunLookupWindow(const ServerSession& session, const LookupRequest& request) {
  core::Owned<TfrmF2Window> window(Create<TfrmF2Window>(nullptr));
  window->SetCaption("查询 - " + request.table);
  window->SetMultiSelect(request.multiSelect);
  // The text goes in before the source, so the first request already uses the starting filter.
  window->edFilter->SetText(request.text);
  // The session is held by reference and must outlive the window, which ends with this function;
  // the request is copied.
  window->SetSource([&session, request](const std::string& text) {
    return session.LookupRows(request.table, request.kind, request.keys, text);
  });
  window->ShowModal();
  return window->ChosenRows();
}

}  // namespace workcenter
