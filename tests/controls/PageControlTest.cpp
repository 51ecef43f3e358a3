// The head page control: tabs drawn by the control or by the form's handler.
#include "controls/ExtPage.h"
#include "tests/controls/ControlsFixture.h"

namespace controls_test {
namespace {

using vcl::TDrawOp;

class ExtPageTest : public ControlsTest {
 protected:
  // The control and its sheets are made on the first call, and later calls return the same one. A
  // test has to call this before it indexes sheets, which is empty until then.
  TExtPageControl& Pages() {
    if (!pages_) {
      THeadForm& form = HeadForm();
      pages_ = new TExtPageControl(&form);
      pages_->SetName("pgHead");
      pages_->SetParent(&form);
      pages_->SetBounds(0, 200, 600, 200);
      for (const char* caption : {"详细字段", "单身", "信息浏览"}) {
        auto* page = new vcl::TTabSheet(&form);
        // Pages join in the order of the captions, so sheets[i] is page i of the control.
        page->SetPageControl(pages_);
        page->SetCaption(caption);
        sheets.push_back(page);
      }
    }
    return *pages_;
  }
  std::vector<vcl::TTabSheet*> sheets;

 private:
  TExtPageControl* pages_ = nullptr;
};

TEST_F(ExtPageTest, TabsAreOwnerDrawn) { EXPECT_TRUE(Pages().OwnerDraw()); }

TEST_F(ExtPageTest, HiddenTabIsSkippedAndTheActiveTabIsBoldInCaptionColours) {
  TExtPageControl& pages = Pages();
  // Hiding the middle page leaves two tabs. Tab numbers count visible tabs only, so tab 1 now
  // belongs to sheets[2].
  sheets[1]->SetTabVisible(false);
  pages.SetActivePage(sheets[2]);
  const vcl::TCanvas& canvas = pages.PaintTabs();
  std::vector<const TDrawOp*> fills, texts;
  for (const TDrawOp& op : canvas.Operations()) {
    if (op.kind == TDrawOp::Kind::FillRect) fills.push_back(&op);
    if (op.kind == TDrawOp::Kind::TextRect) texts.push_back(&op);
  }
  // One fill and one text for each visible tab. The sizes are asserted because the checks below
  // index both lists.
  ASSERT_EQ(fills.size(), 2u);
  ASSERT_EQ(texts.size(), 2u);

  EXPECT_EQ(fills[0]->rect, pages.TabRect(0));
  EXPECT_EQ(fills[0]->brushColor, vcl::clInactiveCaption);
  EXPECT_EQ(texts[0]->text, "详细字段");
  EXPECT_EQ(texts[0]->fontColor, vcl::clInactiveCaptionText);
  EXPECT_FALSE(texts[0]->bold);
  vcl::TRect lowered = pages.TabRect(0);
  // Only the top edge moves, so the text area of an inactive tab is 2 shorter than the tab while
  // its fill covers the whole tab.
  lowered.Top += 2;
  EXPECT_EQ(texts[0]->rect, lowered) << "an inactive tab's caption sits 2 lower";

  EXPECT_EQ(texts[1]->text, "信息浏览") << "tab 1 shows the third page";
  const vcl::TRect tab = pages.TabRect(1);
  EXPECT_EQ(fills[1]->rect, vcl::Rect(tab.Left + 2, tab.Top + 2, tab.Right - 2, tab.Bottom - 2))
      << "the active tab is 2 smaller on every side";
  EXPECT_EQ(fills[1]->brushColor, vcl::clActiveCaption);
  EXPECT_EQ(texts[1]->fontColor, vcl::clCaptionText);
  EXPECT_TRUE(texts[1]->bold);
}

TEST_F(ExtPageTest, CaptionIsCentredInTheTab) {
  TExtPageControl& pages = Pages();
  // A fixed tab size makes the arithmetic below exact: taking 2 off every side of 80 x 20 leaves
  // 76 x 16.
  pages.SetTabWidth(80);
  pages.SetTabHeight(20);
  pages.SetActivePage(sheets[0]);
  const vcl::TCanvas& canvas = pages.PaintTabs();
  const TDrawOp* text = nullptr;
  // Tabs are drawn from left to right, so the first text is the caption of tab 0.
  for (const TDrawOp& op : canvas.Operations())
    if (op.kind == TDrawOp::Kind::TextRect) {
      text = &op;
      break;
    }
  ASSERT_NE(text, nullptr);
  const vcl::TRect tab = pages.TabRect(0);
  ASSERT_EQ(tab.Width(), 80);
  ASSERT_EQ(tab.Height(), 20);
  const vcl::TRect area = vcl::Rect(tab.Left + 2, tab.Top + 2, tab.Right - 2, tab.Bottom - 2);
  EXPECT_EQ(text->rect, area);
  EXPECT_EQ(text->text, "详细字段");
  // Four wide characters of 11 in 76, a line of 11 in 16.
  EXPECT_EQ(text->source.Left, area.Left + (76 - 44) / 2);
  // Integer division puts the odd pixel below the text: 16 - 11 leaves 5, of which 2 go above and
  // 3 below. Across, (76 - 44) / 2 gives 16.
  EXPECT_EQ(text->source.Top, area.Top + (16 - 11) / 2);
}

TEST_F(ExtPageTest, FormsHandlerDrawsTheTabsInstead) {
  TExtPageControl& pages = Pages();
  pages.SetActivePage(sheets[1]);
  std::vector<std::tuple<int, vcl::TRect, bool>> calls;
  // The handler is attached by event name, as a form design would do it.
  ASSERT_TRUE(core::SetEventProp(&pages, "OnDrawTab",
                                 std::any(vcl::TDrawTabEvent::Handler(
                                     [&](core::TObject*, int index, vcl::TRect r, bool active) {
                                       calls.emplace_back(index, r, active);
                                     }))));
  const vcl::TCanvas& canvas = pages.PaintTabs();
  // With a handler assigned the control draws nothing itself, neither fill nor caption.
  EXPECT_TRUE(canvas.Operations().empty());
  ASSERT_EQ(calls.size(), 3u);
  // The handler gets the full tab rectangle even for the active tab. The shrinking by 2 belongs to
  // the control's own drawing.
  EXPECT_EQ(calls[1], std::make_tuple(1, pages.TabRect(1), true));
  EXPECT_EQ(calls[2], std::make_tuple(2, pages.TabRect(2), false));
}

}  // namespace
}  // namespace controls_test
