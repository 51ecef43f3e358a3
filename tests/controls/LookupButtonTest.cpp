// The glyph speed button and the lookup button beside an edit.
#include <memory>

#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "controls/glyphs/GlyphLibrary.h"
#include "tests/controls/ControlsFixture.h"

namespace controls_test {
namespace {

using vcl::testing::TShownDialog;

class GlyphButtonTest : public ControlsTest {
 protected:
  // The head form is passed as owner, so the tests never free the button themselves.
  TGSpeedButton* NewButton() {
    auto* button = new TGSpeedButton(&HeadForm());
    button->SetParent(HeadForm().pnlHead);
    return button;
  }
};

TEST_F(GlyphButtonTest, PictureNumberLoadsTheStripAndClearsTheCaption) {
  TGSpeedButton* button = NewButton();
  button->SetGlyphIndex(9);
  EXPECT_EQ(button->Caption(), "");
  // The strip holds two glyphs side by side, so a width of 32 means 16 for each state picture.
  EXPECT_EQ(button->Glyph().Width(), 32);
  EXPECT_EQ(button->NumGlyphs(), 2);
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(GlyphButtonTest, NumberZeroShowsNoPictureAndCaptionZero) {
  TGSpeedButton* button = NewButton();
  // Picture 9 is loaded first so that number 0 has something to remove. On a fresh button the
  // empty glyph would prove nothing.
  button->SetGlyphIndex(9);
  button->SetGlyphIndex(0);
  EXPECT_TRUE(button->Glyph().Empty());
  EXPECT_EQ(button->Caption(), "0");
}

TEST_F(GlyphButtonTest, NumberAboveTheLibraryShowsTheNumber) {
  TGSpeedButton* button = NewButton();
  button->SetGlyphIndex(9);
  // The caption checked below is "40", so the library ends at 39. A number past the end counts as
  // having no picture and becomes the caption, without the error dialog that a missing number
  // inside the range brings up.
  button->SetGlyphIndex(GetMaxBmpID() + 1);
  EXPECT_TRUE(button->Glyph().Empty());
  EXPECT_EQ(button->Caption(), "40");
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(GlyphButtonTest, NumberWithoutPictureShowsTheErrorDialogOnce) {
  TGSpeedButton* button = NewButton();
  // The answer has to be queued before the number is set, because the dialog appears inside
  // SetGlyphIndex.
  dialogs.AnswerMessage(vcl::mrOk);
  // Number 5 lies within 1 to 39 but has no picture, so loading it fails. The button then falls
  // back to the number as its caption, as it does for numbers out of range.
  button->SetGlyphIndex(5);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "读取 BMP 发生错误");
  EXPECT_EQ(dialogs.Shown()[0].type, vcl::TMsgDlgType::mtError);
  EXPECT_EQ(dialogs.Shown()[0].buttons, vcl::mbOKOnly);
  EXPECT_EQ(button->Caption(), "5");
  EXPECT_TRUE(button->Glyph().Empty());
  button->SetGlyphIndex(5);  // the same number again: nothing happens
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(GlyphButtonTest, DesignSetsThePictureByPropertyName) {
  TGSpeedButton* button = NewButton();
  // These properties are set by name as a form design does, so renaming a published property
  // breaks this test even if the setter still works. 39 is the last number in the library and must
  // still load.
  ASSERT_TRUE(core::SetOrdinalProp(button, "GlyphIndex", 39));
  EXPECT_EQ(button->GlyphIndex(), 39);
  EXPECT_FALSE(button->Glyph().Empty());
  ASSERT_TRUE(core::SetOrdinalProp(button, "HintIndex", 7));
  EXPECT_EQ(button->HintIndex(), 7);
}

TEST_F(ControlsTest, LookupButtonIsFlatWithTheLookupPictureAndSitsRightOfItsEdit) {
  THeadForm& form = HeadForm();
  TF2Button& button = *form.btnTA001;
  EXPECT_TRUE(button.Flat());
  EXPECT_EQ(button.GlyphIndex(), 8);
  EXPECT_EQ(button.Caption(), "");
  EXPECT_TRUE(button.AutoAlign());
  EXPECT_EQ(button.Gap(), 2);
  // Edit at 100, 20, 120 x 21: a square of 21 at 100 + 120 + 2.
  EXPECT_EQ(button.BoundsRect(), vcl::Bounds(222, 20, 21, 21));
  // A new gap moves the button at once: 100 + 120 + 5 = 225.
  button.SetGap(5);
  EXPECT_EQ(button.Left(), 225);
}

TEST_F(ControlsTest, LookupButtonWithoutAutoAlignStaysWhereItIs) {
  THeadForm& form = HeadForm();
  TF2Button& button = *form.btnTA001;
  button.SetAutoAlign(false);
  // With alignment off, neither the edit's new bounds nor the new gap may move the button.
  form.edTA001->SetBounds(10, 150, 80, 25);
  button.SetGap(9);
  EXPECT_EQ(button.BoundsRect(), vcl::Bounds(222, 20, 21, 21));
  // Switching alignment on applies what was held back, the edit's bounds and the gap of 9: left is
  // 10 + 80 + 9 = 99, top is 150, and the side is the edit's height of 25.
  button.SetAutoAlign(true);
  EXPECT_EQ(button.BoundsRect(), vcl::Bounds(99, 150, 25, 25));
}

TEST_F(ControlsTest, SecondLookupButtonOnTheSameEditIsRefused) {
  THeadForm& form = HeadForm();
  auto* second = new TF2Button(&form);
  second->SetParent(form.pnlHead);
  // These bounds match no aligned position, so the check below shows that a refused edit does not
  // move the button either.
  second->SetBounds(300, 300, 10, 10);
  dialogs.AnswerMessage(vcl::mrOk);
  // The form's btnTA001 already points to this edit. The refusal shows a message and leaves the
  // second button without an edit.
  second->SetF2Control(form.edTA001);
  EXPECT_EQ(second->F2Control(), nullptr);
  EXPECT_EQ(second->BoundsRect(), vcl::Bounds(300, 300, 10, 10));
  ASSERT_EQ(dialogs.MessageTexts(),
            std::vector<std::string>{"不能同时有两个 F2Button 指到同一个 Edit."});
  EXPECT_EQ(dialogs.Shown()[0].type, vcl::TMsgDlgType::mtError);

  second->SetF2Control(form.edTA002);  // another edit is fine
  EXPECT_EQ(second->F2Control(), form.edTA002);
  form.btnTA001->SetF2Control(form.edTA001);  // its own edit again: silently nothing
  form.btnTA001->SetF2Control(nullptr);       // none is always accepted
  EXPECT_EQ(form.btnTA001->F2Control(), nullptr);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(ControlsTest, ClickingTheLookupButtonFocusesTheEditAndAsksItsWindowForTheLookup) {
  THeadForm& form = HeadForm();
  // Focus starts on another edit, so the click has to move it and edTA001 gets an OnEnter for the
  // trace.
  ASSERT_TRUE(driver.Focus(*form.edTA002));
  vcl::testing::TEventTrace trace(app);
  form.btnTA001->OnClick = core::TNotifyEvent([](core::TObject*) {});
  ASSERT_TRUE(driver.Click(*form.btnTA001));
  EXPECT_EQ(form.lookups, std::vector<std::string>{"edTA001"});
  EXPECT_EQ(driver.Focused(), form.edTA001);
  // The order matters: the button's own click handler runs before the edit receives the focus.
  EXPECT_EQ(trace.Only({"OnClick", "OnEnter"}),
            (std::vector<std::string>{"btnTA001.OnClick", "edTA001.OnEnter"}));
}

TEST_F(ControlsTest, LookupButtonOfADisabledEditOnlyClicks) {
  THeadForm& form = HeadForm();
  // The click itself still counts, but a disabled edit gets neither the focus nor a lookup.
  form.edTA001->SetEnabled(false);
  int clicks = 0;
  form.btnTA001->OnClick = core::TNotifyEvent([&](core::TObject*) { ++clicks; });
  ASSERT_TRUE(driver.Click(*form.btnTA001));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(form.lookups.empty());
  EXPECT_NE(driver.Focused(), form.edTA001);
}

TEST_F(ControlsTest, LookupButtonForgetsAFreedEdit) {
  THeadForm& form = HeadForm();
  // The button must drop its pointer when the edit is freed, otherwise the click below would reach
  // a destroyed control.
  form.edTA001->Free();
  EXPECT_EQ(form.btnTA001->F2Control(), nullptr);
  ASSERT_TRUE(driver.Click(*form.btnTA001));
  EXPECT_TRUE(form.lookups.empty());
}

}  // namespace
}  // namespace controls_test
