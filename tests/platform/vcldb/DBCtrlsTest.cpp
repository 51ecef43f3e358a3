// Data-aware controls on the sample window: what they show for the current record, what the
// user's input writes into the fields, and when it is refused.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "tests/platform/vcldb/SampleWindow.h"

namespace vcldb_test {
namespace {

using vcl::TCheckBoxState;

// Drives controls bound to the sample window's dataset as a user would, and compares what the
// control shows, what the field holds and which state the dataset is in. Input goes one way: the
// first accepted key puts the dataset into Edit, the text waits in the control, and leaving the
// control or posting moves it into the field. Tests start on the first of three records, Bolt, Nut
// and Washer, so expected values follow from the cursor's position. Where an error or question box
// is due, its answer is queued before the input that raises it, because the box opens inside that
// key press or click.
class DataControlsTest : public SampleWindowTest {};

TEST_F(DataControlsTest, EditShowsTheCurrentRecordAndFollowsTheCursor) {
  EXPECT_EQ(form_->edName->Text(), "Bolt");
  form_->cdsLines->Next();
  EXPECT_EQ(form_->edName->Text(), "Nut");
  // Text() could be right while the widget still shows "Bolt". The last recorded SetText call
  // proves that the new text was also handed down to the widget layer.
  EXPECT_EQ(WidgetSet().LastValue("SetText", "edName"), "Nut");
  EXPECT_EQ(form_->txtName->Caption(), "Nut");
}

TEST_F(DataControlsTest, TypingIntoEditPutsTheDatasetIntoEditAndLeavingWritesTheField) {
  user_.Focus(*form_->edName);
  user_.Type("Screw");
  EXPECT_EQ(State(), db::TDataSetState::Edit);
  EXPECT_EQ(Value("NAME"), "Bolt") << "the field takes the text only when the edit is left";
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("NAME"), "Screw");
  EXPECT_EQ(form_->txtName->Caption(), "Screw");
  // First() after Post() reads the record again in Browse state, so the last check covers the
  // saved row and not just the edit buffer.
  form_->cdsLines->Post();
  form_->cdsLines->First();
  EXPECT_EQ(Value("NAME"), "Screw");
}

// No Tab is sent here, so the edit never loses the focus. Post() itself has to collect the waiting
// text before it saves the record; otherwise "Rivet" would stay in the control and the row would
// keep "Bolt".
TEST_F(DataControlsTest, PostTakesTheInputOfTheFocusedEdit) {
  user_.Focus(*form_->edName);
  user_.Type("Rivet");
  form_->cdsLines->Post();
  EXPECT_EQ(Value("NAME"), "Rivet");
  EXPECT_EQ(State(), db::TDataSetState::Browse);
}

TEST_F(DataControlsTest, EscapeInEditBringsTheFieldValueBack) {
  user_.Focus(*form_->edName);
  user_.Type("Screw");
  user_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(form_->edName->Text(), "Bolt");
  // Tab gives text left over from before the Escape its chance to be written. Restoring the
  // display is not enough: the edit must also forget that it was changed, or "Screw" would reach
  // the field here.
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("NAME"), "Bolt");
}

TEST_F(DataControlsTest, EditRefusesTypingWhenTheFieldOrTheControlIsReadOnly) {
  Field("NAME")->SetReadOnly(true);
  user_.Focus(*form_->edName);
  user_.Type("X");
  EXPECT_EQ(form_->edName->Text(), "Bolt");
  EXPECT_EQ(State(), db::TDataSetState::Browse);

  // The field's lock is lifted before the control's own is set, so each refusal has a single
  // cause. The edit still has the focus from the first half.
  Field("NAME")->SetReadOnly(false);
  // The lock is set by property name, and the check after it proves that the published name
  // reaches the control's own flag.
  core::SetOrdinalProp(form_->edName, "ReadOnly", 1);
  EXPECT_TRUE(form_->edName->ReadOnly());
  user_.Type("X");
  EXPECT_EQ(form_->edName->Text(), "Bolt");
  EXPECT_EQ(State(), db::TDataSetState::Browse);
}

