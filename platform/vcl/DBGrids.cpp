/*
 * Shows a window of a dataset's records as a grid of columns. A data link keeps as many records
 * buffered as fit the grid's height and reports changes, which rebuild the columns, end cell
 * editing or redraw cells. Grid coordinates include the title row and the indicator column, while
 * column indexes and link rows start at the first data cell, so methods convert between the two.
 * CellView works out what a cell shows, letting event handlers adjust it, and Paint draws the
 * result. Changes to height, fonts or titles must go through UpdateBufferCount so that the link's
 * window matches the display.
 */
#include "platform/vcl/DBGrids.h"

#include <algorithm>

#include "platform/core/Strings.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Forms.h"

namespace vcl {

namespace {

// The names carry no values, so their order alone ties each one to an option; a new option needs
// its name at the matching position, here and in the key option names below.
const std::vector<std::string> kOptionNames = {
    "dgEditing",      "dgTitles",  "dgIndicator", "dgColumnResize",        "dgColLines",
    "dgRowLines",     "dgTabs",    "dgRowSelect", "dgAlwaysShowSelection", "dgConfirmDelete",
    "dgCancelOnExit", "dgWordWrap"};
const std::vector<std::string> kKeyOptionNames = {"dgEnterToTab", "dgAllowDelete", "dgAllowInsert"};

// Left out, and so off until set, are dgRowSelect, dgAlwaysShowSelection and dgWordWrap.
constexpr TDBGridOptions kDefaultOptions =
    GridOption(TDBGridOption::dgEditing) | GridOption(TDBGridOption::dgTitles) |
    GridOption(TDBGridOption::dgIndicator) | GridOption(TDBGridOption::dgColumnResize) |
    GridOption(TDBGridOption::dgColLines) | GridOption(TDBGridOption::dgRowLines) |
    GridOption(TDBGridOption::dgTabs) | GridOption(TDBGridOption::dgConfirmDelete) |
    GridOption(TDBGridOption::dgCancelOnExit);

// Makes the data link read one row of its window while it lives, then the current row again.
class RowReader {
 public:
  // Fields read through the link give the values of the chosen row while this object lives. Keep
  // its scope short, and do not move the dataset inside it.
  RowReader(db::TDataLink& link, int row) : link_(link) { link_.SetActiveRecord(row); }
  ~RowReader() { link_.SetActiveRecord(link_.ActiveRecord()); }
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

 private:
  db::TDataLink& link_;
};

}  // namespace

// Tells the grid what happens in its dataset.
class TwwDBGrid::Link : public db::TDataLink {
 public:
  explicit Link(TwwDBGrid& grid) : grid_(grid) {}

 protected:
  // Each notice is passed to a grid method. Scrolling ignores its distance and is handled like any
  // other change of rows, and a change of edit state redraws the active row because its indicator
  // mark depends on that state.
  void ActiveChanged() override { grid_.LinkActiveChanged(); }
  void DataSetChanged() override { grid_.LinkRowsChanged(); }
  void DataSetScrolled(int) override { grid_.LinkRowsChanged(); }
  void EditingChanged() override { grid_.TellRow(ActiveRecord()); }
  void RecordChanged(db::TField* field) override { grid_.LinkRecordChanged(field); }
  void LayoutChanged() override { grid_.LinkLayoutChanged(); }
  void UpdateData() override { grid_.LinkUpdateData(); }
  void FocusControl(db::TField* field, bool& handled) override {
    grid_.LinkFocusControl(field, handled);
  }

