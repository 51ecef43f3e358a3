#pragma once
// TExtPageControl: the head page control of the forms. Its tabs are drawn by the control:
// by OnDrawTab when the form assigns it, otherwise in caption colours, the active tab bold.
#include "platform/vcl/ComCtrls.h"

class TExtPageControl : public vcl::TPageControl {
  ORM_CLASS(TExtPageControl)
 public:
  explicit TExtPageControl(core::TComponent* owner);

 protected:
  void DrawTab(int tabIndex, const vcl::TRect& rect, bool active) override;
};
