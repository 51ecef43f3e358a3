/*
 * Keeps a dataset in memory: the rows live in a DataStore that several cursors can share, and each
 * cursor shows them through its own view, a vector of row ids narrowed by range and filter and
 * then sorted. Opening picks a source of rows, attaches to its level, compiles order, filter and
 * range, and builds the view. An edit works on a record of its own until a post commits it to the
 * level; the level's other cursors then mark their views stale and rebuild them at the next read.
 * ApplyUpdates sends the logged changes as one delta, merges what the server accepted and
 * reconciles the rest.
 */
#include "platform/db/ClientDataSet.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/core/Strings.h"
#include "platform/db/DataPacketXml.h"
#include "platform/db/DataSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FilterExpression.h"
#include "platform/db/Packet.h"
#include "platform/midas/AppServer.h"
#include "platform/midas/Connection.h"
#include "platform/midas/RemoteProvider.h"

namespace db {

using detail::kNoRecord;
using detail::kNoRow;
using detail::Level;
using detail::RowId;
using detail::RowState;

namespace {

// Adds the definitions in column order, which OpenNested relies on when it uses an index into
// FieldDefs as a column number. The size is passed on for text types and is 0 for others.
void FillDefs(TFieldDefs& defs, const std::vector<detail::ColumnDef>& columns) {
  for (const detail::ColumnDef& c : columns) {
    TFieldDef& def = defs.Add(c.name, c.type, IsTextType(c.type) ? c.size : 0,
                              (c.flags & detail::kColumnRequired) != 0);
    def.SetReadOnly((c.flags & detail::kColumnReadOnly) != 0);
    def.SetHidden((c.flags & detail::kColumnHidden) != 0);
    if (c.type == TFieldType::DataSet) FillDefs(def.ChildDefs(), c.nested);
  }
}

// The way back from FillDefs, flags and nested columns included, for a dataset that is created
// from its definitions.
std::vector<detail::ColumnDef> ColumnsOf(const TFieldDefs& defs) {
  std::vector<detail::ColumnDef> columns;
  for (int i = 0; i < defs.Count(); ++i) {
    const TFieldDef& def = defs.Items(i);
    detail::ColumnDef c{def.Name(), def.DataType(), def.Size(), 0, {}};
    if (def.Required()) c.flags |= detail::kColumnRequired;
    if (def.ReadOnly()) c.flags |= detail::kColumnReadOnly;
    if (def.Hidden()) c.flags |= detail::kColumnHidden;
    if (def.DataType() == TFieldType::DataSet) c.nested = ColumnsOf(def.ChildDefs());
    columns.push_back(std::move(c));
  }
  return columns;
}

// The columns of a dataset's persistent data fields, nested datasets' columns included.
std::vector<detail::ColumnDef> ColumnsOfFields(const TDataSet& data) {
  std::vector<detail::ColumnDef> columns;
  for (TField* field : data.FieldList()) {
    if (field->FieldKind() != TFieldKind::Data) continue;
    detail::ColumnDef c{field->FieldName(),
                        field->DataType(),
                        field->Size(),
                        field->Required() ? int(detail::kColumnRequired) : 0,
                        {}};
    // A nested dataset's own definitions come first; its fields are read, by the same rule one
    // level down, when it has none.
    if (auto* nestedField = dynamic_cast<TDataSetField*>(field))
      if (TDataSet* nested = nestedField->NestedDataSet())
        c.nested = nested->FieldDefs().Count() > 0 ? ColumnsOf(nested->FieldDefs())
                                                   : ColumnsOfFields(*nested);
    columns.push_back(std::move(c));
  }
  return columns;
}

// Position, name without case, and type must agree, nested columns included. Sizes and flags are
// not compared, so a text column that merely got longer still matches.
bool SameColumns(const std::vector<detail::ColumnDef>& a, const std::vector<detail::ColumnDef>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!core::SameText(a[i].name, b[i].name) || a[i].type != b[i].type ||
        !SameColumns(a[i].nested, b[i].nested))
      return false;
  return true;
}

template <class T>
int Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareText(std::string_view a, std::string_view b, bool caseInsensitive) {
  if (caseInsensitive) return core::CompareText(a, b);
  // Without caseInsensitive the order is by byte value, so "Z" comes before "a".
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Keeps a detail dataset on the rows of its master's record.
class TClientDataSet::MasterLink : public TDataLink {
 public:
  explicit MasterLink(TClientDataSet& owner) : owner_(owner) {}

 protected:
  void ActiveChanged() override { owner_.RangeChanged(); }
  void DataSetChanged() override { owner_.RangeChanged(); }
  void RecordChanged(TField* field) override {
    // No field means that the whole record may have changed. A single field matters only when
    // MasterFields names it, so edits to the master's other fields leave the detail rows alone.
    if (!field) {
      owner_.RangeChanged();
      return;
    }
    for (const std::string& name : SplitFieldNames(owner_.masterFields_))
      if (core::SameText(name, field->FieldName())) {
        owner_.RangeChanged();
        return;
      }
  }
  bool FollowsDisabledControls() const override { return true; }

 private:
  TClientDataSet& owner_;
};

// A failed row of an apply, with what the server said about it.
struct TClientDataSet::ReconcileItem {
  // A row id counts within one level, so the level has to travel with it; the failed rows of one
  // apply may belong to different levels.
  Level* level;
  RowId row;
  midas::PacketError error;
};

ORM_PROPERTIES(TClientDataSet, TDataSet) {
  p.String("ProviderName", &TClientDataSet::ProviderName, &TClientDataSet::SetProviderName);
  p.Integer("PacketRecords", &TClientDataSet::PacketRecords, &TClientDataSet::SetPacketRecords);
  p.Boolean("FetchOnDemand", &TClientDataSet::FetchOnDemand, &TClientDataSet::SetFetchOnDemand);
  p.String("IndexFieldNames", &TClientDataSet::IndexFieldNames,
           &TClientDataSet::SetIndexFieldNames);
  p.String("IndexName", &TClientDataSet::IndexName, &TClientDataSet::SetIndexName);
  p.String("MasterFields", &TClientDataSet::MasterFields, &TClientDataSet::SetMasterFields);
  p.Boolean("ReadOnly", &TClientDataSet::ReadOnly, &TClientDataSet::SetReadOnly);
  p.Object("RemoteServer", &TClientDataSet::RemoteServer, &TClientDataSet::SetRemoteServer);
  p.Object("MasterSource", &TClientDataSet::MasterSource, &TClientDataSet::SetMasterSource);
  p.Object("DataSetField", &TClientDataSet::DataSetField, &TClientDataSet::SetDataSetField);
  p.EventProperty("OnReconcileError", &TClientDataSet::OnReconcileError);
}

TClientDataSet::TClientDataSet(core::TComponent* owner) : TDataSet(owner) {}

TClientDataSet::~TClientDataSet() {
  // The link goes first, because its notifications call back into this object; after that the
  // level must forget the cursor, since a shared store can outlive it.
  masterLink_.reset();
  if (level_) level_->Detach(this);
}

// ---- Opening ----

void TClientDataSet::InternalOpen() {
  // The clone source and the prepared store are set just around one Open, so they go before the
  // standing settings. A dataset with a ProviderName that loads a file therefore shows the file's
  // rows and does not ask the provider.
  if (cloneSource_) {
    data_ = cloneSource_->data_;
    if (DataSetField()) {
      OpenNested();
    } else {
      level_ = data_->top.get();
      group_ = 0;
    }
  } else if (opening_) {
    data_ = std::move(opening_);
    level_ = data_->top.get();
    group_ = 0;
  } else if (DataSetField()) {
    OpenNested();
  } else if (!providerName_.empty()) {
    OpenFromProvider();
  } else {
    DatabaseError("Missing data provider or data packet");
  }
  level_->Attach(this);
  FieldDefs().Clear();
  FillDefs(FieldDefs(), level_->Columns());
  // The order of these steps matters: all three compilations look up columns in level_, and
  // RebuildView needs the sort keys, the filter and the range they leave behind.
  CompileOrder();
  CompileFilter();
  UpdateRange();
  RebuildView();
  cursor_ = view_.empty() ? -1 : 0;
}

// Shares the master's store and takes the child level that belongs to the field's column. The rows
// shown are the group of the master's current row; group 0 in a child level stands for a master
// row that has no group yet, or for no master row.
void TClientDataSet::OpenNested() {
  TClientDataSet* master = NestedMaster();
  if (!master) DatabaseError("A nested dataset needs a client dataset as its master");
  if (!master->Active()) DatabaseError("Cannot open a nested dataset while its master is closed");
  int column = master->FieldDefs().IndexOf(DataSetField()->FieldName());
  if (column < 0 || !master->level_->Child(size_t(column)))
    DatabaseError("Field '" + DataSetField()->FieldName() + "' is not a nested dataset");
  data_ = master->data_;
  level_ = master->level_->Child(size_t(column));
  masterRow_ = master->CurrentRow();
  group_ = masterRow_ == kNoRow ? 0 : level_->GroupOf(masterRow_);
}

midas::RemoteProvider TClientDataSet::Provider() {
  if (!remoteServer_) DatabaseError("Missing remote server for provider '" + providerName_ + "'");
  // Made anew for each request, so a change of RemoteServer takes effect with the next one.
  return midas::RemoteProvider(remoteServer_->AppServer(), providerName_);
}

void TClientDataSet::OpenFromProvider() {
  midas::RemoteProvider provider = Provider();
  int records = 0;
  core::Variant packet =
      provider.GetRecords(packetRecords_, midas::kGetMetadata | midas::kReset, records);
  midas::PacketParts parts = midas::SplitPacket(packet);
  if (parts.metadata.IsEmpty())
    DatabaseError("Invalid data packet: the first packet has no metadata");
  // The store is filled as a local and handed to data_ at the end, so a packet that cannot be read
  // leaves no half-filled store behind.
  auto store = std::make_shared<detail::DataStore>();
  store->top =
      std::make_unique<Level>(detail::ColumnsFromPacket(midas::ParseMetadata(parts.metadata)));
  int count = detail::AppendPacketRows(*store->top, 0, parts.rows);
  // A request for all rows (-1) leaves nothing to fetch, and a short answer marks the end: with
  // PacketRecords at 100, 40 rows finish the fetch, while exactly 100 leave it open and cost one
  // more request. With 0 it stays open, and FetchPacket does nothing until the count is changed.
  store->allFetched = packetRecords_ < 0 || (packetRecords_ > 0 && count < packetRecords_);
  data_ = std::move(store);
  level_ = data_->top.get();
  group_ = 0;
}

void TClientDataSet::InternalClose() {
  // An open edit is given back before the store is let go. An insert owns a pending row in the
  // level, which is discarded unless it is already gone; an edit owns just a duplicate record.
  // level_ points into data_, so everything that needs it comes before data_.reset().
  if (level_) {
    if (inserting_) {
      if (!EditRowLost()) level_->DiscardPending(editRow_);
    } else if (editRec_ != kNoRecord) {
      level_->Store().Release(editRec_);
    }
    level_->Detach(this);
  }
  editRec_ = kNoRecord;
  editRow_ = insertBefore_ = kNoRow;
  inserting_ = false;
  level_ = nullptr;
  data_.reset();
  view_.clear();
  viewStale_ = false;
  cursor_ = -1;
  group_ = 0;
  masterRow_ = kNoRow;
  sortKeys_.clear();
  filter_.reset();
  rangeActive_ = false;
}

void TClientDataSet::CloseForNewRows() {
  // Checked before Close, so a refused call leaves the nested dataset open as it was.
  if (DataSetField()) DatabaseError("A nested dataset takes its rows from its master");
  Close();
}

// The callers have closed the dataset already. When Open fails before InternalOpen takes the
// store, it is dropped here; otherwise a later, unrelated Open would show these rows.
void TClientDataSet::OpenWith(std::shared_ptr<detail::DataStore> store) {
  opening_ = std::move(store);
  try {
    Open();
  } catch (...) {
    opening_.reset();
    throw;
  }
}

void TClientDataSet::CreateDataSet() {
  // The columns are worked out before the close, so a dataset without any definitions is refused
  // while its present rows are still there.
  std::vector<detail::ColumnDef> columns =
      FieldDefs().Count() > 0 ? ColumnsOf(FieldDefs()) : ColumnsOfFields(*this);
  if (columns.empty()) DatabaseError("Cannot create a dataset without field definitions");
  CloseForNewRows();
  auto store = std::make_shared<detail::DataStore>();
  store->top = std::make_unique<Level>(std::move(columns));
  OpenWith(std::move(store));
}

// Opens a second cursor on the source's store: both see the same rows and the same change log, but
// each has its own view and position. Because the store is held by a shared pointer, the source
// may be closed afterwards.
void TClientDataSet::CloneCursor(TClientDataSet* source, bool reset, bool keepSettings) {
  if (!source || !source->Active()) DatabaseError("Cannot clone a closed dataset");
  if (source == this) return;
  RowId current = source->CurrentRow();
  Close();
  // With reset the order is dropped and filtering switched off, though the filter text stays.
  // Without it the source's order, index definitions and filter are copied, unless keepSettings
  // asks to keep this dataset's own.
  if (reset) {
    indexFieldNames_.clear();
    indexName_.clear();
    SetFiltered(false);
  } else if (!keepSettings) {
    indexFieldNames_ = source->indexFieldNames_;
    indexName_ = source->indexName_;
    indexDefs_.Clear();
    for (int i = 0; i < source->indexDefs_.Count(); ++i) {
      const TIndexDef& def = source->indexDefs_.Items(i);
      indexDefs_.Add(def.Name(), def.Fields(), def.Options()).SetDescFields(def.DescFields());
    }
    SetFilter(source->Filter());
    SetFiltered(source->Filtered());
  }
  // InternalOpen looks at this field to tell whether the clone opens on a nested level or on the
  // top one.
  SetDataSetField(source->DataSetField());
  cloneSource_ = source;
  try {
    Open();
  } catch (...) {
    cloneSource_ = nullptr;
    throw;
  }
  cloneSource_ = nullptr;
  // The source's row is looked up by id, as its position may differ in this view. When this
  // dataset's own filter hides it, the cursor stays on the first row.
  if (!reset && current != kNoRow) {
    auto it = std::find(view_.begin(), view_.end(), current);
    if (it != view_.end()) {
      cursor_ = static_cast<int>(it - view_.begin());
      Resync();
    }
  }
}

// A closed dataset gives Empty. A nested one gives the rows of its current master record only,
// since just group_ is packed. The metadata goes along because SetData refuses a packet without
// it.
core::Variant TClientDataSet::Data() const {
  if (!level_) return core::Variant();
  return midas::MakePacket(midas::BuildMetadata(detail::PacketFieldsOf(level_->Columns())),
                           detail::PacketRowsOf(*level_, group_));
}

// The dataset is closed before the packet is examined, so a refused packet leaves it closed.
void TClientDataSet::SetData(const core::Variant& packet) {
  CloseForNewRows();
  midas::PacketParts parts = midas::SplitPacket(packet);
  if (parts.metadata.IsEmpty()) DatabaseError("Invalid data packet: it has no metadata");
  auto store = std::make_shared<detail::DataStore>();
  store->top =
      std::make_unique<Level>(detail::ColumnsFromPacket(midas::ParseMetadata(parts.metadata)));
  detail::AppendPacketRows(*store->top, 0, parts.rows);
  OpenWith(std::move(store));
}

void TClientDataSet::LoadFromXml(std::string_view bytes) {
  CloseForNewRows();
  OpenWith(detail::ReadDataPacketXml(bytes));
}

void TClientDataSet::LoadFromFile(const std::string& path) {
  CloseForNewRows();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) DatabaseError("Cannot open file " + path);
  // Database errors are raised again with the path in front, so that the message tells which file
  // was bad; other exceptions pass unchanged. The file handle is closed on each way out by its
  // unique_ptr.
  try {
    OpenWith(detail::ReadDataPacketXmlFile(file.get()));
  } catch (const core::EDatabaseError& e) {
    DatabaseError(path + ": " + e.Message());
  }
}

// Does the checks that both ways of saving share. An open edit is settled before the level is
// handed out, so the writer does not meet a half-finished record.
const Level& TClientDataSet::LevelToSave() {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
  if (level_->Parent()) DatabaseError("A nested dataset is saved with its master");
  CheckBrowseMode();
  return *level_;
}

std::string TClientDataSet::SaveToXml() { return detail::WriteDataPacketXml(LevelToSave()); }

// Written to a temporary file first, so that a failed save leaves the old file whole.
void TClientDataSet::SaveToFile(const std::string& path) {
  const Level& level = LevelToSave();
  std::string temporary = path + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) DatabaseError("Cannot write file " + path);
  bool written;
  try {
    written = detail::WriteDataPacketXmlFile(level, out);
  } catch (...) {
    std::fclose(out);
    std::remove(temporary.c_str());
    throw;
  }
  // fclose writes out what is still buffered, so a full disk may show only in its result. It
  // stands first in the condition because it has to run even when the writer has already failed.
  if (std::fclose(out) != 0 || !written) {
    std::remove(temporary.c_str());
    DatabaseError("Cannot write file " + path);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    DatabaseError("Cannot write file " + path);
  }
}