 private:
  TwwDBGrid& grid_;
};

ORM_PROPERTIES(TwwDBGrid, TCustomGrid) {
  p.Object("DataSource", &TwwDBGrid::DataSource, &TwwDBGrid::SetDataSource);
  p.SetOf("Options", kOptionNames, &TwwDBGrid::Options, &TwwDBGrid::SetOptions)
      .Type("TwwDBGridOptions");
  p.SetOf("KeyOptions", kKeyOptionNames, &TwwDBGrid::KeyOptions, &TwwDBGrid::SetKeyOptions)
      .Type("TwwDBGridKeyOptions");
  p.Boolean("ReadOnly", &TwwDBGrid::ReadOnly, &TwwDBGrid::SetReadOnly);
  p.Integer("FixedCols", &TwwDBGrid::FixedCols, &TwwDBGrid::SetFixedCols);
  // Selected and TitleFont have no setter: they are changed in place, and the owner hooks set in
  // the constructor make the grid react.
  p.Object("Selected", [](TwwDBGrid& g) { return &g.Selected(); });
  p.Boolean("TitleButtons", &TwwDBGrid::TitleButtons, &TwwDBGrid::SetTitleButtons);
  p.Object("TitleImageList", &TwwDBGrid::TitleImageList, &TwwDBGrid::SetTitleImageList);
  p.Integer("TitleColor", &TwwDBGrid::TitleColor, &TwwDBGrid::SetTitleColor).Type("TColor");
  p.Object("TitleFont", [](TwwDBGrid& g) { return &g.TitleFont(); });
  p.Enumeration<TAlignment>("TitleAlignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                            &TwwDBGrid::TitleAlignment, &TwwDBGrid::SetTitleAlignment)
      .Type("TAlignment");
  p.Integer("TitleLines", &TwwDBGrid::TitleLines, &TwwDBGrid::SetTitleLines);
  p.EventProperty("OnCalcCellColors", &TwwDBGrid::OnCalcCellColors);
  p.EventProperty("OnCalcTitleAttributes", &TwwDBGrid::OnCalcTitleAttributes);
  p.EventProperty("OnCalcTitleImage", &TwwDBGrid::OnCalcTitleImage);
  p.EventProperty("OnTitleButtonClick", &TwwDBGrid::OnTitleButtonClick);
  p.EventProperty("OnColEnter", &TwwDBGrid::OnColEnter);
  p.EventProperty("OnColExit", &TwwDBGrid::OnColExit);
}

TwwDBGrid::TwwDBGrid(TComponent* owner)
    : TCustomGrid(owner), link_(std::make_unique<Link>(*this)), options_(kDefaultOptions) {
  // The hooks replace setters for objects that callers change directly. A new title font only
  // redraws the grid, while a change to the Selected list rebuilds the columns.
  titleFont_.SetOwnerHook([this] { GridChanged(); });
  selected_.SetOwnerHook([this](const TStringsChange&) { LinkLayoutChanged(); });
  UpdateBufferCount();
}

// Defined here because the unique_ptr to Link needs the complete class in order to delete it.
TwwDBGrid::~TwwDBGrid() = default;

db::TDataLink& TwwDBGrid::GridLink() const { return *link_; }

void TwwDBGrid::BeforeDestruction() {
  // Detaching now, while the grid is still whole, keeps the data source from calling into a grid
  // that is already partly destroyed.
  link_->SetDataSource(nullptr);
  TCustomGrid::BeforeDestruction();
}

db::TDataSource* TwwDBGrid::DataSource() const { return link_->DataSource(); }

void TwwDBGrid::SetDataSource(db::TDataSource* source) { link_->SetDataSource(source); }

// Null also when a dataset is attached but the link is not active, so one null test covers both
// cases for the callers.
db::TDataSet* TwwDBGrid::DataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

void TwwDBGrid::SetOptions(TDBGridOptions options) {
  if (options_ == options) return;
  options_ = options;
  // Switching to row selection or turning editing off discards the text being typed rather than
  // storing it.
  if (HasOption(TDBGridOption::dgRowSelect) || !HasOption(TDBGridOption::dgEditing))
    CancelCellEdit();
  // The title row takes height from the data rows, so switching titles changes how many records
  // fit.
  UpdateBufferCount();
  GridChanged();
}

void TwwDBGrid::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  if (readOnly_) CancelCellEdit();
  GridChanged();
}

void TwwDBGrid::SetFixedCols(int count) {
  fixedCols_ = std::max(0, count);
  // The selection may not rest on a fixed column. It is moved here directly, without the OnColExit
  // and OnColEnter events that SetSelectedIndex fires.
  if (selectedIndex_ < fixedCols_) selectedIndex_ = FirstSelectableColumn();
  GridChanged();
}

void TwwDBGrid::SetTitleButtons(bool value) {
  if (titleButtons_ == value) return;
  titleButtons_ = value;
  GridChanged();
}

void TwwDBGrid::SetTitleImageList(TCustomImageList* images) {
  if (titleImages_ == images) return;
  // The notification on the old list is removed before the new one is registered, so that
  // Notification hears of the list in use and can clear the pointer when it is destroyed.
  if (titleImages_) RemoveFreeNotification(titleImages_);
  titleImages_ = images;
  if (titleImages_) FreeNotification(titleImages_);
  GridChanged();
}

void TwwDBGrid::SetTitleColor(TColor color) {
  if (titleColor_ == color) return;
  titleColor_ = color;
  GridChanged();
}

void TwwDBGrid::SetTitleAlignment(TAlignment value) {
  if (titleAlignment_ == value) return;
  titleAlignment_ = value;
  GridChanged();
}

void TwwDBGrid::SetTitleLines(int lines) {
  // At least one line, so the title row cannot collapse to nothing while titles are on.
  titleLines_ = std::max(1, lines);
  UpdateBufferCount();
  GridChanged();
}

void TwwDBGrid::Notification(TComponent* component, Operation operation) {
  TCustomGrid::Notification(component, operation);
  if (operation != Operation::Remove) return;
  if (component == titleImages_) titleImages_ = nullptr;
  // A destroyed in-cell control may be named by several columns, so the loop goes through all of
  // them. The column itself stays and is edited in the grid afterwards.
  for (TGridColumn& column : columns_)
    if (column.editor == component) column.editor = nullptr;
}

// --- telling the widget set ---

void TwwDBGrid::TellRow(int row) {
  if (!IsAlive()) return;
  // The row counts from the first record on display; with titles on, link row 0 is grid row 1. The
  // whole row is sent, including the indicator cell.
  int gridRow = FixedRowCount() + row;
  Tell([this, gridRow](TWidgetSet& ws) {
    for (int col = 0; col < ColCount(); ++col) ws.SetCell(*this, col, gridRow);
  });
}

// --- columns ---

int TwwDBGrid::DefaultColumnWidth(int displayWidth, const std::string& title) const {
  const TTextMetrics& metrics = CurrentTextMetrics();
  // Room for displayWidth digits plus 4 pixels of margin: 10 characters at 7 pixels give 74. With
  // titles on, a longer title widens the column.
  int width = displayWidth * metrics.TextWidth(Font(), "0") + 4;
  if (HasOption(TDBGridOption::dgTitles))
    width = std::max(width, metrics.TextWidth(titleFont_, title) + 4);
  return width;
}

// Columns from the Selected list, else from the visible fields in field order. A column that
// shows the same field at the same display width as before keeps its pixel width.
void TwwDBGrid::BuildColumns() {
  std::vector<TGridColumn> previous;
  // The old columns are taken out first, so a closed dataset leaves the grid without any. Their
  // pixel widths are then lost and are worked out afresh when it opens again.
  previous.swap(columns_);
  db::TDataSet* dataSet = DataSet();
  if (!dataSet) return;
  auto add = [&](db::TField* field, int displayWidth, std::string title) {
    // A name that the dataset lacks, or a field that is not visible, yields no column even when
    // the Selected list names it.
    if (!field || !field->Visible()) return;
    TGridColumn column;
    column.fieldName = field->FieldName();
    column.field = field;
    column.title = title.empty() ? field->DisplayLabel() : std::move(title);
    column.displayWidth = displayWidth > 0 ? displayWidth : field->DisplayWidth();
    column.width = DefaultColumnWidth(column.displayWidth, column.title);
    for (const TGridColumn& old : previous)
      if (old.fieldName == column.fieldName && old.displayWidth == column.displayWidth)
        column.width = old.width;
    columns_.push_back(std::move(column));
  };
  if (selected_.Count() > 0) {
    for (int i = 0; i < selected_.Count(); ++i) {
      // A line is the field name, display width and title separated by tabs. A missing or
      // unreadable width becomes 0, and so the field's display width; a missing or empty title
      // becomes the field's display label.
      std::vector<std::string> parts = core::SplitString(selected_[i], '\t');
      if (parts.empty()) continue;
      int width = parts.size() > 1 ? core::StrToIntDef(parts[1], 0) : 0;
      add(dataSet->FindField(core::Trim(parts[0])), width, parts.size() > 2 ? parts[2] : "");
    }
  } else {
    for (db::TField* field : dataSet->FieldList()) add(field, 0, "");
  }
  // Runs after the list is complete, since it stores its results in the columns themselves.
  ResolveEditors(*dataSet);
}

// Binds the in-cell controls named by the dataset's control-type list to their columns.
void TwwDBGrid::ResolveEditors(db::TDataSet& dataSet) {
  for (TGridColumn& column : columns_) {
    std::string type, parameters;
    if (!GetFieldControlType(&dataSet, column.fieldName, type, parameters)) continue;
    if (core::SameText(type, kCheckBoxControl)) {
      // The parameters hold the checked and then the unchecked value: "Y;N" shows a tick for "Y"
      // and stores "N" when it is cleared. A missing part becomes an empty text.
      std::vector<std::string> values = core::SplitString(parameters, ';');
      column.checkBox = true;
      column.checkedValue = values.size() > 0 ? values[0] : "";
      column.uncheckedValue = values.size() > 1 ? values[1] : "";
      continue;
    }
    if (!core::SameText(type, kCustomEditControl)) continue;
    // The parameters name a component, looked up in the grid's owner or, without one, in its form.
    // A name that is not found, is no window control or is the grid itself leaves the column with
    // the grid's own editor.
    TComponent* root = Owner() ? Owner() : GetParentForm(this);
    auto* editor = root ? dynamic_cast<TWinControl*>(root->FindComponent(parameters)) : nullptr;
    if (!editor || editor == this) continue;
    column.editor = editor;
    // Needed so that Notification clears column.editor when the control is destroyed before the
    // grid.
    FreeNotification(editor);
    if (auto* aware = dynamic_cast<TDataAware*>(editor)) {
      // The control is bound to the same data source and field as the column, so it reads and
      // writes the current record by itself.
      aware->SetDataSource(DataSource());
      aware->SetDataField(column.fieldName);
      aware->SetInGrid(true);
    }
    // The control in use stays visible when the columns are rebuilt in the middle of an edit.
    if (editor != ActiveEditor()) editor->SetVisible(false);
  }
}

int TwwDBGrid::ColumnIndexOf(std::string_view fieldName) const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (core::SameText(columns_[static_cast<size_t>(i)].fieldName, fieldName)) return i;
  return -1;
}

