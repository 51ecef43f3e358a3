#include "services/appserver/DemoData.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/HarrowIni.h"
#include "platform/core/DateTime.h"
#include "platform/midas/SocketProtocol.h"
#include "services/appserver/Passwords.h"
#include "services/appserver/Schema.h"
#include "services/appserver/ServerFunctions.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/appserver/SystemData.h"

namespace appserver {

namespace {

namespace fs = std::filesystem;
using core::Variant;
using Values = std::vector<Variant>;

// A small generator of its own, so that a seed gives the same data on every system.
class DemoRandom {
 public:
  explicit DemoRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
  }

 private:
  uint64_t state_;
};

std::string Numbered(const std::string& prefix, int number, size_t digits) {
  std::string text = std::to_string(number);
  return prefix + std::string(digits > text.size() ? digits - text.size() : 0, '0') + text;
}

core::TDateTime ParseDemoDate(const std::string& text) {
  core::TDateTime date;
  if (text.size() != 8 || !core::TryEncodeDate(core::StrToIntDef(text.substr(0, 4), 0),
                                               core::StrToIntDef(text.substr(4, 2), 0),
                                               core::StrToIntDef(text.substr(6, 2), 0), date))
    throw core::EConvertError("The start date " + text + " is not a date (YYYYMMDD)");
  return date;
}

std::string DateText(core::TDateTime date) { return core::FormatDateTime("yyyymmdd", date); }
std::string AddDays(const std::string& date, int days) {
  return DateText(core::TDateTime(ParseDemoDate(date).value + days));
}

}  // namespace

std::string CalendarUntil(const DemoOptions& options) {
  if (!options.calendarUntil.empty()) return options.calendarUntil;
  return std::to_string(core::DecodeDate(core::Date()).year + 2) + "1231";
}

namespace {

// Inserts rows into one table, its columns in schema order; audited tables get the demo's
// audit values appended.
class Inserter {
 public:
  Inserter(Database& db, const std::string& company, const std::string& created)
      : db_(db), company_(company), created_(created) {}

  void Insert(const std::string& table, Values values) {
    const TableDef& def = SchemaTable(table);
    if (def.audited) {
      for (const Variant& v : Values{company_, "ADMIN", "ADM", created_, "", "", 1})
        values.push_back(v);
    }
    if (values.size() != def.columns.size())
      throw DbError(DbErrorKind::Other,
                    "Demo row for " + table + " has " + std::to_string(values.size()) + " values");
    std::string sql = "INSERT INTO " + def.name + " VALUES (";
    for (size_t i = 0; i < def.columns.size(); ++i)
      sql += (i ? ", ?" : "?") + std::to_string(i + 1);
    db_.Execute(sql + ")", values);
  }

 private:
  Database& db_;
  std::string company_, created_;
};

struct Supplier {
  std::string code, name, currency, taxType;
};

struct Item {
  std::string code, name, description, purchaseUnit, warehouse, factory, purchaser, mainSupplier;
  std::vector<std::string> otherSuppliers;
  double fixedLead = 0, variableLead = 0, batch = 0, safety = 0, stock = 0, deliveryLead = 0;
  std::string maker, model;  // approved manufacturer model, when the item has one
};

// Price lists break again for orders of this many units or more.
constexpr double kLargeOrder = 5000;

class DemoBuilder {
 public:
  DemoBuilder(Database& db, const DemoOptions& options)
      : db_(db),
        options_(options),
        random_(options.seed),
        insert_(db, options.company, AddDays(options.startDate, -7)),
        functions_(db, {options.company, options.database, "ADMIN"}) {}

  void Build() {
    CreateSchema(db_);
    Transaction tx(db_);
    InstallSystemData(db_, options_.company, "演示电子有限公司");
    Company();
    Masters();
    Suppliers();
    Items();
    Calendar();
    Plan();
    tx.Commit();
  }

