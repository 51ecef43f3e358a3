#pragma once
// A provider's read side for one client: the query that the client's data request asked
// for, and its rows handed out in packets with every nested dataset inside its master row.
#include <memory>
#include <string>
#include <vector>

#include "services/appserver/Database.h"
#include "services/appserver/ProviderDef.h"

namespace appserver {

class Provider {
 public:
  Provider(Database& db, const ProviderDef& def, std::string databaseName);
  ~Provider();

  const ProviderDef& Definition() const { return def_; }

  // [condition, order]; the next reset fetch runs the query they describe.
  void SetQuery(std::string condition, std::string order);
  // Row limit of the next query; 0 or less for none.
  void SetTopRow(int rows) { topRow_ = rows; }

  // A data packet of up to count rows (-1 all remaining, 0 metadata only) from the current
  // position; options as AS_GetRecords. recsOut is the number of rows in the packet.
  core::Variant GetRecords(int count, int& recsOut, int options);

  // The metadata array of the provider's top dataset (with its nested datasets).
  core::Variant Metadata() const;

  // The SELECT the current query runs (for messages and tests).
  std::string TopSelect() const;

 private:
  struct Reader;

  void OpenQuery();
  core::Variant BuildPacketRows(size_t from, size_t count);

  Database& db_;
  const ProviderDef& def_;
  std::string databaseName_;
  std::string condition_, order_;
  int topRow_ = 0;
  std::unique_ptr<Reader> reader_;
  // The top rows of the open query, read when it is opened; their nested rows are read only
  // when a packet is built.
  std::vector<Row> topRows_;
  size_t position_ = 0;
  bool open_ = false;
};

// SELECT list of a dataset's own (not nested) fields.
std::string SelectList(const DatasetDef& def);

}  // namespace appserver