TEST_F(DataControlsTest, EditKeepsTheFocusWhenTheFieldRejectsTheText) {
  // While the handler runs, the field reads as the new text, which is why it can compare with
  // "Bad". When it throws, the write is undone and the field reads "Bolt" again, though the edit
  // goes on showing what was typed.
  Field("NAME")->OnValidate = db::TFieldNotifyEvent([](db::TField* field) {
    if (field->AsString() == "Bad") throw core::EDatabaseError("Name not allowed");
  });
  dialogs_.AnswerMessage(vcl::mrOk);
  user_.Focus(*form_->edName);
  user_.Type("Bad");
  user_.PressKey(vcl::VK_TAB);
  ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
  EXPECT_EQ(dialogs_.MessageTexts()[0], "Name not allowed");
  EXPECT_EQ(form_->FocusedControl(), form_->edName);
  EXPECT_EQ(form_->edName->Text(), "Bad") << "the user's text is not lost";
  EXPECT_EQ(Value("NAME"), "Bolt");
}

// The text has 13 characters against 12. The edit lets all of them be typed and refuses them on
// leaving, whereas the grid's in-cell editor stops taking characters at the limit.
TEST_F(DataControlsTest, EditRefusesTextLongerThanTheFieldAndKeepsTheFocus) {
  dialogs_.AnswerMessage(vcl::mrOk);
  user_.Focus(*form_->edName);
  user_.Type("Thirteen char");  // the field holds 12 bytes
  user_.PressKey(vcl::VK_TAB);
  ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
  EXPECT_NE(dialogs_.MessageTexts()[0].find("too long"), std::string::npos);
  EXPECT_EQ(form_->FocusedControl(), form_->edName);
  EXPECT_EQ(Value("NAME"), "Bolt");
}

// An item such as "M:Made" is shown whole while just its value "M" is stored. Down steps from
// "P:Purchased" to item 1 and starts the edit, but KIND receives "M" at the Tab. Last() then goes
// to a record whose KIND is "P", so the combo has to map a value back to its item.
TEST_F(DataControlsTest, MappedComboShowsTheDisplayPartAndStoresTheValuePart) {
  EXPECT_EQ(form_->cboKind->Text(), "P:Purchased");
  EXPECT_EQ(form_->cboKind->DisplayItem(1), "M:Made");
  user_.Focus(*form_->cboKind);
  user_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(form_->cboKind->Text(), "M:Made");
  EXPECT_EQ(State(), db::TDataSetState::Edit);
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("KIND"), "M");
  form_->cdsLines->Post();
  form_->cdsLines->Last();
  EXPECT_EQ(form_->cboKind->Text(), "P:Purchased");
}

TEST_F(DataControlsTest, MappedComboChosenFromTheListWritesTheValue) {
  user_.Focus(*form_->cboKind);
  // The index counts from zero, so 1 picks "M:Made". The focus stays in the combo, and the Post()
  // that follows has to fetch the choice itself.
  form_->cboKind->IntfSelect(1);
  form_->cdsLines->Post();
  EXPECT_EQ(Value("KIND"), "M");
}

TEST_F(DataControlsTest, MappedComboShowsAnUnmappedValueOnlyInTheDropDownStyle) {
  // The field is set from code here, not through the combo, so the dataset must be put into Edit
  // first.
  form_->cdsLines->Edit();
  Field("KIND")->SetAsString("X");
  EXPECT_EQ(form_->cboKind->Text(), "") << "a drop-down list shows only its items";
  form_->cboKind->SetStyle(vcl::TComboBoxStyle::csDropDown);
  // A second unmapped value is written after the style change, so the check rests on the combo
  // reacting to a field change in its new style. A value with no matching item then serves as both
  // shown text and stored value.
  Field("KIND")->SetAsString("Z");
  EXPECT_EQ(form_->cboKind->Text(), "Z");
  EXPECT_EQ(form_->cboKind->StoredValue(), "Z");
}

