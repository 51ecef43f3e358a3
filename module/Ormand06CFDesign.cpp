// The plan window's design: the purchase-information button, the head page with its edits,
// labels and lookup buttons, the item property's combo boxes and the line grid's editors.
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "controls/glyphs/PixelArt.h"
#include "module/Ormand06CF.h"

namespace {

// The picture is stored at this index and the button shows this index, so both uses have to keep
// taking it from here.
constexpr int kPurchaseInfoImage = 20;
// Distance from the left edge of an ordinary button to the next one; a separator takes
// kSeparatorWidth instead. After a button at 270 the next place is 297, after a separator at 270
// it is 278.
constexpr int kButtonSpacing = 27;
constexpr int kSeparatorWidth = 8;
// The head page holds five rows of edits.
constexpr int kHeadPageHeight = 156;
constexpr int kPhraseGlyph = 11;
constexpr int kPersonGlyph = 39;
constexpr int kButtonGap = 2;

// The list shows the part before the tab and the field holds the part after it. This pairing works
// only with MapList set, as both combo boxes that use the entry do.
constexpr const char* kPurchasedPart = "P:采购件\tP";
// Same form as the entry above: the digit after the tab is what TB031 holds. The values are not
// consecutive, so a position in the list must not be used as the value: 9 stands at index 4.
constexpr const char* kTaxTypes[] = {"1:应税内含\t1", "2:应税外加\t2", "3:零税率\t3", "4:免税\t4",
                                     "9:不计税\t9"};

constexpr const char* kMrpDetailHint = "[F2]MRP供需明细信息查询";
constexpr const char* kApprovalHint = "[F2]料件认可信息查询";

// One head edit: where it sits and whether the user may type into it.
struct THeadEdit {
  // A pointer to member, so that one loop can create the control and store it in the right member
  // of the window.
  vcl::TDBEdit* TfrmOrmand06::*edit;
  // Serves as the control's name and, without its first two characters, as the data field:
  // "edTA006" edits TA006. A name with a prefix of another length would bind to a wrong field.
  const char* name;
  int left, top, width;
  bool readOnly;
};

// One in-grid editor: the column it edits and its hint.
struct TLineEditor {
  // The member is given apart from the field name, so the two must be kept in step by hand: a
  // mismatch compiles and leaves the member holding another column's editor.
  vcl::TDBComboDlg* TfrmOrmand06::*editor;
  const char* field;
  const char* hint;
};

// The purchase-information button's picture, a shopping cart with a pencil, at its index;
// places before it that the inherited list leaves empty stay blank.
void AddPurchaseInfoPicture(vcl::TImageList& images) {
  vcl::TBitmap blank, picture;
  glyphs::Blank(blank, images.Width(), images.Height());
  while (images.Count() < kPurchaseInfoImage) images.Add(blank);
  // With 17 inherited images the loop adds blanks at 17, 18 and 19, and the picture lands at 20. A
  // list that already holds more than 20 is left alone, because Add appends and the picture would
  // land at a later index than the button asks for.
  if (images.Count() != kPurchaseInfoImage) return;
  glyphs::Blank(picture, images.Width(), images.Height());
  glyphs::PaintRows(
      picture, 0, 1,
      {"..............rr..", ".kk..........rmmr.", "..k.........rmmr..", "..kkkkkkkkkrmmrk..",
       "..kwwwwwwwrmmrwk..", "...kwwwwwkyykwk...", "...kwwwwwkkkwwk...", "....kwwwwwwwwk....",
       "....kkkkkkkkkk....", "....k.............", "....kkkkkkkkkkk...", "..................",
       ".....kk.....kk....", "....kssk...kssk...", ".....kk.....kk...."});
  images.Add(picture);
}

}  // namespace

void TfrmOrmand06::Design() {
  vcl::TDesigner d(this);
  d.Self().Set("Width", 665).Set("Height", 456);
  // The button follows the inherited ones, at their spacing.
  int left = 0;
  // Runs before btnPuredit is added, so only the inherited buttons count. Taking the maximum makes
  // the result independent of the order in which the toolbar lists its buttons; an empty toolbar
  // gives 0.
  for (int i = 0; i < ToolBar1->ButtonCount(); ++i) {
    const vcl::TToolButton* button = ToolBar1->Buttons(i);
    left =
        std::max(left, button->Left() + (button->IsSeparator() ? kSeparatorWidth : kButtonSpacing));
  }
  d.Change(ImageList1).With(AddPurchaseInfoPicture);
  d.Add(btnPuredit, "btnPuredit", ToolBar1)
      .Set("Left", left)
      .Set("Hint", "采购信息维护")
      .Set("ImageIndex", kPurchaseInfoImage)
      .On("OnClick", "btnPureditClick");
  d.Change(pgHead).Set("Height", kHeadPageHeight);
  DesignHead(d);
  d.Add(cboTA003G, "cboTA003G", tbsBrowse)
      .Set("DataField", "TA003")
      .Set("ReadOnly", true)
      .Set("MapList", true)
      .Set("Visible", false)
      .With([](vcl::TDBComboBox& c) { c.Items().Add(kPurchasedPart); });
  DesignLineEditors(d);
  // The button was given its click handler as a text only; this line ties that text to the method,
  // so the spelling must be the same in both places.
  d.Handler("btnPureditClick", &TfrmOrmand06::btnPureditClick);
  // The line grid's handlers of the master-detail window, with this window's additions.
  d.Handler("gdBody1Enter", &TfrmOrmand06::gdBody1Enter);
  d.Handler("gdBody1KeyDown", &TfrmOrmand06::gdBody1KeyDown);
}

