/*
 * Runs a window for documents made of a head record (cdsMain) and its lines (cdsBody1), on top of
 * the single-record window TfrmSingle. Most overrides call the inherited step first and then bring
 * the lines, the page layout, the rights and the document status into line with it. A save goes
 * from SaveRecord, which posts both datasets and checks the closing date, to SaveDocument, which
 * sends the data, and on success to AfterDocumentSaved, which handles numbering, sign-off,
 * printing and the next state of the window. EditMode, HeadPageHeight and AssignedNumber are
 * shared between these steps. PrepareForm needs the data module in place, and much of the code
 * quietly does nothing when the module is missing or of another kind.
 */
#include "forms/DoubleCF.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "common/AlertLog.h"
#include "common/CommonUtils.h"
#include "controls/ControlUtils.h"
#include "controls/glyphs/FormPictures.h"
#include "data/DataDictionary.h"
#include "data/DataSetUtils.h"
#include "forms/KeltQBE.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/StdCtrls.h"

using core::Variant;

namespace {

constexpr const char* kCloneError = "Copy Body Clone Error!!";
constexpr int kAttachmentImage = 16;
constexpr int kAttachedImage = 17;
// Ctrl+Page Up and Down change the head's height in steps; it never gets lower than this.
constexpr int kHeadHeightStep = 5;
constexpr int kLowestHeadHeight = 30;
constexpr int kStampMargin = 5;
// ResolveStatusBarSources indexes the StatusBarSources array up to this limit, so it must not
// exceed the array's length.
constexpr size_t kStatusBarSourceCount = 5;

// The field names of a key list: of each entry only the text before its first blank counts.
std::vector<std::string> KeyNames(const std::string& keys) {
  std::vector<std::string> names;
  for (const std::string& entry : core::SplitString(keys, ',')) {
    const std::string name = core::Trim(entry);
    // "TB003 DESC" yields "TB003"; without a blank, find returns npos and substr keeps the whole
    // name. Empty entries, as from a trailing comma, are dropped, so the size of the result is the
    // true number of keys.
    if (!name.empty()) names.push_back(name.substr(0, name.find(' ')));
  }
  return names;
}

// Empty texts keep their separators: "A", "" and "B" joined with a blank give two blanks between A
// and B.
std::string JoinTexts(const std::vector<std::string>& texts, const std::string& separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) joined += (i ? separator : "") + texts[i];
  return joined;
}

// A null dataset counts as not editing, so the result of Lines() can be passed without a test.
bool IsEditing(const db::TDataSet* dataSet) {
  return dataSet && (dataSet->State() == db::TDataSetState::Edit ||
                     dataSet->State() == db::TDataSetState::Insert);
}

// The control itself or its direct parent must be a grid; an editor nested one level deeper is not
// recognised.
bool IsGridOrInGrid(const vcl::TControl* control) {
  return control && (dynamic_cast<const vcl::TCustomGrid*>(control) ||
                     dynamic_cast<const vcl::TCustomGrid*>(control->Parent()));
}

// Key values compared as numbers on the server.
bool IsUnquotedKeyType(db::TFieldType type) {
  using db::TFieldType;
  // Types outside this list, dates included, take the quoted path in RefreshCondition.
  return type == TFieldType::Smallint || type == TFieldType::Integer || type == TFieldType::Word ||
         type == TFieldType::Float || type == TFieldType::Bytes;
}

// The text padded with blanks on the right to `size` bytes of the program code page.
std::string PaddedToSize(const std::string& text, int size) {
  // Length is counted in bytes, not characters: one Chinese character takes two bytes in GBK, so
  // at size 4 it gets two blanks. The test against zero keeps a negative size from turning into a
  // huge unsigned number. Text that is already long enough comes back uncut.
  const size_t length = text::GbkLength(text);
  return length >= static_cast<size_t>(size > 0 ? size : 0)
             ? text
             : text + std::string(static_cast<size_t>(size) - length, ' ');
}

// The lines' cursor comes back to where it was when the guard ends, also on failure.
class TLineKept {
 public:
  // The bookmark is taken at construction, so the guard must be made before the cursor moves. The
  // dataset must not be null and must outlive the guard.
  explicit TLineKept(db::TDataSet* dataSet)
      : dataSet_(dataSet), position_(dataSet->GetBookmark()) {}
  // Runs during stack unwinding too, where an escaping exception would end the program; that is
  // why failures are swallowed here.
  ~TLineKept() {
    try {
      // The line may have been deleted in the meantime, so the bookmark is checked before the
      // jump.
      if (position_.IsSet() && dataSet_->BookmarkValid(position_))
        dataSet_->GotoBookmark(position_);
    } catch (const std::exception&) {
      // The cursor only decides which line is shown; what was written stays written.
    }
  }
  // Two copies would both move the cursor when they end, the later one undoing moves made after
  // the first.
  TLineKept(const TLineKept&) = delete;
  TLineKept& operator=(const TLineKept&) = delete;

 private:
  db::TDataSet* dataSet_;
  db::TBookmark position_;
};

}  // namespace

TfrmDouble::TfrmDouble(core::TComponent* owner) : TfrmSingle(owner) { Design(); }

TfrmDouble::~TfrmDouble() = default;

// Gives null both without a data module and with one that is not a TdmDouble; callers test for it.
TdmDouble* TfrmDouble::DoubleModule() const { return dynamic_cast<TdmDouble*>(DataModule); }

db::TClientDataSet* TfrmDouble::Lines() const {
  TdmDouble* dm = DoubleModule();
  return dm ? dm->cdsBody1 : nullptr;
}

bool TfrmDouble::HeadEditing() const {
  TdmBase* dm = BaseModule();
  return dm && IsEditing(dm->cdsMain);
}