 private:
  void Company() {
    insert_.Insert("KeltMB", {options_.company, "演示电子有限公司", options_.database});
    struct User {
      const char *id, *name, *group;
    };
    for (User u : {User{"admin", "管理员", "ADM"}, User{"planner", "计划员", "PLN"},
                   User{"buyer", "采购员", "PUR"}, User{"viewer", "查询员", "VIEW"},
                   User{"guest", "访客", "GUEST"}, User{"trainee", "实习生", "GUEST"}}) {
      insert_.Insert("KeltMA", {u.id, u.name, u.group, ""});
      insert_.Insert("KeltMC", {u.id, options_.company});
      int order = 0;
      for (const char* phrase : {"请供应商尽快交货", "急料, 优先采购", "按计划数量分批交货",
                                 "请确认交期后回复", "样品确认后再下单"})
        insert_.Insert("KeltMP", {u.id, ++order, phrase});
    }
    insert_.Insert("KeltMG", {"ADM", "管理组", "ADM,PLN,PUR"});
    insert_.Insert("KeltMG", {"PLN", "计划组", "PLN,PUR"});
    insert_.Insert("KeltMG", {"PUR", "采购组", "PUR"});
    insert_.Insert("KeltMG", {"VIEW", "查询组", "VIEW"});
    insert_.Insert("KeltMG", {"GUEST", "访客组", "GUEST"});
    // Rights by group: everything; planning (edit, delete, confirm, print, add); purchasing
    // (edit, confirm, print); querying and printing only. Guests have none; the trainee has
    // an empty rights string of their own.
    const char* programs[] = {"ORMANDX06", "ORMAND06"};
    for (const char* program : programs) {
      insert_.Insert("KeltMR", {"ADM", program, "X,Y,N,NYYYYYYYYYYY,YYYYYYY,YYYYYYY"});
      insert_.Insert("KeltMR", {"PLN", program, "X,Y,N,NYYYYYYRYNNY,NNNNNNN,NNNNNNN"});
      insert_.Insert("KeltMR", {"PUR", program, "X,Y,N,NYNYYYYYNNNN,NNNNNNN,NNNNNNN"});
      insert_.Insert("KeltMR", {"VIEW", program, "X,N,N,NNNNNYNNNNNN,NNNNNNN,NNNNNNN"});
      insert_.Insert("KeltMR", {"trainee", program, ""});
    }
    // The print programs and the masters the link rules open: querying and printing.
    for (const char* program : {"ORMANDX06R", "ORMAND06R", "INVI02", "PURI01"})
      for (const char* group : {"ADM", "PLN", "PUR", "VIEW"})
        insert_.Insert("KeltMR", {group, program, "X,N,N,NNNNNYNNNNNN,NNNNNNN,NNNNNNN"});
    Programs();
    insert_.Insert("ADMMQ", {"ORMANDX06", "****", "N", "FLOW01", "N", "N", "N", "N"});
  }

  // The plan programs with their print programs, the programs their link rules open, and
  // the link rules: the item column opens the item master, the supplier column the supplier
  // master, each on the code of the current row. Link rules name no document kind, so they
  // never join a workflow rule.
  void Programs() {
    struct Program {
      const char *id, *title, *print;
    };
    for (Program p :
         {Program{"ORMANDX06", "MRP计划维护", "ORMANDX06R"},
          Program{"ORMAND06", "MRP计划维护(单供应商)", "ORMAND06R"},
          Program{"ORMANDX06R", "MRP计划表打印", ""},
          Program{"ORMAND06R", "MRP计划表打印(单供应商)", ""},
          Program{"INVI02", "品号信息维护", ""}, Program{"PURI01", "供应商信息维护", ""}})
      insert_.Insert("ADMMB", {p.id, p.title, p.print, "", "", "", "", ""});
    for (const char* program : {"ORMANDX06", "ORMAND06"}) {
      insert_.Insert(
          "ADMMR", {program, "", "", "TA002", "TA002", "INVI02", "MB001", "MB001", "", "", "0001"});
      insert_.Insert(
          "ADMMR", {program, "", "", "TB025", "TB025", "PURI01", "MA001", "MA001", "", "", "0002"});
    }
  }