void TfrmOrmand06::DesignHead(vcl::TDesigner<TfrmOrmand06>& d) {
  // In tab order: the read-only item data, then the remark and the purchaser.
  const THeadEdit edits[] = {
      {&TfrmOrmand06::edTA001, "edTA001", 58, 2, 98, true},
      {&TfrmOrmand06::edTA002, "edTA002", 58, 28, 200, true},
      {&TfrmOrmand06::edTA002C2, "edTA002C2", 297, 28, 43, true},
      {&TfrmOrmand06::edTA002C, "edTA002C", 58, 53, 282, true},
      {&TfrmOrmand06::edTA002C1, "edTA002C1", 58, 77, 282, true},
      {&TfrmOrmand06::edTA004, "edTA004", 401, 2, 70, true},
      {&TfrmOrmand06::edTA008, "edTA008", 401, 77, 99, true},
      {&TfrmOrmand06::edTA005, "edTA005", 401, 102, 99, true},
      {&TfrmOrmand06::edTA006, "edTA006", 58, 102, 246, false},
      {&TfrmOrmand06::edTA011, "edTA011", 401, 53, 99, false},
  };
  int tabOrder = 0;
  for (const THeadEdit& e : edits)
    d.Add(this->*e.edit, e.name, tbsHead1)
        .Set("DataField", e.name + 2)
        .Set("Left", e.left)
        .Set("Top", e.top)
        .Set("Width", e.width)
        .Set("ReadOnly", e.readOnly)
        .Set("TabOrder", tabOrder++);
  // TabStop off makes the Tab key pass the edit by, while its number in the tab order stays.
  d.Change(edTA001).Set("Color", "clBtnFace").Set("TabStop", false);
  // The loop gave the remark and the purchaser 8 and 9. The combo box cboTA003 enters at 6 further
  // down, so 9 and 10 are the places that keep these two last.
  d.Change(edTA006).Set("Hint", "[F2]常用语查询").Set("TabOrder", 9);
  d.Change(edTA011).Set("Hint", "[F2]职务人员信息查询").Set("TabOrder", 10);

  // The edit must exist before its button, since F2Control takes the pointer and edTA006 is null
  // until the loop above has run. The button stands two pixels to the right of its edit: 58 + 246
  // + 2 = 306.
  d.Add(btnTA006, "btnTA006", tbsHead1)
      .Set("Left", 306)
      .Set("Top", 102)
      .Set("Width", 21)
      .Set("Hint", "常用语查询")
      .Set("GlyphIndex", kPhraseGlyph)
      .Set("Gap", kButtonGap)
      .Set("F2Control", edTA006);
  d.Add(btnTA011, "btnTA011", tbsHead1)
      .Set("Left", 502)
      .Set("Top", 53)
      .Set("Width", 21)
      .Set("Hint", "职务人员信息查询")
      .Set("GlyphIndex", kPersonGlyph)
      .Set("Gap", kButtonGap)
      .Set("F2Control", edTA011);
  d.Add(txtTA004C, "txtTA004C", tbsHead1)
      .Set("DataField", "TA004C")
      .Set("Left", 475)
      .Set("Top", 5)
      .Set("AutoSize", true);
  // Starts where the lookup button ends, 502 + 21 = 523. The text sizes itself, so no width is
  // given.
  d.Add(txtTA011C, "txtTA011C", tbsHead1)
      .Set("DataField", "TA011C")
      .Set("Left", 523)
      .Set("Top", 56)
      .Set("AutoSize", true);
  // Display only: it is read-only and has no drop-down button, and its single entry serves to turn
  // the stored P into readable text.
  d.Add(cboTA003, "cboTA003", tbsHead1)
      .Set("DataField", "TA003")
      .Set("Left", 401)
      .Set("Top", 28)
      .Set("Width", 99)
      .Set("ReadOnly", true)
      .Set("ShowButton", false)
      .Set("MapList", true)
      .Set("TabOrder", 6)
      .With([](vcl::TDBComboBox& c) { c.Items().Add(kPurchasedPart); });

  const std::pair<TDBLabel * TfrmOrmand06::*, const char*> labels[] = {
      {&TfrmOrmand06::lblTA001, "lblTA001"},     {&TfrmOrmand06::DBLabel2, "DBLabel2"},
      {&TfrmOrmand06::DBLabel3, "DBLabel3"},     {&TfrmOrmand06::lblTA002C1, "lblTA002C1"},
      {&TfrmOrmand06::lblTA006, "lblTA006"},     {&TfrmOrmand06::lblTA004, "lblTA004"},
      {&TfrmOrmand06::lblTA002C2, "lblTA002C2"}, {&TfrmOrmand06::lblTA003, "lblTA003"},
      {&TfrmOrmand06::lblTA005, "lblTA005"},     {&TfrmOrmand06::lblTA008, "lblTA008"},
      {&TfrmOrmand06::lblTA011, "lblTA011"}};
  // Paired with the labels by position, not by name: DBLabel2 serves edTA002 and DBLabel3 serves
  // edTA002C. A label added above needs its control at the same place here, as the loop counts the
  // labels and would otherwise read past the end of this array. The pointers are copied, so the
  // controls must have been created before.
  vcl::TWinControl* const served[] = {edTA001,   edTA002,  edTA002C, edTA002C1, edTA006, edTA004,
                                      edTA002C2, cboTA003, edTA005,  edTA008,   edTA011};
  for (size_t i = 0; i < std::size(labels); ++i)
    d.Add(this->*labels[i].first, labels[i].second, tbsHead1)
        .Set("AutoCaption", true)
        .Set("Gap", 4)
        .Set("FocusControl", served[i]);
}

