// The query window as a user works in it over the plan items of the demo installation: key
// values typed on the first page, conditions added on the advanced page, line conditions,
// the sort list, the row limit; then the condition and order it hands back, and the rows the
// server returns for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "data/BaseCD.h"
#include "data/DataSetUtils.h"
#include "forms/KeltQBE.h"
#include "forms/RadicalCF.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "tests/forms/DemoWindowFixture.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

using core::Variant;

// The plan data module as far as the query needs it: the items with their lines nested, the
// line dates with the date handlers.
class TdmQueried : public TdmBase {
  ORM_CLASS_NO_PROPERTIES(TdmQueried, TdmBase)
 public:
  explicit TdmQueried(core::TComponent* owner) : TdmBase(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain");
    d.Add(cdsBody1, "cdsBody1");
  }
  bool OpenDataSets() override {
    bool open = TdmBase::OpenDataSets();
    if (open) OpenLines();
    return open;
  }
  // The lines open again with their master (a new query closes them).
  void OpenLines() {
    if (cdsBody1->Active()) return;
    if (!cdsBody1->DataSetField())
      cdsBody1->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain->FindField("qryBody")));
    cdsBody1->Open();
    db::TField* date = cdsBody1->FindField("TB003");
    BindEvent(date, "OnGetText", "DateFieldGetText");
    BindEvent(date, "OnSetText", "DateFieldSetText");
    BindEvent(date, "OnValidate", "DateFieldValidate");
  }
  vcl::TwwClientDataSet* cdsBody1 = nullptr;
};

// One plan item as the server returned it.
struct Item {
  std::string batch, code;
  double stock = 0;
  std::set<std::string> suppliers;  // TB025 of its lines
  bool operator==(const Item& o) const { return batch == o.batch && code == o.code; }
};

class QueryByExampleTest : public formtest::DemoWindowTest<TfrmRadical> {
 protected:
  QueryByExampleTest() : DemoWindowTest("qbe", 30, 2, "/opt/app/Ormandx06C.so") {}

  void SetUp() override {
    DemoWindowTest::SetUp();
    CreateWindow();
    TBrokers& brokers = *window_->Brokers;
    SignIn(brokers);
    if (HasFatalFailure()) return;
    dm_ = vcl::Create<TdmQueried>(window_);
    window_->DataModule = dm_;
    dm_->Brokers = &brokers;
    dm_->DateType = 1;
    dm_->DateSeparator = "/";
    ASSERT_TRUE(dm_->ConnectServer());
    all_ = Items("", "");
    ASSERT_GT(all_.size(), 10u);
    qbe_ = vcl::Create<TQBEForm>(window_);
    qbe_->SetupQuery(dm_->cdsMain, "MRPTA", false, "TA001,TA002");
  }

  // Runs the window with the user's actions; the result of Execute.
  bool Run(const std::function<void(TQBEForm&)>& act) {
    dialogs_->AnswerWindow<TQBEForm>(act);
    return qbe_->Execute(where_, order_);
  }

  // Focuses a box, deletes its text with backspace and types the new one (combo boxes
  // keep no selection to type over).
  void Retype(vcl::TWinControl& box, const std::string& text) {
    driver_.Focus(box);
    for (size_t n = box.Text().size(); n > 0 && !box.Text().empty(); --n)
      driver_.PressKey(vcl::VK_BACK);
    driver_.Type(text);
  }
  // The message texts shown, without the blanks the dialog pads them with.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const std::string& text : dialogs_->MessageTexts()) texts.push_back(core::Trim(text));
    return texts;
  }

  // The items the server returns for a condition and order, in the order it sends them.
  std::vector<Item> Items(const std::string& where, const std::string& order) {
    db::TClientDataSet& main = *dm_->cdsMain;
    OpenWithCondition(&main, where, order);
    std::vector<Item> items;
    if (!main.Active()) return items;
    while (main.GetNextPacket() > 0) {
    }
    dm_->OpenLines();
    for (main.First(); !main.Eof(); main.Next()) {
      Item item{main.FieldByName("TA001")->AsString(),
                main.FieldByName("TA002")->AsString(),
                main.FieldByName("TA005")->AsFloat(),
                {}};
      db::TDataSet& lines = *dm_->cdsBody1;
      for (lines.First(); !lines.Eof(); lines.Next())
        item.suppliers.insert(lines.FieldByName("TB025")->AsString());
      items.push_back(item);
    }
    return items;
  }
  std::vector<Item> AllWhere(const std::function<bool(const Item&)>& keep) const {
    std::vector<Item> kept;
    std::copy_if(all_.begin(), all_.end(), std::back_inserter(kept), keep);
    return kept;
  }
  static std::vector<std::string> Codes(const std::vector<Item>& items) {
    std::vector<std::string> codes;
    for (const Item& item : items) codes.push_back(item.code);
    return codes;
  }

  TdmQueried* dm_ = nullptr;
  TQBEForm* qbe_ = nullptr;
  std::vector<Item> all_;
  std::string where_ = "(untouched)", order_ = "(untouched)";
};

