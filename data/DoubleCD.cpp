/*
 * Keeps the lines of a document in step with its head, and BodyClone in step with the lines. A new
 * line passes through cdsBody1NewRecord and InitBodyRecord, which take its keys from the head and
 * its number from BodyClone. A post notes the line's position in pendingPost_ beforehand;
 * afterwards RefreshBodyClone checks mirror_ and changes the one clone row concerned, or copies
 * all lines again through SyncBodyClone. Bulk walks run with the handlers of dsBody1 and its
 * dataset off, as each post would otherwise start that chain again. OpenDataSets must run before
 * lines can be numbered, because it brings the key list.
 */
#include "data/DoubleCD.h"

#include <algorithm>
#include <exception>

#include "common/AlertLog.h"
#include "common/CommonUtils.h"
#include "controls/ControlUtils.h"
#include "data/DataSetUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/Field.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Dialogs.h"

namespace {

// Line keys stay open while the head is new: the save copies the real head keys over them.
constexpr const char* kKeyPlaceholder = "~~~~~~~~~~~~~~~~~~~~";
constexpr const char* kCloneError = "Copy Body Clone Error!!";
constexpr const char* kSaveErrorCaption = "保存错误";
constexpr const char* kSaveFailedSource = "保存失败";

// The field names of a key list: of each entry only the text before its first blank counts.
std::vector<std::string> KeyNames(const std::string& keys) {
  std::vector<std::string> names;
  // "TB001, TB002 DESC" gives "TB001" and "TB002". An entry without a blank is taken whole, since
  // find then returns npos.
  for (const std::string& entry : core::SplitString(keys, ',')) {
    const std::string name = core::TrimLeft(entry);
    names.push_back(name.substr(0, name.find(' ')));
  }
  return names;
}

// With AutoLineNo on, the last line key is the line number: "TB001,TB002,TB003" gives "TB003". An
// empty name list gives an empty string.
std::string LastKeyName(const std::string& keys) {
  const std::vector<std::string> names = KeyNames(keys);
  return names.empty() ? std::string() : names.back();
}

bool IsEditing(const db::TDataSet* dataSet) {
  return dataSet->State() == db::TDataSetState::Edit ||
         dataSet->State() == db::TDataSetState::Insert;
}

// A line number: the field's text read as an integer, 0 when it is not one.
int64_t LineNumberOf(const db::TField* field) {
  int64_t number = 0;
  return field && core::TryStrToInt64(core::Trim(field->AsString()), number) ? number : 0;
}

// The order of a client dataset (index field names or a named index) comes back with the end
// of the guard.
class TOrderKept {
 public:
  explicit TOrderKept(db::TClientDataSet* dataSet)
      : dataSet_(dataSet),
        indexFieldNames_(dataSet->IndexFieldNames()),
        indexName_(dataSet->IndexName()) {}
  // A destructor is noexcept by default, so an exception leaving it would end the program; hence
  // the catch. A named index is given back if there was one, otherwise the field names, even when
  // they are empty.
  ~TOrderKept() {
    try {
      if (indexName_.empty())
        dataSet_->SetIndexFieldNames(indexFieldNames_);
      else
        dataSet_->SetIndexName(indexName_);
    } catch (const std::exception&) {
      // The order only decides how the rows are shown; what was written stays written.
    }
  }
  // A copied guard would set the order back twice, the first time while the other still needs its
  // own order.
  TOrderKept(const TOrderKept&) = delete;
  TOrderKept& operator=(const TOrderKept&) = delete;

 private:
  db::TClientDataSet* dataSet_;
  std::string indexFieldNames_, indexName_;
};

// Moves the cursor one row and back, so that the grids showing the dataset draw it again.
void NudgeCursor(db::TDataSet* dataSet) {
  if (!dataSet->Active() || dataSet->IsEmpty()) return;
  // The last row has to step back first: on row 3 of 3, Next would stay on row 3 and the Prior
  // after it would end on row 2.
  if (dataSet->RecNo() >= dataSet->RecordCount()) {
    dataSet->Prior();
    dataSet->Next();
  } else {
    dataSet->Next();
    dataSet->Prior();
  }
}

}  // namespace

