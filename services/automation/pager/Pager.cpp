#include "services/automation/pager/Pager.h"

#include "platform/core/Strings.h"
#include "platform/vcl/Design.h"
#include "platform/vcl/Dialogs.h"
#include "services/automation/Session.h"

namespace automation {

using namespace vcl;

namespace {

std::string Text(const core::Variant& v) {
  return v.IsArray() || v.Type() == core::VarType::Dispatch ? "" : core::VarToStr(v);
}

std::string ElementText(const core::Variant& array, int i) {
  if (!array.IsArray() || array.DimCount() != 1 || i >= array.ElementCount()) return "";
  return Text(array[array.LowBound() + i]);
}

}  // namespace

TfrmPager::TfrmPager(TComponent* owner) : TForm(owner) {
  TDesigner d(this);
  d.Self()
      .Set("Name", "frmPager")
      .Set("Caption", "Kelt Pager")
      .Set("ClientWidth", 360)
      .Set("ClientHeight", 220)
      .Set("Position", "poScreenCenter")
      .Set("BorderStyle", "bsDialog")
      .Set("Font.Name", "宋体")
      .Set("Font.Height", -13);
  d.Add(lblTo, "lblTo", this).Set("Left", 8).Set("Top", 12).Set("Caption", "收件人");
  d.Add(edTo, "edTo", this).Set("Left", 64).Set("Top", 8).Set("Width", 120);
  d.Add(memText, "memText", this)
      .Set("Left", 8)
      .Set("Top", 40)
      .Set("Width", 344)
      .Set("Height", 128);
  d.Add(pnlButtons, "pnlButtons", this)
      .Set("Align", "alBottom")
      .Set("Height", 41)
      .Set("Caption", "");
  d.Add(btnSend, "btnSend", pnlButtons)
      .Set("Left", 188)
      .Set("Top", 8)
      .Set("Caption", "发送")
      .On("OnClick", "btnSendClick");
  d.Add(btnCancel, "btnCancel", pnlButtons)
      .Set("Left", 274)
      .Set("Top", 8)
      .Set("Caption", "取消")
      .Set("Cancel", true)
      .Set("ModalResult", mrCancel);
  d.Self().With([this](TfrmPager& f) { f.SetActiveControl(edTo); });
  d.Handler("btnSendClick", &TfrmPager::btnSendClick);
}

void TfrmPager::Start(PagerNote note) {
  note_ = std::move(note);
  memText->SetText("程序 " + note_.program + " 的单据: " + note_.keys);
}

void TfrmPager::btnSendClick(TObject*) {
  std::string to = core::Trim(edTo->Text());
  int answer =
      RequireSession()
          ->Counter("SendPager", core::VarArrayOf({note_.from, to, note_.company, note_.program,
                                                   note_.keys, memText->Text()}))
          .AsInteger();
  if (answer != 0) {
    MessageDlg("收件人 [" + to + "] 不是系统的用户!", TMsgDlgType::mtError, mbOKOnly);
    edTo->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}

Pager::Pager() {
  AddMethod("ShowSendPallas", [](core::Params& p) {
    PagerNote note{Text(p[0]), ElementText(p[1], 0), ElementText(p[1], 1), Text(p.Optional(2))};
    core::Owned<TfrmPager> window(Create<TfrmPager>(nullptr));
    window->Start(std::move(note));
    return core::Variant(static_cast<int32_t>(window->ShowModal() == mrOk ? 0 : -1));
  });
}

void RegisterPagerClass() {
  core::RegisterOleClass(kPagerClass, [] { return std::make_shared<Pager>(); });
}

}  // namespace automation
