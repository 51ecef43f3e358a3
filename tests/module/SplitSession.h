#pragma once
// The extended plan data module under a plan window of the tests' own, started as the host
// starts it on a demo installation's server in this process, and the split window over it.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/BaseCF.h"
#include "module/Ormandx06FF.h"
#include "platform/win/System.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "services/workcenter/WorkManager.h"

namespace splittest {

// The plan window as far as the split window and its data module ask it: the extended data
// module with the number classes of the extended screen, the supplier-check switch, and a
// save that gives the keys to lines and splits and sends the document in one delta.
class TSplitPlanWindow : public TfrmBase, public TSplitOwner {
  ORM_CLASS_NO_PROPERTIES(TSplitPlanWindow, TfrmBase)
 public:
  explicit TSplitPlanWindow(core::TComponent* owner) : TfrmBase(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "MRP计划维护").Set("ClientWidth", 800).Set("ClientHeight", 500);
  }
  vcl::TDataModuleClass DataModuleClass() const override {
    return vcl::TDataModuleClass::Of<TdmOrmandx06>();
  }
  void FormCreate(core::TObject* sender) override {
    DataModule = dynamic_cast<TdmRadical*>(DataModuleClass().Create(this));
    TdmOrmandx06* dm = Module();
    dm->NumberClasses[3].Fields = "cdsBody1:TB022;CdsFoot:XC006";
    dm->NumberClasses[4].Fields = "CdsFoot:XC010";
    dm->NumberClasses[5].Fields = "CdsFoot:XC007";
    TfrmBase::FormCreate(sender);
  }
  bool SaveRecord() override {
    TdmOrmandx06* dm = Module();
    if (IsEditing(dm->cdsBody1)) dm->cdsBody1->Post();
    dm->PropagateKeys();
    return dm->SaveData(dm->cdsMain);
  }
  bool FormSupplierCheckOn() const override { return supplierCheckOn; }
  void SetSupplierCheckOn(bool on) override {
    supplierCheckOn = on;
    switches.push_back(on);
  }
  TdmOrmandx06* Module() const { return static_cast<TdmOrmandx06*>(DataModule); }
  static bool IsEditing(const db::TDataSet* d) {
    return d->State() == db::TDataSetState::Edit || d->State() == db::TDataSetState::Insert;
  }

  bool supplierCheckOn = true;
  std::vector<bool> switches;
};

// The application server object, with the calls it takes counted by name.
class TCountingServer : public core::Dispatch {
 public:
  explicit TCountingServer(core::DispatchPtr server) : server_(std::move(server)) {}
  core::Variant Invoke(std::string_view name, core::InvokeKind kind,
                       core::Params& params) override {
    ++calls[std::string(name)];
    return server_->Invoke(name, kind, params);
  }
  std::map<std::string, int> calls;

 private:
  core::DispatchPtr server_;
};

// The plan window started for the planner on the installation's server in this process (a
// registry store that points at it must be in place), supplier codes taken as typed, and the
// split window.
class TSplitSession {
 public:
  explicit TSplitSession(const appserver::DemoInstallation& files) {
    core::RegisterOleClass(kAppServerClassName, [this] {
      auto counting = std::make_shared<TCountingServer>(
          std::make_shared<appserver::AppServerObject>(appserver::ServerConfigFromInstallation()));
      server = counting;
      return counting;
    });
    win::SetModuleFileName("/opt/app/Ormandx06C.so");
    manager = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(files.clientProfile));
    manager->Call("Connect");
    owner = vcl::Create<TSplitPlanWindow>(nullptr);
    owner->Brokers->WorkManager = core::Variant(core::DispatchPtr(manager));
    if (!owner->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int32_t(0), ""})))
      throw std::runtime_error("the plan window did not start");
    owner->Brokers->SetSysValue("SYS055", "1");
    owner->Show();
    dm = owner->Module();
    window = vcl::Create<TfrmOrmandx06FF>(owner);
  }
  ~TSplitSession() {
    owner->Free();
    core::UnregisterOleClass(kAppServerClassName);
    win::SetModuleFileName("");
  }
  TSplitSession(const TSplitSession&) = delete;
  TSplitSession& operator=(const TSplitSession&) = delete;

  std::shared_ptr<workcenter::WorkManager> manager;
  // The server object the window's connection created.
  std::shared_ptr<TCountingServer> server;
  TSplitPlanWindow* owner = nullptr;
  TdmOrmandx06* dm = nullptr;
  TfrmOrmandx06FF* window = nullptr;
};

}  // namespace splittest
