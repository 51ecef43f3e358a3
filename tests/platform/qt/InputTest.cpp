// Real Qt key and mouse events reach the model through the window's event filter and take
// the same way as the test driver's: key preview, the control, shortcuts, dialog keys.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "platform/vcl/testing/EventTrace.h"
#include "platform/vcl/testing/UserDriver.h"
#include "tests/platform/qt/QtFixture.h"
#include "tests/platform/vcl/SampleForm.h"

namespace {

using namespace vcl;

class InputTest : public QtTest {
 protected:
  InputTest() { form->Show(); }
  // Where Qt sends keys: the widget of the control the model has focused.
  QWidget* KeyTarget() {
    TWinControl* focused = form->FocusedControl();
    return widgets.WidgetOf(*focused);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(), key, modifiers);
  }
  sample::TSampleForm* form = app.CreateForm<sample::TSampleForm>();
};

// A menu shortcut ends the key first; other keys pass the window's key preview before the
// focused control, and a key the preview swallows goes no further.
TEST_F(InputTest, ShortcutsThenKeyPreviewThenTheControl) {
  std::vector<std::string> order;
  form->edThird->OnKeyDown = TKeyEvent([&](TObject*, uint16_t& key, TShiftState shift) {
    order.push_back("control " + std::to_string(key) + (shift & ssShift ? " shifted" : "") +
                    " after " + std::to_string(form->previewedKeys.size()) + " previewed");
  });
  form->edThird->SetFocus();
  Key(Qt::Key_F5);
  EXPECT_EQ(form->saveCount, 1);
  EXPECT_TRUE(form->previewedKeys.empty());
  EXPECT_TRUE(order.empty());
  // Shift is pressed before F3, as on a keyboard.
  Key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(form->previewedKeys, (std::vector<uint16_t>{VK_SHIFT, VK_F3}));
  EXPECT_EQ(order, (std::vector<std::string>{"control 16 shifted after 1 previewed",
                                             "control 114 shifted after 2 previewed"}));
  form->swallowKey = VK_F3;
  Key(Qt::Key_F3);
  EXPECT_EQ(form->previewedKeys, (std::vector<uint16_t>{VK_SHIFT, VK_F3, VK_F3}));
  EXPECT_EQ(order.size(), 2u) << "the swallowed key did not reach the control";
}

// Alt and a menu's accelerator letter open that menu of the menu bar.
TEST_F(InputTest, AltAndTheAcceleratorOpenTheMenu) {
  form->edThird->SetFocus();
  Key(Qt::Key_F, Qt::AltModifier);
  QMenuBar* bar = Native(*form)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->activeAction(), nullptr);
  EXPECT_EQ(bar->activeAction()->text(), "File");
  EXPECT_TRUE(bar->activeAction()->menu()->isVisible());
  bar->activeAction()->menu()->close();
  EXPECT_EQ(form->edThird->Text(), "") << "the letter typed nothing";
}

TEST_F(InputTest, ShiftStateAndTypedCharactersReachTheModel) {
  form->edFirst->SetFocus();
  QTest::keyClicks(KeyTarget(), "Ab1");
  QTest::keyClick(KeyTarget(), Qt::Key_Period, Qt::NoModifier);
  EXPECT_EQ(form->edFirst->Text(), "Ab1.");
  EXPECT_EQ(Native<QLineEdit>(*form->edFirst)->text(), "Ab1.");
  EXPECT_EQ(Native<QLineEdit>(*form->edFirst)->cursorPosition(), 4);
  QTest::keyClick(KeyTarget(), Qt::Key_Backspace);
  EXPECT_EQ(form->edFirst->Text(), "Ab1");
  // Characters of an input method (Chinese text) are typed as they are committed.
  QInputMethodEvent commit;
  commit.setCommitString("计划");
  QCoreApplication::sendEvent(KeyTarget(), &commit);
  EXPECT_EQ(form->edFirst->Text(), "Ab1计划");
  EXPECT_EQ(Native<QLineEdit>(*form->edFirst)->text(), "Ab1计划");
}