TEST_F(DataControlsTest, MappedComboInDropDownStyleStoresTheValueOfATypedDisplayText) {
  form_->cboKind->SetStyle(vcl::TComboBoxStyle::csDropDown);
  user_.Focus(*form_->cboKind);
  // The whole display text is entered, not picked from the list. On leaving, the combo has to find
  // the item that reads "M:Made" and store "M"; storing the text as typed would put the display
  // part into KIND.
  form_->cboKind->IntfSetText("M:Made");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("KIND"), "M");
}

// Both ways to toggle are paired with both ways to write: Space with Tab takes DONE from "Y" to
// "N", then a click with Post() takes it back to "Y". The box is focused again in between because
// Tab moved on.
TEST_F(DataControlsTest, CheckBoxWritesTheCheckedAndUncheckedValues) {
  EXPECT_EQ(form_->chkDone->State(), TCheckBoxState::cbChecked);  // "Y"
  user_.Focus(*form_->chkDone);
  user_.Type(" ");
  EXPECT_EQ(form_->chkDone->State(), TCheckBoxState::cbUnchecked);
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("DONE"), "N");
  user_.Focus(*form_->chkDone);
  user_.Click(*form_->chkDone);
  form_->cdsLines->Post();
  EXPECT_EQ(Value("DONE"), "Y");
}

// One row of the table below: the text in the field, the texts that count as checked, and the
// state the box must then show.
struct CheckStateCase {
  const char* stored;  // nullptr: no value
  // May hold several texts divided by semicolons; a match with one of them checks the box.
  const char* valueChecked;
  TCheckBoxState expected;
};

class CheckBoxStateTest : public SampleWindowTest,
                          public ::testing::WithParamInterface<CheckStateCase> {};

TEST_P(CheckBoxStateTest, StateFollowsTheFieldText) {
  const CheckStateCase& c = GetParam();
  // The checked texts are set before the field changes, so the state is worked out from the row's
  // own list. A null stored text goes through Clear(), because there is no string to assign.
  form_->chkDone->SetValueChecked(c.valueChecked);
  form_->cdsLines->Edit();
  if (c.stored)
    Field("DONE")->SetAsString(c.stored);
  else
    Field("DONE")->Clear();
  EXPECT_EQ(form_->chkDone->State(), c.expected);
}

// The rows fix the matching rules. "y" matches "Y", so case is ignored; "X" matches neither side
// and gives the grayed state; a field without a value counts as unchecked, not grayed; and "1" is
// found as the second alternative of "Y;1".
INSTANTIATE_TEST_SUITE_P(Values, CheckBoxStateTest,
                         ::testing::Values(CheckStateCase{"y", "Y", TCheckBoxState::cbChecked},
                                           CheckStateCase{"N", "Y", TCheckBoxState::cbUnchecked},
                                           CheckStateCase{"X", "Y", TCheckBoxState::cbGrayed},
                                           CheckStateCase{nullptr, "Y",
                                                          TCheckBoxState::cbUnchecked},
                                           CheckStateCase{"1", "Y;1", TCheckBoxState::cbChecked}));

// Reading accepts either alternative, but writing needs one text. Toggling the second record from
// "N" must store "Y", neither "1" nor the whole list "Y;1".
TEST_F(DataControlsTest, CheckBoxWithAlternativesWritesTheFirstOne) {
  form_->chkDone->SetValueChecked("Y;1");
  form_->cdsLines->Next();  // DONE = "N"
  user_.Focus(*form_->chkDone);
  user_.Type(" ");
  form_->cdsLines->Post();
  EXPECT_EQ(Value("DONE"), "Y");
}

TEST_F(DataControlsTest, ReadOnlyCheckBoxDoesNotToggle) {
  form_->chkDone->SetReadOnly(true);
  user_.Focus(*form_->chkDone);
  user_.Type(" ");
  EXPECT_EQ(form_->chkDone->State(), TCheckBoxState::cbChecked);
  // Browse shows that the refused key did not even start an edit, which would otherwise leave a
  // record to post or cancel.
  EXPECT_EQ(State(), db::TDataSetState::Browse);
}

