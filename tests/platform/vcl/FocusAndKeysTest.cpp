// Focus and keys on the sample window: the first show, the enter/exit walk, Enter as Tab
// across panels and pages, the key order (shortcuts, key preview, focused control, dialog
// keys, accelerators, characters), swallowed keys and accelerators.
#include <gtest/gtest.h>

#include "SampleForm.h"
#include "VclFixture.h"

using namespace vcl;
using sample::TSampleForm;
using vcl::testing::TEventTrace;

namespace {

// Each test gets its own sample window, built but not yet shown, so a test can set handlers, flags
// or a trace first and then call Show itself.
class FocusTest : public VclTest {
 protected:
  // It has no owning component, so this member ends its life. As a member of the derived fixture
  // it is destroyed before the VclTest base.
  core::Owned<TSampleForm> form = CreateOwned<TSampleForm>(nullptr);
  // Gives "(window)" when no control has the focus, so a failed comparison prints a readable name
  // and a null pointer is never followed.
  std::string FocusedName() const {
    TWinControl* focused = driver.Focused();
    return focused ? focused->Name() : "(window)";
  }
};

TEST_F(FocusTest, FirstShowFocusesTheFirstControlInTabOrderWalkingIn) {
  // The trace has to exist before Show, or the events of the first show would be lost.
  TEventTrace trace(app);
  form->Show();
  // The tab order decides here and not the names: edSecond comes before edFirst, as the Enter walk
  // in the next test also shows.
  EXPECT_EQ(form->ActiveControl(), form->edSecond);
  // The window's own events come first, then the walk inwards: the container pnlTop is entered
  // before the edit it holds.
  EXPECT_EQ(trace.Only({"OnShow", "OnActivate", "OnEnter"}),
            (std::vector<std::string>{"frmSample.OnShow", "frmSample.OnActivate", "pnlTop.OnEnter",
                                      "edSecond.OnEnter"}));
  EXPECT_EQ(app.Screen().ActiveForm(), form.get());
  EXPECT_EQ(app.Screen().ActiveControl(), form->edSecond);
}

TEST_F(FocusTest, EnterMovesInTabOrderAcrossPanelsAndPages) {
  form->Show();
  // The starting control is the first entry, so five key presses give six names.
  std::vector<std::string> visited{FocusedName()};
  for (int i = 0; i < 5; ++i) {
    driver.PressKey(VK_RETURN);
    visited.push_back(FocusedName());
  }
  // The memo keeps its Enter (a new line); Tab leaves it. The hidden page's edit is skipped.
  EXPECT_EQ(visited, (std::vector<std::string>{"edSecond", "edFirst", "edThird", "chkFlag",
                                               "memNotes", "memNotes"}));
  // Presses one to four move to edFirst, edThird, chkFlag and memNotes. The fifth is handled by
  // the memo itself, which is why its name appears twice and exactly one line break is in its
  // text.
  EXPECT_EQ(form->memNotes->Text(), "\r\n");
  driver.PressKey(VK_TAB);
  EXPECT_EQ(FocusedName(), "btnOK");
  driver.PressKey(VK_TAB, ssShift);
  EXPECT_EQ(FocusedName(), "memNotes");
}

TEST_F(FocusTest, ShowingAnotherPageMovesTheFocusToItsFirstControl) {
  form->Show();
  // edThird lies on tbsOne, so turning to tbsTwo hides the focused control and the focus has to go
  // somewhere else.
  driver.Focus(*form->edThird);
  ASSERT_TRUE(driver.SelectTab(*form->pgMain, *form->tbsTwo));
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsTwo);
  EXPECT_EQ(FocusedName(), "edFourth");
  // From edFourth, Enter leaves the page control altogether and goes on to the button panel.
  driver.PressKey(VK_RETURN);
  EXPECT_EQ(FocusedName(), "btnOK");
  EXPECT_FALSE(form->edThird->CanFocus());  // its page is hidden now
}

