#pragma once
// What a provider serves: a tree of datasets, each over one table with fields taken from
// that table or from joined master tables, nested datasets linked to their master's key.
// The provider runtime (Provider.h) and the resolver (Resolver.h) work from this alone.
#include <memory>
#include <string>
#include <vector>

#include "services/appserver/Database.h"
#include "services/appserver/Schema.h"

namespace appserver {

struct FieldDef {
  std::string name;        // as the client sees it
  std::string type;        // packet type: "string", "r8", "i4" or "nested"
  int width = 0;           // strings: CP936 bytes
  int flags = 0;           // midas::FieldFlags
  std::string expression;  // SQL that reads it (qualified); empty for a nested field
  bool stored = false;     // a column of the dataset's own table, written back on apply
  int nested = -1;         // index into DatasetDef::children for a nested field
};

struct DatasetDef {
  std::string table;                    // its own table, also the alias in SELECTs
  std::vector<FieldDef> fields;         // in packet order
  std::vector<std::string> key;         // key fields (stored)
  std::string joins;                    // " LEFT JOIN ..." clauses for the lookup fields
  std::vector<std::string> readTables;  // every table its SELECT reads
  std::vector<std::string> link;  // fields equal to the master's key, in the master's key order
  std::string order;              // ORDER BY of nested rows
  std::vector<std::shared_ptr<DatasetDef>> children;

  int FieldIndex(std::string_view name) const;  // -1 when absent
  const FieldDef* Field(std::string_view name) const;
};

struct ProviderDef {
  std::string name;  // "pvdMain"
  std::shared_ptr<DatasetDef> top;

  // Every table the provider's SELECTs may read (what outside conditions may touch).
  ReadGuard Guard() const;
};

// A program the server knows: its providers and the server data it hands out.
struct ProgramDef {
  std::string id;  // "ORMANDX06"
  std::vector<ProviderDef> providers;
  std::vector<std::pair<std::string, std::string>> serverData;  // M11_TABLE=... in order
  int maxRecord = 20;
};

// The programs this server serves; nullptr for an unknown program code.
const ProgramDef* FindProgram(std::string_view programId);

}  // namespace appserver
