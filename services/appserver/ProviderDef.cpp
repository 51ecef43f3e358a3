/*
 * Builds the fixed catalogue of programs, each with an id, one provider holding a tree of dataset
 * definitions, and name/value pairs of server data. A chained builder fills a definition from
 * schema columns, joined lookups and child datasets, and the provider's read side turns it into
 * SELECT lists, joins and link conditions. Field order matters, because it is the order of the
 * packet's fields as well. The catalogue is made on the first program lookup and then shared
 * read-only.
 */
#include "services/appserver/ProviderDef.h"

#include "platform/midas/AppServer.h"

namespace appserver {

namespace {

// Builds one dataset's field list from its table and the lookups joined to it.
class DatasetBuilder {
 public:
  explicit DatasetBuilder(std::string table) : table_(SchemaTable(table)) {
    def_ = std::make_shared<DatasetDef>();
    def_->table = table_.name;
    def_->readTables.push_back(table_.name);
  }

  // Fields of the table itself, in the order given.
  DatasetBuilder& Own(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const ColumnDef* column = table_.Find(name);
      // An unknown column raises while the catalogue is being built, so it surfaces at the first
      // FindProgram call; the next call tries the build again.
      if (!column) throw DbError(DbErrorKind::Other, std::string("No column ") + name);
      FieldDef f;
      f.name = column->name;
      // Qualified because joined tables may have columns of the same name. The spelling also
      // equals the key terms of the query's order, such as MRPTA.TA001, so the provider takes
      // their last values from the row instead of running an extra lookup.
      f.expression = table_.name + "." + column->name;
      f.stored = true;
      switch (column->type) {
        case ColumnType::Text:
          f.type = "string";
          f.width = column->size;
          break;
        case ColumnType::Real: f.type = "r8"; break;
        case ColumnType::Integer: f.type = "i4"; break;
      }
      def_->fields.push_back(std::move(f));
    }
    return *this;
  }
  DatasetBuilder& Audit(bool databaseOrder) {
    if (databaseOrder) {
      // Both branches go through Own, so the table must have each audit column; the flag changes
      // only the field order.
      for (const ColumnDef& a : AuditColumns()) Own({a.name.c_str()});
    } else {
      Own({"FLAG", "MODI_DATE", "MODIFIER", "CREATE_DATE", "USR_GROUP", "CREATOR", "COMPANY"});
    }
    return *this;
  }
  // A name read from a joined master table.
  DatasetBuilder& Lookup(const char* name, const char* expression, int width) {
    FieldDef f;
    f.name = name;
    f.type = "string";
    f.width = width;
    // The expression names an alias that a Join call supplies. That call may come later in the
    // chain, as the SQL is put together only after the build.
    f.expression = expression;
    def_->fields.push_back(std::move(f));
    return *this;
  }
  DatasetBuilder& Join(const std::string& table, const std::string& alias,
                       const std::string& condition) {
    // A left join keeps the row when the master has no match, and the looked-up name is then Null.
    // The alias lets one table be joined twice, as PURMA1 and PURMA2 are for the splits.
    def_->joins += " LEFT JOIN " + table + " AS " + alias + " ON " + condition;
    def_->readTables.push_back(table);
    return *this;
  }
  DatasetBuilder& Nested(const char* name, std::shared_ptr<DatasetDef> child) {
    FieldDef f;
    f.name = name;
    f.type = "nested";
    // The index is taken before the child is pushed, so the first child gets 0; fields and
    // children must grow together.
    f.nested = static_cast<int>(def_->children.size());
    def_->fields.push_back(std::move(f));
    def_->children.push_back(std::move(child));
    return *this;
  }
  DatasetBuilder& Key(std::vector<std::string> key) {
    // Flags only fields already added, so Key has to follow them in the chain.
    for (FieldDef& f : def_->fields)
      for (const std::string& k : key)
        if (core::SameText(f.name, k)) f.flags |= midas::kFieldKey;
    def_->key = std::move(key);
    return *this;
  }
  DatasetBuilder& Link(std::vector<std::string> link, std::string order) {
    // Link fields pair by position with the first key fields of the master dataset: TB001, TB002
    // with TA001, TA002.
    def_->link = std::move(link);
    def_->order = std::move(order);
    return *this;
  }
  std::shared_ptr<DatasetDef> Build() { return def_; }

