/*
 * Runs the life of a program window. Built as an executable, the form logs on with stored settings
 * during creation; built as a library, it waits for Start to be called with the host's parameters.
 * Start runs the stages in a fixed order: settings, brokers, system values, data module, rights,
 * fonts and dictionary texts, each building on the ones before. After that the form routes
 * function keys to help and lookups, writes lookup results into dataset fields and launches other
 * programs through the brokers. Brokers, Rights and DataModule are the state these stages share.
 */
#include "forms/RadicalCF.h"

#include <cctype>

#include "common/AlertLog.h"
#include "common/HarrowIni.h"
#include "common/SqlLiteral.h"
#include "controls/ControlUtils.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"

using core::Variant;

namespace {

// Holds the one settings object for the process. SetStandAloneSettings writes through this
// reference, and must do so before the form is created, because FormCreate already starts the
// logon.
TStandAloneSettings& StandAloneSettings() {
  static TStandAloneSettings settings;
  return settings;
}

bool IsGrid(const core::TComponent* component) {
  return dynamic_cast<const vcl::TwwDBGrid*>(component) ||
         dynamic_cast<const vcl::TCustomGrid*>(component);
}

// The control or its parent is a grid.
bool InGrid(const vcl::TControl* control) {
  // While a cell is edited the active control is usually the grid's in-place editor, whose parent
  // is the grid, so one level up is checked as well.
  return control && (IsGrid(control) || IsGrid(control->Parent()));
}

// Positions count from 1, as in the rights text. A position past the end answers false, so a short
// element simply grants less. The comparison is case-sensitive.
bool Flag(const std::string& element, size_t position, char wanted = 'Y') {
  return element.size() >= position && element[position - 1] == wanted;
}

// Both ends are included: 0 to 14 sets fifteen bits.
void SetBits(TRights& rights, int from, int to) {
  for (int bit = from; bit <= to; ++bit) rights.set(static_cast<size_t>(bit));
}

}  // namespace

// The set held from FormCreate until ParseRights replaces it. A window without a data module never
// reaches ParseRights through ConnectDataModule and keeps this set.
TRights InitialRights() {
  TRights rights;
  SetBits(rights, 0, 14);
  SetBits(rights, 22, 59);
  return rights;
}

// Bits 15 to 29 share nothing with the bits RightsFromString can set (0 to 14 and 30 to 59), so
// the two results can't be confused.
TRights NoRights() {
  TRights rights;
  SetBits(rights, 15, 29);
  return rights;
}

// Turns the comma-separated rights text into bits. Elements count from 0 and element 0 is not
// read; a missing element reads as empty and grants nothing. Bits 0 to 14 and 37 are set whatever
// the text says. Elements 1 and 2 accept "Y" or "y", the position flags only capitals.
TRights RightsFromString(const std::string& text) {
  TRights rights;
  SetBits(rights, 0, 14);
  std::vector<std::string> elements = core::SplitString(text, ',');
  auto element = [&](size_t i) { return i < elements.size() ? elements[i] : std::string(); };
  auto yes = [](const std::string& e) { return e == "Y" || e == "y"; };
  if (yes(element(1))) rights.set(30);
  if (yes(element(2))) rights.set(31);
  rights.set(37);
  const std::string flags = element(3);
  // Positions 2 to 12 of element 3, in order; 7 and 8 also know "R" (read-only).
  const int simple[][2] = {{2, 38}, {3, 39}, {4, 40}, {5, 41}, {6, 42}};
  for (const auto& [position, bit] : simple)
    if (Flag(flags, position)) rights.set(bit);
  // "Y" and "R" at one position exclude each other: position 7 gives bit 32 or 34, position 8
  // gives bit 33 or 35, and other characters give neither.
  if (Flag(flags, 7)) rights.set(32);
  if (Flag(flags, 7, 'R')) rights.set(34);
  if (Flag(flags, 8)) rights.set(33);
  if (Flag(flags, 8, 'R')) rights.set(35);
  const int later[][2] = {{9, 36}, {10, 43}, {11, 44}, {12, 45}};
  for (const auto& [position, bit] : later)
    if (Flag(flags, position)) rights.set(bit);
  for (size_t p = 1; p <= 7; ++p) {
    // Element 4 fills bits 46 to 52 and element 5 bits 53 to 59, so position 3 gives 48 and 55.
    // The ranges adjoin without overlapping.
    if (Flag(element(4), p)) rights.set(45 + p);
    if (Flag(element(5), p)) rights.set(52 + p);
  }
  return rights;
}

