#pragma once
// The data grid: rows of a data source's dataset around its current record, one column per
// visible field in field order (or per line of the Selected list), with titles, an
// indicator column, fixed columns, in-cell editing and keyboard navigation. The window
// paints cells through callbacks (cell colours, title attributes, title images) and hears
// title-button clicks.
//
// In-cell editors come from the dataset's control-type list (TwwClientDataSet): a
// "CustomEdit" entry names a data-aware control of the grid's window, which the grid binds
// to the column's field and shows over the current cell while it is edited; a "CheckBox"
// entry shows the column as check boxes storing the two given texts. Other columns are
// edited in the grid itself.
//
// Grid coordinates: column 0 is the indicator when it is shown, row 0 the titles when they
// are shown; data columns and rows follow.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DataSource.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

enum class TDBGridOption {
  dgEditing,
  dgTitles,
  dgIndicator,
  dgColumnResize,
  dgColLines,
  dgRowLines,
  dgTabs,
  dgRowSelect,
  dgAlwaysShowSelection,
  dgConfirmDelete,
  dgCancelOnExit,
  dgWordWrap,
};
using TDBGridOptions = unsigned;  // bit i = TDBGridOption i
constexpr TDBGridOptions GridOption(TDBGridOption o) { return 1u << static_cast<unsigned>(o); }

// Enter moves to the next column; the user may insert (Insert, Down on the last row) and
// delete (Ctrl+Delete) rows.
enum class TDBGridKeyOption { dgEnterToTab, dgAllowDelete, dgAllowInsert };
using TDBGridKeyOptions = unsigned;  // bit i = TDBGridKeyOption i
constexpr TDBGridKeyOptions GridKeyOption(TDBGridKeyOption o) {
  return 1u << static_cast<unsigned>(o);
}

struct TTitleImageAttributes {
  int ImageIndex = -1;  // -1: no image
  TAlignment Alignment = TAlignment::taRightJustify;
};

// Sender, the cell's field, its state, whether it is highlighted, the record number of the
// painted row (0 or less when unknown, as for a row being inserted), and the font and brush
// the cell will be drawn with.
using TCalcCellColorsEvent =
    core::Event<TObject*, db::TField*, TGridDrawState, bool, int, TFont&, TBrush&>;
// Sender, the column's field name, and the title's font, brush and alignment.
using TCalcTitleAttributesEvent =
    core::Event<TObject*, const std::string&, TFont&, TBrush&, TAlignment&>;
using TCalcTitleImageEvent = core::Event<TObject*, db::TField*, TTitleImageAttributes&>;
// Sender and the clicked column's field name (empty for the title of no column).
using TTitleButtonClickEvent = core::Event<TObject*, const std::string&>;

// One column: the field it shows, its title and width, and how its cells are edited.
struct TGridColumn {
  std::string fieldName;
  std::string title;
  int width = 64;        // pixels
  int displayWidth = 0;  // the field's width in characters the pixel width follows
  db::TField* field = nullptr;
  TWinControl* editor = nullptr;  // the in-cell control ("CustomEdit")
  bool checkBox = false;          // shown as check boxes ("CheckBox")
  std::string checkedValue, uncheckedValue;
};

enum class TIndicatorMark { None, Current, Editing, Inserting };

// What a cell shows, after the window's callbacks.
struct TGridCellView {
  std::string text;
  TColor color = clWindow;  // background
  TColor fontColor = clWindowText;
  bool bold = false;
  TAlignment alignment = TAlignment::taLeftJustify;
  TGridDrawState state = 0;
  bool highlight = false;
  bool checkBox = false;  // a check-box cell ...
  bool checked = false;   // ... and whether it is checked
  int imageIndex = -1;    // title image
  TIndicatorMark indicator = TIndicatorMark::None;
};

class TGridIndicatorButton;

class TwwDBGrid : public TCustomGrid {
  ORM_CLASS(TwwDBGrid)
 public:
  explicit TwwDBGrid(TComponent* owner);
  ~TwwDBGrid() override;

