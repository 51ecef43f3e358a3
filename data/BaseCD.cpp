/*
 * Runs the master dataset of a data module: it wires the event handlers, opens cdsMain with
 * settings taken from the broker's server data, and reacts to inserts, edits, posts and scrolling.
 * Later packets are fetched by the BeforeScroll handler, since fetching on demand is switched off.
 * Number fields are handled in two stages: SetupNumberFields attaches one shared handler, and that
 * handler looks up the decimals each time text is typed. The field lists in NumberClasses must
 * therefore be filled before SetupNumberFields runs and stay valid afterwards.
 */
#include "data/BaseCD.h"

#include "common/CommonUtils.h"
#include "controls/ControlUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/Field.h"

namespace {

// The parts "dataset:field,field" of a number class's field list, each called with the
// dataset name and the field names.
template <class Visit>
void ForEachPart(const std::string& fields, Visit&& visit) {
  // The visitor returns true to stop and false to go on. "cdsMain:TA008,TA009;cdsBody1:TB022"
  // gives two calls; a part without a colon is skipped. Field names arrive untrimmed, so the
  // visitors trim them.
  for (const std::string& part : core::SplitString(fields, ';')) {
    size_t colon = part.find(':');
    if (colon == std::string::npos) continue;
    if (visit(core::Trim(part.substr(0, colon)), core::SplitString(part.substr(colon + 1), ',')))
      return;
  }
}

bool Lists(const std::vector<std::string>& names, const std::string& fieldName) {
  for (const std::string& name : names)
    if (core::SameText(core::Trim(name), fieldName)) return true;
  return false;
}

}  // namespace

TdmBase::TdmBase(core::TComponent* owner) : TdmRadical(owner) {
  vcl::TDesigner d(this);
  // Events refer to handlers by name, and the Handler calls below supply the methods under the
  // same names. Renaming a handler means changing both places.
  d.Self().On("OnCreate", "DataModuleCreate").On("OnDestroy", "DataModuleDestroy");
  d.Add(cdsMain, "cdsMain")
      .Set("RemoteServer", "MIDAS")
      .Set("PacketRecords", 20)
      .Set("FetchOnDemand", false)
      .On("AfterEdit", "cdsMainAfterEdit")
      .On("BeforePost", "cdsMainBeforePost")
      .On("BeforeScroll", "cdsMainBeforeScroll")
      .On("AfterScroll", "cdsMainAfterScroll")
      .On("OnNewRecord", "cdsMainNewRecord");
  d.Add(dsMain, "dsMain").Set("DataSet", "cdsMain");
  d.Handler("DataModuleCreate", &TdmBase::DataModuleCreate);
  d.Handler("DataModuleDestroy", &TdmBase::DataModuleDestroy);
  d.Handler("cdsMainNewRecord", &TdmBase::cdsMainNewRecord);
  d.Handler("cdsMainAfterEdit", &TdmBase::cdsMainAfterEdit);
  d.Handler("cdsMainBeforePost", &TdmBase::cdsMainBeforePost);
  d.Handler("cdsMainBeforeScroll", &TdmBase::cdsMainBeforeScroll);
  d.Handler("cdsMainAfterScroll", &TdmBase::cdsMainAfterScroll);
  d.Handler("NumberFieldSetText", &TdmBase::NumberFieldSetText);
}

// Compares the address as text, so a host name that resolves to this machine still counts as
// remote.
bool TdmBase::IsLocalServer() { return MIDAS->Address() == "127.0.0.1"; }

void TdmBase::SetMasterKeys(const std::string& keys) {
  if (!core::SameText(keys, MasterKeys)) MasterKeys = core::UpperCase(keys);
}

void TdmBase::SetupNumberFields() {
  // Classes 5 to 10 are not touched here and keep the decimals they already have.
  for (int i = 0; i <= 4; ++i) NumberClasses[static_cast<size_t>(i)].Decimals = i;
  NumberClasses[11].Decimals = 7;
  for (const TNumberClass& numberClass : NumberClasses)
    ForEachPart(numberClass.Fields,
                [this](const std::string& dataSetName, const std::vector<std::string>& names) {
                  auto* dataSet = dynamic_cast<db::TDataSet*>(FindComponent(dataSetName));
                  if (!dataSet) return false;
                  for (const std::string& name : names) {
                    db::TField* field = dataSet->FindField(core::Trim(name));
                    // A field with a handler of its own is left alone entirely, formats included.
                    // This also makes a second call harmless to fields already set up, and a field
                    // listed in two classes is attached once.
                    if (!field || field->OnSetText) continue;
                    field->OnSetText = db::TFieldSetTextEvent::Handler(
                        [this](db::TField* f, const std::string& t) { NumberFieldSetText(f, t); });
                    if (auto* number = dynamic_cast<db::TNumericField*>(field)) {
                      number->SetDisplayFormat(NumberFieldDisplayFormat());
                      number->SetEditFormat(NumberFieldEditFormat());
                    }
                  }
                  // Going on even when a dataset is missing lets the remaining parts of the list
                  // still be set up.
                  return false;
                });
}

