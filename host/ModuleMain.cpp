/*
 * The data module's constructor presets its socket connection to the local machine; the window
 * creates whatever class the virtual DataModuleClass names, so a descendant can substitute another
 * module.
 */
#include "host/ModuleMain.h"

TdmModuleMain::TdmModuleMain(core::TComponent* owner) : TdmRadical(owner) {
  vcl::TDesigner d(this);
  d.Change(MIDAS).With([](midas::TSocketConnection& c) {
    c.SetServerName(kAppServerClassName);
    c.SetAddress("127.0.0.1");
  });
}

vcl::TDataModuleClass TfrmModuleMain::DataModuleClass() const {
  return vcl::TDataModuleClass::Of<TdmModuleMain>();
}

void TfrmModuleMain::FormCreate(core::TObject* sender) {
  DataModule = dynamic_cast<TdmRadical*>(DataModuleClass().Create(this));
  TfrmRadical::FormCreate(sender);
}
