// The browse/edit window's design: status bar, tool bar, main menu and the image list of the
// tool-bar pictures.
#include <span>

#include "controls/glyphs/FormPictures.h"
#include "forms/BaseCF.h"

namespace {

// Design loads this many pictures from the front of kToolBarPictures, so the count must stay above
// the highest image number in its button table: ten pictures serve images 0 to 9.
constexpr int kToolBarImages = 10;

// One row of the tool-bar table. The pointer to member lets the loop in Design create a button and
// store it in the matching field of the form through this->*field.
struct TToolButtonDesign {
  vcl::TToolButton* TfrmBase::*field;
  const char* name;
  int image;  // -1: a separator
  const char* hint;
  const char* handler;  // empty: bound by a later window
};

// One row of a menu table. An empty shortcut or handler text leaves that property unset, and the
// separators have the caption "-".
struct TMenuItemDesign {
  vcl::TMenuItem* TfrmBase::*field;  // null: no field of its own
  const char* name;
  const char* caption;
  const char* shortcut;
  const char* handler;
};

}  // namespace

void TfrmBase::Design() {
  // Events are named here as text and tied to methods by the Handler calls at the end, so a name
  // must be spelled the same in both places.
  vcl::TDesigner d(this);
  d.Self()
      .Set("Menu", "MainMenu")
      .On("OnCloseQuery", "FormCloseQuery")
      .On("OnActivate", "FormActivate");
  // The image list is made before the tool bar, because ImageList1 is handed to the bar's Images
  // property by its current value, which would still be null otherwise.
  d.Add(ImageList1, "ImageList1").Set("Width", 18).Set("Height", 18).With([](vcl::TImageList& l) {
    glyphs::AddPictures(l, std::span(glyphs::kToolBarPictures).first(kToolBarImages));
  });
  // Panel order matters: TfrmDouble::ShowKeyInStatus writes to panel 1, the wide one in the
  // middle.
  d.Add(Status, "Status", this).With([](vcl::TStatusBar& bar) {
    bar.Panels().Add(40, "浏览");
    bar.Panels().Add(400);
    bar.Panels().Add(60);
  });
  d.Add(ToolBar1, "ToolBar1", this)
      .Set("Align", "alTop")
      .Set("Flat", true)
      .Set("AutoSize", true)
      .Set("ButtonWidth", 25)
      .Set("ButtonHeight", 25)
      .Set("ShowHint", true)
      .Set("Images", ImageList1);
  const TToolButtonDesign buttons[] = {
      {&TfrmBase::btnAdd, "btnAdd", 0, "新增", "miAddClick"},
      {&TfrmBase::btnQuery, "btnQuery", 1, "查询", "miQueryClick"},
      {&TfrmBase::btnEdit, "btnEdit", 2, "更改", "miEditClick"},
      {&TfrmBase::btnDelete, "btnDelete", 3, "删除", "miDeleteClick"},
      {&TfrmBase::btnPrint, "btnPrint", 4, "打印", ""},
      {&TfrmBase::ToolButton1, "ToolButton1", -1, "", ""},
      {&TfrmBase::btnFirst, "btnFirst", 5, "第一个", "miFirstClick"},
      {&TfrmBase::btnPrior, "btnPrior", 6, "上一个", "miPriorClick"},
      {&TfrmBase::btnNext, "btnNext", 7, "下一个", "miNextClick"},
      {&TfrmBase::btnLast, "btnLast", 8, "最后一个", "miLastClick"},
      {&TfrmBase::btnReFresh, "btnReFresh", 9, "重取", ""},
      {&TfrmBase::ToolButton6, "ToolButton6", -1, "", ""},
  };
  // Left edges are added up by hand from the 25-pixel buttons and 8-pixel separators. Five buttons
  // end at 125, so the first separator stands at 125, btnFirst at 133 and the last separator at
  // 258.
  int left = 0;
  for (const TToolButtonDesign& b : buttons) {
    auto item = d.Add(this->*b.field, b.name, ToolBar1).Set("Left", left);
    if (b.image < 0) {
      item.Set("Style", "tbsSeparator").Set("Width", 8);
    } else {
      item.Set("ImageIndex", b.image).Set("Hint", b.hint);
      // btnPrint and btnReFresh have no handler in the table, so no click event is set for them
      // here.
      if (*b.handler) item.On("OnClick", b.handler);
    }
    left += b.image < 0 ? 8 : 25;
  }
  d.Change(btnPrint).Set("Enabled", false);

  d.Add(MainMenu, "MainMenu").Set("OwnerDraw", true);
  // Adds a top-level item to MainMenu and then its entries beneath it. In the VCL, GroupIndex
  // decides how main menus merge and must not fall from left to right, hence 11, 12, 100.
  auto menu = [&](vcl::TMenuItem*& field, const char* name, const char* caption, int group,
                  std::initializer_list<TMenuItemDesign> items) {
    d.Add(field, name, MainMenu).Set("Caption", caption).Set("GroupIndex", group);
    for (const TMenuItemDesign& i : items) {
      vcl::TMenuItem* unnamed = nullptr;
      // Add needs a pointer it can fill. For a row without a field, such as N1, it fills a local
      // one, so the form keeps no pointer to that item.
      vcl::TMenuItem*& target = i.field ? this->*i.field : unnamed;
      auto item = d.Add(target, i.name, field).Set("Caption", i.caption);
      if (*i.shortcut) item.Set("ShortCut", vcl::TextToShortCut(i.shortcut));
      if (*i.handler) item.On("OnClick", i.handler);
    }
  };
  menu(MenuItem1, "MenuItem1", "资料(&D)", 11,
       {{&TfrmBase::miAdd, "miAdd", "新增(&A)", "F5", "miAddClick"},
        {&TfrmBase::miQuery, "miQuery", "查询(&Q)", "F6", "miQueryClick"},
        {&TfrmBase::miEdit, "miEdit", "更改(&E)", "F7", "miEditClick"},
        {&TfrmBase::miDelete, "miDelete", "删除(&D)", "F8", "miDeleteClick"},
        {&TfrmBase::miViewItem, "miViewItem", "查看文档(&V)", "F10", "miViewItemClick"},
        {nullptr, "N1", "-", "", ""},
        {&TfrmBase::miFirst, "miFirst", "第一个(&F)", "Ctrl+H", "miFirstClick"},
        {&TfrmBase::miPrior, "miPrior", "上一个(&P)", "", "miPriorClick"},
        {&TfrmBase::miNext, "miNext", "下一个(&N)", "", "miNextClick"},
        {&TfrmBase::miLast, "miLast", "最后一个(&L)", "Ctrl+E", "miLastClick"},
        {&TfrmBase::N9, "N9", "-", "", ""},
        {&TfrmBase::NG, "NG", "保存视图(&G)", "", "NGClick"}});
  menu(MenuItem11, "MenuItem11", "功能(&F)", 12,
       {{&TfrmBase::miToolBar, "miToolBar", "工具栏(&S)", "Ctrl+S", "miToolBarClick"},
        {&TfrmBase::miManager, "miManager", "管理字段(&M)", "Ctrl+M", "miManagerClick"}});
  menu(MenuItem16, "MenuItem16", "退出(&X)", 100,
       {{&TfrmBase::miExit, "miExit", "退出(&X)", "", "miExitClick"}});
  // The item is created hidden although its F10 shortcut and its handler are already in place.
  d.Change(miViewItem).Set("Visible", false);
  // The check mark starts set to match the tool bar, which is visible at the start.
  d.Change(miToolBar).Set("Checked", true);

  d.Handler("FormCloseQuery", &TfrmBase::FormCloseQuery);
  d.Handler("FormActivate", &TfrmBase::FormActivate);
  d.Handler("miAddClick", &TfrmBase::miAddClick);
  d.Handler("miQueryClick", &TfrmBase::miQueryClick);
  d.Handler("miEditClick", &TfrmBase::miEditClick);
  d.Handler("miDeleteClick", &TfrmBase::miDeleteClick);
  d.Handler("miViewItemClick", &TfrmBase::miViewItemClick);
  d.Handler("miFirstClick", &TfrmBase::miFirstClick);
  d.Handler("miPriorClick", &TfrmBase::miPriorClick);
  d.Handler("miNextClick", &TfrmBase::miNextClick);
  d.Handler("miLastClick", &TfrmBase::miLastClick);
  d.Handler("NGClick", &TfrmBase::NGClick);
  d.Handler("miToolBarClick", &TfrmBase::miToolBarClick);
  d.Handler("miManagerClick", &TfrmBase::miManagerClick);
  d.Handler("miExitClick", &TfrmBase::miExitClick);
  // No control in this design uses this handler. It is registered so that later windows can bind
  // it by name, as TfrmDouble::FormShow does for date editors in the line grid.
  d.Handler("DateFieldDBComboDlgExit", &TfrmBase::DateFieldDBComboDlgExit);
}