TEST_F(DataControlsTest, RadioGroupShowsAndWritesItsValues) {
  EXPECT_EQ(form_->rgLevel->ItemIndex(), 0);  // "H"
  // The buttons are controls of their own, so the focus goes to a button and not to the group.
  // Clicking the second one changes the group's Value() at once, while LEVEL takes "L" when the
  // focus goes on to edName, outside the group.
  user_.Focus(*form_->rgLevel->Buttons(0));
  user_.Click(*form_->rgLevel->Buttons(1));
  EXPECT_EQ(form_->rgLevel->Value(), "L");
  user_.Focus(*form_->edName);
  EXPECT_EQ(Value("LEVEL"), "L");
  form_->cdsLines->Next();
  EXPECT_EQ(form_->rgLevel->ItemIndex(), 1);
}

TEST_F(DataControlsTest, ControlsPublishTheirDataSourceAndDataFieldByName) {
  std::vector<std::string> boundToName;
  for (core::TComponent* c : form_->ComponentList())
    if (core::SameText(core::GetStringProp(c, "DataField"), "NAME"))
      boundToName.push_back(c->Name());
  EXPECT_EQ(boundToName, (std::vector<std::string>{"edName", "txtName"}));
  EXPECT_EQ(core::GetObjectProp(form_->cboKind, "DataSource"), form_->dsLines);
  EXPECT_EQ(core::GetObjectProp(form_->gdLines, "DataSource"), form_->dsLines);
  // Changing the bound field by property name refreshes the text at once, with no move of the
  // cursor: the same first record now shows its CODE "0001" instead of "Bolt".
  core::SetStringProp(form_->edName, "DataField", "CODE");
  EXPECT_EQ(form_->edName->Text(), "0001");
}

// Every component whose DataSource names a data source of the given one's name is pointed
// at the given one, as a window does with the data sources of its data module.
void RebindDataSources(core::TComponent& window, db::TDataSource& source) {
  for (core::TComponent* c : window.ComponentList()) {
    // The cast yields null when the property holds nothing or some other kind of object, and the
    // test below then passes over that component.
    auto* current = dynamic_cast<db::TDataSource*>(core::GetObjectProp(c, "DataSource"));
    // Controls already on the given source are left alone. Names are compared without regard to
    // case, which is what lets "DSLINES" stand in for dsLines.
    if (current && current != &source && core::SameText(current->Name(), source.Name()))
      core::SetObjectProp(c, "DataSource", &source);
  }
}

TEST_F(DataControlsTest, DataSourcesAreRepointedByNameThroughThePublishedProperty) {
  // The module owns both new sources, so they need no freeing of their own; the test still frees
  // one early to see what the controls do.
  core::Owned<core::TComponent> module(new core::TComponent(nullptr));
  auto* moduleSource = new db::TDataSource(module.get());
  moduleSource->SetName("DSLINES");
  EXPECT_TRUE(core::SetObjectProp(moduleSource, "DataSet", form_->cdsLines));
  auto* otherSource = new db::TDataSource(module.get());
  otherSource->SetName("dsOther");
  // A source whose name matches no control's current one must change nothing. Running it first
  // shows that the second call works by name and does not just repoint whatever it meets.
  RebindDataSources(*form_, *otherSource);
  EXPECT_EQ(form_->edName->DataSource(), form_->dsLines);
  RebindDataSources(*form_, *moduleSource);
  for (core::TComponent* c :
       std::vector<core::TComponent*>{form_->edName, form_->txtName, form_->cboKind, form_->chkDone,
                                      form_->rgLevel, form_->navLines, form_->gdLines})
    EXPECT_EQ(core::GetObjectProp(c, "DataSource"), moduleSource) << c->Name();
  // The controls follow the new source: moving its dataset shows the next line.
  form_->cdsLines->Next();
  EXPECT_EQ(form_->edName->Text(), "Nut");
  // The window's own source is no longer used; freeing the new one leaves the controls none.
  moduleSource->Free();
  // The controls have to drop their pointer when the source is freed; otherwise they would go on
  // using a destroyed object.
  EXPECT_EQ(form_->edName->DataSource(), nullptr);
  EXPECT_EQ(form_->gdLines->DataSource(), nullptr);
}

