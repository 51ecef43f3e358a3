// The component helpers: fields written past read-only, browsing checks, list copies, the
// last controls of head pages, and controls found by their field.
#include "controls/ControlUtils.h"

#include "controls/FDbChkBox.h"
#include "platform/core/Exceptions.h"
#include "tests/controls/ControlsFixture.h"

namespace controls_test {
namespace {

// Checks the component helpers on a head form with its client dataset. The fixtures prepare a
// dataset that is inserting a record so that its fields can be written, a page control with three
// head pages and a browse page, and three kinds of controls bound to one field. A test then calls
// a helper and reads the effect from the field, the list or the controls themselves. Several cases
// pass null, empty names or unusable text, because the helpers must cope with these as well.
class SetFieldValueTest : public ControlsTest {
 protected:
  THeadForm& form = HeadForm();
  db::TClientDataSet& items = *form.cdsMain;
  void SetUp() override { items.Append(); }
};

TEST_F(SetFieldValueTest, TextLongerThanTheFieldNeverSplitsACharacter) {
  db::TField* code = items.FieldByName("TA001");  // 10 bytes
  // Nine ASCII bytes and a character whose first byte is the tenth.
  ASSERT_TRUE(SetFieldValue(code, "123456789中", false));
  EXPECT_EQ(code->AsString(), "123456789");
  // A Chinese character counts as two bytes here: 8 + 2 fills the 10 bytes exactly and the next
  // character is dropped whole, while the 9 + 2 above would need 11.
  ASSERT_TRUE(SetFieldValue(code, "12345678中文", false));
  EXPECT_EQ(code->AsString(), "12345678中");
  ASSERT_TRUE(SetFieldValue(code, "ABCDEFGHIJKLMN", false));
  EXPECT_EQ(code->AsString(), "ABCDEFGHIJ");
}

TEST_F(SetFieldValueTest, ReadOnlyFieldIsWrittenAndStaysReadOnly) {
  db::TField* code = items.FieldByName("TA001");
  code->SetReadOnly(true);
  ASSERT_TRUE(SetFieldValue(code, "P001", false));
  EXPECT_EQ(code->AsString(), "P001");
  EXPECT_TRUE(code->ReadOnly());
  // A direct write still throws, which shows that the helper lifts the read-only flag only for its
  // own write.
  EXPECT_THROW(code->SetAsString("P002"), core::Exception);
}

TEST_F(SetFieldValueTest, NumberFieldTakesEditTextThroughItsConversion) {
  db::TField* count = items.FieldByName("TA031");
  std::vector<std::string> converted;
  count->OnSetText = db::TFieldSetTextEvent([&](db::TField* f, const std::string& text) {
    converted.push_back(text);
    // Multiplying by 10 shows which way a value took: 12 arrives as 120 through the handler, while
    // 7 stays 7 when the handler is bypassed.
    f->SetAsInteger(std::stoi(text) * 10);
  });
  ASSERT_TRUE(SetFieldValue(count, "12", true));
  EXPECT_EQ(count->AsInteger(), 120);
  ASSERT_TRUE(SetFieldValue(count, "7", false));
  EXPECT_EQ(count->AsInteger(), 7) << "without the flag the text is the value";
  EXPECT_EQ(converted, std::vector<std::string>{"12"});
}

TEST_F(SetFieldValueTest, FailedWriteRestoresReadOnlyAndPassesTheError) {
  db::TField* count = items.FieldByName("TA031");
  count->SetReadOnly(true);
  // The text is no number, so the write fails while the read-only flag is lifted; the flag must be
  // set again on this path too.
  EXPECT_THROW(SetFieldValue(count, "many", false), core::Exception);
  EXPECT_TRUE(count->ReadOnly());
}

TEST(SetFieldValue, NoFieldWritesNothing) { EXPECT_FALSE(SetFieldValue(nullptr, "x", false)); }

TEST_F(ControlsTest, BrowsingNonEmptyNeedsAnOpenDatasetWithARecordInBrowseState) {
  THeadForm& form = HeadForm();
  db::TClientDataSet& items = *form.cdsMain;
  EXPECT_FALSE(IsBrowsingNonEmpty(nullptr));
  EXPECT_FALSE(IsBrowsingNonEmpty(&items)) << "empty";
  items.Append();
  EXPECT_FALSE(IsBrowsingNonEmpty(&items)) << "inserting";
  items.FieldByName("TA001")->SetAsString("P1");
  // Post ends the insert and leaves one record in browse state, the only step here at which the
  // check holds.
  items.Post();
  EXPECT_TRUE(IsBrowsingNonEmpty(&items));
  items.Close();
  EXPECT_FALSE(IsBrowsingNonEmpty(&items));
}

TEST_F(ControlsTest, CopySelectedItemsAddsWhatTheTargetLacks) {
  vcl::TListBox source(nullptr), target(nullptr);
  source.SetMultiSelect(true);
  for (const char* item : {"TA001", "TA002", "TA003"}) source.Items().Add(item);
  // The lower-case name must count as the selected TA002, so only TA003 is added.
  target.Items().Add("ta002");
  source.SetSelected(1, true);
  source.SetSelected(2, true);
  CopySelectedItems(&source, &target);
  EXPECT_EQ(target.Items().ToVector(), (std::vector<std::string>{"ta002", "TA003"}));
  // A null source has nothing to copy; the test only needs this call to return.
  CopySelectedItems(nullptr, &target);
}

TEST_F(ControlsTest, ComponentNameOfNothingIsEmpty) {
  EXPECT_EQ(GetComponentName(HeadForm().edTA001), "edTA001");
  EXPECT_EQ(GetComponentName(nullptr), "");
}

class PageEndTest : public ControlsTest {
 protected:
  THeadForm& form = HeadForm();
  vcl::TPageControl* pages = nullptr;
  // Pages in creation order: 0 to 2 are head pages and 3 is the browse page. The vector does not
  // follow later changes of the page index.
  std::vector<vcl::TTabSheet*> sheets;