bool TdmBase::NumberClassDecimals(const db::TField* field, int& decimals) const {
  const db::TDataSet* dataSet = field->DataSet();
  if (!dataSet) return false;
  for (const TNumberClass& numberClass : NumberClasses) {
    bool listed = false;
    ForEachPart(numberClass.Fields,
                [&](const std::string& dataSetName, const std::vector<std::string>& names) {
                  if (!core::SameText(dataSetName, dataSet->Name())) return false;
                  listed = Lists(names, field->FieldName());
                  // Stops at the first part that names the dataset, whether or not it lists the
                  // field. Within one class, all fields of a dataset therefore belong in a single
                  // part.
                  return true;
                });
    // Classes are tried by index, so a field listed in classes 2 and 4 gets 2 decimals.
    if (listed) {
      decimals = numberClass.Decimals;
      return true;
    }
  }
  return false;
}

void TdmBase::NumberFieldSetText(db::TField* sender, const std::string& text) {
  db::TDataSet* dataSet = sender->DataSet();
  if (!dataSet || (dataSet->State() != db::TDataSetState::Edit &&
                   dataSet->State() != db::TDataSetState::Insert))
    return;
  int decimals = 0;
  if (!NumberClassDecimals(sender, decimals)) return;
  double value = 0;
  // Unreadable text is not refused: typing "abc" stores 0 in the field.
  if (!core::TryStrToFloat(core::Trim(text), value)) value = 0;
  SetFieldValue(sender, core::FloatToStr(RoundTo(decimals, value)), false);
}

bool TdmBase::OpenDataSets() {
  // The packet size has to be set before Open, which fetches the first packet. Without a broker it
  // is 0, and the table name and keys are emptied.
  cdsMain->SetPacketRecords(Brokers ? Brokers->GetMaxRecord() : 0);
  MasterTable = Brokers ? Brokers->ServerData().Values("M11_TABLE") : "";
  SetMasterKeys(Brokers ? Brokers->ServerData().Values("M11_KEY") : "");
  cdsMain->Open();
  SetAuditLabels(cdsMain, Form().FormLanguage());
  return cdsMain->Active();
}

void TdmBase::ShowAuditFields(bool show) {
  cdsMain->DisableControls();
  SetAuditFieldsState(cdsMain, show);
  cdsMain->EnableControls();
}

void TdmBase::DataModuleCreate(core::TObject*) { ConnectFlag = true; }

void TdmBase::DataModuleDestroy(core::TObject*) {
  // Datasets are closed while the connection still exists; only then is the connection dropped.
  for (core::TComponent* component : ComponentList())
    if (auto* dataSet = dynamic_cast<db::TDataSet*>(component)) dataSet->Close();
  if (MIDAS->Connected()) MIDAS->SetConnected(false);
}

void TdmBase::cdsMainNewRecord(db::TDataSet* dataSet) {
  StampAuditFields(dataSet);
  InitNewRecord();
  // Comes last, so the audit values and those of InitNewRecord are already in place when the null
  // fields are filled.
  FillNullFields(dataSet);
}

void TdmBase::cdsMainAfterEdit(db::TDataSet* dataSet) {
  // An edit made while the form is in any other edit mode leaves the audit fields as they are.
  if (Form().FormEditMode() == 1) StampAuditFields(dataSet);
}

void TdmBase::cdsMainBeforePost(db::TDataSet* dataSet) {
  // EAbort is the silent exception: it stops the post without an error box of its own, and the
  // record stays in edit state.
  if (!Form().CheckRequired(dataSet)) throw core::EAbort();
}

void TdmBase::cdsMainBeforeScroll(db::TDataSet* dataSet) {
  auto* clientDataSet = dynamic_cast<db::TClientDataSet*>(dataSet);
  // Fetches only when the cursor already stands at the end in browse state, so moving within the
  // loaded rows costs no server call.
  if (!clientDataSet || dataSet->State() != db::TDataSetState::Browse || !dataSet->Eof()) return;
  // The state-change event is taken off and the controls are frozen during the fetch, so neither
  // reacts to it. Both are restored on success and on failure; leaving out either path would keep
  // the form deaf to later state changes.
  core::TNotifyEvent stateChange = dsMain->OnStateChange;
  dsMain->OnStateChange.Clear();
  dataSet->DisableControls();
  try {
    clientDataSet->GetNextPacket();
  } catch (...) {
    dataSet->EnableControls();
    dsMain->OnStateChange = stateChange;
    throw;
  }
  dataSet->EnableControls();
  dsMain->OnStateChange = stateChange;
}

void TdmBase::cdsMainAfterScroll(db::TDataSet* dataSet) {
  // Catches everything, so a failed rights check does not break the cursor move that triggered it.
  try {
    Form().ApplyRecordRights(dataSet);
  } catch (...) {
    // The record rights only narrow the commands; a failure leaves them as they were.
  }
}
