#pragma once
// The progress window of long runs (the exports of a query result): a caption, the label
// "处理进度" and a gauge that advances one step per record. It is shown without modality and
// repaints itself as it advances, since the run does not process messages meanwhile.
#include <string>

#include "forms/KeltForm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/StdCtrls.h"

inline constexpr const char* kLanguageClassName = "LanguageC.Class1";

class TfrmShowStatus : public TKeltForm {
  ORM_CLASS_NO_PROPERTIES(TfrmShowStatus, TKeltForm)
 public:
  explicit TfrmShowStatus(core::TComponent* owner);

  vcl::TBevel* Bevel1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TGauge* StatusBar = nullptr;
  // The translator the window's converter uses; released with the window.
  core::Variant LanguageTranslator;

  // Caption and label := caption; the gauge runs from min to max from min (hidden when both
  // are 0); the texts are converted when a translator is set; the window is shown and
  // repainted.
  void ShowProgress(const std::string& caption, int min, int max);
  // One step, never past the maximum; the gauge is repainted when what it shows changes.
  void StepProgress();
  void CloseProgress();

  // Published handler: takes a translator when the converter converts and none is set.
  void FormCreate(core::TObject* sender) override;
};
