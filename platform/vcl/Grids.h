#pragma once
// Grids: TCustomGrid (cells in columns and rows with fixed parts, sizes, the current cell,
// selection hooks and keyboard movement) and TStringGrid (a text per cell). The data grid
// derives from TCustomGrid and answers the coordinate questions below itself, so the test
// driver and the widget set drive every grid through this class.
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

enum class TGridOption {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking
};
using TGridOptions = unsigned;  // bit i = TGridOption i
constexpr TGridOptions GridOption(TGridOption o) { return 1u << static_cast<unsigned>(o); }

// State of a drawn cell.
using TGridDrawState = unsigned;
constexpr TGridDrawState gdSelected = 1, gdFocused = 2, gdFixed = 4;

struct TGridRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

using TSelectCellEvent = core::Event<TObject*, int, int, bool&>;
using TDrawCellEvent = core::Event<TObject*, int, int, TRect, TGridDrawState>;

class TCustomGrid : public TCustomControl {
  ORM_CLASS(TCustomGrid)
 public:
  explicit TCustomGrid(TComponent* owner);

  virtual int ColCount() const { return colCount_; }
  void SetColCount(int value);
  virtual int RowCount() const { return rowCount_; }
  void SetRowCount(int value);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int value);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int value);
  // Columns and rows before the first data cell (a data grid: indicator, fixed data
  // columns, titles).
  virtual int FixedColCount() const { return fixedCols_; }
  virtual int FixedRowCount() const { return fixedRows_; }
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int value);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions options);
  bool HasOption(TGridOption option) const { return options_ & GridOption(option); }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int value) { gridLineWidth_ = value; }
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor color);

  // The current cell. Moving there asks SelectCell first; a refusal leaves it where it is.
  virtual int Col() const { return col_; }
  void SetCol(int col) { MoveCurrent(col, row_); }
  virtual int Row() const { return row_; }
  void SetRow(int row) { MoveCurrent(col_, row); }
  TGridRect Selection() const { return selection_; }
  int LeftCol() const { return leftCol_; }
  void SetLeftCol(int col);
  int TopRow() const { return topRow_; }
  void SetTopRow(int row);

  // The cell rectangle in client coordinates (empty when the cell is scrolled away), and
  // the cell under a point.
  virtual TRect CellRect(int col, int row) const;
  bool MouseToCell(int x, int y, int& col, int& row) const;
  // The column a name denotes (data grids: a field name); -1 here.
  virtual int ColumnIndexOfName(std::string_view) const { return -1; }

  int ClientWidth() const override;
  int ClientHeight() const override;
  bool WantsKey(uint16_t key, TShiftState shift) const override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

  // The user clicked a cell: the grid takes the focus and the current cell moves there.
  virtual void IntfSelectCell(int col, int row);
  // The user clicked the title of a column; a plain grid has no title buttons.
  virtual void IntfTitleClick(int) {}
  // The button over the indicator column, when the grid has one.
  virtual TControl* IndicatorButton() const { return nullptr; }

  TSelectCellEvent OnSelectCell;
  TDrawCellEvent OnDrawCell;
  TNotifyEvent OnTopLeftChanged;

 protected:
  // Whether the cell may become current (OnSelectCell).
  virtual bool SelectCell(int col, int row);
  virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
  // Draws the visible cells.
  void Paint() override;
  // After the current cell moved.
  virtual void CurrentCellChanged() {}
  virtual void SizeChanged(int oldColCount, int oldRowCount);
  virtual void ColWidthsChanged();
  virtual void TopLeftChanged();
  // Moves the current cell when SelectCell allows; true when it moved.
  bool MoveCurrent(int col, int row);
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  bool TakesFocusOnClick() const override { return true; }
  void GridChanged();

 private:
  int colCount_ = 5;
  int rowCount_ = 5;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  std::vector<int> colWidths_;
  std::vector<int> rowHeights_;
  TGridOptions options_;
  TScrollStyle scrollBars_ = TScrollStyle::ssBoth;
  int gridLineWidth_ = 1;
  TColor fixedColor_ = clBtnFace;
  int col_ = 1;
  int row_ = 1;
  TGridRect selection_{1, 1, 1, 1};
  int leftCol_ = 1;
  int topRow_ = 1;
};

class TStringGrid : public TCustomGrid {
  ORM_CLASS(TStringGrid)
 public:
  explicit TStringGrid(TComponent* owner);

  std::string Cells(int col, int row) const;
  void SetCells(int col, int row, const std::string& text);
  TObject* Objects(int col, int row) const;
  void SetObjects(int col, int row, TObject* object);

 protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;

 private:
  void CheckCell(int col, int row) const;
  struct Cell {
    std::string text;
    TObject* object = nullptr;
  };
  std::vector<std::vector<Cell>> cells_;  // [row][col]
};

}  // namespace vcl