  void Masters() {
    insert_.Insert("CMSMB", {"F01", "第一工厂"});
    insert_.Insert("CMSMB", {"F02", "第二工厂"});
    insert_.Insert("CMSMC", {"W01", "原料仓", "F01"});
    insert_.Insert("CMSMC", {"W02", "电子料仓", "F01"});
    insert_.Insert("CMSMC", {"W03", "五金仓", "F01"});
    insert_.Insert("CMSMC", {"W11", "二厂原料", "F02"});
    insert_.Insert("CMSMC", {"W12", "二厂五金", "F02"});
    insert_.Insert("CMSMF", {"RMB", "人民币", 4, 2, 4, 2, 1.0});
    insert_.Insert("CMSMF", {"USD", "美元", 4, 2, 4, 2, 7.1});
    insert_.Insert("CMSMF", {"JPY", "日元", 2, 0, 2, 0, 0.05});
    const char* purchasers[][2] = {
        {"P001", "张伟"}, {"P002", "王芳"}, {"P003", "李娜"}, {"P004", "刘洋"}, {"P005", "陈静"}};
    for (auto& p : purchasers) insert_.Insert("CMSMK", {p[0], p[1], "采购部", "4", "", ""});
    const char* planners[][2] = {{"M001", "赵磊"}, {"M002", "孙丽"}, {"M003", "周强"}};
    for (auto& p : planners) insert_.Insert("CMSMK", {p[0], p[1], "生管部", "1", "", ""});
    insert_.Insert("CMSMQ", {"5101", "厂内工单", "1"});
    insert_.Insert("CMSMQ", {"5102", "托外工单", "2"});
  }

  void Suppliers() {
    const std::vector<std::string> places = {"华东", "华南", "华北", "东莞",
                                             "苏州", "宁波", "深圳", "天津"};
    const std::vector<std::string> trades = {"电子", "五金", "塑胶", "线材",
                                             "精密", "科技", "实业"};
    for (int i = 1; i <= 40; ++i) {
      Supplier s;
      s.code = Numbered("S", i, 3);
      s.name = random_.Pick(places) + random_.Pick(trades);
      s.currency = i % 8 == 0 ? "USD" : (i % 13 == 0 ? "JPY" : "RMB");
      char taxType = s.currency == "RMB" ? (random_.Chance(70) ? '1' : '2') : '3';
      s.taxType = std::string(1, taxType);
      insert_.Insert("PURMA",
                     {s.code, s.name, s.name + "有限公司", s.currency, s.taxType,
                      s.currency == "RMB" ? 13.0 : 0.0, "联系人" + std::to_string(i),
                      "0512-6" + Numbered("", i, 6), "", "工业园区" + std::to_string(i) + "号",
                      "月结30天", Numbered("P", 1 + i % 5, 3), "21", "出厂价", 7.0, "A", "Y", ""});
      suppliers_.push_back(s);
    }
    // An agent trading in a currency the currency master does not hold; no item names it.
    insert_.Insert("PURMA", {"S099", "香港代理", "香港代理有限公司", "HKD", "3", 0.0, "联系人99",
                             "0512-6000099", "", "工业园区99号", "月结30天", "P001", "21", "出厂价",
                             7.0, "A", "Y", ""});
  }

