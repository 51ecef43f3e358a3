// The check list: item flags, toggling by mouse and key, marks drawn with the symbol font.
#include "controls/ChkList.h"
#include "tests/controls/ControlsFixture.h"

namespace controls_test {
namespace {

using vcl::TDrawOp;

// Checks the check list's item flags, its toggling by mouse and key, and the marks and texts it
// paints. List() builds one list of three items on the head form's panel at first use, and its
// OnCheck handler collects the reported item indexes in checks. Mouse tests pass list coordinates
// straight to the list's mouse handler, while key tests go through the driver. Paint tests read
// the recorded TextOut operations, in which an item's mark comes before its text.
class CheckListTest : public ControlsTest {
 protected:
  TFCheckListBox& List() {
    if (!list_) {
      list_ = new TFCheckListBox(&HeadForm());
      list_->SetName("lstSort");
      list_->SetParent(HeadForm().pnlHead);
      list_->SetBounds(300, 10, 200, 150);
      for (const char* item : {"TA001 计划批号", "TA002 品号", "TA003 工厂"})
        list_->Items().Add(item);
      list_->OnCheck = TCheckEvent([this](core::TObject*, int index) { checks.push_back(index); });
    }
    return *list_;
  }
  // Item indexes in the order OnCheck reported them; SetChecked adds to it as well as clicks and
  // keys.
  std::vector<int> checks;

  // The pointers refer to the canvas's own operations, so use them before the list is painted
  // again.
  static std::vector<const TDrawOp*> TextsOf(const vcl::TCanvas& canvas) {
    std::vector<const TDrawOp*> ops;
    for (const TDrawOp& op : canvas.Operations())
      if (op.kind == TDrawOp::Kind::TextOut) ops.push_back(&op);
    return ops;
  }

