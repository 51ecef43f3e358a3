// Modal runs and the dialog service: posted messages handled while a window runs modally,
// modal results through the close query, the focus coming back, scripted answers with the
// texts recorded, exceptions that escape a command.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "SampleForm.h"
#include "VclFixture.h"
#include "platform/core/Exceptions.h"

using namespace vcl;
using sample::TSampleDialog;
using sample::TSampleForm;
using vcl::testing::TEventTrace;
using vcl::testing::TScriptedDialogs;
using vcl::testing::TShownDialog;

namespace {

// The dialog has the window as its owner and also a holder of its own. Members are destroyed in
// reverse order, so the dialog goes first, while its owner still exists.
class ModalTest : public VclTest {
 protected:
  core::Owned<TSampleForm> form = CreateOwned<TSampleForm>(nullptr);
  core::Owned<TSampleDialog> dialog = CreateOwned<TSampleDialog>(form.get());
};

TEST_F(ModalTest, PostedMessagesAreHandledWhileTheWindowRunsModally) {
  form->Show();
  // Posted before the window runs; a second one follows from OnShow and a third from the scripted
  // user.
  PostMessage(dialog.get(), WM_USER + 11);
  dialog->OnShow = TNotifyEvent([&](TObject*) { PostMessage(dialog.get(), WM_USER + 11); });
  // Stays at -1 if the scripted action never runs, which no real count can be confused with.
  int notesWhenActing = -1;
  dialogs.AnswerWindow([&](TCustomForm&) {
    notesWhenActing = dialog->notes;
    PostMessage(dialog.get(), WM_USER + 11);
    driver.Click(*dialog->btnCancel);
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  // The messages posted before the run and from OnShow are handled before the scripted user acts.
  // The third, posted just ahead of the click on Cancel, is still handled before the queue is
  // found empty, which makes 3.
  EXPECT_EQ(notesWhenActing, 2);
  EXPECT_EQ(dialog->notes, 3);
  EXPECT_EQ(app.PendingMessageCount(), 0u);
}

TEST_F(ModalTest, ModalResultRunsTheCloseQueryWhichMayKeepTheWindowOpen) {
  form->Show();
  TEventTrace trace(app);
  // The answers are used in the order they are added. OK is clicked with no value, the message
  // "Value required" is answered, and then the same window, still open, gets its second turn with
  // 42.
  dialogs.AnswerWindow<TSampleDialog>([&](TSampleDialog& d) { driver.Click(*d.btnOK); })
      .AnswerMessage(mrOk)
      .AnswerWindow<TSampleDialog>([&](TSampleDialog& d) {
        EXPECT_EQ(driver.Focused(), d.edValue);  // the close query put the focus back
        driver.Type("42");
        driver.Click(*d.btnOK);
      });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(dialog->Visible());
  // Two clicks on OK ask the query twice, but only the one that is let through leads to OnClose.
  EXPECT_EQ(trace.Only({"OnCloseQuery", "OnClose"}),
            (std::vector<std::string>{"dlgValue.OnCloseQuery", "dlgValue.OnCloseQuery",
                                      "dlgValue.OnClose"}));
  // The window is listed once although it was acted on twice. It comes before the message shown
  // during its run, and its result is the final one, mrOk.
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].kind, TShownDialog::Kind::Window);
  EXPECT_EQ(dialogs.Shown()[0].windowName, "dlgValue");
  EXPECT_EQ(dialogs.Shown()[0].result, mrOk);
  EXPECT_EQ(dialogs.Shown()[1].text, "Value required");
  EXPECT_EQ(dialogs.Shown()[1].type, TMsgDlgType::mtError);
  EXPECT_EQ(dialogs.Shown()[1].caption, "Error");
}

TEST_F(ModalTest, EnterClicksTheDefaultButtonAndEscTheCancelButton) {
  form->Show();
  dialogs.AnswerWindow([&](TCustomForm&) {
    // OK needs a value, or the close query would show its message and keep the window open.
    driver.Type("7");
    driver.PressKey(VK_RETURN);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  dialogs.AnswerWindow([&](TCustomForm&) { driver.PressKey(VK_ESCAPE); });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
}

TEST_F(ModalTest, FocusReturnsWhereItWasWithoutEnteringAgain) {
  form->Show();
  driver.Focus(*form->edThird);
  // The modal run starts inside the button's click handler, so the click is still under way when
  // the focus comes back.
  form->onOK = [&] { dialog->ShowModal(); };
  dialogs.AnswerWindow(mrCancel);
  TEventTrace trace(app);
  driver.Click(*form->btnOK);  // the click moves the focus to the button first
  EXPECT_EQ(app.Screen().ActiveForm(), form.get());
  EXPECT_EQ(driver.Focused(), form->btnOK);
  // pnlButtons and btnOK are entered once, by the click. A second pair after edValue would mean
  // that the return of the focus counted as a new enter.
  EXPECT_EQ(trace.Only({"OnEnter"}),
            (std::vector<std::string>{"pnlButtons.OnEnter", "btnOK.OnEnter", "edValue.OnEnter"}));
}

TEST_F(ModalTest, KeysGoToTheModalWindowOnly) {
  form->Show();
  dialogs.AnswerWindow([&](TCustomForm&) {
    driver.PressKey(VK_F5);  // the main window's shortcut does not run behind a modal window
    EXPECT_FALSE(driver.TryClick(*form->btnOK));
    // Setting the result ends the run without a click on any button.
    dialog->SetModalResult(mrCancel);
  });
  dialog->ShowModal();
  EXPECT_EQ(form->saveCount, 0);
}

TEST_F(ModalTest, ExceptionFromACommandIsShownInAMessageBoxButTheSilentAbortIsNot) {
  form->Show();
  app.SetTitle("Plan");
  form->miSave->OnClick = TNotifyEvent([](TObject*) { throw core::Exception("Disk full"); });
  dialogs.AnswerMessage(mrOk);
  // The exception does not reach the test: it ends in a message box with its text, under the
  // application's title.
  driver.Click(*form->miSave);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].kind, TShownDialog::Kind::MessageBox);
  EXPECT_EQ(dialogs.Shown()[0].text, "Disk full");
  EXPECT_EQ(dialogs.Shown()[0].caption, "Plan");
  EXPECT_EQ(dialogs.Shown()[0].flags, MB_OK | MB_ICONERROR);
  form->miSave->OnClick = TNotifyEvent([](TObject*) { throw core::EAbort(); });
  driver.Click(*form->miSave);
  // The shortcut runs the same item by way of the keyboard, and the abort has to stay silent there
  // too.
  driver.PressKey(VK_F5);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(ModalTest, MessageDialogRecordsTypeButtonsCaptionAndFont) {
  TMessageDialogRequest request;
  request.text = "Save the changes?";
  request.type = TMsgDlgType::mtWarning;
  request.buttons = mbYesNoCancel;
  request.caption = "Plan[01]";
  request.fontName = "SimSun";
  request.fontCharset = GB2312_CHARSET;
  dialogs.AnswerMessage(mrNo);
  EXPECT_EQ(ShowMessageDialog(request), mrNo);
  // Read through this reference only before the next dialog is shown and adds its own record.
  const TShownDialog& shown = dialogs.Shown().at(0);
  EXPECT_EQ(shown.buttons, mbYesNoCancel);
  EXPECT_EQ(shown.caption, "Plan[01]");
  EXPECT_EQ(shown.fontName, "SimSun");
  EXPECT_EQ(shown.fontCharset, GB2312_CHARSET);
  EXPECT_EQ(shown.result, mrNo);
  dialogs.AnswerMessage(mrOk);
  ShowMessage("Done");
  EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"Save the changes?", "Done"}));
}

