// The data label: caption from its control's field, place beside the control.
#include "controls/DBLabel.h"
#include "tests/controls/ControlsFixture.h"

namespace controls_test {
namespace {

// Checks how a TDBLabel takes its caption from the field of its focus control and how it places
// itself beside that control. The placement tests get a new label from LabelBeside, tied to the
// plain edit edTA002; the caption tests mostly use lblTA029 and chkTA029, which the head form
// already ties to field TA029 of cdsMain. HeadForm builds the window on its first call and returns
// the same one afterwards, so a change to a control or field lasts until the end of the test.
class DBLabelTest : public ControlsTest {
 protected:
  // An edit at (left, top), 120 x 21, and a label of 50 x 13 that does not size itself.
  TDBLabel& LabelBeside(int left, int top, TPos pos, int labelHeight = 13) {
    THeadForm& form = HeadForm();
    form.edTA002->SetBounds(left, top, 120, 21);
    auto* label = new TDBLabel(&form);
    label->SetParent(form.pnlHead);
    // Automatic sizing goes off before the bounds are set, because the expected places are worked
    // out from a label exactly 50 wide.
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 50, labelHeight);
    label->SetPos(pos);
    // The control comes last: size and side are settled by then, so this call alone brings the
    // label to its place.
    label->SetFocusControl(form.edTA002);
    return *label;
  }
};

TEST_F(DBLabelTest, StartsAsADesignerLabelLeftOfItsControl) {
  TDBLabel label(nullptr);
  EXPECT_EQ(label.Caption(), "哇靠标签");
  EXPECT_TRUE(label.AutoAlign());
  EXPECT_TRUE(label.AutoCaption());
  EXPECT_EQ(label.Gap(), 4);
  EXPECT_EQ(label.Pos(), TPos::psLeft);
  EXPECT_EQ(label.FocusControl(), nullptr);
}

struct Placement {
  TPos pos;
  int controlLeft, controlTop, labelHeight;
  int left, top;
};

class DBLabelPlacementTest : public DBLabelTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(DBLabelPlacementTest, LabelSitsOnItsSideGapPixelsAway) {
  const Placement& p = GetParam();
  TDBLabel& label = LabelBeside(p.controlLeft, p.controlTop, p.pos, p.labelHeight);
  EXPECT_EQ(label.Left(), p.left);
  EXPECT_EQ(label.Top(), p.top);
}

// The last row reaches the top edge by centring, not by the gap: 2 + 10 - 15 = -3, which becomes
// 0. Its left is 100 + 120 + 4 = 224.
INSTANTIATE_TEST_SUITE_P(AllSides, DBLabelPlacementTest,
                         ::testing::Values(
                             // Edit of height 21, label of height 13: centred at top + 10 - 6.
                             Placement{TPos::psLeft, 100, 60, 13, 100 - 50 - 4, 64},
                             Placement{TPos::psRight, 100, 60, 13, 100 + 120 + 4, 64},
                             Placement{TPos::psTop, 100, 60, 13, 100, 60 - 13 - 4},
                             Placement{TPos::psBottom, 100, 60, 13, 100, 60 + 21 + 4},
                             // Equal heights: the same top.
                             Placement{TPos::psLeft, 100, 60, 21, 46, 60},
                             // At the left and top edges a negative place becomes 0.
                             Placement{TPos::psLeft, 10, 60, 13, 0, 64},
                             Placement{TPos::psTop, 100, 5, 13, 100, 0},
                             Placement{TPos::psRight, 100, 2, 30, 224, 0}));

TEST_F(DBLabelTest, GapAndSideMoveTheLabel) {
  TDBLabel& label = LabelBeside(100, 60, TPos::psLeft);
  // The setter realigns at once: 100 - 50 - 10 = 40. Below the edit the top is then 60 + 21 + 10 =
  // 91.
  label.SetGap(10);
  EXPECT_EQ(label.Left(), 40);
  label.SetPos(TPos::psBottom);
  EXPECT_EQ(label.BoundsRect(), vcl::Bounds(100, 91, 50, 13));
  label.SetAutoAlign(false);
  // Below the control the label shares its left edge, so an aligning label would now go to 200;
  // staying at 100 shows that neither the move nor the new gap had an effect.
  HeadForm().edTA002->SetLeft(200);
  label.SetGap(2);
  EXPECT_EQ(label.Left(), 100) << "without AutoAlign the label stays";
}

TEST_F(DBLabelTest, CaptionComesFromTheDisplayLabelOfTheControlsField) {
  THeadForm& form = HeadForm();
  EXPECT_EQ(form.lblTA029->Caption(), "结案码");
  form.cdsMain->FieldByName("TA029")->SetDisplayLabel("结束");
  EXPECT_EQ(form.lblTA029->Caption(), "结案码") << "until it is refreshed";
  RefreshDBLabel(form.lblTA029);
  EXPECT_EQ(form.lblTA029->Caption(), "结束");
  EXPECT_EQ(form.lblTA029->Left(), form.chkTA029->Left() - form.lblTA029->Width() - 4)
      << "and it moves with its new width";
}

TEST_F(DBLabelTest, LabelRefreshesItselfOnceTheWindowIsComplete) {
  THeadForm& form = HeadForm();
  form.cdsMain->FieldByName("TA029")->SetDisplayLabel("结案");
  // Nobody calls RefreshDBLabel here; the label's own refresh arrives with the pending messages,
  // so the display label has to change before they are processed.
  driver.ProcessMessages();
  EXPECT_EQ(form.lblTA029->Caption(), "结案");
}

TEST_F(DBLabelTest, UnknownFieldOrAutoCaptionOffKeepsTheStoredCaption) {
  THeadForm& form = HeadForm();
  form.lblTA029->SetCaption("自己的");
  form.chkTA029->SetDataField("XX999");
  RefreshDBLabel(form.lblTA029);
  EXPECT_EQ(form.lblTA029->Caption(), "自己的");

  // The valid field returns first, so that only the switched-off AutoCaption can be what keeps the
  // caption.
  form.chkTA029->SetDataField("TA029");
  form.lblTA029->SetAutoCaption(false);
  form.lblTA029->SetCaption("自己的");
  RefreshDBLabel(form.lblTA029);
  EXPECT_EQ(form.lblTA029->Caption(), "自己的");
  // Switching it on reads the field's label immediately, without a refresh.
  form.lblTA029->SetAutoCaption(true);
  EXPECT_EQ(form.lblTA029->Caption(), "结案码");
}

TEST_F(DBLabelTest, ControlWithoutDataSourceKeepsTheCaption) {
  TDBLabel& label = LabelBeside(100, 60, TPos::psLeft);
  EXPECT_EQ(label.Caption(), "哇靠标签");
}

TEST_F(DBLabelTest, SecondLabelOnTheSameControlIsRefused) {
  THeadForm& form = HeadForm();
  auto* second = new TDBLabel(&form);
  second->SetParent(&form);  // placed elsewhere: still the same window's design
  // The answer is queued before the call that opens the message, since the message is shown inside
  // SetFocusControl.
  dialogs.AnswerMessage(vcl::mrOk);
  second->SetFocusControl(form.chkTA029);
  EXPECT_EQ(second->FocusControl(), nullptr);
  EXPECT_EQ(second->Caption(), "哇靠标签");
  EXPECT_EQ(dialogs.MessageTexts(),
            std::vector<std::string>{"不能同时有两个 DBLabel 指到同一个 Control."});

  form.lblTA029->SetFocusControl(form.chkTA029);  // its own control: silently nothing
  // Letting go of the control frees it for another label, so the second one can take it without a
  // further message.
  form.lblTA029->SetFocusControl(nullptr);
  EXPECT_EQ(form.lblTA029->FocusControl(), nullptr);
  second->SetFocusControl(form.chkTA029);
  EXPECT_EQ(second->FocusControl(), form.chkTA029);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(DBLabelTest, PublishedSettingsByName) {
  TDBLabel& label = LabelBeside(100, 60, TPos::psLeft);
  ASSERT_TRUE(core::SetPropertyFromText(&label, *core::FindProperty(&label, "Pos"), "psRight"));
  EXPECT_EQ(label.Left(), 224);
  ASSERT_TRUE(core::SetOrdinalProp(&label, "Gap", 8));
  EXPECT_EQ(label.Left(), 228);
}

}  // namespace
}  // namespace controls_test