TEST_F(FocusTest, EnterAndExitWalkUpToTheCommonParentAndDown) {
  form->Show();
  driver.Focus(*form->edFirst);
  // Started after the first Focus call, so that only the move from edFirst to edThird is recorded.
  TEventTrace trace(app);
  driver.Focus(*form->edThird);
  // edFirst sits in pnlTop, edThird in tbsOne within pgMain, and only the window holds both. Exits
  // therefore run from the inside out up to the window, then enters run from the outside in. The
  // window itself stays out of the walk.
  EXPECT_EQ(trace.Only({"OnEnter", "OnExit"}),
            (std::vector<std::string>{"edFirst.OnExit", "pnlTop.OnExit", "pgMain.OnEnter",
                                      "tbsOne.OnEnter", "edThird.OnEnter"}));
}

TEST_F(FocusTest, ExitHandlerThatTakesTheFocusBackEndsTheWalk) {
  form->Show();
  driver.Focus(*form->edThird);
  // With this flag set, the exit handler puts the focus back on edThird while the move away from
  // it is still under way.
  form->refuseExit = true;
  TEventTrace trace(app);
  driver.PressKey(VK_TAB);
  EXPECT_EQ(FocusedName(), "edThird");
  // tbsOne and pgMain have no exit here and the next control has no enter: the walk stops at
  // edThird, which is simply entered again.
  EXPECT_EQ(trace.Only({"OnEnter", "OnExit"}),
            (std::vector<std::string>{"edThird.OnExit", "edThird.OnEnter"}));
}

TEST_F(FocusTest, FreeingTheActiveControlClearsItWithoutEventsToIt) {
  form->Show();
  driver.Focus(*form->edThird);
  TEventTrace trace(app);
  form->edThird->Free();
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_EQ(app.Screen().ActiveControl(), nullptr);
  // The freed edit gets no OnExit, but the containers around it are still left, innermost first.
  EXPECT_EQ(trace.Only({"OnEnter", "OnExit"}),
            (std::vector<std::string>{"tbsOne.OnExit", "pgMain.OnExit"}));
  driver.PressKey(VK_TAB);  // the window goes on with the first control
  EXPECT_EQ(FocusedName(), "edSecond");
}

TEST_F(FocusTest, HidingTheActiveControlLetsItExit) {
  form->Show();
  driver.Focus(*form->edFirst);
  TEventTrace trace(app);
  form->edFirst->Hide();
  EXPECT_EQ(form->ActiveControl(), nullptr);
  // A hidden control still exists, so unlike a freed one it gets its own OnExit before its
  // container does.
  EXPECT_EQ(trace.Only({"OnExit"}), (std::vector<std::string>{"edFirst.OnExit", "pnlTop.OnExit"}));
}

TEST_F(FocusTest, KeyPreviewSeesTheKeyBeforeTheFocusedControl) {
  form->Show();
  driver.Focus(*form->edFirst);
  // These handlers do nothing; they give the edit key events of its own, whose order can be
  // compared with the window's.
  form->edFirst->OnKeyDown = TKeyEvent([](TObject*, uint16_t&, TShiftState) {});
  form->edFirst->OnKeyPress = TKeyPressEvent([](TObject*, TKeyChar&) {});
  TEventTrace trace(app);
  driver.Type("a");
  // Typing "a" gives the key code 65 (the A key) on the way down and the character code 97 for the
  // press. At both stages the window comes before the edit, and OnChange follows once the
  // character is in the text. Events is not filtered, so an extra event would fail the comparison
  // too.
  EXPECT_EQ(trace.Events(),
            (std::vector<std::string>{"frmSample.OnKeyDown(65)", "edFirst.OnKeyDown(65)",
                                      "frmSample.OnKeyPress(97)", "edFirst.OnKeyPress(97)",
                                      "edFirst.OnChange"}));
  EXPECT_EQ(form->edFirst->Text(), "a");
}

