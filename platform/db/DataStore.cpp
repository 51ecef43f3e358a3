/*
 * Keeps the rows of one dataset level, with a child level for each nested dataset column, and logs
 * changes so that they can be merged or reverted. A row id is an index into rows_, and each row
 * refers to a current and an original record in the store. Rows are listed in groups, one per
 * master row in child levels. Inserts, edits and deletes put a row on its group's change list and
 * mark its master rows upwards; MergeAll, RevertAll and Tidy work from those lists. ownChanges_
 * must follow each change of row state, because ChangeCount trusts it.
 */
#include "platform/db/DataStore.h"

#include <algorithm>

#include "platform/core/Strings.h"

namespace db::detail {

std::vector<Storage> StoragesOf(const std::vector<ColumnDef>& columns) {
  std::vector<Storage> storages;
  for (const ColumnDef& c : columns) storages.push_back(StorageOf(c.type));
  return storages;
}

// children_ runs parallel to columns_, with null for columns that hold no dataset. Child levels
// are built recursively and keep a pointer to this one, so a level must stay at its address. The
// store is set up from columns_, as the parameter has been moved from by then.
Level::Level(std::vector<ColumnDef> columns, Level* parent, int parentColumn)
    : columns_(std::move(columns)),
      store_(StoragesOf(columns_)),
      parent_(parent),
      parentColumn_(parentColumn) {
  children_.resize(columns_.size());
  for (size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c].type == TFieldType::DataSet)
      children_[c] = std::make_unique<Level>(columns_[c].nested, this, static_cast<int>(c));
  groups_.emplace_back();  // the top rows, or the empty group of child levels
}

int Level::FindColumn(std::string_view name) const {
  for (size_t c = 0; c < columns_.size(); ++c)
    if (core::SameText(columns_[c].name, name)) return static_cast<int>(c);
  return -1;
}

// Group 0 means that the master row has no details yet; EnsureGroup never hands it out, since the
// constructor and Clear have already created it.
uint32_t Level::GroupOf(RowId masterRow) const {
  return masterRow < groupOf_.size() ? groupOf_[masterRow] : 0;
}

uint32_t Level::EnsureGroup(RowId masterRow) {
  // The map grows only as far as needed, filled with 0 for "no group". On a fresh child level,
  // master row 5 makes it 6 entries long and gets group 1.
  if (masterRow >= groupOf_.size()) groupOf_.resize(size_t(masterRow) + 1, 0);
  if (groupOf_[masterRow] == 0) {
    groupOf_[masterRow] = static_cast<uint32_t>(groups_.size());
    groups_.emplace_back();
    groups_.back().owner = masterRow;
  }
  return groupOf_[masterRow];
}

// Appends a row as it was read: it is listed in its group at once but is not logged as a change.
RowId Level::AddFetched(uint32_t group, RecId rec) {
  RowId id = static_cast<RowId>(rows_.size());
  rows_.push_back({rec, kNoRecord, group, RowState::Unchanged, 0});
  groups_[group].rows.push_back(id);
  return id;
}

// The row gets an id and a record but is not yet listed in its group. CommitInsert puts it there,
// or DiscardPending drops it.
RowId Level::AddPending(uint32_t group, RecId rec) {
  RowId id = static_cast<RowId>(rows_.size());
  rows_.push_back({rec, kNoRecord, group, RowState::Pending, 0});
  return id;
}

void Level::CommitInsert(RowId row, size_t position) {
  RowInfo& info = rows_[row];
  std::vector<RowId>& rows = groups_[info.group].rows;
  // A position at or past the end appends the row.
  rows.insert(position >= rows.size() ? rows.end() : rows.begin() + std::ptrdiff_t(position), row);
  info.state = RowState::Inserted;
  ++ownChanges_;
  MarkChanged(row);
}

// Only the first edit of a fetched row saves an original. If record 10 is edited to 11 and then to
// 12, 10 stays as the original, 11 is released and 12 is current. An inserted row never gets an
// original, as there is nothing to go back to.
void Level::CommitEdit(RowId row, RecId rec) {
  RowInfo& info = rows_[row];
  if (info.state == RowState::Unchanged) {
    info.original = info.current;
    info.state = RowState::Modified;
    ++ownChanges_;
    MarkChanged(row);
  } else {
    store_.Release(info.current);
  }
  info.current = rec;
}