// ---- Nesting ----

TClientDataSet* TClientDataSet::NestedMaster() const {
  // Null for a dataset that is not nested, and also when the field belongs to a dataset of another
  // class; callers have to tell the two apart by DataSetField.
  return DataSetField() ? dynamic_cast<TClientDataSet*>(DataSetField()->DataSet()) : nullptr;
}

TClientDataSet* TClientDataSet::TopMaster() {
  TClientDataSet* top = this;
  while (TClientDataSet* master = top->NestedMaster()) top = master;
  return top;
}

Level& TClientDataSet::TopLevel() const {
  // Climbs the levels of the store, whereas TopMaster climbs the datasets. level_ must be set, so
  // callers check for an open dataset first.
  Level* level = level_;
  while (level->Parent()) level = level->Parent();
  return *level;
}

// Gives a row id rather than a position, because ids stay the same when the view is sorted or
// filtered again. During an insert this is the pending row; with no row under the cursor it is
// kNoRow.
RowId TClientDataSet::CurrentRow() const {
  EnsureView();
  return cursor_ >= 0 && size_t(cursor_) < view_.size() ? view_[size_t(cursor_)] : kNoRow;
}

void TClientDataSet::MasterRecordChanged() {
  TClientDataSet* master = NestedMaster();
  if (!master || !level_) return;
  RowId row = master->CurrentRow();
  uint32_t group = row == kNoRow ? 0 : level_->GroupOf(row);
  // The group is compared as well as the row: the same master row goes from group 0 to a real
  // group when its first child is inserted, perhaps through another cursor.
  if (row == masterRow_ && group == group_ && !viewStale_) return;
  // The edit belongs to the old master's rows, so it is dropped before group_ moves on.
  DropEdit();
  masterRow_ = row;
  group_ = group;
  RebuildView();
  ResetCursor();
}

