#pragma once
// The local data dictionary: texts, widths, choice lists and component settings of the
// windows, per language, from three files in the client folder's "C_DATA\" (client
// datasets in the XML datapacket form):
//   "DDFD" + language + ".cds"   dataset fields of a program: label, width, kind, position,
//                                 hint of the bound control
//   "DDFM" + language + ".cds"   the choices (stored value, display text) of those fields
//   "DDOBJ" + language + ".cds"  values of published properties of window components
// Rows belong to a program code or a framework class key ("Radical", "Base" ...), compared
// without regard to case. A file that is missing or cannot be read applies nothing.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/Controls.h"

// The folder of the dictionary files (the client folder + "C_DATA\"), and the files of a
// language. Empty when the client folder is not configured.
std::string DictionaryFolder();
std::string FieldDictionaryFile(const std::string& language);
std::string ChoiceDictionaryFile(const std::string& language);
std::string ObjectDictionaryFile(const std::string& language);

// Component settings: each DDOBJ row of the key names a component of the form, a property
// path ("Font.Name") and the value as text.
class TDDObject {
 public:
  TDDObject(std::string language, std::string key, core::TComponent* form);
  // Sets every property the rows name; rows naming a missing component or property, and
  // values the property does not take, are skipped.
  void Apply();

 private:
  std::string language_;
  std::string key_;
  core::TComponent* form_;
};

// What the dictionary applied to one field.
struct TDDFieldRecord {
  std::string dataSetName;
  std::string fieldName;  // at most ten characters
  int position = 0;
  std::string kind;  // "DATE", "PERCENT" or other
  core::Weak<vcl::TControl> control;
  std::string displayList;  // each choice's display text followed by ";"
  std::string valueList;    // each choice's stored value followed by ";"
  std::string hint;
};

// Field texts: labels, widths, visibility and positions of the data module's fields, hints
// of the controls bound to them, and choice lists of their combo boxes, check boxes and
// radio groups. Kept by the window for its life.
class TDDField {
 public:
  TDDField(std::string language, std::string key, core::TComponent* form,
           core::TComponent* dataModule);
  ~TDDField();
  TDDField(const TDDField&) = delete;
  TDDField& operator=(const TDDField&) = delete;

  void Apply();

  const std::string& Key() const { return key_; }
  core::TComponent* Form() const { return form_; }
  core::TComponent* DataModule() const { return dataModule_; }
  const std::vector<TDDFieldRecord>& Records() const { return records_; }

 private:
  bool LoadFiles();
  void ApplyDataSet(db::TDataSet& dataSet);
  void ApplyRow(db::TDataSet& dataSet);
  void ApplyPositions();

  std::string language_;
  std::string key_;
  core::TComponent* form_;
  core::TComponent* dataModule_;
  core::Owned<db::TClientDataSet> fields_;   // DDFD rows of the key
  core::Owned<db::TClientDataSet> choices_;  // DDFM rows, following the current DDFD row
  core::Owned<db::TDataSource> fieldsSource_;
  std::vector<TDDFieldRecord> records_;
};

// Applies the DDOBJ rows of `key` to the form.
void ApplyObjectDictionary(const std::string& language, const std::string& key,
                           core::TComponent* form);
// Applies the DDFD and DDFM rows of `key` to the data module's fields and the form's
// controls and returns what was applied; null when it cannot be created.
std::unique_ptr<TDDField> CreateFieldDictionary(const std::string& language, const std::string& key,
                                                core::TComponent* form,
                                                core::TComponent* dataModule);