int TwwDBGrid::ColumnIndexOfName(std::string_view fieldName) const {
  int index = ColumnIndexOf(fieldName);
  // Returns a grid column, not an index into columns_: with the indicator on, the column at index
  // 2 is grid column 3. A name that is not shown gives -1.
  return index < 0 ? -1 : IndicatorCols() + index;
}

TControl* TwwDBGrid::IndicatorButton() const { return indicatorButton_; }

bool TwwDBGrid::ColumnReadOnly(int index) const {
  // An index outside the columns counts as read-only, which makes this usable as a range check by
  // CanEditCell.
  if (index < 0 || index >= ColumnCount()) return true;
  const TGridColumn& column = columns_[static_cast<size_t>(index)];
  return readOnly_ || !column.field || !column.field->CanModify();
}

int TwwDBGrid::FirstSelectableColumn() const {
  // With 5 fixed columns but only 3 in all, the last one, index 2, is used so that there is still
  // a selection. The inner max keeps the upper bound from falling below 0 when there are no
  // columns.
  return std::clamp(fixedCols_, 0, std::max(0, ColumnCount() - 1));
}

// --- geometry ---

int TwwDBGrid::IndicatorWidth() const {
  if (!HasOption(TDBGridOption::dgIndicator)) return 0;
  // The indicator column is widened to fit a button placed in it.
  return std::max(indicatorWidth_, indicatorButton_ ? indicatorButton_->Width() : 0);
}

