/*
 * Shows how far a long run has come. ShowProgress sets the texts and range and shows the window,
 * StepProgress then moves the gauge by one for each call, and CloseProgress closes it. FormCreate
 * comes before these and tries to supply the translator that ShowProgress needs to convert the
 * texts.
 */
#include "forms/ShowStatusCF.h"

#include "platform/core/Dispatch.h"

TfrmShowStatus::TfrmShowStatus(core::TComponent* owner) : TKeltForm(owner) {
  vcl::TDesigner d(this);
  d.Self()
      .Set("Caption", "Status")
      .Set("BorderStyle", "bsSingle")
      .Set("BorderIcons", "[biSystemMenu]")
      .Set("ClientWidth", 501)
      .Set("ClientHeight", 65)
      .Set("Position", "poScreenCenter");
  d.Add(Bevel1, "Bevel1", this)
      .Set("Left", 8)
      .Set("Top", 4)
      .Set("Width", 485)
      .Set("Height", 57)
      .Set("Shape", "bsFrame");
  d.Add(Label1, "Label1", this).Set("Left", 20).Set("Top", 10).Set("Caption", "处理进度");
  d.Add(StatusBar, "StatusBar", this)
      .Set("Left", 20)
      .Set("Top", 30)
      .Set("Width", 460)
      .Set("Height", 21)
      .Set("BackColor", "clWindow")
      .Set("ForeColor", "clBlue")
      .Set("Progress", 0);
}

void TfrmShowStatus::FormCreate(core::TObject* sender) {
  TKeltForm::FormCreate(sender);
  bool converts = UIMode() != 0 || DBMode() != 0;
  if (LanguageTranslator.IsEmpty() && Translator().IsEmpty() && converts) {
    try {
      LanguageTranslator = core::Variant(core::CreateOleObject(kLanguageClassName));
    } catch (const std::exception&) {
      // Without a translator the window shows its texts as they are.
    }
  }
  if (!LanguageTranslator.IsEmpty()) SetTranslator(LanguageTranslator);
}

void TfrmShowStatus::ShowProgress(const std::string& caption, int min, int max) {
  SetCaption(caption);
  Label1->SetCaption(caption);
  // Amounts to "not both 0": a range of 5 to 5 still shows the gauge, 0 to 0 hides it.
  if (min != max || max != 0) {
    StatusBar->SetMinValue(min);
    StatusBar->SetMaxValue(max);
    StatusBar->SetProgress(min);
    StatusBar->Show();
  } else {
    StatusBar->Hide();
  }
  if (!Translator().IsEmpty()) KeltConverter->ConvertComponent(this, false, false);
  Show();
  Repaint();
}

void TfrmShowStatus::StepProgress() {
  if (StatusBar->Progress() >= StatusBar->MaxValue()) return;
  int shown = StatusBar->PercentDone();
  StatusBar->AddProgress(1);
  // Repainting only on a changed percentage keeps long runs quick: with 1000 steps, roughly ten
  // steps share one repaint.
  if (StatusBar->PercentDone() != shown) StatusBar->Repaint();
}

void TfrmShowStatus::CloseProgress() { Close(); }