TEST_F(ModalTest, UnexpectedDialogFailsTheTestWithItsText) {
  // The macro passes only if the statement causes exactly one non-fatal failure whose message
  // contains the given text.
  EXPECT_NONFATAL_FAILURE(MessageDlg("Surprise", TMsgDlgType::mtInformation, mbOKOnly),
                          "Unexpected message: Surprise");
  dialogs.AnswerWindow(mrOk);
  EXPECT_NONFATAL_FAILURE(MessageDlg("Wrong kind", TMsgDlgType::mtInformation, mbOKOnly),
                          "Expected a modal window but a message was shown: Wrong kind");
  dialog->edValue->SetText("x");
  // The message of the wrong kind did not use up the window answer given above; it is still there
  // for this run. The value "x" lets OK pass the close query.
  EXPECT_EQ(dialog->ShowModal(), mrOk);
}

TEST_F(ModalTest, UnusedAnswersFailTheTest) {
  // The application lives and dies inside the braces, so the failure about the unused answer is
  // raised where the macro can catch it.
  EXPECT_NONFATAL_FAILURE(
      {
        TApplication local;
        TScriptedDialogs::Install(local).AnswerMessage(mrOk);
      },
      "never used");
}

TEST_F(ModalTest, SaveDialogTakesTheScriptedNameWithTheDefaultExtension) {
  TSaveDialog save(nullptr);
  save.SetDefaultExt("txt");
  dialogs.AnswerSave("D:\\App\\history").AnswerSave("");
  EXPECT_TRUE(save.Execute());
  // The scripted name has no extension, so the default one is added.
  EXPECT_EQ(save.FileName(), "D:\\App\\history.txt");
  EXPECT_FALSE(save.Execute());
}