bool TfrmDouble::LinesEditing() const { return IsEditing(Lines()); }

// ==== Creation, settings and start-up =================================================

void TfrmDouble::FormCreate(core::TObject* sender) {
  if (TdmDouble* dm = DoubleModule()) gdBody1->SetDataSource(dm->dsBody1);
  // AfterDocumentSaved confirms a new document by itself at the value 1, so 2 leaves that off.
  // Setting it ahead of the inherited FormCreate lets a value stored during that call stand.
  AfterAddConfirm = 2;
  // Both lists exist before the inherited FormCreate, so code reached from there can already use
  // them.
  FlowRuleKeys = std::make_unique<vcl::TStringList>();
  FlowRuleRows = std::make_unique<vcl::TStringList>();
  TfrmSingle::FormCreate(sender);
  // Measured once the inherited start-up is done. It is the height pgHeadChange restores and the
  // upper limit for Ctrl+Page Down.
  HeadPageHeight = pgHead->Height();
  // Registration has to come before the three LoadFromResourceName calls, which look the pictures
  // up by name.
  glyphs::RegisterFormPictures();
  ConfirmPicture = std::make_unique<vcl::TBitmap>();
  InvalidPicture = std::make_unique<vcl::TBitmap>();
  NoGoodPicture = std::make_unique<vcl::TBitmap>();
  ConfirmPicture->LoadFromResourceName(glyphs::kStampConfirm);
  InvalidPicture->LoadFromResourceName(glyphs::kStampInvalid);
  NoGoodPicture->LoadFromResourceName(glyphs::kStampNoGood);
}

void TfrmDouble::FormDestroy(core::TObject* sender) {
  // The inherited teardown runs while the pictures and lists still exist; they are released
  // afterwards.
  TfrmSingle::FormDestroy(sender);
  ConfirmPicture.reset();
  InvalidPicture.reset();
  NoGoodPicture.reset();
  FlowRuleKeys.reset();
  FlowRuleRows.reset();
}

void TfrmDouble::FormShow(core::TObject* sender) {
  TfrmSingle::FormShow(sender);
  TdmDouble* dm = DoubleModule();
  if (dm) {
    for (int i = 0; i < gdBody1->ColumnCount(); ++i) {
      const vcl::TGridColumn& column = gdBody1->Column(i);
      auto* editor = dynamic_cast<vcl::TDBComboDlg*>(column.editor);
      // Date columns are recognised by their edit mask. Leaving such an editor then runs the
      // inherited handler that clears a date made of separators alone. Columns without an editor
      // or a field are passed over.
      if (editor && column.field && column.field->EditMask() == dm->DateFieldEditMask())
        BindEvent(editor, "OnExit", "DateFieldDBComboDlgExit");
    }
  }
  ShowDocStatus();
  UpdateFlowButtons();
}

void TfrmDouble::LoadLanguageTexts() {
  TfrmSingle::LoadLanguageTexts();
  ApplyObjectDictionary(LangType, "Double", this);
}

void TfrmDouble::InitSettings() {
  TfrmSingle::InitSettings();
  AttachmentsOffered = true;
  // AfterDocumentSaved sends a new document to sign-off at "Y" or "C", so "N" means it is not
  // sent.
  PendingFlowCode = "N";
  LineSortEnabled = true;
}

void TfrmDouble::PrepareForm() {
  TfrmSingle::PrepareForm();
  TdmDouble* dm = DoubleModule();
  if (!dm) return;
  ResolveStatusBarSources();
  PlaceConfirmImage();
  // The query window learns the line table and its keys, so that conditions on lines can be
  // entered too.
  if (QBEForm)
    QBEForm->SetupLineQuery(dm->cdsBody1, Brokers->ServerData().Values("D11_TABLE"),
                            dm->DetailKeys);
  // Keys come first, because ShowAttachmentImage leaves the button's picture alone while
  // AttachmentKeys is unset.
  LoadAttachmentKeys();
  ShowAttachmentImage();
  // The button appears when both Sagrin settings are filled, flow is allowed and SYS060 is "Y";
  // one missing condition hides it.
  btnSagrin->SetVisible(!Brokers->SagrinIP.empty() && !Brokers->SagrinSite.empty() && FlowAllowed &&
                        Brokers->SysValue("SYS060") == "Y");
  LoadFlowRules();
}

void TfrmDouble::ResolveStatusBarSources() {
  // Old entries are cleared first, so a second call with fewer fields leaves no stale source
  // behind.
  StatusBarSources.fill({});
  db::TClientDataSet* lines = Lines();
  const std::vector<std::string> names = KeyNames(StatusBarLineFields);
  // Without lines the loop does not run and the sources stay empty. Names beyond the fifth are
  // ignored.
  for (size_t i = 0; lines && i < names.size() && i < kStatusBarSourceCount; ++i) {
    std::string controlType, parameters;
    // A field shown through a custom edit control is read from that control, which the control
    // type's parameters name. If no such control is found, the entry stays empty and
    // ShowKeyInStatus skips it.
    if (vcl::GetFieldControlType(lines, names[i], controlType, parameters) &&
        controlType == vcl::kCustomEditControl)
      StatusBarSources[i].control = dynamic_cast<vcl::TControl*>(FindComponent(parameters));
    else
      StatusBarSources[i].fieldName = names[i];
  }
}

void TfrmDouble::ShowKeyInStatus() {
  db::TClientDataSet* lines = Lines();
  std::vector<std::string> texts;
  for (const TStatusBarSource& source : StatusBarSources) {
    db::TField* field =
        source.fieldName.empty() || !lines ? nullptr : lines->FindField(source.fieldName);
    // The control's text wins over the field's. Sources that resolve to neither add nothing, not
    // even a separator.
    if (source.control)
      texts.push_back(core::Trim(source.control->Text()));
    else if (field)
      texts.push_back(core::Trim(field->Text()));
  }
  // With nothing to show, the panel keeps its former text.
  if (texts.empty() || !Status || Status->Panels().Count() < 2) return;
  Status->Panels().Items(1)->SetText(JoinTexts(texts, " "));
}