int TwwDBGrid::ColCount() const { return IndicatorCols() + ColumnCount(); }

// Counts the records in the link's window, not those of the whole dataset.
int TwwDBGrid::RowCount() const { return FixedRowCount() + link_->RecordCount(); }

int TwwDBGrid::FixedColCount() const {
  return IndicatorCols() + std::min(fixedCols_, ColumnCount());
}

int TwwDBGrid::FixedRowCount() const { return HasOption(TDBGridOption::dgTitles) ? 1 : 0; }

int TwwDBGrid::ColWidth(int col) const {
  bool indicator = HasOption(TDBGridOption::dgIndicator);
  if (indicator && col == 0) return IndicatorWidth();
  // Takes off the indicator, so grid column 3 becomes index 2. Columns outside the range are 0
  // wide, which lets CellRect add up widths without checks.
  int index = col - (indicator ? 1 : 0);
  return index >= 0 && index < ColumnCount() ? columns_[static_cast<size_t>(index)].width : 0;
}

void TwwDBGrid::SetColWidth(int col, int width) {
  width = std::max(0, width);
  bool indicator = HasOption(TDBGridOption::dgIndicator);
  if (indicator && col == 0) {
    indicatorWidth_ = width;
  } else {
    int index = col - (indicator ? 1 : 0);
    if (index < 0 || index >= ColumnCount()) return;
    columns_[static_cast<size_t>(index)].width = width;
  }
  GridChanged();
}

