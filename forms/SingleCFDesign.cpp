// The single-table window's design: OK and Cancel on the tool bar, the head page control
// with its browse grid, the print, OK, Cancel and export menu items, the lookup pop-up menu
// and the title sort arrows.
#include <span>

#include "controls/glyphs/FormPictures.h"
#include "forms/SingleCF.h"

namespace {

// The tool-bar pictures of OK and Cancel follow the base window's ten.
constexpr size_t kOKImage = 10;
// Cancel is placed this far to the right of OK, so the two buttons stand side by side.
constexpr int kButtonWidth = 25;

// dgRowSelect is left out, so the selection is a single cell; opening a linked program depends on
// the grid's selected field.
constexpr const char* kBrowseGridOptions =
    "[dgEditing,dgTitles,dgIndicator,dgColumnResize,dgColLines,dgRowLines,dgTabs,"
    "dgAlwaysShowSelection,dgConfirmDelete,dgCancelOnExit,dgWordWrap]";

}  // namespace

// Builds on the controls of the base window: Change alters an inherited one, Add creates a new one
// under the given parent, so a parent has to be added before its children. The On calls bind
// events by handler name, and each name used here needs a matching Handler registration at the end
// of the method.
void TfrmSingle::Design() {
  vcl::TDesigner d(this);
  // Takes entries 10 and 11 of the tool-bar pictures. They get image indexes 10 and 11, which OK
  // and Cancel use below, only while ImageList1 already holds exactly the ten pictures of the base
  // window.
  d.Change(ImageList1).With([](vcl::TImageList& images) {
    glyphs::AddPictures(images, std::span(glyphs::kToolBarPictures).subspan(kOKImage, 2));
  });
  // The right edge of ToolButton6. With Left 200 and Width 25, OK would start at 225 and Cancel at
  // 250.
  const int left = ToolButton6->Left() + ToolButton6->Width();
  d.Add(btnOK, "btnOK", ToolBar1)
      .Set("Left", left)
      .Set("ImageIndex", static_cast<int>(kOKImage))
      .Set("Hint", "保存")
      .On("OnClick", "miOKClick");
  d.Add(btnCancel, "btnCancel", ToolBar1)
      .Set("Left", left + kButtonWidth)
      .Set("ImageIndex", static_cast<int>(kOKImage) + 1)
      .Set("Hint", "取消")
      .On("OnClick", "miCancelClick");
  d.Change(btnPrint).On("OnClick", "miPrintClick");
  d.Change(btnReFresh).Set("Enabled", false);

  d.Add(pnlHead, "pnlHead", this)
      .Set("Align", "alTop")
      .Set("Height", 23)
      .Set("Visible", false)
      .Set("Font.Name", "宋体")
      .Set("Font.Height", -13);
  // With TabStop off, the Tab key passes over the page tabs and stays among the entry controls.
  d.Add(pgHead, "pgHead", this)
      .Set("Align", "alClient")
      .Set("TabHeight", 20)
      .Set("TabWidth", 80)
      .Set("TabStop", false)
      .On("OnChange", "pgHeadChange")
      .On("OnChanging", "pgHeadChanging");
  d.Add(tbsHead1, "tbsHead1", pgHead).Set("Caption", "详细字段");
  // Added after tbsHead1 because the browse page has to be the last one: the head pages are
  // counted as every page but the last.
  d.Add(tbsBrowse, "tbsBrowse", pgHead).Set("Caption", "信息浏览");
  // Set only once both pages exist, since the index needs a page to select.
  d.Change(pgHead).Set("ActivePageIndex", 0);

  // Has to exist before gdHead, which takes the pointer as its TitleImageList. The size is set
  // before the pictures go in, because a VCL image list drops its pictures when its size changes.
  d.Add(SortMapList, "SortMapList").Set("Width", 16).Set("Height", 16).With([](vcl::TImageList& l) {
    glyphs::AddPictures(l, glyphs::kSortPictures);
  });
  d.Add(gdHead, "gdHead", tbsBrowse)
      .Set("Align", "alClient")
      .Set("ReadOnly", true)
      .Set("Color", 15532027)
      .Set("TitleColor", "clBtnFace")
      .Set("FixedCols", 0)
      .Set("KeyOptions", "[]")
      .Set("Options", kBrowseGridOptions)
      .Set("TitleAlignment", "taCenter")
      .Set("TitleLines", 1)
      .Set("TitleButtons", true)
      .Set("TitleImageList", SortMapList)
      .On("OnCalcCellColors", "gdHeadCalcCellColors")
      .On("OnCalcTitleAttributes", "gdHeadCalcTitleAttributes")
      .On("OnTitleButtonClick", "gdHeadTitleButtonClick")
      .On("OnDblClick", "gdHeadDblClick")
      .On("OnCalcTitleImage", "gdHeadCalcTitleImage");

  d.Add(miPrint, "miPrint", MenuItem1)
      .Set("Caption", "打印")
      .Set("Enabled", false)
      .On("OnClick", "miPrintClick");
  // Ctrl+P moves to the prior record; the print item deliberately carries no shortcut of its own
  // here.
  d.Change(miPrior).Set("ShortCut", vcl::TextToShortCut("Ctrl+P"));
  d.Change(miNext).Set("ShortCut", vcl::TextToShortCut("Ctrl+N"));
  // The data menu's separator has no name of its own; N1 is the function menu's.
  if (auto* taken = dynamic_cast<vcl::TMenuItem*>(FindComponent("N1")); taken && taken != N1)
    taken->SetName("");
  // Component names are unique within one owner, so the inherited holder of the name has to lose
  // it before this item can take it.
  d.Add(N1, "N1", MenuItem11).Set("Caption", "-");
  d.Add(miOK, "miOK", MenuItem11)
      .Set("Caption", "确定")
      .Set("ShortCut", vcl::TextToShortCut("F12"))
      .On("OnClick", "miOKClick");
  d.Add(miCancel, "miCancel", MenuItem11).Set("Caption", "取消").On("OnClick", "miCancelClick");
  // VCL menu merging orders top-level items by GroupIndex, so 100 puts the export menu behind
  // items with lower numbers.
  d.Add(miExport, "miExport", MainMenu).Set("Caption", "汇出(&E)").Set("GroupIndex", 100);
  d.Add(miTable2Excel, "miTable2Excel", miExport)
      .Set("Caption", "资料转Excel(含格式)")
      .Set("ShortCut", vcl::TextToShortCut("Ctrl+F1"))
      .On("OnClick", "miTable2ExcelClick");
  d.Add(miTable2Excel2, "miTable2Excel2", miExport)
      .Set("Caption", "资料转Excel(不含格式)")
      .Set("ShortCut", vcl::TextToShortCut("Ctrl+F2"))
      .On("OnClick", "miTable2Excel2Click");

  d.Add(popOpenF2Window, "popOpenF2Window");
  d.Add(miOpenF2Window, "miOpenF2Window", popOpenF2Window).Set("Caption", "F2 查询窗口");
  d.Add(miOpenF3Window, "miOpenF3Window", popOpenF2Window).Set("Caption", "F3 查询窗口");
  d.Add(miOpenF4Window, "miOpenF4Window", popOpenF2Window).Set("Caption", "F4 查询窗口");

  // FormCreate ... FormResize are the radical window's handlers, which run virtually.
  d.Handler("pgHeadChange", &TfrmSingle::pgHeadChange);
  // pgHeadChange is virtual, so its member pointer reaches a descendant's override. The handlers
  // from here on are not declared virtual in this class, so a descendant's method of the same name
  // does not replace them by itself.
  d.Handler("pgHeadChanging", &TfrmSingle::pgHeadChanging);
  d.Handler("gdHeadDblClick", &TfrmSingle::gdHeadDblClick);
  d.Handler("gdHeadCalcTitleAttributes", &TfrmSingle::gdHeadCalcTitleAttributes);
  d.Handler("gdHeadCalcCellColors", &TfrmSingle::gdHeadCalcCellColors);
  d.Handler("gdHeadTitleButtonClick", &TfrmSingle::gdHeadTitleButtonClick);
  d.Handler("gdHeadCalcTitleImage", &TfrmSingle::gdHeadCalcTitleImage);
  d.Handler("miOKClick", &TfrmSingle::miOKClick);
  d.Handler("miCancelClick", &TfrmSingle::miCancelClick);
  d.Handler("miPrintClick", &TfrmSingle::miPrintClick);
  d.Handler("miTable2ExcelClick", &TfrmSingle::miTable2ExcelClick);
  d.Handler("miTable2Excel2Click", &TfrmSingle::miTable2Excel2Click);
}
