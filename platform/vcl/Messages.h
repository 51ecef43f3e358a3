#pragma once
// Window messages. Only the numbered messages the windows use exist; a message carries two
// numbers and, where a numeric parameter would name a control, a typed reference to it.
#include <cstdint>

#include "platform/core/Component.h"

namespace vcl {

constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_CLOSE = 0x0010;
// Moves the focus: WParam 0 to the next control in tab order, 1 to the previous one.
constexpr uint32_t WM_NEXTDLGCTL = 0x0028;
constexpr uint32_t WM_USER = 0x0400;

struct TMessage {
  uint32_t Msg = 0;
  int64_t WParam = 0;
  int64_t LParam = 0;
  // The component the message is about (the control of a lookup request); reads as null
  // when that component was freed before a posted message arrived.
  core::Weak<core::TComponent> Object;
  int64_t Result = 0;
};

}  // namespace vcl
