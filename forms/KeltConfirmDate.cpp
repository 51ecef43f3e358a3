/*
 * Asks for one date in a small dialog and delivers it as text in ConfirmDate. SetupConfirmDate
 * fills the edit and lays out its row, and edDate01KeyPress then edits the text as a template of
 * fixed length. The checks are spread over three moments: CheckDateEdit when the edit is left,
 * btnOKClick when the date is stored, and FormCloseQuery when the dialog is about to close.
 * FormCloseQuery judges the value btnOKClick stored, so the click has to come first.
 */
#include "forms/KeltConfirmDate.h"

#include "common/CommonUtils.h"
#include "data/Brokers.h"
#include "platform/core/Strings.h"

using core::Variant;

TKeltConfirmDateForm::TKeltConfirmDateForm(core::TComponent* owner) : TfrmKeltDialog(owner) {
  vcl::TDesigner d(this);
  d.Self()
      .Set("Caption", "审核")
      .Set("ClientWidth", 281)
      .Set("ClientHeight", 183)
      .Set("ShowHint", true)
      .On("OnCloseQuery", "FormCloseQuery");
  d.Add(Panel1, "Panel1", this).Set("Align", "alClient").Set("Caption", "");
  d.Add(lbl01, "lbl01", Panel1).Set("Left", 24).Set("Top", 64).Set("Caption", "审核");
  d.Add(edDate01, "edDate01", Panel1)
      .Set("Left", 96)
      .Set("Top", 61)
      .Set("Width", 121)
      .Set("Color", 0xAFFFFF)
      .Set("Hint", "[F2]日期快手")
      .Set("TabOrder", 0)
      .On("OnKeyPress", "edDate01KeyPress")
      .On("OnEnter", "edDate01Enter")
      .On("OnExit", "edDate01Exit");
  // The label is created before the edit, so the link between them can only be set afterwards.
  d.Change(lbl01).With([this](vcl::TLabel& l) { l.SetFocusControl(edDate01); });
  d.Add(btn01, "btn01", Panel1)
      .Set("Flat", true)
      .Set("GlyphIndex", 9)
      .Set("Hint", "日期快手")
      .Set("Gap", 2)
      .With([this](TF2Button& b) { b.SetF2Control(edDate01); });
  d.Add(Panel2, "Panel2", this).Set("Align", "alBottom").Set("Height", 41).Set("Caption", "");
  d.Add(btnOK, "btnOK", Panel2)
      .Set("Left", 56)
      .Set("Top", 8)
      .Set("Caption", "确定")
      .Set("ModalResult", vcl::mrOk)
      .Set("TabOrder", 0)
      .On("OnClick", "btnOKClick");
  d.Add(btnCancel, "btnCancel", Panel2)
      .Set("Left", 152)
      .Set("Top", 8)
      .Set("Caption", "取消")
      .Set("ModalResult", vcl::mrCancel)
      .Set("TabOrder", 1);
  d.Handler("edDate01KeyPress", &TKeltConfirmDateForm::edDate01KeyPress);
  d.Handler("edDate01Enter", &TKeltConfirmDateForm::edDate01Enter);
  d.Handler("edDate01Exit", &TKeltConfirmDateForm::edDate01Exit);
  d.Handler("btnOKClick", &TKeltConfirmDateForm::btnOKClick);
  d.Handler("FormCloseQuery", &TKeltConfirmDateForm::FormCloseQuery);
}

void TKeltConfirmDateForm::SetupConfirmDate(const std::string& sysValue,
                                            const std::string& dateValue,
                                            const std::string& dateLabel) {
  core::TDateTime date = sysValue == "1" ? core::Date() : DateFromYMD(core::Trim(dateValue));
  edDate01->SetText(DateToText(date));
  // A dateLabel that already contains 审核 is replaced as a whole, so the word does not appear
  // twice; 日期 is simply appended and gives 审核日期.
  std::string caption =
      dateLabel.find("审核") != std::string::npos ? "审核日期" : "审核" + dateLabel;
  // The caption comes first because the label's width can change with it. The edit is then placed
  // from the label and the button from the edit, so the order of these lines matters.
  lbl01->SetCaption(KeltConverter->ToDisplay(Variant(caption)).AsString());
  edDate01->SetLeft(lbl01->Left() + lbl01->Width() + 5);
  edDate01->SetTop(lbl01->Top() - 3);
  btn01->SetLeft(edDate01->Left() + edDate01->Width() + 2);
  btn01->SetTop(edDate01->Top());
}

void TKeltConfirmDateForm::OpenF2Window(uint16_t& key, vcl::TControl* control) {
  if (control == edDate01) {
    PickDate(edDate01);
    // With the focus back in the edit, edDate01Exit also checks a picked date once the user moves
    // on.
    if (edDate01->CanFocus()) edDate01->SetFocus();
    return;
  }
  TfrmKeltDialog::OpenF2Window(key, control);
}