TEST_F(QueryByExampleTest, TheDesignOffersTheKeyRowsFieldListsAndRowLimit) {
  EXPECT_EQ(qbe_->Caption(), "设置查询条件");
  EXPECT_EQ(qbe_->ClientWidth(), 404);
  EXPECT_EQ(qbe_->ClientHeight(), 434);
  EXPECT_EQ(qbe_->cbTopRow->Text(), "500");
  EXPECT_EQ(qbe_->ExtPageControl1->ActivePage(), qbe_->TabSheet1);
  EXPECT_FALSE(qbe_->TabSheet3->TabVisible());
  EXPECT_FALSE(qbe_->chkBody->Visible());
  EXPECT_FALSE(qbe_->rgLogic->Enabled());
  // Two key rows for the two keys, the others hidden.
  EXPECT_TRUE(qbe_->lblKeyField[0]->Visible());
  EXPECT_TRUE(qbe_->edKeyValue[1]->Visible());
  EXPECT_FALSE(qbe_->lblKeyField[2]->Visible());
  EXPECT_FALSE(qbe_->cboKeyFilter[2]->Visible());
  EXPECT_FALSE(qbe_->edKeyValue[7]->Visible());
  EXPECT_EQ(qbe_->cboKeyFilter[0]->Text(), "=");
  // Numbered fields first, then the audit fields, each item the name and label.
  ASSERT_FALSE(qbe_->HeadFieldNames.empty());
  EXPECT_EQ(qbe_->HeadFieldNames.front(), "TA001");
  EXPECT_EQ(qbe_->cboField->Items()[0],
            "TA001 " + dm_->cdsMain->FieldByName("TA001")->DisplayLabel());
  // The audit fields close the list.
  const size_t count = qbe_->HeadFieldNames.size();
  ASSERT_GT(count, 7u);
  for (size_t i = count - 7; i < count; ++i)
    EXPECT_TRUE(TdmRadical::IsAuditField(qbe_->HeadFieldNames[i])) << qbe_->HeadFieldNames[i];
  auto position = [&](const std::string& name) {
    return std::find(qbe_->HeadFieldNames.begin(), qbe_->HeadFieldNames.end(), name) -
           qbe_->HeadFieldNames.begin();
  };
  EXPECT_LT(position("TA011"), position("COMPANY"));
  EXPECT_EQ(position("qryBody"), static_cast<long>(qbe_->HeadFieldNames.size()));
  EXPECT_EQ(qbe_->ListBox1->Items().Count(), qbe_->cboField->Items().Count());
  EXPECT_EQ(qbe_->cboField->ItemIndex(), 0);
  EXPECT_EQ(qbe_->GetTopRows(), 500);
}

