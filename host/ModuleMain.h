#pragma once
// The module's main window and data module as far as the plan screens exist: the radical
// form over the root data module, whose connection defaults to the embedded server.
#include "data/RadicalCD.h"
#include "forms/RadicalCF.h"

class TdmModuleMain : public TdmRadical {
  ORM_CLASS_NO_PROPERTIES(TdmModuleMain, TdmRadical)
 public:
  explicit TdmModuleMain(core::TComponent* owner);
};

class TfrmModuleMain : public TfrmRadical {
  ORM_CLASS_NO_PROPERTIES(TfrmModuleMain, TfrmRadical)
 public:
  explicit TfrmModuleMain(core::TComponent* owner) : TfrmRadical(owner) {}

  vcl::TDataModuleClass DataModuleClass() const override;
  // Creates the data module first, then runs the radical form's creation.
  void FormCreate(core::TObject* sender) override;
};