int TwwDBGrid::RowHeight() const { return CurrentTextMetrics().TextHeight(Font()) + 4; }

int TwwDBGrid::TitleHeight() const {
  if (!HasOption(TDBGridOption::dgTitles)) return 0;
  return titleLines_ * (CurrentTextMetrics().TextHeight(titleFont_) + 4);
}

int TwwDBGrid::VisibleRowCount() const {
  // At least 1 even when the grid is lower than its title, so the link still has a record to show
  // and paging still moves.
  return std::max(1, (ClientHeight() - TitleHeight()) / std::max(1, RowHeight()));
}

int TwwDBGrid::Col() const { return IndicatorCols() + selectedIndex_; }

int TwwDBGrid::Row() const { return FixedRowCount() + link_->ActiveRecord(); }

TRect TwwDBGrid::CellRect(int col, int row) const {
  int line = HasOption(TDBGridOption::dgColLines) ? 1 : 0;
  int left = 0;
  // Each column to the left adds its width and its line: after an indicator of 13 and a column of
  // 74 with lines on, column 2 starts at 13 + 1 + 74 + 1 = 89.
  for (int c = 0; c < col; ++c) left += ColWidth(c) + line;
  int top = 0, height = TitleHeight();
  if (row >= FixedRowCount()) {
    int rowLine = HasOption(TDBGridOption::dgRowLines) ? 1 : 0;
    // With a title and rows of 17 pixels each and row lines on, grid row 3 is the third data row
    // and starts at 17 + 2 * 18 = 53.
    top = TitleHeight() + (row - FixedRowCount()) * (RowHeight() + rowLine);
    height = RowHeight();
  }
  return Bounds(left, top, ColWidth(col), height);
}

void TwwDBGrid::UpdateBufferCount() { link_->SetBufferCount(VisibleRowCount()); }

void TwwDBGrid::BoundsChanged(bool sized, bool moved) {
  TCustomGrid::BoundsChanged(sized, moved);
  // Only a new size changes how many records fit; moving the grid does not.
  if (!sized) return;
  UpdateBufferCount();
  GridChanged();
}

void TwwDBGrid::FontChanged() {
  TCustomGrid::FontChanged();
  // The row height follows from the font, so the number of records on display changes with it.
  UpdateBufferCount();
  GridChanged();
}

// --- the indicator button ---

TGridIndicatorButton::TGridIndicatorButton(TComponent* owner) : TSpeedButton(owner) {
  // The starting size; its width also sets the least width of the indicator column through
  // IndicatorWidth.
  SetBounds(0, 0, 13, 22);
}

void TwwDBGrid::ControlInserted(TControl* control) {
  // The button is recognised by its class when it is placed on the grid, and forgotten again in
  // ControlRemoved so that no stale pointer is left.
  if (auto* button = dynamic_cast<TGridIndicatorButton*>(control)) {
    indicatorButton_ = button;
    PlaceIndicatorButton();
  }
}

void TwwDBGrid::ControlRemoved(TControl* control) {
  if (control == indicatorButton_) indicatorButton_ = nullptr;
}

void TwwDBGrid::PlaceIndicatorButton() {
  if (indicatorButton_)
    indicatorButton_->SetBounds(0, 0, indicatorButton_->Width(), indicatorButton_->Height());
}

void TwwDBGrid::Loaded() {
  TCustomGrid::Loaded();
  // The design may have given the button another position, so it is put back into the corner once
  // all properties are read.
  PlaceIndicatorButton();
  GridChanged();
}