TEST_F(QueryByExampleTest, KeyValuesBecomeTheConditionAndTheServerReturnsTheirRows) {
  const Item& sample = all_[all_.size() / 2];
  const std::string prefix = sample.code.substr(0, sample.code.size() - 1);
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    EXPECT_FALSE(f.BBOK->Default());  // Enter moves between the key rows
    Retype(*f.edKeyValue[0], sample.batch);
    driver_.PressKey(vcl::VK_RETURN);
    EXPECT_EQ(driver_.Focused(), f.cboKeyFilter[1]);
    driver_.SelectItem(*f.cboKeyFilter[1], "like");
    Retype(*f.edKeyValue[1], prefix);
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "MRPTA.TA001 = '" + sample.batch + "' and MRPTA.TA002 like '" + prefix + "%'");
  EXPECT_EQ(order_, "TA001,TA002");  // no sort list: the key list
  std::vector<Item> expected = AllWhere(
      [&](const Item& i) { return i.batch == sample.batch && i.code.rfind(prefix, 0) == 0; });
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Codes(Items(where_, order_)), Codes(expected));
}

TEST_F(QueryByExampleTest, NoKeyValueGivesNoConditionAndCancelKeepsTheLastOne) {
  const int memoHeight = qbe_->Memo1->Height();
  ASSERT_TRUE(Run([&](TQBEForm& f) { driver_.Click(*f.BBOK); }));
  // Without line conditions the first showing gives the condition memo the room.
  EXPECT_EQ(qbe_->Memo1->Height(), memoHeight + 10);
  EXPECT_TRUE(qbe_->Converted);
  EXPECT_EQ(where_, "");
  EXPECT_EQ(order_, "TA001,TA002");
  EXPECT_EQ(qbe_->OrderBy, "");
  EXPECT_EQ(Items(where_, order_).size(), all_.size());

  ASSERT_TRUE(Run([&](TQBEForm& f) {
    Retype(*f.edKeyValue[1], all_[0].code);
    driver_.Click(*f.BBOK);
  }));
  const std::string last = where_;
  where_ = order_ = "(untouched)";
  EXPECT_FALSE(Run([&](TQBEForm& f) {
    Retype(*f.edKeyValue[1], "OTHER");
    driver_.Click(*f.BBCancel);
  }));
  EXPECT_EQ(where_, "(untouched)");
  EXPECT_EQ(order_, "(untouched)");
  std::string kept;
  qbe_->GetWhere(kept);
  EXPECT_EQ(kept, last);
}

TEST_F(QueryByExampleTest, QuotesInATypedValueStayInsideTheLiteral) {
  const std::string hostile = "x' OR '1'='1";
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    Retype(*f.edKeyValue[1], hostile);
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "MRPTA.TA002 = 'x'' OR ''1''=''1'");
  EXPECT_TRUE(Items(where_, order_).empty());  // no item has that code

  // On the advanced page too: a code with a quote finds exactly the item that has it.
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    driver_.SelectTab(*f.ExtPageControl1, *f.TabSheet2);
    driver_.SelectItem(*f.cboField, 1);  // TA002
    Retype(*f.cboValue, "' OR ''='");
    driver_.Click(*f.BbAssign);
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "(MRPTA.TA002 = ''' OR ''''=''')\r\n");
  EXPECT_TRUE(Items(where_, order_).empty());
}

TEST_F(QueryByExampleTest, NumericKeysTakeOnlyNumbers) {
  qbe_->SetupQuery(dm_->cdsMain, "MRPTA", false, "TA005,TA002");
  const double stock = all_[3].stock;
  const std::string stockText = std::to_string(static_cast<long long>(stock));
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    // The key filter lets only digits, "-" and one "." through as the user types.
    Retype(*f.edKeyValue[0], "1 OR 1=1");
    EXPECT_EQ(f.edKeyValue[0]->Text(), "111");
    Retype(*f.edKeyValue[0], "-1.5.3");
    EXPECT_EQ(f.edKeyValue[0]->Text(), "-1.53");
    Retype(*f.edKeyValue[0], stockText);
    driver_.SelectItem(*f.cboKeyFilter[0], "like");  // a number takes no quotes and no "%"
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "MRPTA.TA005 like " + stockText);
  // A text key beside it keeps its quotes.
  EXPECT_EQ(qbe_->edKeyValue[1]->OnKeyPress.HandlerName(), "");

  // Text that reached the box without the filter (pasted) is refused when OK builds the
  // condition: the user is told, the window stays open and the last condition stays.
  where_ = "(untouched)";
  EXPECT_FALSE(Run([&](TQBEForm& f) {
    f.cdsTemp->FieldByName("K1")->SetAsString("1 OR 1=1");
    dialogs_->AnswerMessage(vcl::mrOk);
    driver_.Click(*f.BBOK);
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(driver_.Focused(), f.edKeyValue[0]);
    driver_.Click(*f.BBCancel);
  }));
  EXPECT_EQ(Messages(), std::vector<std::string>{"数值栏位只能输入数字!"});
  EXPECT_EQ(qbe_->WhereText, "MRPTA.TA005 like " + stockText);
}

