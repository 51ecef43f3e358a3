// The persistent fields of the plan data module, in field order: the planned item and its
// plan line, with their labels, display widths, flags and handlers, and the editors the
// grids use inside their cells.
#include "module/Ormand06CD.h"
#include "module/PlanFields.h"

namespace {

using planfields::kCheckedDate;
using planfields::kHidden;
using planfields::kReadOnly;
using planfields::TKind;
using planfields::TPlanField;

// Short names keep a table row on one line. A row gives name, kind, size, label, display width,
// flags and then the change, validate and set-text handlers; trailing parts may be left out. TB025
// has an empty seventh part, so it gets no change handler but a validate and a set-text one. The
// handler names must match those the constructor registers.
constexpr TKind S = TKind::String, F = TKind::Float, I = TKind::Integer;

// The planned item.
const TPlanField kItemFields[] = {
    {"TA001", S, 10, "计划批号", 10},
    {"TA002", S, 20, "品号", 20},
    {"TA002C2", S, 4, "单位", 4},
    {"TA002C", S, 60, "品名"},
    {"TA002C1", S, 60, "规格", 30, kReadOnly},
    // The remark is filled only from the common phrases, which write past read-only.
    {"TA006", S, 255, "备注", 30, kReadOnly},
    {"TA004", S, 6, "工厂", 6},
    {"TA004C", S, 10, "工厂名称", 10},
    {"TA003", S, 1, "品号属性", 12},
    {"TA011", S, 10, "采购人员", 0, 0, "cdsMainTA011Change"},
    {"TA011C", S, 10, "人员名称"},
    {"TA008", F, 0, "库存数量"},
    {"TA005", F, 0, "安全存量", 10},
    {"qryBody", TKind::Nested, 0, "", 0, kHidden},
    {"FLAG", I, 0, "", 0, kHidden},
    {"MODI_DATE", S, 8, "", 0, kHidden},
    {"MODIFIER", S, 10, "", 0, kHidden},
    {"CREATE_DATE", S, 8, "", 0, kHidden},
    {"USR_GROUP", S, 10, "", 0, kHidden},
    {"CREATOR", S, 10, "", 0, kHidden},
    {"COMPANY", S, 10, "", 0, kHidden},
    {"TA007", S, 2, "低阶码", 2, kHidden},
    {"TA009", S, 4, "BOM版本", 0, kHidden},
    {"TA010", S, 1, "取替代料", 0, kHidden},
};

// The plan line. Its key is (TB001, TB002, TB003); TB001 and TB002 repeat the item's key.
const TPlanField kLineFields[] = {
    {"TB003", S, 8, "间距日期", 10, kReadOnly | kCheckedDate},
    {"TB021", S, 10, "仓库", 10, 0, "", "cdsBody1TB021Validate"},
    {"TB021C", S, 10, "仓库名称", 10, kReadOnly},
    {"TB022", F, 0, "采购数量", 10, 0, "", "cdsBody1TB022Validate"},
    {"TB023", S, 4, "采购单位", 4, 0, "", "cdsBody1TB023Validate"},
    {"TB025", S, 10, "供应商编号", 10, 0, "", "cdsBody1TB025Validate", "cdsBody1TB025SetText"},
    {"TB026", S, 20, "供应商简称", 20, kReadOnly},
    {"TB027", S, 4, "币种", 6, 0, "", "cdsBody1TB027Validate"},
    {"TB028", F, 0, "采购单价", 10},
    {"TB031", S, 1, "税种", 12, 0, "", "cdsBody1TB031Validate"},
    {"TB020", F, 0, "预计可用", 10, kReadOnly},
    {"TB004", S, 8, "采购日", 10, kReadOnly | kCheckedDate},
    {"TB005", S, 8, "实际供需日期", 10, kReadOnly | kCheckedDate},
    {"TB029", S, 1, "发放码", 1, kReadOnly},
    {"TB032", S, 10, "制造商", 12, 0, "", "cdsBody1TB032Validate", "cdsBody1TB032SetText"},
    {"TB032C", S, 10, "制造商简称", 10, kReadOnly},
    {"TB033", S, 20, "认可型号", 20},
    {"TB030", S, 255, "备注", 20},
    {"TB006", F, 0, "期初存量", 10, kReadOnly},
    {"TB007", F, 0, "预计生产", 10, kReadOnly},
    {"TB008", F, 0, "预计请购", 10, kReadOnly},
    {"TB009", F, 0, "预计进货", 10, kReadOnly},
    {"TB010", F, 0, "计划生产", 10, kReadOnly},
    {"TB011", F, 0, "计划采购", 10, kReadOnly},
    {"TB012", F, 0, "被替代", 10, kReadOnly},
    {"TB013", F, 0, "重排增加", 10, kReadOnly},
    {"TB014", F, 0, "预计销售", 10, kReadOnly},
    {"TB015", F, 0, "预计领用", 10, kReadOnly},
    {"TB016", F, 0, "计划销售", 10, kReadOnly},
    {"TB017", F, 0, "计划领用", 10, kReadOnly},
    {"TB018", F, 0, "替代他料", 10, kReadOnly},
    {"TB019", F, 0, "重排减少", 10, kReadOnly},
    {"COMPANY", S, 10, "", 0, kHidden},
    {"CREATOR", S, 10, "", 0, kHidden},
    {"USR_GROUP", S, 10, "", 0, kHidden},
    {"CREATE_DATE", S, 8, "", 0, kHidden},
    {"MODIFIER", S, 10, "", 0, kHidden},
    {"MODI_DATE", S, 8, "", 0, kHidden},
    {"FLAG", I, 0, "", 0, kHidden},
    {"TB001", S, 10, "计划批号", 10, kHidden},
    {"TB002", S, 20, "品号", 0, kHidden},
    {"TB024C1", S, 1, "工单性质", 0, kHidden},
    {"TB024", S, 4, "工单别", 4, kHidden},
    {"TB024C", S, 10, "单据名称", 10, kReadOnly | kHidden},
};

// The line fields whose grid cells use the editor named "cbo" + field + "G".
const char* const kLineEditorFields[] = {"TB006", "TB007", "TB008", "TB009", "TB010", "TB011",
                                         "TB012", "TB013", "TB014", "TB015", "TB016", "TB017",
                                         "TB018", "TB019", "TB020", "TB021", "TB023", "TB025",
                                         "TB027", "TB028", "TB030", "TB031", "TB032", "TB033"};

}  // namespace

