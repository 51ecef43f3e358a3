/*
 * Asks for a document's urgency and a contact person, and hands both back in Result as a
 * two-element array. The constructor builds the controls and ties the handler names to methods,
 * and FormShow then fills in starting values. The contact code can be typed or picked through the
 * F2 lookup. Leaving the edit checks a typed code through CheckCodeInto, while FormCloseQuery
 * tests for an empty code and stores the answer.
 */
#include "forms/SetSGINFO.h"

#include "data/Brokers.h"

using core::Variant;

TfrmSetSGINFO::TfrmSetSGINFO(core::TComponent* owner) : TfrmKeltDialog(owner) {
  vcl::TDesigner d(this);
  d.Self()
      .Set("Caption", "传送表单信息")
      .Set("BorderIcons", "[]")
      .Set("Position", "poDesktopCenter")
      .Set("ClientWidth", 311)
      .Set("ClientHeight", 183)
      .Set("ShowHint", true)
      .On("OnCloseQuery", "FormCloseQuery");
  d.Add(Panel1, "Panel1", this)
      .Set("Align", "alClient")
      .Set("Caption", "")
      .Set("Font.Name", "宋体")
      .Set("Font.Height", 16);
  d.Add(lbl01, "lbl01", Panel1).Set("Left", 32).Set("Top", 40).Set("Caption", "急件");
  d.Add(cbo01, "cbo01", Panel1)
      .Set("Left", 120)
      .Set("Top", 36)
      .Set("Width", 121)
      .Set("Style", "csDropDownList")
      .Set("Color", 0xAFFFFF)
      .Set("TabOrder", 0)
      .With([](vcl::TComboBox& c) {
        for (const char* item : {"1.一般", "2.急件", " "}) c.Items().Add(item);
      });
  d.Add(lbl02, "lbl02", Panel1).Set("Left", 32).Set("Top", 80).Set("Caption", "表单关系人");
  d.Add(ed02, "ed02", Panel1)
      .Set("Left", 120)
      .Set("Top", 76)
      .Set("Width", 121)
      .Set("MaxLength", 10)
      .Set("Color", 0xAFFFFF)
      .Set("Hint", "[F2]人员信息查询")
      .Set("TabOrder", 1)
      .On("OnExit", "ed02Exit");
  // The labels are added before the controls they lead to, so their focus links can be set only
  // now that cbo01 and ed02 exist.
  d.Change(lbl01).With([this](vcl::TLabel& l) { l.SetFocusControl(cbo01); });
  d.Change(lbl02).With([this](vcl::TLabel& l) { l.SetFocusControl(ed02); });
  d.Add(F2Button1, "F2Button1", Panel1)
      .Set("GlyphIndex", 39)
      .Set("Hint", "人员信息查询")
      .With([this](TF2Button& b) { b.SetF2Control(ed02); });
  d.Add(Panel2, "Panel2", this).Set("Align", "alBottom").Set("Height", 41).Set("Caption", "");
  d.Add(btnOK, "btnOK", Panel2)
      .Set("Left", 64)
      .Set("Top", 8)
      .Set("Caption", "确定")
      .Set("ModalResult", vcl::mrOk)
      .Set("TabOrder", 0);
  d.Add(btnCancel, "btnCancel", Panel2)
      .Set("Left", 168)
      .Set("Top", 8)
      .Set("Caption", "取消")
      .Set("Default", true)
      .Set("ModalResult", vcl::mrCancel)
      .Set("TabOrder", 1);
  // These names must match the strings given to On above, since the events are connected to the
  // methods by name.
  d.Handler("ed02Exit", &TfrmSetSGINFO::ed02Exit);
  d.Handler("FormCloseQuery", &TfrmSetSGINFO::FormCloseQuery);
}

void TfrmSetSGINFO::FormShow(core::TObject* sender) {
  TfrmKeltDialog::FormShow(sender);
  cbo01->SetItemIndex(0);
  // Proposes the current user as contact person; without brokers the edit starts empty.
  ed02->SetText(Brokers ? Brokers->UserID : "");
}

void TfrmSetSGINFO::OpenF2Window(uint16_t& key, vcl::TControl* control) {
  // Only the contact edit has its own lookup here; a request from another control goes to the base
  // dialog.
  if (control == ed02) {
    LookupInto({ed02}, "KeltMA", "01", Variant());
    if (ed02->CanFocus()) ed02->SetFocus();
    return;
  }
  TfrmKeltDialog::OpenF2Window(key, control);
}

void TfrmSetSGINFO::ed02Exit(core::TObject*) {
  if (!ed02->Text().empty()) {
    CheckCodeInto({ed02}, "KeltMA", "01", Variant(), "E");
    return;
  }
  if (Brokers) Brokers->ShowMsg("E", "000003", false, 936, {std::string("表单关系人")});
  if (ed02->CanFocus()) ed02->SetFocus();
}

void TfrmSetSGINFO::FormCloseQuery(core::TObject*, bool& canClose) {
  if (!ed02->Text().empty()) {
    // The list index counts from 0 and the result from 1: "2.急件" has index 1 and is returned as 2.
    Result = core::VarArrayOf({int32_t(cbo01->ItemIndex() + 1), ed02->Text()});
    return;
  }
  if (Brokers) Brokers->ShowMsg("E", "000003", false, 936, {lbl02->Caption()});
  if (ed02->CanFocus()) ed02->SetFocus();
  // Refusing the close leaves Result as it was, so it holds no half-filled answer.
  canClose = false;
}