void TKeltConfirmDateForm::FormKeyDown(core::TObject* sender, uint16_t& key,
                                       vcl::TShiftState shift) {
  vcl::TWinControl* focused = ActiveControl();
  // Delete would pull the following characters one place to the left and break the template. The
  // control is recognized by "Date" in its name, which edDate01 must therefore keep.
  if (key == vcl::VK_DELETE && focused && focused->Name().find("Date") != std::string::npos) {
    key = 0;
    return;
  }
  TfrmKeltDialog::FormKeyDown(sender, key, shift);
}

void TKeltConfirmDateForm::edDate01KeyPress(core::TObject*, vcl::TKeyChar& key) {
  vcl::TEdit& edit = *edDate01;
  const bool digit = key >= '0' && key <= '9';
  if (key == '$') {
    edit.SetText(DateToText(core::Date()));
    key = 0;
    return;
  }
  // Control characters other than backspace stop here as well.
  if (!digit && key != vcl::VK_BACK) {
    key = 0;
    return;
  }
  if (DateSeparator.empty()) return;  // digits and backspace as the edit types them
  const char separator = DateSeparator[0];
  const char typed = static_cast<char>(key);
  // From here on the handler changes the text itself; a key left set would be typed by the edit a
  // second time.
  key = 0;
  if (edit.Text().empty()) {
    edit.SetText(BlankDateText());
    edit.SetSelStart(0);
  }
  std::string text = edit.Text();
  // The caret is held between 0 and the text length, so the index text[caret - 1] below stays
  // valid for any caret above 0.
  size_t caret = std::min(static_cast<size_t>(std::max(edit.SelStart(), 0)), text.size());
  if (digit) {
    size_t place = caret;
    // A digit typed in front of a separator lands behind it. With "/" as separator, "2024/  /  "
    // and caret 4, a 1 goes to place 5, giving "2024/1 /  " and caret 6. At the end of the text
    // the digit is dropped.
    if (place < text.size() && text[place] == separator) ++place;
    if (place >= text.size()) return;
    text[place] = typed;
    edit.SetText(text);
    edit.SetSelStart(static_cast<int>(place + 1));
    return;
  }
  if (caret == 0) return;
  // Backspace blanks a place instead of removing it, and steps over a separator: in "2024/1 /  "
  // caret 6 clears the 1 and moves to 5, while caret 5 only moves to 4.
  if (text[caret - 1] != separator) text[caret - 1] = ' ';
  edit.SetText(text);
  edit.SetSelStart(static_cast<int>(caret - 1));
}

vcl::TCustomEdit* TKeltConfirmDateForm::PreviousEdit(vcl::TWinControl* control) const {
  vcl::TWinControl* parent = control ? control->Parent() : nullptr;
  // A null control yields a null parent, so the test ends before control is used. Tab order 0 has
  // no predecessor.
  if (!parent || control->TabOrder() <= 0) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* edit = dynamic_cast<vcl::TCustomEdit*>(parent->Controls(i));
    if (edit && edit->TabOrder() == control->TabOrder() - 1) return edit;
  }
  return nullptr;
}

bool TKeltConfirmDateForm::CheckDateEdit(vcl::TCustomEdit* edit) {
  // A template of only blanks and separators comes out empty here and counts as no date, which is
  // allowed at this point. FormCloseQuery is what insists on a date.
  std::string digits = core::Trim(
      DateSeparator.empty() ? edit->Text()
                            : core::StringReplaceAll(edit->Text(), DateSeparator.substr(0, 1), ""));
  if (digits.empty()) return true;
  std::string normalized = NormalizedDate(edit->Text());
  if (normalized != "0" && IsValidYMD(normalized)) return true;
  // Without Brokers the message is skipped, but the date is still refused.
  if (Brokers) Brokers->ShowMsg("E", "000005");
  if (edit->CanFocus()) edit->SetFocus();
  return false;
}

void TKeltConfirmDateForm::edDate01Enter(core::TObject*) {
  if (!edDate01->Text().empty()) return;
  if (vcl::TCustomEdit* previous = PreviousEdit(edDate01)) CheckDateEdit(previous);
}

void TKeltConfirmDateForm::edDate01Exit(core::TObject*) {
  // Cancel must work with a half-typed date, so moving to that button skips the check, which would
  // pull the focus back.
  if (ActiveControl() == btnCancel) return;
  CheckDateEdit(edDate01);
}

void TKeltConfirmDateForm::btnOKClick(core::TObject*) {
  // A "0" is let through here, because FormCloseQuery refuses it with its own message.
  ConfirmDate = NormalizedDate(edDate01->Text());
  // A click that the refused date took the focus back from does not close the dialog.
  if (ConfirmDate != "0" && !IsValidYMD(ConfirmDate)) SetModalResult(vcl::mrNone);
}

void TKeltConfirmDateForm::FormCloseQuery(core::TObject*, bool& canClose) {
  // Results other than mrOk close without a date.
  if (ModalResult() != vcl::mrOk || ConfirmDate != "0") return;
  if (Brokers) Brokers->ShowMsg("E", "000003", false, 936, {lbl01->Caption()});
  canClose = false;
}