// Events are tied to methods by name: each name given to On is registered below with Handler in
// the same spelling, so renaming a handler means changing both places.
TdmDouble::TdmDouble(core::TComponent* owner) : TdmSingle(owner) {
  vcl::TDesigner d(this);
  d.Add(cdsBody1, "cdsBody1")
      .On("AfterOpen", "cdsBody1AfterOpen")
      .On("AfterEdit", "cdsBody1AfterEdit")
      .On("BeforePost", "cdsBody1BeforePost")
      .On("AfterPost", "cdsBody1AfterPost")
      .On("AfterDelete", "cdsBody1AfterDelete")
      .On("OnNewRecord", "cdsBody1NewRecord")
      .On("OnReconcileError", "cdsBody1ReconcileError");
  d.Add(dsBody1, "dsBody1").Set("DataSet", "cdsBody1").On("OnDataChange", "dsBody1DataChange");
  d.Handler("DataModuleCreate", &TdmDouble::DataModuleCreate);
  d.Handler("DataModuleDestroy", &TdmDouble::DataModuleDestroy);
  d.Handler("cdsBody1AfterOpen", &TdmDouble::cdsBody1AfterOpen);
  d.Handler("cdsBody1NewRecord", &TdmDouble::cdsBody1NewRecord);
  d.Handler("cdsBody1AfterEdit", &TdmDouble::cdsBody1AfterEdit);
  d.Handler("cdsBody1BeforePost", &TdmDouble::cdsBody1BeforePost);
  d.Handler("cdsBody1AfterPost", &TdmDouble::cdsBody1AfterPost);
  d.Handler("cdsBody1AfterDelete", &TdmDouble::cdsBody1AfterDelete);
  d.Handler("dsBody1DataChange", &TdmDouble::dsBody1DataChange);
  d.Handler("cdsBody1ReconcileError", &TdmDouble::cdsBody1ReconcileError);
}

// ---- Virtual and dynamic operations ----

void TdmDouble::InitBodyRecord() {
  const db::TDataSetState master = cdsMain->State();
  // A new head has no final keys yet, so its lines get placeholders until PropagateKeys writes the
  // real ones. With the head in any state other than insert, browse or edit, the keys stay
  // untouched.
  if (master == db::TDataSetState::Insert)
    FillKeyPlaceholders();
  else if (master == db::TDataSetState::Browse || master == db::TDataSetState::Edit)
    CopyMasterKeys();
  if (!LineNoField.empty()) {
    std::string lineNo;
    // The number comes from BodyClone rather than cdsBody1, so the search leaves the cursor of the
    // line being inserted alone. An empty result leaves the field as it was.
    GetNextLineNo(BodyClone, LineNoField, lineNo);
    if (!lineNo.empty()) SetFieldValue(cdsBody1->FindField(LineNoField), lineNo, false);
  }
  // Mapped head values go in before the carried ones: CopyFromLastLine fills null fields only, so
  // a value mapped from the head wins over one from the last line.
  CopyMappedFields();
  CopyFromLastLine();
}

void TdmDouble::EditMaster() {
  if (cdsMain->State() == db::TDataSetState::Browse) cdsMain->Edit();
}

void TdmDouble::GetAutoKeyField(std::string& name) {
  const std::vector<std::string> masterNames = KeyNames(MasterKeys);
  const std::vector<std::string> lineNames = KeyNames(DetailKeys);
  std::string lineKey;
  // Head and line keys pair by position. With MasterKeys "TA001,TA002", DetailKeys
  // "TB001,TB002,TB003" and AutoKeyField "TA002", the result is "TA002,TB002". Without a match the
  // line part is empty and the name ends in the comma.
  for (size_t i = 0; i < masterNames.size() && i < lineNames.size(); ++i)
    if (core::SameText(masterNames[i], AutoKeyField)) {
      lineKey = lineNames[i];
      break;
    }
  name = AutoKeyField + "," + lineKey;
}