// A closed dataset has no current record, so the texts are empty and the radio group has no button
// chosen, index -1. The edit's data link must also let go of its field.
TEST_F(DataControlsTest, ClosingTheDatasetEmptiesTheControls) {
  form_->cdsLines->Close();
  EXPECT_EQ(form_->edName->Text(), "");
  EXPECT_EQ(form_->txtName->Caption(), "");
  EXPECT_EQ(form_->rgLevel->ItemIndex(), -1);
  EXPECT_TRUE(form_->edName->DataLink().Field() == nullptr);
}

TEST_F(DataControlsTest, ComboDialogButtonRaisesTheCustomDialogEvent) {
  // The combo serves as a grid editor and waits hidden until a cell needs it. To press its button
  // outside the grid, the test first shows it and places it on the window.
  form_->cboWarehouseG->SetVisible(true);
  form_->cboWarehouseG->SetParent(form_);
  form_->cboWarehouseG->IntfButtonClick();
  EXPECT_EQ(form_->customDialogs, (std::vector<std::string>{"cboWarehouseG"}));
  EXPECT_EQ(form_->FocusedControl(), form_->cboWarehouseG);
}

TEST_F(DataControlsTest, LookupComboPutsTheChosenRowsValueIntoItsField) {
  auto* lookup = vcl::Create<vcl::TDBLookupCombo>(form_);
  lookup->SetParent(form_);
  lookup->SetDataSource(form_->dsLines);
  lookup->SetDataField("NOTE");
  // A small dataset of its own acts as the lookup table. It needs its rows before the list is
  // opened, since the choice below is made by row.
  auto* names = vcl::Create<vcl::TwwClientDataSet>(form_);
  names->FieldDefs().Add("TEXT", db::TFieldType::String, 20);
  names->CreateDataSet();
  for (const char* text : {"Urgent", "Later"}) {
    names->Append();
    names->FieldByName("TEXT")->SetAsString(text);
    names->Post();
  }
  lookup->SetLookupTable(names);
  lookup->SetLookupField("TEXT");
  user_.Focus(*lookup);
  user_.PressKey(vcl::VK_DOWN, vcl::ssAlt);
  EXPECT_TRUE(lookup->DroppedDown());
  // Rows count from one here, so 2 is "Later", the second one appended. Choosing closes the list
  // and changes the text, and NOTE takes the value when the focus leaves.
  lookup->IntfSelectRow(2);
  EXPECT_FALSE(lookup->DroppedDown());
  EXPECT_EQ(lookup->Text(), "Later");
  user_.Focus(*form_->edName);
  EXPECT_EQ(Value("NOTE"), "Later");
  // Freeing the table while the combo still refers to it must clear that reference.
  names->Free();
  EXPECT_EQ(lookup->LookupTable(), nullptr);
}

TEST_F(DataControlsTest, NavigatorEnablesItsButtonsAsTheDatasetAllows) {
  vcl::TDBNavigator& nav = *form_->navLines;
  auto enabled = [&](vcl::TNavigateBtn b) { return nav.Button(b)->Enabled(); };
  EXPECT_FALSE(enabled(vcl::TNavigateBtn::nbFirst));
  EXPECT_TRUE(enabled(vcl::TNavigateBtn::nbNext));
  EXPECT_FALSE(enabled(vcl::TNavigateBtn::nbPost));
  // Last() moves the cursor to an end, so Next goes off and Prior comes on. The recorded
  // SetEnabled value "0" shows that the change also reached the button's widget.
  user_.Click(*nav.Button(vcl::TNavigateBtn::nbLast));
  EXPECT_EQ(Value("CODE"), "0003");
  EXPECT_TRUE(enabled(vcl::TNavigateBtn::nbPrior));
  EXPECT_FALSE(enabled(vcl::TNavigateBtn::nbNext));
  EXPECT_EQ(WidgetSet().LastValue("SetEnabled", "nbNext"), "0");
  // Edit swaps the roles of two buttons, Post on and Edit off. Cancel then returns the dataset to
  // Browse.
  user_.Click(*nav.Button(vcl::TNavigateBtn::nbEdit));
  EXPECT_TRUE(enabled(vcl::TNavigateBtn::nbPost));
  EXPECT_FALSE(enabled(vcl::TNavigateBtn::nbEdit));
  user_.Click(*nav.Button(vcl::TNavigateBtn::nbCancel));
  EXPECT_EQ(State(), db::TDataSetState::Browse);
}

