/*
 * Customises a window's components and data fields from per-language dictionary files, so
 * captions, widths and choice lists can differ without changing the window itself. One path reads
 * property rows and sets each value on a named component. The other loads field rows and links the
 * choice rows to them as a detail set, so moving to a field row also selects its choices. It then
 * walks every dataset of the data module, changes the matching fields and their controls, and
 * collects a record of each applied row for a last pass. A missing file or a bad row leaves the
 * design-time settings in place rather than raising.
 */
#include "data/DataDictionary.h"

#include <utility>

#include "common/HarrowIni.h"
#include "common/SqlLiteral.h"
#include "controls/DBLabel.h"
#include "controls/FDbChkBox.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/win/Paths.h"

namespace {

// The edit mask the dictionary gives percent fields. It has no date mask and no date
// handlers of its own, so "DATE" rows leave date fields as their data module made them.
const std::string kPercentMask;

// An empty folder gives an empty name, which OpenDictionary treats as a missing file. Otherwise
// the parts are simply joined: prefix "DDFD" and language "EN" give the folder followed by
// "DDFDEN.cds".
std::string DictionaryFile(const std::string& prefix, const std::string& language) {
  const std::string folder = DictionaryFolder();
  return folder.empty() ? std::string() : folder + prefix + language + ".cds";
}

// Opens a dictionary file, keeping the rows whose `keyColumn` is the key (without regard to
// case) when a key column is given. False when the file is missing or cannot be read.
bool OpenDictionary(db::TClientDataSet& rows, const std::string& file, const char* keyColumn,
                    const std::string& key) {
  if (file.empty() || !win::FileExists(file)) return false;
  try {
    rows.LoadFromFile(win::ToNativePath(file));
    // Both sides are upper-cased, so the key "Base" is searched as BASE and also finds rows stored
    // as "base". Without a key column the key is ignored and every row stays visible. The filter
    // hides the other rows from First and Next, so callers can loop without testing the key again.
    if (keyColumn) {
      std::string filter = "UPPER(";
      filter.append(keyColumn).append(") = ").append(SqlQuoted(core::UpperCase(key)));
      rows.SetFilter(filter);
      rows.SetFiltered(true);
    }
  } catch (const std::exception&) {
    return false;
  }
  return rows.Active();
}

// A column the file lacks makes FieldByName raise. The callers depend on this: their own handlers
// decide whether one row or the rest of the file is skipped.
std::string Text(db::TDataSet& rows, const char* column) {
  return rows.FieldByName(column)->AsString();
}

// Sets the property a dotted path names, starting at the component; a path through a
// missing property or a value the property does not take changes nothing.
void SetPropertyPath(core::TComponent* component, const std::string& path,
                     const std::string& value) {
  const core::PropertyTarget target = core::FindPropertyPath(component, path);
  if (!target) return;
  // The exception is swallowed here, per property, so that one bad value does not end the row loop
  // of TDDObject::Apply.
  try {
    vcl::SetPropertyText(target.object, *target.property, value);
  } catch (const std::exception&) {
  }
}

struct Choice {
  std::string value;
  std::string display;
};

// Gives a combo box, check box or radio group the field's choices.
void FillChoiceControl(core::TComponent* component, const std::vector<Choice>& choices) {
  // With the map list on, each item holds the shown text and the stored value separated by a tab,
  // so the choice Y shown as "Yes" becomes "Yes", tab, "Y". The display text has to come first.
  if (auto* combo = dynamic_cast<vcl::TDBComboBox*>(component)) {
    combo->SetMapList(true);
    vcl::TStrings& items = combo->Items();
    items.BeginUpdate();
    items.Clear();
    for (const Choice& choice : choices) items.Add(choice.display + "\t" + choice.value);
    items.EndUpdate();
    return;
  }
  // A check box takes its two values by position: the first choice is the checked value, the
  // second the unchecked one, and further choices are ignored. Choices Y and N give Y checked and
  // N unchecked; with Y alone the unchecked value is empty text.
  auto valueAt = [&](size_t i) { return i < choices.size() ? choices[i].value : std::string(); };
  if (auto* box = dynamic_cast<TFDbCheckBox*>(component)) {
    box->SetValueChecked(valueAt(0));
    box->SetValueUnchecked(valueAt(1));
  } else if (auto* platformBox = dynamic_cast<vcl::TDBCheckBox*>(component)) {
    platformBox->SetValueChecked(valueAt(0));
    platformBox->SetValueUnchecked(valueAt(1));
  } else if (auto* radios = dynamic_cast<vcl::TDBRadioGroup*>(component)) {
    radios->Items().BeginUpdate();
    radios->Items().Clear();
    radios->Values().Clear();
    // Items and values are parallel lists matched by index, so both are cleared and filled
    // together.
    for (const Choice& choice : choices) {
      radios->Items().Add(choice.display);
      radios->Values().Add(choice.value);
    }
    radios->Items().EndUpdate();
  }
}

// The first visual control of the form showing the field, other than the field's in-grid
// editor.
vcl::TControl* BoundControl(core::TComponent& form, db::TDataSet& dataSet,
                            const std::string& fieldName, const std::string& gridEditor) {
  // The data properties are read by name because data-aware controls share no common base class
  // for them. The dataset is compared by identity, not by name, and the field name without regard
  // to case. The grid editor is passed over because ApplyRow fills it separately.
  for (core::TComponent* component : form.ComponentList()) {
    auto* source = dynamic_cast<db::TDataSource*>(core::GetObjectProp(component, "DataSource"));
    if (!source || source->DataSet() != &dataSet) continue;
    if (!core::SameText(core::GetStringProp(component, "DataField"), fieldName)) continue;
    if (!gridEditor.empty() && core::SameText(component->Name(), gridEditor)) continue;
    if (auto* control = dynamic_cast<vcl::TControl*>(component)) return control;
  }
  return nullptr;
}

}  // namespace

