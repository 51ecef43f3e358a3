#pragma once
// TDBLabel: a label that takes its caption from the display label of the field its control
// shows and places itself beside that control, on the side `Pos` names, `Gap` pixels away.
// A control has at most one such label.
#include <cstdint>

#include "platform/vcl/StdCtrls.h"

enum class TPos { psTop, psLeft, psRight, psBottom };

class TDBLabel : public vcl::TCustomLabel {
  ORM_CLASS(TDBLabel)
 public:
  explicit TDBLabel(core::TComponent* owner);

  bool AutoAlign() const { return autoAlign_; }
  void SetAutoAlign(bool value);
  bool AutoCaption() const { return autoCaption_; }
  void SetAutoCaption(bool value);
  uint8_t Gap() const { return gap_; }
  void SetGap(uint8_t value);
  TPos Pos() const { return pos_; }
  void SetPos(TPos value);
  // Refuses (with an error dialog) a control that another label already serves; then takes
  // the caption and the position.
  void SetFocusControl(vcl::TWinControl* control) override;

  // The caption from the control's field, when AutoCaption is on; a field the dataset does
  // not know leaves the caption as it is.
  void UpdateCaption();
  // The place beside the control, when AutoAlign is on.
  void UpdatePosition();

 private:
  bool autoAlign_ = true;
  bool autoCaption_ = true;
  uint8_t gap_ = 4;
  TPos pos_ = TPos::psLeft;
};

// Takes the caption from the field again and moves the label to its control; for forms
// whose fields changed their display labels.
void RefreshDBLabel(TDBLabel* label);
