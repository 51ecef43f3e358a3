/*
 * Holds the database layout as data and turns it into SQL. BuildTables writes each table as short
 * column specs, which Column and Table expand into definitions; SchemaTables builds that list
 * once, and the lookups hand out references into it. CreateTableSql renders one definition, and
 * CreateSchema or CreateMissingTable runs the result against a database. Column sizes never reach
 * the SQL, so code that stores text has to check them itself against the definitions. The order of
 * the columns matters too, because callers also reach them by position.
 */
#include "services/appserver/Schema.h"

namespace appserver {

namespace {

// "NAME:10" is a text of 10 bytes, "NAME:r" a real number, "NAME:i" an integer.
ColumnDef Column(std::string_view text) {
  // A spec must hold a colon: without one, npos + 1 wraps to 0 and the whole text would be taken
  // as the kind. "TA002:20" gives a text column of size 20, and "MF003:i" gives an integer column
  // whose size stays 0.
  size_t colon = text.find(':');
  ColumnDef c;
  c.name = std::string(text.substr(0, colon));
  std::string_view kind = text.substr(colon + 1);
  if (kind == "r")
    c.type = ColumnType::Real;
  else if (kind == "i")
    c.type = ColumnType::Integer;
  else
    c.size = core::StrToInt(kind);
  return c;
}

// Builds one definition from its specs. The key names must be among the columns, since
// CreateTableSql marks columns NOT NULL by matching them against the key and lists the key names
// again in the PRIMARY KEY clause.
TableDef Table(std::string name, std::initializer_list<std::string_view> columns,
               std::vector<std::string> key, bool audited = true) {
  TableDef t;
  t.name = std::move(name);
  for (std::string_view column : columns) t.columns.push_back(Column(column));
  t.key = std::move(key);
  t.audited = audited;
  // Audit columns go in last, so a table's own columns keep the positions they have in its spec
  // list. InsertSGJob and AttachAdd rely on that when they take sizes from columns by index.
  if (audited)
    for (const ColumnDef& a : AuditColumns()) t.columns.push_back(a);
  return t;
}

// Adding a table here also makes it readable for stored query definitions, and, unless its name
// starts with "Kelt", for SQL sent by clients. Inserting or moving columns in SGJOBQUE or ATTACH
// shifts the sizes that the server functions check their values against.
std::vector<TableDef> BuildTables() {
  return {
      // Plan tables: planned items, their dated lines, each line's supplier splits.
      Table("MRPTA",
            {"TA001:10", "TA002:20", "TA003:1", "TA004:6", "TA005:r", "TA006:255", "TA007:2",
             "TA008:r", "TA009:4", "TA010:1", "TA011:10"},
            {"TA001", "TA002"}),
      Table("MRPTB",
            {"TB001:10", "TB002:20",  "TB003:8", "TB004:8",  "TB005:8",  "TB006:r", "TB007:r",
             "TB008:r",  "TB009:r",   "TB010:r", "TB011:r",  "TB012:r",  "TB013:r", "TB014:r",
             "TB015:r",  "TB016:r",   "TB017:r", "TB018:r",  "TB019:r",  "TB020:r", "TB021:10",
             "TB022:r",  "TB023:4",   "TB024:4", "TB025:10", "TB026:20", "TB027:4", "TB028:r",
             "TB029:1",  "TB030:255", "TB031:1", "TB032:10", "TB033:20"},
            {"TB001", "TB002", "TB003"}),
      Table("MRPXC",
            {"XC001:10", "XC002:20", "XC003:8", "XC004:10", "XC005:4", "XC006:r", "XC007:r",
             "XC008:1", "XC009:1", "XC010:r", "XC011:8", "XC012:4", "XC013:10", "XC014:255",
             "XC015:8", "XC016:10", "XC017:20"},
            {"XC001", "XC002", "XC003", "XC004"}),
      // Requisitions: a document with a status letter (TA006), a confirm date (TA007) and a
      // workflow state (TA008) on its head and a status letter on each line (TB006).
      Table("REQTA",
            {"TA001:4", "TA002:11", "TA003:8", "TA004:10", "TA005:60", "TA006:1", "TA007:8",
             "TA008:1"},
            {"TA001", "TA002"}),
      Table("REQTB", {"TB001:4", "TB002:11", "TB003:4", "TB004:20", "TB005:r", "TB006:1"},
            {"TB001", "TB002", "TB003"}),
      // MRP detail: the documents behind each plan column (kind "1" ... "D").
      Table("MRPTC",
            {"TC001:10", "TC002:20", "TC003:8", "TC004:1", "TC005:4", "TC006:20", "TC007:r",
             "TC008:60"},
            {"TC001", "TC002", "TC003", "TC004", "TC005", "TC006"}),
      // Masters.
      Table("INVMB",
            {"MB001:20", "MB002:60", "MB003:60", "MB004:4", "MB005:1", "MB006:4", "MB007:10",
             "MB008:10", "MB009:r", "MB010:r", "MB011:r", "MB012:10", "MB013:r", "MB014:2",
             "MB015:r", "MB016:4"},
            {"MB001"}),
      Table("INVMD", {"MD001:20", "MD002:4", "MD003:r", "MD004:r"}, {"MD001", "MD002"}),
      Table("KBMMK", {"MK001:20", "MK002:10", "MK003:r", "MK004:r", "MK005:r", "MK006:r"},
            {"MK001", "MK002"}),
      Table("PURMA",
            {"MA001:10", "MA002:10", "MA003:60", "MA004:4", "MA005:1", "MA006:r", "MA007:20",
             "MA008:20", "MA009:20", "MA010:120", "MA011:20", "MA012:10", "MA013:2", "MA014:20",
             "MA015:r", "MA016:2", "MA017:1", "MA018:60"},
            {"MA001"}),
      Table("PURMB",
            {"MB001:10", "MB002:20", "MB003:4", "MB004:4", "MB005:r", "MB006:1", "MB007:8",
             "MB008:8", "MB009:r"},
            {"MB001", "MB002", "MB003", "MB004", "MB007", "MB009"}),
      Table("PURTH",
            {"TH001:20", "TH002:4", "TH003:8", "TH004:20", "TH005:10", "TH006:4", "TH007:4",
             "TH008:r", "TH009:r"},
            {"TH001", "TH002"}),
      Table("BOMMH", {"MH001:20", "MH002:10", "MH003:20", "MH004:8", "MH005:8", "MH006:10"},
            {"MH001", "MH002", "MH003"}),
      Table("CMSMB", {"MB001:6", "MB002:10"}, {"MB001"}),
      Table("CMSMC", {"MC001:10", "MC002:10", "MC003:6"}, {"MC001"}),
      Table("CMSMF", {"MF001:4", "MF002:20", "MF003:i", "MF004:i", "MF005:i", "MF006:i", "MF007:r"},
            {"MF001"}),
      Table("CMSMK", {"MK001:10", "MK002:10", "MK003:10", "MK004:1", "MK005:1", "MK006:1"},
            {"MK001"}),
      Table("CMSMQ", {"MQ001:4", "MQ002:10", "MQ003:1"}, {"MQ001"}),
      // Factory calendar: one row per factory and day, MY003 "Y" on working days.
      Table("CMSMY", {"MY001:6", "MY002:8", "MY003:1"}, {"MY001", "MY002"}),
      // Programs, workflow rules, the fields a workflow job sends, workflow jobs.
      Table("ADMMB",
            {"MB001:20", "MB002:60", "MB003:60", "MB004:60", "MB005:60", "MB006:20", "MB007:20",
             "MB008:40"},
            {"MB001"}),
      Table("ADMMQ",
            {"MQ001:20", "MQ002:4", "MQ003:1", "MQ004:20", "MQ005:1", "MQ006:1", "MQ007:1",
             "MQ008:1"},
            {"MQ001", "MQ002"}),
      Table("ADMMR",
            {"MR001:20", "MR002:4", "MR003:10", "MR004:10", "MR005:10", "MR006:20", "MR007:10",
             "MR008:10", "MR009:2", "MR010:20", "MR011:4"},
            {"MR001", "MR002", "MR011"}),
      Table("ADMMS", {"MS001:20", "MS002:4", "MS003:4", "MS004:10", "MS005:20", "MS006:60"},
            {"MS001", "MS002", "MS003"}),
      Table("SGJOBQUE",
            {"JQ001:i", "JQ002:10", "JQ003:20", "JQ004:200", "JQ005:20", "JQ006:1", "JQ007:10",
             "JQ008:14", "JQ009:i", "JQ010:400", "JQ011:2", "JQ012:10", "JQ013:255", "JQ014:2000"},
            {"JQ001"}),
      Table("ATTACH", {"CompanyID:10", "Parent:20", "KeyValues:200", "FileName:255", "Remark:255"},
            {"CompanyID", "Parent", "KeyValues", "FileName"}),
      // The server's own tables: users, companies, users of a company, groups, rights,
      // messages, system values, query definitions, phrases.
      Table("KeltMA", {"MA001:10", "MA002:20", "MA003:10", "MA004:200"}, {"MA001"}, false),
      Table("KeltMB", {"MB001:10", "MB002:60", "MB003:20"}, {"MB001"}, false),
      Table("KeltMC", {"MC001:10", "MC002:10"}, {"MC001", "MC002"}, false),
      Table("KeltMG", {"MG001:10", "MG002:20", "MG003:200"}, {"MG001"}, false),
      Table("KeltMR", {"MR001:10", "MR002:20", "MR003:100"}, {"MR001", "MR002"}, false),
      Table("KeltMM", {"MM001:1", "MM002:6", "MM003:255"}, {"MM001", "MM002"}, false),
      Table("KeltMS", {"MS001:10", "MS002:20", "MS003:100"}, {"MS001", "MS002"}, false),
      Table("KeltQD", {"QD001:20", "QD002:4", "QD003:1", "QD004:2000", "QD005:255", "QD006:200"},
            {"QD001", "QD002", "QD003"}, false),
      Table("KeltMP", {"MP001:10", "MP002:i", "MP003:255"}, {"MP001", "MP002"}, false),
      // Pager messages: number, from, to, company, program, document keys, text, time.
      Table("KeltPG",
            {"PG001:i", "PG002:10", "PG003:10", "PG004:10", "PG005:20", "PG006:400", "PG007:2000",
             "PG008:14"},
            {"PG001"}, false),
      // Number counters: what is counted (a table, or a table's number field under the values
      // of the key fields before it and a prefix), the last number handed out.
      Table("KeltCN", {"CN001:20", "CN002:255", "CN003:i"}, {"CN001", "CN002"}, false),
  };
}

// For CMSMB this gives MB001 TEXT NOT NULL, MB002 TEXT, the seven audit columns and then PRIMARY
// KEY (MB001). Each column can end in a comma because the key clause follows it in every case.
std::string CreateTableSql(const TableDef& t) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + t.name + " (";
  for (const ColumnDef& c : t.columns) {
    bool inKey = false;
    for (const std::string& k : t.key) inKey = inKey || core::SameText(k, c.name);
    sql += c.name + " " + ColumnSqlType(c.type);
    // Spelled out for each key column, so that a row with a missing key part is refused.
    if (inKey) sql += " NOT NULL";
    sql += ", ";
  }
  sql += "PRIMARY KEY (";
  // The order of the key is kept, because the index behind it serves searches by its leading
  // columns.
  for (size_t i = 0; i < t.key.size(); ++i) sql += (i ? ", " : "") + t.key[i];
  return sql + "))";
}

}  // namespace

