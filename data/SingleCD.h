#pragma once
// The data module of single-table windows (the master-detail data module derives from it):
// the save path (pending change counters made final, the record posted, the change log sent
// to the server in one delta that must apply without an error, refused rows shown and
// logged), the automatically numbered last key field, default and carried-over values for
// new master records, the current key captured and turned into a where-condition, sorting
// by a column title, fetching every packet, and the spreadsheet exports.
#include <string>

#include "data/BaseCD.h"
#include "platform/core/Variant.h"
#include "platform/db/ClientDataSet.h"
#include "platform/vcl/Classes.h"

class TOLEExcel;

class TdmSingle : public TdmBase {
  ORM_CLASS_NO_PROPERTIES(TdmSingle, TdmBase)
 public:
  explicit TdmSingle(core::TComponent* owner);

  // The last master key field is numbered automatically (AutoKeyField).
  bool AutoKey = false;
  // NAME=value lines carried from the last saved new record into the next new one. Values
  // keep one trailing space so that an empty value still keeps its line.
  vcl::TStringList KeptValues;
  // The field cdsMain is sorted by through a column title; none at start.
  db::TField* SortField = nullptr;
  int KeyCount = 0;
  // Row 0 field names, row 1 values, given to each new master record; unassigned when none.
  core::Variant DefaultValues;
  // The index field names a cleared title sort gives back to cdsMain.
  std::string DefaultIndexFields;
  // The spreadsheet program both exports drive.
  TOLEExcel* OLEExcel1 = nullptr;

  // Virtual operations, in slot order after those of the base data module.
  // A change switches the automatic key on or off; on, the last master key field becomes
  // AutoKeyField and stops being required.
  virtual void SetAutoKey(bool value);
  // Gives the new master record the values of DefaultValues whose fields it has.
  virtual void ApplyDefaultValues();
  virtual void GetAutoKeyField(std::string& name);
  // Copies the keys into the dependent rows right before a save; nothing to copy here.
  virtual void PropagateKeys() {}
  // The rows of the dataset into a new workbook of the spreadsheet program, and into a
  // tab-separated text file.
  virtual bool ExportToExcel(db::TDataSet* dataSet, core::TComponent* owner, bool useDecimals);
  virtual bool ExportToText(db::TDataSet* dataSet, core::TComponent* owner, bool flag);
  // Fetches packets until none comes, then goes to the first record.
  virtual void FetchAll(db::TDataSet* dataSet);
  // The decimals of the first number class among 0-10 whose field-list text contains the
  // name anywhere (also inside a longer name); 0 when none does.
  virtual int GetFieldDecimals(const std::string& fieldName);
  // Text := the shown part (before the tab) of the first item of the field's combo box that
  // contains displayText; displayText itself when the field has no combo box or no item
  // matches. `owner` has no effect.
  virtual void GetComboText(db::TDataSet* dataSet, core::TComponent* owner, std::string& text,
                            const std::string& displayText, const std::string& fieldName);

  // Overrides.
  // Then: the automatic key off (the flag only), kept values back, default values given.
  void InitNewRecord() override;
  // Then: KeyCount, and with the automatic key on the last key field numbered.
  void SetMasterKeys(const std::string& keys) override;

  // Dynamic operations.
  // Makes every pending change counter final, posts the dataset when it is being edited or
  // inserted and applies its change log allowing no error; true when the server applied it.
  // Refused rows reach cdsMainReconcileError first. An exception of the apply call is written
  // to the error log and passed on. A successful save in add mode remembers the kept values.
  virtual bool SaveData(db::TDataSet* dataSet);

  // Every negative FLAG of the current record (of every record, from the last to the first,
  // for a nested dataset when `nested`) and of the records nested in it becomes its absolute
  // value, with controls disabled and the dataset handlers detached meanwhile.
  void NormalizeFlags(db::TDataSet* dataSet, bool nested);
  // The current values of the KeptValues fields of cdsMain into the list; null values and
  // fields that cannot be read drop their line.
  void RememberKeptValues();
  // The kept values (trimmed) into the new record, past read-only; errors are ignored.
  void RestoreKeptValues();
  // Every kept value becomes a single space.
  void ClearKeptValues();
  // KeyValues[k] := the text of the k-th master key field (k from 1, at most ten).
  void SaveKeyValues();
  // The condition that selects the current master record ("T.K1 = 'A' and T.K2 = 1"); only
  // while cdsMain is browsing. Text values are quoted with embedded quotes doubled. True when
  // browsing and the condition is not empty.
  bool KeyCondition(std::string& where);
  // A click on a column title: ascending, the same column again descending, then ascending
  // again; an empty name gives back DefaultIndexFields. Only while the owning form allows
  // title sorting and browses.
  void SortByField(const std::string& fieldName);
  // Ordered by index field names, or by a named index that is not descending.
  static bool IsAscendingOrder(db::TClientDataSet* dataSet);

  // Published handler: shows a row the server refused through the owning form's converter
  // and writes its context and previous error to the error log.
  void cdsMainReconcileError(db::TClientDataSet* dataSet, db::EReconcileError& error,
                             db::TUpdateKind updateKind, db::TReconcileAction& action);

 protected:
  // The server's text of a refused row followed by the row's table and keys.
  static std::string RefusedRowText(const db::EReconcileError& error);
  // The order step of a title click on `dataSet`, remembered in `sortField`; true when the
  // number of records differs afterwards (the caller then refreshes the grids).
  bool ApplyTitleSort(db::TClientDataSet* dataSet, db::TField*& sortField,
                      const std::string& defaultIndexFields, const std::string& fieldName);

 private:
  // The last name of MasterKeys becomes AutoKeyField and stops being required in cdsMain.
  void NumberLastKeyField();
  // The negative FLAG of the current record made positive (edit, forced set, post).
  static void NormalizeCurrentFlag(db::TDataSet* dataSet);
};
