/*
 * Supplies numbered window handles and fixed screen metrics to widget sets that do not override
 * them.
 */
#include "platform/vcl/WidgetSet.h"

namespace vcl {

// The counter steps before it is returned: first 0x10004, then 0x10008.
THandle TWidgetSet::CreateHandle(TWinControl&) { return NextHandleNumber(); }

int TWidgetSet::SystemMetric(TSystemMetric metric) const {
  switch (metric) {
    case TSystemMetric::ScreenWidth: return 1024;
    case TSystemMetric::ScreenHeight: return 768;
    case TSystemMetric::HorizontalScrollBarHeight: return 17;
    case TSystemMetric::VerticalScrollBarWidth: return 17;
    case TSystemMetric::CaptionHeight: return 19;
    case TSystemMetric::FrameWidth: return 4;
    case TSystemMetric::MenuHeight: return 20;
  }
  // Reached only by a value that matches no enumerator.
  return 0;
}

}  // namespace vcl
