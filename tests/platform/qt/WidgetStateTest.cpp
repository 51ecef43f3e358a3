// The window a user sees agrees with the model: after the window is shown and after every
// change, the Qt widgets show what the controls hold.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include "controls/glyphs/GlyphLibrary.h"
#include "platform/qt/QtPainting.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/ImgList.h"
#include "tests/platform/qt/QtFixture.h"
#include "tests/platform/vcl/SampleForm.h"

namespace {

using namespace vcl;

// The form is created but not shown, so each test picks the moment of Show() and can look at or
// change the model before any widget exists. The helpers read the Qt side and go through Native,
// so they need a shown form.
class WidgetStateTest : public QtTest {
 protected:
  // Base class members are constructed first, so the application and its widget set exist by the
  // time this initializer runs.
  sample::TSampleForm* form = app.CreateForm<sample::TSampleForm>();

  // Collects the tab captions in tab bar order. The search takes in nested children, so a second
  // tab bar inside a page would add its captions too.
  QStringList Tabs() {
    QStringList texts;
    for (QTabBar* bar : Native(*form->pgMain)->findChildren<QTabBar*>())
      for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
    return texts;
  }
  // Each label below the status bar counts as a panel. An empty panel still yields an entry, which
  // is why tests expect an empty string for it.
  QStringList StatusTexts() {
    QStringList texts;
    for (QLabel* label : Native(*form->Status)->findChildren<QLabel*>()) texts << label->text();
    return texts;
  }
  // Comparable with QWidget::geometry(), which is also relative to the parent. The two agree only
  // while a widget's Qt parent stands for the client area of the control's model parent.
  QRect ModelBounds(const TControl& c) { return QRect(c.Left(), c.Top(), c.Width(), c.Height()); }
};

TEST_F(WidgetStateTest, WidgetsAreCreatedWhenTheWindowIsFirstShown) {
  // WidgetOf is asked directly because Native records a test failure for a missing widget, and
  // here null is the expected answer.
  EXPECT_EQ(widgets.WidgetOf(*form), nullptr);
  EXPECT_EQ(widgets.WidgetOf(*form->edFirst), nullptr);
  form->Show();
  QWidget* window = Native(*form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Sample");
  EXPECT_EQ(Native<QLineEdit>(*form->edFirst)->window(), window);
}

TEST_F(WidgetStateTest, ShownWindowAgreesWithTheModel) {
  form->Show();
  // The client area lies below the menu bar and has the model's client size.
  QWidget* client = Native(*form->pnlTop)->parentWidget();
  EXPECT_EQ(client->size(), QSize(form->ClientWidth(), form->ClientHeight()));
  EXPECT_EQ(client->y(), Native(*form)->findChild<QMenuBar*>()->height());
  for (TControl* c : std::vector<TControl*>{form->edFirst, form->edSecond, form->pnlButtons,
                                            form->btnOK, form->btnCancel, form->pgMain})
    EXPECT_EQ(Native(*c)->geometry(), ModelBounds(*c)) << c->Name();
  EXPECT_EQ(Native<QPushButton>(*form->btnOK)->text(), "OK");
  EXPECT_EQ(Native<QCheckBox>(*form->chkFlag)->text(), "Flag");
  // The hidden third page has no tab.
  EXPECT_EQ(Tabs(), QStringList({"One", "Two"}));
  EXPECT_TRUE(Native(*form->tbsOne)->isVisible());
  EXPECT_FALSE(Native(*form->tbsTwo)->isVisible());
  EXPECT_EQ(StatusTexts(), QStringList({"Browse", ""}));
  // The font of the design, with a CJK font to fall back on.
  QFont font = Native(*form->edFirst)->font();
  EXPECT_EQ(font.families().first(), "宋体");
  EXPECT_TRUE(font.families().contains("WenQuanYi Zen Hei"));
  // pixelSize() is -1 for a font set in points, so the size has to be given to Qt in pixels.
  EXPECT_EQ(font.pixelSize(), 13);
}

// No Settle() stands between a change and its check, so a setter must update the widget before it
// returns. Deferring updates to the message loop would break this test.
TEST_F(WidgetStateTest, ChangesOfTheModelReachTheWidgets) {
  form->Show();
  form->edFirst->SetText("计划 42");
  EXPECT_EQ(Native<QLineEdit>(*form->edFirst)->text(), "计划 42");
  form->edSecond->SetEnabled(false);
  EXPECT_FALSE(Native(*form->edSecond)->isEnabled());
  form->chkFlag->SetChecked(true);
  EXPECT_EQ(Native<QCheckBox>(*form->chkFlag)->checkState(), Qt::Checked);
  form->btnCancel->SetVisible(false);
  EXPECT_FALSE(Native(*form->btnCancel)->isVisible());
  form->btnOK->SetBounds(20, 5, 100, 30);
  EXPECT_EQ(Native(*form->btnOK)->geometry(), QRect(20, 5, 100, 30));
  form->memNotes->Lines().Add("first line");
  // Trimming makes the check independent of a line break after the added line.
  EXPECT_EQ(Native<QPlainTextEdit>(*form->memNotes)->toPlainText().trimmed(), "first line");
  form->Status->Panels().Items(1)->SetText("Saved");
  EXPECT_EQ(StatusTexts(), QStringList({"Browse", "Saved"}));
  // Only the part before the bar becomes the tool tip.
  form->edFirst->SetHint("Plan|The plan number");
  EXPECT_EQ(Native(*form->edFirst)->toolTip(), "Plan");
  form->SetCaption("Plan maintenance");
  EXPECT_EQ(Native(*form)->windowTitle(), "Plan maintenance");
  form->edFirst->SetColor(clYellow);
  EXPECT_EQ(Native(*form->edFirst)->palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST_F(WidgetStateTest, HiddenTabsAndTheActivePageFollowTheModel) {
  form->Show();
  form->tbsHidden->SetTabVisible(true);
  EXPECT_EQ(Tabs(), QStringList({"One", "Two", "Hidden"}));
  form->pgMain->SetActivePage(form->tbsHidden);
  QTabBar* bar = Native(*form->pgMain)->findChild<QTabBar*>();
  EXPECT_EQ(bar->currentIndex(), 2);
  EXPECT_TRUE(Native(*form->tbsHidden)->isVisible());
  EXPECT_FALSE(Native(*form->tbsOne)->isVisible());
  // Tab positions count visible tabs only: with "Two" gone, the active page "Hidden" moves from
  // position 2 to 1 without a page change. A page's index therefore cannot serve as its tab index.
  form->tbsTwo->SetTabVisible(false);
  EXPECT_EQ(Tabs(), QStringList({"One", "Hidden"}));
  EXPECT_EQ(bar->currentIndex(), 1);
}

TEST_F(WidgetStateTest, MenuItemsShowShortcutsCheckMarksAndEnabledState) {
  form->Show();
  QMenuBar* bar = Native(*form)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 1);
  EXPECT_EQ(bar->actions()[0]->text(), "File");
  QMenu* file = bar->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  // value(0) gives null for an empty menu, so the assertion below fails cleanly instead of
  // indexing out of range.
  QAction* save = file->actions().value(0);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), "Save\tF5");
  form->miSave->SetChecked(true);
  EXPECT_TRUE(save->isChecked());
  form->miSave->SetEnabled(false);
  EXPECT_FALSE(save->isEnabled());
  // The accelerator mark is left out of the action's text, and the shortcut after the tab
  // character has to be appended again when the caption changes.
  form->miSave->SetCaption("Save &all");
  EXPECT_EQ(save->text(), "Save all\tF5");
  // Qt registers no shortcut of its own: keys go through the model's key order.
  EXPECT_TRUE(save->shortcut().isEmpty());
}

TEST_F(WidgetStateTest, FreedControlsLoseTheirWidgets) {
  form->Show();
  // QPointer turns null when its widget is destroyed, so it can be tested after the control is
  // gone.
  QPointer<QWidget> edit = Native(*form->edFourth);
  form->edFourth->Free();
  form->edFourth = nullptr;
  // Settle() also delivers deferred deletions. A widget released with deleteLater() would
  // otherwise still be alive at the check.
  Settle();
  EXPECT_TRUE(edit.isNull());
  // A control added after Show() gets its widget at once and loses it the same way.
  auto* label = new TLabel(form);
  label->SetParent(form->tbsOne);
  label->SetCaption("Late");
  QPointer<QWidget> labelWidget = Native(*label);
  label->Free();
  Settle();
  EXPECT_TRUE(labelWidget.isNull());
}

// Graphic controls draw what their canvas recorded: a speed button shows its glyph from the
// glyph library, a gauge fills its share.
TEST_F(WidgetStateTest, GraphicControlsPaintTheirRecordedOperations) {
  auto* button = new TSpeedButton(form);
  button->SetParent(form->tbsOne);
  button->SetBounds(200, 8, 24, 24);
  ASSERT_TRUE(LoadBmp(button->Glyph(), 8));
  button->SetNumGlyphs(2);
  auto* gauge = new TGauge(form);
  gauge->SetParent(form->tbsOne);
  gauge->SetBounds(200, 40, 100, 16);
  gauge->SetProgress(50);
  form->Show();

  QImage picture = Native(*button)->grab().toImage();
  const TBitmap& glyph = button->Glyph();
  int size = glyph.Height();
  // With two glyphs side by side, one is half the bitmap's width, and it is centred on the 24
  // pixel button. A 32 x 16 bitmap would give left = (24 - 16) / 2 = 4 and top = 4.
  int left = (24 - glyph.Width() / 2) / 2, top = (24 - size) / 2;
  int matching = 0, opaque = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Transparent pixels let the button's face show through, so they have no colour to compare.
      if (glyph.Pixel(x, y) == glyph.TransparentColor()) continue;
      ++opaque;
      if (picture.pixelColor(left + x, top + y) == qtws::ToQColor(glyph.Pixel(x, y))) ++matching;
    }
  // Without this lower bound, a glyph with no opaque pixels would pass as 0 == 0.
  EXPECT_GT(opaque, 10);
  EXPECT_EQ(matching, opaque);

