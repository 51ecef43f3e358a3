#pragma once
// The data grid as a Qt table view over a table model that asks the grid for each cell on
// screen (text, colours from the window's callbacks, check boxes, title images, the
// indicator). The grid's rows are the rows on screen; the dataset behind them is read by
// the grid's data link, never loaded here as a whole.
#include <QAbstractTableModel>
#include <QScrollBar>
#include <QTableView>

#include "platform/core/Component.h"
#include "platform/vcl/DBGrids.h"

namespace qtws {

class TGridTableModel : public QAbstractTableModel {
 public:
  explicit TGridTableModel(vcl::TwwDBGrid& grid, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Grid coordinates of a table cell, and back.
  int GridCol(int column) const;
  int GridRow(int row) const;
  QModelIndex IndexOf(int gridCol, int gridRow) const;

  // The grid's layout changed: sizes, columns, every cell.
  void Reset();
  // One cell changed.
  void CellChanged(int gridCol, int gridRow);

 private:
  vcl::TwwDBGrid* Grid() const;
  QVariant CellData(const vcl::TGridCellView& view, int role) const;
  core::Weak<vcl::TComponent> grid_;
  int shownRows_ = 0, shownColumns_ = 0;  // the size the views last heard of
};

// The view never scrolls its rows: the dataset does. Its record bar, at the right edge,
// shows the current record among the records (those fetched so far while more packets may
// come) and takes the user's moves to the dataset; the columns scroll as usual.
class TGridView : public QTableView {
 public:
  TGridView(vcl::TwwDBGrid& grid, QWidget* parent);
  TGridTableModel& Model() { return *model_; }
  QScrollBar* RecordBar() const { return recordBar_; }
  // Sizes, columns and the current cell as the grid holds them.
  void ShowGrid(vcl::TwwDBGrid& grid);
  void ShowCurrentCell(vcl::TwwDBGrid& grid);
  // True while ShowGrid sets sizes: header signals then are not the user's.
  bool Showing() const { return showing_; }

 protected:
  void updateGeometries() override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void ShowScrollBars(vcl::TwwDBGrid& grid);
  void ShowRecordPosition(vcl::TwwDBGrid& grid);
  TGridTableModel* model_;
  QScrollBar* recordBar_;
  bool showing_ = false;
};

}  // namespace qtws