  void Items() {
    const std::vector<std::string> kinds = {"电阻",   "电容", "二极管", "三极管", "集成电路",
                                            "连接器", "螺丝", "垫片",   "外壳",   "线材",
                                            "开关",   "电感", "晶振",   "保险丝", "继电器"};
    const std::vector<std::string> descriptions = {
        "0603",  "0805",   "1206",      "SOT-23",     "DIP-8",       "M3x8",
        "M4x10", "10K 1%", "100nF 50V", "2.54mm 10P", "UL1007 24AWG"};
    const std::vector<double> batches = {0, 0, 100, 500, 1000};
    const std::vector<double> safeties = {0, 50, 100, 200, 500};
    for (int i = 1; i <= options_.items; ++i) {
      Item item;
      item.code = Numbered("MAT", i, 5);
      item.name = random_.Pick(kinds) + " " + std::to_string(random_.Between(1, 999));
      item.description = random_.Pick(descriptions);
      item.factory = random_.Chance(70) ? "F01" : "F02";
      item.warehouse = item.factory == "F01"
                           ? random_.Pick(std::vector<std::string>{"W01", "W02", "W03"})
                           : random_.Pick(std::vector<std::string>{"W11", "W12"});
      item.purchaseUnit = random_.Chance(20) ? "BOX" : "PCS";
      item.purchaser = Numbered("P", random_.Between(1, 5), 3);
      item.fixedLead = random_.Between(2, 10);
      item.variableLead = random_.Between(0, 3);
      item.batch = random_.Pick(batches);
      item.safety = random_.Pick(safeties);
      item.stock = random_.Between(0, 20) * 50;
      item.deliveryLead = random_.Between(0, 3);
      const Supplier& main = random_.Pick(suppliers_);
      item.mainSupplier = main.code;
      for (int k = 0, n = random_.Between(0, 2); k < n; ++k) {
        const Supplier& other = random_.Pick(suppliers_);
        if (other.code != item.mainSupplier &&
            std::find(item.otherSuppliers.begin(), item.otherSuppliers.end(), other.code) ==
                item.otherSuppliers.end())
          item.otherSuppliers.push_back(other.code);
      }
      if (random_.Chance(30)) {
        item.maker = random_.Pick(suppliers_).code;
        item.model = "MDL-" + std::to_string(random_.Between(1000, 9999));
      }
      WriteItem(item);
      items_.push_back(std::move(item));
    }
  }

  const Supplier& SupplierOf(const std::string& code) const {
    for (const Supplier& s : suppliers_)
      if (s.code == code) return s;
    return suppliers_.front();
  }

  void WriteItem(const Item& item) {
    insert_.Insert("INVMB", {item.code, item.name, item.description, "PCS", "P", item.purchaseUnit,
                             item.warehouse, item.mainSupplier, item.fixedLead, item.variableLead,
                             item.batch, item.purchaser, item.safety,
                             Numbered("", random_.Between(0, 5), 2), item.deliveryLead, "0001"});
    if (item.purchaseUnit == "BOX") insert_.Insert("INVMD", {item.code, "BOX", 100.0, 1.0});
    std::vector<std::string> all = {item.mainSupplier};
    all.insert(all.end(), item.otherSuppliers.begin(), item.otherSuppliers.end());
    for (const std::string& code : all) {
      const Supplier& s = SupplierOf(code);
      if (code != item.mainSupplier)
        insert_.Insert("KBMMK", {item.code, code, item.fixedLead + 1, item.variableLead, item.batch,
                                 item.deliveryLead});
      double price = random_.Between(5, 50000) / 1000.0 * (item.purchaseUnit == "BOX" ? 100 : 1);
      if (s.currency == "USD") price = std::round(price / 7.1 * 10000) / 10000;
      if (s.currency == "JPY") price = std::round(price / 0.05 * 100) / 100;
      insert_.Insert("PURMB", {code, item.code, s.currency, item.purchaseUnit, price, s.taxType,
                               "20240101", "", 0.0});
      // A large order's break, the list that ran out before the current one and, for items
      // bought by the box, the price of single pieces.
      insert_.Insert("PURMB", {code, item.code, s.currency, item.purchaseUnit,
                               std::round(price * 0.9 * 10000) / 10000, s.taxType, "20240101", "",
                               kLargeOrder});
      insert_.Insert("PURMB", {code, item.code, s.currency, item.purchaseUnit,
                               std::round(price * 1.05 * 10000) / 10000, s.taxType, "20230101",
                               "20231231", 0.0});
      if (item.purchaseUnit == "BOX")
        insert_.Insert("PURMB", {code, item.code, s.currency, "PCS",
                                 std::round(price / 100 * 1.1 * 10000) / 10000, s.taxType,
                                 "20240101", "", 0.0});
      if (item.batch > 0)
        insert_.Insert("PURMB", {code, item.code, s.currency, item.purchaseUnit,
                                 std::round(price * 0.95 * 10000) / 10000, s.taxType, "20240101",
                                 "", item.batch});
      for (int k = 1; k <= 2; ++k) {
        std::string date = AddDays(options_.startDate, -30 * k - random_.Below(20));
        insert_.Insert("PURTH", {"PR" + date + Numbered("", ++receipt_, 5), "0001", date, item.code,
                                 code, s.currency, item.purchaseUnit, price,
                                 static_cast<double>(random_.Between(1, 20) * 100)});
      }
    }
    if (!item.maker.empty()) {
      insert_.Insert("BOMMH",
                     {item.code, item.maker, item.model, "20240101", "", item.mainSupplier});
      // The model approved before the current one, no longer valid.
      insert_.Insert("BOMMH", {item.code, item.maker, "OLD-" + item.model, "20220101", "20231231",
                               item.mainSupplier});
    }
  }