TEST_F(InputTest, EnterWorksAsTabAndShiftTabGoesBack) {
  form->edSecond->SetFocus();
  Key(Qt::Key_Return);
  EXPECT_EQ(form->FocusedControl(), form->edFirst);
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(form->FocusedControl(), form->edSecond);
  // Enter in the memo is a new line, not a Tab.
  form->memNotes->SetFocus();
  QTest::keyClicks(KeyTarget(), "a");
  Key(Qt::Key_Return);
  QTest::keyClicks(KeyTarget(), "b");
  EXPECT_EQ(form->FocusedControl(), form->memNotes);
  EXPECT_EQ(form->memNotes->Lines().Count(), 2);
  // The caret stands where the model puts it: after the "b" of the second line.
  auto* memo = Native<QPlainTextEdit>(*form->memNotes);
  EXPECT_EQ(memo->toPlainText(), "a\nb");
  EXPECT_EQ(memo->textCursor().position(), 3);
  EXPECT_EQ(form->memNotes->SelStart(), 4) << "the model counts CR LF";
}

TEST_F(InputTest, ClicksFocusToggleAndPressButtons) {
  QTest::mouseClick(Native(*form->edFirst), Qt::LeftButton);
  EXPECT_EQ(form->FocusedControl(), form->edFirst);
  QTest::mouseClick(Native(*form->chkFlag), Qt::LeftButton);
  EXPECT_TRUE(form->chkFlag->Checked());
  EXPECT_EQ(Native<QCheckBox>(*form->chkFlag)->checkState(), Qt::Checked);
  int clicks = 0;
  form->onOK = [&] { ++clicks; };
  QTest::mouseClick(Native(*form->btnOK), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // A disabled button takes no click.
  form->btnOK->SetEnabled(false);
  QTest::mouseClick(Native(*form->btnOK), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, APageChangeTheChangingHandlerRefusesKeepsTheTab) {
  QTabBar* bar = Native(*form->pgMain)->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  form->allowPageChange = false;
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsOne);
  EXPECT_EQ(bar->currentIndex(), 0);
  form->allowPageChange = true;
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsTwo);
  EXPECT_EQ(bar->currentIndex(), 1);
  EXPECT_TRUE(Native(*form->tbsTwo)->isVisible());
}

TEST_F(InputTest, ClosingAWindowAsksTheModel) {
  core::Owned<sample::TSampleForm> second(Create<sample::TSampleForm>(nullptr));
  second->Show();
  bool allow = false;
  second->OnCloseQuery = TCloseQueryEvent([&](TObject*, bool& canClose) { canClose = allow; });
  QCloseEvent refused;
  QCoreApplication::sendEvent(Native(*second), &refused);
  EXPECT_TRUE(second->Visible());
  EXPECT_TRUE(Native(*second)->isVisible());
  allow = true;
  QCloseEvent accepted;
  QCoreApplication::sendEvent(Native(*second), &accepted);
  EXPECT_FALSE(second->Visible());
  EXPECT_FALSE(Native(*second)->isVisible());
  // Closing the main window ends the application's message loop.
  QCloseEvent main;
  QCoreApplication::sendEvent(Native(*form), &main);
  EXPECT_TRUE(app.Terminated());
}

// A right click opens the control's pop-up menu as a Qt menu; its item runs the command
// for that control.
TEST_F(InputTest, ThePopupMenuOfAControlRunsItsItem) {
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "F2 Lookup");
    menu->actions()[0]->trigger();
    menu->close();
  });
  QWidget* edit = Native(*form->edThird);
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                               edit->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(edit, &rightClick);
  EXPECT_EQ(form->lookups, std::vector<std::string>{"edThird"});
}

