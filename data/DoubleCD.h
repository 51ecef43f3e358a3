#pragma once
// The master-detail data module: the document lines cdsBody1 (shown through dsBody1) nested
// in the head cdsMain, so that a head and its lines travel and are saved as one packet. New
// lines get the head keys (twenty tildes while the head itself is new), the next line number
// and the carried values of the last line; posting or deleting a line keeps the head in edit;
// BodyClone mirrors the lines for numbering; the head keys go into every line before saving.
//
// Keeping BodyClone up to date costs one row per line post or delete (the whole copy runs
// only when the lines changed in a way the clone did not follow), so editing n lines stays
// linear in n.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/SingleCD.h"
#include "platform/core/Variant.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/DBClientDataSet.h"

class TdmDouble : public TdmSingle {
  ORM_CLASS_NO_PROPERTIES(TdmDouble, TdmSingle)
 public:
  explicit TdmDouble(core::TComponent* owner);

  vcl::TwwClientDataSet* cdsBody1 = nullptr;
  db::TDataSource* dsBody1 = nullptr;

  // Comma list of the line key fields (server data "D11_KEY").
  std::string DetailKeys;
  // The head-to-line map: "masterField->lineField" pairs separated by ",".
  std::string KeyMap;
  // The last line key is a line number filled automatically.
  bool AutoLineNo = false;
  // The line-number field: the last name of DetailKeys while AutoLineNo is on.
  std::string LineNoField;
  // A copy of the current document's lines (the data fields of cdsBody1), owned.
  db::TClientDataSet* BodyClone = nullptr;
  // The field the lines are sorted by through a column title.
  db::TField* BodySortField = nullptr;
  // Posting or deleting a line puts the head into edit; off while a copy appends lines.
  bool EditMasterOnBodyChange = true;
  // The index field names a cleared line sort gives back to cdsBody1.
  std::string DefaultBodyIndex;

  // Virtual operations, in slot order after those of the single-table data module.
  // Fills a new line: head keys (or placeholders), line number, mapped and carried values.
  virtual void InitBodyRecord();
  // Puts the head into edit when it is browsing.
  virtual void EditMaster();

  // Overrides.
  // AutoKeyField + "," + the line key at the same position in DetailKeys.
  void GetAutoKeyField(std::string& name) override;
  // Copies the head keys into every line, walking the lines in "FLAG" order; a line whose
  // post fails is cancelled and the walk goes on.
  void PropagateKeys() override;

  // Dynamic operations.
  // True vetoes a line post; false here.
  virtual bool RejectBodyPost() { return false; }
  // The largest value of the field over the rows of `dataSet` (text read as an integer, 0
  // when not a number) plus one, zero-filled to the field's size; empty when the dataset
  // has no such field or the number has more digits than the field holds.
  virtual void GetNextLineNo(db::TDataSet* dataSet, const std::string& fieldName,
                             std::string& lineNo);
  // Hooks that nothing calls: false, and an array of count + 1 false flags.
  virtual bool ReservedBodyHook() { return false; }
  virtual core::Variant ReservedBodyFlags(int count);
  // Runs before every line post and before the form saves; nothing here.
  virtual void BeforeBodyPost() {}
  // Then: the line keys from the server, cdsBody1 opened, its audit labels in "CHT"; true
  // when cdsBody1 is open.
  bool OpenDataSets() override;
  // Then the audit fields of cdsBody1 the same way.
  void ShowAuditFields(bool show) override;

  // Takes the line key list when it differs; with AutoLineNo on and no LineNoField yet,
  // its last name becomes LineNoField.
  void SetDetailKeys(const std::string& keys);
  // A change clears LineNoField; on, the last name of DetailKeys becomes LineNoField.
  void SetAutoLineNo(bool value);
  // Name i of MasterKeys into name i of DetailKeys, where both fields exist.
  void CopyMasterKeys();
  // Twenty tildes into every string line key but the last, until the keys are copied.
  void FillKeyPlaceholders();
  // For each pair of KeyMap whose texts differ, the line field takes the head field's text.
  void CopyMappedFields();
  // Null fields of the new line that the form carries take the last clone row's values.
  void CopyFromLastLine();
  // Copies every line into BodyClone (emptied first); the current line stays current.
  // True when it ran.
  bool SyncBodyClone();
  // A click on a line column title: ascending, descending, ascending; an empty name gives
  // back DefaultBodyIndex. Only while the form allows line sorting and browses.
  void SortBodyByField(const std::string& fieldName);

  // Published handlers.
  void DataModuleCreate(core::TObject* sender);
  void DataModuleDestroy(core::TObject* sender);
  // Lines opened anew: the clone no longer mirrors them.
  void cdsBody1AfterOpen(db::TDataSet* dataSet);
  void cdsBody1NewRecord(db::TDataSet* dataSet);
  void cdsBody1AfterEdit(db::TDataSet* dataSet);
  void cdsBody1BeforePost(db::TDataSet* dataSet);
  void cdsBody1AfterPost(db::TDataSet* dataSet);
  void cdsBody1AfterDelete(db::TDataSet* dataSet);
  void dsBody1DataChange(core::TObject* sender, db::TField* field);
  // Shows a line the server refused ("保存错误") and writes its context and previous error
  // to the error log ("保存失败").
  void cdsBody1ReconcileError(db::TClientDataSet* dataSet, db::EReconcileError& error,
                              db::TUpdateKind updateKind, db::TReconcileAction& action);

 private:
  // What BodyClone mirrors: the lines of one head record in one order (clone row i is the
  // line of bookmark lines[i]), the field pairs copied, and the line numbers it holds.
  struct TCloneMirror {
    bool valid = false;
    db::TBookmark master;
    std::string indexFieldNames, indexName, cloneIndexFieldNames, cloneIndexName, filter;
    bool filtered = false;
    std::string lineNoField;
    std::vector<db::TBookmark> lines;
    std::vector<std::pair<const db::TField*, db::TField*>> fields;
    db::TField* cloneLineNo = nullptr;
    std::multiset<int64_t> lineNumbers;
  };
  // Where the line being posted stood before the post.
  struct TPendingPost {
    bool inserting = false;
    int index = -1;
  };

  // The clone is open with the data fields the lines have now.
  bool CloneHasLineFields() const;
  // After a whole copy: what the clone now mirrors.
  void RebuildMirror();
  // The clone still mirrors the current document's lines in their current order.
  bool MirrorFollows() const;
  // The posted or deleted line's clone row alone; false when the clone cannot follow so.
  bool MirrorPost();
  bool MirrorDelete();
  // The current line's data fields into the clone row being edited or inserted.
  void CopyLineToClone();
  // The line number of the clone's current row out of, and into, the mirrored numbers.
  void ForgetCloneLineNumber();
  void RememberCloneLineNumber();
  // After a line post or delete: the clone follows that line, or is copied whole; raises
  // "Copy Body Clone Error!!" when neither works.
  void RefreshBodyClone(bool afterDelete);

  TCloneMirror mirror_;
  TPendingPost pendingPost_;
};