void TdmDouble::PropagateKeys() {
  if (!cdsBody1->Active() || cdsBody1->IsEmpty()) return;
  // The guards end in reverse order: the line order comes back first, while handlers are still
  // off, then the handlers, and the controls last. With the handlers off, the posts below skip the
  // required-field check, the audit stamp and the clone refresh.
  const TControlsDisabled disabled(cdsBody1);
  const TDataEventsSuspension suspended(dsBody1);
  const TOrderKept order(cdsBody1);
  // In "FLAG" order the lines stay where they are while their keys change.
  cdsBody1->SetIndexFieldNames("FLAG");
  for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
    try {
      cdsBody1->Edit();
      CopyMasterKeys();
      cdsBody1->Post();
    } catch (const std::exception&) {
      // Cancel takes the line out of edit state, so that Next can move on without trying the
      // failed post again.
      cdsBody1->Cancel();
    }
  }
}

void TdmDouble::GetNextLineNo(db::TDataSet* dataSet, const std::string& fieldName,
                              std::string& lineNo) {
  lineNo.clear();
  db::TField* field = dataSet && dataSet->Active() ? dataSet->FindField(fieldName) : nullptr;
  if (!field) return;
  int64_t largest = 0;
  // The shortcut reads the largest number from the sorted set instead of walking the clone. It
  // holds only for the mirrored field and while the row counts agree; otherwise the rows are
  // scanned.
  if (dataSet == BodyClone && mirror_.valid && core::SameText(fieldName, mirror_.lineNoField) &&
      BodyClone->RecordCount() == static_cast<int>(mirror_.lines.size())) {
    // With no numbers held, largest stays 0 and the first line gets 1. Negative numbers never
    // count, for the same reason.
    if (!mirror_.lineNumbers.empty()) largest = std::max(largest, *mirror_.lineNumbers.rbegin());
  } else if (!dataSet->IsEmpty()) {
    const TControlsDisabled disabled(dataSet);
    // The scan moves the cursor, so the row the caller stood on is bookmarked and made current
    // again.
    const db::TBookmark position = dataSet->GetBookmark();
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
      largest = std::max(largest, LineNumberOf(field));
    dataSet->GotoBookmark(position);
  }
  // A largest value of 9 in a text field of size 4 gives "0010". In a size 3 field, 999 would give
  // "1000", so lineNo stays empty. Fields that are not text take the plain digits.
  const std::string digits = core::IntToStr(largest + 1);
  // A number with more digits than the field holds would be cut into another line's number.
  if (db::IsTextType(field->DataType()) && static_cast<int>(digits.size()) > field->Size()) return;
  lineNo = db::IsTextType(field->DataType()) ? PadLeft(digits, field->Size(), '0') : digits;
}

core::Variant TdmDouble::ReservedBodyFlags(int count) {
  // Both bounds are inclusive: a count of 3 gives flags 0 to 3, and a negative count is treated as
  // 0 and gives one flag.
  core::Variant flags = core::VarArrayCreate({0, std::max(count, 0)});
  for (int i = 0; i <= std::max(count, 0); ++i) flags[i] = false;
  return flags;
}

bool TdmDouble::OpenDataSets() {
  if (!TdmSingle::OpenDataSets()) return false;
  // The keys are set before the lines open, so LineNoField is known by then. Without Brokers the
  // list becomes empty.
  SetDetailKeys(Brokers ? Brokers->ServerData().Values("D11_KEY") : "");
  cdsBody1->Open();
  // Lines without persistent fields have their fields only now.
  CopyStructure(this, cdsBody1, BodyClone);
  // The mirror holds pointers to fields of both datasets, which the opening and the new structure
  // may have replaced; the next post or delete therefore copies everything.
  mirror_.valid = false;
  SetAuditLabels(cdsBody1, "CHT");
  return cdsBody1->Active();
}

void TdmDouble::ShowAuditFields(bool show) {
  TdmSingle::ShowAuditFields(show);
  const TControlsDisabled disabled(cdsBody1);
  SetAuditFieldsState(cdsBody1, show);
}

// ---- Keys, line numbers and carried values ----