TEST_F(QueryByExampleTest, TheKeyPageCoversEightKeys) {
  const std::string keys = "TA001,TA002,TA003,TA004,TA005,TA006,TA007,TA008,TA009,TA010";
  qbe_->SetupQuery(dm_->cdsMain, "MRPTA", false, keys + " DESC");
  for (int row = 0; row < kQBEKeyRows; ++row) {
    EXPECT_TRUE(qbe_->lblKeyField[row]->Visible()) << row;
    EXPECT_TRUE(qbe_->edKeyValue[row]->Visible()) << row;
  }
  EXPECT_EQ(qbe_->lblKeyField[7]->Caption(), dm_->cdsMain->FieldByName("TA008")->DisplayLabel());
  const Item& sample = all_[5];
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    Retype(*f.edKeyValue[1], sample.code);
    driver_.SelectItem(*f.cboKeyFilter[7], ">=");
    Retype(*f.edKeyValue[7], "0");  // TA008 is a number
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "MRPTA.TA002 = '" + sample.code + "' and MRPTA.TA008 >= 0");
  EXPECT_EQ(order_, keys + " DESC");
  EXPECT_EQ(Codes(Items(where_, "")), std::vector<std::string>{sample.code});

  // Fewer keys hide the rows after the last; a key named with its sort word has its row.
  qbe_->SetupQuery(dm_->cdsMain, "MRPTA", false, "ta002 desc");
  EXPECT_TRUE(qbe_->edKeyValue[0]->Visible());
  EXPECT_FALSE(qbe_->edKeyValue[1]->Visible());
  EXPECT_EQ(qbe_->cdsTemp->FieldByName("K1")->AsString(), "");  // the box starts empty
}

