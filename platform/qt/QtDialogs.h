#pragma once
// The dialog service of the Qt widget set: message dialogs and message boxes as Qt message
// boxes with the requested type, buttons, caption and font; windows run modally in a nested
// event loop; save dialogs as Qt file dialogs.
#include "platform/qt/QtPlatform.h"
#include "platform/vcl/Dialogs.h"

namespace qtws {

class TQtDialogService : public vcl::TStandardDialogService {
 public:
  vcl::TModalResult ShowMessageDialog(const vcl::TMessageDialogRequest& request) override;
};

}  // namespace qtws