void TfrmDouble::PlaceConfirmImage() {
  if (!pnlHead->Visible()) return;
  ImgConfirm->SetParent(pnlHead);
  ImgConfirm->SetTop(kStampMargin);
  // Keeps the stamp in the top right corner: a panel 600 wide and a stamp 100 wide give a left
  // edge of 600 - 100 - 5 = 495. pnlHeadResize repeats this whenever the panel changes size.
  ImgConfirm->SetLeft(pnlHead->Width() - ImgConfirm->Width() - kStampMargin);
}

void TfrmDouble::pnlHeadResize(core::TObject*) { PlaceConfirmImage(); }

// ==== Pages and the line grid =========================================================

void TfrmDouble::pgHeadChange(core::TObject* sender) {
  TfrmSingle::pgHeadChange(sender);
  // Until FormCreate has measured the head there is no height to restore, so the layout is left
  // alone.
  if (HeadPageHeight <= 0) return;
  // On the browse page the list fills the window and the lines are hidden. Any other page puts the
  // head on top at its full height, which also undoes a height changed with Ctrl+Page Up.
  if (pgHead->ActivePage() == tbsBrowse) {
    pgHead->SetAlign(vcl::TAlign::alClient);
    pgBody->SetVisible(false);
  } else {
    pgHead->SetAlign(vcl::TAlign::alTop);
    pgHead->SetHeight(HeadPageHeight);
    pgBody->SetVisible(true);
  }
}

void TfrmDouble::gdHeadDblClick(core::TObject* sender) {
  TfrmSingle::gdHeadDblClick(sender);
  // In the VCL a page turned by code raises no OnChange, so the layout is brought up to date by
  // hand in case the inherited double click turned it.
  pgHeadChange(pgHead);
}

void TfrmDouble::EnterLines() {
  pgBody->SetActivePage(tbsBody1);
  // The layout step comes before the focus, since the grid cannot take the focus while pgBody is
  // hidden. From the browse page pgBody stays hidden and CanFocus then prevents the attempt.
  pgHeadChange(pgHead);
  if (gdBody1->CanFocus()) gdBody1->SetFocus();
}

void TfrmDouble::ShowState(uint8_t kind) {
  TfrmSingle::ShowState(kind);
  const bool editable = kind != ssBrowse;
  gdBody1->SetReadOnly(!editable);
  // Disabling a panel does not grey its children in the VCL, so its buttons are switched one by
  // one as well.
  pnlFoot->SetEnabled(editable);
  for (int i = 0; i < pnlFoot->ControlCount(); ++i) {
    vcl::TControl* control = pnlFoot->Controls(i);
    if (dynamic_cast<vcl::TButton*>(control) || dynamic_cast<vcl::TSpeedButton*>(control))
      control->SetEnabled(editable);
  }
}

void TfrmDouble::AllowLineInsert(bool allow) {
  // Changes the insert bit alone and leaves the other key options as they are.
  const auto insert = vcl::GridKeyOption(vcl::TDBGridKeyOption::dgAllowInsert);
  gdBody1->SetKeyOptions(allow ? gdBody1->KeyOptions() | insert : gdBody1->KeyOptions() & ~insert);
}

void TfrmDouble::ForbidLineChanges() {
  // Clears insert and delete together. AllowLineInsert gives back insert alone; Ctrl+Delete is
  // handled separately by gdBody1KeyDown.
  gdBody1->SetKeyOptions(gdBody1->KeyOptions() &
                         ~(vcl::GridKeyOption(vcl::TDBGridKeyOption::dgAllowInsert) |
                           vcl::GridKeyOption(vcl::TDBGridKeyOption::dgAllowDelete)));
}

void TfrmDouble::RefreshLineClone() {
  TdmDouble* dm = DoubleModule();
  // The clone must mirror the lines; a failed sync is raised as an exception, so the calling add
  // or edit does not run on with a stale copy.
  if (dm && !dm->SyncBodyClone()) throw core::Exception(kCloneError);
}

void TfrmDouble::RestoreDefaultLineOrder() {
  TdmDouble* dm = DoubleModule();
  // An empty field name returns the lines to their default order. Nothing is done unless the user
  // had sorted by a column title.
  if (dm && dm->BodySortField) dm->SortBodyByField("");
}

void TfrmDouble::gdBody1Enter(core::TObject*) {
  db::TClientDataSet* lines = Lines();
  if (!lines || (EditMode != emEdit && EditMode != emAdd)) return;
  // Lines already being edited are left alone; otherwise coming back to the grid would post the
  // head again in the middle of a line.
  if (gdBody1->ReadOnly() || LinesEditing()) return;
  db::TClientDataSet* main = BaseModule()->cdsMain;
  // The head's values are posted before lines are entered, and the head then goes straight back to
  // editing, which BodyCustomDlg checks through HeadEditing.
  if (IsEditing(main)) main->Post();
  main->Edit();
  // An empty document gets its first line at once, so the user can type without a separate insert.
  if (lines->IsEmpty()) lines->Insert();
}

