#include "services/automation/language/LanguageServer.h"

#include "services/workcenter/WorkManager.h"

namespace automation {

LanguageServer::LanguageServer(workcenter::TranslatorSettings settings)
    : translator_(std::move(settings)) {
  AddMethod("BIG5toGB", [this](core::Params& p) { return translator_.ToSimplified(p[0]); });
  AddMethod("GBtoBig5", [this](core::Params& p) { return translator_.ToTraditional(p[0]); });
}

void RegisterLanguageClass() {
  core::RegisterOleClass(kLanguageClass, [] {
    return std::make_shared<LanguageServer>(workcenter::InstalledWorkManagerSettings().translation);
  });
}

}  // namespace automation