// --- the data link ---

void TwwDBGrid::LinkActiveChanged() {
  if (!IsAlive()) return;
  // Opening or closing replaces the records, so the edit state is dropped without writing
  // anything, and the selection starts again at the first column that is not fixed.
  HideEditor();
  editorMode_ = editModified_ = false;
  BuildColumns();
  selectedIndex_ = FirstSelectableColumn();
  UpdateBufferCount();
  GridChanged();
}

void TwwDBGrid::LinkLayoutChanged() {
  if (!IsAlive()) return;
  // The selection follows the field's name, since the rebuild may move or remove its column. If
  // the column is gone, or is fixed now, the first selectable column takes over; -1 falls into
  // this case as well, because fixedCols_ is never negative.
  std::string selected = SelectedField() ? SelectedField()->FieldName() : "";
  BuildColumns();
  int index = ColumnIndexOf(selected);
  selectedIndex_ = index >= fixedCols_ ? index : FirstSelectableColumn();
  GridChanged();
}

// The rows or the cursor moved: editing of the old current cell is over (its input went to
// the field when the dataset left the record).
void TwwDBGrid::LinkRowsChanged() {
  if (!IsAlive()) return;
  HideEditor();
  editorMode_ = editModified_ = false;
  GridChanged();
}

void TwwDBGrid::LinkRecordChanged(db::TField* field) {
  if (!IsAlive()) return;
  int index = field ? ColumnIndexOf(field->FieldName()) : -1;
  // Without a field, or for one that has no column, the active row is redrawn as a whole.
  if (!field || index < 0) {
    TellRow(link_->ActiveRecord());
    return;
  }
  int col = IndicatorCols() + index;
  Tell([this, col](TWidgetSet& ws) { ws.SetCell(*this, col, Row()); });
}

void TwwDBGrid::LinkUpdateData() {
  // Called when the dataset wants pending input, for example before a post. The editor stays open.
  // The flag is cleared only after SetText, so if the mask or the field refuses the text, it still
  // counts as not stored.
  if (!editorMode_ || !editModified_) return;
  if (db::TField* field = SelectedField()) field->SetText(CellTextToStore());
  editModified_ = false;
}

void TwwDBGrid::LinkFocusControl(db::TField* field, bool& handled) {
  int index = field ? ColumnIndexOf(field->FieldName()) : -1;
  // A field without a column gives -1, which is below fixedCols_ as well. In these cases handled
  // is left as it was.
  if (index < fixedCols_ || !CanFocus()) return;
  SetSelectedIndex(index);
  SetFocus();
  handled = true;
}

// --- the selected column ---

db::TField* TwwDBGrid::SelectedField() const {
  return selectedIndex_ >= 0 && selectedIndex_ < ColumnCount()
             ? columns_[static_cast<size_t>(selectedIndex_)].field
             : nullptr;
}

void TwwDBGrid::SetSelectedField(db::TField* field) {
  int index = field ? ColumnIndexOf(field->FieldName()) : -1;
  // A null field or one without a column leaves the selection unchanged.
  if (index >= 0) SetSelectedIndex(index);
}

void TwwDBGrid::SetSelectedIndex(int index) {
  if (ColumnCount() == 0) return;
  index = std::clamp(index, FirstSelectableColumn(), ColumnCount() - 1);
  if (index == selectedIndex_) return;
  // The cell is stored while the old column is still selected, because CommitCell writes to
  // SelectedField(). If it throws, neither the selection nor the events go ahead.
  CommitCell();
  core::Weak<TwwDBGrid> self(this);
  FireEvent(*this, "OnColExit", OnColExit, this);
  // The OnColExit handler may destroy the grid, so no member is touched before this test.
  if (!self) return;
  selectedIndex_ = index;
  GridChanged();
  FireEvent(*this, "OnColEnter", OnColEnter, this);
}

// --- what cells show ---

