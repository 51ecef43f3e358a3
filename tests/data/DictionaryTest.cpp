// The data dictionary applied to a window and its data module: field labels, widths, hints,
// choice lists, component settings by property path, and files that are missing or broken.
#include "data/DataDictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/DBLabel.h"
#include "controls/FDbChkBox.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "tests/common/Installation.h"
#include "tools/make_dictionary/DictionarySource.h"

namespace {

// The data module of a small plan window: items with a choice field and a grid editor,
// lines with a field of the same name.
class TSampleModule : public vcl::TDataModule {
  ORM_CLASS_NO_PROPERTIES(TSampleModule, vcl::TDataModule)
 public:
  explicit TSampleModule(core::TComponent* owner) : vcl::TDataModule(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Name", "dmSample");
    d.Add(cdsMain, "cdsMain").With([](vcl::TwwClientDataSet& c) {
      // The editor is named as text: cboTA003G belongs to the window, which creates this module
      // before its own controls.
      c.ControlType().Add("TA003;CustomEdit;cboTA003G");
    });
    d.Add(cdsBody1, "cdsBody1");
    d.Add(dsMain, "dsMain").With([this](db::TDataSource& s) { s.SetDataSet(cdsMain); });
    d.Add(dsBody1, "dsBody1").With([this](db::TDataSource& s) { s.SetDataSet(cdsBody1); });
    Define(*cdsMain, {{"TA001", "计划批号"},
                      {"TA003", "品号属性"},
                      {"TA006", "备注"},
                      {"TA029", "结案码"},
                      {"TA030", "来源"},
                      {"TA031", "比率"}});
    // TA006 exists here and in cdsMain with different labels, so a row applied to the wrong
    // dataset shows up.
    Define(*cdsBody1, {{"TB001", "批号"}, {"TA006", "单身备注"}});
    cdsMain->FieldByName("TA001")->SetDisplayWidth(10);
    cdsMain->FieldByName("TA031")->SetEditMask("99%");
    cdsMain->FieldByName("TA001")->SetEditMask("AAAA");
  }

  // The definitions must be complete before CreateDataSet, which makes the fields from them; the
  // labels come after it because FieldByName needs those fields. Every column is text of size 20.
  static void Define(db::TClientDataSet& rows,
                     std::initializer_list<std::pair<const char*, const char*>> fields) {
    for (const auto& [name, label] : fields) rows.FieldDefs().Add(name, db::TFieldType::String, 20);
    rows.CreateDataSet();
    for (const auto& [name, label] : fields) rows.FieldByName(name)->SetDisplayLabel(label);
  }

  vcl::TwwClientDataSet* cdsMain = nullptr;
  db::TClientDataSet* cdsBody1 = nullptr;
  db::TDataSource* dsMain = nullptr;
  db::TDataSource* dsBody1 = nullptr;
};

// A window whose bound controls show the module's cdsMain through dsMain, plus a dataset of its
// own that is also named cdsMain. The bound controls cover the ways a choice list is applied:
// combo box, grid editor, check box and radio group.
class TSampleWindow : public vcl::TForm {
  ORM_CLASS_NO_PROPERTIES(TSampleWindow, vcl::TForm)
 public:
  explicit TSampleWindow(core::TComponent* owner) : vcl::TForm(owner) {
    // The module comes first because the functions passed to With below read dm->dsMain.
    dm = vcl::Create<TSampleModule>(this);
    vcl::TDesigner d(this);
    d.Self().Set("Name", "frmSample").Set("Caption", "计划");
    d.Add(lblTitle, "lblTitle", this).Set("Caption", "标题");
    d.Add(edTA001, "edTA001", this)
        .Set("Left", 100)
        .Set("Top", 10)
        .Set("Hint", "原提示")
        .Set("DataField", "TA001")
        .With([this](vcl::TDBEdit& e) { e.SetDataSource(dm->dsMain); });
    // edTA001 must already exist here: the label takes its caption from the field of its focus
    // control.
    d.Add(lblTA001, "lblTA001", this).With([this](TDBLabel& l) { l.SetFocusControl(edTA001); });
    d.Add(cboTA003, "cboTA003", this)
        .Set("DataField", "TA003")
        .Set("Hint", "属性")
        .With([this](vcl::TDBComboBox& c) {
          c.SetDataSource(dm->dsMain);
          c.Items().Add("P:采购件\tP");
        });
    d.Add(cboTA003G, "cboTA003G", this)
        .Set("DataField", "TA003")
        .Set("Hint", "表格")
        .With([this](vcl::TDBComboBox& c) { c.SetDataSource(dm->dsMain); });
    d.Add(edTA006, "edTA006", this)
        .Set("DataField", "TA006")
        .Set("Font.Name", "宋体")
        .With([this](vcl::TDBEdit& e) { e.SetDataSource(dm->dsMain); });
    d.Add(chkTA029, "chkTA029", this).Set("DataField", "TA029").With([this](TFDbCheckBox& c) {
      c.SetDataSource(dm->dsMain);
    });
    d.Add(rgTA030, "rgTA030", this).Set("DataField", "TA030").With([this](vcl::TDBRadioGroup& g) {
      g.SetDataSource(dm->dsMain);
    });
    d.Add(memNote, "memNote", this);
    // The fields are in another order than in the module's cdsMain (TA001, TA003, TA006), which
    // lets the position test tell the two datasets apart.
    d.Add(cdsMain, "cdsMain").With([](db::TClientDataSet& c) {
      for (const char* name : {"TA006", "TA001", "TA003"})
        c.FieldDefs().Add(name, db::TFieldType::String, 20);
      c.CreateDataSet();
    });
  }