// Drops the path and everything from the first dot, then cuts behind the last digit, so
// "abci02x.dll" gives "ABCI02". A name without digits before the dot gives an empty code.
std::string ProgramCodeOfFile(const std::string& fileName) {
  std::string name = win::ExtractFileName(fileName.substr(0, 261));
  size_t dot = name.find('.');
  if (dot == std::string::npos) dot = name.size();
  size_t end = dot;
  while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  return core::UpperCase(name.substr(0, end));
}

// Tells the two ways of running apart: a module ending in .dll or .so is loaded by a host, another
// one is an executable. Only the text from the last dot counts, so "x.so.1" is no library.
bool IsLibrary(const std::string& fileName) {
  std::string name = win::ExtractFileName(fileName);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot);
  return core::SameText(extension, ".dll") || core::SameText(extension, ".so");
}

void SetStandAloneSettings(const TStandAloneSettings& settings) { StandAloneSettings() = settings; }

TfrmRadical::TfrmRadical(core::TComponent* owner) : TKeltForm(owner) {
  vcl::TDesigner d(this);
  // Events are bound by name: each On entry needs a Handler registration below with the same
  // spelling. KeyPreview lets the form see keys before the focused control does, which the
  // function keys and Enter handling depend on.
  d.Self()
      .Set("KeyPreview", true)
      .Set("Position", "poScreenCenter")
      .Set("ShowHint", true)
      .On("OnCreate", "FormCreate")
      .On("OnDestroy", "FormDestroy")
      .On("OnClose", "FormClose")
      .On("OnKeyDown", "FormKeyDown")
      .On("OnKeyPress", "FormKeyPress")
      .On("OnPaint", "FormPaint")
      .On("OnResize", "FormResize")
      .On("OnShow", "FormShow");
  d.Handler("FormCreate", &TfrmRadical::FormCreate);
  d.Handler("FormDestroy", &TfrmRadical::FormDestroy);
  d.Handler("FormClose", &TfrmRadical::FormClose);
  d.Handler("FormKeyDown", &TfrmRadical::FormKeyDown);
  d.Handler("FormKeyPress", &TfrmRadical::FormKeyPress);
  d.Handler("FormPaint", &TfrmRadical::FormPaint);
  d.Handler("FormResize", &TfrmRadical::FormResize);
  d.Handler("FormShow", &TfrmRadical::FormShow);
}

TfrmRadical::~TfrmRadical() = default;

vcl::TDataModuleClass TfrmRadical::DataModuleClass() const {
  return vcl::TDataModuleClass::Of<vcl::TDataModule>();
}

void TfrmRadical::FormCreate(core::TObject* sender) {
  TKeltForm::FormCreate(sender);
  // Brokers and the initial rights must be in place before StartStandAlone, which uses the brokers
  // at once and can replace the rights.
  Brokers = new TBrokers(this);
  Rights = InitialRights();
  HostRights = 0x1FF;
  StartQuery.clear();
  StartMode = 0;
  if (!IsLibrary(win::ModuleFileName())) StartStandAlone();
  vcl::Application().SetHintPause(100);
  // Both hint times are in milliseconds: hints appear after a tenth of a second and stay for 500
  // seconds.
  vcl::Application().SetHintHidePause(500000);
}

// Connects a work manager of its own and calls Start with the same five-part array a host passes:
// user, company, database, host window (0 for none) and extra data. An exception is shown in a
// message box instead of leaving the form's creation.
void TfrmRadical::StartStandAlone() {
  try {
    Brokers->WorkManager = Variant(core::CreateOleObject("PallasWorkCenter.Manager"));
    core::CallOn(Brokers->WorkManager, "Connect");
    const TStandAloneSettings& s = StandAloneSettings();
    // The form is still being created here, so closing is left to the first FormPaint.
    CloseOnPaint = !Start(core::VarArrayOf({s.userID, s.companyID, s.database, int32_t(0), ""}));
  } catch (const std::exception& e) {
    vcl::MessageBox(Parent(), e.what(), "Error!!", vcl::MB_ICONERROR);
    CloseOnPaint = true;
  }
}

