// The master-detail window's design: the line page control with its grid below the head,
// the foot panel, the status stamp, the status, workflow and attachment buttons, the status
// menu items and the two drop-down menus.
#include <span>

#include "controls/glyphs/FormPictures.h"
#include "forms/DoubleCF.h"

namespace {

// The status, workflow and attachment pictures follow OK and Cancel.
constexpr size_t kConfirmImage = 12;
// The seven pictures take the image indexes 12 to 18. The buttons below pick theirs as
// kConfirmImage plus an offset, so btnSagrin with offset 6 shows picture 18, the last one added.
// An offset above 6 would need a larger count here.
constexpr size_t kStatusPictureCount = 7;
constexpr int kButtonSpacing = 27;
constexpr int kSeparatorWidth = 8;

// The grid reads its options as one bracketed set. The two literals join into a single string, so
// the comma that ends the first one has to stay.
constexpr const char* kLineGridOptions =
    "[dgEditing,dgTitles,dgIndicator,dgColumnResize,dgColLines,dgRowLines,dgTabs,"
    "dgAlwaysShowSelection,dgConfirmDelete,dgCancelOnExit,dgWordWrap]";

}  // namespace

// Builds the window's own part of the design on top of the inherited one: Change alters a
// component that already exists, Add creates a new one under the given parent. A parent therefore
// has to be added before its children, as pgBody, tbsBody1 and gdBody1 are.
void TfrmDouble::Design() {
  vcl::TDesigner d(this);
  d.Change(ToolBar1).Set("ButtonWidth", kButtonSpacing);
  // The button indexes rely on ImageList1 already holding pictures 0 to 11 at this point. With
  // more or fewer, the pictures added here would shift against the indexes set on the buttons.
  d.Change(ImageList1).With([](vcl::TImageList& images) {
    glyphs::AddPictures(
        images, std::span(glyphs::kToolBarPictures).subspan(kConfirmImage, kStatusPictureCount));
  });

  // The foot panel docks at the bottom and starts hidden. An aligned control that is not visible
  // takes no room, so pgBody fills that strip until the panel is shown.
  d.Add(pnlFoot, "pnlFoot", this).Set("Align", "alBottom").Set("Height", 25).Set("Visible", false);
  d.Change(pgHead).Set("Align", "alTop").Set("Height", 84);
  d.Change(pnlHead).On("OnResize", "pnlHeadResize");
  // The line pages fill what the head above and the foot below leave over, so their size follows
  // from the heights of those two.
  d.Add(pgBody, "pgBody", this)
      .Set("Align", "alClient")
      .Set("TabHeight", 20)
      .Set("TabWidth", 80)
      .Set("TabStop", false)
      .On("OnEnter", "pgBodyEnter");
  d.Add(tbsBody1, "tbsBody1", pgBody).Set("TabVisible", false);
  // ActivePage can be set only now that tbsBody1 exists. The page's tab is hidden, so the user
  // could not select the page by a tab.
  d.Change(pgBody).Set("ActivePage", tbsBody1);
  d.Add(gdBody1, "gdBody1", tbsBody1)
      .Set("Align", "alClient")
      .Set("Color", 15532027)
      .Set("TitleColor", "clBtnFace")
      .Set("FixedCols", 1)
      .Set("KeyOptions", "[dgEnterToTab]")
      .Set("Options", kLineGridOptions)
      .Set("TitleAlignment", "taCenter")
      .Set("TitleLines", 1)
      .Set("TitleButtons", true)
      .Set("TitleImageList", SortMapList)
      .On("OnEnter", "gdBody1Enter")
      .On("OnKeyDown", "gdBody1KeyDown")
      .On("OnDblClick", "gdBody1DblClick")
      .On("OnColEnter", "gdBody1ColEnter")
      .On("OnCalcCellColors", "gdBody1CalcCellColors")
      .On("OnCalcTitleAttributes", "gdBody1CalcTitleAttributes")
      .On("OnCalcTitleImage", "gdBody1CalcTitleImage")
      .On("OnTitleButtonClick", "gdBody1TitleButtonClick");
  // The stamp picture starts empty. ShowDocStatus loads the bitmap for the head's status letter
  // and clears it again for documents without a stamp.
  d.Add(ImgConfirm, "ImgConfirm", tbsHead1)
      .Set("Width", 49)
      .Set("Height", 48)
      .Set("Transparent", true);

  // This menu drops down from btnFlow, which has no click handler of its own. The menu must exist
  // before btnFlow refers to it.
  d.Add(DropDownPopupMenu, "DropDownPopupMenu");
  d.Add(KeltPager, "KeltPager", DropDownPopupMenu)
      .Set("Caption", "Kelt Pager")
      .On("OnClick", "KeltPagerClick");
  // The attachment item starts hidden, while btnAttach on the toolbar has its own handler.
  d.Add(Attach, "Attach", DropDownPopupMenu)
      .Set("Caption", "附件")
      .Set("Visible", false)
      .On("OnClick", "AttachClick");
  d.Add(mnuCopy, "mnuCopy", DropDownPopupMenu)
      .Set("Caption", "复制单据")
      .On("OnClick", "mnuCopyClick");
  // The send items of btnSagrin. UpdateFlowButtons enables them one by one, and there are items
  // for confirm, unconfirm and void but none for restoring a voided document.
  d.Add(popSagrin, "popSagrin");
  d.Add(miGoConfirm, "miGoConfirm", popSagrin)
      .Set("Caption", "送签-审核")
      .On("OnClick", "miGoConfirmClick");
  d.Add(miGoUnConfirm, "miGoUnConfirm", popSagrin)
      .Set("Caption", "送签-取消审核")
      .On("OnClick", "miGoUnConfirmClick");
  d.Add(miGoInvalid, "miGoInvalid", popSagrin)
      .Set("Caption", "送签-作废")
      .On("OnClick", "miGoInvalidClick");
  d.Add(miSeprator, "miSeprator", popSagrin).Set("Caption", "-");
  d.Add(miViewSagrin, "miViewSagrin", popSagrin)
      .Set("Caption", "查看Sagrin签核状况")
      .On("OnClick", "miViewSagrinClick");

  // The three status buttons and the menu items miConfirm, miUnConfirm and miInvalid share their
  // click handlers in pairs, so a change to a handler reaches both ways of starting the action.
  d.Add(btnConfirm, "btnConfirm", ToolBar1)
      .Set("ImageIndex", static_cast<int>(kConfirmImage))
      .Set("Hint", "审核")
      .On("OnClick", "miConfirmClick");
  d.Add(btnUnConfirm, "btnUnConfirm", ToolBar1)
      .Set("ImageIndex", static_cast<int>(kConfirmImage) + 1)
      .Set("Hint", "撤销审核")
      .On("OnClick", "miUnConfirmClick");
  d.Add(btnInvalid, "btnInvalid", ToolBar1)
      .Set("ImageIndex", static_cast<int>(kConfirmImage) + 2)
      .Set("Hint", "作废")
      .On("OnClick", "miInvalidClick");
  d.Add(btnFlow, "btnFlow", ToolBar1)
      .Set("ImageIndex", static_cast<int>(kConfirmImage) + 3)
      .Set("Style", "tbsDropDown")
      .Set("DropdownMenu", DropDownPopupMenu);
  d.Add(btnAttach, "btnAttach", ToolBar1)
      .Set("ImageIndex", static_cast<int>(kConfirmImage) + 4)
      .Set("Hint", "附件")
      .On("OnClick", "btnAttachClick");
  d.Add(btnSepSagrin, "btnSepSagrin", ToolBar1)
      .Set("Style", "tbsSeparator")
      .Set("Width", kSeparatorWidth);
  // A drop-down button with a click handler as well: the arrow opens popSagrin, while a click on
  // the button itself runs btnSagrinClick, which either sends at once or opens the same menu.
  d.Add(btnSagrin, "btnSagrin", ToolBar1)
      .Set("ImageIndex", static_cast<int>(kConfirmImage) + 6)
      .Set("Style", "tbsDropDown")
      .Set("DropdownMenu", popSagrin)
      .On("OnClick", "btnSagrinClick");
  d.Change(btnDelete).Set("Enabled", false);
  d.Change(btnPrint).Set("Enabled", true);
  // The refresh button and the three open-window items below exist already; here they are pointed
  // at this window's handlers.
  d.Change(btnReFresh).On("OnClick", "btnReFreshClick");

  d.Add(N2, "N2", MenuItem11).Set("Caption", "-");
  d.Add(miConfirm, "miConfirm", MenuItem11)
      .Set("Caption", "单据审核")
      .On("OnClick", "miConfirmClick");
  d.Add(miUnConfirm, "miUnConfirm", MenuItem11)
      .Set("Caption", "撤销审核")
      .On("OnClick", "miUnConfirmClick");
  d.Add(miInvalid, "miInvalid", MenuItem11)
      .Set("Caption", "单据作废")
      .On("OnClick", "miInvalidClick");
  d.Change(miOpenF2Window).On("OnClick", "miOpenF2WindowClick");
  d.Change(miOpenF3Window).On("OnClick", "miOpenF3WindowClick");
  d.Change(miOpenF4Window).On("OnClick", "miOpenF4WindowClick");

  // FormCreate ... FormKeyPress are the radical window's handlers, which run virtually.
  d.Handler("gdHeadDblClick", &TfrmDouble::gdHeadDblClick);
  // The On calls above give handlers as text, and these registrations tie each text to a method.
  // The compiler does not compare the two spellings, so renaming a handler means changing both
  // places.
  d.Handler("pgBodyEnter", &TfrmDouble::pgBodyEnter);
  d.Handler("gdBody1ColEnter", &TfrmDouble::gdBody1ColEnter);
  d.Handler("gdBody1Enter", &TfrmDouble::gdBody1Enter);
  d.Handler("gdBody1KeyDown", &TfrmDouble::gdBody1KeyDown);
  d.Handler("gdBody1DblClick", &TfrmDouble::gdBody1DblClick);
  d.Handler("gdBody1CalcCellColors", &TfrmDouble::gdBody1CalcCellColors);
  d.Handler("gdBody1CalcTitleAttributes", &TfrmDouble::gdBody1CalcTitleAttributes);
  d.Handler("gdBody1CalcTitleImage", &TfrmDouble::gdBody1CalcTitleImage);
  d.Handler("gdBody1TitleButtonClick", &TfrmDouble::gdBody1TitleButtonClick);
  // BodyCustomDlg, like gdHeadDblClick and SagrinClick, is registered by name without an On call
  // in this design.
  d.Handler("BodyCustomDlg", &TfrmDouble::BodyCustomDlg);
  d.Handler("miOpenF2WindowClick", &TfrmDouble::miOpenF2WindowClick);
  d.Handler("miOpenF3WindowClick", &TfrmDouble::miOpenF3WindowClick);
  d.Handler("miOpenF4WindowClick", &TfrmDouble::miOpenF4WindowClick);
  d.Handler("miConfirmClick", &TfrmDouble::miConfirmClick);
  d.Handler("miUnConfirmClick", &TfrmDouble::miUnConfirmClick);
  d.Handler("miInvalidClick", &TfrmDouble::miInvalidClick);
  d.Handler("btnSagrinClick", &TfrmDouble::btnSagrinClick);
  d.Handler("miGoConfirmClick", &TfrmDouble::miGoConfirmClick);
  d.Handler("miGoUnConfirmClick", &TfrmDouble::miGoUnConfirmClick);
  d.Handler("miGoInvalidClick", &TfrmDouble::miGoInvalidClick);
  d.Handler("miViewSagrinClick", &TfrmDouble::miViewSagrinClick);
  d.Handler("SagrinClick", &TfrmDouble::SagrinClick);
  d.Handler("mnuCopyClick", &TfrmDouble::mnuCopyClick);
  d.Handler("btnReFreshClick", &TfrmDouble::btnReFreshClick);
  d.Handler("btnAttachClick", &TfrmDouble::btnAttachClick);
  d.Handler("AttachClick", &TfrmDouble::AttachClick);
  d.Handler("KeltPagerClick", &TfrmDouble::KeltPagerClick);
  d.Handler("pnlHeadResize", &TfrmDouble::pnlHeadResize);
}