// One row of the table: the close action, then what is expected right after Close (visibleAfter
// and state) and once the queue is drained (aliveAfterDrain).
struct CloseCase {
  TCloseAction action;
  bool visibleAfter;
  bool aliveAfterDrain;
  TWindowState state;
};

class CloseActionTest : public VclTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseActionTest, CloseActionDecidesWhatHappensToTheWindow) {
  const CloseCase& c = GetParam();
  // Held by a plain pointer because the caFree row frees the window on its own.
  auto* window = Create<TSampleDialog>(nullptr);
  core::Weak<TSampleDialog> weak(window);
  window->closeAction = c.action;
  window->Show();
  window->Close();
  EXPECT_EQ(window->Visible(), c.visibleAfter);
  EXPECT_EQ(window->WindowState(), c.state);
  EXPECT_TRUE(weak);  // a freed window goes only when the queue is drained
  app.ProcessMessages();
  EXPECT_EQ(static_cast<bool>(weak), c.aliveAfterDrain);
  // Only a window that survived is freed here; in the caFree row the weak reference is already
  // empty.
  if (weak) window->Free();
}

// In the caFree row the window is still visible right after Close, as freeing it waits for the
// queue. Only caHide hides it, and only caMinimize changes the state.
INSTANTIATE_TEST_SUITE_P(
    Actions, CloseActionTest,
    ::testing::Values(CloseCase{TCloseAction::caNone, true, true, TWindowState::wsNormal},
                      CloseCase{TCloseAction::caHide, false, true, TWindowState::wsNormal},
                      CloseCase{TCloseAction::caMinimize, true, true, TWindowState::wsMinimized},
                      CloseCase{TCloseAction::caFree, true, false, TWindowState::wsNormal}));

TEST_F(ModalTest, CloseQueryThatRefusesKeepsAModelessWindowOpen) {
  dialog->Show();
  dialog->OnCloseQuery = TCloseQueryEvent([](TObject*, bool& canClose) { canClose = false; });
  driver.CloseWindow(*dialog);
  EXPECT_TRUE(dialog->Visible());
}

// The standard service runs the real loop; an idle handler plays the user.
TEST_F(ModalTest, StandardLoopRunsPostedMessagesAndIdleStepsUntilTheModalResult) {
  // SetDialogs hands back the service it replaces. It is kept here and put back at the end of the
  // test.
  auto scripted = app.SetDialogs(std::make_unique<TStandardDialogService>());
  form->Show();
  int idles = 0;
  // The first idle step posts a message, which is handled before the second step sets the result.
  // That gives one note and exactly two idle steps.
  app.OnIdle = TIdleEvent([&](TObject*, bool&) {
    ++idles;
    if (idles == 1) PostMessage(dialog.get(), WM_USER + 11);
    if (idles == 2) dialog->SetModalResult(mrOk);
  });
  // A value is needed, as the result mrOk has to pass the dialog's close query.
  dialog->edValue->SetText("1");
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(dialog->notes, 1);
  EXPECT_EQ(idles, 2);
  // A message dialog of the standard service is a window like any other.
  app.OnIdle = TIdleEvent([&](TObject*, bool&) {
    TCustomForm* box = app.Screen().ActiveForm();
    ASSERT_EQ(box->Name(), "MessageDialog");
    EXPECT_EQ(box->Caption(), "Confirm");
    driver.Click(*static_cast<TControl*>(box->FindComponent("ButtonNo")));
  });
  EXPECT_EQ(MessageDlg("Really?", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);
  // Taken off so that no later idle step runs a handler that expects a message box to be active.
  app.OnIdle = TIdleEvent();
  app.SetDialogs(std::move(scripted));
}

TEST_F(ModalTest, FreeingTheWindowDuringItsModalRunEndsTheRun) {
  form->Show();
  // Gives up ownership, because the scripted user frees the window during the run and the fixture
  // would otherwise free it again.
  TSampleDialog* raw = dialog.release();
  dialogs.AnswerWindow([&](TCustomForm& shown) { shown.Free(); });
  // After this call raw points to freed memory, so only the returned value may be used.
  EXPECT_EQ(raw->ShowModal(), mrCancel);  // returns without touching the freed window
  EXPECT_EQ(app.Screen().ActiveForm(), form.get());
}

}  // namespace
