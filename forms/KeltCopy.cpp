/*
 * Runs a two-page dialog that asks for the keys of the record to copy from and then for the keys
 * of the new one. SetUpKeys prepares one row per key field, and from then on a visible row means a
 * key in use. BBOKClick hands the source keys to ReadSource and, when that succeeds, opens the
 * second page and arms the button to close the form; FormCloseQuery then writes and checks the new
 * keys. Lookups are done by the owner form, which OpenLookup calls on F2 or on a WM_F2LOOKUP
 * message.
 */
#include "forms/KeltCopy.h"

#include "forms/RadicalCF.h"
#include "platform/core/Strings.h"

using core::Variant;

namespace {

constexpr int kKeyColour = 0xC8C800;

int RowTop(int row) { return 22 + row * 30; }

// Row `row` of a page: the label and the edit of one key; only the first row shows at first.
template <class Designer, class Edit>
void DesignKeyRow(Designer& d, vcl::TLabel*& label, Edit*& edit, const std::string& page,
                  vcl::TGroupBox* group, int row) {
  // Rows count from 0 but component names from 1: row 2 of page Source is edSource3, at top 22 + 2
  // * 30 = 82 with its label at 86. The caption given here lasts until SetUpKeys puts in the
  // field's display label.
  const std::string n = std::to_string(row + 1);
  d.Add(label, "lbl" + page + n, group)
      .Set("Left", 24)
      .Set("Top", RowTop(row) + 4)
      .Set("Caption", "lbl" + page + n)
      .Set("Visible", row == 0);
  d.Add(edit, "ed" + page + n, group)
      .Set("Left", 160)
      .Set("Top", RowTop(row))
      .Set("Width", 200)
      .Set("Color", kKeyColour)
      .Set("TabOrder", row)
      .Set("Visible", row == 0);
}

}  // namespace

TfrmCopy::TfrmCopy(core::TComponent* owner) : TKeltForm(owner) {
  vcl::TDesigner d(this);
  d.Self()
      .Set("Caption", "复制")
      .Set("BorderStyle", "bsDialog")
      .Set("ClientWidth", 507)
      .Set("ClientHeight", 341)
      .Set("Position", "poScreenCenter")
      .Set("KeyPreview", true)
      .On("OnKeyDown", "FormKeyDown")
      .On("OnKeyPress", "FormKeyPress")
      .On("OnCloseQuery", "FormCloseQuery");

  d.Add(Panel1, "Panel1", this).Set("Align", "alBottom").Set("Height", 41).Set("Caption", "");
  d.Add(BBPrior, "BBPrior", Panel1)
      .Set("Left", 236)
      .Set("Top", 8)
      .Set("Caption", "上一步(&P)")
      .Set("Visible", false);
  // No ModalResult is set yet, so the first press runs BBOKClick without closing the form.
  d.Add(BBOK, "BBOK", Panel1)
      .Set("Left", 324)
      .Set("Top", 8)
      .Set("Caption", "下一步(&N)")
      .On("OnClick", "BBOKClick");
  d.Add(BBCancel, "BBCancel", Panel1)
      .Set("Left", 412)
      .Set("Top", 8)
      .Set("Caption", "取消(&C)")
      .With([](vcl::TBitBtn& b) {
        b.SetCancel(true);
        b.SetModalResult(vcl::mrCancel);
      });

  d.Add(PageControl1, "PageControl1", this).Set("Align", "alClient").Set("TabStop", false);
  // With both tabs hidden there is none to click; BBOKClick opens the second page once the source
  // has been read.
  d.Add(tbsSource, "tbsSource", PageControl1).Set("TabVisible", false);
  d.Add(tbsDest, "tbsDest", PageControl1).Set("TabVisible", false);
  d.Add(GroupBox1, "GroupBox1", tbsSource).Set("Align", "alClient").Set("Caption", "来源");
  d.Add(GroupBox2, "GroupBox2", tbsDest).Set("Align", "alClient").Set("Caption", "目的");

  for (int i = 0; i < kCopyKeyRows; ++i) {
    const std::string n = std::to_string(i + 1);
    DesignKeyRow(d, lblSource[i], edSource[i], "Source", GroupBox1, i);
    DesignKeyRow(d, lblDest[i], edDest[i], "Dest", GroupBox2, i);
    // The button refers to edDest[i], so it has to follow the DesignKeyRow call that creates it.
    d.Add(btnDest[i], "btnDest" + n, GroupBox2)
        .Set("Flat", true)
        .Set("GlyphIndex", 8)
        .Set("Gap", 2)
        .Set("F2Control", edDest[i])
        .Set("Visible", false);
  }
  d.Self().Set("ActiveControl", edSource[0]);

  d.Handler("FormKeyDown", &TfrmCopy::FormKeyDown);
  d.Handler("FormKeyPress", &TfrmCopy::FormKeyPress);
  d.Handler("FormCloseQuery", &TfrmCopy::FormCloseQuery);
  d.Handler("BBOKClick", &TfrmCopy::BBOKClick);
}