  // From 400 days before the plan to 400 days after it, and at least to the last day the
  // options name (the screens reckon purchase dates from today).
  void Calendar() {
    std::string first = AddDays(options_.startDate, -400);
    int days = 400 + options_.weeks * 7 + 400;
    std::string until = CalendarUntil(options_);
    int toUntil = static_cast<int>(ParseDemoDate(until).value - ParseDemoDate(first).value) + 1;
    days = std::max(days, toUntil);
    for (const char* factory : {"F01", "F02"})
      for (int d = 0; d < days; ++d) {
        std::string date = AddDays(first, d);
        core::TDateTime day = ParseDemoDate(date);
        int weekday = core::DayOfWeek(day);
        std::string monthDay = date.substr(4);
        bool holiday = monthDay == "0101" || (monthDay >= "0501" && monthDay <= "0503") ||
                       (monthDay >= "1001" && monthDay <= "1007");
        insert_.Insert("CMSMY",
                       {factory, date, weekday == 1 || weekday == 7 || holiday ? "N" : "Y"});
      }
  }

  // Days of purchase lead time for a quantity: fixed, plus the variable time per started batch.
  static int LeadTime(const Item& item, double quantity) {
    if (quantity <= 0 || std::abs(item.batch) < 1e-8) return static_cast<int>(item.fixedLead);
    double batches = quantity / item.batch;
    double whole = std::floor(batches);
    if (batches - whole >= 1e-8) whole += 1;
    return static_cast<int>(item.fixedLead + whole * item.variableLead);
  }

  std::string DaysBefore(const std::string& date, int days, const std::string& factory) {
    return functions_.Calendar(core::VarArrayOf({"1", date, -days, factory}));
  }

  double Price(const std::string& supplier, const Item& item, const std::string& currency,
               const std::string& tax, const std::string& date, double quantity) {
    return functions_.PurUnitPrice(
        core::VarArrayOf({supplier, item.code, item.purchaseUnit, currency, tax, date, quantity}));
  }

