#pragma once
// The first data module that holds data: the master client dataset cdsMain with its data
// source dsMain, opened from the application server after connecting (table and key names
// from the server data, packets of at most 20 rows), the audit fields stamped on insert and
// edit, and the number classes that round typed numbers to a fixed count of decimals.
#include <array>
#include <string>

#include "data/RadicalCD.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/DBClientDataSet.h"

// One number class: the fields it rounds ("cdsMain:TA008,TA009;cdsBody1:TB022", dataset and
// field names without regard to case) and its decimals.
struct TNumberClass {
  std::string Fields;
  int Decimals = 0;
};

class TdmBase : public TdmRadical {
  ORM_CLASS_NO_PROPERTIES(TdmBase, TdmRadical)
 public:
  explicit TdmBase(core::TComponent* owner);

  vcl::TwwClientDataSet* cdsMain = nullptr;
  db::TDataSource* dsMain = nullptr;

  std::string MasterKeys;  // upper-cased comma list of the master key fields
  std::array<core::Variant, 10> KeyValues;
  std::string MasterTable;
  std::string AutoKeyField;
  std::string DateField;
  std::array<TNumberClass, 12> NumberClasses;

  // Virtual operations, in slot order after those of the root data module.
  bool IsLocalServer() override;
  // Takes the key list (upper-cased) when it differs from the current one.
  virtual void SetMasterKeys(const std::string& keys);
  // Gives classes 0-4 their decimals 0-4 and class 11 seven, then attaches NumberFieldSetText
  // to every listed field that has no set-text handler yet.
  virtual void SetupNumberFields();

  // Dynamic operations.
  // Opens cdsMain from the server: packet size, master table and keys, audit labels; true
  // when it is open. Exceptions reach the caller.
  bool OpenDataSets() override;
  // Audit fields of cdsMain: Visible and ReadOnly := show.
  virtual void ShowAuditFields(bool show);

  // Published handlers.
  void DataModuleCreate(core::TObject* sender);
  void DataModuleDestroy(core::TObject* sender);
  void cdsMainNewRecord(db::TDataSet* dataSet);
  void cdsMainAfterEdit(db::TDataSet* dataSet);
  void cdsMainBeforePost(db::TDataSet* dataSet);
  void cdsMainBeforeScroll(db::TDataSet* dataSet);
  void cdsMainAfterScroll(db::TDataSet* dataSet);
  // Rounds a typed number to the decimals of the first class that lists the field; blank or
  // unreadable text stores 0. Outside edit and insert, or for a field no class lists, the
  // text is dropped.
  void NumberFieldSetText(db::TField* sender, const std::string& text);

  // The decimals of the first class listing the field; false when none does.
  bool NumberClassDecimals(const db::TField* field, int& decimals) const;
};
