/*
 * Gives the module's dialogs their shared behaviour: settings taken from the owning window, key
 * handling, date texts and code lookups. FormCreate runs first and copies brokers, date format and
 * converter modes from a TfrmRadical owner; the other methods read those copies. Under another
 * owner Brokers stays null, and PickDate, LookupInto and CheckCodeInto then return without doing
 * anything. Rows that come back from the brokers go through WriteRow, which converts them for
 * display and spreads them over the controls.
 */
#include "forms/KeltDialogCF.h"

#include "common/CommonUtils.h"
#include "data/Brokers.h"
#include "forms/RadicalCF.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Grids.h"

using core::Variant;

namespace {

// In these controls Enter has a meaning of its own, so FormKeyPress leaves it to them. A null
// control gives false, since each cast of a null pointer is null.
bool IsMemoOrGrid(const vcl::TControl* control) {
  return dynamic_cast<const vcl::TCustomMemo*>(control) ||
         dynamic_cast<const vcl::TCustomGrid*>(control) ||
         dynamic_cast<const vcl::TwwDBGrid*>(control);
}

// Controls without a window handle, such as labels, and null are skipped; CanFocus is asked first
// because focusing a hidden or disabled control raises an error in the VCL.
void RefocusAfterLookup(vcl::TControl* control) {
  auto* windowed = dynamic_cast<vcl::TWinControl*>(control);
  if (windowed && windowed->CanFocus()) windowed->SetFocus();
}

}  // namespace

TfrmKeltDialog::TfrmKeltDialog(core::TComponent* owner) : TKeltForm(owner) {
  vcl::TDesigner d(this);
  // KeyPreview sends keystrokes to the form before the focused control, which FormKeyDown and
  // FormKeyPress rely on. The event names set here have to match the names registered below.
  d.Self()
      .Set("BorderStyle", "bsDialog")
      .Set("ClientWidth", 351)
      .Set("ClientHeight", 239)
      .Set("Font.Name", "宋体")
      .Set("KeyPreview", true)
      .On("OnKeyDown", "FormKeyDown")
      .On("OnKeyPress", "FormKeyPress")
      .On("OnShow", "FormShow");
  d.Handler("FormKeyDown", &TfrmKeltDialog::FormKeyDown);
  d.Handler("FormKeyPress", &TfrmKeltDialog::FormKeyPress);
  d.Handler("FormShow", &TfrmKeltDialog::FormShow);
}

void TfrmKeltDialog::FormCreate(core::TObject* sender) {
  TKeltForm::FormCreate(sender);
  if (auto* form = dynamic_cast<TfrmRadical*>(Owner())) {
    Brokers = form->Brokers;
    DateType = form->DateType;
    DateSeparator = form->DateSeparator;
    SetTranslator(form->Translator());
    UIMode = form->UIMode();
    DBMode = form->DBMode();
    // The translator and modes have to be in place before this call, because the conversion runs
    // once. The owner's caption is set afterwards so that it is not converted again.
    ConvertOnce();
    SetCaption(form->Caption());
  } else {
    ConvertOnce();
  }
}

void TfrmKeltDialog::OpenF2Window(uint16_t&, vcl::TControl* control) {
  RefocusAfterLookup(control);
}
void TfrmKeltDialog::OpenF3Window(uint16_t&, vcl::TControl* control) {
  RefocusAfterLookup(control);
}
void TfrmKeltDialog::OpenF4Window(uint16_t&, vcl::TControl* control) {
  RefocusAfterLookup(control);
}

// The key is passed by reference, so an override that sets it to 0 consumes the keystroke and also
// stops the tests that follow.
void TfrmKeltDialog::FormKeyDown(core::TObject*, uint16_t& key, vcl::TShiftState) {
  if (key == vcl::VK_F2) OpenF2Window(key, ActiveControl());
  if (key == vcl::VK_F3) OpenF3Window(key, ActiveControl());
  if (key == vcl::VK_F4) OpenF4Window(key, ActiveControl());
}

void TfrmKeltDialog::FormKeyPress(core::TObject*, vcl::TKeyChar& key) {
  if (key != 13 || IsMemoOrGrid(ActiveControl())) return;
  key = 0;
  Perform(vcl::WM_NEXTDLGCTL, 0, 0);
}

void TfrmKeltDialog::FormShow(core::TObject*) {
  if (UIMode == 0 && DBMode == 0) return;
  const std::vector<core::TComponent*>& components = ComponentList();
  for (size_t i = 1; i < components.size(); ++i) {
    auto* combo = dynamic_cast<vcl::TDBComboBox*>(components[i]);
    if (!combo || combo->DataField().empty() || !combo->DataSource()) continue;
    db::TDataSet* dataSet = combo->DataSource()->DataSet();
    if (!dataSet || !dataSet->Active() || combo->ItemIndex() < 0) continue;
    try {
      // Items may hold a code and a description separated by a tab: "1\tNormal" shows as "1".
      // Without a tab the whole item is shown.
      std::string item = combo->Items()[combo->ItemIndex()];
      combo->SetText(item.substr(0, item.find('\t')));
    } catch (const std::exception&) {
      // The combo box keeps what it shows.
    }
  }
}

