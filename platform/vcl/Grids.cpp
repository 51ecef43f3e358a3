/*
 * Keeps a grid's counts, sizes, scroll position and current cell consistent, turns keys and clicks
 * into moves of that cell, and paints cell by cell; a derived grid adds a text and an object per
 * cell. A change of the counts or fixed parts is stored first and then goes through SizeChanged,
 * which pulls the dependent positions back into range and hands the grid to the widget set. Key
 * presses, mouse presses and IntfSelectCell end in MoveCurrent, which asks SelectCell before it
 * changes anything. CellRect holds the layout, and both MouseToCell and Paint use it, so hit
 * testing and drawing agree. The fixed parts must stay smaller than the counts, because the clamps
 * use them as lower bounds.
 */
#include "platform/vcl/Grids.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/vcl/Forms.h"

namespace vcl {

ORM_PROPERTIES(TCustomGrid, TCustomControl) {
  p.Integer("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount);
  p.Integer("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount);
  p.Integer("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols);
  p.Integer("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows);
  p.Integer("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth);
  p.Integer("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight);
  // The names stand in the order of TGridOption, whose position gives the bit in TGridOptions, so
  // a new option belongs at the same place in both lists.
  p.SetOf("Options",
          {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
           "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
           "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"},
          &TCustomGrid::Options, &TCustomGrid::SetOptions)
      .Type("TGridOptions");
  p.Enumeration<TScrollStyle>("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"},
                              &TCustomGrid::ScrollBars, &TCustomGrid::SetScrollBars)
      .Type("TScrollStyle");
  p.Integer("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor).Type("TColor");
  p.EventProperty("OnSelectCell", &TCustomGrid::OnSelectCell);
  p.EventProperty("OnDrawCell", &TCustomGrid::OnDrawCell);
  p.EventProperty("OnTopLeftChanged", &TCustomGrid::OnTopLeftChanged);
}

TCustomGrid::TCustomGrid(TComponent* owner)
    : TCustomControl(owner),
      options_(GridOption(TGridOption::goFixedVertLine) | GridOption(TGridOption::goFixedHorzLine) |
               GridOption(TGridOption::goVertLine) | GridOption(TGridOption::goHorzLine) |
               GridOption(TGridOption::goRangeSelect)) {
  SetTabStop(true);
  SetBounds(0, 0, 320, 120);
  colWidths_.assign(static_cast<size_t>(colCount_), defaultColWidth_);
  rowHeights_.assign(static_cast<size_t>(rowCount_), defaultRowHeight_);
}

// Hands the whole grid to the widget set. A changed cell text or a moved current cell takes the
// narrower SetCell instead.
void TCustomGrid::GridChanged() {
  Tell([this](TWidgetSet& ws) { ws.SetGrid(*this); });
}

// Existing columns keep their widths and added ones get the default width. A count below 1 becomes
// 1.
void TCustomGrid::SetColCount(int value) {
  value = std::max(value, 1);
  if (value == colCount_) return;
  int old = colCount_;
  colCount_ = value;
  colWidths_.resize(static_cast<size_t>(value), defaultColWidth_);
  // Leaves at least one column that is not fixed: going from 5 columns with 2 fixed to 2 columns
  // leaves 1 fixed. Without this the clamps in SizeChanged would get a lower bound above the upper
  // one, which std::clamp does not allow.
  if (fixedCols_ >= value) fixedCols_ = value - 1;
  SizeChanged(old, rowCount_);
}

void TCustomGrid::SetRowCount(int value) {
  value = std::max(value, 1);
  if (value == rowCount_) return;
  int old = rowCount_;
  rowCount_ = value;
  rowHeights_.resize(static_cast<size_t>(value), defaultRowHeight_);
  if (fixedRows_ >= value) fixedRows_ = value - 1;
  SizeChanged(colCount_, old);
}

// Also runs when only the fixed parts change, so it relies on the current fields and not on the
// old counts. The current cell may shift here without SelectCell being asked or CurrentCellChanged
// being called, and the selection shrinks to that one cell.
void TCustomGrid::SizeChanged(int, int) {
  col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
  row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
  selection_ = {col_, row_, col_, row_};
  leftCol_ = std::clamp(leftCol_, fixedCols_, colCount_ - 1);
  topRow_ = std::clamp(topRow_, fixedRows_, rowCount_ - 1);
  GridChanged();
}

// With 5 columns, 0 to 4 are accepted. The check uses the present count, so when both grow the
// column count has to be set first.
void TCustomGrid::SetFixedCols(int value) {
  if (value < 0 || value >= colCount_)
    throw EInvalidOperation("Fixed column count must be less than column count");
  fixedCols_ = value;
  SizeChanged(colCount_, rowCount_);
}

void TCustomGrid::SetFixedRows(int value) {
  if (value < 0 || value >= rowCount_)
    throw EInvalidOperation("Fixed row count must be less than row count");
  fixedRows_ = value;
  SizeChanged(colCount_, rowCount_);
}

// Overwrites every column's width, including those set one by one with SetColWidths. A negative
// value is ignored.
void TCustomGrid::SetDefaultColWidth(int value) {
  if (value < 0) return;
  defaultColWidth_ = value;
  colWidths_.assign(static_cast<size_t>(colCount_), value);
  ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
  if (value < 0) return;
  defaultRowHeight_ = value;
  rowHeights_.assign(static_cast<size_t>(rowCount_), value);
  GridChanged();
}

int TCustomGrid::ColWidths(int col) const {
  if (col < 0 || col >= colCount_) throw core::EListError("Grid index out of range");
  return colWidths_[static_cast<size_t>(col)];
}

void TCustomGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= colCount_) throw core::EListError("Grid index out of range");
  if (colWidths_[static_cast<size_t>(col)] == width) return;
  // A negative width is stored as 0, which hides the column: Paint and MouseToCell skip cells
  // without width.
  colWidths_[static_cast<size_t>(col)] = std::max(width, 0);
  ColWidthsChanged();
}

int TCustomGrid::RowHeights(int row) const {
  if (row < 0 || row >= rowCount_) throw core::EListError("Grid index out of range");
  return rowHeights_[static_cast<size_t>(row)];
}

void TCustomGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= rowCount_) throw core::EListError("Grid index out of range");
  rowHeights_[static_cast<size_t>(row)] = std::max(height, 0);
  GridChanged();
}

// Kept apart from GridChanged so that a derived grid can react to column widths alone.
void TCustomGrid::ColWidthsChanged() { GridChanged(); }

void TCustomGrid::SetOptions(TGridOptions options) {
  if (options_ == options) return;
  options_ = options;
  GridChanged();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
  if (scrollBars_ == value) return;
  scrollBars_ = value;
  GridChanged();
}

// Paint reads the colour afresh for each fixed cell, so a repaint is enough.
void TCustomGrid::SetFixedColor(TColor color) {
  if (fixedColor_ == color) return;
  fixedColor_ = color;
  Invalidate();
}

// The first scrolled column is never a fixed one, and the event fires only when the clamped value
// differs from the present one.
void TCustomGrid::SetLeftCol(int col) {
  col = std::clamp(col, fixedCols_, colCount_ - 1);
  if (col == leftCol_) return;
  leftCol_ = col;
  TopLeftChanged();
}

void TCustomGrid::SetTopRow(int row) {
  row = std::clamp(row, fixedRows_, rowCount_ - 1);
  if (row == topRow_) return;
  topRow_ = row;
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  GridChanged();
  FireEvent(*this, "OnTopLeftChanged", OnTopLeftChanged, this);
}

// The client area lies inside a 2-pixel frame.
int TCustomGrid::ClientWidth() const { return std::max(0, Width() - 4); }
int TCustomGrid::ClientHeight() const { return std::max(0, Height() - 4); }

// The handler refuses the cell by clearing canSelect. Without a handler every cell is allowed.
bool TCustomGrid::SelectCell(int col, int row) {
  bool canSelect = true;
  if (OnSelectCell) {
    TraceEvent(*this, "OnSelectCell", std::to_string(col) + "," + std::to_string(row));
    OnSelectCell(this, col, row, canSelect);
  }
  return canSelect;
}

// Fixed cells and cells outside the grid are refused here, so callers may pass a neighbour without
// checking it. Moving to the cell that is already current succeeds without asking the handler
// again.
bool TCustomGrid::MoveCurrent(int col, int row) {
  if (col < fixedCols_ || col >= colCount_ || row < fixedRows_ || row >= rowCount_) return false;
  if (col == col_ && row == row_) return true;
  // The OnSelectCell handler may destroy the grid, so no member is touched after the call until
  // the weak reference has been checked.
  core::Weak<TCustomGrid> self(this);
  if (!SelectCell(col, row) || !self) return false;
  col_ = col;
  row_ = row;
  selection_ = {col, row, col, row};
  // Keep the current cell in view.
  if (col_ < leftCol_) leftCol_ = col_;
  if (row_ < topRow_) topRow_ = row_;
  // Position and selection are stored by now, so the widget set and CurrentCellChanged both see
  // the new cell.
  Tell([this](TWidgetSet& ws) { ws.SetCell(*this, col_, row_); });
  CurrentCellChanged();
  return true;
}

TRect TCustomGrid::CellRect(int col, int row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return {};
  // Gives the start of a column or row: fixed ones are laid out from 0, the others follow from the
  // first scrolled one, and -1 marks one that is scrolled away. With 64-pixel columns, a 1-pixel
  // line, one fixed column and leftCol_ 3, column 0 starts at 0, column 2 gives -1, column 3
  // starts at 65 and column 4 at 130.
  auto start = [&](int index, int fixed, int first, const std::vector<int>& sizes) {
    int pos = 0;
    for (int i = 0; i < fixed && i < index; ++i)
      pos += sizes[static_cast<size_t>(i)] + gridLineWidth_;
    if (index < fixed) return pos;
    if (index < first) return -1;
    for (int i = first; i < index; ++i) pos += sizes[static_cast<size_t>(i)] + gridLineWidth_;
    return pos;
  };
  int left = start(col, fixedCols_, leftCol_, colWidths_);
  int top = start(row, fixedRows_, topRow_, rowHeights_);
  if (left < 0 || top < 0) return {};
  return Rect(left, top, left + colWidths_[static_cast<size_t>(col)],
              top + rowHeights_[static_cast<size_t>(row)]);
}

// Fixed cells count as hits too. A point on the line between two cells hits none, since CellRect
// leaves the line out; col and row then stay unchanged.
bool TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
  for (int r = 0; r < rowCount_; ++r)
    for (int c = 0; c < colCount_; ++c) {
      TRect rect = CellRect(c, r);
      if (rect.Width() > 0 && rect.Contains({x, y})) {
        col = c;
        row = r;
        return true;
      }
    }
  return false;
}

// Tab is wanted only with goTabs, and not together with Ctrl.
bool TCustomGrid::WantsKey(uint16_t key, TShiftState shift) const {
  if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) return true;
  return key == VK_TAB && HasOption(TGridOption::goTabs) && !(shift & ssCtrl);
}

void TCustomGrid::KeyDown(uint16_t& key, TShiftState shift) {
  // A false answer ends the handling before the current cell can move.
  if (!KeyDownEvent(key, shift)) return;
  switch (key) {
    case VK_LEFT: MoveCurrent(col_ - 1, row_); break;
    case VK_RIGHT: MoveCurrent(col_ + 1, row_); break;
    case VK_UP: MoveCurrent(col_, row_ - 1); break;
    case VK_DOWN: MoveCurrent(col_, row_ + 1); break;
    case VK_HOME: MoveCurrent(fixedCols_, row_); break;
    case VK_END: MoveCurrent(colCount_ - 1, row_); break;
    // Tab wraps to the next row and Shift+Tab to the previous one. In a 5 by 5 grid with one fixed
    // column and row, Tab goes from column 4, row 2 to column 1, row 3. In the last row it wraps
    // to column 1 of that same row, because the row is capped.
    case VK_TAB:
      if (!HasOption(TGridOption::goTabs)) break;
      if (shift & ssShift)
        MoveCurrent(col_ > fixedCols_ ? col_ - 1 : colCount_ - 1,
                    col_ > fixedCols_ ? row_ : std::max(fixedRows_, row_ - 1));
      else
        MoveCurrent(col_ + 1 < colCount_ ? col_ + 1 : fixedCols_,
                    col_ + 1 < colCount_ ? row_ : std::min(rowCount_ - 1, row_ + 1));
      break;
    default: break;
  }
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  int col = 0, row = 0;
  // MoveCurrent runs a handler that may destroy the grid. The inherited handling runs after the
  // move, even when the cell was refused or no cell was hit.
  core::Weak<TCustomGrid> self(this);
  if (button == TMouseButton::mbLeft && MouseToCell(x, y, col, row)) MoveCurrent(col, row);
  if (self) TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::IntfSelectCell(int col, int row) {
  if (!Showing() || !EnabledInParents()) return;
  core::Weak<TCustomGrid> self(this);
  RunHandled(this, [&] {
    if (CanFocus() && !Focused()) {
      // Taking the focus can run handlers that destroy the grid, hence the check before the move.
      FocusByMouse(*this);
      if (!self) return;
    }
    MoveCurrent(col, row);
  });
}

// Draws nothing without a handler; a derived grid supplies its own content.
void TCustomGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

void TCustomGrid::Paint() {
  TCanvas& canvas = Canvas();
  for (int r = 0; r < rowCount_; ++r)
    for (int c = 0; c < colCount_; ++c) {
      TRect rect = CellRect(c, r);
      // Drops cells that are scrolled away or have no width, and those starting beyond the right
      // or bottom edge; a partly visible cell is still drawn.
      if (rect.Width() <= 0 || rect.Left >= ClientWidth() || rect.Top >= ClientHeight()) continue;
      TGridDrawState state = 0;
      if (c < fixedCols_ || r < fixedRows_) state |= gdFixed;
      if (c == col_ && r == row_) state |= gdSelected | (Focused() ? gdFocused : 0);
      // Drawing a cell may change the canvas font or brush colour, so both are set again for each
      // cell.
      canvas.Font().Assign(Font());
      canvas.Brush().SetColor((state & gdFixed) ? fixedColor_ : Color());
      DrawCell(c, r, rect, state);
    }
}

// --- TStringGrid ---

ORM_PROPERTIES(TStringGrid, TCustomGrid) {}

// The base constructor cannot reach this class's SizeChanged, so the cells get their first size
// here.
TStringGrid::TStringGrid(TComponent* owner) : TCustomGrid(owner) {
  cells_.assign(static_cast<size_t>(RowCount()),
                std::vector<Cell>(static_cast<size_t>(ColCount())));
}

// Fixed cells are valid, so titles can be stored like any other text.
void TStringGrid::CheckCell(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
    throw core::EListError("Grid index out of range (" + std::to_string(col) + "," +
                           std::to_string(row) + ")");
}

std::string TStringGrid::Cells(int col, int row) const {
  CheckCell(col, row);
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].text;
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
  CheckCell(col, row);
  std::string& cell = cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].text;
  if (cell == text) return;
  cell = text;
  // The text is stored first, so the widget set can already read the new value.
  Tell([&](TWidgetSet& ws) { ws.SetCell(*this, col, row); });
}

TObject* TStringGrid::Objects(int col, int row) const {
  CheckCell(col, row);
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].object;
}

// The grid keeps only the pointer and never deletes the object, neither when it is replaced nor
// when its cell is removed.
void TStringGrid::SetObjects(int col, int row, TObject* object) {
  CheckCell(col, row);
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)].object = object;
}

// The cells are resized before the inherited call, because that call hands the grid to the widget
// set. Shrinking discards contents for good: going from 5 columns to 3 and back leaves columns 3
// and 4 empty.
void TStringGrid::SizeChanged(int oldColCount, int oldRowCount) {
  cells_.resize(static_cast<size_t>(RowCount()));
  for (auto& row : cells_) row.resize(static_cast<size_t>(ColCount()));
  TCustomGrid::SizeChanged(oldColCount, oldRowCount);
}

// A handler replaces the default drawing completely. Otherwise the background takes the brush
// colour Paint has set, and the text starts 2 pixels inside the cell.
void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (OnDrawCell) {
    TCustomGrid::DrawCell(col, row, rect, state);
    return;
  }
  Canvas().FillRect(rect);
  Canvas().TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
}

}  // namespace vcl