// Brings the window up from the parameter array. The order matters: InitSettings supplies the
// language PrepareForm needs, the brokers get their identity before CreateComObjects and
// LoadSysInfo, and the dictionaries come after ConnectDataModule.
bool TfrmRadical::Start(const Variant& startParams) {
  const Variant params = startParams;
  Hide();
  bool inHost = IsLibrary(win::ModuleFileName());
  if (inHost) {
    if (!params.IsArray() || params.HighBound() < 4) {
      Brokers->ShowMsg("E", "000038");
      vcl::PostMessage(this, vcl::WM_CLOSE);
    } else {
      StartExtra = params[4];
    }
  } else {
    // Without a host there is no extra data, so four empty elements stand in and params[4] is
    // ignored.
    StartExtra = core::VarArrayCreate({0, 3});
  }
  ProductCode = Brokers->GetProductID();
  InitSettings();
  Brokers->UserID = core::VarToStr(params[0]);
  Brokers->CompanyID = core::VarToStr(params[1]);
  Brokers->DataBase = core::VarToStr(params[2]);
  Brokers->ProgramID = core::UpperCase(ProgramCode());
  Brokers->CreateComObjects();
  Brokers->LoadSysInfo();
  std::string title = Brokers->ProgramTitle();
  if (ProductCode == 5) title += "-普及版";
  SetCaption(title + "[" + Brokers->SysValue("Kelt002") + "]");
  SetTranslator(Brokers->WorkManager);
  ConnectDataModule();
  ApplyLocalisation();
  TranslateDataModule();
  PrepareForm();
  HostWindow = params[3].AsInt64();
  std::string report = core::Trim(Brokers->PrintProgram());
  // An empty answer leaves the ReportName already set in place.
  if (!report.empty()) ReportName = report;
  DataBaseName = Brokers->DataBase;
  return true;
}

void TfrmRadical::InitSettings() {
  THarrowIniC ini;
  // An ini file without a language falls back to "ENG"; the dictionaries are looked up by this
  // value.
  LangType = ini.LangType.empty() ? "ENG" : ini.LangType;
  ProfilePath = ini.ProfilePath;
  IniFileName = ini.IniFileName;
}

// Reads the date format from the system values, then connects the data module and takes user
// group, rights and SQL type from the server. LoadSysInfo must have run before. Without a data
// module only the date settings are made.
void TfrmRadical::ConnectDataModule() {
  int32_t dateType = 1;
  // A missing or non-numeric SYS001 gives date type 1.
  if (!core::TryStrToInt(Brokers->SysValue("SYS001"), dateType)) dateType = 1;
  DateType = dateType;
  DateSeparator = Brokers->SysValue("SYS002");
  if (!DataModule) return;
  DataModule->Brokers = Brokers;
  if (!DataModule->ConnectServer()) return;
  // The server data is read after ConnectServer has succeeded, and the rights parsed from it
  // replace the initial set.
  const vcl::TStrings& serverData = Brokers->ServerData();
  Brokers->UserGroup = serverData.Values("USER_GROUP");
  ParseRights(serverData.Values("POWER_DATA"), serverData.Values("GROUP_LIST"));
  DataModule->DateType = DateType;
  DataModule->DateSeparator = DateSeparator;
  SqlType =
      static_cast<uint8_t>(core::CallOn(DataModule->AppServer, "WhatIs", {"SQLTYPE"}).AsInteger());
}

void TfrmRadical::ParseRights(const std::string& rights, const std::string& groupList) {
  // The minimal set goes in first, so an empty rights text leaves the user with it after the
  // message.
  Rights = NoRights();
  GroupList = groupList;
  if (rights.empty()) {
    Brokers->ShowMsg("E", "000004");
    return;
  }
  Rights = RightsFromString(rights);
}

void TfrmRadical::LoadLanguageTexts() { ApplyObjectDictionary(LangType, "Radical", this); }

void TfrmRadical::PrepareForm() {
  // The texts shared under "Radical" go on first and the program's own dictionary second, so the
  // program's entries are applied over the shared ones.
  LoadLanguageTexts();
  ApplyObjectDictionary(LangType, ProgramCode(), this);
  FieldTexts = CreateFieldDictionary(LangType, ProgramCode(), this, DataModule);
}

void TfrmRadical::GetProgramCode(std::string& code) {
  code = ProgramCodeOfFile(win::ModuleFileName());
}

std::string TfrmRadical::ProgramCode() {
  std::string code;
  GetProgramCode(code);
  return code;
}