TEST_F(FocusTest, KeySwallowedByThePreviewReachesNothingElse) {
  form->Show();
  driver.Focus(*form->edFirst);
  bool controlSawIt = false;
  form->edFirst->OnKeyDown =
      TKeyEvent([&](TObject*, uint16_t&, TShiftState) { controlSawIt = true; });
  // The window's preview takes the key whose code is set here. Tab would otherwise reach the
  // edit's handler and then move the focus.
  form->swallowKey = VK_TAB;
  driver.PressKey(VK_TAB);
  EXPECT_FALSE(controlSawIt);
  EXPECT_EQ(FocusedName(), "edFirst");  // no dialog key either
  // This is a key code, not a character: the X key has the code of the capital letter even when a
  // small x is typed. Swallowing the key down also stops the character that would follow it.
  form->swallowKey = 'X';
  driver.Type("x");
  EXPECT_EQ(form->edFirst->Text(), "");  // no character either
}

TEST_F(FocusTest, CharacterSwallowedByThePreviewIsNotTyped) {
  form->Show();
  driver.Focus(*form->edFirst);
  // Setting the character to 0 swallows that one only. Of "aqb" the q is dropped, while a and b go
  // on to the edit.
  form->OnKeyPress = TKeyPressEvent([](TObject*, TKeyChar& key) {
    if (key == 'q') key = 0;
  });
  driver.Type("aqb");
  EXPECT_EQ(form->edFirst->Text(), "ab");
}

TEST_F(FocusTest, MenuShortcutRunsFirstAndTheWindowAndTheControlNeverSeeTheKey) {
  form->Show();
  driver.Focus(*form->edFirst);
  form->edFirst->OnKeyDown = TKeyEvent([](TObject*, uint16_t&, TShiftState) {});
  TEventTrace trace(app);
  driver.PressKey(VK_F5);
  EXPECT_EQ(form->saveCount, 1);
  // OnKeyDown is in the filter although none is expected: an event from the window or the edit
  // would show up here and fail the test.
  EXPECT_EQ(trace.Only({"OnKeyDown", "OnClick"}), std::vector<std::string>{"miSave.OnClick"});
  // A disabled item answers no shortcut: the key then takes the usual way.
  form->miSave->SetEnabled(false);
  // A second trace keeps the events of the first F5 out of the comparison below.
  TEventTrace after(app);
  driver.PressKey(VK_F5);
  EXPECT_EQ(form->saveCount, 1);
  // The key code of F5 is 116. With the item disabled, the preview and then the edit see it.
  EXPECT_EQ(after.Only({"OnKeyDown"}),
            (std::vector<std::string>{"frmSample.OnKeyDown(116)", "edFirst.OnKeyDown(116)"}));
}

TEST_F(FocusTest, KeySwallowedByTheFocusedControlTakesNoDialogStep) {
  form->Show();
  driver.Focus(*form->edFirst);
  // The key is passed by reference, and setting it to 0 marks it as handled, so the step that
  // would move the focus on Tab is not taken.
  form->edFirst->OnKeyDown = TKeyEvent([](TObject*, uint16_t& key, TShiftState) {
    if (key == VK_TAB) key = 0;
  });
  driver.PressKey(VK_TAB);
  EXPECT_EQ(FocusedName(), "edFirst");
  // With the handler gone the same key moves the focus, which shows that the handler alone had
  // held it back.
  form->edFirst->OnKeyDown.Clear();
  driver.PressKey(VK_TAB);
  EXPECT_NE(FocusedName(), "edFirst");
}