// Text leaves the switch for the shared return. There is no default case, so a compiler can warn
// when a new column type is not handled here.
const char* ColumnSqlType(ColumnType type) {
  switch (type) {
    case ColumnType::Real: return "DOUBLE PRECISION";
    case ColumnType::Integer: return "INTEGER";
    case ColumnType::Text: break;
  }
  return "TEXT";
}

// The pointer leads into this table's own column list, so it holds only while the definition lives
// and its columns are not changed. Callers that build SQL from a name they were given should take
// the name from the result, as QueryMaxSeq does.
const ColumnDef* TableDef::Find(std::string_view column) const {
  for (const ColumnDef& c : columns)
    if (core::SameText(c.name, column)) return &c;
  return nullptr;
}

const std::vector<ColumnDef>& AuditColumns() {
  // Built on first use, so it is ready whenever BuildTables asks for it, whatever the order of
  // static initialisation. FLAG counts the changes of a row: StatusTxn compares it with the value
  // the client read and then raises it by one.
  static const std::vector<ColumnDef> columns = {
      {"COMPANY", ColumnType::Text, 10},   {"CREATOR", ColumnType::Text, 10},
      {"USR_GROUP", ColumnType::Text, 10}, {"CREATE_DATE", ColumnType::Text, 8},
      {"MODIFIER", ColumnType::Text, 10},  {"MODI_DATE", ColumnType::Text, 8},
      {"FLAG", ColumnType::Integer, 0},
  };
  return columns;
}

