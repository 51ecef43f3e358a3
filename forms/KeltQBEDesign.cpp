// The design of the query window: the row limit, the key page with its eight rows, the
// advanced page with the condition set and the sort lists, the line page, the buttons and
// the two in-memory datasets the value boxes edit.
#include "forms/KeltQBE.h"

namespace {

// The key rows offer no "<>", unlike kOperators below, which serves the two condition sets. The
// arrays' order is the order of the items in the lists, so code that picks an operator by index
// depends on it.
const char* const kKeyOperators[] = {"<", "<=", "=", ">=", ">", "like"};
const char* const kOperators[] = {"=", ">=", "<=", ">", "<", "<>", "like"};

// Appends to the items already there and does not clear the list, so it is meant to run once on
// each box. The caller passes std::size of the array, as the length is lost once the array arrives
// as a pointer.
template <class Combo>
void FillItems(Combo& combo, const char* const* items, size_t count) {
  for (size_t i = 0; i < count; ++i) combo.Items().Add(items[i]);
}

// Only declares the field. It must run before the dataset is created from its definitions; neither
// this function nor the constructor below opens it.
void AddStringField(db::TDataSet& dataSet, const std::string& name, int size) {
  dataSet.FieldDefs().Add(name, db::TFieldType::String, size);
}

// The controls of one condition set: field list, operator, value box and check box, logic
// group, clear and add buttons, condition memo.
struct TConditionControls {
  // The members are references to the form's own pointers, so what Add assigns arrives in the form
  // even though the struct is passed by value. Both calls fill the struct by position, so their
  // lists must keep the order of these members.
  vcl::TComboBox*& field;
  vcl::TComboBox*& op;
  vcl::TDBComboBox*& value;
  vcl::TDBCheckBox*& check;
  vcl::TRadioGroup*& logic;
  vcl::TBitBtn*& clear;
  vcl::TBitBtn*& assign;
  vcl::TMemo*& memo;
};

// One condition set on its page; the line page's names carry the suffix "2".
template <class Designer>
void DesignConditionSet(Designer& d, TConditionControls c, vcl::TTabSheet* page,
                        db::TDataSource* source, const std::string& suffix,
                        const std::string& memoName, int memoHeight) {
  // The suffix goes into the control name and the handler name alike: "" gives cboField and
  // cboFieldChange, "2" gives cboField2 and cboField2Change. Each name made this way needs its
  // entry in the handler list at the end of the constructor.
  d.Add(c.field, "cboField" + suffix, page)
      .Set("Left", 8)
      .Set("Top", 10)
      .Set("Width", 150)
      .On("OnChange", "cboField" + suffix + "Change")
      .With([](vcl::TComboBox& b) { b.SetStyle(vcl::TComboBoxStyle::csDropDownList); });
  d.Add(c.op, "CbOperator" + suffix, page)
      .Set("Left", 162)
      .Set("Top", 10)
      .Set("Width", 56)
      .With([](vcl::TComboBox& b) {
        b.SetStyle(vcl::TComboBoxStyle::csDropDownList);
        FillItems(b, kOperators, std::size(kOperators));
      });
  // Unlike the other events of the set, OnExit carries no suffix: the boxes of both pages share
  // cboValueExit, which has to tell them apart by its sender.
  d.Add(c.value, "cboValue" + suffix, page)
      .Set("Left", 222)
      .Set("Top", 10)
      .Set("Width", 170)
      .Set("DataSource", source)
      .Set("DataField", "QBE")
      .On("OnExit", "cboValueExit")
      .With([](vcl::TDBComboBox& b) { b.SetShowButton(true); });
  // The check box lies over the left end of the value box and edits the same QBE field, storing
  // "Y" or "N", so a yes/no value ends up where a typed one would. It starts hidden, and showing
  // both at once would make them overlap.
  d.Add(c.check, "ckbValue" + suffix, page)
      .Set("Left", 222)
      .Set("Top", 12)
      .Set("Caption", "")
      .Set("Visible", false)
      .Set("DataSource", source)
      .Set("DataField", "QBE")
      .With([](vcl::TDBCheckBox& b) {
        b.SetValueChecked("Y");
        b.SetValueUnchecked("N");
      });
  // Disabled at the start, when the memo is still empty and there is no earlier condition to join
  // to. AND is item 0 and OR is item 1.
  d.Add(c.logic, "rgLogic" + suffix, page)
      .Set("Left", 8)
      .Set("Top", 38)
      .Set("Width", 190)
      .Set("Height", 40)
      .Set("Caption", "条件关系")
      .Set("Enabled", false)
      .With([](vcl::TRadioGroup& g) {
        g.Items().Add("AND");
        g.Items().Add("OR");
        g.SetColumns(2);
      });
  d.Add(c.clear, "BBClear" + suffix, page)
      .Set("Left", 220)
      .Set("Top", 46)
      .Set("Caption", "清除(&L)")
      .On("OnClick", "BBClear" + suffix + "Click");
  d.Add(c.assign, "BbAssign" + suffix, page)
      .Set("Left", 308)
      .Set("Top", 46)
      .Set("Caption", "添加(&A)")
      .On("OnClick", "BbAssign" + suffix + "Click");
  // The memo's full name is passed in because it does not follow the suffix rule: the advanced
  // page has Memo1, not Memo. The handler name is built from it, as in Memo1Change.
  d.Add(c.memo, memoName, page)
      .Set("Left", 8)
      .Set("Top", 84)
      .Set("Width", 384)
      .Set("Height", memoHeight)
      .On("OnChange", memoName + "Change")
      .With([](vcl::TMemo& m) { m.SetScrollBars(vcl::TScrollStyle::ssVertical); });
}

}  // namespace