  TSampleModule* dm = nullptr;
  vcl::TLabel* lblTitle = nullptr;
  vcl::TDBEdit* edTA001 = nullptr;
  TDBLabel* lblTA001 = nullptr;
  vcl::TDBComboBox* cboTA003 = nullptr;
  vcl::TDBComboBox* cboTA003G = nullptr;
  vcl::TDBEdit* edTA006 = nullptr;
  TFDbCheckBox* chkTA029 = nullptr;
  vcl::TDBRadioGroup* rgTA030 = nullptr;
  vcl::TMemo* memNote = nullptr;
  db::TClientDataSet* cdsMain = nullptr;  // the window's own working copy
};

// Each test gets a fresh window over an installation whose D: drive is a folder on disk. SetUp
// writes no dictionary files; a test that wants them calls WriteDictionary, then applies the rows.
class DictionaryTest : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    // The dictionary is looked for in C_DATA below this path, so it must be set before anything is
    // applied and agree with WriteDictionary.
    WriteRegistry({{"ClientPath", "D:\\App"}});
    window = vcl::Create<TSampleWindow>(&app);
  }

  // Reads the module's dataset, not window->cdsMain of the same name.
  db::TField* Field(const char* name) { return window->dm->cdsMain->FieldByName(name); }

  // Writes the dictionary files of language "CHT" from a source.
  void WriteDictionary(const std::string& source) {
    // WriteDictionaryFiles does not create its folder.
    std::filesystem::create_directories(DriveFolder('D') / "App" / "C_DATA");
    dictionary::WriteDictionaryFiles(dictionary::ParseSource(source),
                                     (DriveFolder('D') / "App" / "C_DATA").string(), "CHT");
  }
  // Changes to the fields and controls stay after the returned object is gone, so a test may drop
  // it; keep it to look at the records.
  std::unique_ptr<TDDField> ApplyFields(const std::string& key = "ORMANDX06") {
    return CreateFieldDictionary("CHT", key, window, window->dm);
  }

  vcl::TApplication app;
  // Must be declared after app: members are initialised in the order of declaration, and Install
  // needs a constructed application.
  vcl::testing::TScriptedDialogs& dialogs = vcl::testing::TScriptedDialogs::Install(app);
  TSampleWindow* window = nullptr;
};

// TA999 and "nothere" do not exist in the sample window, and [BASE] repeats targets of
// [ORMANDX06], so tests can see that unknown names are passed over and that the key selects rows.
const char* const kPlanSource = R"(
# The sample program
[ORMANDX06]
field cdsMain.TA001
  label = 批号
  width = 16
  hint = [F2]批号查询|按批号找计划
field cdsMain.TA003
  label = 属性
  choice P = P:采购件
  choice M = M:自制件
field cdsMain.TA006
  label = 说明
  width = 0
field cdsMain.TA029
  choice 1 = 是
  choice 0 = 否
field cdsMain.TA030
  choice S = 供应商
  choice W = 仓库
  choice C = 客户
field cdsMain.TA999
  label = 没有的字段
field cdsBody1.TA006
  label = 行说明
object edTA006.Font.Name = 黑体
object edTA006.Font.Style = [fsBold,fsItalic]
object edTA006.Font.Charset = GB2312_CHARSET
object edTA001.Color = clYellow
object lblTitle.Caption = 计划维护
object memNote.Lines = 第一行
object nothere.Caption = x