void TdmDouble::SetDetailKeys(const std::string& keys) {
  if (keys == DetailKeys) return;
  DetailKeys = keys;
  // At creation AutoLineNo is switched on while the list may still be empty; this line then
  // supplies the field once the list arrives. A LineNoField that is already set is kept.
  if (AutoLineNo && LineNoField.empty()) LineNoField = LastKeyName(DetailKeys);
}

void TdmDouble::SetAutoLineNo(bool value) {
  if (value == AutoLineNo) return;
  AutoLineNo = value;
  LineNoField.clear();
  if (value && !DetailKeys.empty()) LineNoField = LastKeyName(DetailKeys);
}

void TdmDouble::CopyMasterKeys() {
  const std::vector<std::string> masterNames = KeyNames(MasterKeys);
  const std::vector<std::string> lineNames = KeyNames(DetailKeys);
  // The shorter list sets the end: with two head keys and three line keys, the third line key, the
  // line number, is left alone.
  for (size_t i = 0; i < masterNames.size() && i < lineNames.size(); ++i) {
    db::TField* master = cdsMain->FindField(masterNames[i]);
    db::TField* line = cdsBody1->FindField(lineNames[i]);
    if (!master || !line) continue;
    // A browsing line must be put into edit before a field can be written; a line already in edit
    // or insert goes on as it is. Posting is left to the caller.
    if (cdsBody1->State() == db::TDataSetState::Browse) cdsBody1->Edit();
    line->SetValue(master->Value());
  }
}

void TdmDouble::FillKeyPlaceholders() {
  const std::vector<std::string> lineNames = KeyNames(DetailKeys);
  // Writing i + 1 < size also covers an empty list, where size() - 1 would wrap round to a huge
  // unsigned value. The last key is left out because it holds the line number.
  for (size_t i = 0; i + 1 < lineNames.size(); ++i) {
    db::TField* line = cdsBody1->FindField(lineNames[i]);
    if (line && db::IsTextType(line->DataType())) SetFieldValue(line, kKeyPlaceholder, false);
  }
}

void TdmDouble::CopyMappedFields() {
  for (const std::string& pair : core::SplitString(KeyMap, ',')) {
    const size_t arrow = pair.find("->");
    if (arrow == std::string::npos) continue;
    db::TField* master = cdsMain->FindField(core::Trim(pair.substr(0, arrow)));
    db::TField* line = cdsBody1->FindField(core::Trim(pair.substr(arrow + 2)));
    // Equal texts are skipped before Edit, so a line that already agrees with the head is not put
    // into edit for nothing.
    if (!master || !line || master->AsString() == line->AsString()) continue;
    if (cdsBody1->State() == db::TDataSetState::Browse) cdsBody1->Edit();
    // For the pair "TA010->TB010", TB010 takes the text of TA010. The arrow is two characters
    // long, hence arrow + 2 above.
    line->SetAsString(master->AsString());
  }
}

void TdmDouble::CopyFromLastLine() {
  if (!BodyClone->Active() || BodyClone->IsEmpty()) return;
  // The last row in the clone's own order is the model, and the clone's cursor stays there. Code
  // that needs another clone row positions itself first, as MirrorPost and MirrorDelete do.
  BodyClone->Last();
  for (const std::string& name : core::SplitString(Form().FormCarriedLineFields(), ',')) {
    db::TField* line = cdsBody1->FindField(core::Trim(name));
    db::TField* last = BodyClone->FindField(core::Trim(name));
    if (line && last && line->IsNull()) SetFieldValue(line, last->AsString(), false);
  }
}

// ---- The copy of the lines ----