// Another cursor changed the level. The view is only marked here and rebuilt at the next read, so
// several changes in a row cost one rebuild if nothing reads in between. An edit survives unless
// its row went away.
void TClientDataSet::LevelChanged(Level*) {
  if (!Active()) return;
  viewStale_ = true;
  if ((State() == TDataSetState::Edit || State() == TDataSetState::Insert) && EditRowLost())
    DropEdit();
  Resync();
}

// Tells whether the row under edit vanished through another cursor. A row id holds for one
// generation of the level, so that is compared first, and the range test keeps Row from being
// asked for an id past the end. After that an insert must still be pending, and an edited row
// neither deleted nor discarded.
bool TClientDataSet::EditRowLost() const {
  if (editRow_ == kNoRow) return false;
  if (editGeneration_ != level_->Generation() || editRow_ >= level_->RowCount()) return true;
  RowState state = level_->Row(editRow_).state;
  return inserting_ ? state != RowState::Pending
                    : state == RowState::Deleted || state == RowState::Discarded;
}

// ---- The view ----

std::vector<std::string> TClientDataSet::OrderFieldNames() const {
  // IndexFieldNames goes before IndexName. A name without a definition gives an empty list here;
  // CompileOrder is the one that raises for it.
  if (!indexFieldNames_.empty()) return SplitFieldNames(indexFieldNames_);
  if (!indexName_.empty())
    if (const TIndexDef* def = indexDefs_.Find(indexName_)) return SplitFieldNames(def->Fields());
  return {};
}

