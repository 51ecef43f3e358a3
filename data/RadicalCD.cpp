/*
 * Connects a client to its application server and signs the user in. Connecting takes the first
 * configured server, drops any open connection, obtains the server object in this process or
 * through the socket, and hands it the brokers' program, user, company and database. The server's
 * data then goes to the brokers and the datasets are opened, nested ones last. The brokers pointer
 * may be null: blanks are then sent and messages dropped. LoadToday calls the object kept in
 * AppServer, so it belongs after connecting.
 */
#include "data/RadicalCD.h"

#include "common/HarrowIni.h"
#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "platform/db/ClientDataSet.h"

namespace {

bool IsObject(const core::Variant& v) {
  return v.Type() == core::VarType::Dispatch && v.AsDispatch() != nullptr;
}

}  // namespace

TdmRadical::TdmRadical(core::TComponent* owner) : vcl::TDataModule(owner) {
  vcl::TDesigner d(this);
  d.Add(SOB, "SOB");
  d.Add(MIDAS, "MIDAS");
  PublishFormatHandlers();
}

void TdmRadical::ReadServerAddress(std::string& address, int& port) {
  address.clear();
  port = 211;
  THarrowIniC ini;
  if (!ini.ErrorCode.empty()) {
    // Without a readable configuration the connection cannot succeed; the user is told why
    // before the attempt fails.
    std::string severity = ini.ErrorCode.substr(0, ini.ErrorCode.find(';'));
    // ErrorCode has the form severity;code. Without a semicolon find gives npos, npos + 1 wraps to
    // 0, and the whole text serves as both parts.
    std::string code = ini.ErrorCode.substr(ini.ErrorCode.find(';') + 1);
    if (Brokers) Brokers->ShowMsg(severity, code);
    return;
  }
  const core::Variant& servers = ini.ServerList;
  if (!servers.IsArray() || servers.DimCount() != 2 || servers.HighBound(2) < servers.LowBound(2))
    return;
  // Dimension 2 counts the servers, dimension 1 the parts of one: address first, port next.
  int first = servers.LowBound(2), low = servers.LowBound(1);
  address = core::VarToStr(servers.At(low, first));
  int32_t configured = 0;
  if (core::TryStrToInt(core::VarToStr(servers.At(low + 1, first)), configured)) port = configured;
}

bool TdmRadical::ConnectServer() {
  std::string address;
  int port = 211;
  ReadServerAddress(address, port);
  MIDAS->SetConnected(false);
  MIDAS->SetAddress(address);
  MIDAS->SetPort(port);
  if (!MIDAS->Connected()) {
    if (address == "127.0.0.1")
      MIDAS->SetAppServer(core::CreateOleObject(kAppServerClassName));
    else
      MIDAS->SetConnected(true);
    AppServer = core::Variant(MIDAS->AppServer());
  }
  if (!IsObject(AppServer)) return false;
  core::Variant signIn =
      core::VarArrayOf({Brokers ? Brokers->ProgramID : "", Brokers ? Brokers->UserID : "",
                        Brokers ? Brokers->CompanyID : "", Brokers ? Brokers->DataBase : "",
                        core::Variant(ConnectFlag).AsString()});
  int result = core::CallOn(AppServer, "Connect", {core::Arg::ByRef(signIn)}).AsInteger();
  std::string serverData = core::VarToStr(core::CallOn(AppServer, "SvrData"));
  if (Brokers) Brokers->ServerData().SetText(serverData);
  OpenDataSets();
  OpenNestedDataSets();
  return result == 0;
}

bool TdmRadical::OpenDataSets() { return false; }

void TdmRadical::OpenNestedDataSets() {
  // Datasets that are already active are left alone, so this can run again after some were opened.
  for (core::TComponent* component : ComponentList())
    if (auto* dataSet = dynamic_cast<db::TClientDataSet*>(component))
      if (dataSet->DataSetField() && !dataSet->Active()) dataSet->Open();
}

void TdmRadical::LoadToday() {
  try {
    Today = core::VarToStr(core::CallOn(AppServer, "WhatIs", {"TODAY"}));
  } catch (const std::exception&) {
    Today = core::FormatDateTime("yyyymmdd", core::Date());
  }
}
