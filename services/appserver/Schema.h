#pragma once
// The tables of a company database: the suite's master tables, the plan tables, and the
// server's own tables (users, companies, rights, messages, system values, query
// definitions, phrases, calendars). Text sizes are CP936 bytes, as the clients count them.
#include <string>
#include <string_view>
#include <vector>

#include "services/appserver/Database.h"

namespace appserver {

enum class ColumnType { Text, Real, Integer };

struct ColumnDef {
  std::string name;
  ColumnType type = ColumnType::Text;
  int size = 0;  // text columns: the largest value in CP936 bytes
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
  std::vector<std::string> key;  // the primary key, in order
  bool audited = true;           // carries the seven audit columns after its own

  const ColumnDef* Find(std::string_view column) const;
};

// The audit columns every business table carries, in table order.
// The column type as both database engines spell it.
const char* ColumnSqlType(ColumnType type);
const std::vector<ColumnDef>& AuditColumns();
bool IsAuditColumn(std::string_view name);

const std::vector<TableDef>& SchemaTables();
// Raises DbError when the schema has no such table.
const TableDef& SchemaTable(std::string_view name);
const TableDef* FindSchemaTable(std::string_view name);

// Creates the schema's table of that name unless it exists.
void CreateMissingTable(Database& db, std::string_view name);
// Creates every missing table and index; existing tables are left as they are.
void CreateSchema(Database& db);

}  // namespace appserver
