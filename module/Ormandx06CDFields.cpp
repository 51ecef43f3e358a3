// The persistent fields of the extended plan data module: the split rows in field order with
// their labels, widths, flags and handlers and their grid editors; the plan line's purchasing
// columns hidden (they live in the splits now) and its fields in the extended grid's order.
#include "module/Ormandx06CD.h"
#include "module/PlanFields.h"

namespace {

using planfields::kDate;
using planfields::kHidden;
using planfields::kPercent;
using planfields::kReadOnly;
using planfields::TKind;
using planfields::TPlanField;

constexpr TKind S = TKind::String, F = TKind::Float;

// A split row belongs to the line whose (TB001, TB002, TB003) is its (XC001, XC002, XC003);
// XC004, the supplier, appears once per line.
const TPlanField kSplitFields[] = {
    {"XC002", S, 20, "品号", 0, kHidden},
    {"XC004", S, 10, "供应商代号", 10, 0, "", "cdsFootXC004Validate"},
    {"XC004C", S, 10, "供应商简称", 10, kReadOnly},
    {"XC011", S, 8, "采购日", 10, kReadOnly | kDate},
    {"XC015", S, 8, "交货日", 10, kReadOnly | kDate},
    {"XC006", F, 0, "采购数量", 10, 0, "", "cdsFootXC006Validate"},
    {"XC013", S, 10, "仓库", 10, 0, "", "cdsFootXC013Validate"},
    {"XC013C", S, 10, "仓库名称", 10, kReadOnly},
    {"XC012", S, 4, "采购单位", 4, 0, "", "cdsFootXC012Validate"},
    {"XC007", F, 0, "采购单价", 10},
    {"XC010", F, 0, "采购比率", 10, kReadOnly | kPercent},
    {"XC005", S, 4, "币种", 4, 0, "", "cdsFootXC005Validate"},
    {"XC008", S, 1, "税种", 10},
    {"XC009", S, 1, "发放码", 1, kReadOnly},
    {"XC016", S, 10, "制造商", 10, 0, "", "cdsFootXC016Validate"},
    {"XC016C", S, 10, "制造商简称", 10},
    {"XC017", S, 20, "认可型号", 20},
    {"XC014", S, 255, "备注", 20},
    {"XC003", S, 8, "间距日期", 10, kHidden},
    {"XC001", S, 10, "计划批号", 0, kHidden},
    {"COMPANY", S, 10, "", 0, kHidden},
    {"CREATOR", S, 10, "", 0, kHidden},
    {"USR_GROUP", S, 10, "", 0, kHidden},
    {"CREATE_DATE", S, 8, "", 0, kHidden},
    {"MODIFIER", S, 10, "", 0, kHidden},
    {"MODI_DATE", S, 8, "", 0, kHidden},
    {"FLAG", TKind::Integer, 0, "", 0, kHidden},
};

// The split fields whose grid cells use the window's editor "cbo" + field + "G".
const char* const kSplitEditorFields[] = {"XC004", "XC013", "XC012", "XC007", "XC005",
                                          "XC008", "XC016", "XC017", "XC014"};

// The line's own purchasing columns, hidden: the splits carry them.
const char* const kHiddenLineFields[] = {"TB021", "TB021C", "TB023", "TB025", "TB026",
                                         "TB027", "TB028",  "TB031", "TB004", "TB005",
                                         "TB029", "TB030",  "TB032", "TB032C"};

// The line fields in the order of the extended line grid.
const char* const kLineFieldOrder[] = {
    "TB003", "TB022",   "TB020",   "TB006",     "TB007",       "TB008",    "TB009",     "TB010",
    "TB011", "TB012",   "TB013",   "TB014",     "TB015",       "TB016",    "TB017",     "TB018",
    "TB019", "COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG",
    "TB001", "TB002",   "TB030",   "TB033",     "TB032C",      "TB032",    "TB029",     "TB005",
    "TB004", "TB031",   "TB028",   "TB027",     "TB026",       "TB025",    "TB023",     "TB021C",
    "TB021", "TB024C1", "TB024",   "TB024C"};

}  // namespace

void TdmOrmandx06::DesignFields(vcl::TDesigner<TdmOrmandx06>& d) {
  // The line: its quantity is the split total (typed only where the edit action allows it),
  // its purchasing columns are hidden, its splits come in the last field.
  d.Change(cdsBody1->FieldByName("TB022")).Set("ReadOnly", true);
  for (const char* name : kHiddenLineFields)
    d.Change(cdsBody1->FieldByName(name)).Set("Visible", false);
  for (size_t i = 0; i < std::size(kLineFieldOrder); ++i)
    d.Change(cdsBody1->FieldByName(kLineFieldOrder[i])).Set("Index", static_cast<int>(i));
  d.Add<db::TDataSetField>("cdsBody1qryFoot", cdsBody1)
      .Set("FieldName", "qryFoot")
      .Set("Visible", false);

  d.Add(cdsFoot, "cdsFoot")
      .Set("DataSetField", "cdsBody1qryFoot")
      .On("BeforePost", "cdsFootBeforePost");
  d.Add(dsFoot, "dsFoot").Set("DataSet", cdsFoot);
  planfields::PlaceFields(d, cdsFoot, kSplitFields);
  for (const char* field : kSplitEditorFields)
    cdsFoot->ControlType().Add(std::string(field) + ";CustomEdit;cbo" + field + "G");
  cdsFoot->ControlType().Add("XC009;CheckBox;Y;N");
}
