// The sample window of order lines on the Qt widget set, as a program: a window to look at
// and to take screenshots of (tools/screenshot.sh). The window is the one the widget-set
// tests use.
#include "platform/qt/QtPlatform.h"
#include "tests/platform/vcldb/SampleWindow.h"

int main() {
  vcl::TApplication app(qtws::CreateQtWidgetSet());
  qtws::InstallQtDialogs(app);
  app.SetTitle("Order lines");
  auto* form = app.CreateForm<vcldb_test::TSampleForm>();
  form->SetPosition(vcl::TPosition::poScreenCenter);
  app.Run();
  return 0;
}