// The keys are collected in a local and stored last, so an unknown or unsortable field leaves the
// previous sort keys in force. IndexFieldNames sorts ascending and with case; only a named index
// can ask for anything else.
void TClientDataSet::CompileOrder() {
  std::vector<SortKey> keys;
  std::vector<std::string> descending;
  bool allDescending = false, caseInsensitive = false;
  if (indexFieldNames_.empty() && !indexName_.empty()) {
    const TIndexDef* def = indexDefs_.Find(indexName_);
    if (!def) DatabaseError("Index '" + indexName_ + "' not found");
    descending = SplitFieldNames(def->DescFields());
    allDescending = def->Options() & ixDescending;
    caseInsensitive = def->Options() & ixCaseInsensitive;
  }
  for (const std::string& name : OrderFieldNames()) {
    int column = level_->FindColumn(name);
    if (column < 0) DatabaseError("Field '" + name + "' not found");
    if (!IsSortableType(level_->Columns()[size_t(column)].type))
      DatabaseError("Field '" + name + "' cannot be used in an index");
    // A key runs downwards when the whole index does or when DescFields names it: with fields A
    // and B and B in DescFields, A ascends and B descends within equal A.
    bool desc =
        allDescending || std::any_of(descending.begin(), descending.end(),
                                     [&](const std::string& d) { return core::SameText(d, name); });
    keys.push_back({size_t(column), desc, caseInsensitive});
  }
  sortKeys_ = std::move(keys);
}

void TClientDataSet::CompileFilter() {
  // Reset first, so a text that does not parse leaves no filter rather than the old one. A blank
  // text counts as no filter even when Filtered is on.
  filter_.reset();
  if (Filtered() && !core::Trim(Filter()).empty())
    filter_ = detail::FilterExpression::Parse(Filter(), *level_);
}

void TClientDataSet::UpdateRange() {
  // The range is off until every column and value is in place, so an error on the way cannot leave
  // a partial one active. Without an open master or without MasterFields it stays off and all rows
  // pass.
  rangeActive_ = false;
  rangeColumns_.clear();
  rangeValues_.clear();
  TDataSet* master = masterLink_ ? masterLink_->DataSet() : nullptr;
  std::vector<std::string> masterNames = SplitFieldNames(masterFields_);
  if (!master || !master->Active() || masterNames.empty() || !level_) return;
  std::vector<std::string> detailNames = OrderFieldNames();
  // Master and detail fields pair up by position. With MasterFields ID and an order on OrderID,
  // the detail's OrderID must equal the master's ID; when the order has fewer fields than
  // MasterFields, both sides use the master's names.
  if (detailNames.size() < masterNames.size()) detailNames = masterNames;
  for (size_t i = 0; i < masterNames.size(); ++i) {
    int column = level_->FindColumn(detailNames[i]);
    if (column < 0) DatabaseError("Field '" + detailNames[i] + "' not found");
    rangeColumns_.push_back(size_t(column));
    rangeValues_.push_back(master->FieldByName(masterNames[i])->AsVariant());
  }
  rangeActive_ = true;
}

bool TClientDataSet::Accepts(RowId row) const {
  // The row's current record is judged. An open edit works on a duplicate, so typing does not make
  // a row leave the view before it is posted.
  detail::RecId rec = level_->Row(row).current;
  if (rangeActive_)
    for (size_t i = 0; i < rangeColumns_.size(); ++i)
      if (!(detail::ValueOf(*level_, rec, rangeColumns_[i]) == rangeValues_[i])) return false;
  return !filter_ || filter_->Matches(*level_, rec);
}