 private:
  TFCheckListBox* list_ = nullptr;
};

TEST_F(CheckListTest, StartsOwnerDrawnInSongTypeWithTallItems) {
  TFCheckListBox list(nullptr);
  EXPECT_EQ(list.Style(), vcl::TListBoxStyle::lbOwnerDrawFixed);
  EXPECT_EQ(list.Font().Name(), "宋体");
  EXPECT_EQ(list.Font().Size(), 11);
  EXPECT_EQ(list.ItemHeight(), 24);
  EXPECT_EQ(list.BoxSize(), 18);
  EXPECT_EQ(list.BarColor(), vcl::clActiveCaption);
  EXPECT_EQ(list.CheckStyle(), 1);
}

TEST_F(CheckListTest, BoxSizeIsLimitedToTheItemHeight) {
  TFCheckListBox& list = List();
  // Items are 24 high, so 30 is cut to 24, while 12 fits and is kept.
  list.SetBoxSize(30);
  EXPECT_EQ(list.BoxSize(), 24);
  list.SetBoxSize(12);
  EXPECT_EQ(list.BoxSize(), 12);
}

TEST_F(CheckListTest, LeftClickOnAnItemsBoxTogglesItAndFramesTheItem) {
  TFCheckListBox& list = List();
  ASSERT_TRUE(driver.Focus(list));
  // Item 1 spans 24 to 48; its box 4..22 wide, 27..45 high.
  list.IntfMouseDown(vcl::TMouseButton::mbLeft, 0, 10, 30);
  EXPECT_TRUE(list.Checked(1));
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(checks, std::vector<int>{1});
  ASSERT_FALSE(list.Canvas().Operations().empty());
  // The frame has to be the last operation, so that no later fill or text covers it.
  EXPECT_EQ(list.Canvas().Operations().back().kind, TDrawOp::Kind::FocusRect);
  EXPECT_EQ(list.Canvas().Operations().back().rect, list.ItemRect(1));
  list.IntfMouseDown(vcl::TMouseButton::mbLeft, 0, 10, 30);
  EXPECT_FALSE(list.Checked(1));
  EXPECT_EQ(checks, (std::vector<int>{1, 1}));
}

TEST_F(CheckListTest, ClickBesideTheBoxOrARightClickSelectsWithoutToggling) {
  TFCheckListBox& list = List();
  list.IntfMouseDown(vcl::TMouseButton::mbLeft, 0, 60, 30);
  EXPECT_EQ(list.ItemIndex(), 1);
  // The point 10, 54 lies in item 2, which spans 48 to 72, and inside its box of 51 to 69, so only
  // the button keeps it from toggling.
  list.IntfMouseDown(vcl::TMouseButton::mbRight, 0, 10, 54);
  list.IntfMouseDown(vcl::TMouseButton::mbLeft, 0, 10, 25);  // above the box of item 1
  EXPECT_FALSE(list.Checked(0));
  EXPECT_FALSE(list.Checked(1));
  EXPECT_FALSE(list.Checked(2));
  EXPECT_TRUE(checks.empty());
}

TEST_F(CheckListTest, SpaceTogglesTheCurrentItem) {
  TFCheckListBox& list = List();
  ASSERT_TRUE(driver.SelectItem(list, 2));
  driver.PressKey(vcl::VK_SPACE);
  EXPECT_TRUE(list.Checked(2));
  EXPECT_EQ(checks, std::vector<int>{2});
  list.SetItemIndex(-1);
  driver.PressKey(vcl::VK_SPACE);
  EXPECT_EQ(checks, std::vector<int>{2}) << "no current item: nothing";
}

TEST_F(CheckListTest, FlagsStayWithTheirItems) {
  TFCheckListBox& list = List();
  list.SetChecked(0, true);
  // The checked item moves from index 0 to 2, and its flag has to follow it there.
  list.Items().Move(0, 2);
  EXPECT_TRUE(list.Checked(2));
  EXPECT_FALSE(list.Checked(0));
  list.Items().Delete(2);
  // The new item takes index 2 again, where a flag kept by index instead of by item would show up.
  list.Items().Add("TA009 新");
  EXPECT_FALSE(list.Checked(2)) << "a removed item takes its flag with it";
  for (int i = 0; i < 50; ++i)
    list.SetChecked(i % 3, i % 2 == 0);  // flags are reused, not piled up
  // One call before the move and 50 in the loop: OnCheck fires even when the flag does not change,
  // as for i = 1, which unchecks an item that is already unchecked.
  EXPECT_EQ(checks.size(), 51u);
}

TEST_F(CheckListTest, ItemsCopiedToAnotherListStartUnchecked) {
  TFCheckListBox& list = List();
  list.SetChecked(1, true);
  {
    TFCheckListBox other(nullptr);
    other.Items().Assign(list.Items());
    EXPECT_FALSE(other.Checked(1));
    // The copy gets a flag of its own, so that freeing it at the end of this block has something
    // to release.
    other.SetChecked(1, true);
    EXPECT_TRUE(other.Checked(1));
  }
  EXPECT_TRUE(list.Checked(1)) << "freeing the copy left the original's flags alone";
  // Item 1 is still checked here, so clearing also has to cope with an item that carries a flag.
  list.Items().Clear();
  EXPECT_EQ(list.Items().Count(), 0);
}

// One case: the check style, the flag given to item 0, and the mark and colour expected for it.
struct Marks {
  int style;
  bool checked;
  const char* mark;
  vcl::TColor color;
};

class CheckListMarkTest : public CheckListTest, public ::testing::WithParamInterface<Marks> {};

TEST_P(CheckListMarkTest, MarkOfTheStyleIsDrawnInTheBoxBeforeTheText) {
  const Marks& m = GetParam();
  TFCheckListBox& list = List();
  list.SetCheckStyle(m.style);
  list.SetChecked(0, m.checked);
  auto texts = TextsOf(list.PaintNow());
  // Three items with a mark and a text each: item n has its mark at 2n and its text at 2n + 1.
  ASSERT_EQ(texts.size(), 6u);
  const TDrawOp& mark = *texts[0];
  EXPECT_EQ(mark.text, m.mark);
  EXPECT_EQ(mark.fontColor, m.color);
  EXPECT_EQ(mark.fontName, "WingDings");
  // The mark's font height follows the box size of 18.
  EXPECT_EQ(mark.fontHeight, -18);
  EXPECT_EQ(mark.fontCharset, vcl::DEFAULT_CHARSET);
  EXPECT_EQ(mark.rect.Left, 4);
  EXPECT_EQ(mark.rect.Top, 3) << "(24 - 18) / 2";
  const TDrawOp& text = *texts[1];
  EXPECT_EQ(text.text, "TA001 计划批号");
  // The text starts 8 beyond the box size of 18.
  EXPECT_EQ(text.rect.Left, 18 + 8);
  EXPECT_EQ(text.rect.Top, 4) << "(24 + font height -15) / 2";
  EXPECT_EQ(text.fontName, "宋体");
}

// Style 2 swaps the marks and colours of style 1, and style 4 swaps those of style 3.
INSTANTIATE_TEST_SUITE_P(
    FourStyles, CheckListMarkTest,
    ::testing::Values(Marks{1, true, "\u2611", vcl::clRed}, Marks{1, false, "\u25FB", vcl::clBlack},
                      Marks{2, true, "\u25FB", vcl::clBlack}, Marks{2, false, "\u2611", vcl::clRed},
                      Marks{3, true, "\u21E7", vcl::clRed}, Marks{3, false, "\u21E9", vcl::clBlack},
                      Marks{4, true, "\u21E9", vcl::clBlack},
                      Marks{4, false, "\u21E7", vcl::clRed}));

TEST_F(CheckListTest, SelectedItemIsFilledWithTheBarColourAndItsBlackMarkTurnsHighlight) {
  TFCheckListBox& list = List();
  list.SetBarColor(vcl::clNavy);
  ASSERT_TRUE(driver.SelectItem(list, 1));
  const vcl::TCanvas& canvas = list.PaintNow();
  std::vector<vcl::TColor> fills;
  for (const TDrawOp& op : canvas.Operations())
    if (op.kind == TDrawOp::Kind::FillRect) fills.push_back(op.brushColor);
  // One fill for each item from top to bottom; only the selected item 1 gets the bar colour.
  EXPECT_EQ(fills, (std::vector<vcl::TColor>{list.Color(), vcl::clNavy, list.Color()}));
  auto texts = TextsOf(canvas);
  // Indexes 2 and 3 are the mark and the text of item 1.
  EXPECT_EQ(texts[2]->fontColor, vcl::clHighlightText) << "the unchecked black box";
  EXPECT_EQ(texts[3]->fontColor, vcl::clHighlightText) << "the item text";
  EXPECT_EQ(texts[0]->fontColor, vcl::clBlack);
  list.SetChecked(1, true);
  EXPECT_EQ(TextsOf(list.PaintNow())[2]->fontColor, vcl::clRed) << "red stays red";
}

TEST_F(CheckListTest, StyleZeroDrawsOnlyTheText) {
  TFCheckListBox& list = List();
  list.SetCheckStyle(0);
  auto texts = TextsOf(list.PaintNow());
  ASSERT_EQ(texts.size(), 3u);
  // Without a mark the box size drops out of the text position, so 26 becomes 8.
  EXPECT_EQ(texts[0]->rect.Left, 8);
  EXPECT_EQ(texts[1]->rect.Top, 24 + 4);
}

TEST_F(CheckListTest, CheckEventIsPublished) {
  TFCheckListBox& list = List();
  int fired = 0;
  // This replaces the handler set by List(). std::any keeps the exact type put into it, so the
  // lambda is wrapped as the event's Handler type first.
  ASSERT_TRUE(core::SetEventProp(
      &list, "OnCheck", std::any(TCheckEvent::Handler([&](core::TObject*, int) { ++fired; }))));
  list.ToggleItem(0);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(core::SetOrdinalProp(&list, "CheckStyle", 4));
  EXPECT_EQ(list.CheckStyle(), 4);
}

}  // namespace
}  // namespace controls_test
