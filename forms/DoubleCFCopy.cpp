// Copying a document from another one: the copy dialog names the source by its head keys,
// the window reads the source's head and lines into arrays and starts a new document, the
// user types the new keys, and the new head and copies of the lines are filled from the
// arrays. Keys and audit fields are never copied; the new document stays in add mode until
// the user saves it.
#include <algorithm>

#include "common/SqlLiteral.h"
#include "data/DataSetUtils.h"
#include "forms/DoubleCF.h"
#include "forms/KeltCopy.h"
#include "forms/KeltQBE.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"

using core::Variant;

namespace {

bool Assigned(const Variant& value) { return !value.IsEmpty() && !value.IsNull(); }

int ElementCount(const Variant& array) { return array.IsArray() ? array.ElementCount() : 0; }

const Variant& Element(const Variant& array, int index) { return array[array.LowBound() + index]; }

// Writes the value past the field's read-only flag, which is put back also on failure.
class TWritableField {
 public:
  explicit TWritableField(db::TField* field) : field_(field), readOnly_(field->ReadOnly()) {
    field_->SetReadOnly(false);
  }
  ~TWritableField() { field_->SetReadOnly(readOnly_); }
  TWritableField(const TWritableField&) = delete;
  TWritableField& operator=(const TWritableField&) = delete;

 private:
  db::TField* field_;
  bool readOnly_;
};

// Element i of `values` into field i of the current record, where it holds a value. Only
// stored fields take a value: calculated and looked-up fields follow the stored ones.
void WriteCopiedValues(db::TDataSet& dataSet, const Variant& values) {
  const int count = std::min(dataSet.FieldCount(), ElementCount(values));
  for (int i = 0; i < count; ++i) {
    const Variant& value = Element(values, i);
    db::TField* field = dataSet.Fields(i);
    if (!Assigned(value) || field->FieldKind() != db::TFieldKind::Data) continue;
    const TWritableField writable(field);
    field->SetValue(value);
  }
}

// The data module's switch that puts the head into edit on each line change, back on when
// the copy ends however it ends.
class TEditMasterSwitch {
 public:
  explicit TEditMasterSwitch(TdmDouble& dm) : dm_(dm) { dm_.EditMasterOnBodyChange = false; }
  ~TEditMasterSwitch() { SwitchOn(); }
  TEditMasterSwitch(const TEditMasterSwitch&) = delete;
  TEditMasterSwitch& operator=(const TEditMasterSwitch&) = delete;
  void SwitchOn() { dm_.EditMasterOnBodyChange = true; }

 private:
  TdmDouble& dm_;
};

}  // namespace

void TfrmDouble::CopyDocument() {
  TdmDouble* dm = DoubleModule();
  if (!dm) return;
  Variant extras, lines, head;
  if (!RunCopyDialog(this, dm->cdsMain, 0, extras, lines, head, dm->MasterKeys, dm->dsMain)) return;
  if (dm->cdsMain->State() != db::TDataSetState::Insert) {
    vcl::ShowMessage("cdsMain.State 不正常, 复制行动因此取消!! ");
    return;
  }
  WriteCopiedValues(*dm->cdsMain, head);
  AfterCopyHead();

  db::TClientDataSet* body = dm->cdsBody1;
  TEditMasterSwitch editMaster(*dm);
  const int count = ElementCount(lines);
  for (int n = 0; n < count; ++n) {
    const Variant& line = Element(lines, n);
    if (!line.IsArray()) continue;
    if (body->State() != db::TDataSetState::Insert) body->Append();
    WriteCopiedValues(*body, line);
    BeforePostCopyLine();
    if (n == count - 1) editMaster.SwitchOn();
    body->Post();
    if (n < ElementCount(extras) && Element(extras, n).IsArray())
      ApplyCopyLineExtra(Element(extras, n));
  }
}

bool TfrmDouble::RunCopyDialog(core::TComponent* owner, db::TDataSet* headDataSet, int,
                               Variant& extras, Variant& lines, Variant& head,
                               const std::string& keyFields, db::TDataSource* headDataSource) {
  auto* dialog = vcl::Create<TfrmCopy>(owner);
  const core::Weak<TfrmCopy> alive(dialog);
  bool copied = false;
  try {
    dialog->AllowBlankKeys = false;
    dialog->ReadSource = [this](const Variant& keys, Variant& h, Variant& e, Variant& l) {
      return ReadCopySource(keys, h, e, l);
    };
    dialog->SetUpKeys(keyFields, headDataSet, headDataSource);
    copied = dialog->ShowModal() == vcl::mrOk;
    if (copied) {
      head = dialog->HeadValues;
      lines = dialog->LineValues;
      extras = dialog->LineExtras;
    }
  } catch (...) {
    if (alive) dialog->Free();
    throw;
  }
  if (alive) dialog->Free();
  return copied;
}

bool TfrmDouble::ReadCopySource(const Variant& sourceKeys, Variant& head, Variant& extras,
                                Variant& lines) {
  TdmDouble* dm = DoubleModule();
  if (!dm || !sourceKeys.IsArray()) return false;
  // A document being added is kept: querying the head would drop it.
  if (EditMode == emAdd) return false;

  const std::string table = core::Trim(Brokers->ServerData().Values("M11_TABLE"));
  const std::string prefix = table.empty() ? "" : table + ".";
  const std::vector<std::string> keys = core::SplitString(dm->MasterKeys, ',');
  std::string condition;
  for (size_t i = 0; i < keys.size() && static_cast<int>(i) < ElementCount(sourceKeys); ++i)
    condition += prefix + core::Trim(keys[i]) + "=" +
                 SqlQuoted(core::VarToStr(Element(sourceKeys, static_cast<int>(i)))) + " and ";
  if (condition.size() >= 5) condition.erase(condition.size() - 5);
  OpenQuery(dm->cdsMain, condition, QBEForm ? QBEForm->OrderBy : std::string());

  db::TClientDataSet* main = dm->cdsMain;
  if (!main->Active() || main->IsEmpty()) {
    ShowMessageBox("来源信息不存在!!", vcl::TMsgDlgType::mtError, vcl::mbOKOnly);
    return false;
  }
  db::TClientDataSet* body = dm->cdsBody1;
  if (!body->Active()) body->Open();

  std::vector<Variant> headValues(static_cast<size_t>(main->FieldCount()));
  for (int i = 0; i < main->FieldCount(); ++i)
    GetCopyHeadValue(main->Fields(i), headValues[static_cast<size_t>(i)]);
  head = core::VarArrayOf(headValues);
  AfterReadCopyHead();

  std::vector<Variant> lineValues, lineExtras;
  lineValues.reserve(static_cast<size_t>(body->RecordCount()));
  {
    const TControlsDisabled frozen(body);
    for (body->First(); !body->Eof(); body->Next()) {
      std::vector<Variant> values(static_cast<size_t>(body->FieldCount()));
      for (int j = 0; j < body->FieldCount(); ++j)
        GetCopyLineValue(body->Fields(j), values[static_cast<size_t>(j)]);
      lineValues.push_back(core::VarArrayOf(values));
      Variant extra;
      ReadCopyLineExtra(extra);
      lineExtras.push_back(extra);
    }
  }
  lines = core::VarArrayOf(lineValues);
  extras = core::VarArrayOf(lineExtras);
  return AddRecord(true);
}
