#pragma once
// An application server over tables held in memory, for tests and tools. Its providers read a
// table with detail tables nested in each row through key links, hand out rows in packets, and
// resolve deltas as a database resolver does: deletes from the deepest level up, then updates
// and inserts from the top down, each modify and delete finding its row by key with all the
// original values unchanged. A failing row becomes an entry of the errors packet; past
// maxErrors (when it is not -1) every change of the call is rolled back.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/midas/DataPacket.h"

namespace midas {

// Error codes of the resolver's errors packet entries.
enum ResolverError : int {
  kErrorRecordChanged = 1,     // the row's values are no longer the original ones
  kErrorRecordNotFound = 2,    // no row has the original key
  kErrorKeyViolation = 3,      // an insert or key change meets an existing key
  kErrorMasterNotApplied = 4,  // the master row of this row failed, so it was not applied
  kErrorRejected = 5,          // a check of the table refused the row (OnApplyRow raised)
};

class MemoryAppServer : public core::DispatchObject {
 public:
  struct Table {
    PacketFields fields;  // flat fields only
    std::vector<std::string> keyFields;
    std::vector<std::vector<core::Variant>> rows;
  };
  // A detail table nested in each master row through a nested field of the packet.
  struct Detail {
    std::string field;  // the nested field's name in the master's packet
    std::string table;
    std::vector<std::pair<std::string, std::string>> link;  // master field -> detail field
    std::vector<Detail> details;
  };
  enum class RowKind { Insert, Modify, Delete };

  MemoryAppServer();

  void AddTable(const std::string& name, Table table);
  // Raises core::EDatabaseError for a table nobody added.
  Table& TableNamed(const std::string& name);
  void AddProvider(const std::string& name, const std::string& table,
                   std::vector<Detail> details = {});

  // What AS_DataRequest answers; without a handler it answers the request itself.
  std::function<core::Variant(const std::string& provider, const core::Variant& data)>
      OnDataRequest;
  // Called before each row is applied; an exception it raises refuses the row.
  std::function<void(const std::string& table, RowKind kind,
                     const std::vector<core::Variant>& values)>
      OnApplyRow;

  int ApplyCalls() const { return applyCalls_; }

 private:
  struct Provider {
    std::string table;
    std::vector<Detail> details;
    size_t position = 0;  // next row of the open cursor
  };
  struct Node;
  class Resolver;

  Provider& ProviderNamed(const std::string& name);
  PacketFields FieldsOf(const std::string& table, const std::vector<Detail>& details);
  core::Variant RowOf(const std::string& table, const std::vector<core::Variant>& row,
                      const std::vector<Detail>& details);
  void ParseDelta(const std::string& table, const std::vector<Detail>& details,
                  const PacketFields& fields, const core::Variant& rows,
                  const std::vector<int>& path, std::vector<Node>& out);
  core::Variant GetRecords(core::Params& p);
  core::Variant ApplyUpdates(core::Params& p);

  std::map<std::string, Table> tables_;
  std::map<std::string, Provider> providers_;
  int applyCalls_ = 0;
};

}  // namespace midas