void TfrmDouble::gdBody1KeyDown(core::TObject*, uint16_t& key, vcl::TShiftState shift) {
  db::TClientDataSet* lines = Lines();
  // Ctrl must be the sole modifier: Ctrl+Shift+Delete is not taken here.
  if (key != vcl::VK_DELETE || vcl::KeyModifiers(shift) != vcl::ssCtrl || !lines) return;
  if (EditMode != emEdit && EditMode != emAdd) return;
  if (!lines->CanModify() || gdBody1->ReadOnly() || lines->IsEmpty()) return;
  // The key is consumed before the question, so the grid does not handle it as well, even when the
  // user declines.
  key = 0;
  if (Brokers->ShowMsg("C", "000005") == vcl::mrOk) DeleteWithLines(lines, false);
}

void TfrmDouble::gdBody1DblClick(core::TObject*) {
  if (EditMode == emBrowse) OpenLinkedProgram(gdBody1, Lines());
}

void TfrmDouble::gdBody1CalcCellColors(core::TObject* sender, db::TField* field,
                                       vcl::TGridDrawState state, bool highlight, int recordNumber,
                                       vcl::TFont& font, vcl::TBrush& brush) {
  if (!DataModule && !gdBody1->DataSet()) return;
  gdHeadCalcCellColors(sender, field, state, highlight, recordNumber, font, brush);
}

void TfrmDouble::gdBody1CalcTitleAttributes(core::TObject*, const std::string& fieldName,
                                            vcl::TFont&, vcl::TBrush& brush, vcl::TAlignment&) {
  TdmDouble* dm = DoubleModule();
  // The added commas mark the end of a name, so TB00 does not match TB003 and the last key of the
  // list is still found.
  if (dm && (dm->DetailKeys + ",").find(fieldName + ",") != std::string::npos)
    brush.SetColor(kKeyFieldColor);
}

void TfrmDouble::gdBody1CalcTitleImage(core::TObject*, db::TField* field,
                                       vcl::TTitleImageAttributes& attributes) {
  TdmDouble* dm = DoubleModule();
  if (!dm || !field || field != dm->BodySortField) return;
  // Picture 0 marks ascending and 1 descending order, shown in the title of the sorted column
  // alone.
  attributes.ImageIndex = TdmSingle::IsAscendingOrder(dm->cdsBody1) ? 0 : 1;
}

void TfrmDouble::gdBody1TitleButtonClick(core::TObject*, const std::string& fieldName) {
  TdmDouble* dm = DoubleModule();
  if (!dm || !LineSortEnabled || EditMode != emBrowse) return;
  dm->SortBodyByField(fieldName);
  // The head moves away and back, so that its lines are shown again in their new order.
  {
    const TControlsDisabled quiet(dm->cdsMain);
    // MoveBy returns how far the cursor really went. On the last document the first step gives 0,
    // so it goes back and forward instead; with a single document neither step moves. Controls are
    // disabled meanwhile, so the detour is not seen.
    if (dm->cdsMain->MoveBy(1) == 1)
      dm->cdsMain->MoveBy(-1);
    else if (dm->cdsMain->MoveBy(-1) == -1)
      dm->cdsMain->MoveBy(1);
  }
  ShowKeyInStatus();
}

// ==== Keys ============================================================================

void TfrmDouble::FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) {
  const bool ctrl = vcl::KeyModifiers(shift) == vcl::ssCtrl;
  const bool onHeadPage = pgHead->ActivePage() != tbsBrowse;
  // The lookup keys are swallowed while the active line grid is read-only, since a lookup there
  // could have nowhere to put its result.
  if ((key == vcl::VK_F2 || key == vcl::VK_F3 || key == vcl::VK_F4) && ActiveControl() == gdBody1 &&
      gdBody1->ReadOnly()) {
    key = 0;
  } else if (ctrl && key == vcl::VK_DOWN) {
    key = 0;
    EnterLines();
  } else if (ctrl && key == vcl::VK_PRIOR && onHeadPage) {
    key = 0;
    // Heights stay above 30: from 33 one step would give 28 but is held at 31, where further
    // presses change nothing.
    if (pgHead->Height() > kLowestHeadHeight)
      pgHead->SetHeight(std::max(pgHead->Height() - kHeadHeightStep, kLowestHeadHeight + 1));
  } else if (ctrl && key == vcl::VK_NEXT && onHeadPage) {
    key = 0;
    // Growth ends at the measured height: with HeadPageHeight 200, a step from 198 gives 200, not
    // 203.
    if (pgHead->Height() < HeadPageHeight)
      pgHead->SetHeight(std::min(pgHead->Height() + kHeadHeightStep, HeadPageHeight));
  } else {
    // Keys handled above do not reach the inherited handler, which might act on them a second
    // time.
    TfrmSingle::FormKeyDown(sender, key, shift);
  }
}

void TfrmDouble::FormKeyPress(core::TObject* sender, vcl::TKeyChar& key) {
  vcl::TWinControl* active = ActiveControl();
  // Enter in a grid or its editor is cleared here, so the jump below is skipped and the inherited
  // handler receives 0.
  if (key == 13 && IsGridOrInGrid(active)) key = 0;
  TdmBase* dm = BaseModule();
  // Enter on the last head control goes on to the lines while the head is not merely browsing.
  // Memos are excluded, because Enter starts a new line there.
  if (key == 13 && dm && dm->cdsMain->State() != db::TDataSetState::Browse && active &&
      !dynamic_cast<vcl::TCustomMemo*>(active) && active == LastHeadControl) {
    key = 0;
    EnterLines();
    // Selects the first column that scrolls; a grid with nothing but fixed columns has none to
    // select.
    if (gdBody1->ColumnCount() > gdBody1->FixedCols())
      gdBody1->SetSelectedIndex(gdBody1->FixedCols());
  }
  TfrmSingle::FormKeyPress(sender, key);
}

// ==== Lookups =========================================================================

void TfrmDouble::SendLookupMessage(uint32_t message) {
  // The message names the control on which the popup menu was opened, so the lookup concerns that
  // control and not the menu.
  Perform(message, 0, 0, popOpenF2Window->PopupComponent());
}

