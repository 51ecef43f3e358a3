// Focus and keys on the sample window: the first show, the enter/exit walk, Enter as Tab
// across panels and pages, the key order (key preview, focused control, shortcuts,
// navigation) and swallowed keys.
#include <gtest/gtest.h>

#include "SampleForm.h"
#include "VclFixture.h"

using namespace vcl;
using sample::TSampleForm;
using vcl::testing::TEventTrace;

namespace {

class FocusTest : public VclTest {
 protected:
  core::Owned<TSampleForm> form = CreateOwned<TSampleForm>(nullptr);
  std::string FocusedName() const {
    TWinControl* focused = driver.Focused();
    return focused ? focused->Name() : "(window)";
  }
};

TEST_F(FocusTest, FirstShowFocusesTheFirstControlInTabOrderWalkingIn) {
  TEventTrace trace(app);
  form->Show();
  EXPECT_EQ(form->ActiveControl(), form->edSecond);
  EXPECT_EQ(trace.Only({"OnShow", "OnActivate", "OnEnter"}),
            (std::vector<std::string>{"frmSample.OnShow", "frmSample.OnActivate", "pnlTop.OnEnter",
                                      "edSecond.OnEnter"}));
  EXPECT_EQ(app.Screen().ActiveForm(), form.get());
  EXPECT_EQ(app.Screen().ActiveControl(), form->edSecond);
}

TEST_F(FocusTest, EnterMovesInTabOrderAcrossPanelsAndPages) {
  form->Show();
  std::vector<std::string> visited{FocusedName()};
  for (int i = 0; i < 5; ++i) {
    driver.PressKey(VK_RETURN);
    visited.push_back(FocusedName());
  }
  // The memo keeps its Enter (a new line); Tab leaves it. The hidden page's edit is skipped.
  EXPECT_EQ(visited, (std::vector<std::string>{"edSecond", "edFirst", "edThird", "chkFlag",
                                               "memNotes", "memNotes"}));
  EXPECT_EQ(form->memNotes->Text(), "\r\n");
  driver.PressKey(VK_TAB);
  EXPECT_EQ(FocusedName(), "btnOK");
  driver.PressKey(VK_TAB, ssShift);
  EXPECT_EQ(FocusedName(), "memNotes");
}

TEST_F(FocusTest, ShowingAnotherPageMovesTheFocusToItsFirstControl) {
  form->Show();
  driver.Focus(*form->edThird);
  ASSERT_TRUE(driver.SelectTab(*form->pgMain, *form->tbsTwo));
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsTwo);
  EXPECT_EQ(FocusedName(), "edFourth");
  driver.PressKey(VK_RETURN);
  EXPECT_EQ(FocusedName(), "btnOK");
  EXPECT_FALSE(form->edThird->CanFocus());  // its page is hidden now
}

TEST_F(FocusTest, EnterAndExitWalkUpToTheCommonParentAndDown) {
  form->Show();
  driver.Focus(*form->edFirst);
  TEventTrace trace(app);
  driver.Focus(*form->edThird);
  EXPECT_EQ(trace.Only({"OnEnter", "OnExit"}),
            (std::vector<std::string>{"edFirst.OnExit", "pnlTop.OnExit", "pgMain.OnEnter",
                                      "tbsOne.OnEnter", "edThird.OnEnter"}));
}

TEST_F(FocusTest, ExitHandlerThatTakesTheFocusBackEndsTheWalk) {
  form->Show();
  driver.Focus(*form->edThird);
  form->refuseExit = true;
  TEventTrace trace(app);
  driver.PressKey(VK_TAB);
  EXPECT_EQ(FocusedName(), "edThird");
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
  EXPECT_EQ(trace.Only({"OnExit"}), (std::vector<std::string>{"edFirst.OnExit", "pnlTop.OnExit"}));
}

TEST_F(FocusTest, KeyPreviewSeesTheKeyBeforeTheFocusedControl) {
  form->Show();
  driver.Focus(*form->edFirst);
  form->edFirst->OnKeyDown = TKeyEvent([](TObject*, uint16_t&, TShiftState) {});
  form->edFirst->OnKeyPress = TKeyPressEvent([](TObject*, TKeyChar&) {});
  TEventTrace trace(app);
  driver.Type("a");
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
  form->swallowKey = VK_F5;
  driver.PressKey(VK_F5);
  EXPECT_FALSE(controlSawIt);
  EXPECT_EQ(form->saveCount, 0);  // the shortcut never ran
  form->swallowKey = 'X';
  driver.Type("x");
  EXPECT_EQ(form->edFirst->Text(), "");  // no character either
}

TEST_F(FocusTest, CharacterSwallowedByThePreviewIsNotTyped) {
  form->Show();
  driver.Focus(*form->edFirst);
  form->OnKeyPress = TKeyPressEvent([](TObject*, TKeyChar& key) {
    if (key == 'q') key = 0;
  });
  driver.Type("aqb");
  EXPECT_EQ(form->edFirst->Text(), "ab");
}

TEST_F(FocusTest, MenuShortcutRunsAfterTheFocusedControlAndOnlyIfItLetsTheKeyThrough) {
  form->Show();
  driver.Focus(*form->edFirst);
  driver.PressKey(VK_F5);
  EXPECT_EQ(form->saveCount, 1);
  form->edFirst->OnKeyDown = TKeyEvent([](TObject*, uint16_t& key, TShiftState) {
    if (key == VK_F5) key = 0;
  });
  driver.PressKey(VK_F5);
  EXPECT_EQ(form->saveCount, 1);
  form->miSave->SetEnabled(false);
  driver.Focus(*form->edSecond);
  driver.PressKey(VK_F5);
  EXPECT_EQ(form->saveCount, 1);  // a disabled item answers no shortcut
}

TEST_F(FocusTest, PopupMenuShortcutsOfTheFocusedControlComeBeforeTheWindowMenu) {
  form->Show();
  form->miLookup->SetShortCut(TextToShortCut("F5"));
  driver.Focus(*form->edThird);
  driver.PressKey(VK_F5);
  EXPECT_EQ(form->saveCount, 0);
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
  EXPECT_EQ(form->edFirst->SelStart(), 1);
}

TEST_F(FocusTest, CtrlTabAsksTheChangingHandlerBeforeTurningThePage) {
  form->Show();
  driver.Focus(*form->edThird);
  form->allowPageChange = false;
  TEventTrace trace(app);
  driver.PressKey(VK_TAB, ssCtrl);
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsOne);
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
  EXPECT_THROW(form->edFirst->SetFocus(), EInvalidOperation);
  EXPECT_FALSE(driver.TryClick(*form->edFirst));
}

}  // namespace