std::string DictionaryFolder() {
  const THarrowIniC configuration;
  // The subfolder is appended without a separator, so the configured path must end in a backslash:
  // "C:\App\" gives "C:\App\C_DATA\".
  return configuration.ClientPath.empty() ? std::string() : configuration.ClientPath + "C_DATA\\";
}

std::string FieldDictionaryFile(const std::string& language) {
  return DictionaryFile("DDFD", language);
}

std::string ChoiceDictionaryFile(const std::string& language) {
  return DictionaryFile("DDFM", language);
}

std::string ObjectDictionaryFile(const std::string& language) {
  return DictionaryFile("DDOBJ", language);
}

// --- TDDObject ---

TDDObject::TDDObject(std::string language, std::string key, core::TComponent* form)
    : language_(std::move(language)), key_(std::move(key)), form_(form) {}

// MO003 names the component, MO005 the property path and MO006 the value. Rows are applied in file
// order, so a later row for the same property wins.
void TDDObject::Apply() {
  if (!form_) return;
  auto rows = core::MakeOwned<db::TClientDataSet>(nullptr);
  if (!OpenDictionary(*rows, ObjectDictionaryFile(language_), "MO002", key_)) return;
  try {
    db::TField* value = rows->FieldByName("MO006");
    for (rows->First(); !rows->Eof(); rows->Next()) {
      // A null value leaves the property as designed. The value is also passed on untrimmed,
      // unlike the two names, since spaces may belong to a text.
      if (value->IsNull()) continue;
      if (core::TComponent* component = form_->FindComponent(core::Trim(Text(*rows, "MO003"))))
        SetPropertyPath(component, core::Trim(Text(*rows, "MO005")), value->AsString());
    }
  } catch (const std::exception&) {
    // A file without the dictionary's columns: nothing more is applied.
  }
}

void ApplyObjectDictionary(const std::string& language, const std::string& key,
                           core::TComponent* form) {
  TDDObject(language, key, form).Apply();
}

// --- TDDField ---

TDDField::TDDField(std::string language, std::string key, core::TComponent* form,
                   core::TComponent* dataModule)
    : language_(std::move(language)), key_(std::move(key)), form_(form), dataModule_(dataModule) {}

TDDField::~TDDField() {
  // The choices follow the field rows through the data source: free them first.
  choices_.reset();
  fieldsSource_.reset();
  fields_.reset();
}