void TfrmDouble::miOpenF2WindowClick(core::TObject*) { SendLookupMessage(WM_OPENF2); }
void TfrmDouble::miOpenF3WindowClick(core::TObject*) { SendLookupMessage(WM_OPENF3); }
void TfrmDouble::miOpenF4WindowClick(core::TObject*) { SendLookupMessage(WM_OPENF4); }

void TfrmDouble::BodyCustomDlg(core::TObject* sender) {
  // Outside head editing the key is 0, so OpenF2Window is called without a lookup key.
  uint16_t key = HeadEditing() ? vcl::VK_F2 : 0;
  OpenF2Window(key, dynamic_cast<vcl::TControl*>(sender));
}

// ==== Lock and closing date ===========================================================

bool TfrmDouble::DocumentLocked() const {
  db::TField* field = LockField.Get();
  // A missing lock field or a null value means unlocked. "Y", "U" and "V" lock the document, which
  // stops EditRecord and greys the edit and delete commands in UpdateActions.
  if (!field || field->IsNull()) return false;
  const std::string value = field->AsString();
  return value == "Y" || value == "U" || value == "V";
}

bool TfrmDouble::CloseDateAllows() {
  TdmBase* dm = BaseModule();
  // The check passes when it is switched off, when no closing date is set, or when the date field
  // is not configured or not found.
  if (!CloseDateCheck || !(CloseDate.value > 0) || !dm) return true;
  db::TField* field = dm->DateField.empty() ? nullptr : dm->cdsMain->FindField(dm->DateField);
  if (!field) return true;
  // A document without a date counts as dated 0.
  double date = 0;
  if (field->IsNull())
    date = 0;
  else if (field->DataType() == db::TFieldType::Date ||
           field->DataType() == db::TFieldType::DateTime)
    date = field->AsDateTime().value;
  else
    date = DateFromYMD(core::Trim(field->AsString())).value;
  // The comparison is strict: with a closing date of 45000, a document dated 45000 is refused and
  // one dated 45001 passes. An undated document, counted as 0, is refused whenever the check
  // applies.
  return date > CloseDate.value;
}

// ==== Add, edit, delete, query, cancel ================================================

bool TfrmDouble::AddRecord(bool reset) {
  TdmDouble* dm = DoubleModule();
  const bool added = TfrmSingle::AddRecord(reset);
  pgHeadChange(pgHead);
  if (!dm) return added;
  // Lines are opened even if the add was refused, because RefreshLineClone below runs in both
  // cases.
  if (!dm->cdsBody1->Active()) dm->cdsBody1->Open();
  if (added) {
    // The stamp belongs to the document shown before; a new one has no status yet.
    ImgConfirm->Picture().Clear();
    AllowLineInsert(true);
    dm->BeforeBodyPost();
    // Rights are applied again after the inherited add has changed the state of the window.
    ApplyRights();
    pgHead->SetHeight(HeadPageHeight);
    RestoreDefaultLineOrder();
  }
  RefreshLineClone();
  return added;
}

bool TfrmDouble::EditRecord() {
  TdmDouble* dm = DoubleModule();
  if (!dm) return false;
  if (!CloseDateAllows()) {
    Brokers->ShowMsg("E", "000009");
    return false;
  }
  // The lock is tested first, so a locked document never enters the inherited edit. The method
  // then returns false without a message of its own.
  const bool editing = !DocumentLocked() && TfrmSingle::EditRecord();
  pgHeadChange(pgHead);
  if (editing) {
    AllowLineInsert(true);
    dm->BeforeBodyPost();
    ApplyRights();
    RefreshLineClone();
    RestoreDefaultLineOrder();
  }
  db::TClientDataSet* lines = dm->cdsBody1;
  if (lines->Active() && !lines->IsEmpty() && !(lines->Bof() && lines->Eof())) {
    const TControlsDisabled quiet(lines);
    // Declared after the control guard and therefore destroyed before it: the cursor is back on
    // its line when the grid starts to draw again.
    const TLineKept held(lines);
    lines->First();
  }
  return editing;
}

bool TfrmDouble::DeleteRecord(bool ask) {
  if (!CloseDateAllows()) {
    Brokers->ShowMsg("E", "000009");
    return false;
  }
  bool deleted = false;
  try {
    deleted = TfrmSingle::DeleteRecord(ask);
    // The mode is reset inside the try block, so a failure there is also reported as a failed
    // delete.
    if (deleted) SetEditMode(emBrowse);
  } catch (const std::exception&) {
    Brokers->ShowMsg("E", "000007");
    deleted = false;
  }
  // Reached after success, refusal and failure alike, so the commands match whichever document is
  // now current.
  ApplyRights();
  return deleted;
}

bool TfrmDouble::QueryRecords() {
  const bool queried = TfrmSingle::QueryRecords();
  pgHeadChange(pgHead);
  TdmDouble* dm = DoubleModule();
  if (!queried || !dm) return queried;
  // Reopening discards the lines that were loaded for the former query result.
  dm->cdsBody1->Close();
  dm->cdsBody1->Open();
  // First, next and back: the grid shows the lines of the first document.
  dm->cdsMain->First();
  // The step back depends on the step forward having succeeded; with a single document MoveBy(1)
  // returns 0 and the cursor stays.
  if (dm->cdsMain->MoveBy(1) == 1) dm->cdsMain->MoveBy(-1);
  LoadAttachmentKeys();
  ShowAttachmentImage();
  return queried;
}

bool TfrmDouble::CancelEdit(bool ask) {
  const bool cancelled = TfrmSingle::CancelEdit(ask);
  if (CloseAfterSave) {
    ResultValue = Variant();
    Close();
  }
  // A declined cancel leaves editing going on, so the right to add and delete lines is withdrawn
  // only after a real one.
  if (cancelled) ForbidLineChanges();
  ApplyRights();
  return cancelled;
}