bool TdmDouble::SyncBodyClone() {
  // Marked invalid first, so a copy that stops halfway cannot be taken for a true mirror later.
  mirror_.valid = false;
  try {
    if (!CloneHasLineFields() && !CopyStructure(this, cdsBody1, BodyClone)) return false;
    const TControlsDisabled disabled(cdsBody1);
    if (!CopyRows(cdsBody1, BodyClone, dsBody1)) return false;
    RebuildMirror();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TdmDouble::RebuildMirror() {
  mirror_ = TCloneMirror();
  // The head's bookmark, both orders and the filter are stored because a change in any of them can
  // change which lines are shown or where they stand; MirrorFollows compares them.
  mirror_.master = cdsMain->GetBookmark();
  mirror_.indexFieldNames = cdsBody1->IndexFieldNames();
  mirror_.indexName = cdsBody1->IndexName();
  mirror_.cloneIndexFieldNames = BodyClone->IndexFieldNames();
  mirror_.cloneIndexName = BodyClone->IndexName();
  mirror_.filter = cdsBody1->Filter();
  mirror_.filtered = cdsBody1->Filtered();
  mirror_.lineNoField = LineNoField;
  for (db::TField* field : cdsBody1->FieldList())
    if (IsCopiedField(*field))
      if (db::TField* copy = BodyClone->FindField(field->FieldName()))
        mirror_.fields.emplace_back(field, copy);
  if (!cdsBody1->IsEmpty()) {
    // The walk makes each line current in turn; with handlers off, the scroll and data-change
    // handlers do not run for every row.
    const TDataEventsSuspension suspended(dsBody1);
    const db::TBookmark position = cdsBody1->GetBookmark();
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next())
      mirror_.lines.push_back(cdsBody1->GetBookmark());
    cdsBody1->GotoBookmark(position);
  }
  mirror_.cloneLineNo = LineNoField.empty() ? nullptr : BodyClone->FindField(LineNoField);
  if (mirror_.cloneLineNo)
    for (BodyClone->First(); !BodyClone->Eof(); BodyClone->Next())
      mirror_.lineNumbers.insert(LineNumberOf(mirror_.cloneLineNo));
  // Bookmarks and clone rows are matched by index, so differing counts make the mirror unusable
  // from the start.
  mirror_.valid = static_cast<int>(mirror_.lines.size()) == BodyClone->RecordCount();
}

bool TdmDouble::CloneHasLineFields() const {
  if (!BodyClone->Active()) return false;
  int copied = 0;
  for (const db::TField* field : cdsBody1->FieldList())
    if (IsCopiedField(*field)) {
      // The check goes both ways: each copied line field must exist in the clone, and the equal
      // count at the end rules out extra clone fields.
      if (!BodyClone->FindField(field->FieldName())) return false;
      ++copied;
    }
  return copied == BodyClone->FieldCount();
}

bool TdmDouble::MirrorFollows() const {
  return mirror_.valid && cdsBody1->Active() && BodyClone->Active() &&
         BodyClone->RecordCount() == static_cast<int>(mirror_.lines.size()) &&
         mirror_.master == cdsMain->GetBookmark() &&
         mirror_.indexFieldNames == cdsBody1->IndexFieldNames() &&
         mirror_.indexName == cdsBody1->IndexName() &&
         mirror_.cloneIndexFieldNames == BodyClone->IndexFieldNames() &&
         mirror_.cloneIndexName == BodyClone->IndexName() && mirror_.filter == cdsBody1->Filter() &&
         mirror_.filtered == cdsBody1->Filtered() && mirror_.lineNoField == LineNoField;
}

void TdmDouble::CopyLineToClone() {
  for (const auto& [line, copy] : mirror_.fields) copy->SetAsString(line->AsString());
}

void TdmDouble::ForgetCloneLineNumber() {
  if (!mirror_.cloneLineNo) return;
  // Erasing through the iterator removes a single entry. Two lines may carry the same number, and
  // erasing by value would drop both.
  auto found = mirror_.lineNumbers.find(LineNumberOf(mirror_.cloneLineNo));
  if (found != mirror_.lineNumbers.end()) mirror_.lineNumbers.erase(found);
}

void TdmDouble::RememberCloneLineNumber() {
  if (mirror_.cloneLineNo) mirror_.lineNumbers.insert(LineNumberOf(mirror_.cloneLineNo));
}

// The posted line into its clone row: a new line is inserted where the lines show it, an
// edited one is rewritten in place. False when the clone cannot follow this way.
bool TdmDouble::MirrorPost() {
  std::vector<db::TBookmark>& lines = mirror_.lines;
  const int size = static_cast<int>(lines.size());
  const db::TBookmark line = cdsBody1->GetBookmark();
  // RecNo counts from 1 and the mirror from 0. With three lines and a new one shown second, count
  // is 4, size 3 and to 1: the clone inserts before its row 2 and the bookmark goes in at index 1.
  const int to = cdsBody1->RecNo() - 1;
  const int count = cdsBody1->RecordCount();
  if (pendingPost_.inserting) {
    if (count != size + 1 || to < 0 || to > size) return false;
    if (to == size) {
      // Behind the last row there is no row to insert before, so the new one is appended.
      BodyClone->Append();
    } else {
      BodyClone->SetRecNo(to + 1);
      BodyClone->Insert();
    }
    CopyLineToClone();
    BodyClone->Post();
    lines.insert(lines.begin() + to, line);
  } else {
    const int from = pendingPost_.index;
    // An edited line must still have the same bookmark and position. If the edit changed a sort
    // key and moved the line, the whole copy takes over.
    if (count != size || from < 0 || from >= size || lines[size_t(from)] != line || from != to)
      return false;
    BodyClone->SetRecNo(from + 1);
    // The old number must be taken out before the copy overwrites it in the clone row; the new one
    // is added after the post.
    ForgetCloneLineNumber();
    BodyClone->Edit();
    CopyLineToClone();
    BodyClone->Post();
  }
  RememberCloneLineNumber();
  // A clone with an order of its own may have put the row elsewhere.
  return BodyClone->RecNo() - 1 == to;
}

// The deleted line's clone row goes too. After a delete the cursor stands on the line that
// followed it, or on the new last line when the last one went.
bool TdmDouble::MirrorDelete() {
  std::vector<db::TBookmark>& lines = mirror_.lines;
  const int count = cdsBody1->RecordCount();
  // Exactly one line must be missing; this also keeps at + 1 below within the mirror.
  if (count + 1 != static_cast<int>(lines.size())) return false;
  int gone = 0;
  if (count > 0) {
    const int at = cdsBody1->RecNo() - 1;
    const db::TBookmark current = cdsBody1->GetBookmark();
    if (at < 0 || at >= count) return false;
    // With lines A, B, C, deleting B leaves the cursor on C at index 1, and lines[2] is C, so
    // index 1 went. Deleting C leaves it on B at index 1, which is now last, so index 2 went.
    if (lines[size_t(at) + 1] == current)
      gone = at;
    else if (lines[size_t(at)] == current && at + 1 == count)
      gone = at + 1;
    else
      return false;
  }
  BodyClone->SetRecNo(gone + 1);
  // The number is read from the clone's current row, so this has to come before the delete.
  ForgetCloneLineNumber();
  BodyClone->Delete();
  lines.erase(lines.begin() + gone);
  return true;
}

void TdmDouble::RefreshBodyClone(bool afterDelete) {
  // The noted position serves one refresh. Once cleared, index is -1, and a post that did not pass
  // cdsBody1BeforePost fails MirrorPost's check and leads to a whole copy.
  const TPendingPost pending = pendingPost_;
  pendingPost_ = TPendingPost();
  bool followed = false;
  if (MirrorFollows()) {
    pendingPost_ = pending;
    try {
      followed = afterDelete ? MirrorDelete() : MirrorPost();
    } catch (const std::exception&) {
      // A failure here is not final: a half-changed clone row does no harm, because SyncBodyClone
      // then rebuilds the clone and the mirror.
      followed = false;
    }
    pendingPost_ = TPendingPost();
  }
  if (!followed && !SyncBodyClone()) throw core::Exception(kCloneError);
}

void TdmDouble::SortBodyByField(const std::string& fieldName) {
  if (!Form().FormLineSortEnabled() || !cdsBody1->Active()) return;
  try {
    if (!ApplyTitleSort(cdsBody1, BodySortField, DefaultBodyIndex, fieldName)) return;
    {
      // Handlers are off only inside this block, so the cursor moves go unnoticed by them and they
      // are back before ShowKeyInStatus runs.
      const TDataEventsSuspension masterSuspended(dsMain);
      const TDataEventsSuspension linesSuspended(dsBody1);
      NudgeCursor(cdsMain);
      NudgeCursor(cdsBody1);
    }
    Form().ShowKeyInStatus();
  } catch (const std::exception& error) {
    WriteAlert(Brokers ? Brokers->ProgramID : "", std::string("DoubleCD-1025:") + error.what(),
               "D");
  }
}

// ---- Handlers ----

void TdmDouble::DataModuleCreate(core::TObject* sender) {
  BodyClone = new db::TClientDataSet(this);
  CopyStructure(this, cdsBody1, BodyClone);
  EditMasterOnBodyChange = true;
  SetAutoLineNo(true);
  TdmSingle::DataModuleCreate(sender);
}

void TdmDouble::DataModuleDestroy(core::TObject* sender) {
  TdmSingle::DataModuleDestroy(sender);
  // The base class finishes first, then the clone is freed and its pointer cleared, so that no
  // later code finds a dangling pointer.
  if (BodyClone) BodyClone->Free();
  BodyClone = nullptr;
}

void TdmDouble::cdsBody1AfterOpen(db::TDataSet*) { mirror_.valid = false; }

void TdmDouble::cdsBody1NewRecord(db::TDataSet* dataSet) {
  // Lines are added only while the document is being added or edited.
  if (!IsEditing(cdsMain)) {
    dataSet->Cancel();
    return;
  }
  // The order matters: audit fields first, then keys, number and carried values, and
  // FillNullFields last, since CopyFromLastLine needs to find the fields still null.
  StampAuditFields(dataSet);
  InitBodyRecord();
  FillNullFields(dataSet);
  if (vcl::TwwDBGrid* grid = Form().FormLineGrid())
    if (grid->FixedCols() < grid->ColumnCount()) grid->SetSelectedIndex(grid->FixedCols());
}

void TdmDouble::cdsBody1AfterEdit(db::TDataSet* dataSet) { StampAuditFields(dataSet); }

void TdmDouble::cdsBody1BeforePost(db::TDataSet* dataSet) {
  if (!Form().CheckRequired(dataSet)) throw core::EAbort();
  // The hook runs before the veto, so RejectBodyPost judges the line with whatever the hook has
  // filled in. EAbort stops the post.
  BeforeBodyPost();
  if (RejectBodyPost()) throw core::EAbort();
  // State and position are taken before the post, because afterwards the line is browsing and may
  // stand elsewhere in the order. A refused post does not get this far.
  pendingPost_.inserting = dataSet->State() == db::TDataSetState::Insert;
  pendingPost_.index = dataSet->RecNo() - 1;
}

void TdmDouble::cdsBody1AfterPost(db::TDataSet*) {
  // The head goes into edit first, so it is marked as changed even if refreshing the clone raises
  // an exception.
  if (EditMasterOnBodyChange) EditMaster();
  RefreshBodyClone(false);
}

void TdmDouble::cdsBody1AfterDelete(db::TDataSet*) {
  if (EditMasterOnBodyChange) EditMaster();
  RefreshBodyClone(true);
}

void TdmDouble::dsBody1DataChange(core::TObject*, db::TField*) { Form().ShowKeyInStatus(); }

void TdmDouble::cdsBody1ReconcileError(db::TClientDataSet*, db::EReconcileError& error,
                                       db::TUpdateKind, db::TReconcileAction&) {
  const TFormServices& form = Form();
  // The cast gives null when the owner is not a window control. The reconcile action is left as
  // the caller passed it.
  vcl::MessageBox(dynamic_cast<vcl::TWinControl*>(Owner()),
                  core::VarToStr(form.TextToDisplay(core::Variant(error.Message()))),
                  core::VarToStr(form.TextToDisplay(core::Variant(kSaveErrorCaption))),
                  vcl::MB_OK | vcl::MB_ICONERROR);
  WriteAlert(kSaveFailedSource, "Context :" + error.Context(), "D");
  WriteAlert(kSaveFailedSource, "PreviousError :" + core::IntToStr(error.PreviousError()), "D");
}
