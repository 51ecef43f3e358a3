#pragma once
// The plan data module of the single-supplier plan program under a window of the caller's,
// connected to a demo installation's server in this process, with the work manager's
// services as the brokers hand them out. Supplier codes are taken as typed (SYS055 "1")
// unless the caller asks for the lookup.
#include <memory>
#include <stdexcept>

#include "module/Ormand06CD.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "services/workcenter/WorkManager.h"

namespace plantest {

template <class Window>
class TPlanSession {
 public:
  explicit TPlanSession(const appserver::DemoInstallation& files,
                        TPublicComponents services = kAllPublicComponents) {
    appserver::RegisterInstalledServerClass();
    window = vcl::Create<Window>(nullptr);
    brokers = new TBrokers(window);
    brokers->ProgramID = "ORMAND06";
    brokers->UserID = "planner";
    brokers->CompanyID = "DEMO";
    brokers->DataBase = "ORMDEMO";
    manager = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(files.clientProfile));
    manager->Call("Connect");
    brokers->WorkManager = core::Variant(core::DispatchPtr(manager));
    brokers->ComList = services;
    if (!brokers->CreateComObjects()) throw std::runtime_error("no work manager services");
    brokers->SetSysValue("SYS055", "1");
    dm = vcl::Create<TdmOrmand06>(window);
    dm->Brokers = brokers;
    if (!dm->ConnectServer()) throw std::runtime_error("the server refused the planner");
  }
  ~TPlanSession() {
    window->Free();
    core::UnregisterOleClass(kAppServerClassName);
  }
  TPlanSession(const TPlanSession&) = delete;
  TPlanSession& operator=(const TPlanSession&) = delete;

  Window* window = nullptr;
  TBrokers* brokers = nullptr;
  TdmOrmand06* dm = nullptr;
  std::shared_ptr<workcenter::WorkManager> manager;
};

}  // namespace plantest