void TfrmKeltDialog::WndProc(vcl::TMessage& message) {
  if (!DispatchLookupRequest(*this, message)) TKeltForm::WndProc(message);
}

// Types up to 3 have a four-character year, type 4 two and the rest three; types 2 and 3 put the
// year last. With "/" type 2 gives "  /  /    " and type 4 "  /  /  ".
std::string TfrmKeltDialog::BlankDateText() const {
  std::string separator = DateSeparator.substr(0, 1);
  size_t yearRun = DateType <= 3 ? 4 : DateType == 4 ? 2 : 3;
  std::string year(yearRun, ' '), two(2, ' ');
  if (DateType == 2 || DateType == 3) return two + separator + two + separator + year;
  return year + separator + two + separator + two;
}

std::string TfrmKeltDialog::DateToText(core::TDateTime date) const {
  return FormatDateByType(static_cast<TDateType>(DateType), DateSeparator, date);
}

std::string TfrmKeltDialog::NormalizedDate(const std::string& text) const {
  return NormalizeDateText(text, static_cast<TDateType>(DateType), DateSeparator);
}

void TfrmKeltDialog::PickDate(vcl::TCustomEdit* edit) {
  if (!edit || !Brokers) return;
  core::TDateTime start =
      ParseDateByType(edit->Text(), static_cast<TDateType>(DateType), DateSeparator);
  // A date value of 0 stands for no date, here and for the picker's answer below, where it leaves
  // the edit unchanged.
  if (start.value == 0) start = core::Date();
  std::string chosen =
      Brokers->ShowInputDay(Variant(DateType > 3), core::FormatDateTime("yyyymmdd", start));
  core::TDateTime date = DateFromYMD(chosen);
  if (date.value != 0) edit->SetText(DateToText(date));
  BringToFront();
}

// Column 0 of the row goes to controls[first]. With first = 1, five controls and three columns,
// controls 1 to 3 are written and control 4 keeps its text. A null control skips its column.
void TfrmKeltDialog::WriteRow(const std::vector<vcl::TControl*>& controls, size_t first,
                              const Variant& row) {
  if (!row.IsArray()) return;
  Variant shown = KeltConverter->ToDisplay(row);
  for (size_t i = first; i < controls.size(); ++i) {
    int index = shown.LowBound() + static_cast<int>(i - first);
    if (index > shown.HighBound()) break;
    if (controls[i]) controls[i]->SetText(core::VarToStr(shown[index]));
  }
}

void TfrmKeltDialog::LookupInto(const std::vector<vcl::TControl*>& controls,
                                const std::string& table, const std::string& kind,
                                const Variant& params) {
  if (controls.empty() || !Brokers) return;
  Variant rows;
  Brokers->F2GetData(table, kind, params, controls[0]->Text(), Variant(int32_t(0)),
                     Variant(int32_t(0)), Variant(), static_cast<int64_t>(Handle()), rows);
  if (rows.IsArray() && rows.ElementCount() > 0) WriteRow(controls, 0, rows[rows.LowBound()]);
  BringToFront();
}

bool TfrmKeltDialog::CheckCodeInto(const std::vector<vcl::TControl*>& controls,
                                   const std::string& table, const std::string& kind,
                                   const Variant& params, const std::string& severity) {
  auto* edit = controls.empty() ? nullptr : dynamic_cast<vcl::TCustomEdit*>(controls[0]);
  if (!edit || edit->Text().empty() || !Brokers) return false;
  // Params that are not blank replace the edit's text as the key; they are not added to it.
  bool blankParams =
      params.IsEmptyOrNull() || (!params.IsArray() && core::Trim(core::VarToStr(params)).empty());
  Variant keys = blankParams ? Variant(edit->Text()) : params;
  Variant row;
  if (Brokers->CheckValue(table, kind, keys, row)) {
    // Writing starts at control 1, so the code the user typed stays as it is.
    WriteRow(controls, 1, row);
    return true;
  }
  if (severity == "E") {
    Brokers->ShowMsg("E", "000001", false, 936, {LabelOf(edit)});
    if (edit->CanFocus()) edit->SetFocus();
  } else if (severity == "W") {
    Brokers->ShowMsg("W", "000004", false, 936, {LabelOf(edit)});
  }
  return false;
}

std::string TfrmKeltDialog::LabelOf(vcl::TControl* control) const {
  if (!control) return "";
  for (core::TComponent* component : ComponentList())
    if (auto* label = dynamic_cast<vcl::TCustomLabel*>(component))
      if (label->FocusControl() == control) return label->Caption();
  return "";
}
