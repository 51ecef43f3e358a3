// The picture check box: states, clicks and keys, pictures, painting.
#include <algorithm>

#include "controls/BtChkBox.h"
#include "controls/glyphs/CheckPictures.h"
#include "tests/controls/ControlsFixture.h"

namespace controls_test {
namespace {

using vcl::TCheckBoxState;
using vcl::TDrawOp;

// Checks the picture check box through its state, through simulated clicks and keys, and through
// the drawing operations it records on its canvas. Box() builds one named and captioned box on the
// head form's panel at first use and returns that same box afterwards, so a test can set it up,
// drive it and then call PaintNow. OpsOf picks the recorded operations of one kind in drawing
// order, which lets pictures, texts, fills and lines be checked apart from each other. The default
// values are checked on a separate box without owner or parent.
class BitCheckBoxTest : public ControlsTest {
 protected:
  TBitCheckBox& Box() {
    if (!box_) {
      box_ = new TBitCheckBox(&HeadForm());
      // The event trace and the count of native calls below find the box by this name.
      box_->SetName("chkClosed");
      box_->SetParent(HeadForm().pnlHead);
      // The paint tests derive their coordinates from this 97 by 17 size; the position does not
      // matter to them, since drawing uses the box's own coordinates.
      box_->SetBounds(300, 20, 97, 17);
      box_->SetCaption("结案");
    }
    return *box_;
  }
  // The result points into the canvas's own list of operations, so read it before the box is
  // painted again.
  static std::vector<const TDrawOp*> OpsOf(const vcl::TCanvas& canvas, TDrawOp::Kind kind) {
    std::vector<const TDrawOp*> ops;
    for (const TDrawOp& op : canvas.Operations())
      if (op.kind == kind) ops.push_back(&op);
    return ops;
  }