void TfrmDouble::ApplyRights() { TfrmSingle::ApplyRights(); }

// ==== Required fields and lookups of fields ===========================================

bool TfrmDouble::CheckRequired(db::TDataSet* dataSet) {
  TdmDouble* dm = DoubleModule();
  if (dm && dataSet == dm->cdsBody1) {
    // Focus goes to the grid before the check, so that the empty cell selected below is ready for
    // input.
    if (!gdBody1->Focused() && gdBody1->CanFocus()) gdBody1->SetFocus();
    if (EditMode == emEdit || EditMode == emAdd) {
      const std::vector<std::string> lineKeys = KeyNames(dm->DetailKeys);
      const size_t headKeyCount = KeyNames(dm->MasterKeys).size();
      std::vector<std::string> ownKeys;
      // The leading line keys repeat the head's keys and are not typed by the user. With master
      // keys TA001,TA002 and detail keys TB001,TB002,TB003, the loop starts at index 2 and TB003
      // alone is checked.
      for (size_t i = headKeyCount; i < lineKeys.size(); ++i) ownKeys.push_back(lineKeys[i]);
      db::TField* empty = nullptr;
      // If the lines have no key of their own, the search is skipped and the inherited check
      // decides.
      if (!ownKeys.empty() &&
          FindEmptyField(dataSet, "cdsBody1:" + JoinTexts(ownKeys, ","), empty)) {
        Brokers->ShowMsg("E", "000003", false, 936, {empty->DisplayLabel()});
        gdBody1->SetSelectedField(empty);
        return false;
      }
    }
  }
  return TfrmSingle::CheckRequired(dataSet);
}

db::TField* TfrmDouble::FindTableField(const std::string& table, const std::string& fieldName) {
  db::TField* field = TfrmSingle::FindTableField(table, fieldName);
  db::TClientDataSet* lines = Lines();
  // The head is searched first; the line fields are tried when that finds nothing and the table is
  // the configured line table.
  if (!field && lines && core::SameText(table, Brokers->ServerData().Values("D11_TABLE")))
    field = lines->FindField(fieldName);
  return field;
}

void TfrmDouble::CollectComboFields() {
  TfrmSingle::CollectComboFields();
  db::TClientDataSet* lines = Lines();
  // The scan is skipped when system and user interface both use code page 936; a difference in
  // either one lets it run.
  if (!lines || (SystemCodePage() == "936" && UICodePage() == "936")) return;
  // A combo belongs to the lines if it sits directly in the grid or serves as a column's editor,
  // whose parent may be another control.
  auto inLineGrid = [this](const vcl::TControl* control) {
    if (control->Parent() == gdBody1) return true;
    for (int i = 0; i < gdBody1->ColumnCount(); ++i)
      if (gdBody1->Column(i).editor == control) return true;
    return false;
  };
  const std::string required = core::UpperCase(RequiredFields);
  std::vector<std::string> names;
  for (core::TComponent* component : ComponentList()) {
    auto* combo = dynamic_cast<vcl::TDBComboBox*>(component);
    if (!combo || !combo->Enabled() || combo->ReadOnly() || !inLineGrid(combo)) continue;
    if (!combo->DataSource() || combo->DataSource()->DataSet() != lines) continue;
    // An in-grid editor is hidden until its cell is edited: its column's field is what shows.
    db::TField* field = lines->FindField(combo->DataField());
    if (!field || field->ReadOnly() || !field->Visible()) continue;
    // Fields already named as required are left out, so MergeRequiredFields does not add them
    // twice.
    if (required.find(core::UpperCase(combo->DataField())) != std::string::npos) continue;
    names.push_back(combo->DataField());
  }
  if (!names.empty()) MergeRequiredFields("cdsBody1:" + JoinTexts(names, ","));
}

// ==== Queries =========================================================================

void TfrmDouble::OpenQuery(db::TClientDataSet* dataSet, const std::string& where,
                           const std::string& order) {
  TfrmSingle::OpenQuery(dataSet, where, order);
  TdmDouble* dm = DoubleModule();
  if (!dm || dataSet != dm->cdsMain || !dataSet->Active()) return;
  db::TClientDataSet* lines = dm->cdsBody1;
  if (!lines->Active()) lines->Open();
  // An order set by a derived window, whether through index fields or a named index, is kept.
  if (lines->IndexFieldNames().empty() && lines->IndexName().empty()) {
    const std::vector<std::string> lineKeys = KeyNames(dm->DetailKeys);
    const size_t headKeyCount = KeyNames(dm->MasterKeys).size();
    if (lineKeys.size() > headKeyCount) {
      // Sorts by the first key the lines have beyond the head's, such as TB003 after TB001 and
      // TB002. The clone gets the same order, so both copies run in step.
      lines->SetIndexFieldNames(lineKeys[headKeyCount]);
      if (dm->BodyClone) dm->BodyClone->SetIndexFieldNames(lineKeys[headKeyCount]);
    }
  }
  // Remembers the plain order as the default for the data module.
  if (!lines->IndexFieldNames().empty()) dm->DefaultBodyIndex = lines->IndexFieldNames();
}