  void Plan() {
    const std::string batch = "M" + options_.startDate.substr(2, 4) + "01";
    // Plan columns and the kind letter of their detail rows.
    const std::vector<std::pair<int, const char*>> supplyKinds = {
        {7, "1"}, {8, "2"}, {9, "3"}, {10, "4"}, {11, "5"}, {12, "6"}, {13, "C"}};
    const std::vector<std::pair<int, const char*>> demandKinds = {{14, "7"}, {15, "8"}, {16, "9"},
                                                                  {17, "A"}, {18, "B"}, {19, "D"}};
    for (const Item& item : items_) {
      insert_.Insert("MRPTA", {batch, item.code, "P", item.factory, item.safety, "",
                               Numbered("", random_.Between(0, 5), 2), item.stock, "0001", "N",
                               item.purchaser});
      double open = item.stock;
      for (int w = 0; w < options_.weeks; ++w) {
        std::string date = AddDays(options_.startDate, 7 * w);
        std::map<int, double> q;  // TB006 ... TB020 by number
        for (auto& [column, kind] : supplyKinds)
          q[column] = random_.Chance(column == 9 ? 25 : 6) ? random_.Between(1, 20) * 10.0 : 0.0;
        for (auto& [column, kind] : demandKinds)
          q[column] = random_.Chance(column == 14 || column == 15 ? 45 : 8)
                          ? random_.Between(1, 40) * 10.0
                          : 0.0;
        double available = open;
        for (auto& [column, kind] : supplyKinds) available += q[column];
        for (auto& [column, kind] : demandKinds) available -= q[column];
        double quantity = 0;
        if (available < item.safety) {
          double need = item.safety - available;
          quantity = item.batch > 0 ? std::ceil(need / item.batch) * item.batch : std::ceil(need);
        }
        WriteLine(batch, item, date, open, q, available, quantity);
        for (auto kinds : {&supplyKinds, &demandKinds})
          for (auto& [column, kind] : *kinds)
            if (q[column] > 0) WriteDetails(batch, item, date, kind, q[column]);
        open = available + quantity;
      }
    }
  }

  void WriteLine(const std::string& batch, const Item& item, const std::string& date, double open,
                 std::map<int, double>& q, double available, double quantity) {
    const Supplier& s = SupplierOf(item.mainSupplier);
    bool buy = quantity > 0;
    std::string purchaseDate = buy ? DaysBefore(date, LeadTime(item, quantity), item.factory) : "";
    double price = buy ? Price(s.code, item, s.currency, s.taxType, purchaseDate, quantity) : 0;
    bool approved = buy && !item.maker.empty();
    insert_.Insert("MRPTB", {batch,
                             item.code,
                             date,
                             purchaseDate,
                             buy ? date : "",
                             open,
                             q[7],
                             q[8],
                             q[9],
                             q[10],
                             q[11],
                             q[12],
                             q[13],
                             q[14],
                             q[15],
                             q[16],
                             q[17],
                             q[18],
                             q[19],
                             available,
                             item.warehouse,
                             quantity,
                             item.purchaseUnit,
                             "",
                             buy ? s.code : "",
                             buy ? s.name : "",
                             buy ? s.currency : "",
                             price,
                             "N",
                             "",
                             buy ? s.taxType : "",
                             approved ? item.maker : "",
                             approved ? item.model : ""});
    if (!buy) return;
    // The purchase goes to the main supplier, sometimes split with another one.
    std::vector<std::pair<std::string, double>> splits = {{s.code, quantity}};
    if (!item.otherSuppliers.empty() && random_.Chance(30)) {
      double share = std::round(quantity * 0.6);
      if (share > 0 && share < quantity)
        splits = {{s.code, share}, {item.otherSuppliers.front(), quantity - share}};
    }
    for (auto& [code, part] : splits) {
      const Supplier& split = SupplierOf(code);
      std::string splitDate = DaysBefore(date, LeadTime(item, part), item.factory);
      insert_.Insert("MRPXC", {batch, item.code, date, code, split.currency, part,
                               Price(code, item, split.currency, split.taxType, splitDate, part),
                               split.taxType, "N", part / quantity, splitDate, item.purchaseUnit,
                               item.warehouse, "",
                               DaysBefore(date, static_cast<int>(item.deliveryLead), item.factory),
                               approved ? item.maker : "", approved ? item.model : ""});
    }
  }

  void WriteDetails(const std::string& batch, const Item& item, const std::string& date,
                    const std::string& kind, double quantity) {
    double first = quantity >= 20 && random_.Chance(40) ? std::round(quantity / 2) : quantity;
    for (double part : {first, quantity - first}) {
      if (part <= 0) continue;
      std::string documentKind = kind == "1" || kind == "4" ? "5101" : "3301";
      insert_.Insert("MRPTC", {batch, item.code, date, kind, documentKind,
                               Numbered(date.substr(2), ++document_, 5), part, ""});
    }
  }

