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
  d.Self().With([this](TfrmF2Window& f) { f.SetActiveControl(edFilter); });
  d.Handler("FormKeyDown", &TfrmF2Window::FormKeyDown);
  d.Handler("edFilterChange", &TfrmF2Window::edFilterChange);
  d.Handler("gdRowsDblClick", &TfrmF2Window::gdRowsDblClick);
  d.Handler("btnOKClick", &TfrmF2Window::btnOKClick);
}

void TfrmF2Window::SetRows(const std::vector<std::string>& captions, const core::Variant& rows) {
  captions_ = captions;
  rows_.clear();
  for (const core::Variant& row : ElementsOf(rows)) {
    std::vector<core::Variant> values = ElementsOf(row);
    if (values.empty() && !row.IsArray()) values.push_back(row);
    rows_.push_back(std::move(values));
  }
  marked_.assign(rows_.size(), false);
  ApplyFilter();
}

void TfrmF2Window::ApplyFilter() {
  std::string text = core::UpperCase(core::Trim(edFilter->Text()));
  visible_.clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const std::vector<core::Variant>& row = rows_[i];
    bool keep = text.empty();
    for (size_t c = 0; c < row.size() && !keep; ++c)
      keep = core::UpperCase(ArgText(row[c])).find(text) != std::string::npos;
    if (keep) visible_.push_back(i);
  }
  FillGrid();
}

void TfrmF2Window::FillGrid() {
  size_t columns = captions_.size();
  for (const auto& row : rows_) columns = std::max(columns, row.size());
  gdRows->SetColCount(static_cast<int>(std::max<size_t>(columns, 1) + 1));
  gdRows->SetRowCount(static_cast<int>(std::max<size_t>(visible_.size(), 1) + 1));
  for (size_t c = 0; c < columns; ++c)
    gdRows->SetCells(static_cast<int>(c + 1), 0, c < captions_.size() ? captions_[c] : "");
  for (int r = 1; r < gdRows->RowCount(); ++r) {
    size_t index = static_cast<size_t>(r - 1);
    bool shown = index < visible_.size();
    gdRows->SetCells(0, r, shown && marked_[visible_[index]] ? kMark : "");
    for (size_t c = 0; c < columns; ++c) {
      const std::vector<core::Variant>* row = shown ? &rows_[visible_[index]] : nullptr;
      gdRows->SetCells(static_cast<int>(c + 1), r,
                       row && c < row->size() ? ArgText((*row)[c]) : "");
    }
  }
  gdRows->SetRow(1);
}

int TfrmF2Window::CurrentRow() const {
  size_t index = static_cast<size_t>(gdRows->Row() - 1);
  return index < visible_.size() ? static_cast<int>(visible_[index]) : -1;
}

void TfrmF2Window::MoveCurrent(int delta) {
  if (visible_.empty()) return;
  int last = static_cast<int>(visible_.size());
  gdRows->SetRow(std::clamp(gdRows->Row() + delta, 1, last));
}

void TfrmF2Window::ToggleMark() {
  int row = CurrentRow();
  if (row < 0) return;
  marked_[static_cast<size_t>(row)] = !marked_[static_cast<size_t>(row)];
  gdRows->SetCells(0, gdRows->Row(), marked_[static_cast<size_t>(row)] ? kMark : "");
}

core::Variant TfrmF2Window::ChosenRows() const {
  if (ModalResult() != mrOk) return {};
  std::vector<core::Variant> chosen;
  for (size_t i = 0; multiSelect_ && i < rows_.size(); ++i)
    if (marked_[i]) chosen.push_back(core::VarArrayOf(rows_[i]));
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
  key = 0;
}

void TfrmF2Window::edFilterChange(TObject*) { ApplyFilter(); }

void TfrmF2Window::gdRowsDblClick(TObject* sender) { btnOKClick(sender); }

void TfrmF2Window::btnOKClick(TObject*) {
  if (CurrentRow() < 0) {
    win::Beep();
    return;
  }
  SetModalResult(mrOk);
}

core::Variant RunLookupWindow(const ServerSession& session, const LookupRequest& request) {
  core::Variant answer = session.LookupRows(request.table, request.kind, request.keys, "");
  std::vector<std::string> captions;
  if (answer.IsArray() && answer.ElementCount() > 0)
    for (const core::Variant& c : ElementsOf(answer[answer.LowBound()]))
      captions.push_back(core::VarToStr(c));
  core::Owned<TfrmF2Window> window(Create<TfrmF2Window>(nullptr));
  window->SetCaption("查询 - " + request.table);
  window->SetMultiSelect(request.multiSelect);
  window->edFilter->SetText(request.text);
  window->SetRows(captions, answer.IsArray() && answer.ElementCount() > 1
                                ? answer[answer.LowBound() + 1]
                                : core::Variant());
  window->ShowModal();
  return window->ChosenRows();
}

}  // namespace workcenter