// Accelerators on the sample window: a label for edThird, a check box and buttons with &
// letters, the tabs "&One", "&Two" and a hidden one, and the menu "&File".
class AcceleratorTest : public FocusTest {
 protected:
  // The tests start with the window shown and the focus in edFirst. Two letters are carried twice
  // on purpose: F by the check box and the File menu, O by the tab "&One" and the button "&OK".
  // Tests that rely on who comes first need these captions as they are.
  AcceleratorTest() {
    lblThird = new TLabel(form.get());
    lblThird->SetName("lblThird");
    lblThird->SetParent(form->pnlTop);
    lblThird->SetCaption("Th&ird");
    // Sets the property by its name; a later test changes it through SetFocusControl.
    core::SetObjectProp(lblThird, "FocusControl", form->edThird);
    form->chkFlag->SetCaption("&Flag");
    form->btnOK->SetCaption("&OK");
    form->btnCancel->SetCaption("Ca&ncel");
    form->tbsOne->SetCaption("&One");
    form->tbsTwo->SetCaption("&Two");
    form->tbsHidden->SetCaption("&Hidden");
    form->Show();
    driver.Focus(*form->edFirst);
  }
  // The window is the label's owner and frees it, so this pointer must not be deleted here.
  TLabel* lblThird = nullptr;
};

TEST_F(AcceleratorTest, CheckBoxTakesTheFocusAndToggles) {
  TEventTrace trace(app);
  driver.PressKey('F', ssAlt);
  EXPECT_TRUE(form->chkFlag->Checked());
  EXPECT_EQ(FocusedName(), "chkFlag");
  // The box and its containers are entered first, and the click comes last.
  EXPECT_EQ(trace.Only({"OnEnter", "OnClick"}),
            (std::vector<std::string>{"pgMain.OnEnter", "tbsOne.OnEnter", "chkFlag.OnEnter",
                                      "chkFlag.OnClick"}));
  driver.PressKey('F', ssAlt | ssShift);  // the letter without regard to case
  // The second press toggles the box back, so the state goes from checked to unchecked.
  EXPECT_FALSE(form->chkFlag->Checked());
}

TEST_F(AcceleratorTest, ButtonClicksAndLabelFocusesItsFocusControl) {
  int clicks = 0;
  form->btnCancel->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  driver.PressKey('N', ssAlt);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(FocusedName(), "edFirst") << "a button's accelerator clicks without focusing";
  driver.PressKey('I', ssAlt);
  // The label passes the focus to its FocusControl, here across containers, from pnlTop to the
  // page tbsOne.
  EXPECT_EQ(FocusedName(), "edThird");
  // A focus control that cannot take the focus (on a page not shown) leaves it where it is.
  lblThird->SetFocusControl(form->edFourth);
  driver.PressKey('I', ssAlt);
  EXPECT_EQ(FocusedName(), "edThird");
}

TEST_F(AcceleratorTest, TabAcceleratorSelectsItsPageButNotAHiddenTab) {
  driver.PressKey('T', ssAlt);
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsTwo);
  driver.PressKey('H', ssAlt);
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsTwo);
  driver.PressKey('O', ssAlt);  // the tab "&One" comes before the button "&OK"
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsOne);
}

TEST_F(AcceleratorTest, MenuAcceleratorOpensItsMenuWhenNoControlCarriesTheLetter) {
  int fileClicks = 0;
  form->MenuFile->OnClick = TNotifyEvent([&](TObject*) { ++fileClicks; });
  // Drops the calls recorded while the window was being set up, so that LastValue below can only
  // find a call made in this test.
  widgets.ClearCalls();
  driver.PressKey('F', ssAlt);  // the check box "&Flag" carries F first
  EXPECT_EQ(fileClicks, 0);
  // Without the & the box no longer carries F, and the same key press now reaches the menu.
  form->chkFlag->SetCaption("Flag");
  driver.PressKey('F', ssAlt);
  EXPECT_EQ(fileClicks, 1);
  EXPECT_EQ(widgets.LastValue("OpenMenu", "MenuFile"), "&File");
}