[BASE]
field cdsMain.TA001
  label = 基础批号
object lblTitle.Caption = 基础
)";

TEST_F(DictionaryTest, FieldRowsChangeLabelsWidthsHintsAndChoiceLists) {
  WriteDictionary(kPlanSource);
  auto texts = ApplyFields();
  ASSERT_NE(texts, nullptr);

  EXPECT_EQ(Field("TA001")->DisplayLabel(), "批号");
  EXPECT_EQ(Field("TA001")->DisplayWidth(), 16);
  EXPECT_EQ(window->edTA001->Hint(), "[F2]批号查询|按批号找计划");
  EXPECT_EQ(window->lblTA001->Caption(), "批号") << "data labels are refreshed";

  EXPECT_EQ(Field("TA006")->DisplayLabel(), "说明");
  EXPECT_FALSE(Field("TA006")->Visible()) << "width 0 hides the field";
  EXPECT_EQ(window->dm->cdsBody1->FieldByName("TA006")->DisplayLabel(), "行说明")
      << "the same field name in another dataset has its own row";

  // A combo box entry is display text, tab, value: "choice P = P:采购件" becomes "P:采购件\tP".
  const std::vector<std::string> items = {"P:采购件\tP", "M:自制件\tM"};
  EXPECT_TRUE(window->cboTA003->MapList());
  EXPECT_EQ(window->cboTA003->Items().ToVector(), items);
  EXPECT_EQ(window->cboTA003G->Items().ToVector(), items) << "the grid editor gets them too";
  // The row for TA003 gives no hint, and that empty text still replaces the designed "属性".
  EXPECT_EQ(window->cboTA003->Hint(), "") << "the bound control takes the row's hint";
  EXPECT_EQ(window->cboTA003G->Hint(), "表格") << "the grid editor is not the bound control";

  // The order of the choices decides: the first, 1, is the checked value and the second, 0, the
  // unchecked one.
  EXPECT_EQ(window->chkTA029->ValueChecked(), "1");
  EXPECT_EQ(window->chkTA029->ValueUnchecked(), "0");
  // A radio group keeps texts and values in two parallel lists, where the combo box joins them
  // with a tab.
  EXPECT_EQ(window->rgTA030->Items().ToVector(),
            (std::vector<std::string>{"供应商", "仓库", "客户"}));
  EXPECT_EQ(window->rgTA030->Values().ToVector(), (std::vector<std::string>{"S", "W", "C"}));

  // Seven field rows stand under [ORMANDX06]; without TA999 six remain, in source order, so index
  // 1 below is TA003.
  ASSERT_EQ(texts->Records().size(), 6u) << "the row of the missing field is left out";
  const TDDFieldRecord& choice = texts->Records()[1];
  EXPECT_EQ(choice.fieldName, "TA003");
  // Both lists end every entry with ";", the last one too, and match by position: P with "P:采购件",
  // M with "M:自制件".
  EXPECT_EQ(choice.valueList, "P;M;");
  EXPECT_EQ(choice.displayList, "P:采购件;M:自制件;");
  EXPECT_EQ(choice.control.Get(), window->cboTA003);
}

TEST_F(DictionaryTest, ObjectRowsSetPropertiesByPathIncludingTheFont) {
  WriteDictionary(kPlanSource);
  ApplyObjectDictionary("CHT", "ORMANDX06", window);
  const vcl::TFont& font = window->edTA006->Font();
  EXPECT_EQ(font.Name(), "黑体");
  EXPECT_TRUE(font.Bold());
  // Exact equality also shows that no style but the two named in the row is on.
  EXPECT_EQ(font.Style(),
            vcl::FontStyle(vcl::TFontStyle::fsBold) | vcl::FontStyle(vcl::TFontStyle::fsItalic));
  EXPECT_EQ(font.Charset(), vcl::GB2312_CHARSET);
  EXPECT_EQ(window->edTA001->Color(), vcl::clYellow);
  EXPECT_EQ(window->lblTitle->Caption(), "计划维护");
  EXPECT_EQ(window->memNote->Lines().ToVector(), std::vector<std::string>{"第一行"});
}

TEST_F(DictionaryTest, KeyIsComparedWithoutRegardToCase) {
  WriteDictionary(kPlanSource);
  ApplyFields("ormandx06");
  ApplyObjectDictionary("CHT", "OrmandX06", window);
  EXPECT_EQ(Field("TA001")->DisplayLabel(), "批号");
  EXPECT_EQ(window->lblTitle->Caption(), "计划维护");

  ApplyObjectDictionary("CHT", "base", window);
  EXPECT_EQ(window->lblTitle->Caption(), "基础") << "each key selects only its own rows";
}