 private:
  TBitCheckBox* box_ = nullptr;
};

TEST_F(BitCheckBoxTest, StartsUncheckedAsATabStopOfNinetySevenBySeventeen) {
  TBitCheckBox box(nullptr);
  EXPECT_EQ(box.State(), TCheckBoxState::cbUnchecked);
  EXPECT_FALSE(box.AllowGrayed());
  EXPECT_TRUE(box.TabStop());
  EXPECT_EQ(box.Alignment(), vcl::TLeftRight::taRightJustify);
  EXPECT_EQ(box.Width(), 97);
  EXPECT_EQ(box.Height(), 17);
  EXPECT_EQ(box.CheckedGlyph().Width(), 19);
  EXPECT_EQ(box.CheckedNumGlyphs(), 1);
}

TEST_F(BitCheckBoxTest, ClicksCycleThroughGrayedWhenAllowed) {
  TBitCheckBox& box = Box();
  box.SetAllowGrayed(true);
  std::vector<TCheckBoxState> seenByClick;
  // The handler reads the state itself, so the recorded order also shows that the state has
  // already changed when OnClick fires.
  box.OnClick = core::TNotifyEvent([&](core::TObject*) { seenByClick.push_back(box.State()); });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver.Click(box));
  EXPECT_EQ(seenByClick,
            (std::vector<TCheckBoxState>{TCheckBoxState::cbGrayed, TCheckBoxState::cbChecked,
                                         TCheckBoxState::cbUnchecked}));
  EXPECT_EQ(driver.Focused(), &box) << "the click took the focus";
}

TEST_F(BitCheckBoxTest, ClickTogglesBeforeTheBoxTakesTheFocus) {
  TBitCheckBox& box = Box();
  vcl::testing::TEventTrace trace(app);
  // The handlers do nothing; what counts is the order in which the trace records the two events.
  box.OnClick = core::TNotifyEvent([](core::TObject*) {});
  box.OnEnter = core::TNotifyEvent([](core::TObject*) {});
  ASSERT_TRUE(driver.Click(box));
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(trace.Only({"OnClick", "OnEnter"}),
            (std::vector<std::string>{"chkClosed.OnClick", "chkClosed.OnEnter"}));
}

TEST_F(BitCheckBoxTest, SpaceClicksTheFocusedBox) {
  TBitCheckBox& box = Box();
  // This click gives the box the focus the key needs and also leaves it checked, so the first
  // space must uncheck it.
  ASSERT_TRUE(driver.Click(box));
  ASSERT_EQ(driver.Focused(), &box);
  ASSERT_TRUE(box.Checked());
  driver.PressKey(vcl::VK_SPACE);
  EXPECT_FALSE(box.Checked());
  driver.PressKey(vcl::VK_SPACE);
  EXPECT_TRUE(box.Checked());
}

TEST_F(BitCheckBoxTest, SettingTheStateFiresNoClick) {
  TBitCheckBox& box = Box();
  int clicks = 0;
  box.OnClick = core::TNotifyEvent([&](core::TObject*) { ++clicks; });
  // Both calls change the state, from unchecked to grayed and then to checked, so a click fired by
  // either would be counted.
  box.SetState(TCheckBoxState::cbGrayed);
  box.SetChecked(true);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(box.Checked());
}

TEST_F(BitCheckBoxTest, AcceleratorFocusesAndToggles) {
  TBitCheckBox& box = Box();
  box.SetCaption("已结案(&C)");
  // X is not the accelerator of the caption, so this key must neither toggle the box nor move the
  // focus.
  driver.PressKey('X', vcl::ssAlt);
  EXPECT_FALSE(box.Checked());
  EXPECT_NE(driver.Focused(), &box);
  driver.PressKey('C', vcl::ssAlt);
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(driver.Focused(), &box);
  box.SetEnabled(false);
  driver.PressKey('C', vcl::ssAlt);
  EXPECT_TRUE(box.Checked()) << "a disabled box cannot take the focus";
}

TEST_F(BitCheckBoxTest, GlyphOfOwnSetsTheImageCountAndNoneRestoresTheModulePicture) {
  TBitCheckBox& box = Box();
  vcl::TBitmap strip;
  // The image count follows from the strip's size: 28 by 14 holds two square images, 42 by 14
  // would hold three but is capped at two, and 20 by 14 has no room for a second.
  strip.SetSize(28, 14);
  box.SetCheckedGlyph(&strip);
  EXPECT_EQ(box.CheckedGlyph().Width(), 28);
  EXPECT_EQ(box.CheckedNumGlyphs(), 2);
  strip.SetSize(42, 14);
  box.SetGrayedGlyph(&strip);
  EXPECT_EQ(box.GrayedNumGlyphs(), 2) << "limited to two images";
  strip.SetSize(20, 14);
  box.SetUncheckedGlyph(&strip);
  EXPECT_EQ(box.UncheckedNumGlyphs(), 1);
  box.SetCheckedGlyph(nullptr);
  EXPECT_EQ(box.CheckedGlyph().Width(), 19);
  EXPECT_EQ(box.CheckedNumGlyphs(), 1);
  // A count of 0 ends up as 1.
  box.SetUncheckedNumGlyphs(0);
  EXPECT_EQ(box.UncheckedNumGlyphs(), 1);
}

TEST_F(BitCheckBoxTest, PaintsThePictureOfTheStateLeftAndTheCaptionRightOfIt) {
  TBitCheckBox& box = Box();
  box.SetChecked(true);
  const vcl::TCanvas& canvas = box.PaintNow();
  auto fills = OpsOf(canvas, TDrawOp::Kind::FillRect);
  ASSERT_FALSE(fills.empty());
  // The first fill covers the whole box, so nothing of an earlier painting shows behind the
  // picture and caption.
  EXPECT_EQ(fills[0]->rect, vcl::Rect(0, 0, 97, 17));
  EXPECT_EQ(fills[0]->brushColor, vcl::clBtnFace);
  auto draws = OpsOf(canvas, TDrawOp::Kind::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->rect, vcl::Bounds(0, 1, 19, 14)) << "centred: (17 - 14) / 2";
  EXPECT_EQ(draws[0]->source, vcl::Rect(0, 0, 19, 14));
  EXPECT_TRUE(draws[0]->transparent);
  EXPECT_EQ(draws[0]->bitmap, &box.CheckedGlyph());
  // Each of the two characters is 11 wide, which gives the caption width of 22 expected below.
  auto texts = OpsOf(canvas, TDrawOp::Kind::TextRect);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "结案");
  // Caption: left 19 + 4, text height 11 (font height -11): top (17 - 11) / 2 - 2.
  EXPECT_EQ(texts[0]->rect, vcl::Rect(23, 1, 23 + 22, 1 + 11 + 3));
  EXPECT_TRUE(OpsOf(canvas, TDrawOp::Kind::FocusRect).empty());
}