// A drop-down tool button shows its arrow; a click on the arrow drops the button's menu,
// whose item runs for the button, and a click beside the arrow is the button's own.
TEST_F(InputTest, TheArrowOfADropDownToolButtonDropsItsMenu) {
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetAlign(TAlign::alTop);
  auto* button = new TToolButton(form);
  button->SetName("tbLookup");
  button->SetParent(bar);
  button->SetWidth(40);
  button->SetStyle(TToolButtonStyle::tbsDropDown);
  button->SetDropdownMenu(form->popLookup);
  int clicks = 0;
  button->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  auto* tool = Native<QToolButton>(*button);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->popupMode(), QToolButton::MenuButtonPopup);
  QStyleOptionToolButton option;
  option.initFrom(tool);
  option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
  option.features = QStyleOptionToolButton::MenuButtonPopup;
  QRect arrow = tool->style()->subControlRect(QStyle::CC_ToolButton, &option,
                                              QStyle::SC_ToolButtonMenu, tool);
  ASSERT_FALSE(arrow.isEmpty());
  ASSERT_LT(arrow.left(), tool->width());

  QStringList dropped;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) dropped << action->text();
    menu->actions()[0]->trigger();
    menu->close();
  });
  QTest::mouseClick(tool, Qt::LeftButton, Qt::NoModifier, arrow.center());
  EXPECT_EQ(dropped, QStringList{"F2 Lookup"});
  EXPECT_EQ(form->lookups, std::vector<std::string>{"tbLookup"});
  EXPECT_EQ(clicks, 0) << "the arrow is not the button";
  QTest::mouseClick(tool, Qt::LeftButton, Qt::NoModifier, QPoint(3, tool->height() / 2));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form->lookups.size(), 1u);

  button->SetStyle(TToolButtonStyle::tbsButton);
  EXPECT_NE(tool->popupMode(), QToolButton::MenuButtonPopup);
  QTest::mouseClick(tool, Qt::LeftButton, Qt::NoModifier, arrow.center());
  EXPECT_EQ(clicks, 2) << "a plain button has no arrow";
}

// The user moves and resizes the window (the platform reports the new frame): the model's
// bounds follow with OnResize, its aligned controls are laid out again and their widgets
// show the new layout.
TEST_F(InputTest, AWindowMovedAndResizedByTheUserReachesTheModel) {
  int resizes = 0;
  form->OnResize = TNotifyEvent([&](TObject*) { ++resizes; });
  QWidget* window = Native(*form);
  QWidget* menuBar = window->findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  QRect was = window->geometry();
  QRect wanted(was.x() + 30, was.y() + 20, was.width() + 120, was.height() + 80);
  window->windowHandle()->setGeometry(wanted);
  for (int i = 0; i < 50 && window->geometry() != wanted; ++i) QTest::qWait(10);
  ASSERT_EQ(window->geometry(), wanted);
  Settle();

  // The window's position is its frame's.
  EXPECT_EQ(form->Left(), window->x());
  EXPECT_EQ(form->Top(), window->y());
  EXPECT_EQ(form->ClientWidth(), wanted.width());
  EXPECT_EQ(form->ClientHeight(), wanted.height() - menuBar->height());
  EXPECT_GE(resizes, 1);
  // The client-aligned pages, the bottom-aligned button panel and status bar fill the new
  // client area.
  EXPECT_EQ(form->pgMain->Width(), form->ClientWidth());
  EXPECT_EQ(form->pnlButtons->Width(), form->ClientWidth());
  EXPECT_EQ(form->Status->Top() + form->Status->Height(), form->ClientHeight());
  EXPECT_EQ(form->pnlButtons->Top() + form->pnlButtons->Height(), form->Status->Top());
  EXPECT_EQ(form->pgMain->Top() + form->pgMain->Height(), form->pnlButtons->Top());
  for (TControl* control : std::vector<TControl*>{form->pgMain, form->pnlButtons, form->Status}) {
    QWidget* widget = Native(*control);
    EXPECT_EQ(widget->geometry(),
              QRect(control->Left(), control->Top(), control->Width(), control->Height()))
        << control->Name();
  }

  // A move alone changes the position and not the size.
  int resized = resizes, left = form->Left(), top = form->Top();
  QRect moved = wanted.translated(-15, 10);
  window->windowHandle()->setGeometry(moved);
  for (int i = 0; i < 50 && window->geometry() != moved; ++i) QTest::qWait(10);
  Settle();
  EXPECT_EQ(form->Left(), window->x());
  EXPECT_EQ(form->Top(), window->y());
  EXPECT_EQ(form->Left(), left - 15);
  EXPECT_EQ(form->Top(), top + 10);
  EXPECT_EQ(form->ClientWidth(), wanted.width());
  EXPECT_EQ(resizes, resized);
}

