#include "services/automation/pager/Pager.h"

#include "platform/core/Strings.h"
#include "platform/vcl/Design.h"
#include "platform/vcl/Dialogs.h"
#include "services/automation/Session.h"
#include "services/workcenter/Arguments.h"

namespace automation {

using namespace vcl;

using workcenter::ArgText;
using workcenter::ElementText;

TfrmPager::TfrmPager(TComponent* owner) : TServiceDialog(owner) {
  TDesigner d(this);
  d.Self()
      .Set("Name", "frmPager")
      .Set("Caption", "Kelt Pager")
      .Set("ClientWidth", 360)
      .Set("ClientHeight", 220)
      .Set("BorderStyle", "bsDialog");
  d.Add(lblTo, "lblTo", this).Set("Left", 8).Set("Top", 12).Set("Caption", "收件人");
  d.Add(edTo, "edTo", this).Set("Left", 64).Set("Top", 8).Set("Width", 120);
  d.Add(memText, "memText", this)
      .Set("Left", 8)
      .Set("Top", 40)
      .Set("Width", 344)
      .Set("Height", 128);
  // Send closes the window only when the note was stored.
  d.Change(btnOK).Set("Caption", "发送").Set("ModalResult", mrNone).On("OnClick", "btnSendClick");
  d.Self().Set("ActiveControl", "edTo");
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
    PagerNote note{ArgText(p[0]), ElementText(p[1], 0), ElementText(p[1], 1),
                   ArgText(p.Optional(2))};
    core::Owned<TfrmPager> window(Create<TfrmPager>(nullptr));
    window->Start(std::move(note));
    return core::Variant(static_cast<int32_t>(window->ShowModal() == mrOk ? 0 : -1));
  });
}

void RegisterPagerClass() {
  core::RegisterOleClass(kPagerClass, [] { return std::make_shared<Pager>(); });
}

}  // namespace automation