std::string TfrmDouble::RefreshCondition() {
  TdmBase* dm = BaseModule();
  if (!dm) return "";
  db::TClientDataSet* main = dm->cdsMain;
  const std::string table = Brokers->ServerData().Values("M11_TABLE");
  const std::string prefix = table.empty() ? "" : table + ".";
  const std::vector<std::string> keys = KeyNames(dm->MasterKeys);
  std::string condition, keyText, keyExpression;
  bool anyNumeric = false;
  for (size_t i = 0; i < keys.size(); ++i) {
    db::TField* field = main->FindField(keys[i]);
    if (!field) continue;
    const std::string name = prefix + keys[i];
    // Earlier keys must be equal and the last one equal or greater: for keys A and B this builds
    // A=... and B>=..., which starts the result at the current document.
    const std::string comparison = i + 1 < keys.size() ? "=" : ">=";
    const std::string value = field->AsString();
    if (IsUnquotedKeyType(field->DataType())) {
      condition += name + comparison + value;
      anyNumeric = true;
    } else {
      condition += name + comparison + qbe::QuotedValue(value);
      // Values are padded to the field size so that key parts line up when joined: "AB" in a field
      // of size 4 followed by "001" in one of size 3 gives "AB  001".
      keyText += PaddedToSize(value, field->Size());
      if (!keyExpression.empty()) keyExpression += SqlType == 1 ? "||" : "+";
      // For SqlType 1 the column is padded on the server with RPAD and joined with "||"; otherwise
      // the bare columns are joined with "+".
      keyExpression +=
          SqlType == 1 ? "RPAD(" + name + "," + std::to_string(field->Size()) + ",' ')" : name;
    }
    condition += " and ";
  }
  // With text keys alone, one comparison of the joined keys replaces the tests by column, so
  // documents under a later first key are included too. A numeric key cannot be joined this way
  // and keeps the column form.
  if (!anyNumeric && !keyExpression.empty())
    condition = keyExpression + ">=" + qbe::QuotedValue(keyText) + " and ";
  std::string where;
  if (QBEForm) QBEForm->GetWhere(where);
  // The user's own condition follows the final " and ". Without one, the last four characters are
  // cut, which removes "and " and leaves a harmless blank.
  if (!where.empty())
    condition += where;
  else if (condition.size() >= 4)
    condition.erase(condition.size() - 4);
  return condition;
}

void TfrmDouble::RunQBEQuery() {
  TdmBase* dm = BaseModule();
  if (!dm) return;
  const std::string condition = RefreshCondition();
  // The sort order comes from the query window; without that window it is empty.
  OpenQuery(dm->cdsMain, condition, QBEForm ? QBEForm->OrderBy : std::string());
}

void TfrmDouble::btnReFreshClick(core::TObject*) { RunQBEQuery(); }

// ==== Saving ==========================================================================

void TfrmDouble::ApplyKeyMapToLines() {
  TdmDouble* dm = DoubleModule();
  if (!dm || !dm->cdsBody1->Active() || dm->cdsBody1->IsEmpty()) return;
  db::TClientDataSet* lines = dm->cdsBody1;
  // The three guards end in reverse order: the cursor returns first, then controls and data events
  // come back, so the walk through the lines is not seen by the window.
  const TDataEventsSuspension quiet(dm->dsBody1);
  const TControlsDisabled frozen(lines);
  const TLineKept held(lines);
  for (lines->First(); !lines->Eof(); lines->Next()) {
    dm->CopyMappedFields();
    // CopyMappedFields may leave a line unchanged, and posting is done just for a line that is in
    // edit or insert state.
    if (IsEditing(lines)) lines->Post();
  }
}

bool TfrmDouble::SaveRecord() {
  bool saved = false;
  // A save that ends early or raises counts as failed as well.
  struct TSaveOutcome {
    TfrmDouble& form;
    const bool& saved;
    // Reads saved through a reference when the scope ends, so early returns and exceptions set
    // SaveFailed as well. It starts from false, and the result of SaveDocument is the one thing
    // that can turn it true.
    ~TSaveOutcome() { form.SaveFailed = !saved; }
  } outcome{*this, saved};
  TdmDouble* dm = DoubleModule();
  if (!dm) return false;
  db::TClientDataSet* main = dm->cdsMain;
  // An open line is posted before the head, so the last typed values are part of the save and of
  // the checks that follow.
  if (LinesEditing()) dm->cdsBody1->Post();
  if (IsEditing(main)) main->Post();
  const bool autoNumbered = dm->AutoKey;
  std::string numberBefore;
  // Noted before saving, so that AfterDocumentSaved can tell whether the server gave out a
  // different number.
  if (autoNumbered)
    if (db::TField* number = main->FindField(dm->AutoKeyField)) numberBefore = number->AsString();
  dm->SaveKeyValues();
  // Tested after posting, so the date checked is the one just entered.
  if (!CloseDateAllows()) {
    Brokers->ShowMsg("E", "000009");
    return false;
  }
  try {
    saved = SaveDocument(autoNumbered, numberBefore);
  } catch (const std::exception& e) {
    WriteAlert("Radical", std::string("DoubleCF-876 :") + e.what(), "D");
    // The error is logged and passed on; the caller still sees the exception.
    throw;
  }
  return saved;
}

bool TfrmDouble::SaveDocument(bool autoNumbered, const std::string& numberBefore) {
  TdmDouble* dm = DoubleModule();
  db::TClientDataSet* main = dm->cdsMain;
  {
    // Data events of the head are held back while its keys are copied, and resume at the end of
    // this block, before anything is sent.
    const TDataEventsSuspension quiet(dm->dsMain);
    main->Edit();
    ApplyKeyMapToLines();
    // A new document has just received its keys, so they are copied to the lines; for an edited
    // one this step is not needed.
    if (EditMode == emAdd) dm->PropagateKeys();
    main->Post();
  }
  // The server must know whether the number is automatic before SaveData sends the document.
  core::CallOn(dm->AppServer, "SetIsSeq", {autoNumbered});
  // Both OK commands are disabled while the save runs, so the same document cannot be sent twice.
  btnOK->SetEnabled(false);
  miOK->SetEnabled(false);
  if (dm->SaveData(main)) {
    AfterDocumentSaved(autoNumbered, numberBefore);
    return true;
  }
  // A window that overrides KeepFailedEdit to return true gets its OK commands back and no general
  // error message; the base version returns false.
  if (KeepFailedEdit()) {
    btnOK->SetEnabled(true);
    miOK->SetEnabled(true);
  } else {
    Brokers->ShowMsg("E", "000008", false, 936, {});
  }
  // After a failed save the head returns to editing, so the user's input stays open for
  // correction.
  if (!IsEditing(main)) main->Edit();
  return false;
}

