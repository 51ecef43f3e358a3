#pragma once
// TF2Button: the lookup button right of an edit. It takes the edit's height as its side and
// sits `Gap` pixels right of it; a click focuses the edit and asks the edit's window for its
// F2 lookup (the message WM_USER + 10 about the edit). An edit has at most one such button.
#include <cstdint>

#include "controls/GSpdBtn.h"

// The message a window receives to open the F2 lookup of the control it names.
constexpr uint32_t WM_F2LOOKUP = vcl::WM_USER + 10;

class TF2Button : public TGSpeedButton {
  ORM_CLASS(TF2Button)
 public:
  explicit TF2Button(core::TComponent* owner);

  bool AutoAlign() const { return autoAlign_; }
  void SetAutoAlign(bool value);
  vcl::TWinControl* F2Control() const { return f2Control_; }
  // Refuses (with an error dialog) an edit that another button already serves; then moves
  // beside the edit.
  void SetF2Control(vcl::TWinControl* control);
  uint8_t Gap() const { return gap_; }
  void SetGap(uint8_t value);

  // The button's click event, then the lookup of the edit when the edit can take the focus.
  void Click() override;
  // The place right of the edit, when AutoAlign is on.
  void UpdatePosition();

  void Notification(core::TComponent* component, Operation operation) override;

 private:
  bool autoAlign_ = true;
  vcl::TWinControl* f2Control_ = nullptr;
  uint8_t gap_ = 2;
};