TEST_F(BitCheckBoxTest, LeftAlignedBoxPutsThePictureAtTheRightEdge) {
  TBitCheckBox& box = Box();
  box.SetAlignment(vcl::TLeftRight::taLeftJustify);
  const vcl::TCanvas& canvas = box.PaintNow();
  auto draws = OpsOf(canvas, TDrawOp::Kind::Draw);
  ASSERT_EQ(draws.size(), 1u);
  // The picture starts at 78 and ends flush with the box's right edge, while the caption moves to
  // the left side.
  EXPECT_EQ(draws[0]->rect.Left, 97 - 19);
  EXPECT_EQ(draws[0]->bitmap, &box.UncheckedGlyph());
  EXPECT_EQ(OpsOf(canvas, TDrawOp::Kind::TextRect).at(0)->rect.Left, 1);
}

TEST_F(BitCheckBoxTest, AcceleratorIsUnderlinedAndLeftOutOfTheCaptionWidth) {
  TBitCheckBox& box = Box();
  box.SetCaption("A&B");
  const vcl::TCanvas& canvas = box.PaintNow();
  auto texts = OpsOf(canvas, TDrawOp::Kind::TextRect);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "AB");
  EXPECT_EQ(texts[0]->rect.Width(), 10) << "two narrow characters of 5";
  auto lines = OpsOf(canvas, TDrawOp::Kind::Line);
  ASSERT_EQ(lines.size(), 1u);
  // The caption starts at 23 and the A takes 5, so the line runs from 28 to 33.
  EXPECT_EQ(lines[0]->rect, vcl::Rect(23 + 5, 12, 23 + 10, 12)) << "under the B";
}

TEST_F(BitCheckBoxTest, DisabledBoxPaintsTheSecondImageAndAnEngravedCaption) {
  TBitCheckBox& box = Box();
  vcl::TBitmap strip;
  strip.SetSize(38, 19);
  box.SetUncheckedGlyph(&strip);
  box.SetEnabled(false);
  const vcl::TCanvas& canvas = box.PaintNow();
  auto draws = OpsOf(canvas, TDrawOp::Kind::Draw);
  ASSERT_EQ(draws.size(), 1u);
  // The strip of 38 by 19 holds two images, and the disabled box takes the right one, from 19 to
  // 38.
  EXPECT_EQ(draws[0]->source, vcl::Rect(19, 0, 38, 19));
  auto texts = OpsOf(canvas, TDrawOp::Kind::TextRect);
  ASSERT_EQ(texts.size(), 2u);
  // The highlight copy lies one pixel right and down and must be drawn first, so that the shadow
  // text covers it and only its edge shows.
  EXPECT_EQ(texts[0]->fontColor, vcl::clBtnHighlight);
  EXPECT_EQ(texts[0]->rect.Left, texts[1]->rect.Left + 1);
  EXPECT_EQ(texts[0]->rect.Top, texts[1]->rect.Top + 1);
  EXPECT_EQ(texts[1]->fontColor, vcl::clBtnShadow);

  box.SetCtl3D(false);
  // One text here also shows that PaintNow records afresh; otherwise the two engraved texts would
  // still be counted.
  auto flat = OpsOf(box.PaintNow(), TDrawOp::Kind::TextRect);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0]->fontColor, vcl::clBtnShadow);
}

TEST_F(BitCheckBoxTest, FocusedBoxFramesItsCaption) {
  TBitCheckBox& box = Box();
  ASSERT_TRUE(driver.Click(box));
  const vcl::TCanvas& canvas = box.PaintNow();
  auto frames = OpsOf(canvas, TDrawOp::Kind::FocusRect);
  ASSERT_EQ(frames.size(), 1u);
  // The frame is the caption rectangle of 23, 1, 45, 15 widened by one pixel on each side.
  EXPECT_EQ(frames[0]->rect, vcl::Rect(22, 0, 46, 16));
}

TEST_F(BitCheckBoxTest, ChangesThatShowRepaintTheBox) {
  TBitCheckBox& box = Box();
  // The cast is unchecked and holds only while the fixture's application runs on the null widget
  // set.
  auto& widgets = static_cast<vcl::TNullWidgetSet&>(app.WidgetSet());
  box.Invalidate();
  const int before = widgets.CountCalls("Invalidate", "chkClosed");
  ASSERT_GT(before, 0) << "the shown box has a native place to repaint";
  box.SetState(TCheckBoxState::cbChecked);
  box.SetAlignment(vcl::TLeftRight::taLeftJustify);
  box.SetCaption("新");
  box.SetEnabled(false);
  box.Font().SetColor(vcl::clRed);
  // Five changes must bring at least five more repaints in total; one change may cause several,
  // hence the lower limit.
  EXPECT_GE(widgets.CountCalls("Invalidate", "chkClosed"), before + 5);
}

}  // namespace
}  // namespace controls_test