TEST_F(DataControlsTest, NavigatorDeletesOnlyAfterConfirmation) {
  // Answers are used in the order given: the first click is cancelled and leaves 3 records, the
  // second is confirmed and leaves 2.
  dialogs_.AnswerMessage(vcl::mrCancel).AnswerMessage(vcl::mrOk);
  user_.Click(*form_->navLines->Button(vcl::TNavigateBtn::nbDelete));
  EXPECT_EQ(form_->cdsLines->RecordCount(), 3);
  user_.Click(*form_->navLines->Button(vcl::TNavigateBtn::nbDelete));
  EXPECT_EQ(form_->cdsLines->RecordCount(), 2);
  EXPECT_EQ(dialogs_.MessageTexts(),
            (std::vector<std::string>{"Delete record?", "Delete record?"}));
}

}  // namespace
}  // namespace vcldb_test

namespace vcldb_test {
namespace {

struct MaskCase {
  // Three parts divided by semicolons: the places, a flag that says whether the stored text keeps
  // the literals (1) or drops them (0), and the character shown in an unfilled place. A 9 is an
  // optional digit and a 0 a required one.
  const char* mask;
  const char* typed;
  const char* shown;   // what the edit shows after typing
  const char* stored;  // what the field holds after leaving the edit
};

class EditMaskTest : public SampleWindowTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(EditMaskTest, TypedDigitsFillThePlacesAndTheFieldTakesTheMaskedText) {
  const MaskCase& c = GetParam();
  // The mask is given to the field, not to the edit, which takes it over from there.
  Field("NAME")->SetEditMask(c.mask);
  user_.TypeInto(*form_->edName, c.typed);
  EXPECT_EQ(form_->edName->EditText(), c.shown);
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("NAME"), c.stored);
  // Coming back shows the stored text through the mask again.
  user_.Focus(*form_->edName);
  EXPECT_EQ(form_->edName->EditText(), c.shown);
}

// With flag 1 "20240131" is stored as "2024/01/31"; with flag 0 the slashes are shown but not
// stored. In "2024x01" the x fits no digit place and is dropped, so 01 fills the month. The empty
// day shows as "__" but is stored as two spaces, so the blank character itself does not get into
// the field.
INSTANTIATE_TEST_SUITE_P(
    DateMasks, EditMaskTest,
    ::testing::Values(MaskCase{"9999/99/99;1;_", "20240131", "2024/01/31", "2024/01/31"},
                      MaskCase{"9999/99/99;0;_", "20240131", "2024/01/31", "20240131"},
                      MaskCase{"9999/99;1;_", "202401", "2024/01", "2024/01"},
                      MaskCase{"9999/99/99;1;_", "2024x01", "2024/01/__", "2024/01/  "},
                      MaskCase{"99/99;1;*", "0131", "01/31", "01/31"}));

TEST_F(DataControlsTest, MaskedEditRefusesToLeaveRequiredPlacesEmpty) {
  Field("NAME")->SetEditMask("0000/00/00;1;_");
  dialogs_.AnswerMessage(vcl::mrOk);
  // Four digits fill four of the eight required places, so Tab is refused and the focus stays.
  user_.TypeInto(*form_->edName, "2024");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(dialogs_.MessageTexts(),
            std::vector<std::string>{"Invalid input value.  Use escape key to abandon changes"});
  EXPECT_EQ(user_.Focused(), form_->edName);
  EXPECT_EQ(Value("NAME"), "Bolt") << "the field keeps its value";
  // The text typed before the refusal is still there, and typing goes on at the first empty place:
  // "2024" and "0131" together make the full date.
  user_.Type("0131");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("NAME"), "2024/01/31");
}

}  // namespace
}  // namespace vcldb_test