 private:
  const TableDef& table_;
  std::shared_ptr<DatasetDef> def_;
};

// These rows link by three fields while their lines link by two, so the provider reads them per
// item on XC001 and XC002, then matches XC003 to TB003. Ordering by XC003 first, as the lines are
// by TB003, lets that matching run in one walk.
std::shared_ptr<DatasetDef> PlanSplits() {
  return DatasetBuilder("MRPXC")
      .Own({"XC002", "XC004"})
      .Lookup("XC004C", "PURMA1.MA002", 10)
      .Own({"XC011", "XC015", "XC006", "XC013"})
      .Lookup("XC013C", "CMSMC1.MC002", 10)
      .Own({"XC012", "XC007", "XC010", "XC005", "XC008", "XC009", "XC016"})
      .Lookup("XC016C", "PURMA2.MA002", 10)
      .Own({"XC017", "XC014", "XC003", "XC001"})
      .Audit(true)
      .Join("PURMA", "PURMA1", "PURMA1.MA001 = MRPXC.XC004")
      .Join("CMSMC", "CMSMC1", "CMSMC1.MC001 = MRPXC.XC013")
      .Join("PURMA", "PURMA2", "PURMA2.MA001 = MRPXC.XC016")
      .Key({"XC001", "XC002", "XC003", "XC004"})
      .Link({"XC001", "XC002", "XC003"}, "MRPXC.XC003, MRPXC.XC004")
      .Build();
}

std::shared_ptr<DatasetDef> PlanLines(bool withSplits) {
  DatasetBuilder lines("MRPTB");
  lines.Own({"TB003", "TB021"})
      .Lookup("TB021C", "CMSMC1.MC002", 10)
      .Own({"TB022", "TB023", "TB025", "TB026", "TB027", "TB028", "TB031", "TB020", "TB004",
            "TB005", "TB029", "TB032"})
      .Lookup("TB032C", "PURMA1.MA002", 10)
      .Own({"TB033", "TB030", "TB006", "TB007", "TB008", "TB009", "TB010", "TB011", "TB012",
            "TB013", "TB014", "TB015", "TB016", "TB017", "TB018", "TB019"})
      .Audit(true)
      .Own({"TB001", "TB002"})
      .Lookup("TB024C1", "CMSMQ1.MQ003", 1)
      .Own({"TB024"})
      .Lookup("TB024C", "CMSMQ1.MQ002", 10);
  // Added after the other fields, so their positions are the same with and without splits.
  if (withSplits) lines.Nested("qryFoot", PlanSplits());
  return lines.Join("CMSMC", "CMSMC1", "CMSMC1.MC001 = MRPTB.TB021")
      .Join("PURMA", "PURMA1", "PURMA1.MA001 = MRPTB.TB032")
      .Join("CMSMQ", "CMSMQ1", "CMSMQ1.MQ001 = MRPTB.TB024")
      .Key({"TB001", "TB002", "TB003"})
      .Link({"TB001", "TB002"}, "MRPTB.TB003")
      .Build();
}

// The nested field takes a packet place but no SELECT column: counting from 0, qryBody is field
// 13, and FLAG after it is field 14 but column 13.
std::shared_ptr<DatasetDef> PlanItems(bool withSplits) {
  return DatasetBuilder("MRPTA")
      .Own({"TA001", "TA002"})
      .Lookup("TA002C2", "INVMB1.MB004", 4)
      .Lookup("TA002C", "INVMB1.MB002", 60)
      .Lookup("TA002C1", "INVMB1.MB003", 60)
      .Own({"TA006", "TA004"})
      .Lookup("TA004C", "CMSMB1.MB002", 10)
      .Own({"TA003", "TA011"})
      .Lookup("TA011C", "CMSMK1.MK002", 10)
      .Own({"TA008", "TA005"})
      .Nested("qryBody", PlanLines(withSplits))
      .Audit(false)
      .Own({"TA007", "TA009", "TA010"})
      .Join("INVMB", "INVMB1", "INVMB1.MB001 = MRPTA.TA002")
      .Join("CMSMB", "CMSMB1", "CMSMB1.MB001 = MRPTA.TA004")
      .Join("CMSMK", "CMSMK1", "CMSMK1.MK001 = MRPTA.TA011")
      .Key({"TA001", "TA002"})
      .Build();
}

ProgramDef PlanProgram(std::string id, bool withSplits) {
  ProgramDef p;
  p.id = std::move(id);
  p.providers.push_back({"pvdMain", PlanItems(withSplits)});
  // These texts repeat the table names and keys given to the builders and must be changed together
  // with them.
  p.serverData = {{"M11_TABLE", "MRPTA"},
                  {"M11_KEY", "TA001,TA002"},
                  {"D11_TABLE", "MRPTB"},
                  {"D11_KEY", "TB001,TB002,TB003"}};
  if (withSplits) p.serverData.push_back({"F11_KEY", "XC001,XC002,XC003,XC004"});
  return p;
}

// The supplier master that the plan's link rules open: one table without lines.
ProgramDef SupplierProgram() {
  ProgramDef p;
  p.id = "PURI01";
  p.providers.push_back({"pvdMain", DatasetBuilder("PURMA")
                                        .Own({"MA001", "MA002", "MA003", "MA004", "MA005", "MA006",
                                              "MA007", "MA008", "MA009", "MA010", "MA011", "MA012",
                                              "MA013", "MA014", "MA015", "MA016", "MA017", "MA018"})
                                        .Audit(true)
                                        .Key({"MA001"})
                                        .Build()});
  p.serverData = {{"M11_TABLE", "PURMA"}, {"M11_KEY", "MA001"}};
  return p;
}

const std::vector<ProgramDef>& Programs() {
  // Built once and never changed afterwards, so pointers and references into it, such as the
  // definition a Provider keeps, stay valid.
  static const std::vector<ProgramDef> programs = {
      PlanProgram("ORMANDX06", true), PlanProgram("ORMAND06", false), SupplierProgram()};
  return programs;
}

// Takes in the nested levels too, so a plan's guard also lists MRPTB and its lookups, and MRPXC
// only when splits are included.
void CollectTables(const DatasetDef& d, ReadGuard& guard) {
  for (const std::string& t : d.readTables) guard.tables.insert(t);
  for (const auto& c : d.children) CollectTables(*c, guard);
}

}  // namespace

// Ignores case and returns -1 for an unknown name, which callers must test before using it as an
// index.
int DatasetDef::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (core::SameText(fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

const FieldDef* DatasetDef::Field(std::string_view name) const {
  int i = FieldIndex(name);
  return i < 0 ? nullptr : &fields[static_cast<size_t>(i)];
}

ReadGuard ProviderDef::Guard() const {
  ReadGuard guard;
  CollectTables(*top, guard);
  return guard;
}

// Null for an unknown id; case does not matter, so ormand06 finds ORMAND06.
const ProgramDef* FindProgram(std::string_view programId) {
  for (const ProgramDef& p : Programs())
    if (core::SameText(p.id, programId)) return &p;
  return nullptr;
}

}  // namespace appserver
