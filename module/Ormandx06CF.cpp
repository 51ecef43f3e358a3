/*
 * Builds the plan window on top of the inherited one and keeps its stock figures in step.
 * InitSettings gives the data module the fields of three number classes, and Start makes the split
 * window after the inherited start. The line grid's button puts the current line into edit and
 * shows the split window, which on closing writes its total into TB022. The next
 * RecalcStockAndAvailable, from the button or before a save, carries that quantity into the
 * following lines. Both windows work on the same TdmOrmandx06, so they share the lines' cursor and
 * edit state.
 */
#include "module/Ormandx06CF.h"

#include <exception>
#include <vector>

#include "controls/ControlUtils.h"
#include "controls/glyphs/PixelArt.h"
#include "platform/core/Strings.h"

namespace {

// The position counts from zero, so exactly 21 pictures must stand before this one; the button's
// ImageIndex and AddRecalculatePicture both rely on it.
constexpr int kRecalculateImage = 21;
constexpr int kThreeDecimalClass = 3, kFourDecimalClass = 4, kCurrencyPriceClass = 5;
// Each entry is a dataset, a colon and a field, with semicolons between entries; class 3 thus
// covers the line quantity and the split quantity together.
constexpr const char* kThreeDecimalFields = "cdsBody1:TB022;CdsFoot:XC006";
constexpr const char* kFourDecimalFields = "CdsFoot:XC010";
constexpr const char* kCurrencyPriceFields = "CdsFoot:XC007";
constexpr const char* kPriceFields = "CdsFoot:XC007";

// What a line adds to the stock it opens with: expected production, requisitions and
// receipts, planned production and purchase, quantities substituted by other items and
// rescheduled increases; and what it takes away: expected and planned sales and issues,
// quantities used to substitute other items and rescheduled decreases.
constexpr const char* kSupplyFields[] = {"TB007", "TB008", "TB009", "TB010",
                                         "TB011", "TB012", "TB013"};
constexpr const char* kDemandFields[] = {"TB014", "TB015", "TB016", "TB017", "TB018", "TB019"};

bool IsEditing(const db::TDataSet* dataSet) {
  return dataSet->State() == db::TDataSetState::Edit ||
         dataSet->State() == db::TDataSetState::Insert;
}

// The split button's picture: one row of the grid dividing into two.
void PaintSplitGlyph(vcl::TBitmap& glyph) {
  glyphs::Blank(glyph, 12, 12);
  glyphs::PaintRows(glyph, 0, 0,
                    {"............", ".......bbbbb", "......b.....", ".....b......", "....b.......",
                     "bbbbb.......", "bbbbb.......", "....b.......", ".....b......", "......b.....",
                     ".......bbbbb", "............"});
}

// The recalculation button's picture, a pocket calculator, at its index; places before it
// that the inherited list leaves empty stay blank.
void AddRecalculatePicture(vcl::TImageList& images) {
  vcl::TBitmap blank, picture;
  glyphs::Blank(blank, images.Width(), images.Height());
  while (images.Count() < kRecalculateImage) images.Add(blank);
  // With 18 inherited pictures, blanks fill 18 to 20 and the calculator lands on 21. A list that
  // already holds more than 21 is left as it is, since appending would give the picture another
  // index.
  if (images.Count() != kRecalculateImage) return;
  glyphs::Blank(picture, images.Width(), images.Height());
  glyphs::PaintRows(
      picture, 0, 1,
      {"..kkkkkkkkkkkkkk..", "..ksssssssssssgk..", "..kskkkkkkkkkksk..", "..kskwwwwwwbwksk..",
       "..kskkkkkkkkkksk..", "..ksssssssssssgk..", "..kswkswkswkrrsk..", "..ksssssssssssgk..",
       "..kswkswkswkrrsk..", "..ksssssssssssgk..", "..kswkswkswkbbsk..", "..ksssssssssssgk..",
       "..kswkswkswkbbsk..", "..ksssssssssssgk..", "..kkkkkkkkkkkkkk.."});
  images.Add(picture);
}

}  // namespace

TfrmOrmandx06::TfrmOrmandx06(core::TComponent* owner) : TfrmOrmand06(owner) { Design(); }

void TfrmOrmandx06::Design() {
  vcl::TDesigner d(this);
  d.Change(ImageList1).With(AddRecalculatePicture);
  d.Add(btnCaculate, "btnCaculate", ToolBar1)
      .Set("Hint", "重计期初存量及可用量")
      .Set("ImageIndex", kRecalculateImage)
      .On("OnClick", "btnCaculateClick");
  d.Add(gdBody1IButton, "gdBody1IButton", gdBody1)
      .Set("Width", 20)
      .Set("Height", 18)
      .With([](vcl::TGridIndicatorButton& b) { PaintSplitGlyph(b.Glyph()); })
      .On("OnClick", "gdBody1IButtonClick");
  d.Change(btnPuredit).Set("Enabled", false);
  d.Handler("btnCaculateClick", &TfrmOrmandx06::btnCaculateClick);
  d.Handler("gdBody1IButtonClick", &TfrmOrmandx06::gdBody1IButtonClick);
}

vcl::TDataModuleClass TfrmOrmandx06::DataModuleClass() const {
  return vcl::TDataModuleClass::Of<TdmOrmandx06>();
}

