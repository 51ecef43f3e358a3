#pragma once
// The rows of a client dataset and their change log, shared by every cursor (the dataset and
// its clones). A Level holds the rows of one nesting level: the top rows, or the rows of one
// nested field of every master row, split into one group per master row. Each row has an id
// that never changes; its current record and, while a change is pending, its original
// record live in the level's RowStore. The change log is kept per row (its state) and per
// group (the list of changed rows), so a change costs the same however many rows there are.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldTypes.h"
#include "platform/db/RowStore.h"

namespace db::detail {

using RowId = uint32_t;
inline constexpr RowId kNoRow = UINT32_MAX;

enum class RowState : uint8_t {
  Unchanged,
  Inserted,
  Modified,
  Deleted,
  Pending,    // being inserted by a cursor, not posted yet
  Discarded,  // gone for good: a posted insert that was deleted or cancelled, a merged delete
};

struct RowInfo {
  RecId current = kNoRecord;
  RecId original = kNoRecord;  // values as read, while a modify or delete is pending
  uint32_t group = 0;
  RowState state = RowState::Unchanged;
  uint8_t flags = 0;
};

// Column flags, the same bits as the packets' field flags.
enum ColumnFlags : int {
  kColumnReadOnly = 1,
  kColumnRequired = 2,
  kColumnHidden = 4,
  kColumnKey = 8
};

struct ColumnDef {
  std::string name;
  TFieldType type = TFieldType::Unknown;
  int size = 0;
  int flags = 0;
  std::vector<ColumnDef> nested;  // for DataSet columns
};

struct Group {
  RowId owner = kNoRow;        // the master row (child levels)
  std::vector<RowId> rows;     // live rows in their natural order
  std::vector<RowId> changed;  // rows with a pending change or changed details, in change order
};

class Level;

// A cursor over a level, told when rows change under it through another cursor.
class LevelObserver {
 public:
  virtual void LevelChanged(Level* level) = 0;

 protected:
  ~LevelObserver() = default;
};

class Level {
 public:
  explicit Level(std::vector<ColumnDef> columns, Level* parent = nullptr, int parentColumn = -1);
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  const std::vector<ColumnDef>& Columns() const { return columns_; }
  int FindColumn(std::string_view name) const;  // without regard to case; -1 when absent
  RowStore& Store() { return store_; }
  const RowStore& Store() const { return store_; }
  Level* Child(size_t column) const { return children_[column].get(); }
  Level* Parent() const { return parent_; }
  int ParentColumn() const { return parentColumn_; }

  size_t RowCount() const { return rows_.size(); }
  RowInfo& Row(RowId id) { return rows_[id]; }
  const RowInfo& Row(RowId id) const { return rows_[id]; }
  const Group& GroupAt(uint32_t group) const { return groups_[group]; }
  // The group of a master row in this (child) level; 0, an empty group, when it has none.
  uint32_t GroupOf(RowId masterRow) const;
  uint32_t EnsureGroup(RowId masterRow);

  RowId AddFetched(uint32_t group, RecId rec);
  RowId AddPending(uint32_t group, RecId rec);
  // Posts a pending insert at `position` of its group's rows (SIZE_MAX: at the end).
  void CommitInsert(RowId row, size_t position);
  // Posts an edit: `rec` becomes the row's current record.
  void CommitEdit(RowId row, RecId rec);
  // Deletes a row and every row nested below it.
  void Delete(RowId row);
  void DiscardPending(RowId row);
  // Drops the rows of a group after the first `size` (with their details), unlogged.
  void TruncateGroup(uint32_t group, size_t size);
  // Drops every row and change of this level and below. Row ids given out before belong
  // to an earlier generation.
  void Clear();
  uint32_t Generation() const { return generation_; }

  // Rows with a pending change in this level and every level below it.
  int ChangeCount() const;
  bool HasChanges() const { return ChangeCount() > 0; }
  // Whether a row has a change of its own (as opposed to changed details).
  bool HasOwnChange(RowId row) const;
  bool HasChangedDetails(RowId row) const { return rows_[row].flags & kDetailsChanged; }
  const std::vector<uint32_t>& ChangedGroups() const { return changedGroups_; }

  // After a successful apply: the change log of this level and below is the new baseline.
  void MergeAll();
  // Undoes every change of this level and below.
  void RevertAll();
  // Single rows (reconciling an apply); call Tidy on the top level afterwards.
  void MergeRow(RowId row);
  void RevertRow(RowId row);
  // Rebuilds the changed lists and the changed-details marks of this level and below.
  void Tidy();
  // Puts the changes of a group in this order (rows not named keep theirs, after them).
  void OrderChanges(uint32_t group, const std::vector<RowId>& order);

  void Attach(LevelObserver* observer);
  void Detach(LevelObserver* observer);
  // Tells the cursors of this level and the levels below, except `source`.
  void NotifyChanged(LevelObserver* source);

  size_t MemoryUsed() const;

 private:
  enum Flags : uint8_t { kInChangeList = 1, kDetailsChanged = 2 };
  void MarkChanged(RowId row);
  void MarkDetailsChanged(RowId row);
  void AddToChangeList(RowId row);
  void RemoveFromGroup(RowId row);
  void ReinsertRows(uint32_t group, std::vector<RowId>& restored);
  void DeleteDetails(RowId masterRow);
  void DiscardDetails(RowId masterRow);
  void Discard(RowId row);

  std::vector<ColumnDef> columns_;
  RowStore store_;
  Level* parent_;
  int parentColumn_;
  std::vector<std::unique_ptr<Level>> children_;  // by column; null for other columns
  std::vector<RowInfo> rows_;
  std::vector<Group> groups_;
  std::vector<uint32_t> groupOf_;  // master row -> group (child levels)
  std::vector<uint32_t> changedGroups_;
  int ownChanges_ = 0;
  uint32_t generation_ = 0;
  std::vector<LevelObserver*> observers_;
};

// The data of a client dataset and its clones.
struct DataStore {
  std::unique_ptr<Level> top;
  bool allFetched = true;  // no more packets wait at the provider
};

std::vector<Storage> StoragesOf(const std::vector<ColumnDef>& columns);

}  // namespace db::detail