// Compares the current records key by key, with the row id as the last word. No two different rows
// are therefore equal, which gives std::sort one possible result although it is not stable, and
// gives PlaceInView one possible place.
bool TClientDataSet::Before(RowId a, RowId b) const {
  const detail::RowStore& s = level_->Store();
  detail::RecId ra = level_->Row(a).current, rb = level_->Row(b).current;
  for (const SortKey& key : sortKeys_) {
    size_t c = key.column;
    bool nullA = s.IsNull(ra, c), nullB = s.IsNull(rb, c);
    int cmp;
    if (nullA || nullB) {
      // A null sorts before any value. The direction is applied to this result too, so under a
      // descending key the nulls come last.
      cmp = nullA == nullB ? 0 : (nullA ? -1 : 1);
    } else {
      switch (s.ColumnStorage(c)) {
        case detail::Storage::Int16:
          cmp = Compare(s.Get<int16_t>(ra, c), s.Get<int16_t>(rb, c));
          break;
        case detail::Storage::UInt16:
          cmp = Compare(s.Get<uint16_t>(ra, c), s.Get<uint16_t>(rb, c));
          break;
        case detail::Storage::Int32:
          cmp = Compare(s.Get<int32_t>(ra, c), s.Get<int32_t>(rb, c));
          break;
        case detail::Storage::Int64:
        case detail::Storage::Currency:
          cmp = Compare(s.Get<int64_t>(ra, c), s.Get<int64_t>(rb, c));
          break;
        case detail::Storage::Double:
          cmp = Compare(s.Get<double>(ra, c), s.Get<double>(rb, c));
          break;
        case detail::Storage::Bool: cmp = Compare(s.Get<bool>(ra, c), s.Get<bool>(rb, c)); break;
        case detail::Storage::Text:
          cmp = CompareText(s.GetText(ra, c), s.GetText(rb, c), key.caseInsensitive);
          break;
        // Any other storage has no order here and counts as equal, which leaves the decision to
        // the next key.
        default: cmp = 0;
      }
    }
    if (cmp != 0) return key.descending ? cmp > 0 : cmp < 0;
  }
  return a < b;  // equal keys keep the order rows arrived in
}

void TClientDataSet::RebuildView() {
  // Remembered by id, since the position says nothing once the rows are filtered and sorted anew.
  RowId current = kNoRow;
  if (cursor_ >= 0 && size_t(cursor_) < view_.size()) current = view_[size_t(cursor_)];
  view_.clear();
  const std::vector<RowId>& rows = level_->GroupAt(group_).rows;
  view_.reserve(rows.size() + 1);
  if (rangeActive_ || filter_) {
    for (RowId row : rows)
      if (Accepts(row)) view_.push_back(row);
  } else {
    view_.assign(rows.begin(), rows.end());
  }
  if (!sortKeys_.empty())
    std::sort(view_.begin(), view_.end(), [this](RowId a, RowId b) { return Before(a, b); });
  viewStale_ = false;
  // A pending row is not among the group's rows until CommitInsert, so it is put back by hand
  // where the cursor was. If the cursor stood at 7 and 3 rows are left, it goes to 3, behind them.
  if (inserting_ && editRow_ != kNoRow) {
    size_t at = std::min(size_t(std::max(cursor_, 0)), view_.size());
    view_.insert(view_.begin() + std::ptrdiff_t(at), editRow_);
    cursor_ = static_cast<int>(at);
    return;
  }
  if (current != kNoRow) {
    auto it = std::find(view_.begin(), view_.end(), current);
    if (it != view_.end()) {
      cursor_ = static_cast<int>(it - view_.begin());
      return;
    }
  }
  // The row has left the view, so the cursor keeps its position as far as it can: from 5 with 4
  // rows left it goes to 3, and with none left to -1.
  cursor_ = std::min(cursor_, static_cast<int>(view_.size()) - 1);
  if (cursor_ < 0 && !view_.empty()) cursor_ = 0;
}

void TClientDataSet::EnsureView() const {
  // Const readers call this before they touch view_. The cast is there because the view is a
  // cache: rebuilding it changes neither the rows nor the settings.
  if (viewStale_ && level_) const_cast<TClientDataSet*>(this)->RebuildView();
}

// After a post the row stands at the cursor: it stays there while the order and the filter
// allow, moves to where the order wants it, or leaves the view when it no longer passes the
// filter. The cursor stays on it while it is shown.
void TClientDataSet::PlaceInView(RowId row) {
  // cursor_ must point at the row, which InternalPost sees to beforehand.
  auto at = view_.begin() + cursor_;
  if (!Accepts(row)) {
    view_.erase(at);
    cursor_ = std::min(cursor_, static_cast<int>(view_.size()) - 1);
    return;
  }
  if (sortKeys_.empty()) return;
  // The other rows are still in order, so looking at both neighbours is enough to know that the
  // row may stay.
  bool afterPrevious = at == view_.begin() || Before(*(at - 1), row);
  bool beforeNext = at + 1 == view_.end() || Before(row, *(at + 1));
  if (afterPrevious && beforeNext) return;
  // Taken out before the search, because lower_bound needs a sorted range and this row would break
  // it. The cursor is computed before the insert, which invalidates the iterator.
  view_.erase(at);
  auto it = std::lower_bound(view_.begin(), view_.end(), row,
                             [this](RowId a, RowId b) { return Before(a, b); });
  cursor_ = static_cast<int>(it - view_.begin());
  view_.insert(it, row);
}

void TClientDataSet::ViewChanged() {
  CheckBrowseMode();
  CompileOrder();
  // The order's fields also name the detail side of the range, so a new order calls for a new
  // range.
  UpdateRange();
  RebuildView();
  Resync();
}

void TClientDataSet::RangeChanged() {
  if (!Active()) return;
  bool wasActive = rangeActive_;
  std::vector<core::Variant> before = rangeValues_;
  // The edit is finished under the old range, while its row still belongs to the rows shown.
  if (State() == TDataSetState::Edit || State() == TDataSetState::Insert) CheckBrowseMode();
  UpdateRange();
  // When the master moves to a record with the same key values, the same detail rows are due, so
  // the view and the cursor stay.
  if (wasActive == rangeActive_ && before == rangeValues_) return;
  RebuildView();
  ResetCursor();
}

void TClientDataSet::FilterChanged() {
  // The edit is settled first, as the new filter may hide its row. Unlike a change of order, a
  // change of filter moves to the first row.
  CheckBrowseMode();
  CompileFilter();
  RebuildView();
  First();
}

