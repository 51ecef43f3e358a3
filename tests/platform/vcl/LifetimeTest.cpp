// Freeing by owner and by parent, and handlers that free what they run on. Run under the
// address sanitizer: a double free or a touch of freed memory fails the run.
#include <gtest/gtest.h>

#include "SampleForm.h"
#include "VclFixture.h"

using namespace vcl;
using sample::TSampleForm;

namespace {

// An edit that logs its destruction.
class TLoggedEdit : public TEdit {
 public:
  // Only a reference to the log is kept, so the log must outlive the edit. The tests declare it
  // before the window or the application that frees the edits.
  TLoggedEdit(TComponent* owner, std::vector<std::string>& log) : TEdit(owner), log_(log) {}
  // Runs before the destructor of TEdit, so the name can still be read here.
  ~TLoggedEdit() override { log_.push_back(Name()); }

 private:
  std::vector<std::string>& log_;
};

using LifetimeTest = VclTest;

TEST_F(LifetimeTest, FreeingTheWindowFreesEveryComponentOnce) {
  std::vector<std::string> log;
  // Create hands out a plain pointer, and the test frees the window itself further down.
  auto* form = Create<TSampleForm>(nullptr);
  for (const char* name : {"edA", "edB"}) {
    auto* edit = new TLoggedEdit(form, log);
    edit->SetName(name);
    // Each of these edits has both an owner and a parent that could free it. A second destruction
    // would add its name to the log twice.
    edit->SetParent(form->tbsTwo);
  }
  auto* unowned = new TLoggedEdit(nullptr, log);  // freed by its parent only
  unowned->SetName("edUnowned");
  unowned->SetParent(form->pnlTop);
  form->Show();
  form->Free();
  // The order of destruction is not part of the rule under test, so the names are sorted before
  // they are compared.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"edA", "edB", "edUnowned"}));
  EXPECT_EQ(app.Screen().FormCount(), 0);
  EXPECT_EQ(app.Screen().ActiveForm(), nullptr);
}

TEST_F(LifetimeTest, FreeingAParentFreesItsChildControlsAndTheOwnerForgetsThem) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  int before = form->ComponentCount();
  form->pnlTop->Free();
  EXPECT_EQ(form->FindComponent("edFirst"), nullptr);
  EXPECT_EQ(form->FindComponent("pnlTop"), nullptr);
  // Three components go: the panel and the two edits on it, edFirst and edSecond.
  EXPECT_EQ(form->ComponentCount(), before - 3);
}

TEST_F(LifetimeTest, ReferencesToAFreedComponentAreCleared) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  auto* label = new TLabel(form.get());
  label->SetFocusControl(form->edFirst);
  form->edFirst->Free();
  EXPECT_EQ(label->FocusControl(), nullptr);
  form->popLookup->Free();
  EXPECT_EQ(form->edThird->PopupMenu(), nullptr);
  form->MainMenu->Free();
  EXPECT_EQ(form->Menu(), nullptr);
  EXPECT_EQ(form->FindComponent("miSave"), nullptr);  // the menu's items went with it
}

TEST_F(LifetimeTest, ClickHandlerThatFreesItsWindowTouchesNothingAfterwards) {
  auto* form = Create<TSampleForm>(nullptr);
  form->Show();
  form->onOK = [form] { form->Free(); };
  // The raw pointer says nothing about whether the window still exists; the weak reference becomes
  // empty when it is freed.
  core::Weak<TSampleForm> weak(form);
  driver.Click(*form->btnOK);
  EXPECT_FALSE(weak);
}

TEST_F(LifetimeTest, KeyHandlerThatFreesTheFocusedControlStopsTheKey) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  form->Show();
  driver.Focus(*form->edFirst);
  form->edFirst->OnKeyDown = TKeyEvent(
      [&](TObject* sender, uint16_t&, TShiftState) { static_cast<TComponent*>(sender)->Free(); });
  driver.Type("a");
  EXPECT_EQ(form->FindComponent("edFirst"), nullptr);
  EXPECT_EQ(form->ActiveControl(), nullptr);
}

TEST_F(LifetimeTest, PreviewHandlerThatFreesTheWindowStopsTheKey) {
  auto* form = Create<TSampleForm>(nullptr);
  form->Show();
  // Enter would normally go on to the focused control and then move the focus, but after this
  // handler there is no window left to do either.
  form->OnKeyDown = TKeyEvent([form](TObject*, uint16_t&, TShiftState) { form->Free(); });
  driver.PressKey(VK_RETURN);
  EXPECT_EQ(app.Screen().FormCount(), 0);
}

TEST_F(LifetimeTest, PostedMessagesAndDelayedWorkOfAFreedTargetAreDropped) {
  auto* form = Create<TSampleForm>(nullptr);
  int runs = 0;
  // Two entries wait for the window, this message and the guarded call below. Both must vanish
  // with it, which leaves one run and an empty queue.
  PostMessage(form, sample::WM_LOOKUP);
  app.QueueCall(form, [&] { ++runs; });
  app.QueueCall(nullptr, [&] { ++runs; });  // unguarded work always runs
  form->Free();
  app.ProcessMessages();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(app.PendingMessageCount(), 0u);
}

TEST_F(LifetimeTest, MessageAboutAFreedControlArrivesWithoutIt) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  // The window is the target and stays alive; edThird is only what the message is about. So the
  // message still arrives, with "(none)" in place of the freed control.
  PostMessage(form.get(), sample::WM_LOOKUP, 0, 0, form->edThird);
  form->edThird->Free();
  app.ProcessMessages();
  EXPECT_EQ(form->lookups, std::vector<std::string>{"(none)"});
}

TEST_F(LifetimeTest, ReleaseFromAHandlerFreesTheWindowAtTheNextDrain) {
  auto* form = Create<TSampleForm>(nullptr);
  form->Show();
  // Unlike Free, Release only asks for the window to be freed. It outlives the click and goes when
  // the messages are next processed.
  form->onOK = [form] { form->Release(); };
  core::Weak<TSampleForm> weak(form);
  driver.Click(*form->btnOK);
  EXPECT_TRUE(weak);
  driver.ProcessMessages();
  EXPECT_FALSE(weak);
}

TEST_F(LifetimeTest, PaintClosesTheWindowFreedFromItsPaintHandler) {
  auto* form = Create<TSampleForm>(nullptr);
  core::Weak<TSampleForm> weak(form);
  form->OnPaint = TNotifyEvent([form](TObject*) { form->Free(); });
  form->Show();
  EXPECT_TRUE(weak);  // windows paint when the messages are processed
  app.ProcessMessages();
  EXPECT_FALSE(weak);
}

TEST_F(LifetimeTest, ApplicationFreesTheWindowsItOwns) {
  std::vector<std::string> log;
  {
    // A second application beside the one of the fixture. It goes at the end of the block and
    // takes its window along.
    TApplication local;
    auto* form = local.CreateForm<TSampleForm>();
    (new TLoggedEdit(form, log))->SetName("edOwned");
    EXPECT_EQ(local.MainForm(), form);
  }
  EXPECT_EQ(log, std::vector<std::string>{"edOwned"});
  // Once the inner application is gone, the one of the fixture is current again.
  EXPECT_EQ(TApplication::Current(), &app);
}

}  // namespace
