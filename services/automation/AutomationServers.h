#pragma once
// Registers every automation server of this folder by its class name: "TransManagerC.Class1",
// "AttachC.Class1", "DmsC.DMSClass1", "KeltPagerC.Class1", "LanguageC.Class1" and
// "Excel.Application".
namespace automation {

void RegisterAutomationServers();

}  // namespace automation