TEST_F(AcceleratorTest, LetterNoControlCarriesDoesNothing) {
  TEventTrace trace(app);
  widgets.ClearCalls();
  driver.PressKey('Q', ssAlt);
  EXPECT_EQ(FocusedName(), "edFirst");
  EXPECT_EQ(form->edFirst->Text(), "") << "Alt+Q types nothing";
  EXPECT_EQ(widgets.CountCalls("OpenMenu"), 0);
  EXPECT_EQ(trace.Only({"OnClick", "OnEnter"}), std::vector<std::string>{});
  // A disabled control's accelerator is not taken; the key preview sees Alt+letters first.
  form->chkFlag->SetEnabled(false);
  form->swallowKey = 'N';
  driver.PressKey('F', ssAlt);
  EXPECT_FALSE(form->chkFlag->Checked());
  int clicks = 0;
  form->btnCancel->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  // Alt+N would click btnCancel, as an earlier test shows; here the preview takes the key first.
  driver.PressKey('N', ssAlt);
  EXPECT_EQ(clicks, 0);
}

TEST_F(FocusTest, PopupMenuShortcutsOfTheFocusedControlComeBeforeTheWindowMenu) {
  form->Show();
  // F5 now belongs to two items, miSave in the window's menu and miLookup in the popup menu of
  // edThird. Only the item that is asked first may run.
  form->miLookup->SetShortCut(TextToShortCut("F5"));
  driver.Focus(*form->edThird);
  driver.PressKey(VK_F5);
  EXPECT_EQ(form->saveCount, 0);
  // The shortcut ran the item without the popup having been opened, so there is no control to
  // name. The next test opens it on edThird and gets that name.
  EXPECT_EQ(form->lookups, std::vector<std::string>{"(none)"});
}

TEST_F(FocusTest, PopupItemSendsTheLookupMessageWithTheControlItWasOpenedOn) {
  form->Show();
  driver.ContextMenu(*form->edThird);
  EXPECT_TRUE(form->popLookup->PoppedUp());
  driver.Click(*form->miLookup);
  EXPECT_EQ(form->lookups, std::vector<std::string>{"edThird"});
  EXPECT_EQ(widgets.CountCalls("Popup", "popLookup"), 1);
}

TEST_F(FocusTest, ArrowsMoveBetweenButtonsButStayInEdits) {
  form->Show();
  driver.Focus(*form->btnOK);
  driver.PressKey(VK_RIGHT);
  EXPECT_EQ(FocusedName(), "btnCancel");
  driver.Focus(*form->edFirst);
  driver.Type("ab");
  driver.PressKey(VK_LEFT);
  EXPECT_EQ(FocusedName(), "edFirst");
  // After "ab" the caret stands at 2, and the left arrow takes it to 1 instead of leaving the
  // edit.
  EXPECT_EQ(form->edFirst->SelStart(), 1);
}

TEST_F(FocusTest, CtrlTabAsksTheChangingHandlerBeforeTurningThePage) {
  form->Show();
  driver.Focus(*form->edThird);
  form->allowPageChange = false;
  TEventTrace trace(app);
  driver.PressKey(VK_TAB, ssCtrl);
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsOne);
  // The refusal comes before the page turns, so OnChanging fires alone and no OnChange follows.
  EXPECT_EQ(trace.Only({"OnChanging", "OnChange"}), std::vector<std::string>{"pgMain.OnChanging"});
  form->allowPageChange = true;
  driver.PressKey(VK_TAB, ssCtrl);
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsTwo);  // the hidden tab is skipped on wrap
  driver.PressKey(VK_TAB, ssCtrl);
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsOne);
}

TEST_F(FocusTest, FocusingAHiddenOrDisabledControlRaises) {
  form->Show();
  form->edFirst->SetEnabled(false);
  EXPECT_FALSE(form->edFirst->CanFocus());
  // CanFocus answers with false, but SetFocus raises, so code that does not know the control's
  // state has to ask first.
  EXPECT_THROW(form->edFirst->SetFocus(), EInvalidOperation);
  EXPECT_FALSE(driver.TryClick(*form->edFirst));
}

}  // namespace