  db::TDataSource* DataSource() const;
  void SetDataSource(db::TDataSource* source);
  // The dataset while the grid shows it (the data source enabled and the dataset open).
  db::TDataSet* DataSet() const;

  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions options);
  bool HasOption(TDBGridOption option) const { return options_ & GridOption(option); }
  TDBGridKeyOptions KeyOptions() const { return keyOptions_; }
  void SetKeyOptions(TDBGridKeyOptions options) { keyOptions_ = options; }
  bool HasKeyOption(TDBGridKeyOption option) const { return keyOptions_ & GridKeyOption(option); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // Leading data columns that stay fixed: drawn as fixed and never selected.
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int count);
  // Lines "FIELD<TAB>width<TAB>title" (width in characters; the last two optional); when
  // empty, the visible fields in field order.
  TStrings& Selected() { return selected_; }

  bool TitleButtons() const { return titleButtons_; }
  void SetTitleButtons(bool value);
  TCustomImageList* TitleImageList() const { return titleImages_; }
  void SetTitleImageList(TCustomImageList* images);
  TColor TitleColor() const { return titleColor_; }
  void SetTitleColor(TColor color);
  TFont& TitleFont() { return titleFont_; }
  TAlignment TitleAlignment() const { return titleAlignment_; }
  void SetTitleAlignment(TAlignment value);
  int TitleLines() const { return titleLines_; }
  void SetTitleLines(int lines);

  // Columns, by data-column index.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const TGridColumn& Column(int index) const { return columns_.at(static_cast<size_t>(index)); }
  int ColumnIndexOf(std::string_view fieldName) const;  // -1 when no column shows it
  // The grid column of a field's column (-1 when no column shows it).
  int ColumnIndexOfName(std::string_view fieldName) const override;
  // A column's cells cannot be changed: the grid, the field or the dataset forbids it.
  bool ColumnReadOnly(int index) const;

  // Grid coordinates.
  int ColCount() const override;
  int RowCount() const override;
  int FixedColCount() const override;  // the indicator and the fixed data columns
  int FixedRowCount() const override;  // the titles
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int RowHeight() const;
  int TitleHeight() const;
  // Data rows that fit into the grid.
  int VisibleRowCount() const;
  // The current cell.
  int Col() const override;
  int Row() const override;
  TRect CellRect(int col, int row) const override;

  // The selected column (data-column index) and its field.
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int index);
  db::TField* SelectedField() const;
  void SetSelectedField(db::TField* field);

  // Editing of the current cell: in the grid itself (EditText) or in an in-cell control.
  bool EditorMode() const { return editorMode_ || ActiveEditor() != nullptr; }
  const std::string& EditText() const { return editText_; }
  TWinControl* ActiveEditor() const { return activeEditor_.Get(); }
  // Writes what the current cell holds into its field and ends its editing.
  void CommitCell();
  // The record number of data row `row` (0 or less when unknown).
  int RecordNumberOfRow(int row) const;

  // What a cell shows.
  TGridCellView CellView(int col, int row);

  // Input from the widget set or the test driver.
  void IntfSelectCell(int col, int row) override;
  void IntfTitleClick(int col) override;
  TControl* IndicatorButton() const override;
  void IntfResizeColumn(int col, int width);

  // The cells reach the grid's edges.
  int ClientWidth() const override { return Width(); }
  int ClientHeight() const override { return Height(); }
  bool WantsKey(uint16_t key, TShiftState shift) const override;
  bool DialogKeyFor(uint16_t key, TShiftState shift) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(TKeyChar& key) override;
  void DoEnter() override;
  void DoExit() override;
  void Loaded() override;

  TCalcCellColorsEvent OnCalcCellColors;
  TCalcTitleAttributesEvent OnCalcTitleAttributes;
  TCalcTitleImageEvent OnCalcTitleImage;
  TTitleButtonClickEvent OnTitleButtonClick;
  TNotifyEvent OnColEnter, OnColExit;

 protected:
  // Draws a check-box cell; derived grids draw their own pictures.
  virtual void DrawCheckBoxCell(TCanvas& canvas, const TRect& rect, bool checked);
  // Draws the mark of an indicator cell as a picture; false leaves the cell to the mark's
  // text (the grid itself has no pictures).
  virtual bool DrawIndicatorCell(TCanvas&, const TRect&, TIndicatorMark) { return false; }
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void BoundsChanged(bool sized, bool moved) override;
  void FontChanged() override;
  void ControlInserted(TControl* control) override;
  void ControlRemoved(TControl* control) override;
  void Notification(TComponent* component, Operation operation) override;
  void BeforeDestruction() override;

 private:
  class Link;
  friend class Link;
  db::TDataLink& GridLink() const;

  // Data link callbacks.
  void LinkActiveChanged();
  void LinkRowsChanged();
  void LinkRecordChanged(db::TField* field);
  void LinkLayoutChanged();
  void LinkUpdateData();
  void LinkFocusControl(db::TField* field, bool& handled);

  void BuildColumns();
  void ResolveEditors(db::TDataSet& dataSet);
  int DefaultColumnWidth(int displayWidth, const std::string& title) const;
  int FirstSelectableColumn() const;
  void UpdateBufferCount();
  int IndicatorWidth() const;
  // Grid columns before the first data column: 1 with the indicator, else 0.
  int IndicatorCols() const { return HasOption(TDBGridOption::dgIndicator) ? 1 : 0; }
  void PlaceIndicatorButton();
  bool HasFocus() const;
  bool CanEditCell(int index) const;
  bool CanChangeRows() const;
  void TellRow(int row);

  // Keys and moves.
  bool HandleGridKey(uint16_t key, TShiftState shift);
  void MoveRow(int delta);
  void MoveColumn(int delta, bool wrap);
  bool DeleteRowByKey();
  void SelectDataCell(int columnIndex, int row);
  void StartEditing();
  bool BeginInternalEdit();
  void TypeIntoCell(TKeyChar key);
  void TypeIntoMaskedCell(const TEditMask& mask, TKeyChar key, bool starting);
  TEditMask CellMask() const;
  std::string CellTextToStore() const;
  void CancelCellEdit();
  void ShowEditor();
  void HideEditor();
  void ToggleCheckCell();

  TGridCellView DataCellView(int columnIndex, int row);
  TGridCellView TitleCellView(int columnIndex);
  TGridCellView IndicatorCellView(int row) const;

  std::unique_ptr<Link> link_;
  std::vector<TGridColumn> columns_;
  TDBGridOptions options_;
  TDBGridKeyOptions keyOptions_ = 0;
  bool readOnly_ = false;
  int fixedCols_ = 0;
  TStringList selected_;
  bool titleButtons_ = false;
  TCustomImageList* titleImages_ = nullptr;
  TColor titleColor_ = clBtnFace;
  TFont titleFont_;
  TAlignment titleAlignment_ = TAlignment::taLeftJustify;
  int titleLines_ = 1;
  int indicatorWidth_ = 11;
  TGridIndicatorButton* indicatorButton_ = nullptr;

  int selectedIndex_ = 0;
  bool editorMode_ = false;  // the grid's own editor holds the current cell
  bool editModified_ = false;
  std::string editText_;  // with the literals and blanks of the field's edit mask
  int editCaret_ = 0;     // where typing goes on in a masked cell
  core::Weak<TWinControl> activeEditor_;
};

// A button in the grid's top-left corner (over the indicator titles); the window handles
// its click.
class TGridIndicatorButton : public TSpeedButton {
  ORM_CLASS_NO_PROPERTIES(TGridIndicatorButton, TSpeedButton)
 public:
  explicit TGridIndicatorButton(TComponent* owner);
};

}  // namespace vcl