void Level::Delete(RowId row) {
  RowInfo& info = rows_[row];
  // Details go first, while their master row still has its record. This alters rows_ in child
  // levels only, apart from flags here, so info stays valid.
  DeleteDetails(row);
  switch (info.state) {
    case RowState::Unchanged:
      RemoveFromGroup(row);
      info.original = info.current;
      info.current = kNoRecord;
      info.state = RowState::Deleted;
      ++ownChanges_;
      MarkChanged(row);
      break;
    case RowState::Modified:
      RemoveFromGroup(row);
      // The edited version is dropped and the original kept for a revert. The row was counted when
      // it was first modified, so ownChanges_ stays the same.
      store_.Release(info.current);
      info.current = kNoRecord;
      info.state = RowState::Deleted;
      MarkChanged(row);
      break;
    case RowState::Inserted:
      RemoveFromGroup(row);
      // Inserting and then deleting a row leaves no change at all. Its id may stay on the change
      // list as a discarded row, which merging and reverting pass over and Tidy removes.
      --ownChanges_;
      Discard(row);
      break;
    default: break;
  }
}

void Level::DiscardPending(RowId row) {
  if (rows_[row].state != RowState::Pending) return;
  // Details may already have been entered below the pending row, and they go with it. The row
  // itself was never counted in ownChanges_.
  DiscardDetails(row);
  Discard(row);
}

// Keeps the first size rows of the group and discards the others; a size at or above the current
// length changes nothing.
void Level::TruncateGroup(uint32_t group, size_t size) {
  std::vector<RowId>& rows = groups_[group].rows;
  for (size_t i = size; i < rows.size(); ++i) {
    DiscardDetails(rows[i]);
    if (HasOwnChange(rows[i])) --ownChanges_;
    Discard(rows[i]);
  }
  if (size < rows.size()) rows.resize(size);
}

void Level::Clear() {
  for (auto& child : children_)
    if (child) child->Clear();
  for (RowInfo& info : rows_) {
    if (info.current != kNoRecord) store_.Release(info.current);
    if (info.original != kNoRecord) store_.Release(info.original);
  }
  rows_.clear();
  groups_.clear();
  // Group 0 must exist again before any row is added.
  groups_.emplace_back();
  groupOf_.clear();
  changedGroups_.clear();
  ownChanges_ = 0;
  // Row ids start again at 0, so an id kept from before may now name a different row; generation_
  // changes along with that.
  ++generation_;
  store_.MaybeCompact();
}

// Frees both versions but leaves the slot in rows_, because ids are indexes and removing it would
// renumber later rows. Taking the row out of its group and correcting ownChanges_ is left to the
// caller.
void Level::Discard(RowId row) {
  RowInfo& info = rows_[row];
  if (info.current != kNoRecord) store_.Release(info.current);
  if (info.original != kNoRecord) store_.Release(info.original);
  info.current = info.original = kNoRecord;
  info.state = RowState::Discarded;
}

void Level::DeleteDetails(RowId masterRow) {
  for (auto& child : children_) {
    if (!child) continue;
    uint32_t g = child->GroupOf(masterRow);
    if (g == 0) continue;
    // Works on a copy because Delete erases from the group's list. Going backwards means that
    // RemoveFromGroup, which searches from the end, finds each row at once.
    std::vector<RowId> rows = child->groups_[g].rows;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) child->Delete(*it);
  }
}

// Every row below a master that never reached the server (a pending or discarded insert).
void Level::DiscardDetails(RowId masterRow) {
  for (auto& child : children_) {
    if (!child) continue;
    uint32_t g = child->GroupOf(masterRow);
    if (g == 0) continue;
    for (RowId r : child->groups_[g].rows) {
      child->DiscardDetails(r);
      if (child->rows_[r].state == RowState::Inserted) --child->ownChanges_;
      child->Discard(r);
    }
    // The group keeps its number and owner, so EnsureGroup returns the same group for this master
    // row later.
    child->groups_[g].rows.clear();
  }
}

void Level::RemoveFromGroup(RowId row) {
  std::vector<RowId>& rows = groups_[rows_[row].group].rows;
  auto it = std::find(rows.rbegin(), rows.rend(), row);
  // Turns the reverse iterator into a forward one on the same element: with rows 4, 7, 9 and row
  // 7, it.base() points at 9 and std::next(it).base() at 7.
  if (it != rows.rend()) rows.erase(std::next(it).base());
}

void Level::AddToChangeList(RowId row) {
  RowInfo& info = rows_[row];
  if (info.flags & kInChangeList) return;
  Group& g = groups_[info.group];
  // A group enters changedGroups_ with its first changed row, so it is listed once and only while
  // its own list has entries. The kInChangeList flag does the same for rows.
  if (g.changed.empty()) changedGroups_.push_back(info.group);
  g.changed.push_back(row);
  info.flags |= kInChangeList;
}

