#pragma once
// The rule that one edit has at most one data label and one lookup button: whether a
// component of the same class other than `self` already serves a control. The candidates
// are the components of `self`'s owner (the window whose design holds them all, wherever
// they are placed), or the controls of its parent when it has no owner.
#include "platform/vcl/Controls.h"

template <class T, class Served>
bool ServedByAnother(const T& self, const vcl::TWinControl* control, Served served) {
  auto servesControl = [&](core::TComponent* candidate) {
    const T* other = dynamic_cast<const T*>(candidate);
    return other && other != &self && served(*other) == control;
  };
  if (core::TComponent* owner = self.Owner()) {
    for (core::TComponent* component : owner->ComponentList())
      if (servesControl(component)) return true;
    return false;
  }
  if (vcl::TWinControl* parent = self.Parent())
    for (vcl::TControl* sibling : parent->ControlList())
      if (servesControl(sibling)) return true;
  return false;
}
