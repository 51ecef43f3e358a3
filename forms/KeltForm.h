#pragma once
// The base of every window of the module, dialogs included: it owns the code-page converter
// (KeltConverter) and converts its own texts once.
#include <string>

#include "localisation/CodeConverter.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

class TKeltForm : public vcl::TForm {
  ORM_CLASS_NO_PROPERTIES(TKeltForm, vcl::TForm)
 public:
  explicit TKeltForm(core::TComponent* owner);

  TCodeConverter* KeltConverter = nullptr;
  // The window's texts have been converted once.
  bool Converted = false;

  const std::string& UICodePage() const { return KeltConverter->UICodePage(); }
  const std::string& DBCodePage() const { return KeltConverter->DBCodePage(); }
  const std::string& SystemCodePage() const { return KeltConverter->SystemCodePage(); }
  uint8_t UIMode() const { return KeltConverter->UIMode(); }
  uint8_t DBMode() const { return KeltConverter->DBMode(); }
  const core::Variant& Translator() const { return KeltConverter->Translator(); }
  void SetTranslator(const core::Variant& translator) { KeltConverter->SetTranslator(translator); }
  // A message dialog in the window's caption and font.
  vcl::TModalResult ShowMessageBox(const std::string& text, vcl::TMsgDlgType type,
                                   vcl::TMsgDlgButtons buttons);
  // Converts the window and everything it owns (grids included) the first time only.
  void ConvertOnce();

  virtual void FormCreate(core::TObject* sender);
};