void Level::MarkChanged(RowId row) {
  AddToChangeList(row);
  if (parent_) parent_->MarkDetailsChanged(groups_[rows_[row].group].owner);
}

void Level::MarkDetailsChanged(RowId row) {
  RowInfo& info = rows_[row];
  // Both flags together mean that an earlier change has already marked the masters above, so the
  // climb can stop. kInChangeList alone is not enough, since the row may be listed for a change of
  // its own.
  if ((info.flags & kDetailsChanged) && (info.flags & kInChangeList)) return;
  info.flags |= kDetailsChanged;
  AddToChangeList(row);
  if (parent_) parent_->MarkDetailsChanged(groups_[info.group].owner);
}

// Counts rows changed themselves, over all nested levels; a master row listed only because of its
// details adds nothing.
int Level::ChangeCount() const {
  int count = ownChanges_;
  for (const auto& child : children_)
    if (child) count += child->ChangeCount();
  return count;
}

bool Level::HasOwnChange(RowId row) const {
  RowState s = rows_[row].state;
  return s == RowState::Inserted || s == RowState::Modified || s == RowState::Deleted;
}

// Makes the current version the accepted one. Rows without a change of their own return before the
// count is lowered. The row stays on the change list until MergeAll empties it or Tidy weeds it.
void Level::MergeRow(RowId row) {
  RowInfo& info = rows_[row];
  switch (info.state) {
    case RowState::Inserted: info.state = RowState::Unchanged; break;
    case RowState::Modified:
      store_.Release(info.original);
      info.original = kNoRecord;
      info.state = RowState::Unchanged;
      break;
    case RowState::Deleted: Discard(row); break;
    default: return;
  }
  --ownChanges_;
}

void Level::RevertRow(RowId row) {
  RowInfo& info = rows_[row];
  switch (info.state) {
    case RowState::Inserted:
      RemoveFromGroup(row);
      DiscardDetails(row);
      Discard(row);
      break;
    case RowState::Modified:
      store_.Release(info.current);
      info.current = info.original;
      info.original = kNoRecord;
      info.state = RowState::Unchanged;
      break;
    // Delete took the row out of its group, so it has to be put back as well. Details deleted
    // along with it stay deleted until they are reverted in their own level.
    case RowState::Deleted: {
      info.current = info.original;
      info.original = kNoRecord;
      info.state = RowState::Unchanged;
      std::vector<RowId> restored{row};
      ReinsertRows(info.group, restored);
      break;
    }
    default: return;
  }
  --ownChanges_;
}

// Puts restored rows back among the live rows of a group in the order they were read:
// rows are numbered as they arrive, so the order of numbers is the natural order.
void Level::ReinsertRows(uint32_t group, std::vector<RowId>& restored) {
  if (restored.empty()) return;
  std::sort(restored.begin(), restored.end());
  std::vector<RowId>& rows = groups_[group].rows;
  std::vector<RowId> merged;
  merged.reserve(rows.size() + restored.size());
  size_t r = 0;
  // Each restored row goes in front of the first live row with a larger number, even where inserts
  // have broken the order: live rows 1, 9, 4 and restored row 3 give 1, 3, 9, 4.
  for (RowId id : rows) {
    while (r < restored.size() && restored[r] < id) merged.push_back(restored[r++]);
    merged.push_back(id);
  }
  merged.insert(merged.end(), restored.begin() + std::ptrdiff_t(r), restored.end());
  rows.swap(merged);
}

void Level::MergeAll() {
  for (auto& child : children_)
    if (child) child->MergeAll();
  // Only rows on the change lists are visited, so the cost follows the number of changes and not
  // the number of rows.
  for (uint32_t g : changedGroups_) {
    for (RowId row : groups_[g].changed) {
      MergeRow(row);
      rows_[row].flags = 0;
    }
    std::vector<RowId>().swap(groups_[g].changed);  // a long log's room is given back
  }
  changedGroups_.clear();
  store_.MaybeCompact();
}