// Builds the topic from the base and the focused field. For base "1102", field MB002 of cdsMain
// gives "11021002", the same field in a data grid "11022002", and anything else "11020000".
void TfrmRadical::GetHelpTopic(const std::string& base, std::string& topic) {
  topic = base + "0000";
  vcl::TWinControl* control = ActiveControl();
  if (!Active() || !control) return;
  std::string dataField = GetStringProp(control, "DataField");
  if (!dataField.empty() && !InGrid(control)) {
    auto* source = dynamic_cast<db::TDataSource*>(GetObjectProp(control, "DataSource"));
    // Takes up to three characters after the first two of the field name. The min keeps the start
    // inside a shorter name, where substr would throw.
    if (source && source->DataSet() && core::SameText(source->DataSet()->Name(), "cdsMain"))
      topic = base + "1" + dataField.substr(std::min<size_t>(2, dataField.size()), 3);
  } else if (InGrid(control)) {
    auto* grid = dynamic_cast<vcl::TwwDBGrid*>(IsGrid(control) ? control : control->Parent());
    db::TField* field = grid ? grid->SelectedField() : nullptr;
    std::string name = field ? field->FieldName() : "";
    topic = base + "2" + name.substr(std::min<size_t>(2, name.size()), 3);
  }
}

// The fourth character of the program code picks the help group; codes with another letter there
// have no help. "ABCI02" gives base "1102" and calls help with "ABC" and the full topic.
void TfrmRadical::ShowHelp() {
  std::string code = ProgramCode();
  if (code.size() < 4) return;
  char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(code[3])));
  std::string prefix = kind == 'I' ? "1" : kind == 'A' ? "6" : kind == 'M' ? "8" : "";
  if (prefix.empty()) return;
  std::string topic;
  GetHelpTopic(prefix + "1" + code.substr(code.size() - 2), topic);
  core::CallOn(Brokers->WorkManager, "CallHelp", {core::VarArrayOf({code.substr(0, 3), topic})});
}

namespace {

// Focuses the control again after a lookup key, unless it sits in a grid or cannot take it.
void RefocusAfterLookup(vcl::TControl* control) {
  auto* windowed = dynamic_cast<vcl::TWinControl*>(control);
  if (!windowed || IsGrid(windowed->Parent()) || !windowed->CanFocus()) return;
  windowed->SetFocus();
}

}  // namespace

void TfrmRadical::OpenF2Window(uint16_t&, vcl::TControl* control) { RefocusAfterLookup(control); }
void TfrmRadical::OpenF3Window(uint16_t&, vcl::TControl* control) { RefocusAfterLookup(control); }
void TfrmRadical::OpenF4Window(uint16_t&, vcl::TControl* control) { RefocusAfterLookup(control); }

void TfrmRadical::FormKeyDown(core::TObject*, uint16_t& key, vcl::TShiftState shift) {
  switch (key) {
    case vcl::VK_F1: ShowHelp(); break;
    case vcl::VK_F2: OpenF2Window(key, ActiveControl()); break;
    case vcl::VK_F3: OpenF3Window(key, ActiveControl()); break;
    case vcl::VK_F4: OpenF4Window(key, ActiveControl()); break;
    case 'V':
      // Ctrl+Alt+V opens the file properties of the running module.
      if (vcl::KeyModifiers(shift) == (vcl::ssCtrl | vcl::ssAlt))
        win::ShellExecute("properties", win::ModuleFileName());
      break;
    default: break;
  }
}

bool TfrmRadical::ActiveControlIsGrid() const { return InGrid(ActiveControl()); }

void TfrmRadical::FormKeyPress(core::TObject*, vcl::TKeyChar& key) {
  // Enter acts like Tab, except in a grid, which handles the key itself. Clearing the key stops
  // the focused control from processing it too.
  if (key != 13 || ActiveControlIsGrid()) return;
  key = 0;
  Perform(vcl::WM_NEXTDLGCTL, 0, 0);
}

void TfrmRadical::WndProc(vcl::TMessage& message) {
  // Lookup requests are offered to the dispatcher first; messages it doesn't handle go on to the
  // normal window procedure.
  if (!DispatchLookupRequest(*this, message)) TKeltForm::WndProc(message);
}

void TfrmRadical::RepaintHostWindow() {
  // HostWindow is 0 when the program runs on its own, and then there is nothing to repaint.
  if (HostWindow != 0) vcl::RepaintWindow(static_cast<vcl::THandle>(HostWindow));
}

void TfrmRadical::FormResize(core::TObject*) { RepaintHostWindow(); }

