// Window behaviour: position, the moved message, resizing, handles, window state, paint,
// and list views.
#include <gtest/gtest.h>

#include "SampleForm.h"
#include "VclFixture.h"
#include "platform/vcl/Gauges.h"

using namespace vcl;
using sample::TSampleForm;
using vcl::testing::TEventTrace;

namespace {

// Counts the moved messages after the platform's own handling.
class TMovingForm : public TSampleForm {
 public:
  using TSampleForm::TSampleForm;
  // Tests compare differences, since showing the form may already have counted some moves.
  int moves = 0;
  void WndProc(TMessage& message) override {
    // The base class goes first, so the count rises only after the move has been handled.
    TSampleForm::WndProc(message);
    if (message.Msg == WM_MOVE) ++moves;
  }
};

using WindowTest = VclTest;

TEST_F(WindowTest, CentredWindowIsPlacedOnTheScreenAtItsFirstShow) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  form->Show();
  // The design asks for poScreenCenter, so the position comes from the outer size, not the client
  // size.
  EXPECT_EQ(form->Left(), (app.Screen().Width() - form->Width()) / 2);
  EXPECT_EQ(form->Top(), (app.Screen().Height() - form->Height()) / 2);
  EXPECT_EQ(form->ClientWidth(), 400);
  EXPECT_GT(form->Width(), form->ClientWidth());  // the frame
}

TEST_F(WindowTest, MovingSendsTheMovedMessageAndResizingRealignsAndFiresResize) {
  auto form = CreateOwned<TMovingForm>(nullptr);
  form->Show();
  int moves = form->moves;
  TEventTrace trace(app);
  // Reports new bounds as the toolkit would after the user dragged the window. The client width
  // grows from 400 to 500, and the top-aligned panel follows.
  form->IntfSetBounds(10, 20, form->Width() + 100, form->Height());
  EXPECT_EQ(form->moves, moves + 1);
  EXPECT_EQ(form->pnlTop->Width(), 500);
  EXPECT_EQ(trace.Only({"OnResize"}).back(), "frmSample.OnResize");  // children first
  EXPECT_EQ(widgets.CountCalls("SetBounds", "frmSample"), 0);        // the toolkit moved it itself
}

TEST_F(WindowTest, ShowPaintsWhenTheMessagesAreProcessed) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  int paints = 0;
  form->OnPaint = TNotifyEvent([&](TObject*) { ++paints; });
  form->Show();
  // Show only marks the window for painting; the paint waits for the message loop.
  EXPECT_EQ(paints, 0);
  app.ProcessMessages();
  EXPECT_EQ(paints, 1);
  app.ProcessMessages();
  // The first drain used up the pending paint, so a second one finds nothing.
  EXPECT_EQ(paints, 1);
  RepaintWindow(form->Handle());
  // RepaintWindow paints before it returns, without a drain.
  EXPECT_EQ(paints, 2);
  RepaintWindow(0x7777);  // not one of ours: the widget set repaints it
  EXPECT_EQ(widgets.CountCalls("RepaintWindow", std::to_string(0x7777)), 1);
}

// A progress window steps while the work runs without processing messages: each Repaint
// paints it before returning, an Update paints only what waits for a paint.
TEST_F(WindowTest, RepaintPaintsAtOnceAndUpdatePaintsOnlyWhatIsInvalid) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  std::vector<std::string> painted;
  // Records the edit's text at the moment of painting, so a late or merged paint would show up as
  // a missing step.
  form->OnPaint = TNotifyEvent([&](TObject*) { painted.push_back(form->edFirst->Text()); });
  form->Show();
  for (const char* step : {"1", "2", "3"}) {
    form->edFirst->SetText(step);
    form->Repaint();
  }
  EXPECT_EQ(painted, (std::vector<std::string>{"1", "2", "3"}));
  // One call for each Repaint, so the widget set is also told to bring the screen up to date.
  EXPECT_EQ(widgets.CountCalls("Update", "frmSample"), 3);
  form->Update();  // nothing waits for a paint
  EXPECT_EQ(painted.size(), 3u);
  app.ProcessMessages();  // the show's paint was done by the first repaint
  EXPECT_EQ(painted.size(), 3u);
  form->Hide();
  form->Repaint();
  EXPECT_EQ(painted.size(), 3u) << "a hidden window paints nothing";
}