// Does what RevertRow does, but collects the inserted and deleted rows of a group so that its list
// is swept and merged once rather than once per row.
void Level::RevertAll() {
  for (auto& child : children_)
    if (child) child->RevertAll();
  for (uint32_t g : changedGroups_) {
    std::vector<RowId> restored;
    bool dropped = false;
    for (RowId row : groups_[g].changed) {
      RowInfo& info = rows_[row];
      info.flags = 0;
      switch (info.state) {
        case RowState::Inserted:  // taken out of the group below, all at once
          DiscardDetails(row);
          Discard(row);
          --ownChanges_;
          dropped = true;
          break;
        case RowState::Deleted:
          info.current = info.original;
          info.original = kNoRecord;
          info.state = RowState::Unchanged;
          --ownChanges_;
          restored.push_back(row);
          break;
        default: RevertRow(row); break;
      }
    }
    std::vector<RowId>().swap(groups_[g].changed);
    // Discarded rows are recognised by their state, so this must run after the loop above has
    // discarded them.
    if (dropped)
      std::erase_if(groups_[g].rows,
                    [&](RowId row) { return rows_[row].state == RowState::Discarded; });
    ReinsertRows(g, restored);
  }
  changedGroups_.clear();
  store_.MaybeCompact();
}

// Brings the change lists into line after single rows were merged, reverted or discarded. Children
// go first, because their shortened lists decide which rows here still have changed details.
void Level::Tidy() {
  for (auto& child : children_)
    if (child) child->Tidy();
  // Clearing listed rows is enough, as MarkDetailsChanged puts each row it flags on the list. The
  // flag is then set again from the children's lists.
  for (uint32_t g : changedGroups_)
    for (RowId row : groups_[g].changed) rows_[row].flags &= ~kDetailsChanged;
  for (auto& child : children_) {
    if (!child) continue;
    for (uint32_t g : child->changedGroups_) {
      RowId owner = child->groups_[g].owner;
      if (owner == kNoRow || rows_[owner].state == RowState::Discarded) continue;
      rows_[owner].flags |= kDetailsChanged;
      AddToChangeList(owner);
    }
  }
  std::vector<uint32_t> stillChanged;
  for (uint32_t g : changedGroups_) {
    std::vector<RowId>& changed = groups_[g].changed;
    std::erase_if(changed, [&](RowId row) {
      // A row stays for a change of its own or for changed details. If the only modified detail of
      // an unchanged master was merged, the child's list is now empty and the master leaves too.
      bool keep = HasOwnChange(row) || (rows_[row].flags & kDetailsChanged);
      if (!keep) rows_[row].flags &= ~kInChangeList;
      return !keep;
    });
    if (!changed.empty()) stillChanged.push_back(g);
  }
  changedGroups_.swap(stillChanged);
  store_.MaybeCompact();
}

// Moves the rows named in order to the front of the change list and keeps the rest in their old
// sequence. Changes 3, 5, 8 with order 8, 2, 3 become 8, 3, 5; unlisted, repeated or out-of-range
// ids are skipped, so no change is lost or doubled.
void Level::OrderChanges(uint32_t group, const std::vector<RowId>& order) {
  std::vector<RowId>& changed = groups_[group].changed;
  std::vector<uint8_t> listed(rows_.size(), 0), taken(rows_.size(), 0);
  for (RowId row : changed) listed[row] = 1;
  std::vector<RowId> result;
  result.reserve(changed.size());
  for (RowId row : order)
    if (row < rows_.size() && listed[row] && !taken[row]) {
      result.push_back(row);
      taken[row] = 1;
    }
  for (RowId row : changed)
    if (!taken[row]) result.push_back(row);
  changed.swap(result);
}

void Level::Attach(LevelObserver* observer) { observers_.push_back(observer); }

void Level::Detach(LevelObserver* observer) { std::erase(observers_, observer); }

void Level::NotifyChanged(LevelObserver* source) {
  // Saves the copy when the source is the only observer. The child levels are still notified
  // below, with the same source left out.
  if (observers_.size() > 1 || (observers_.size() == 1 && observers_[0] != source)) {
    std::vector<LevelObserver*> observers = observers_;  // an observer may detach itself
    for (LevelObserver* o : observers)
      if (o != source) o->LevelChanged(this);
  }
  for (auto& child : children_)
    if (child) child->NotifyChanged(source);
}

// Counts reserved capacity rather than rows in use, and includes nested levels. It is an estimate:
// column definitions, changedGroups_ and the observer list are left out.
size_t Level::MemoryUsed() const {
  size_t bytes = store_.MemoryUsed() + rows_.capacity() * sizeof(RowInfo) +
                 groups_.capacity() * sizeof(Group) + groupOf_.capacity() * sizeof(uint32_t);
  for (const Group& g : groups_)
    bytes += (g.rows.capacity() + g.changed.capacity()) * sizeof(RowId);
  for (const auto& child : children_)
    if (child) bytes += child->MemoryUsed();
  return bytes;
}

}  // namespace db::detail