int TClientDataSet::ViewCount() const {
  EnsureView();
  return static_cast<int>(view_.size());
}

void TClientDataSet::SetCursorIndex(int index) { cursor_ = index; }

const detail::RowStore* TClientDataSet::Rows() const { return level_ ? &level_->Store() : nullptr; }

detail::RecId TClientDataSet::RecordAt(int index) const {
  EnsureView();
  if (index < 0 || size_t(index) >= view_.size()) return kNoRecord;
  return level_->Row(view_[size_t(index)]).current;
}

detail::RowStore* TClientDataSet::EditStore() { return &level_->Store(); }

TBookmark TClientDataSet::InternalBookmark(int index) const {
  EnsureView();
  // Holds the row id, so a bookmark stays good when the view is sorted again. The index must lie
  // within the view; it is not tested here.
  return TBookmark{view_[size_t(index)]};
}

int TClientDataSet::BookmarkIndex(const TBookmark& bookmark) const {
  EnsureView();
  auto it = std::find(view_.begin(), view_.end(), bookmark.row);
  // The row being edited or inserted counts as not found, as does a row that the filter or range
  // hides. The search runs through the whole view.
  return it == view_.end() || *it == editRow_ ? -1 : static_cast<int>(it - view_.begin());
}

void TClientDataSet::SetIndexFieldNames(const std::string& names) {
  // Setting the same names again is skipped, unless IndexName is also set and has to be cleared.
  if (names == indexFieldNames_ && (names.empty() || indexName_.empty())) return;
  // The two ways of ordering exclude each other: a non-empty value clears the other, while an
  // empty one leaves it standing.
  ChangeOrder(names, names.empty() ? indexName_ : std::string());
}

// Selecting a named index sorts again even when it is already selected: its definition
// may have changed.
void TClientDataSet::SetIndexName(const std::string& name) {
  ChangeOrder(name.empty() ? indexFieldNames_ : std::string(), name);
}

// An order that cannot be built is refused and the previous one stays.
void TClientDataSet::ChangeOrder(const std::string& fields, const std::string& name) {
  std::string previousFields = indexFieldNames_, previousName = indexName_;
  indexFieldNames_ = fields;
  indexName_ = name;
  // On a closed dataset the names are just stored; CompileOrder checks them at the next open.
  if (!Active()) return;
  try {
    ViewChanged();
  } catch (...) {
    indexFieldNames_ = previousFields;
    indexName_ = previousName;
    // The failure may have come from UpdateRange, after the new sort keys were stored, so
    // everything is compiled again from the old names.
    ViewChanged();
    throw;
  }
}

TDataSource* TClientDataSet::MasterSource() const {
  return masterLink_ ? masterLink_->DataSource() : nullptr;
}

void TClientDataSet::SetMasterSource(TDataSource* source) {
  if (source && source->DataSet() == this) DatabaseError("Circular datalinks are not allowed");
  // The link is made at the first use. From then on its notifications keep the range in step with
  // the master.
  if (!masterLink_) masterLink_ = std::make_unique<MasterLink>(*this);
  masterLink_->SetDataSource(source);
}

void TClientDataSet::SetMasterFields(const std::string& fields) {
  masterFields_ = fields;
  RangeChanged();
}

void TClientDataSet::SetReadOnly(bool value) { readOnly_ = value; }

bool TClientDataSet::CanModify() const { return Active() && !readOnly_; }

void TClientDataSet::SetRemoteServer(midas::TCustomRemoteServer* server) {
  // The notification moves along with the pointer, so that Notification can clear remoteServer_
  // when the server is destroyed before the dataset.
  if (remoteServer_) RemoveFreeNotification(remoteServer_);
  remoteServer_ = server;
  if (server) FreeNotification(server);
}

void TClientDataSet::SetProviderName(const std::string& name) {
  if (name == providerName_) return;
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset");
  providerName_ = name;
}

void TClientDataSet::SetPacketRecords(int count) {
  // -1 asks for all rows at once, 0 turns off later fetches, and a positive number is the size of
  // a packet.
  if (count < -1) DatabaseError("PacketRecords must be -1 or more");
  packetRecords_ = count;
}

void TClientDataSet::Notification(core::TComponent* component, Operation operation) {
  TDataSet::Notification(component, operation);
  if (operation == Operation::Remove && component == remoteServer_) remoteServer_ = nullptr;
}

size_t TClientDataSet::MemoryUsed() const {
  // Counts the whole store from its top level, nested rows included, so two cursors on one store
  // each report all of it and their sums overlap.
  return (level_ ? TopLevel().MemoryUsed() : 0) + view_.capacity() * sizeof(RowId);
}

// ---- Editing ----

void TClientDataSet::InternalInsert(bool append) {
  EnsureView();
  // A master row gets its group with its first child. Without a master row there is nothing the
  // child could belong to.
  if (level_->Parent() && group_ == 0) {
    if (masterRow_ == kNoRow)
      DatabaseError("Cannot insert a nested record while its master has none");
    group_ = level_->EnsureGroup(masterRow_);
  }
  editRec_ = level_->Store().Allocate();
  editRow_ = level_->AddPending(group_, editRec_);
  editGeneration_ = level_->Generation();
  inserting_ = true;
  size_t at;
  // The neighbour is kept by id, not by position: in a sorted or filtered view the position
  // differs from the place among the group's rows, which InternalPost has to find.
  if (append || cursor_ < 0 || size_t(cursor_) >= view_.size()) {
    insertBefore_ = kNoRow;
    at = view_.size();
  } else {
    insertBefore_ = view_[size_t(cursor_)];
    at = size_t(cursor_);
  }
  view_.insert(view_.begin() + std::ptrdiff_t(at), editRow_);
  cursor_ = static_cast<int>(at);
}

void TClientDataSet::InternalEdit() {
  EnsureView();
  // The fields write to a duplicate while the row keeps its current record, so other cursors see
  // the old values until the post, and a cancel only has to release the copy.
  editRow_ = view_[size_t(cursor_)];
  editRec_ = level_->Store().Duplicate(level_->Row(editRow_).current);
  editGeneration_ = level_->Generation();
  inserting_ = false;
}