// Each row breaks at a different step: Fnt is no property, Colr is none of the font, Caption is
// text with no properties below it, and "tall" is no number. None of them may throw out of the
// call.
TEST_F(DictionaryTest, MistypedPropertyPathLeavesTheComponentUnchanged) {
  WriteDictionary(R"([ORMANDX06]
object edTA006.Fnt.Color = clRed
object edTA006.Font.Colr = clRed
object edTA006.Caption.Color = clRed
object edTA006.Font.Height = tall
)");
  const vcl::TColor color = window->edTA006->Color();
  const vcl::TColor fontColor = window->edTA006->Font().Color();
  const int height = window->edTA006->Font().Height();
  ApplyObjectDictionary("CHT", "ORMANDX06", window);
  EXPECT_EQ(window->edTA006->Color(), color);
  EXPECT_EQ(window->edTA006->Font().Color(), fontColor);
  EXPECT_EQ(window->edTA006->Font().Height(), height);
}

// Nothing writes C_DATA here, so missing files must count as an empty dictionary, not as an error.
TEST_F(DictionaryTest, WithoutTheFilesTheDesignedTextsStay) {
  auto texts = ApplyFields();
  ApplyObjectDictionary("CHT", "ORMANDX06", window);
  ASSERT_NE(texts, nullptr);
  EXPECT_TRUE(texts->Records().empty());
  EXPECT_EQ(Field("TA001")->DisplayLabel(), "计划批号");
  EXPECT_EQ(window->lblTA001->Caption(), "计划批号");
  EXPECT_EQ(window->cboTA003->Items().ToVector(), std::vector<std::string>{"P:采购件\tP"});
  EXPECT_EQ(window->lblTitle->Caption(), "标题");
  // Without a window there is no object at all, whereas missing files give an object with no
  // records; callers must tell null from empty.
  EXPECT_EQ(CreateFieldDictionary("CHT", "ORMANDX06", nullptr, window->dm), nullptr);
}

TEST_F(DictionaryTest, OtherLanguageFilesAreNotRead) {
  WriteDictionary(kPlanSource);
  ApplyFields();
  EXPECT_EQ(Field("TA001")->DisplayLabel(), "批号");
  // The language is part of the file name, as in DDFDCHT.cds, and WriteDictionary writes only the
  // CHT files.
  auto english = CreateFieldDictionary("ENG", "ORMANDX06", window, window->dm);
  EXPECT_TRUE(english->Records().empty());
}

TEST_F(DictionaryTest, BrokenFilesApplyNothingAndRaiseNothing) {
  WriteDictionary(kPlanSource);
  const std::filesystem::path folder = DriveFolder('D') / "App" / "C_DATA";
  // Read before the loop overwrites the file, since the second case is its first half.
  const std::string good = ReadFile("D:\\App\\C_DATA\\DDFDCHT.cds");
  for (const std::string& broken :
       {std::string("not a data packet"), good.substr(0, good.size() / 2), std::string()}) {
    WriteFile("D:\\App\\C_DATA\\DDFDCHT.cds", broken);
    WriteFile("D:\\App\\C_DATA\\DDOBJCHT.cds", broken);
    EXPECT_NO_THROW(ApplyFields());
    EXPECT_NO_THROW(ApplyObjectDictionary("CHT", "ORMANDX06", window));
    EXPECT_EQ(Field("TA001")->DisplayLabel(), "计划批号");
    EXPECT_EQ(window->lblTitle->Caption(), "标题");
  }
  // A readable choice file is not enough: the field file must be there too.
  std::filesystem::remove(folder / "DDFDCHT.cds");
  EXPECT_TRUE(ApplyFields()->Records().empty());
}

TEST_F(DictionaryTest, FileOfAnotherShapeAppliesNothing) {
  // A datapacket without the dictionary's columns.
  auto other = core::MakeOwned<db::TClientDataSet>(nullptr);
  other->FieldDefs().Add("NAME", db::TFieldType::String, 10);
  other->CreateDataSet();
  other->Append();
  other->FieldByName("NAME")->SetAsString("x");
  other->Post();
  std::filesystem::create_directories(DriveFolder('D') / "App" / "C_DATA");
  // The files are well formed, so loading succeeds and the missing columns must be noticed
  // afterwards.
  for (const char* file : {"DDFDCHT.cds", "DDFMCHT.cds", "DDOBJCHT.cds"})
    other->SaveToFile((DriveFolder('D') / "App" / "C_DATA" / file).string());
  EXPECT_TRUE(ApplyFields()->Records().empty());
  EXPECT_NO_THROW(ApplyObjectDictionary("CHT", "ORMANDX06", window));
  EXPECT_EQ(Field("TA001")->DisplayLabel(), "计划批号");
}

