/*
 * Sets the look shared by the module's windows and creates the converter through which their texts
 * and message boxes pass.
 */
#include "forms/KeltForm.h"

TKeltForm::TKeltForm(core::TComponent* owner) : vcl::TForm(owner) {
  vcl::TDesigner d(this);
  d.Self()
      .Set("KeyPreview", true)
      .Set("Position", "poScreenCenter")
      .Set("Scaled", false)
      .Set("ShowHint", true)
      .Set("Color", "clBtnFace")
      .Set("Font.Name", "宋体")
      .Set("Font.Height", -13)
      .On("OnCreate", "FormCreate");
  d.Add(KeltConverter, "KeltConverter").With([](TCodeConverter& c) {
    c.SetDesignType(TDesignType::dtClient);
  });
  // FormCreate is virtual, so this registration also reaches a descendant's override.
  d.Handler("FormCreate", &TKeltForm::FormCreate);
}

void TKeltForm::FormCreate(core::TObject*) { Converted = false; }

vcl::TModalResult TKeltForm::ShowMessageBox(const std::string& text, vcl::TMsgDlgType type,
                                            vcl::TMsgDlgButtons buttons) {
  return KeltConverter->ShowMessageBox(text, type, buttons);
}

// FormCreate resets the flag, so an override has to call the base before it converts.
void TKeltForm::ConvertOnce() {
  if (Converted) return;
  KeltConverter->ConvertComponent(this, false, true);
  Converted = true;
}