TEST_F(WindowTest, RepaintOfAGaugeDrawsItsNewPositionAtOnce) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  auto* gauge = new TGauge(form.get());
  gauge->SetName("ggStatus");
  gauge->SetParent(form->pnlTop);
  gauge->SetBounds(0, 0, 200, 20);
  form->Show();
  app.ProcessMessages();
  auto barWidth = [&] {
    // Keeps the width of the last filled rectangle; -1 means that nothing was filled.
    int width = -1;
    for (const TDrawOp& op : gauge->Canvas().Operations())
      if (op.kind == TDrawOp::Kind::FillRect) width = op.rect.Width();
    return width;
  };
  // Clears what the first paint recorded, so the next check sees only what SetProgress does.
  gauge->Canvas().ClearOperations();
  gauge->SetProgress(50);
  EXPECT_TRUE(gauge->Canvas().Operations().empty()) << "changing the position only invalidates";
  gauge->Repaint();
  int half = barWidth();
  gauge->SetProgress(100);
  gauge->Repaint();
  EXPECT_GT(barWidth(), half);
  EXPECT_EQ(widgets.CountCalls("Update", "ggStatus"), 2);
}

TEST_F(WindowTest, WindowStateAndBringToFrontAreToldToTheWidgetSet) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  form->Show();
  form->SetWindowState(TWindowState::wsMinimized);
  // The state is recorded as its ordinal, and wsMinimized is 1.
  EXPECT_EQ(widgets.LastValue("SetWindowState", "frmSample"), "1");
  form->BringToFront();
  // At least two, because showing the window brings it to the front as well as the call above.
  EXPECT_GE(widgets.CountCalls("BringToFront", "frmSample"), 2);
  form->Hide();
  EXPECT_EQ(app.Screen().ActiveForm(), nullptr);
  EXPECT_EQ(widgets.CountCalls("HideWindow", "frmSample"), 1);
}

TEST_F(WindowTest, PostedCloseRequestClosesTheWindowAtTheNextDrain) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  form->Show();
  PostMessage(form->Handle(), WM_CLOSE);
  // Posting only queues the request; the window stays visible until the queue is drained.
  EXPECT_TRUE(form->Visible());
  app.ProcessMessages();
  EXPECT_FALSE(form->Visible());
}

TEST_F(WindowTest, ClosingTheMainWindowTerminatesTheApplication) {
  // The first form made through CreateForm becomes the main window, and the application owns it,
  // hence the plain pointer.
  auto* form = app.CreateForm<TSampleForm>();
  form->Show();
  form->Close();
  EXPECT_TRUE(app.Terminated());
}

TEST_F(WindowTest, ListViewColumnsItemsAndTheUsersChoice) {
  auto form = CreateOwned<TForm>(nullptr);
  auto* list = new TListView(form.get());
  list->SetName("lvHistory");
  list->SetParent(form.get());
  list->SetViewStyle(TViewStyle::vsReport);
  list->Columns().Add()->SetCaption("序号");
  list->Columns().Add()->SetCaption("关号");
  for (const char* pass : {"1", "2"}) {
    TListItem* item = list->Items().Add();
    item->SetCaption(pass);
    item->SubItems().Add(std::string("P") + pass);
  }
  std::vector<std::string> chosen;
  list->OnSelectItem = TLVSelectItemEvent([&](TObject*, TListItem* item, bool selected) {
    // The event also comes for an item that loses the selection; those calls are left out.
    if (selected) chosen.push_back(item->Caption());
  });
  form->Show();
  driver.SelectItem(*list, 1);
  driver.SelectItem(*list, 0);
  // Captions in the order of choice: index 1 is "2", index 0 is "1".
  EXPECT_EQ(chosen, (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(list->ItemIndex(), 0);
  // Without multiple selection the second choice releases the first.
  EXPECT_FALSE(list->Items().Item(1)->Selected());
  EXPECT_EQ(list->Items().Item(1)->SubItems()[0], "P2");
  EXPECT_EQ(list->Columns().Items(1)->Caption(), "关号");
}

}  // namespace