// A hidden field is still needed by code: TB002 goes into the price request, TB001 and TB002 into
// the keys of the plan detail lookups, and qryBody carries the lines themselves. The read-only
// flags are a starting state, as the form switches some line fields again when editing begins.
void TdmOrmand06::DesignFields(vcl::TDesigner<TdmOrmand06>& d) {
  planfields::PlaceFields(d, cdsMain, kItemFields);
  planfields::PlaceFields(d, cdsBody1, kLineFields);
  // An entry reads field, control type, then the control's parameters, here the name of the form's
  // editor. This editor belongs to the item, so the form binds it to the item's data source.
  cdsMain->ControlType().Add("TA003;CustomEdit;cboTA003G");
  // TB021 gives "TB021;CustomEdit;cboTB021G". The editor is named by that text, so the form's
  // control must keep the name; the compiler cannot notice a mismatch. TB022 is not in the list
  // and so gets no custom editor here.
  for (const char* field : kLineEditorFields)
    cdsBody1->ControlType().Add(std::string(field) + ";CustomEdit;cbo" + field + "G");
  // The last two parts are the field values for a ticked and an unticked box. TB029 is read-only
  // in its table row and is not among the fields the form unlocks for editing, so the box shows
  // the value without changing it.
  cdsBody1->ControlType().Add("TB029;CheckBox;Y;N");
}