  void SetUp() override {
    pages = new vcl::TPageControl(&form);
    pages->SetParent(&form);
    for (const char* name : {"tbsHead1", "tbsHead2", "tbsHead3", "tbsBrowse"}) {
      auto* page = new vcl::TTabSheet(&form);
      page->SetName(name);
      page->SetPageControl(pages);
      sheets.push_back(page);
    }
  }
  // Edits made on the same parent come in tab order as they are created, until a test changes it.
  vcl::TEdit* EditOn(vcl::TWinControl* parent, const std::string& name) {
    auto* edit = new vcl::TEdit(&form);
    edit->SetName(name);
    edit->SetParent(parent);
    return edit;
  }
};

TEST_F(PageEndTest, EachHeadPageGivesItsLastControlInTabOrder) {
  EditOn(sheets[0], "edA1");
  vcl::TEdit* a2 = EditOn(sheets[0], "edA2");
  // The tab order becomes edA3, edA1, edA2, so edA2 is the last one.
  EditOn(sheets[0], "edA3")->SetTabOrder(0);  // first in tab order, though created last
  // This page has only a hidden and a disabled edit, so it adds no entry to the list.
  EditOn(sheets[1], "edB1")->SetVisible(false);
  EditOn(sheets[1], "edB2")->SetEnabled(false);
  auto* panel = new vcl::TPanel(&form);
  panel->SetParent(sheets[2]);
  panel->SetName("pnlC");
  EditOn(panel, "edC1");  // not placed directly on the page
  EditOn(sheets[3], "edBrowse");

  vcl::TStringList list;
  vcl::TWinControl* last = nullptr;
  CollectPageEndControls(pages, list, last);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"edA2", "pnlC"}));
  // The panel itself stands for its page, and as the entry of the last page that counts it is also
  // returned in last.
  EXPECT_EQ(last, panel);
  EXPECT_NE(last, a2);
}

TEST_F(PageEndTest, LastPageCountsUnlessItIsTheBrowsePage) {
  EditOn(sheets[0], "edA1");
  EditOn(sheets[3], "edBrowse");
  vcl::TStringList list;
  vcl::TWinControl* last = nullptr;
  CollectPageEndControls(pages, list, last);
  EXPECT_EQ(list.ToVector(), std::vector<std::string>{"edA1"});

  // Only the name changes, so the page was left out for its name and not for its position.
  sheets[3]->SetName("tbsMore");
  // Cleared here so that the result does not depend on whether the helper empties the list itself.
  list.Clear();
  CollectPageEndControls(pages, list, last);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"edA1", "edBrowse"}));
  EXPECT_EQ(last->Name(), "edBrowse");
}