void TfrmDouble::AfterDocumentSaved(bool autoNumbered, const std::string& numberBefore) {
  TdmDouble* dm = DoubleModule();
  db::TClientDataSet* main = dm->cdsMain;
  // The document is already stored at this point. An error in the follow-up work is held until the
  // window has reached its next state, and is raised after that.
  std::exception_ptr failure;
  try {
    // Drops what is left in the client's change log, so a later save does not send it again.
    main->CancelUpdates();
    ForbidLineChanges();
    if (EditMode == emAdd) {
      // Fetched before the follow-up steps, because BuildPrintParams puts this number into the
      // print keys of a new document.
      AssignedNumber = core::VarToStr(core::CallOn(dm->AppServer, "WhatIs", {"SEQNO"}));
      // Sign-off and automatic confirmation exclude each other: a document sent to the flow is not
      // confirmed here as well.
      if (NeedsSignOff(3) && (PendingFlowCode == "Y" || PendingFlowCode == "C"))
        SendToFlow(false, 3, true);
      else if (AfterAddConfirm == 1 && CanConfirm)
        ChangeDocStatus(3, false);
      if (PrintAfterAdd == 1) PrintRecords();
      // The user is told when the stored number differs from the one on screen: 0001 saved as 0003
      // brings the message, an unchanged number does not.
      if (autoNumbered && numberBefore != AssignedNumber) {
        db::TField* number = main->FindField(dm->AutoKeyField);
        Brokers->ShowMsg("I", "000006", false, 936,
                         {number ? number->DisplayLabel() : dm->AutoKeyField, AssignedNumber});
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Three ways on: a window meant to close after saving returns to browsing first and closes,
  // adding goes on with the next record with reset false, and editing ends in browse mode.
  if (CloseAfterSave) {
    SetEditMode(emBrowse);
    Close();
  } else if (EditMode == emAdd) {
    AddRecord(false);
  } else {
    SetEditMode(emBrowse);
  }
  ApplyRights();
  // Raised once mode and rights are settled; SaveRecord then logs it.
  if (failure) std::rethrow_exception(failure);
}

// ==== Buttons, attachments, pager and print ===========================================

void TfrmDouble::UpdateActions() {
  TfrmSingle::UpdateActions();
  if (!BaseModule()) return;
  const bool locked = DocumentLocked();
  // The inherited call has just set these states. The lock can narrow them further but never
  // enables a command that was off.
  btnEdit->SetEnabled(btnEdit->Enabled() && !locked);
  miEdit->SetEnabled(miEdit->Enabled() && !locked);
  btnDelete->SetEnabled(btnDelete->Enabled() && !locked);
  miDelete->SetEnabled(miDelete->Enabled() && !locked);
  mnuCopy->SetVisible(false);
  mnuCopy->SetEnabled(btnFirst->Enabled());
  ShowDocStatus();
  // Attachments are offered while miLast is enabled or a document is being edited, so a new,
  // unsaved one does not get them through its edit mode.
  btnAttach->SetEnabled(AttachmentsOffered && (miLast->Enabled() || EditMode == emEdit));
  ShowAttachmentImage();
  UpdateFlowButtons();
}

void TfrmDouble::ShowAttachmentImage() {
  if (AttachmentKeys) btnAttach->SetImageIndex(HasAttachment() ? kAttachedImage : kAttachmentImage);
}

void TfrmDouble::btnAttachClick(core::TObject*) {
  if (AttachmentsOffered) ShowAttachments();
  // Read again after ShowAttachments, so the picture reflects what was added or removed there.
  LoadAttachmentKeys();
  ShowAttachmentImage();
}

void TfrmDouble::KeltPagerClick(core::TObject*) {
  TdmSingle* dm = SingleModule();
  std::string where;
  // No job is started when the current record yields no key condition.
  if (dm && dm->KeyCondition(where)) Brokers->RunBrokerJob(2, core::VarArrayOf({where}));
}

bool TfrmDouble::PrintRecords() {
  TfrmSingle::PrintRecords();
  Variant header, keys;
  if (BuildPrintParams(header, keys)) Brokers->ExecWorkItem(header, keys);
  return true;
}

bool TfrmDouble::BuildPrintParams(Variant& header, Variant& keys) {
  TdmSingle* dm = SingleModule();
  if (!dm) return false;
  header = core::VarArrayOf(
      {Brokers->UserID, Brokers->CompanyID, Brokers->PrintProgram(), FormWindowHandle()});
  std::vector<Variant> values;
  const std::vector<std::string> names = KeyNames(dm->MasterKeys);
  for (const std::string& name : names) {
    db::TField* field = dm->cdsMain->FindField(name);
    // A missing field contributes an empty text, so the later values keep their places in the key
    // list.
    values.push_back(field ? field->AsString() : std::string());
  }
  // For a new document with automatic numbering, the last key takes the number the server
  // assigned, since the head may still hold the earlier one. With keys TA001,TA002 it is the value
  // of TA002 that is replaced.
  if (EditMode == emAdd && dm->AutoKey && !values.empty()) values.back() = AssignedNumber;
  keys = core::VarArrayOf({false, core::VarArrayOf(values)});
  return true;
}