bool IsAuditColumn(std::string_view name) {
  for (const ColumnDef& c : AuditColumns())
    if (core::SameText(c.name, name)) return true;
  return false;
}

const std::vector<TableDef>& SchemaTables() {
  // Built once, on the first call, and never changed afterwards. References and pointers into the
  // list therefore stay valid until the program ends.
  static const std::vector<TableDef> tables = BuildTables();
  return tables;
}

// For names that may be unknown, such as those from clients or program definitions: the caller has
// to test for null. SchemaTable suits names that the code itself supplies.
const TableDef* FindSchemaTable(std::string_view name) {
  for (const TableDef& t : SchemaTables())
    if (core::SameText(t.name, name)) return &t;
  return nullptr;
}

const TableDef& SchemaTable(std::string_view name) {
  const TableDef* t = FindSchemaTable(name);
  // Raised before any SQL is built, so CreateMissingTable never runs a statement for an unknown
  // name.
  if (!t) throw DbError(DbErrorKind::Other, "No table " + std::string(name) + " in the schema");
  return *t;
}

void CreateMissingTable(Database& db, std::string_view name) {
  // Creates the table alone, without the indexes that CreateSchema adds. IF NOT EXISTS makes a
  // repeated call harmless.
  db.ExecuteScript(CreateTableSql(SchemaTable(name)));
}

void CreateSchema(Database& db) {
  std::string script;
  // All tables come before the indexes, since an index can only be created on a table that exists.
  // A table that is already there keeps its columns, even where its definition here has changed.
  for (const TableDef& t : SchemaTables()) script += CreateTableSql(t) + ";\n";
  // Lines and splits are read by their item, so they are indexed by it (the primary keys
  // already start with the item's keys).
  script += "CREATE INDEX IF NOT EXISTS PURMB_ITEM ON PURMB (MB002, MB001);\n";
  // The primary key of PURTH is TH001 and TH002, so it is no help in a search by TH004.
  script += "CREATE INDEX IF NOT EXISTS PURTH_ITEM ON PURTH (TH004, TH005);\n";
  // Serves the search by company, program and document keys with which InsertSGJob looks for a job
  // still in state "S".
  script += "CREATE INDEX IF NOT EXISTS SGJOBQUE_DOC ON SGJOBQUE (JQ002, JQ003, JQ004);\n";
  db.ExecuteScript(script);
}

}  // namespace appserver