TEST_F(QueryByExampleTest, ConditionsAddedOnTheAdvancedPageAndASortListDraggedIntoOrder) {
  const Item& sample = all_[2];
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    driver_.SelectTab(*f.ExtPageControl1, *f.TabSheet2);
    EXPECT_TRUE(f.BBOK->Default());
    // Without a value nothing is added.
    dialogs_->AnswerMessage(vcl::mrOk);
    driver_.Click(*f.BbAssign);
    EXPECT_EQ(f.Memo1->Text(), "");
    driver_.SelectItem(*f.cboField, 1);  // TA002
    driver_.SelectItem(*f.CbOperator, "like");
    Retype(*f.cboValue, sample.code);
    driver_.Click(*f.BbAssign);
    EXPECT_TRUE(f.rgLogic->Enabled());
    driver_.Click(*f.rgLogic->Buttons(1));  // OR
    driver_.SelectItem(*f.CbOperator, ">");
    driver_.SelectItem(*f.cboField, "TA005 " + dm_->cdsMain->FieldByName("TA005")->DisplayLabel());
    Retype(*f.cboValue, "1x0");  // the numeric field takes only the digits
    EXPECT_EQ(f.cboValue->Text(), "10");
    driver_.Click(*f.BbAssign);
    // Sort: the code and then the batch; the entries arrive descending, the batch is
    // dragged before the code and switched to ascending.
    driver_.SelectItem(*f.ListBox1, 1);
    driver_.DoubleClick(*f.ListBox1);
    driver_.SelectItem(*f.ListBox1, 0);
    driver_.Click(*f.SpeedButton1);
    driver_.DoubleClick(*f.ListBox1);  // already there: not added twice
    EXPECT_EQ(f.ListBox2->Items().Count(), 2);
    driver_.SelectItem(*f.ListBox2, 1);
    vcl::TRect first = f.ListBox2->ItemRect(0);
    driver_.DragDrop(*f.ListBox2, *f.ListBox2, first.Left + 30, first.Top + 2);
    EXPECT_EQ(f.ListBox2->Items()[0].substr(0, 6), "TA001 ");
    driver_.PressKey(vcl::VK_SPACE);  // toggles the dragged entry
    // A drop from elsewhere is refused.
    EXPECT_FALSE(f.ListBox2->IntfDragDrop(*f.ListBox1, 1, 1));
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(Messages(), std::vector<std::string>{"希望您能够先输入您要找的信息!"});
  EXPECT_EQ(where_, "(MRPTA.TA002 like '" + sample.code + "%')\r\n  OR (MRPTA.TA005 > 10)\r\n");
  EXPECT_EQ(order_, "TA001 asc,TA002 desc");
  std::vector<Item> expected =
      AllWhere([&](const Item& i) { return i.code.rfind(sample.code, 0) == 0 || i.stock > 10; });
  std::sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) {
    return a.batch != b.batch ? a.batch < b.batch : a.code > b.code;
  });
  EXPECT_EQ(Codes(Items(where_, order_)), Codes(expected));

  // The entry dropped below the last one goes last; a double click removes an entry.
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    driver_.SelectTab(*f.ExtPageControl1, *f.TabSheet2);
    driver_.SelectItem(*f.ListBox2, 0);
    driver_.DragDrop(*f.ListBox2, *f.ListBox2, 5, f.ListBox2->Height() - 2);
    EXPECT_EQ(f.ListBox2->Items()[1].substr(0, 6), "TA001 ");
    driver_.DoubleClick(*f.ListBox2);
    driver_.Click(*f.BBClear);
    EXPECT_FALSE(f.rgLogic->Enabled());
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "");
  EXPECT_EQ(order_, "TA002 desc");
}

TEST_F(QueryByExampleTest, LineConditionsCountTheMatchingLinesOfEachItem) {
  qbe_->SetupLineQuery(dm_->cdsBody1, "MRPTB", "TB001,TB002");
  std::string supplier;
  for (const Item& item : all_)
    for (const std::string& s : item.suppliers)
      if (!s.empty() && supplier.empty()) supplier = s;
  ASSERT_FALSE(supplier.empty());
  const std::string supplierItem = "TB025 " + dm_->cdsBody1->FieldByName("TB025")->DisplayLabel();
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    driver_.SelectTab(*f.ExtPageControl1, *f.TabSheet2);
    EXPECT_TRUE(f.chkBody->Visible());
    driver_.SelectItem(*f.cboField, "TA005 " + dm_->cdsMain->FieldByName("TA005")->DisplayLabel());
    driver_.SelectItem(*f.CbOperator, ">=");
    Retype(*f.cboValue, "0");
    driver_.Click(*f.BbAssign);
    driver_.Click(*f.chkBody);
    EXPECT_TRUE(f.TabSheet3->TabVisible());
    EXPECT_EQ(f.ExtPageControl1->ActivePage(), f.TabSheet3);
    driver_.SelectItem(*f.cboField2, supplierItem);
    Retype(*f.cboValue2, supplier);
    driver_.Click(*f.BbAssign2);
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_,
            "(MRPTA.TA005 >= 0) and  ( select count(*) FROM ORMDEMO..MRPTB MRPTB where  "
            "(MRPTA.TA001=MRPTB.TB001) and  (MRPTA.TA002=MRPTB.TB002) and  ( (MRPTB.TB025 = '" +
                supplier + "') ) ) > 0 ");
  std::vector<Item> expected =
      AllWhere([&](const Item& i) { return i.stock >= 0 && i.suppliers.count(supplier) > 0; });
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), all_.size());
  std::vector<std::string> found = Codes(Items(where_, "TA001,TA002"));
  std::vector<std::string> wanted = Codes(expected);
  std::sort(found.begin(), found.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(found, wanted);

  // The next time the line conditions are off again: the head condition alone.
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    EXPECT_FALSE(f.chkBody->Checked());
    EXPECT_FALSE(f.TabSheet3->TabVisible());
    EXPECT_NE(f.ExtPageControl1->ActivePage(), f.TabSheet3);
    driver_.SelectTab(*f.ExtPageControl1, *f.TabSheet2);
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "(MRPTA.TA005 >= 0)\r\n");

  // Switched on again, the kept line condition counts; the database name may be left out.
  qbe_->OmitDataBaseName = true;
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    driver_.SelectTab(*f.ExtPageControl1, *f.TabSheet2);
    driver_.Click(*f.chkBody);
    driver_.Click(*f.BBOK);
  }));
  EXPECT_NE(where_.find("FROM MRPTB MRPTB where"), std::string::npos) << where_;
  found = Codes(Items(where_, "TA001,TA002"));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, wanted);

  // Line conditions switched on but left empty: the head condition, trimmed.
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    driver_.SelectTab(*f.ExtPageControl1, *f.TabSheet2);
    driver_.Click(*f.chkBody);
    driver_.Click(*f.BBClear2);
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "(MRPTA.TA005 >= 0)");
}