TEST_F(DictionaryTest, ObjectRowWithoutValueIsSkipped) {
  auto rows = core::MakeOwned<db::TClientDataSet>(nullptr);
  for (const char* column : {"MO002", "MO003", "MO004", "MO005", "MO006"})
    rows->FieldDefs().Add(column, db::TFieldType::String, 40);
  rows->CreateDataSet();
  // The cast gives both list entries one type; nullptr and a literal alone would not form a list.
  // The row without a value comes first, so the second shows that skipping goes on to the next
  // row.
  for (const char* value : {static_cast<const char*>(nullptr), "新标题"}) {
    rows->Append();
    rows->FieldByName("MO002")->SetAsString("ORMANDX06");
    rows->FieldByName("MO003")->SetAsString(value ? "edTA006" : "lblTitle");
    rows->FieldByName("MO005")->SetAsString(value ? "Hint" : "Caption");
    // Left unassigned, MO006 is null, which differs from storing an empty text.
    if (value) rows->FieldByName("MO006")->SetAsString(value);
    rows->Post();
  }
  std::filesystem::create_directories(DriveFolder('D') / "App" / "C_DATA");
  rows->SaveToFile((DriveFolder('D') / "App" / "C_DATA" / "DDOBJCHT.cds").string());
  ApplyObjectDictionary("CHT", "ORMANDX06", window);
  EXPECT_EQ(window->lblTitle->Caption(), "标题");
  EXPECT_EQ(window->edTA006->Hint(), "新标题");
}

TEST_F(DictionaryTest, PercentRowsClearTheEditMaskAndDateRowsKeepIt) {
  WriteDictionary(R"([ORMANDX06]
field cdsMain.TA031
  kind = PERCENT
field cdsMain.TA001
  kind = DATE
)");
  ApplyFields();
  EXPECT_EQ(Field("TA031")->EditMask(), "");
  EXPECT_EQ(Field("TA001")->EditMask(), "AAAA");
  // A cleared DisplayLabel reads back as the field name, hence "TA031" and not an empty text.
  EXPECT_EQ(Field("TA031")->DisplayLabel(), "TA031") << "a row without a label clears it";
}

TEST_F(DictionaryTest, FieldWithoutChoicesKeepsItsDesignedList) {
  WriteDictionary(R"([ORMANDX06]
field cdsMain.TA003
  label = 属性
)");
  ApplyFields();
  EXPECT_EQ(window->cboTA003->Items().ToVector(), std::vector<std::string>{"P:采购件\tP"});
  EXPECT_EQ(window->chkTA029->ValueChecked(), "Y");
}

TEST_F(DictionaryTest, PositionsMoveTheWindowsOwnDatasetsWhereTheCountMatches) {
  WriteDictionary(R"([ORMANDX06]
field cdsMain.TA001
  position = 0
field cdsMain.TA006
  position = 2
field cdsMain.TA003
  position = 2
)");
  auto texts = ApplyFields();
  ASSERT_EQ(texts->Records().size(), 3u);
  // The window's cdsMain held TA006, TA001, TA003. Record 0 (TA001, position 0) moves;
  // record 1 (TA006, position 2) does not, its count being 1; record 2 (TA003, 2) stays at 2.
  std::vector<std::string> order;
  // Moving TA001 from index 1 to 0 in TA006, TA001, TA003 gives this order.
  for (db::TField* field : window->cdsMain->FieldList()) order.push_back(field->FieldName());
  EXPECT_EQ(order, (std::vector<std::string>{"TA001", "TA006", "TA003"}));
  EXPECT_EQ(Field("TA001")->Index(), 0) << "the data module's own fields keep their places";
  // The module defined TA001, TA003, TA006, so TA006 was at 2 already.
  EXPECT_EQ(Field("TA006")->Index(), 2);
}

TEST_F(DictionaryTest, RecordsForgetControlsThatWereFreed) {
  WriteDictionary(kPlanSource);
  auto texts = ApplyFields();
  // The record holds a reference that is cleared when the control is destroyed. window->edTA001
  // itself is a plain pointer and must not be used after this.
  window->edTA001->Free();
  EXPECT_EQ(texts->Records()[0].control.Get(), nullptr);
}

}  // namespace