void TfrmCopy::SetUpKeys(const std::string& keyFields, db::TDataSet* headDataSet,
                         db::TDataSource* headDataSource) {
  SetWindowState(vcl::TWindowState::wsNormal);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  // The owner's converter is taken over first, so that the captions and all later texts go through
  // the same one.
  if (auto* form = dynamic_cast<TKeltForm*>(Owner())) KeltConverter = form->KeltConverter;
  KeltConverter->ConvertComponent(this, false, false);
  PageControl1->SetActivePage(tbsSource);

  const std::vector<std::string> keys = core::SplitString(keyFields, ',');
  // Key names beyond kCopyKeyRows are ignored.
  const int count = std::min<int>(static_cast<int>(keys.size()), kCopyKeyRows);
  for (int i = 0; i < count; ++i) {
    const std::string key = core::Trim(keys[static_cast<size_t>(i)]);
    // The destination edit is bound to the head's data source, so typing there changes the new
    // head itself. The source edit is plain text that merely starts with the field's current
    // value.
    edDest[i]->SetDataSource(headDataSource);
    edDest[i]->SetDataField(key);
    db::TField* field = headDataSet ? headDataSet->FindField(key) : nullptr;
    // A null headDataSet ends here too. Rows prepared before the failing key stay visible.
    if (!field) {
      ShowMessageBox("Error happend in KeltCopy", vcl::TMsgDlgType::mtError, vcl::mbOKOnly);
      return;
    }
    lblSource[i]->SetCaption(field->DisplayLabel());
    lblDest[i]->SetCaption(field->DisplayLabel());
    // The edit holds display text; BBOKClick turns it back with FromDisplay before using it as a
    // key.
    edSource[i]->SetText(KeltConverter->ToDisplay(Variant(field->AsString())).AsString());
    // Visibility doubles as the mark of a used row: BBOKClick and FormCloseQuery skip the hidden
    // ones.
    for (vcl::TControl* control :
         {static_cast<vcl::TControl*>(lblSource[i]), static_cast<vcl::TControl*>(edSource[i]),
          static_cast<vcl::TControl*>(lblDest[i]), static_cast<vcl::TControl*>(edDest[i])})
      control->SetVisible(true);
    // The last key is left without a lookup button, unless it is the only one.
    btnDest[i]->SetVisible(i < count - 1 || count == 1);
  }
}

// The name comes from the destination label even when a source edit is refused; SetUpKeys gives
// both labels the same caption.
void TfrmCopy::RefuseBlank(int row, vcl::TWinControl* edit) {
  const std::string text = lblDest[row]->Caption() + " 不可空白 !";
  ShowMessageBox(KeltConverter->ToDisplay(Variant(text)).AsString(), vcl::TMsgDlgType::mtError,
                 vcl::mbOKOnly);
  if (edit->CanFocus()) edit->SetFocus();
}

