#pragma once
// A provider's read side for one client: the query that the client's data request asked
// for, and its rows handed out in packets with every nested dataset inside its master row.
// Each packet reads its top rows from where the previous packet ended (after the last row's
// order values and key), and each nested level with one statement per chunk of master rows,
// all in one read transaction.
#include <map>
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

  // The SELECT the current query runs for its first packet (for messages and tests).
  std::string TopSelect() const;

  // One term of the query's order: what it sorts by and how.
  struct OrderTerm {
    std::string expression;
    bool descending = false;
    bool nullsFirst = true;  // Null before every value, in this term's direction
  };

 private:
  struct Level;

  void OpenQuery();
  std::string TopSql(bool continuing) const;
  Statement& ContinuingStatement();
  std::vector<core::Variant> ReadTopRows(int64_t limit);

  Database& db_;
  const ProviderDef& def_;
  ReadGuard guard_;  // outlives every guarded statement prepared with it
  std::string databaseName_;
  std::string condition_, order_;
  int topRow_ = 0;
  std::unique_ptr<Level> top_;

  // The open query: its order (the client's terms, then the key), its statements, and the
  // order values of the last row handed out.
  std::vector<OrderTerm> terms_;
  std::unique_ptr<Statement> first_;
  std::map<std::string, std::unique_ptr<Statement>> continuing_;  // by their SQL
  Row last_;
  int64_t delivered_ = 0, limit_ = 0;
  bool open_ = false, atEnd_ = false;
  size_t lastPacketRows_ = 0, rowsSinceRelease_ = 0;  // rows of all levels
};

// SELECT list of a dataset's own (not nested) fields.
std::string SelectList(const DatasetDef& def);

// The terms of an ORDER BY text: split at the commas outside brackets and quotes, each with
// its direction and Null placement (nullsSortLow: where the database puts Null by default).
std::vector<Provider::OrderTerm> ParseOrder(std::string_view order, bool nullsSortLow);

}  // namespace appserver