int TwwDBGrid::RecordNumberOfRow(int row) const {
  db::TDataSet* dataSet = DataSet();
  if (!dataSet) return 0;
  int cursor = dataSet->RecNo() - 1;
  // With RecNo 5 and the active record at row 2, the cursor is 4, so row 0 has index 4 - 2 + 0 = 2
  // and record number 3.
  int index = cursor - link_->ActiveRecord() + row;
  if (dataSet->State() == db::TDataSetState::Insert) {
    if (index == cursor) return -1;  // the new row has no number yet
    // The new row pushes the following ones down by one without being counted: with the cursor at
    // 4, the row below it has index 5 and is still record 5. Rows above are numbered as usual.
    if (index > cursor) return index;
  }
  return index + 1;
}

TGridCellView TwwDBGrid::CellView(int col, int row) {
  bool indicator = HasOption(TDBGridOption::dgIndicator);
  int index = col - (indicator ? 1 : 0);
  // Titles are tested first, so the corner above the indicator is a title cell with index -1,
  // which gets no text and fires no events.
  if (row < FixedRowCount()) return TitleCellView(index);
  if (indicator && col == 0) return IndicatorCellView(row - FixedRowCount());
  return DataCellView(index, row - FixedRowCount());
}

TGridCellView TwwDBGrid::TitleCellView(int index) {
  TGridCellView view;
  view.state = gdFixed;
  TFont font;
  // The handlers get local copies of the font and brush, so what they change applies to this one
  // title and not to the grid.
  font.Assign(titleFont_);
  TBrush brush;
  brush.SetColor(titleColor_);
  TAlignment alignment = titleAlignment_;
  if (index >= 0 && index < ColumnCount()) {
    const TGridColumn column = columns_[static_cast<size_t>(index)];  // handlers may relayout
    view.text = column.title;
    FireEvent(*this, "OnCalcTitleAttributes", OnCalcTitleAttributes, this, column.fieldName, font,
              brush, alignment);
    TTitleImageAttributes image;
    FireEvent(*this, "OnCalcTitleImage", OnCalcTitleImage, this, column.field, image);
    // An index outside the image list is ignored, and so is any index when no list is set.
    if (titleImages_ && image.ImageIndex >= 0 && image.ImageIndex < titleImages_->Count())
      view.imageIndex = image.ImageIndex;
  }
  view.color = brush.Color();
  view.fontColor = font.Color();
  view.bold = font.Bold();
  view.alignment = alignment;
  return view;
}

TGridCellView TwwDBGrid::IndicatorCellView(int row) const {
  TGridCellView view;
  view.state = gdFixed;
  view.color = titleColor_;
  view.fontColor = titleFont_.Color();
  db::TDataSet* dataSet = DataSet();
  // Only the active row carries a mark; the other rows keep the plain title colours.
  if (!dataSet || row != link_->ActiveRecord()) return view;
  switch (dataSet->State()) {
    case db::TDataSetState::Edit:
      view.indicator = TIndicatorMark::Editing;
      view.text = "I";
      break;
    case db::TDataSetState::Insert:
      view.indicator = TIndicatorMark::Inserting;
      view.text = "*";
      break;
    default:
      view.indicator = TIndicatorMark::Current;
      // The texts stand in for the mark when Paint finds that DrawIndicatorCell did not draw it.
      view.text = "\u25BA";
      break;
  }
  return view;
}