void TClientDataSet::InternalPost() {
  if (EditRowLost()) DatabaseError("The record was deleted through another cursor");
  EnsureView();
  RowId row = editRow_;
  if (inserting_) {
    // SIZE_MAX stands for no particular place. It is used for an append and also when the
    // neighbour has left the group since the insert began.
    size_t position = SIZE_MAX;
    if (insertBefore_ != kNoRow) {
      const std::vector<RowId>& rows = level_->GroupAt(group_).rows;
      auto it = std::find(rows.begin(), rows.end(), insertBefore_);
      if (it != rows.end()) position = size_t(it - rows.begin());
    }
    level_->CommitInsert(row, position);
  } else {
    level_->CommitEdit(row, editRec_);
  }
  // Nothing is released here: with the commit the record has passed to the row. The edit state is
  // cleared before the view is touched, so the row now counts as an ordinary one.
  editRec_ = kNoRecord;
  editRow_ = insertBefore_ = kNoRow;
  inserting_ = false;
  // PlaceInView expects the cursor on the posted row, so the row is found, or put in, before that
  // call.
  if (cursor_ < 0 || size_t(cursor_) >= view_.size() || view_[size_t(cursor_)] != row) {
    auto it = std::find(view_.begin(), view_.end(), row);  // the view was rebuilt meanwhile
    if (it == view_.end())
      it = view_.insert(
          view_.begin() + std::ptrdiff_t(std::min(size_t(std::max(cursor_, 0)), view_.size())),
          row);
    cursor_ = static_cast<int>(it - view_.begin());
  }
  PlaceInView(row);
  level_->NotifyChanged(this);
  level_->Store().MaybeCompact();
}

void TClientDataSet::InternalCancel() {
  if (inserting_) {
    // The row leaves the view in any case, but the level is told to discard it only if it still
    // has it.
    std::erase(view_, editRow_);
    if (!EditRowLost()) level_->DiscardPending(editRow_);
    // With 5 rows and an insert at 2, the cursor stays at 2, on the row that was there before.
    // After an append it stood at 5 and goes back to 4.
    cursor_ = std::min(cursor_, static_cast<int>(view_.size()) - 1);
    if (cursor_ < 0 && !view_.empty()) cursor_ = 0;
  } else if (editRec_ != kNoRecord) {
    level_->Store().Release(editRec_);
  }
  editRec_ = kNoRecord;
  editRow_ = insertBefore_ = kNoRow;
  inserting_ = false;
}

void TClientDataSet::InternalDelete() {
  EnsureView();
  // Deleting during an edit throws the duplicate away first; the delete needs only the row.
  if (State() == TDataSetState::Edit && editRec_ != kNoRecord) {
    level_->Store().Release(editRec_);
    editRec_ = kNoRecord;
    editRow_ = kNoRow;
  }
  RowId row = view_[size_t(cursor_)];
  level_->Delete(row);
  view_.erase(view_.begin() + cursor_);
  // The cursor now stands on the row that followed, on the new last row if the deleted one was
  // last, or at -1 in an empty view.
  cursor_ = std::min(cursor_, static_cast<int>(view_.size()) - 1);
  level_->NotifyChanged(this);
}

void TClientDataSet::EmptyDataSet() {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
  Cancel();
  // A nested level holds the rows of other master records too, so only the rows in this view are
  // deleted, one by one; rows hidden by a filter stay. The loop runs over a copy so that it does
  // not depend on view_ staying the same.
  if (level_->Parent()) {
    EnsureView();
    for (RowId row : std::vector<RowId>(view_)) level_->Delete(row);
  } else {
    level_->Clear();
  }
  level_->NotifyChanged(this);
  RebuildView();
  ResetCursor();
}

// ---- The change log ----

int TClientDataSet::ChangeCount() const { return level_ ? level_->ChangeCount() : 0; }

void TClientDataSet::CancelUpdates() {
  if (!Active()) return;
  Cancel();
  // Called on the level, not on group_, so a nested dataset does not limit it to its current
  // master record.
  level_->RevertAll();
  TopLevel().Tidy();
  level_->NotifyChanged(this);
  // NotifyChanged is given this cursor as the sender, so its own view is marked stale by hand.
  viewStale_ = true;
  Resync();
}

void TClientDataSet::MergeChangeLog() {
  if (!Active()) return;
  level_->MergeAll();
  TopLevel().Tidy();
}

core::Variant TClientDataSet::Delta() const {
  if (!level_) return core::Variant();
  // A delta is built from the top level down, with changed nested rows inside their master's
  // entry, so a nested dataset hands the question to its top master.
  if (level_->Parent()) return const_cast<TClientDataSet*>(this)->TopMaster()->Delta();
  std::vector<detail::DeltaEntry> map;
  core::Variant rows = detail::DeltaRowsOf(*level_, 0, map);
  // Without logged changes the result is Empty rather than a packet with no rows.
  if (map.empty()) return core::Variant();
  return midas::MakePacket(midas::BuildMetadata(detail::PacketFieldsOf(level_->Columns())), rows);
}

// ---- Remote ----

int TClientDataSet::FetchPacket() {
  if (!data_ || data_->allFetched || packetRecords_ == 0 || providerName_.empty() ||
      level_->Parent())
    return 0;
  int records = 0;
  midas::PacketParts parts = midas::SplitPacket(Provider().GetRecords(packetRecords_, 0, records));
  // Metadata is optional in a later packet, but when it comes it must match the open columns, or
  // the values would land in the wrong ones.
  if (!parts.metadata.IsEmpty() &&
      !SameColumns(detail::ColumnsFromPacket(midas::ParseMetadata(parts.metadata)),
                   level_->Columns()))
    DatabaseError("Invalid data packet: its fields differ from the dataset's");
  size_t before = level_->GroupAt(0).rows.size();
  int count = detail::AppendPacketRows(*level_, 0, parts.rows);
  if (packetRecords_ < 0 || count < packetRecords_) data_->allFetched = true;
  // In an unsorted, up-to-date view the new rows simply go at the end, without a rebuild. With 10
  // rows and a pending append at 10, 5 new rows go in before it and the cursor moves to 15. A
  // sorted view is marked stale instead.
  if (sortKeys_.empty() && !viewStale_) {
    const std::vector<RowId>& rows = level_->GroupAt(0).rows;
    // A pending append stays last.
    size_t at = inserting_ && insertBefore_ == kNoRow ? view_.size() - 1 : view_.size();
    std::vector<RowId> added;
    for (size_t i = before; i < rows.size(); ++i)
      if (!(rangeActive_ || filter_) || Accepts(rows[i])) added.push_back(rows[i]);
    view_.insert(view_.begin() + std::ptrdiff_t(at), added.begin(), added.end());
    if (inserting_ && insertBefore_ == kNoRow) cursor_ += static_cast<int>(added.size());
  } else {
    viewStale_ = true;
  }
  level_->NotifyChanged(this);
  return count;
}