// Null while there is no data module or it is of another type, so callers test the result first.
TdmOrmandx06* TfrmOrmandx06::ExtendedModule() const {
  return dynamic_cast<TdmOrmandx06*>(DataModule);
}

void TfrmOrmandx06::InitSettings() {
  TfrmOrmand06::InitSettings();
  FieldGroupB = kPriceFields;
  if (TdmOrmandx06* dm = ExtendedModule()) {
    dm->NumberClasses[kThreeDecimalClass].Fields = kThreeDecimalFields;
    dm->NumberClasses[kFourDecimalClass].Fields = kFourDecimalFields;
    dm->NumberClasses[kCurrencyPriceClass].Fields = kCurrencyPriceFields;
  }
}

bool TfrmOrmandx06::Start(const core::Variant& params) {
  const bool started = TfrmOrmand06::Start(params);
  CreateFootForm();
  return started;
}

void TfrmOrmandx06::CreateFootForm() {
  try {
    footForm_ = vcl::Create<TfrmOrmandx06FF>(this);
  } catch (const std::exception&) {
    // The plan window stays usable without splits; gdBody1IButtonClick tests for this null.
    footForm_ = nullptr;
  }
}

void TfrmOrmandx06::PrepareForm() {
  TfrmOrmand06::PrepareForm();
  TdmOrmandx06* dm = ExtendedModule();
  if (!dm) return;
  for (const char* name : {"XC011", "XC015"})
    if (db::TField* field = dm->cdsFoot->FindField(name))
      field->SetEditMask(dm->DateFieldEditMask());
  if (db::TField* ratio = dm->cdsFoot->FindField("XC010"))
    ratio->SetEditMask(dm->PercentFieldEditMask());
}

void TfrmOrmandx06::UpdateActions() {
  TfrmOrmand06::UpdateActions();
  // Repeated on each update so that the disabled state from Design holds whatever the inherited
  // update sets.
  if (btnPuredit) btnPuredit->SetEnabled(false);
}

bool TfrmOrmandx06::EditRecord() {
  const bool result = TfrmOrmand06::EditRecord();
  if (TdmOrmandx06* dm = ExtendedModule()) dm->LoadCurrencyDecimals();
  return result;
}

bool TfrmOrmandx06::SaveRecord() {
  try {
    RecalcStockAndAvailable();
  } catch (...) {
    // The line that refused its new values has said why; the save goes on with it.
  }
  return TfrmOrmand06::SaveRecord();
}

void TfrmOrmandx06::RecalcStockAndAvailable() {
  TdmOrmandx06* dm = ExtendedModule();
  if (!dm) return;
  db::TClientDataSet* lines = dm->cdsBody1;
  if (!lines->Active() || (lines->Bof() && lines->Eof())) return;
  lines->DisableControls();
  // The destructor pairs EnableControls with the call above on every way out, including an
  // exception from a post; otherwise the grid would stay frozen.
  struct TControlsBack {
    db::TDataSet* lines;
    ~TControlsBack() { lines->EnableControls(); }
  } controlsBack{lines};
  db::TField* openingField = lines->FieldByName("TB006");
  db::TField* availableField = lines->FieldByName("TB020");
  db::TField* purchaseField = lines->FieldByName("TB022");
  std::vector<db::TField*> supply, demand;
  for (const char* name : kSupplyFields) supply.push_back(lines->FieldByName(name));
  for (const char* name : kDemandFields) demand.push_back(lines->FieldByName(name));
  lines->First();
  // The first line is the anchor: its opening stock and available quantity are taken as they
  // stand, not worked out.
  double opening = openingField->AsFloat();
  double available = availableField->AsFloat();
  double purchase = purchaseField->AsFloat();
  for (bool first = true; !lines->Eof(); first = false) {
    if (!first) {
      // If the line before has 80 available and buys 30, this line opens with 110; with a supply
      // of 20 and a demand of 50 it has 80 available.
      opening = available + purchase;
      available = opening;
      for (db::TField* field : supply) available += field->AsFloat();
      for (db::TField* field : demand) available -= field->AsFloat();
    }
    if (!IsEditing(lines)) lines->Edit();
    SetFieldValue(openingField, core::FloatToStr(opening), false);
    SetFieldValue(availableField, core::FloatToStr(available), false);
    // Kept before moving on, because the next line's opening needs this purchase and the field
    // will then show the next row.
    purchase = purchaseField->AsFloat();
    // Moving off the line posts it, so an error from its checks comes out here.
    lines->Next();
  }
}

void TfrmOrmandx06::btnCaculateClick(core::TObject*) {
  if (EditMode == emEdit || EditMode == emAdd) RecalcStockAndAvailable();
}

void TfrmOrmandx06::gdBody1IButtonClick(core::TObject*) {
  TdmOrmandx06* dm = ExtendedModule();
  if (!dm) return;
  dm->LoadCurrencyDecimals();
  db::TClientDataSet* lines = dm->cdsBody1;
  if ((EditMode == emEdit || EditMode == emAdd) && lines->Active() && !lines->IsEmpty()) {
    // Values already typed are posted first, then the line is reopened, because the split window
    // writes its total only into a line in edit or insert state.
    if (IsEditing(lines)) lines->Post();
    if (lines->State() != db::TDataSetState::Edit) lines->Edit();
  }
  // Without its window the line has no split to show.
  if (footForm_) footForm_->ShowModal();
}
