#pragma once
// The server's built-in data: the message catalogue, the default system values of a company
// and the query definitions that say what each (table code, query code) returns. They are
// written into a company database by InstallSystemData and read from there, so that an
// installation can change a text or a query without a new server.
#include <string>
#include <vector>

#include "services/appserver/Database.h"

namespace appserver {

struct MessageText {
  std::string severity;  // "C" "D" "E" "I" "Q" "W"
  std::string code;      // "000001"
  std::string text;      // Simplified Chinese; "%s" where the callers pass arguments
};
const std::vector<MessageText>& BuiltInMessages();

struct SystemValue {
  std::string name;  // "SYS001" ... "SYS060", "Kelt002"
  std::string value;
};
// Defaults for a new company; companyTitle becomes "Kelt002".
std::vector<SystemValue> DefaultSystemValues(const std::string& companyTitle);

// What CheckValue ('C'), QueryData ('Q') and the lookup window ('L') run for one table code
// and query code. The SQL reads its key values as ?1, ?2, ...; its columns come back in the
// order it lists them.
struct QueryDefinition {
  std::string table;  // "PURMA"
  std::string code;   // "01"
  char purpose = 'C';
  std::string sql;
  std::string captions;  // lookups: comma list of column titles
};
const std::vector<QueryDefinition>& BuiltInQueryDefinitions();

// Writes the catalogue and the query definitions (replacing rows with the same keys) and
// the default system values of the company (keeping values already set).
void InstallSystemData(Database& db, const std::string& company, const std::string& companyTitle);

}  // namespace appserver