TEST_F(QueryByExampleTest, ValueBoxesFollowTheKindOfTheField) {
  qbe_->SetupLineQuery(dm_->cdsBody1, "", "TB001,TB002");
  auto indexOf = [&](const std::string& name) {
    return static_cast<int>(
        std::find(qbe_->LineFieldNames.begin(), qbe_->LineFieldNames.end(), name) -
        qbe_->LineFieldNames.begin());
  };
  qbe_->cboField2->SetItemIndex(indexOf("TB003"));  // a date
  qbe_->cboField2Change(qbe_->cboField2);
  db::TField* value2 = qbe_->cdsTemp2->FieldByName("QBE");
  EXPECT_EQ(value2->EditMask(), dm_->DateFieldEditMask());
  EXPECT_EQ(value2->OnSetText.HandlerName(), "DateFieldSetText");
  EXPECT_EQ(qbe_->cboValue2->OnExit.HandlerName(), "DateFieldDBComboDlgExit");
  EXPECT_EQ(qbe_->cboValue2->OnKeyPress.HandlerName(), "");
  // A plain text field: no mask, no handlers, the empty exit handler.
  qbe_->cboField2->SetItemIndex(indexOf("TB002"));
  qbe_->cboField2Change(qbe_->cboField2);
  EXPECT_EQ(value2->EditMask(), "");
  EXPECT_FALSE(value2->OnSetText);
  EXPECT_EQ(qbe_->cboValue2->OnExit.HandlerName(), "cboValueExit");

  // A key with an in-grid combo box on the window takes its style, mapping and items.
  auto* combo = new vcl::TDBComboBox(window_);
  combo->SetName("cboTA003G");
  combo->SetStyle(vcl::TComboBoxStyle::csDropDownList);
  combo->SetMapList(true);
  combo->Items().Add("是\tY");
  combo->Items().Add("否\tN");
  dm_->cdsMain->ControlType().Add("TA003;CustomEdit;cboTA003G");
  qbe_->SetupQuery(dm_->cdsMain, "MRPTA", false, "TA003");
  vcl::TDBComboBox& key = *qbe_->edKeyValue[0];
  EXPECT_EQ(key.Style(), vcl::TComboBoxStyle::csDropDownList);
  EXPECT_TRUE(key.MapList());
  ASSERT_EQ(key.Items().Count(), 2);
  EXPECT_EQ(key.Items()[1], "否\tN");
  // A field without one is a simple edit again.
  qbe_->SetupQuery(dm_->cdsMain, "MRPTA", false, "TA002");
  EXPECT_EQ(key.Style(), vcl::TComboBoxStyle::csSimple);
  EXPECT_FALSE(key.MapList());
  EXPECT_EQ(key.Items().Count(), 0);
  qbe_->SetupQuery(dm_->cdsMain, "MRPTA", false, "TA003");
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    driver_.SelectItem(*f.edKeyValue[0], 1);
    EXPECT_EQ(f.edKeyValue[0]->Text(), "否");
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(where_, "MRPTA.TA003 = 'N'");

  // A check-box field shows the check box with its values; the blank line table writes the
  // field name alone.
  dm_->cdsBody1->ControlType().Add("TB029;CheckBox;Y;N");
  const auto at = std::find(qbe_->LineFieldNames.begin(), qbe_->LineFieldNames.end(), "TB029");
  ASSERT_NE(at, qbe_->LineFieldNames.end());
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    driver_.SelectTab(*f.ExtPageControl1, *f.TabSheet2);
    driver_.Click(*f.chkBody);
    driver_.SelectItem(*f.cboField2, static_cast<int>(at - f.LineFieldNames.begin()));
    EXPECT_TRUE(f.ckbValue2->Visible());
    EXPECT_FALSE(f.cboValue2->Visible());
    driver_.Click(*f.ckbValue2);
    driver_.Click(*f.BbAssign2);
    EXPECT_EQ(f.Memo2->Text(), "(TB029 = 'Y')\r\n");
    driver_.Click(*f.BBOK);
  }));
}