void TfrmOrmand06::DesignLineEditors(vcl::TDesigner<TfrmOrmand06>& d) {
  // TB025 and TB028 are the columns whose hints offer F3 besides F2; the other hints name F2
  // alone.
  const TLineEditor editors[] = {
      {&TfrmOrmand06::cboTB021G, "TB021", "[F2]仓库基本信息查询"},
      {&TfrmOrmand06::cboTB023G, "TB023", "[F2]单位信息查询"},
      {&TfrmOrmand06::cboTB025G, "TB025", "[F2]供应商信息查询[F3]品号供应商信息查询"},
      {&TfrmOrmand06::cboTB027G, "TB027", "[F2]币种信息查询"},
      {&TfrmOrmand06::cboTB028G, "TB028", "[F2]历史价格查询->[F3]品号供应商查询"},
      {&TfrmOrmand06::cboTB020G, "TB020", kMrpDetailHint},
      {&TfrmOrmand06::cboTB006G, "TB006", "[F2] MRP供需明细信息查询"},
      {&TfrmOrmand06::cboTB007G, "TB007", kMrpDetailHint},
      {&TfrmOrmand06::cboTB008G, "TB008", kMrpDetailHint},
      {&TfrmOrmand06::cboTB009G, "TB009", kMrpDetailHint},
      {&TfrmOrmand06::cboTB010G, "TB010", kMrpDetailHint},
      {&TfrmOrmand06::cboTB011G, "TB011", kMrpDetailHint},
      {&TfrmOrmand06::cboTB012G, "TB012", kMrpDetailHint},
      {&TfrmOrmand06::cboTB013G, "TB013", kMrpDetailHint},
      {&TfrmOrmand06::cboTB014G, "TB014", kMrpDetailHint},
      {&TfrmOrmand06::cboTB015G, "TB015", kMrpDetailHint},
      {&TfrmOrmand06::cboTB016G, "TB016", kMrpDetailHint},
      {&TfrmOrmand06::cboTB017G, "TB017", kMrpDetailHint},
      {&TfrmOrmand06::cboTB018G, "TB018", kMrpDetailHint},
      {&TfrmOrmand06::cboTB019G, "TB019", kMrpDetailHint},
      {&TfrmOrmand06::cboTB030G, "TB030", "[F2]常用语查询"},
      {&TfrmOrmand06::cboTB032G, "TB032", kApprovalHint},
      {&TfrmOrmand06::cboTB033G, "TB033", kApprovalHint},
  };
  // Control names follow from the field, TB021 giving cboTB021G. One handler, BodyCustomDlg,
  // serves the whole table, so it has to tell the columns apart itself.
  for (const TLineEditor& e : editors)
    d.Add(this->*e.editor, std::string("cbo") + e.field + "G", gdBody1)
        .Set("DataField", e.field)
        .Set("Hint", e.hint)
        .Set("Visible", false)
        .On("OnCustomDlg", "BodyCustomDlg");
  // Kept out of the table because it picks from a fixed list and opens no lookup, hence no
  // OnCustomDlg. The csDropDownList style admits no free text, only one of the listed tax types.
  d.Add(cboTB031G, "cboTB031G", gdBody1)
      .Set("DataField", "TB031")
      .Set("Style", "csDropDownList")
      .Set("MapList", true)
      .Set("Visible", false)
      .With([](vcl::TDBComboBox& c) {
        for (const char* item : kTaxTypes) c.Items().Add(item);
      });
}
