#pragma once
// What a program needs to show its windows through Qt, without Qt's headers: the widget
// set for its application context, and the Qt dialog service.
#include <memory>

#include "platform/vcl/Forms.h"

namespace qtws {

// A new Qt widget set (creates Qt's application object on first use).
std::unique_ptr<vcl::TWidgetSet> CreateQtWidgetSet();
// Message dialogs, message boxes and save dialogs as Qt dialogs.
void InstallQtDialogs(vcl::TApplication& application);

}  // namespace qtws
