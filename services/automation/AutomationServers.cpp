/*
 * Calls the registration function of each automation server in turn, so that the servers can be
 * created by class name; it has to run before the first such creation.
 */
#include "services/automation/AutomationServers.h"

#include "services/automation/attach/Attachments.h"
#include "services/automation/dms/DocumentServer.h"
#include "services/automation/excel/ExcelApplication.h"
#include "services/automation/language/LanguageServer.h"
#include "services/automation/pager/Pager.h"
#include "services/automation/transmanager/TransManager.h"

namespace automation {

void RegisterAutomationServers() {
  RegisterTransManagerClass();
  RegisterAttachClass();
  RegisterDocumentClass();
  RegisterPagerClass();
  RegisterLanguageClass();
  RegisterExcelClass();
}

}  // namespace automation