bool TDDField::LoadFiles() {
  fields_ = core::MakeOwned<db::TClientDataSet>(nullptr);
  choices_ = core::MakeOwned<db::TClientDataSet>(nullptr);
  fieldsSource_ = core::MakeOwned<db::TDataSource>(nullptr);
  if (!OpenDictionary(*fields_, FieldDictionaryFile(language_), "MN002", key_)) return false;
  // The choices are opened without a key filter because the master link set below narrows them to
  // the current field row. Both files are required: without the choice file no field texts are
  // applied either.
  if (!OpenDictionary(*choices_, ChoiceDictionaryFile(language_), nullptr, key_)) return false;
  try {
    fieldsSource_->SetDataSet(fields_.get());
    // The first three index columns pair with the three master fields, in this order, and must
    // stay in step with them. The remaining columns sort the choices within one field, which
    // decides their order in the lists and which of them a check box takes as checked.
    choices_->SetIndexFieldNames("MP001;MP002;MP003;MP004;MP005;MP006");
    choices_->SetMasterFields("MN001;MN002;MN004");
    choices_->SetMasterSource(fieldsSource_.get());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TDDField::Apply() {
  // Clearing first keeps a second call from adding its records to those of the first.
  records_.clear();
  if (!form_ || !dataModule_ || !LoadFiles()) return;
  for (core::TComponent* component : dataModule_->ComponentList())
    if (auto* dataSet = dynamic_cast<db::TDataSet*>(component)) ApplyDataSet(*dataSet);
  // Labels are refreshed after all datasets are done, because ApplyRow has by then changed the
  // display labels of the fields.
  for (core::TComponent* component : form_->ComponentList())
    if (auto* label = dynamic_cast<TDBLabel*>(component)) RefreshDBLabel(label);
  ApplyPositions();
}

void TDDField::ApplyDataSet(db::TDataSet& dataSet) {
  // Each dataset scans all field rows, and ApplyRow drops those naming another dataset. Changes
  // made before a row fails are not rolled back, but the row gets no record, since that is added
  // last.
  for (fields_->First(); !fields_->Eof(); fields_->Next()) {
    try {
      ApplyRow(dataSet);
    } catch (const std::exception&) {
      // A row that cannot be applied is left out.
    }
  }
}

void TDDField::ApplyRow(db::TDataSet& dataSet) {
  if (!core::SameText(core::Trim(Text(*fields_, "MN003")), dataSet.Name())) return;
  // Names are cut to ten characters before the lookup, so a twelve-character name in the file
  // finds the field named by its first ten.
  const std::string fieldName = core::Copy(core::Trim(Text(*fields_, "MN004")), 1, 10);
  db::TField* field = dataSet.FindField(fieldName);
  if (!field) return;

  TDDFieldRecord record;
  record.dataSetName = dataSet.Name();
  record.fieldName = fieldName;
  db::TField* position = fields_->FieldByName("MN008");
  // A null position keeps the field's present index. Text that is not a number raises here, before
  // the row has changed anything.
  record.position =
      position->IsNull() ? field->Index() : core::StrToInt(core::Trim(position->AsString()));
  record.kind = core::Trim(Text(*fields_, "MN005"));
  record.hint = Text(*fields_, "MN009");

  std::string controlType, gridEditor;
  vcl::GetFieldControlType(&dataSet, fieldName, controlType, gridEditor);
  // An editor name counts only for fields the grid edits with a custom control. For other types it
  // is cleared, so BoundControl excludes nothing and no editor is filled.
  if (!core::SameText(controlType, vcl::kCustomEditControl)) gridEditor.clear();
  vcl::TControl* control = BoundControl(*form_, dataSet, fieldName, gridEditor);
  record.control = control;
  if (control) control->SetHint(record.hint);

  if (core::SameText(record.kind, "PERCENT")) field->SetEditMask(kPercentMask);
  field->SetDisplayLabel(Text(*fields_, "MN006"));
  db::TField* width = fields_->FieldByName("MN007");
  const std::string widthText = core::Trim(width->AsString());
  // Width "12" sets 12, "0" sets 0 and hides the field, and null sets 0 but leaves visibility
  // alone. No row makes a hidden field visible again.
  field->SetDisplayWidth(width->IsNull() ? 0 : core::StrToInt(widthText));
  if (widthText == "0") field->SetVisible(false);

  std::vector<Choice> choices;
  // This loop sees just the choices of the current field row, through the master link. Choices
  // Y/"Yes" and N/"No" give the value list "Y;N;" and the display list "Yes;No;".
  for (choices_->First(); !choices_->Eof(); choices_->Next()) {
    choices.push_back({Text(*choices_, "MP005"), Text(*choices_, "MP006")});
    record.valueList += choices.back().value + ";";
    record.displayList += choices.back().display + ";";
  }
  // A field without choices keeps the lists its controls were designed with.
  if (!choices.empty()) {
    if (control) FillChoiceControl(control, choices);
    if (!gridEditor.empty())
      if (core::TComponent* editor = form_->FindComponent(gridEditor))
        FillChoiceControl(editor, choices);
  }
  records_.push_back(std::move(record));
}

void TDDField::ApplyPositions() {
  for (core::TComponent* component : form_->ComponentList()) {
    auto* dataSet = dynamic_cast<db::TDataSet*>(component);
    if (!dataSet) continue;
    for (size_t i = 0; i < records_.size(); ++i) {
      const TDDFieldRecord& record = records_[i];
      if (record.position != static_cast<int>(i) ||
          !core::SameText(record.dataSetName, dataSet->Name()))
        continue;
      try {
        if (db::TField* field = dataSet->FindField(record.fieldName))
          field->SetIndex(record.position);
      } catch (const std::exception&) {
      }
    }
  }
}

std::unique_ptr<TDDField> CreateFieldDictionary(const std::string& language, const std::string& key,
                                                core::TComponent* form,
                                                core::TComponent* dataModule) {
  // Null is returned only for a missing form or data module. When the files are missing the object
  // still comes back, with no records.
  if (!form || !dataModule) return nullptr;
  auto dictionary = std::make_unique<TDDField>(language, key, form, dataModule);
  dictionary->Apply();
  return dictionary;
}
