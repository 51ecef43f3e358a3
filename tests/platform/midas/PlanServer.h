#pragma once
// An in-memory application server holding a small plan: heads (TA001) with lines (TB001,
// TB003) nested in each head and supplier splits (XC001, XC003, XC004) nested in each line,
// behind the provider "pvdMain"; and the client datasets that read it, as the plan screens
// hold them (cdsMain, cdsBody1 in its qryBody field, cdsFoot in qryFoot).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/db/ClientDataSet.h"
#include "platform/midas/Connection.h"
#include "platform/midas/MemoryAppServer.h"

namespace midas::testing {

inline std::shared_ptr<MemoryAppServer> MakePlanServer() {
  auto server = std::make_shared<MemoryAppServer>();
  server->AddTable("PLAN_HEAD",
                   {{{"TA001", "string", 10}, {"TA002", "string", 20}}, {"TA001"}, {}});
  server->AddTable(
      "PLAN_LINE",
      {{{"TB001", "string", 10}, {"TB003", "string", 8}, {"TB022", "r8"}}, {"TB001", "TB003"}, {}});
  server->AddTable(
      "PLAN_SPLIT",
      {{{"XC001", "string", 10}, {"XC003", "string", 8}, {"XC004", "string", 10}, {"XC006", "r8"}},
       {"XC001", "XC003", "XC004"},
       {}});
  using Detail = MemoryAppServer::Detail;
  server->AddProvider(
      "pvdMain", "PLAN_HEAD",
      {Detail{"qryBody",
              "PLAN_LINE",
              {{"TA001", "TB001"}},
              {Detail{"qryFoot", "PLAN_SPLIT", {{"TB001", "XC001"}, {"TB003", "XC003"}}, {}}}}});
  auto& heads = server->TableNamed("PLAN_HEAD").rows;
  auto& lines = server->TableNamed("PLAN_LINE").rows;
  auto& splits = server->TableNamed("PLAN_SPLIT").rows;
  for (std::string head : {"A", "B", "C", "D", "E"}) {
    heads.push_back({head, "item " + head});
    for (std::string date : {"0101", "0102"}) {
      lines.push_back({head, date, 10.0});
      for (std::string supplier : {"S1", "S2"}) splits.push_back({head, date, supplier, 5.0});
    }
  }
  return server;
}

// The client side: a connection that hands out the server, and the three datasets.
class PlanClient {
 public:
  explicit PlanClient(std::shared_ptr<MemoryAppServer> server) : server_(std::move(server)) {
    connection.SetAppServer(server_);
    cdsMain.SetRemoteServer(&connection);
    cdsMain.SetProviderName("pvdMain");
  }
  // Opens the heads and the nested datasets below them.
  void Open() {
    cdsMain.Open();
    cdsBody1.SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain.FieldByName("qryBody")));
    cdsBody1.Open();
    cdsFoot.SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsBody1.FieldByName("qryFoot")));
    cdsFoot.Open();
  }

  class Connection : public TCustomRemoteServer {
   public:
    Connection() : TCustomRemoteServer(nullptr) {}

   protected:
    core::DispatchPtr DoConnect() override { throw core::EOleError("not used"); }
  };

  Connection connection;
  db::TClientDataSet cdsMain{nullptr}, cdsBody1{nullptr}, cdsFoot{nullptr};

 private:
  std::shared_ptr<MemoryAppServer> server_;
};

}  // namespace midas::testing