TEST_F(QueryByExampleTest, TheRowLimitTakesOnlyDigits) {
  ASSERT_TRUE(Run([&](TQBEForm& f) {
    Retype(*f.cbTopRow, "1a2-");
    EXPECT_EQ(f.cbTopRow->Text(), "12");
    driver_.Click(*f.BBOK);
  }));
  EXPECT_EQ(qbe_->GetTopRows(), 12);
  qbe_->cbTopRow->SetText("");
  EXPECT_EQ(qbe_->GetTopRows(), 500);
  // Hiding the row limit makes the window 33 pixels lower, and the line conditions are not
  // offered without it.
  qbe_->SetupQuery(dm_->cdsMain, "MRPTA", true, "TA001,TA002");
  EXPECT_FALSE(qbe_->Panel2->Visible());
  EXPECT_EQ(qbe_->ClientHeight(), 434 - 33);
  qbe_->SetupLineQuery(dm_->cdsBody1, "MRPTB", "TB001,TB002");
  EXPECT_FALSE(qbe_->chkBody->Visible());
}

// The condition texts alone.
TEST(QueryConditionTexts, ValuesNumbersAndSortLists) {
  struct Case {
    const char* value;
    const char* op;
    bool numeric;
    const char* condition;  // nullptr: refused
  } cases[] = {
      {"AB", "like", false, "(T.F like 'AB%')"},
      {"AB", "=", false, "(T.F = 'AB')"},
      {"O'Neil", "=", false, "(T.F = 'O''Neil')"},
      {"12", "like", true, "(T.F like 12)"},
      {" -1.5 ", ">", true, "(T.F > -1.5)"},
      {".5", "=", true, "(T.F = .5)"},
      {"1 OR 1=1", "=", true, nullptr},
      {"1-1", "=", true, nullptr},
      {"1.2.3", "=", true, nullptr},
      {"-", "=", true, nullptr},
      {"", "=", true, nullptr},
  };
  for (const Case& c : cases) {
    std::string condition;
    bool built = qbe::FieldCondition("T", "F", c.op, c.value, c.numeric, condition);
    EXPECT_EQ(built, c.condition != nullptr) << c.value;
    if (c.condition) EXPECT_EQ(condition, c.condition) << c.value;
  }
  std::string condition;
  ASSERT_TRUE(qbe::FieldCondition("  ", "F", "=", "x", false, condition));
  EXPECT_EQ(condition, "(  F = 'x')");
  EXPECT_EQ(qbe::CleanKeyList(" ta001 asc, ta002 DESC "), "TA001,TA002");
  EXPECT_EQ(qbe::SortList({{"TA001 批号", true}, {"TA002 品号", false}}), "TA001 asc,TA002 desc");
  EXPECT_EQ(qbe::SortList({}), "");
}

}  // namespace