TEST_F(PageEndTest, OnlySixteenPagesCount) {
  for (int i = 0; i < 16; ++i) {
    auto* page = new vcl::TTabSheet(&form);
    page->SetPageControl(pages);
    // Each new page goes to the front and pushes the four original ones back, so sheets[0] ends at
    // index 16, the first beyond the limit of 0 to 15.
    page->SetPageIndex(0);
    EditOn(page, "edP" + std::to_string(i));
  }
  EditOn(sheets[0], "edLate");  // now page 16
  vcl::TStringList list;
  vcl::TWinControl* last = nullptr;
  CollectPageEndControls(pages, list, last);
  EXPECT_EQ(list.Count(), 16);
  EXPECT_EQ(list.IndexOf("edLate"), -1);
}

class ControlsByFieldTest : public ControlsTest {
 protected:
  // Must stay ahead of the controls below: members are initialised in declaration order, and Bound
  // uses form.
  THeadForm& form = HeadForm();
  // These three share one field, so a single name has to reach them all; the form adds chkTA029
  // for a second field and edTA001, which has none.
  vcl::TDBEdit* edit = Bound<vcl::TDBEdit>("edTA001D", "TA001");
  vcl::TDBComboBox* combo = Bound<vcl::TDBComboBox>("cboTA001", "TA001");
  vcl::TDBRadioGroup* radios = Bound<vcl::TDBRadioGroup>("rgTA001", "TA001");

  template <class T>
  T* Bound(const std::string& name, const std::string& field) {
    auto* control = new T(&form);
    control->SetName(name);
    control->SetParent(form.pnlHead);
    control->SetDataSource(form.dsMain);
    control->SetDataField(field);
    return control;
  }
};

TEST_F(ControlsByFieldTest, RequiredColourSkipsChoiceControls) {
  const vcl::TColor required = vcl::RGB(255, 255, 175);
  // The colours are noted beforehand, since the test is about no change and not about a particular
  // colour.
  const vcl::TColor comboBefore = combo->Color(), radiosBefore = radios->Color(),
                    boxBefore = form.chkTA029->Color();
  ColorControlsByField(&form, "TA001, TA029", ',', required);
  EXPECT_EQ(edit->Color(), required);
  EXPECT_EQ(combo->Color(), comboBefore);
  EXPECT_EQ(radios->Color(), radiosBefore);
  EXPECT_EQ(form.chkTA029->Color(), boxBefore);
  EXPECT_EQ(form.edTA001->Color(), vcl::clWindow) << "not bound to a field";
}

TEST_F(ControlsByFieldTest, KeyColourReachesEveryBoundControl) {
  // Blanks around a name and its letter case must not matter: " ta001 " still finds the controls
  // of TA001. With this colour the choice controls are no longer skipped.
  ColorControlsByField(&form, " ta001 ;TA029", ';', kKeyFieldColor);
  // The element type is spelled out because a braced list of different control pointers has no
  // common type to deduce.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{edit, combo, radios, form.chkTA029})
    EXPECT_EQ(c->Color(), kKeyFieldColor) << c->Name();
}

TEST_F(ControlsByFieldTest, EmptyNameEndsTheColourList) {
  // The unknown XX001 matches no control, and the empty name after it stops the list before TA001
  // is reached.
  ColorControlsByField(&form, "XX001,,TA001", ',', kKeyFieldColor);
  EXPECT_NE(edit->Color(), kKeyFieldColor);
}

TEST_F(ControlsByFieldTest, EnableByFieldCutsNamesAtTheirFirstBlank) {
  // "TA001 DESC" is cut to TA001, so an entry with a sort direction still finds its controls.
  EnableControlsByField(&form, "TA001 DESC;TA029", ';', false);
  EXPECT_FALSE(edit->Enabled());
  EXPECT_FALSE(combo->Enabled());
  EXPECT_FALSE(form.chkTA029->Enabled());
  EXPECT_TRUE(form.edTA001->Enabled()) << "a control without a field is not matched";
  // If an empty name matched, this call would enable controls again, so edit staying disabled
  // proves that it does not.
  EnableControlsByField(&form, ";;", ';', true);
  EXPECT_FALSE(edit->Enabled()) << "an empty name matches nothing";
  EnableControlsByField(&form, "TA001", ';', true);
  EXPECT_TRUE(edit->Enabled());
  EXPECT_TRUE(radios->Enabled());
}

}  // namespace
}  // namespace controls_test
