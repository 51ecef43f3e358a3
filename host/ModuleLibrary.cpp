// The module library: exports GetController and, when it is loaded, registers the module's
// main window class, the plan window with the supplier split, and shows the Language file's
// messages through the dialog service.
#include "host/Controller.h"
#include "localisation/Language.h"
#include "module/Ormandx06CF.h"
#include "platform/vcl/Dialogs.h"

extern "C" __attribute__((visibility("default"))) TDLLBaseController* GetController() {
  return CreateController();
}

namespace {

struct LibraryRegistration {
  LibraryRegistration() {
    frmRadicalClass = vcl::TClassRef<TfrmRadical>::Of<TfrmOrmandx06>();
    SetLanguageMessageSink([](const std::string& message) {
      if (vcl::TApplication::Current())
        vcl::MessageBox(nullptr, message, "", vcl::MB_OK | vcl::MB_ICONWARNING);
    });
  }
  ~LibraryRegistration() {
    frmRadicalClass = {};
    SetLanguageMessageSink({});
  }
};

const LibraryRegistration registration;

}  // namespace
