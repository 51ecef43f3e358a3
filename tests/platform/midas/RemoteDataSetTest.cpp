/*
 * Checks how a client dataset reads from a remote provider in packets: which moves fetch more
 * rows, what an explicit GetNextPacket does, and how opening fails. The packet size is set before
 * the open, since opening already fetches the first packet. With the five heads A to E and packets
 * of two, the packets hold 2, 2 and 1 rows, which explains most of the counts.
 */
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "tests/platform/midas/PlanServer.h"

namespace midas {
namespace {

using testing::MakePlanServer;
using testing::PlanClient;

class RemoteDataSet : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryAppServer> server = MakePlanServer();
  PlanClient client{server};
  db::TClientDataSet& heads = client.cdsMain;
};

// RecordCount counts the rows fetched so far, not those at the server: 2 after opening, 4 after
// stepping past B, 5 after Last.
TEST_F(RemoteDataSet, OpensWithThePacketAndFetchesMoreWhenMovingPastIt) {
  heads.SetPacketRecords(2);
  client.Open();
  EXPECT_EQ(heads.RecordCount(), 2);
  EXPECT_EQ(client.cdsBody1.RecordCount(), 2);
  EXPECT_EQ(client.cdsFoot.RecordCount(), 2);
  heads.Next();
  heads.Next();  // past the second row: the next packet comes
  EXPECT_EQ(heads.RecordCount(), 4);
  EXPECT_EQ(heads.FieldByName("TA001")->AsString(), "C");
  EXPECT_FALSE(heads.Eof());
  heads.Last();  // fetches everything
  EXPECT_EQ(heads.RecordCount(), 5);
  EXPECT_EQ(heads.FieldByName("TA001")->AsString(), "E");
  EXPECT_EQ(heads.GetNextPacket(), 0);
}

TEST_F(RemoteDataSet, WithoutFetchOnDemandOnlyGetNextPacketFetches) {
  heads.SetPacketRecords(2);
  heads.SetFetchOnDemand(false);
  client.Open();
  // Last stops at the last fetched row, B, and Next then sets Eof instead of fetching.
  heads.Last();
  EXPECT_EQ(heads.RecordCount(), 2);
  heads.Next();
  EXPECT_TRUE(heads.Eof());
  EXPECT_EQ(heads.GetNextPacket(), 2);
  // New rows behind the cursor clear Eof without any move.
  EXPECT_FALSE(heads.Eof());
  EXPECT_EQ(heads.GetNextPacket(), 1);
  EXPECT_EQ(heads.GetNextPacket(), 0);
  EXPECT_EQ(heads.RecordCount(), 5);
}

// The base data module fetches the next packet in BeforeScroll when the cursor stands at
// the end; the move then goes on to the first new row.
TEST_F(RemoteDataSet, ABeforeScrollHandlerAtTheEndFetchesAndTheMoveLandsOnTheNewRow) {
  heads.SetPacketRecords(2);
  heads.SetFetchOnDemand(false);
  // Handlers run before the move. The second Next starts on B with Eof still false, so nothing is
  // fetched; the third starts at Eof, fetches C and D, and then moves to C.
  heads.BeforeScroll = {[](db::TDataSet* d) {
    if (d->State() == db::TDataSetState::Browse && d->Eof())
      static_cast<db::TClientDataSet*>(d)->GetNextPacket();
  }};
  client.Open();
  heads.Next();
  heads.Next();
  EXPECT_TRUE(heads.Eof());
  EXPECT_EQ(heads.FieldByName("TA001")->AsString(), "B");
  heads.Next();
  EXPECT_EQ(heads.FieldByName("TA001")->AsString(), "C");
  EXPECT_EQ(heads.RecordCount(), 4);
}

// The three fields include the nested qryBody, so the datasets below can be opened too. Even Last
// fetches nothing while the packet size is 0, although fetching on demand was not switched off; a
// new size takes effect with the next GetNextPacket.
TEST_F(RemoteDataSet, PacketRecordsZeroBringsTheFieldsOnly) {
  heads.SetPacketRecords(0);
  client.Open();
  EXPECT_TRUE(heads.IsEmpty());
  EXPECT_EQ(heads.FieldCount(), 3);
  heads.Last();
  EXPECT_TRUE(heads.IsEmpty());
  heads.SetPacketRecords(3);
  EXPECT_EQ(heads.GetNextPacket(), 3);
}

// The request needs the remote server and the provider name but no open dataset, and it does not
// open one.
TEST_F(RemoteDataSet, DataRequestReachesTheProviderWhileTheDataSetIsClosed) {
  std::vector<std::string> seen;
  server->OnDataRequest = [&](const std::string&, const core::Variant& data) {
    seen.push_back(data[0].AsString() + "|" + data[1].AsString());
    return core::Variant(int32_t(1));
  };
  EXPECT_EQ(heads.DataRequest(core::VarArrayOf({"TA001 >= 'B'", "TA001"})).AsInteger(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"TA001 >= 'B'|TA001"}));
  EXPECT_FALSE(heads.Active());
}

// Last has fetched all five rows, so a count of 2 on row A shows that the reopened dataset dropped
// them and asked the provider to start over.
TEST_F(RemoteDataSet, ReopeningStartsAgainFromTheFirstRow) {
  heads.SetPacketRecords(2);
  client.Open();
  heads.Last();
  heads.Close();
  heads.Open();
  EXPECT_EQ(heads.RecordCount(), 2);
  EXPECT_EQ(heads.FieldByName("TA001")->AsString(), "A");
}

// Without a server the dataset itself raises the error; with an unknown provider name the server's
// refusal comes through as EOleException, and the dataset must stay closed.
TEST_F(RemoteDataSet, WithoutAProviderOrServerTheOpenFailsClearly) {
  db::TClientDataSet lone(nullptr);
  lone.SetProviderName("pvdMain");
  try {
    lone.Open();
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Missing remote server"), std::string::npos);
  }
  heads.SetProviderName("nope");
  EXPECT_THROW(heads.Open(), core::EOleException);
  EXPECT_FALSE(heads.Active());
}

}  // namespace
}  // namespace midas