void TfrmRadical::BoundsChanged(bool sized, bool moved) {
  TKeltForm::BoundsChanged(sized, moved);
  // A change of size already repaints through FormResize, so only a pure move is handled here.
  if (moved && !sized) RepaintHostWindow();
}

void TfrmRadical::FormPaint(core::TObject*) {
  // Carries out the close that StartStandAlone asked for after a failed start.
  if (CloseOnPaint) Close();
}

void TfrmRadical::FormShow(core::TObject*) {
  if (WindowState() == vcl::TWindowState::wsMinimized) SetWindowState(vcl::TWindowState::wsNormal);
  DoStartAction();
  BringToFront();
}

void TfrmRadical::FormClose(core::TObject*, vcl::TCloseAction&) {
  if (DataModule && DataModule->MIDAS->Connected()) DataModule->MIDAS->SetConnected(false);
}

// FieldTexts was built on this form and its data module, so it is released at the destroy event,
// ahead of the form's own members.
void TfrmRadical::FormDestroy(core::TObject*) { FieldTexts.reset(); }

void TfrmRadical::ApplyLocalisation() {
  ConvertOnce();
  vcl::TScreen& screen = vcl::Screen();
  TCodeConverter::ApplyFont(UIMode(), screen.IconFont());
  TCodeConverter::ApplyFont(UIMode(), screen.HintFont());
  TCodeConverter::ApplyFont(UIMode(), screen.MenuFont());
  // In the VCL, switching ShowHint off and on rebuilds the hint window, which makes it pick up the
  // changed hint font.
  vcl::Application().SetShowHint(false);
  vcl::Application().SetShowHint(true);
}

void TfrmRadical::TranslateDataModule() {
  if (DataModule) DataModule->TranslateDataSetTexts();
}

Variant TfrmRadical::ConvertTo(int32_t direction, const Variant& value) {
  return KeltConverter->ConvertValue(direction, value);
}

// Asks the brokers for a lookup and writes the answer, an array of rows, into the field's dataset.
// Value i of a row goes to name i of the comma list, or to the field itself when the list is
// empty. An answer that isn't an array changes nothing.
void TfrmRadical::LookupFields(db::TField* field, const std::string& fieldList,
                               const std::string& table, const std::string& queryCode,
                               const Variant& key, uint8_t flag1, uint8_t flag2) {
  std::string names = fieldList.empty() ? field->FieldName() : fieldList;
  // Text typed into the focused edit may not have reached the field yet, so it is preferred as the
  // search text.
  auto* edit = Active() ? dynamic_cast<vcl::TCustomEdit*>(ActiveControl()) : nullptr;
  std::string text = edit ? edit->Text() : field->AsString();
  Variant rows;
  Brokers->F2GetData(table, queryCode, key, text, Variant(int32_t(flag1)), Variant(int32_t(flag2)),
                     Variant(), static_cast<int64_t>(Handle()), rows);
  if (!rows.IsArray()) return;
  try {
    db::TDataSet* dataSet = field->DataSet();
    std::vector<std::string> fieldNames = core::SplitString(names, ',');
    bool editFilled = false;
    for (int r = rows.LowBound(); r <= rows.HighBound(); ++r) {
      const Variant& row = rows[r];
      for (size_t i = 0; i < fieldNames.size() && row.IsArray(); ++i) {
        // Rows needn't start at index 0, so the position is counted from the row's lower bound; a
        // row shorter than the list leaves the remaining fields alone.
        int index = row.LowBound() + static_cast<int>(i);
        if (index > row.HighBound()) break;
        db::TField* target = dataSet->FindField(core::Trim(fieldNames[i]));
        if (!target) continue;
        std::string value = core::VarToStr(row[index]);
        // The edit takes one value in the whole call, the first that finds its field; later
        // columns and rows must not overwrite it.
        if (edit && !editFilled) {
          edit->SetText(value);
          editFilled = true;
        }
        std::string controlType, controlName;
        if (vcl::GetFieldControlType(dataSet, target->FieldName(), controlType, controlName) &&
            controlType == vcl::kCustomEditControl)
          if (auto* combo = dynamic_cast<vcl::TDBLookupCombo*>(FindComponent(controlName)))
            combo->SetText(value);
        SetFieldValue(target, value, false);
      }
      // With several rows each is posted and a new one appended, so three rows end on a fourth,
      // fresh record. A single row stays unposted in the current record.
      if (rows.ElementCount() > 1) {
        dataSet->Post();
        dataSet->Append();
      }
    }
  } catch (const std::exception& e) {
    // The error is logged here and still reaches the caller.
    WriteAlert("Class RadicalCF-461", e.what(), "D");
    throw;
  }
}