TEST_F(InputTest, AClickOnAListItemSelectsItInTheModel) {
  auto* list = new TListBox(form);
  list->SetParent(form->tbsOne);
  list->SetBounds(200, 8, 120, 80);
  list->Items().Add("Daily");
  list->Items().Add("Weekly");
  list->Items().Add("Monthly");
  int clicks = 0;
  list->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  auto* widget = Native<QListWidget>(*list);
  ASSERT_NE(widget, nullptr);
  ASSERT_EQ(widget->count(), 3);
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier,
                    widget->visualItemRect(widget->item(2)).center());
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(widget->currentRow(), 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form->FocusedControl(), list);
  list->Items().Delete(0);
  EXPECT_EQ(widget->count(), 2);
  EXPECT_EQ(widget->item(0)->text(), "Weekly");
}

TEST_F(InputTest, AComboBoxChoiceEntersTheModel) {
  auto* combo = new TComboBox(form);
  combo->SetParent(form->tbsOne);
  combo->SetBounds(200, 8, 120, 21);
  combo->Items().Add("Daily");
  combo->Items().Add("Weekly");
  auto* box = Native<QComboBox>(*combo);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 2);
  // The user picks from Qt's list: the model selects, then tells the widget.
  emit box->activated(1);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(box->currentIndex(), 1);
}

// The same keys, once through the test driver on the null widget set and once as real Qt
// key events on the Qt widget set, give the same events in the same order.
TEST(QtAndNullInputTest, RealKeysGiveTheSameEventsAsTheTestDriver) {
  struct Step {
    uint16_t key;
    Qt::Key qtKey;
    const char* typed;
  };
  const std::vector<Step> steps = {
      {'A', Qt::Key_A, "a"},           {'B', Qt::Key_B, "b"},
      {VK_RETURN, Qt::Key_Return, ""}, {'1', Qt::Key_1, "1"},
      {VK_F5, Qt::Key_F5, ""},         {VK_TAB, Qt::Key_Tab, ""},
      {VK_TAB, Qt::Key_Tab, ""},       {VK_SPACE, Qt::Key_Space, " "},
      {VK_ESCAPE, Qt::Key_Escape, ""}, {VK_RETURN, Qt::Key_Return, ""},
  };
  auto run = [&](bool qt) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(qt ? qtws::CreateQtWidgetSet() : nullptr);
    auto* form = app.CreateForm<sample::TSampleForm>();
    form->Show();
    form->edSecond->SetFocus();
    vcl::testing::TEventTrace trace(app);
    vcl::testing::TUserDriver driver(app);
    auto* widgets = dynamic_cast<qtws::TQtWidgetSet*>(&app.WidgetSet());
    for (const Step& step : steps) {
      if (!widgets) {
        driver.PressKey(step.key);
        continue;
      }
      QWidget* target = widgets->WidgetOf(*form->FocusedControl());
      QTest::keyClick(target, step.qtKey, Qt::NoModifier);
    }
    std::vector<std::string> events = trace.Events();
    events.push_back("edSecond=" + form->edSecond->Text() + " edFirst=" + form->edFirst->Text() +
                     " saved=" + std::to_string(form->saveCount) +
                     " flag=" + std::to_string(form->chkFlag->Checked()));
    return events;
  };
  std::vector<std::string> driven = run(false);
  std::vector<std::string> real = run(true);
  EXPECT_GT(driven.size(), steps.size());
  EXPECT_EQ(real, driven);
}

}  // namespace
