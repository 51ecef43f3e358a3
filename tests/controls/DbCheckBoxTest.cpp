// The data check box: field values shown as states, states written back as field values.
#include <optional>

#include "controls/FDbChkBox.h"
#include "platform/core/Exceptions.h"
#include "tests/controls/ControlsFixture.h"

namespace controls_test {
namespace {

using vcl::TCheckBoxState;

// Drives the data check box chkTA029 as a user would and compares its state with the field in the
// dataset. A click or key changes the box and puts the dataset into edit state, but the field gets
// its new value only when the focus leaves the box. ShowValue therefore posts a row for the box to
// show, the driver acts on the box, and Leave moves the focus to edTA001 before Stored is
// compared. The references to form, dataset and box are bound before each test body, so the window
// is already shown when it starts.
class DbCheckBoxTest : public ControlsTest {
 protected:
  THeadForm& form = HeadForm();
  db::TClientDataSet& items = *form.cdsMain;
  TFDbCheckBox& box = *form.chkTA029;

  // Appends a row holding `value` in TA029 (null for nullopt) and shows it.
  void ShowValue(std::optional<std::string> value) {
    // Append makes the new row current and it stays so after Post, which is why the box shows this
    // value and Stored reads it.
    items.Append();
    items.FieldByName("TA001")->SetAsString("P" + std::to_string(items.RecordCount() + 1));
    // Skipping the assignment leaves the field null, which is a different case from an empty text.
    if (value) items.FieldByName("TA029")->SetAsString(*value);
    items.Post();
  }
  std::string Stored() { return items.FieldByName("TA029")->AsString(); }
  // Leaves the box for the code edit, as a user clicks into it.
  void Leave() { ASSERT_TRUE(driver.Focus(*form.edTA001)); }
};

struct Shown {
  std::optional<std::string> value;
  TCheckBoxState state;
};

class DbCheckBoxStateTest : public DbCheckBoxTest, public ::testing::WithParamInterface<Shown> {};

TEST_P(DbCheckBoxStateTest, FieldValueShowsAsState) {
  ShowValue(GetParam().value);
  EXPECT_EQ(box.State(), GetParam().state);
}

// Case is ignored, a text matching neither value shows as grayed, and null counts as unchecked
// although it is not the unchecked value.
INSTANTIATE_TEST_SUITE_P(DefaultValues, DbCheckBoxStateTest,
                         ::testing::Values(Shown{"Y", TCheckBoxState::cbChecked},
                                           Shown{"y", TCheckBoxState::cbChecked},
                                           Shown{"N", TCheckBoxState::cbUnchecked},
                                           Shown{"n", TCheckBoxState::cbUnchecked},
                                           Shown{"X", TCheckBoxState::cbGrayed},
                                           Shown{std::nullopt, TCheckBoxState::cbUnchecked}));

TEST_F(DbCheckBoxTest, StartsWithYesNoValuesAndTheFieldsLabel) {
  TFDbCheckBox fresh(nullptr);
  EXPECT_EQ(fresh.ValueChecked(), "Y");
  EXPECT_EQ(fresh.ValueUnchecked(), "N");
  EXPECT_FALSE(fresh.ReadOnly());
  EXPECT_TRUE(fresh.AutoCaption());
  EXPECT_EQ(core::GetStringProp(&box, "DataField"), "TA029");
  EXPECT_EQ(core::GetObjectProp(&box, "DataSource"), form.dsMain);
}

TEST_F(DbCheckBoxTest, AlternativesMatchAnyAndTheFirstIsWritten) {
  box.SetValueChecked("Y;1");
  ShowValue("1");
  EXPECT_EQ(box.State(), TCheckBoxState::cbChecked);
  // A row with N gives the click something to change; the value written later is Y, the first
  // alternative, not the 1 that matched before.
  ShowValue("N");
  ASSERT_TRUE(driver.Click(box));
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(Stored(), "N") << "written when the record is updated";
  Leave();
  EXPECT_EQ(Stored(), "Y");
  // Leaving the box writes the field but does not post the record.
  EXPECT_EQ(items.State(), db::TDataSetState::Edit);
}

TEST_F(DbCheckBoxTest, UncheckingWritesTheFirstUncheckedAlternative) {
  box.SetValueUnchecked("N;0");
  ShowValue("Y");
  ASSERT_TRUE(driver.Click(box));
  Leave();
  EXPECT_EQ(Stored(), "N");
}

TEST_F(DbCheckBoxTest, GrayedClearsTheField) {
  box.SetAllowGrayed(true);
  ShowValue("N");
  // With grayed allowed, one click on an unchecked box leads to grayed, not to checked.
  ASSERT_TRUE(driver.Click(box));
  EXPECT_EQ(box.State(), TCheckBoxState::cbGrayed);
  Leave();
  EXPECT_TRUE(items.FieldByName("TA029")->IsNull());
}

TEST_F(DbCheckBoxTest, ChangedValuesReadTheStateAgain) {
  ShowValue("T");
  EXPECT_EQ(box.State(), TCheckBoxState::cbGrayed);
  box.SetValueChecked("T");
  EXPECT_EQ(box.State(), TCheckBoxState::cbChecked);
  // The text T now matches both lists, since t matches it without regard to case; the checked list
  // wins.
  box.SetValueUnchecked("t;F");
  EXPECT_EQ(box.State(), TCheckBoxState::cbChecked) << "checked values are compared first";
}

TEST_F(DbCheckBoxTest, BooleanFieldIsShownAndWrittenAsBoolean) {
  box.SetDataField("TA030");
  items.Append();
  items.FieldByName("TA030")->SetAsBoolean(true);
  items.Post();
  EXPECT_TRUE(box.Checked());
  ASSERT_TRUE(driver.Click(box));
  Leave();
  // Unchecking must store false; null would show as unchecked too, so the two are told apart here.
  EXPECT_FALSE(items.FieldByName("TA030")->IsNull());
  EXPECT_FALSE(items.FieldByName("TA030")->AsBoolean());
}

TEST_F(DbCheckBoxTest, ReadOnlyBoxOrDatasetChangesNothing) {
  ShowValue("N");
  box.SetReadOnly(true);
  ASSERT_TRUE(driver.Click(box));
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(items.State(), db::TDataSetState::Browse);

  box.SetReadOnly(false);
  // Set only after ShowValue has posted its row, because the dataset takes no changes from here
  // on.
  items.SetReadOnly(true);
  ASSERT_TRUE(driver.Click(box));
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(Stored(), "N");
}

TEST_F(DbCheckBoxTest, KeysEditToggleAndReset) {
  ShowValue("N");
  ASSERT_TRUE(driver.Click(box));
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(items.State(), db::TDataSetState::Edit);
  driver.PressKey(vcl::VK_ESCAPE);
  EXPECT_FALSE(box.Checked()) << "escape shows the field again";
  // After the escape the box agrees with the field again, so leaving it keeps N.
  Leave();
  EXPECT_EQ(Stored(), "N");
  ASSERT_TRUE(driver.Click(box));
  // The box is checked after the click, so the first space unchecks it and the second checks it;
  // only the last state is written.
  driver.PressKey(vcl::VK_SPACE);
  EXPECT_FALSE(box.Checked());
  driver.PressKey(vcl::VK_SPACE);
  EXPECT_TRUE(box.Checked());
  Leave();
  EXPECT_EQ(Stored(), "Y");
}

TEST_F(DbCheckBoxTest, BackspaceStartsEditing) {
  ShowValue("Y");
  ASSERT_TRUE(driver.Focus(*form.edTA002));
  // Tab brings the focus without a click, so the dataset is still browsing and backspace alone
  // starts the edit, leaving the mark as it was.
  driver.PressKey(vcl::VK_TAB);
  ASSERT_EQ(driver.Focused(), &box);
  EXPECT_EQ(items.State(), db::TDataSetState::Browse);
  driver.PressKey(vcl::VK_BACK);
  EXPECT_EQ(items.State(), db::TDataSetState::Edit);
  EXPECT_TRUE(box.Checked());
}

TEST_F(DbCheckBoxTest, FailedUpdateKeepsTheFocusAndReportsTheError) {
  ShowValue("N");
  // The exception is raised when leaving the box writes the field, not at the click, so the
  // message's answer must be queued before Leave.
  items.FieldByName("TA029")->OnValidate =
      db::TFieldNotifyEvent([](db::TField*) { throw core::EDatabaseError("结案码不能更改"); });
  ASSERT_TRUE(driver.Click(box));
  dialogs.AnswerMessage(vcl::mrOk);
  Leave();
  EXPECT_EQ(driver.Focused(), &box);
  EXPECT_EQ(Stored(), "N");
  ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
  EXPECT_NE(dialogs.MessageTexts()[0].find("结案码不能更改"), std::string::npos);
  // With the handler gone, leaving again writes the kept checked state without another click.
  items.FieldByName("TA029")->OnValidate.Clear();
  Leave();
  EXPECT_EQ(Stored(), "Y") << "the box kept its state for the next try";
}

TEST_F(DbCheckBoxTest, AutoCaptionSwitchedOnTakesTheFieldsLabel) {
  box.SetCaption("旧");
  box.SetAutoCaption(false);
  EXPECT_EQ(box.Caption(), "旧");
  box.SetAutoCaption(true);
  EXPECT_EQ(box.Caption(), "结案码");
}

TEST_F(DbCheckBoxTest, FreedDataSourceIsForgotten) {
  // The box has to drop its pointer when the source goes, or Field and the following click would
  // reach a destroyed object.
  form.dsMain->Free();
  EXPECT_EQ(box.DataSource(), nullptr);
  EXPECT_EQ(box.Field(), nullptr);
  ASSERT_TRUE(driver.Click(box));
  EXPECT_FALSE(box.Checked());
}

}  // namespace
}  // namespace controls_test