void TfrmRadical::LookupField(db::TField* field, const std::string& table,
                              const std::string& queryCode, const Variant& key) {
  LookupFields(field, field->FieldName(), table, queryCode, key, 0, 0);
}

void TfrmRadical::PickPhrase(db::TField* field) {
  // An empty answer leaves the field as it was.
  std::string chosen = Brokers->GetPhrase(field->AsString());
  if (!chosen.empty()) SetFieldValue(field, chosen, false);
}

// Points components at the given data source when theirs is a different object of the same name,
// as when a form's design-time source is replaced by its counterpart elsewhere.
void TfrmRadical::RebindDataSources(db::TDataSource* dataSource) {
  for (core::TComponent* component : ComponentList()) {
    auto* current = dynamic_cast<db::TDataSource*>(GetObjectProp(component, "DataSource"));
    if (current && current != dataSource && core::SameText(current->Name(), dataSource->Name()))
      core::SetObjectProp(component, "DataSource", dataSource);
  }
}

// Answers the broker's result unchanged; negative values also show a message naming the program.
int32_t TfrmRadical::RunProgram(const std::string& programID, const std::string& params) {
  Variant out;
  int32_t result = Brokers->ExecWork(programID, params,
                                     core::VarArrayOf({int32_t(0), int32_t(0), Variant()}), out);
  if (result >= 0) return result;
  static const char* const texts[] = {"[%s]程序不存在!",
                                      "[%s]程序装入失败!",
                                      "[%s]程序启动时无法录入公用元件!",
                                      "[%s]程序启动时取程序权限错误!",
                                      "[%s]程序无运行权限!",
                                      "[%s]程序起始化错误!",
                                      "[%s]程序发生不可预知的错误!"};
  // Codes -1 to -7 map to entries 0 to 6, so -3 picks the third text. The check keeps lower codes
  // from indexing past the table.
  std::string pattern = result >= -7 ? texts[-result - 1] : "";
  std::string name;
  GetProgramName(programID, name);
  std::string text = core::Format(pattern, {name});
  ShowMessageBox(KeltConverter->ToDisplay(text).AsString(), vcl::TMsgDlgType::mtError,
                 vcl::mbOKOnly);
  return result;
}

void TfrmRadical::GetProgramName(const std::string& programID, std::string& name) {
  // The ID is the fallback name and stays when the query returns no rows or an empty name.
  name = programID;
  // The program ID travels as a quoted literal with its quotes doubled, so it cannot change
  // the statement.
  const std::string quoted = SqlQuoted(programID);
  Variant rows = Brokers->GetCounter(
      "SimpleSql", core::VarArrayOf({"SELECT MB002 FROM ADMMB WHERE MB001 = " + quoted, "MB002",
                                     Brokers->DataBase, "N"}));
  if (!rows.IsArray() || rows.ElementCount() == 0) return;
  const Variant& row = rows[rows.LowBound()];
  if (!row.IsArray() || row.ElementCount() == 0) return;
  std::string value = core::VarToStr(row[row.LowBound()]);
  if (!value.empty()) name = value;
}

Variant OwnerToDisplay(core::TComponent* component, const Variant& value) {
  // The converter belongs to the form owning the component; with no component, or an owner of
  // another kind, the value passes through unconverted.
  auto* form = component ? dynamic_cast<TKeltForm*>(component->Owner()) : nullptr;
  return form ? form->KeltConverter->ToDisplay(value) : value;
}

Variant OwnerFromDisplay(core::TComponent* component, const Variant& value) {
  auto* form = component ? dynamic_cast<TKeltForm*>(component->Owner()) : nullptr;
  return form ? form->KeltConverter->FromDisplay(value) : value;
}

Variant TfrmRadical::TextToDisplay(const Variant& value) const {
  return KeltConverter->ToDisplay(value);
}

Variant TfrmRadical::TextFromDisplay(const Variant& value) const {
  return KeltConverter->FromDisplay(value);
}

int64_t TfrmRadical::FormWindowHandle() const {
  // Handle is not const, since in the VCL asking for it can create the window, hence the cast.
  return static_cast<int64_t>(const_cast<TfrmRadical*>(this)->Handle());
}