  Database& db_;
  const DemoOptions& options_;
  DemoRandom random_;
  Inserter insert_;
  ServerFunctions functions_;
  std::vector<Supplier> suppliers_;
  std::vector<Item> items_;
  int receipt_ = 0;
  int document_ = 0;
};

std::string RegistryText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

void WriteText(const std::string& path, const std::string& content) {
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw core::EInOutError("Cannot write " + path, errno);
  }
  fs::rename(temporary, path);
}

std::string EnsureSecret(const std::string& path) {
  std::string secret = midas::ReadSecretFile(path);
  if (secret.size() >= 32) return secret;
  secret = midas::RandomHex(32);
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << secret << "\n";
    if (!out) throw core::EInOutError("Cannot write " + path, errno);
  }
  chmod(temporary.c_str(), S_IRUSR | S_IWUSR);
  fs::rename(temporary, path);
  return secret;
}

// A drawing of the first items, as the document service keeps them: "<document>_<version>"
// with the file's own extension.
void WriteDocuments(const std::string& folder) {
  fs::create_directories(folder);
  for (int i = 1; i <= 3; ++i) {
    std::string item = Numbered("MAT", i, 5);
    WriteText((fs::path(folder) / (item + "_0001.txt")).string(),
              "品号 " + item + " 的规格书 (版本 0001)\n");
  }
}

// Gives every user of the database a password: the one in the user's password file when
// there is one, else a new random one written there.
void SetDemoPasswords(Database& db, const DemoInstallation& files) {
  fs::create_directories(files.passwordFolder);
  chmod(files.passwordFolder.c_str(), S_IRWXU);
  for (const Row& user : QueryRows(db, "SELECT MA001 FROM KeltMA ORDER BY MA001")) {
    std::string id = core::VarToStr(user[0]), path = DemoPasswordFile(files, id);
    std::string password = midas::ReadSecretFile(path);
    if (password.empty()) {
      password = midas::RandomHex(12);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      chmod(path.c_str(), S_IRUSR | S_IWUSR);
      out << password << "\n";
      if (!out) throw core::EInOutError("Cannot write " + path, errno);
    }
    db.Execute("UPDATE KeltMA SET MA004 = ?1 WHERE MA001 = ?2", {HashPassword(password), id});
  }
}

std::string DatabaseSettings(const DemoOptions& options) {
  if (!options.postgres) return "MainDBType=SQLITE\nMainDBName=" + options.database + "\n";
  const PostgresSettings& pg = *options.postgres;
  return "MainDBType=POSTGRESQL\nMainDBHost=" + pg.host + "\nMainDBPort=" + pg.port +
         "\nMainDBName=" + options.database + "\nPostgresDatabase=" + pg.database +
         "\nMainUserName=" + pg.user + "\nXXXXXX=" + EncodeSQLSa(pg.password) + "\n";
}