void TfrmCopy::BBOKClick(core::TObject*) {
  // On the second page there is nothing to do, as the button's own ModalResult closes the form.
  if (PageControl1->ActivePage() != tbsSource) return;
  std::vector<Variant> keys;
  for (int i = 0; i < kCopyKeyRows; ++i) {
    if (!edSource[i]->Visible()) continue;
    const std::string text = KeltConverter->FromDisplay(Variant(edSource[i]->Text())).AsString();
    // A blank source key is refused whatever AllowBlankKeys says, since that flag is consulted
    // only in FormCloseQuery.
    if (text.empty()) {
      RefuseBlank(i, edSource[i]);
      return;
    }
    keys.emplace_back(text);
  }
  // With no ReadSource set, or when it returns false, the form stays on the first page and the
  // keys can be corrected. The keys are passed in row order, which is the order of keyFields.
  if (!ReadSource || !ReadSource(core::VarArrayOf(keys), HeadValues, LineExtras, LineValues))
    return;
  PageControl1->SetActivePage(tbsDest);
  // Set only after a successful read, so that the next press, and not this one, closes the form
  // with mrOk.
  BBOK->SetModalResult(vcl::mrOk);
  // The page has to be switched first, because an edit on a hidden page cannot take the focus.
  if (edDest[0]->CanFocus()) edDest[0]->SetFocus();
}

void TfrmCopy::FormCloseQuery(core::TObject*, bool& canClose) {
  // Cancelling skips both the writing and the check of the keys.
  if (ModalResult() != vcl::mrOk) return;
  for (int i = 0; i < kCopyKeyRows; ++i) {
    if (!edSource[i]->Visible() || !edDest[i]->Visible()) continue;
    // A key typed last is written into the new head before it is checked.
    edDest[i]->UpdateRecord();
    // The flag is tested after UpdateRecord, so blank keys are written to the head even where they
    // are allowed.
    if (AllowBlankKeys) continue;
    if (edSource[i]->Text().empty() || edDest[i]->Text().empty()) {
      RefuseBlank(i, edDest[i]);
      // The first blank row ends the loop; later rows are written and checked at the next attempt.
      canClose = false;
      return;
    }
  }
}

void TfrmCopy::OpenLookup(vcl::TControl* control) {
  // The lookup needs a TfrmRadical as owner; with another owner the request is silently dropped.
  auto* form = dynamic_cast<TfrmRadical*>(Owner());
  if (!form) return;
  // OpenF2Window takes the key by reference, so it gets a local F2 whose changes are not passed
  // back.
  uint16_t key = vcl::VK_F2;
  form->OpenF2Window(key, control);
}

// KeyPreview lets the form see keys before the focused control does. Up and Down are cleared so
// that they only move the focus; F2 is passed on unchanged after the lookup.
void TfrmCopy::FormKeyDown(core::TObject*, uint16_t& key, vcl::TShiftState) {
  switch (key) {
    case vcl::VK_DOWN:
      key = 0;
      SelectNext(ActiveControl(), true, true);
      break;
    case vcl::VK_UP:
      key = 0;
      SelectNext(ActiveControl(), false, true);
      break;
    case vcl::VK_F2: OpenLookup(ActiveControl()); break;
    default: break;
  }
}

void TfrmCopy::FormKeyPress(core::TObject*, vcl::TKeyChar& key) {
  // Enter (13) acts like Down and moves to the next control; clearing it keeps the edit from
  // handling it too.
  if (key != 13) return;
  key = 0;
  SelectNext(ActiveControl(), true, true);
}

void TfrmCopy::WndProc(vcl::TMessage& message) {
  if (message.Msg == WM_F2LOOKUP) {
    // The message names the control to look up for; an object that is no TControl arrives in
    // OpenLookup as null. The message ends here, while others go to the base class.
    OpenLookup(dynamic_cast<vcl::TControl*>(message.Object.Get()));
    return;
  }
  TKeltForm::WndProc(message);
}