// Parents and data sources come before the controls that use them, because each call passes a
// pointer that an earlier Add has filled in. A control moved above its panel, page or data source
// would receive null.
TQBEForm::TQBEForm(core::TComponent* owner) : TKeltForm(owner) {
  vcl::TDesigner d(this);
  d.Self()
      .Set("Caption", "设置查询条件")
      .Set("BorderStyle", "bsDialog")
      .Set("ClientWidth", 404)
      .Set("ClientHeight", 434)
      .Set("Position", "poScreenCenter")
      .Set("KeyPreview", true)
      .On("OnCreate", "FormCreate")
      .On("OnDestroy", "FormDestroy")
      .On("OnActivate", "FormActivate")
      .On("OnKeyPress", "FormKeyPress");

  d.Add(Panel2, "Panel2", this).Set("Align", "alTop").Set("Height", 33).Set("Caption", "");
  d.Add(Label2, "Label2", Panel2).Set("Left", 12).Set("Top", 10).Set("Caption", "总信息笔数限制");
  d.Add(cbTopRow, "cbTopRow", Panel2)
      .Set("Left", 120)
      .Set("Top", 6)
      .Set("Width", 90)
      .On("OnKeyPress", "cbTopRowKeyPress")
      .With([](vcl::TComboBox& c) {
        // 500 leads the list and is also the preset text, the same number GetTopRows falls back to
        // when the text is no number.
        for (const char* item : {"500", "0", "100", "200", "1000", "1500"}) c.Items().Add(item);
        c.SetText("500");
      });

  d.Add(Panel1, "Panel1", this).Set("Align", "alBottom").Set("Height", 41).Set("Caption", "");
  d.Add(BBOK, "BBOK", Panel1)
      .Set("Left", 220)
      .Set("Top", 8)
      .Set("Caption", "确定(&O)")
      .On("OnClick", "BBOKClick")
      .With([](vcl::TBitBtn& b) {
        b.SetDefault(true);
        b.SetModalResult(vcl::mrOk);
      });
  d.Add(BBCancel, "BBCancel", Panel1)
      .Set("Left", 310)
      .Set("Top", 8)
      .Set("Caption", "取消(&C)")
      .With([](vcl::TBitBtn& b) {
        b.SetCancel(true);
        b.SetModalResult(vcl::mrCancel);
      });

  d.Add(ExtPageControl1, "ExtPageControl1", this)
      .Set("Align", "alClient")
      .On("OnChange", "ExtPageControl1Change")
      .With([](TExtPageControl& p) {
        p.SetOwnerDraw(true);
        p.SetTabHeight(24);
      });
  d.Add(TabSheet1, "TabSheet1", ExtPageControl1).Set("Caption", "一般选项");
  d.Add(TabSheet2, "TabSheet2", ExtPageControl1).Set("Caption", "高级设置");
  d.Add(TabSheet3, "TabSheet3", ExtPageControl1).Set("Caption", "单身设置");

  // Each page has its own dataset, so a value typed for the lines does not overwrite the QBE value
  // of the advanced page. The key rows share cdsTemp with the advanced page, under field names of
  // their own.
  d.Add(cdsTemp, "cdsTemp");
  d.Add(wwDataSource1, "wwDataSource1").Set("DataSet", cdsTemp);
  d.Add(cdsTemp2, "cdsTemp2");
  d.Add(wwDataSource2, "wwDataSource2").Set("DataSet", cdsTemp2);
  AddStringField(*cdsTemp, "QBE", 255);
  // K1 to K8 count from 1 while the control arrays count from 0: edKeyValue[0] edits K1 and
  // edKeyValue[7] edits K8.
  for (int n = 1; n <= kQBEKeyRows; ++n) AddStringField(*cdsTemp, "K" + std::to_string(n), 20);
  AddStringField(*cdsTemp2, "QBE", 255);

  for (int i = 0; i < kQBEKeyRows; ++i) {
    const std::string n = std::to_string(i + 1);
    // Rows are 32 apart: the first lies at 14, the eighth at 14 + 7 * 32 = 238. The label sits 4
    // lower to line up with the text in the boxes.
    const int top = 14 + i * 32;
    d.Add(lblKeyField[i], "lblKeyField" + n, TabSheet1)
        .Set("Left", 8)
        .Set("Top", top + 4)
        .Set("Width", 110)
        .Set("Caption", "")
        .With([](vcl::TLabel& l) {
          l.SetAutoSize(false);
          l.SetAlignment(vcl::TAlignment::taRightJustify);
        });
    d.Add(cboKeyFilter[i], "cboKeyFilter" + n, TabSheet1)
        .Set("Left", 124)
        .Set("Top", top)
        .Set("Width", 60)
        .With([](vcl::TComboBox& c) {
          c.SetStyle(vcl::TComboBoxStyle::csDropDownList);
          FillItems(c, kKeyOperators, std::size(kKeyOperators));
        });
    d.Add(edKeyValue[i], "edKeyValue" + n, TabSheet1)
        .Set("Left", 190)
        .Set("Top", top)
        .Set("Width", 196)
        .Set("DataSource", wwDataSource1)
        .Set("DataField", "K" + n)
        .With([](vcl::TDBComboBox& c) { c.SetStyle(vcl::TComboBoxStyle::csSimple); });
  }

  // The advanced page: one condition set and the sort lists.
  DesignConditionSet(d,
                     {cboField, CbOperator, cboValue, ckbValue, rgLogic, BBClear, BbAssign, Memo1},
                     TabSheet2, wwDataSource1, "", "Memo1", 96);
  // Starts hidden, since line conditions apply only to a master-detail document.
  d.Add(chkBody, "chkBody", TabSheet2)
      .Set("Left", 8)
      .Set("Top", 184)
      .Set("Width", 200)
      .Set("Caption", "含单身筛选条件")
      .Set("Visible", false)
      .On("OnClick", "chkBodyClick");
  d.Add(Bevel1, "Bevel1", TabSheet2).Set("Left", 8).Set("Top", 204).Set("Width", 384);
  d.Add(Label1, "Label1", TabSheet2).Set("Left", 8).Set("Top", 210).Set("Caption", "设置排序字段");
  d.Add(ListBox1, "ListBox1", TabSheet2)
      .Set("Left", 8)
      .Set("Top", 228)
      .Set("Width", 170)
      .Set("Height", 96)
      .On("OnDblClick", "ListBox1DblClick")
      .With([](TFCheckListBox& l) {
        l.SetCheckStyle(0);
        l.SetMultiSelect(true);
      });
  // Shares the handler of a double click on ListBox1, as SpeedButton2 does with ListBox2, so the
  // sender in those handlers may be a button and not a list.
  d.Add(SpeedButton1, "SpeedButton1", TabSheet2)
      .Set("Left", 184)
      .Set("Top", 244)
      .Set("Caption", ">")
      .On("OnClick", "ListBox1DblClick");
  d.Add(SpeedButton2, "SpeedButton2", TabSheet2)
      .Set("Left", 184)
      .Set("Top", 280)
      .Set("Caption", "<")
      .On("OnClick", "ListBox2DblClick");
  // dmAutomatic lets a mouse drag start from the list without code; ListBox2DragOver then decides
  // whether a drop is accepted and ListBox2DragDrop carries it out.
  d.Add(ListBox2, "ListBox2", TabSheet2)
      .Set("Left", 222)
      .Set("Top", 228)
      .Set("Width", 170)
      .Set("Height", 96)
      .Set("DragMode", "dmAutomatic")
      .On("OnDblClick", "ListBox2DblClick")
      .On("OnDragOver", "ListBox2DragOver")
      .On("OnDragDrop", "ListBox2DragDrop")
      .With([](TFCheckListBox& l) { l.SetCheckStyle(4); });

  // The line page: the same condition set for the lines.
  DesignConditionSet(
      d, {cboField2, CbOperator2, cboValue2, ckbValue2, rgLogic2, BBClear2, BbAssign2, Memo2},
      TabSheet3, wwDataSource2, "2", "Memo2", 230);

  // Events above are tied by name, so each string here must match its On call exactly, including
  // names built from a suffix, such as BbAssign2Click.
  d.Handler("FormCreate", &TQBEForm::FormCreate);
  d.Handler("FormDestroy", &TQBEForm::FormDestroy);
  d.Handler("FormActivate", &TQBEForm::FormActivate);
  d.Handler("FormKeyPress", &TQBEForm::FormKeyPress);
  d.Handler("ExtPageControl1Change", &TQBEForm::ExtPageControl1Change);
  d.Handler("cbTopRowKeyPress", &TQBEForm::cbTopRowKeyPress);
  d.Handler("cboFieldChange", &TQBEForm::cboFieldChange);
  d.Handler("cboField2Change", &TQBEForm::cboField2Change);
  d.Handler("BbAssignClick", &TQBEForm::BbAssignClick);
  d.Handler("BbAssign2Click", &TQBEForm::BbAssign2Click);
  d.Handler("BBClearClick", &TQBEForm::BBClearClick);
  d.Handler("BBClear2Click", &TQBEForm::BBClear2Click);
  d.Handler("Memo1Change", &TQBEForm::Memo1Change);
  d.Handler("Memo2Change", &TQBEForm::Memo2Change);
  d.Handler("chkBodyClick", &TQBEForm::chkBodyClick);
  d.Handler("ListBox1DblClick", &TQBEForm::ListBox1DblClick);
  d.Handler("ListBox2DblClick", &TQBEForm::ListBox2DblClick);
  d.Handler("ListBox2DragOver", &TQBEForm::ListBox2DragOver);
  d.Handler("ListBox2DragDrop", &TQBEForm::ListBox2DragDrop);
  d.Handler("BBOKClick", &TQBEForm::BBOKClick);
  d.Handler("cboValueExit", &TQBEForm::cboValueExit);
  d.Handler("ForFloatKeyPress", &TQBEForm::ForFloatKeyPress);
  d.Handler("DateFieldDBComboDlgExit", &TQBEForm::DateFieldDBComboDlgExit);
}
