/*
 * Answers Qt's requests for a data grid's contents by asking the grid for a cell view each time;
 * the model itself stores just the size it last announced. The grid counts its title row and
 * indicator column as cells while Qt treats them as headers, so coordinates are shifted whenever
 * they cross between the two. Changes come in through Reset, CellChanged and ShowGrid, which tell
 * Qt what to fetch again. The view's current cell and the record bar are then set from the grid's
 * column and row and from its dataset.
 */
#include "platform/qt/QtGrids.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QWheelEvent>

#include "platform/qt/QtPainting.h"

namespace qtws {

using namespace vcl;

namespace {

// The result serves both as a count and as an offset: with the indicator shown, grid column 0 is
// Qt's vertical header and table column 0 is grid column 1.
int IndicatorCols(const TwwDBGrid& grid) {
  return grid.HasOption(TDBGridOption::dgIndicator) ? 1 : 0;
}

QString IndicatorMark(TIndicatorMark mark) {
  switch (mark) {
    case TIndicatorMark::Current: return QStringLiteral("▶");
    case TIndicatorMark::Editing: return QStringLiteral("I");
    case TIndicatorMark::Inserting: return QStringLiteral("*");
    case TIndicatorMark::None: break;
  }
  return {};
}

Qt::Alignment AlignmentOf(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::taCenter: return Qt::AlignCenter;
    case TAlignment::taLeftJustify: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

TGridTableModel::TGridTableModel(TwwDBGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(&grid) {}

// The cast holds because the constructor takes a TwwDBGrid. The result is null once the weak
// reference is empty, so callers must test it.
TwwDBGrid* TGridTableModel::Grid() const { return static_cast<TwwDBGrid*>(grid_.Get()); }

// A valid parent gets 0 because the cells of a table have no children. A grid of 12 rows with one
// title row gives 11; the lower bound of 0 covers a grid with fewer rows than fixed ones.
int TGridTableModel::rowCount(const QModelIndex& parent) const {
  TwwDBGrid* grid = Grid();
  if (!grid || parent.isValid()) return 0;
  return std::max(grid->RowCount() - grid->FixedRowCount(), 0);
}

int TGridTableModel::columnCount(const QModelIndex& parent) const {
  TwwDBGrid* grid = Grid();
  if (!grid || parent.isValid()) return 0;
  return std::max(grid->ColCount() - IndicatorCols(*grid), 0);
}

int TGridTableModel::GridCol(int column) const {
  TwwDBGrid* grid = Grid();
  return grid ? column + IndicatorCols(*grid) : column;
}

int TGridTableModel::GridRow(int row) const {
  TwwDBGrid* grid = Grid();
  return grid ? row + grid->FixedRowCount() : row;
}

// With one title row and an indicator, grid column 3 in grid row 1 becomes table column 2 in row
// 0. A title or indicator cell gives a negative coordinate, for which index returns an invalid
// index, so callers test isValid.
QModelIndex TGridTableModel::IndexOf(int gridCol, int gridRow) const {
  TwwDBGrid* grid = Grid();
  if (!grid) return {};
  return index(gridRow - grid->FixedRowCount(), gridCol - IndicatorCols(*grid));
}

QVariant TGridTableModel::CellData(const TGridCellView& view, int role) const {
  switch (role) {
    case Qt::DisplayRole:
      if (view.checkBox) return {};
      return ToQString(view.text);
    case Qt::BackgroundRole: {
      QColor color = ToQColor(view.color);
      // An empty answer leaves the colour to the view's palette; clNone and clDefault end up here
      // as invalid colours.
      return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole: {
      QColor color = ToQColor(view.fontColor);
      return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::FontRole:
      // Plain cells use the view's font (the grid's, told by SetFont).
      if (TwwDBGrid* grid = Grid(); grid && view.bold) {
        QFont font = ToQFont(grid->Font());
        font.setBold(true);
        return font;
      }
      return {};
    case Qt::TextAlignmentRole: return QVariant::fromValue(AlignmentOf(view.alignment));
    case Qt::CheckStateRole:
      // Qt draws no box at all for an empty answer, whereas Qt::Unchecked draws an empty box.
      if (view.checkBox) return view.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    default: return {};
  }
}

QVariant TGridTableModel::data(const QModelIndex& index, int role) const {
  TwwDBGrid* grid = Grid();
  if (!grid || !index.isValid()) return {};
  return CellData(grid->CellView(GridCol(index.column()), GridRow(index.row())), role);
}

QVariant TGridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  TwwDBGrid* grid = Grid();
  if (!grid) return {};
  if (orientation == Qt::Horizontal) {
    if (grid->FixedRowCount() == 0) return {};
    // Titles are read from grid row 0, whatever the number of fixed rows.
    TGridCellView title = grid->CellView(GridCol(section), 0);
    if (role == Qt::DecorationRole && title.imageIndex >= 0)
      if (const TCustomImageList* images = grid->TitleImageList())
        if (const TBitmap* image = images->Image(title.imageIndex))
          return QPixmap::fromImage(ToQImage(*image, true));
    // When a decoration was asked for but there is no list or picture, CellData gets that role too
    // and answers it with nothing.
    return CellData(title, role);
  }
  if (role != Qt::DisplayRole || !IndicatorCols(*grid)) return {};
  return IndicatorMark(grid->CellView(0, GridRow(section)).indicator);
}

void TGridTableModel::Reset() {
  // Qt's views must hear of a change of size as such; cells of the same size only change.
  if (rowCount() != shownRows_ || columnCount() != shownColumns_) {
    beginResetModel();
    shownRows_ = rowCount();
    shownColumns_ = columnCount();
    endResetModel();
    return;
  }
  // The cell range needs at least one row and one column to have valid corners. The headers are
  // tested separately, so a grid without rows still refreshes its titles.
  if (shownRows_ > 0 && shownColumns_ > 0)
    emit dataChanged(index(0, 0), index(shownRows_ - 1, shownColumns_ - 1));
  if (shownColumns_ > 0) emit headerDataChanged(Qt::Horizontal, 0, shownColumns_ - 1);
  if (shownRows_ > 0) emit headerDataChanged(Qt::Vertical, 0, shownRows_ - 1);
}

void TGridTableModel::CellChanged(int gridCol, int gridRow) {
  TwwDBGrid* grid = Grid();
  if (!grid) return;
  // A change in any title refreshes the whole title header, so the column is not looked at here.
  if (gridRow < grid->FixedRowCount()) {
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    return;
  }
  if (gridCol < IndicatorCols(*grid)) {
    int row = gridRow - grid->FixedRowCount();
    emit headerDataChanged(Qt::Vertical, row, row);
    return;
  }
  QModelIndex cell = IndexOf(gridCol, gridRow);
  if (cell.isValid()) emit dataChanged(cell, cell);
}

// Both the model and the bar are children of the view and go with it. The bar is made in the
// initialiser list because updateGeometries uses it, and Qt may call that as soon as the body
// starts to set the view up.
TGridView::TGridView(TwwDBGrid& grid, QWidget* parent)
    : QTableView(parent),
      model_(new TGridTableModel(grid, this)),
      recordBar_(new QScrollBar(Qt::Vertical, this)) {
  setModel(model_);
  setFrameShape(QFrame::NoFrame);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // The grid scrolls by moving through the dataset; the view shows the rows on screen.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Qt would otherwise hold sections to the style's minimum size and show narrow columns or low
  // rows larger than the grid has them.
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
}

// Reset comes first, because the sizes below apply to sections Qt must already know. Setting a
// column width emits sectionResized; its handler in the widget set tests Showing, without which it
// would report the width as a user's resize and come back here through SetGrid.
void TGridView::ShowGrid(TwwDBGrid& grid) {
  showing_ = true;
  model_->Reset();
  horizontalHeader()->setVisible(grid.FixedRowCount() > 0);
  horizontalHeader()->setFixedHeight(grid.TitleHeight());
  verticalHeader()->setVisible(IndicatorCols(grid) > 0);
  if (IndicatorCols(grid)) verticalHeader()->setFixedWidth(grid.ColWidth(0));
  verticalHeader()->setDefaultSectionSize(grid.RowHeight());
  for (int column = 0; column < model_->columnCount(); ++column)
    setColumnWidth(column, grid.ColWidth(model_->GridCol(column)));
  // Qt has one switch for the lines of both directions, so either option turns on both.
  setShowGrid(grid.HasOption(TDBGridOption::dgColLines) ||
              grid.HasOption(TDBGridOption::dgRowLines));
  ShowScrollBars(grid);
  showing_ = false;
  // A model reset drops Qt's current index, so it is set again from the grid after the sizes.
  ShowCurrentCell(grid);
}

void TGridView::ShowScrollBars(TwwDBGrid& grid) {
  TScrollStyle bars = grid.ScrollBars();
  bool horizontal = bars == TScrollStyle::ssHorizontal || bars == TScrollStyle::ssBoth;
  setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  recordBar_->setVisible(bars == TScrollStyle::ssVertical || bars == TScrollStyle::ssBoth);
  ShowRecordPosition(grid);
  // Showing or hiding the bar changes the strip kept free for it, so the layout is worked out
  // again.
  updateGeometries();
}

// Record 7 of 50 gives the range 0 to 49 and the value 6, because records count from 1 and the bar
// from 0. The inner maximum keeps the clamp's upper bound from falling below 1 for an empty
// dataset, which then shows as value 0 on a disabled bar.
void TGridView::ShowRecordPosition(TwwDBGrid& grid) {
  db::TDataSet* data = grid.DataSet();
  int count = data ? data->RecordCount() : 0;
  int recNo = data ? std::clamp(data->RecNo(), 1, std::max(count, 1)) : 1;
  // Listeners must not take a change that comes from the dataset for a move by the user.
  QSignalBlocker quiet(recordBar_);
  recordBar_->setEnabled(count > 1);
  recordBar_->setRange(0, std::max(count - 1, 0));
  recordBar_->setPageStep(std::max(grid.VisibleRowCount(), 1));
  recordBar_->setSingleStep(1);
  recordBar_->setValue(recNo - 1);
}

// The record bar takes a strip at the right of the rows and their titles.
void TGridView::updateGeometries() {
  // The base call lays out the headers and their margins, so the strip is added after it. Setting
  // margins can lead back into this method; the comparison with the present margin ends that
  // circle.
  QTableView::updateGeometries();
  QMargins margins = viewportMargins();
  int right = recordBar_->isVisibleTo(this) ? recordBar_->sizeHint().width() : 0;
  if (margins.right() != right) {
    margins.setRight(right);
    setViewportMargins(margins);
  }
  // The right edge of a QRect is its last pixel: cells from 0 with a width of 100 end at 99, and
  // the bar starts at 100.
  QRect cells = viewport()->geometry();
  recordBar_->setGeometry(cells.right() + 1, frameWidth(), right,
                          cells.bottom() + 1 - frameWidth());
}

// The wheel over the cells moves through the dataset as the record bar does.
void TGridView::wheelEvent(QWheelEvent* event) {
  if (event->angleDelta().y() != 0 && recordBar_->isVisibleTo(this)) {
    QCoreApplication::sendEvent(recordBar_, event);
    return;
  }
  QTableView::wheelEvent(event);
}

// A grid position in the title row or indicator column has no index, and the selection then stays
// as it is.
void TGridView::ShowCurrentCell(TwwDBGrid& grid) {
  QModelIndex current = model_->IndexOf(grid.Col(), grid.Row());
  if (!current.isValid()) return;
  selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

}  // namespace qtws