// True means that rows arrived; a filter may still hide all of them.
bool TClientDataSet::FetchMoreRows() { return fetchOnDemand_ && FetchPacket() > 0; }

int TClientDataSet::GetNextPacket() {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
  int count = FetchPacket();
  if (count > 0) Resync();
  return count;
}

core::Variant TClientDataSet::DataRequest(const core::Variant& data) {
  return Provider().DataRequest(data);
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
  // The whole tree is applied from its top, so that master and detail changes travel in one delta.
  // TopMaster returns this dataset itself when the field's owner is no client dataset.
  if (DataSetField()) {
    TClientDataSet* top = TopMaster();
    if (top == this) DatabaseError("A nested dataset needs a client dataset as its master");
    return top->ApplyUpdates(maxErrors);
  }
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
  CheckBrowseMode();
  // Links each row of the delta to its level and row, which is how the path in a reported error is
  // traced back.
  std::vector<detail::DeltaEntry> map;
  core::Variant rows = detail::DeltaRowsOf(*level_, 0, map);
  if (map.empty()) return 0;
  core::Variant delta =
      midas::MakePacket(midas::BuildMetadata(detail::PacketFieldsOf(level_->Columns())), rows);
  int errorCount = 0;
  core::Variant answer = Provider().ApplyUpdates(delta, maxErrors, errorCount);
  // Every reported row is found before anything changes, so that an answer this side does
  // not understand leaves the change log whole.
  std::vector<midas::PacketError> errors = midas::ParseErrors(answer);
  std::vector<ReconcileItem> items;
  for (midas::PacketError& error : errors) {
    const detail::DeltaEntry* entry = detail::FindDeltaEntry(map, error.path);
    if (!entry) DatabaseError("The application server reported an error for a row it was not sent");
    items.push_back({entry->level, entry->row, std::move(error)});
  }
  // The server's count and the list of errors may differ, so the larger one decides. With
  // maxErrors 0 a single error means that nothing is merged and all changes stay logged; with 5
  // and 2 errors the other rows are merged; a negative limit never rolls back.
  int reported = std::max(errorCount, static_cast<int>(items.size()));
  bool rolledBack = maxErrors >= 0 && reported > maxErrors;
  if (!rolledBack) {
    std::vector<std::pair<Level*, RowId>> failed;
    for (const ReconcileItem& item : items) failed.emplace_back(item.level, item.row);
    // Sorted for the binary search below.
    std::sort(failed.begin(), failed.end());
    std::function<void(const std::vector<detail::DeltaEntry>&)> merge =
        [&](const std::vector<detail::DeltaEntry>& entries) {
          for (const detail::DeltaEntry& e : entries) {
            if (!std::binary_search(failed.begin(), failed.end(), std::make_pair(e.level, e.row)))
              e.level->MergeRow(e.row);
            // Children are visited even when their master row failed, since each row is judged by
            // its own errors.
            merge(e.children);
          }
        };
    merge(map);
  }
  // Runs whether or not a handler raises, because rows may already be merged or reverted by then
  // and the cursors have to see that.
  auto settle = [this] {
    level_->Tidy();
    level_->NotifyChanged(this);
    viewStale_ = true;
    Resync();
  };
  try {
    Reconcile(items);
  } catch (...) {
    settle();
    throw;
  }
  settle();
  // Counts the rows with a reported error, which can be fewer than the server's own error count.
  return static_cast<int>(items.size());
}

// Finds the dataset whose event hears about an error: this one for its own level, otherwise the
// first nested dataset on that level that has a handler, searched depth first. If there is none,
// this dataset's handler gets the error.
TClientDataSet* TClientDataSet::ReconcileHandlerFor(const Level* level) {
  if (level == level_) return this;
  TClientDataSet* found = nullptr;
  std::function<void(TClientDataSet&)> search = [&](TClientDataSet& dataSet) {
    dataSet.ForEachNested([&](TDataSet& nested) {
      auto* client = dynamic_cast<TClientDataSet*>(&nested);
      if (!client || found) return;
      if (client->level_ == level && client->OnReconcileError)
        found = client;
      else
        search(*client);
    });
  };
  search(*this);
  return found ? found : this;
}

void TClientDataSet::Reconcile(const std::vector<ReconcileItem>& items) {
  int previous = 0;
  for (const ReconcileItem& item : items) {
    // Read before the handler runs, as a revert below changes the state.
    RowState state = item.level->Row(item.row).state;
    TUpdateKind kind = state == RowState::Inserted  ? TUpdateKind::Insert
                       : state == RowState::Deleted ? TUpdateKind::Delete
                                                    : TUpdateKind::Modify;
    EReconcileError error(item.error.message, item.error.context, item.error.errorCode, previous);
    previous = item.error.errorCode;
    // Without a handler, or with one that leaves the action alone, the row keeps its change in the
    // log and goes out again with the next apply.
    TReconcileAction action = TReconcileAction::Skip;
    TClientDataSet* handler = ReconcileHandlerFor(item.level);
    if (handler->OnReconcileError) handler->OnReconcileError(handler, error, kind, action);
    if (action == TReconcileAction::Cancel || action == TReconcileAction::Refresh)
      item.level->RevertRow(item.row);
    // The remaining errors are not shown to any handler, and their rows stay in the log as they
    // are.
    if (action == TReconcileAction::Abort) break;
  }
}

}  // namespace db