TGridCellView TwwDBGrid::DataCellView(int index, int row) {
  TGridCellView view;
  if (index < 0 || index >= ColumnCount() || row < 0 || row >= link_->RecordCount()) return view;
  const TGridColumn column = columns_[static_cast<size_t>(index)];  // handlers may relayout
  bool current = row == link_->ActiveRecord();
  bool selected = current && (index == selectedIndex_ || HasOption(TDBGridOption::dgRowSelect));
  bool fixed = index < fixedCols_;
  bool focused = HasFocus();
  if (fixed) view.state |= gdFixed;
  if (selected) view.state |= gdSelected;
  if (selected && focused) view.state |= gdFocused;
  // A cell being edited is not highlighted, so the text that is typed shows in normal colours.
  // Fixed cells are not highlighted either.
  bool editingHere = current && index == selectedIndex_ && EditorMode();
  view.highlight = selected && !fixed && !editingHere &&
                   (focused || HasOption(TDBGridOption::dgAlwaysShowSelection));

  // editorMode_ stands for the grid's own editor, whose text is not in the field yet. While an
  // in-cell control is active, the cell still shows the field's value underneath it.
  if (editingHere && editorMode_) {
    view.text = editText_;
  } else if (column.field) {
    RowReader reader(*link_, row);
    std::string value = column.field->Text();
    if (column.checkBox) {
      view.checkBox = true;
      view.checked = MatchesValueList(column.checkedValue, value);
    } else if (auto* aware = dynamic_cast<TDataAware*>(column.editor);
               !aware || !aware->DisplayForValue(value, view.text)) {
      // Reached when the column has no data-aware control or the control does not map this value;
      // otherwise DisplayForValue has already filled in the text, such as a combo box's display
      // part for a stored code.
      view.text = column.field->DisplayText();
    }
  }

  TFont font;
  font.Assign(Font());
  TBrush brush;
  brush.SetColor(fixed ? titleColor_ : Color());
  if (view.highlight) {
    brush.SetColor(clHighlight);
    font.SetColor(clHighlightText);
  }
  // Fired after the default and highlight colours are set, so the handler sees them and has the
  // last word on them.
  FireEvent(*this, "OnCalcCellColors", OnCalcCellColors, this, column.field, view.state,
            view.highlight, RecordNumberOfRow(row), font, brush);
  view.color = brush.Color();
  view.fontColor = font.Color();
  view.bold = font.Bold();
  // Set after the event, so numbers are aligned right whatever the handler does.
  if (column.field && db::IsNumericType(column.field->DataType()))
    view.alignment = TAlignment::taRightJustify;
  return view;
}

// --- painting ---

void TwwDBGrid::DrawCheckBoxCell(TCanvas& canvas, const TRect& rect, bool checked) {
  // At most 13 pixels, less in small cells: in a cell of 74 by 17 the size is min(13, 72, 15) = 13
  // and the box starts 30 pixels from the left and 2 from the top.
  int size = std::min({13, rect.Width() - 2, rect.Height() - 2});
  int left = rect.Left + (rect.Width() - size) / 2;
  int top = rect.Top + (rect.Height() - size) / 2;
  TRect box = Bounds(left, top, size, size);
  canvas.FrameRect(box);
  if (checked) {
    // The tick is two strokes meeting near the bottom: for a box of 13 they run from (2, 6) to (6,
    // 10) and on to (11, 2), counted from its corner.
    canvas.Line(box.Left + 2, box.Top + size / 2, box.Left + size / 2, box.Bottom - 3);
    canvas.Line(box.Left + size / 2, box.Bottom - 3, box.Right - 2, box.Top + 2);
  }
}

void TwwDBGrid::Paint() {
  TCanvas& canvas = Canvas();
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  for (int row = 0; row < RowCount(); ++row) {
    for (int col = 0; col < ColCount(); ++col) {
      TRect rect = CellRect(col, row);
      TGridCellView view = CellView(col, row);
      canvas.Brush().SetColor(view.color);
      canvas.FillRect(rect);
      if (view.checkBox) {
        DrawCheckBoxCell(canvas, rect, view.checked);
        continue;
      }
      // When the mark could not be drawn, the code goes on and writes the view's text in its
      // place.
      if (view.indicator != TIndicatorMark::None && DrawIndicatorCell(canvas, rect, view.indicator))
        continue;
      // The view carries only the colour and boldness of the font a handler was given, so the base
      // font is assigned first and these two are put on top.
      canvas.Font().Assign(row < FixedRowCount() ? titleFont_ : Font());
      canvas.Font().SetColor(view.fontColor);
      canvas.Font().SetBold(view.bold);
      int textWidth = canvas.TextWidth(view.text);
      int x = rect.Left + 2;
      if (view.alignment == TAlignment::taRightJustify) x = rect.Right - textWidth - 2;
      if (view.alignment == TAlignment::taCenter) x = rect.Left + (rect.Width() - textWidth) / 2;
      // The text starts 2 pixels in from the cell's edge, unless it is centred. A title image is
      // drawn after the text, at the right edge, and so covers a title that reaches that far.
      canvas.TextRect(rect, x, rect.Top + 2, view.text);
      if (view.imageIndex >= 0 && titleImages_)
        titleImages_->Draw(canvas, rect.Right - titleImages_->Width() - 2, rect.Top + 1,
                           view.imageIndex);
    }
  }
}

}  // namespace vcl