void WriteProfiles(const DemoOptions& options, const DemoInstallation& files) {
  std::string port = std::to_string(options.port);
  WriteText(files.serverProfile,
            "[ProductVersion]\nVersion=1.0\n\n[CodePage]\nUICodePage=936\nDBCodePage=936\n\n"
            "[DBE Setting]\n" +
                DatabaseSettings(options) +
                "\n"
                "[AppServer]\n"
                "; One <database>.db file per company database in this folder.\n"
                "DataFolder=" +
                fs::path(files.databaseFile).parent_path().string() +
                "\n"
                "ListenAddress=127.0.0.1\nListenPort=" +
                port +
                "\n"
                "; The shared secret every client must prove; readable by its owner only.\n"
                "SecretFile=" +
                files.secretFile +
                "\n"
                "MaxFrameBytes=67108864\n");
  WriteText(files.clientProfile,
            "[ProductVersion]\nVersion=1.0\n\n[Client Components]\nLangType=CHT\n\n"
            "[CodePage]\nUICodePage=936\nDBCodePage=936\n\n"
            "[Server Information]\n"
            "; 127.0.0.1 runs the application server inside the module; any other address\n"
            "; (for example localhost) reaches the server program at ServerPort.\n"
            "ComputerName=127.0.0.1\nServerPort=" +
                port +
                "\n\n"
                "[Demo]\nUserID=planner\nCompanyID=" +
                options.company + "\nDataBase=" + options.database +
                "\n"
                "; The user's password for the server program (not needed at 127.0.0.1).\n"
                "PasswordFile=" +
                DemoPasswordFile(files, "planner") +
                "\n\n"
                "[Work Manager]\n"
                "; The edition number programs read (5: the popular edition).\nProductID=3\n"
                "; OpenCC configurations of the GB/Big5 translation (Taiwan forms).\n"
                "GBToBig5=s2tw.json\nBig5ToGB=tw2s.json\n"
                "HelpFolder=" +
                files.clientFolder +
                "/Help/\n\n"
                "[Documents]\nFolder=" +
                files.documentFolder + "\n");
  WriteText(files.registryFile,
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\n"
            "\"ClientPath\"=\"" +
                RegistryText(files.clientFolder + "\\") +
                "\"\n"
                "\"ServerPath\"=\"" +
                RegistryText(files.serverFolder + "\\") +
                "\"\n"
                "\"ProfileType\"=\"0\"\n\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Ormandx\\Midas]\n"
                "\"SecretFile\"=\"" +
                RegistryText(files.secretFile) + "\"\n");
}

}  // namespace

DemoInstallation DemoLayout(const std::string& folder) {
  fs::path root = fs::absolute(folder).lexically_normal();
  DemoInstallation files;
  files.serverFolder = (root / "Server").string();
  files.clientFolder = (root / "Client").string();
  files.databaseFile = (root / "Server" / "Data" / "ORMDEMO.db").string();
  files.registryFile = (root / "registry.reg").string();
  files.secretFile = (root / "Server" / "appserver.secret").string();
  files.documentFolder = (root / "Server" / "Documents").string();
  files.serverProfile = (root / "Server" / "HarrowS.ini").string();
  files.clientProfile = (root / "Client" / "HarrowC.ini").string();
  files.passwordFolder = (root / "Secrets").string();
  return files;
}

std::string DemoPasswordFile(const DemoInstallation& files, const std::string& user) {
  return (fs::path(files.passwordFolder) / (user + ".password")).string();
}

DemoInstallation CreateDemoInstallation(const DemoOptions& options) {
  if (options.items < 1 || options.weeks < 1 || options.weeks > 520)
    throw core::EConvertError("A demo needs at least one item and from 1 to 520 weeks");
  if (options.port < 1 || options.port > 65535)
    throw core::EConvertError("The port must be 1 to 65535");
  DemoInstallation files = DemoLayout(options.folder);
  files.databaseFile =
      (fs::path(files.databaseFile).parent_path() / (options.database + ".db")).string();
  fs::create_directories(fs::path(files.databaseFile).parent_path());
  fs::create_directories(files.clientFolder);

  if (options.postgres) {
    // One transaction: a run that fails leaves the previous tables.
    auto db = OpenPostgresDatabase(*options.postgres, options.database);
    Transaction tx(*db);
    ResetCompanyDatabase(*db);
    DemoBuilder(*db, options).Build();
    SetDemoPasswords(*db, files);
    tx.Commit();
  } else {
    std::string building = files.databaseFile + ".building";
    fs::remove(building);
    {
      auto db = OpenSqliteDatabase(building);
      DemoBuilder(*db, options).Build();
      SetDemoPasswords(*db, files);
      db->ExecuteScript("PRAGMA journal_mode=DELETE;");
    }
    // The old database's log files must not meet the new database.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(files.databaseFile + suffix);
    fs::rename(building, files.databaseFile);
  }

  WriteDocuments(files.documentFolder);
  EnsureSecret(files.secretFile);
  WriteProfiles(options, files);
  return files;
}

}  // namespace appserver