  QImage bar = Native(*gauge)->grab().toImage();
  // The gauge is 100 wide at progress 50, so x = 20 lies in the filled half and x = 80 in the
  // rest.
  EXPECT_NE(bar.pixelColor(20, 8), bar.pixelColor(80, 8)) << "half of the gauge is filled";
}

// Tool buttons show their tool bar's image, their down state, and take clicks.
TEST_F(WidgetStateTest, ToolButtonsShowTheirPictureAndDownState) {
  auto* images = new TImageList(form);
  TBitmap glyph;
  ASSERT_TRUE(LoadBmp(glyph, 9));
  images->SetWidth(glyph.Height());
  images->SetHeight(glyph.Height());
  images->Add(glyph);
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetAlign(TAlign::alTop);
  bar->SetImages(images);
  auto* button = new TToolButton(form);
  button->SetParent(bar);
  button->SetStyle(TToolButtonStyle::tbsCheck);
  button->SetImageIndex(0);
  int clicks = 0;
  button->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  form->Show();

  auto* tool = Native<QToolButton>(*button);
  ASSERT_NE(tool, nullptr);
  EXPECT_FALSE(tool->icon().isNull());
  EXPECT_EQ(tool->geometry(), ModelBounds(*button));
  EXPECT_FALSE(tool->isChecked());
  button->SetDown(true);
  EXPECT_TRUE(tool->isChecked());
  QTest::mouseClick(tool, Qt::LeftButton);
  // The count also shows that SetDown above did not call OnClick.
  EXPECT_EQ(clicks, 1);
  // Qt toggles a checkable button by itself on a click, so the widget could drift from the model.
  // The check asks only that both agree, whichever state the click leaves.
  EXPECT_EQ(tool->isChecked(), button->Down());
  button->SetEnabled(false);
  EXPECT_FALSE(tool->isEnabled());
}

}  // namespace
