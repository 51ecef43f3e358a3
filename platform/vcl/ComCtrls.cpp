/*
 * Tabbed pages, status bars, tool bars and list views, each holding its state here and passing it
 * to the platform widgets through Tell and TWidgetSet. A setter typically returns early when the
 * value is unchanged, stores the new one and then tells the widget set, which is handed the
 * control rather than the single change. Parts report upward: a tab sheet to its page control, a
 * panel or column through its collection's hook, a list item through TListItems to the view. The
 * Intf methods take user actions from the other direction, check that the control is showing and
 * enabled, and then run the same code with events. Since handlers can destroy controls in the
 * middle of a change, those paths hold weak references and test them after each call that may run
 * a handler.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

namespace vcl {

// --- TTabSheet ---

ORM_PROPERTIES(TTabSheet, TWinControl) {
  p.String("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption).Type("TCaption");
  p.Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
  p.Boolean("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible);
  p.Integer("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex);
  p.Object("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl);
}

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  // A page starts hidden; ChangeActivePage makes it visible when it becomes the active one.
  StoreVisible(false);
  SetColor(clBtnFace);
  SetParentColor(true);
}

// RemovePage clears pageControl_, so this does nothing when BeforeDestruction has already taken
// the page out.
TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
}

// The page leaves while it is still a complete object, because RemovePage may move the focus and
// activate a neighbour.
void TTabSheet::BeforeDestruction() {
  if (pageControl_) pageControl_->RemovePage(this);
  TWinControl::BeforeDestruction();
}

// The order matters: the old control drops the page first, then the parent changes, and InsertPage
// sets pageControl_ last. With nullptr the page ends up with neither a parent nor a page control.
void TTabSheet::SetPageControl(TPageControl* pageControl) {
  if (pageControl_ == pageControl) return;
  if (pageControl_) pageControl_->RemovePage(this);
  SetParent(pageControl);
  if (pageControl) pageControl->InsertPage(this);
}

// Position among all pages, hidden tabs included, or -1 without a page control. TabIndex is the
// one that counts visible tabs.
int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& pages = pageControl_->pages_;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
  if (pageControl_) pageControl_->MovePage(this, index);
}

void TTabSheet::SetTabVisible(bool value) {
  if (tabVisible_ == value) return;
  tabVisible_ = value;
  if (pageControl_) pageControl_->TabsChanged();
}

// Counts the visible tabs before this page, the reverse of PageOfTab. With pages A, B (tab hidden)
// and C, C has PageIndex 2 but TabIndex 1, and B has TabIndex -1.
int TTabSheet::TabIndex() const {
  if (!pageControl_ || !tabVisible_) return -1;
  int index = 0;
  for (TTabSheet* page : pageControl_->pages_) {
    if (page == this) return index;
    if (page->tabVisible_) ++index;
  }
  return -1;
}

void TTabSheet::SetImageIndex(int value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  if (pageControl_) pageControl_->TabsChanged();
}

// The tab shows the page's caption, so a new text has to reach the tab row as well.
void TTabSheet::TextChanged() {
  if (pageControl_) pageControl_->TabsChanged();
}

void PlaceIn(TTabSheet& page, TPageControl& pageControl) { page.SetPageControl(&pageControl); }

// --- TPageControl ---

ORM_PROPERTIES(TPageControl, TWinControl) {
  p.Object("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
  p.Integer("ActivePageIndex", &TPageControl::ActivePageIndex, &TPageControl::SetActivePageIndex);
  p.Integer("TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight);
  p.Integer("TabWidth", &TPageControl::TabWidth, &TPageControl::SetTabWidth);
  p.Boolean("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw);
  p.Enumeration<TTabStyle>("Style", {"tsTabs", "tsButtons", "tsFlatButtons"}, &TPageControl::Style,
                           &TPageControl::SetStyle)
      .Type("TTabStyle");
  p.Boolean("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine);
  p.Object("Images", &TPageControl::Images, &TPageControl::SetImages);
  p.EventProperty("OnChange", &TPageControl::OnChange);
  p.EventProperty("OnChanging", &TPageControl::OnChanging);
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetBounds(0, 0, 289, 193);
}

// Pages that outlive the control must not call RemovePage on it from their own destructors, so
// their back pointers are cleared.
TPageControl::~TPageControl() {
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
}

// Detaches the pages before the base class starts tearing down, so pages destroyed from there on
// no longer call back. The destructor's loop then finds an empty list.
void TPageControl::BeforeDestruction() {
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
  TWinControl::BeforeDestruction();
}

void TPageControl::InsertPage(TTabSheet* page) {
  // Added before DisplayRect is asked, so that a first visible page already counts as a tab and
  // gets its place below the tab row.
  pages_.push_back(page);
  page->pageControl_ = this;
  page->SetBoundsRect(DisplayRect());
  // The first page with a visible tab becomes active by itself, except while loading, when no page
  // is chosen here.
  if (!activePage_ && page->TabVisible() && !IsLoading()) ChangeActivePage(page);
  TabsChanged();
}

// Takes a page out without deleting it. If it was active, the next visible page takes over,
// wrapping round: removing C from A, B, C activates A. Does nothing for a page that is not in the
// list.
void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  if (page == activePage_ && IsAlive()) {
    TTabSheet* next = FindNextPage(page, true, true);
    // The search ends at the starting page, so getting the same page back means that no other tab
    // is visible.
    if (next == page) next = nullptr;
    ChangeActivePage(next);
  }
  // Searched again because the page change can run focus handlers that alter pages_, and that
  // would leave the first iterator invalid.
  pages_.erase(std::find(pages_.begin(), pages_.end(), page));
  page->pageControl_ = nullptr;
  // The page can still be the active one here, when a handler kept the focus on it or the control
  // is being destroyed; the pointer must not outlive its membership.
  if (activePage_ == page) activePage_ = nullptr;
  if (IsAlive()) TabsChanged();
}

void TPageControl::MovePage(TTabSheet* page, int index) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  // Clamped after the erase, so the index refers to the list without the page. Moving A to 5 in A,
  // B, C leaves two pages, the index becomes 2 and the result is B, C, A.
  index = std::clamp(index, 0, PageCount());
  pages_.insert(pages_.begin() + index, page);
  TabsChanged();
}

void TPageControl::TabsChanged() {
  Tell([this](TWidgetSet& ws) { ws.SetPages(*this); });
}

// Maps a position in the visible tab row to its page, skipping hidden tabs. A negative or too
// large index gives nullptr.
TTabSheet* TPageControl::PageOfTab(int tabIndex) const {
  int index = 0;
  for (TTabSheet* page : pages_) {
    if (!page->TabVisible()) continue;
    if (index == tabIndex) return page;
    ++index;
  }
  return nullptr;
}

// Walks round the ring at most once and tries `current` itself last, so a lone visible page is
// returned as its own successor. Callers have to compare the result with the page they started
// from.
TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward,
                                      bool checkTabVisible) const {
  int count = PageCount();
  if (count == 0) return nullptr;
  auto it = std::find(pages_.begin(), pages_.end(), current);
  // For an unknown or null `current` the start is chosen so that the first step lands on an end.
  // With 3 pages, forward gives (2 + 1) % 3 = 0 and backward gives (0 + 3 - 1) % 3 = 2.
  int start =
      it == pages_.end() ? (goForward ? count - 1 : 0) : static_cast<int>(it - pages_.begin());
  int i = start;
  for (int step = 0; step < count; ++step) {
    i = goForward ? (i + 1) % count : (i + count - 1) % count;
    TTabSheet* page = pages_[static_cast<size_t>(i)];
    if (!checkTabVisible || page->TabVisible()) return page;
  }
  return nullptr;
}

// The change made by program code: it fires neither OnChanging nor OnChange, which belong to
// UserSelect. A page of another control is ignored; nullptr leaves no page active.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->PageControl() != this) return;
  ChangeActivePage(page);
}

// An index out of range selects no page at all, rather than keeping the present one.
void TPageControl::SetActivePageIndex(int index) {
  SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
}

// As the platform does it: the focus leaves the old page first (an exit handler that keeps
// it there stops the change), the new page is shown, the old one hidden, and a focus that
// was on the old page goes to the first control of the new one.
bool TPageControl::ChangeActivePage(TTabSheet* page) {
  if (activePage_ == page) return true;
  TCustomForm* form = GetParentForm(this);
  // The focus changes below run handlers that may destroy this control, so members are touched
  // again only after a test of `self`.
  core::Weak<TPageControl> self(this);
  bool focusWasOnPage = false;
  if (form && activePage_ && activePage_->ContainsControl(form->ActiveControl()) &&
      activePage_->CanFocus()) {
    // Moving the focus up to the old page makes the control inside it lose the focus while that
    // page is still shown and active. If the page does not hold the focus afterwards, the change
    // is given up with nothing altered.
    form->SetActiveControl(activePage_);
    if (!self) return false;
    if (form->ActiveControl() != activePage_) return false;
    focusWasOnPage = true;
  }
  TTabSheet* old = activePage_;
  if (page) {
    page->SetBoundsRect(DisplayRect());
    page->BringToFront();
    page->SetVisible(true);
    // Showing the new page may already have moved the focus elsewhere; it is passed on only if it
    // is still on the old page. A page that cannot take it leaves it to the page control.
    if (focusWasOnPage && form->ActiveControl() == old) {
      form->SetActiveControl(page->CanFocus() ? static_cast<TWinControl*>(page) : this);
      if (!self) return false;
    }
  }
  activePage_ = page;
  // A handler may have switched to `page` during the focus move. Then `old` is that same page and
  // has to stay visible.
  if (old && old != page) old->SetVisible(false);
  Tell([this](TWidgetSet& ws) { ws.SetActivePage(*this); });
  // Goes on to the first control inside only if the page itself still holds the focus, so a choice
  // made by a handler is respected.
  if (focusWasOnPage && page && form->ActiveControl() == page) page->SelectFirst();
  return true;
}

bool TPageControl::CanChange() {
  // Starts as true, so without a handler the change is allowed; a handler refuses by setting it to
  // false.
  bool allow = true;
  FireEvent(*this, "OnChanging", OnChanging, this, allow);
  return allow;
}

void TPageControl::Change() { FireEvent(*this, "OnChange", OnChange, this); }

// The change made by the user, with events: OnChanging can refuse it, ChangeActivePage does the
// work, and OnChange follows once the new page is active. Null and the page already active are
// ignored without events.
void TPageControl::UserSelect(TTabSheet* page) {
  if (!page || page == activePage_) return;
  core::Weak<TPageControl> self(this);
  core::Weak<TTabSheet> target(page);
  // CanChange has to be evaluated first: its handler may destroy the control or the page, and the
  // two weak references are tested for that afterwards.
  if (!CanChange() || !self || !target) return;
  if (!ChangeActivePage(page) || !self) return;
  Change();
}

// Goes through UserSelect, so stepping with the keyboard fires the same events as a click and can
// be refused. If no other page qualifies, nothing happens.
void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
  TTabSheet* next = FindNextPage(activePage_, goForward, checkTabVisible);
  if (next && next != activePage_) UserSelect(next);
}

// The index counts visible tabs only. One without a page becomes nullptr in PageOfTab, and
// UserSelect ignores it.
void TPageControl::IntfSelectTab(int tabIndex) {
  if (!Showing() || !EnabledInParents()) return;
  RunHandled(this, [&] { UserSelect(PageOfTab(tabIndex)); });
}

void TPageControl::IntfSelectPage(TTabSheet& page) {
  if (!Showing() || !EnabledInParents() || page.PageControl() != this || !page.TabVisible()) return;
  RunHandled(this, [&] { UserSelect(&page); });
}

// The first visible tab whose caption has the accelerator wins. The key counts as handled even if
// that page is already active or OnChanging refuses it.
bool TPageControl::DialogChar(TKeyChar key) {
  for (TTabSheet* page : pages_)
    if (page->TabVisible() && IsAccel(key, page->Caption())) {
      IntfSelectPage(*page);
      return true;
    }
  return TWinControl::DialogChar(key);
}

void TPageControl::SetTabHeight(int value) {
  if (tabHeight_ == value || value < 0) return;
  tabHeight_ = value;
  // The top of DisplayRect depends on the tab height, so the pages must be laid out again. The tab
  // width does not affect them, which is why SetTabWidth has no such call. For both, 0 means
  // measured from the text.
  Realign();
  TabsChanged();
}

void TPageControl::SetTabWidth(int value) {
  if (tabWidth_ == value || value < 0) return;
  tabWidth_ = value;
  TabsChanged();
}

void TPageControl::SetOwnerDraw(bool value) {
  if (ownerDraw_ == value) return;
  ownerDraw_ = value;
  TabsChanged();
}

void TPageControl::SetStyle(TTabStyle value) {
  if (style_ == value) return;
  style_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TPageControl::SetImages(TCustomImageList* images) {
  if (images_ == images) return;
  // Keeps the free notification in step with the pointer: the old list is signed off, the new one
  // signed on, and Notification clears images_ when that list is destroyed.
  if (images_) RemoveFreeNotification(images_);
  images_ = images;
  if (images) FreeNotification(images);
  TabsChanged();
}

void TPageControl::Notification(TComponent* component, Operation operation) {
  TWinControl::Notification(component, operation);
  if (operation == Operation::Remove && component == images_) images_ = nullptr;
}

// Adds up the widths of the tabs to the left, starting at 2. With measured captions of 30 and 40,
// tab 0 is 42 wide and tab 1 runs from 44 to 96. With a fixed width of 80, tab 2 runs from 162 to
// 242. A measured text height of 13 gives a tab height of 19.
TRect TPageControl::TabRect(int tabIndex) const {
  int height = tabHeight_ > 0 ? tabHeight_ : CurrentTextMetrics().TextHeight(Font()) + 6;
  int left = 2;
  for (int i = 0; i < tabIndex; ++i) {
    TTabSheet* page = PageOfTab(i);
    left += tabWidth_ > 0
                ? tabWidth_
                : CurrentTextMetrics().TextWidth(Font(), page ? page->Caption() : "") + 12;
  }
  TTabSheet* page = PageOfTab(tabIndex);
  int width = tabWidth_ > 0
                  ? tabWidth_
                  : CurrentTextMetrics().TextWidth(Font(), page ? page->Caption() : "") + 12;
  return Rect(left, 2, left + width, 2 + height);
}

// The area of the pages: 4 in from the sides and the bottom, and 2 below the tabs. At 289 by 193
// with tabs 19 high it is (4, 23, 285, 189). If no tab is visible there is no tab row and the top
// is 4.
TRect TPageControl::DisplayRect() const {
  bool anyTab =
      std::any_of(pages_.begin(), pages_.end(), [](TTabSheet* p) { return p->TabVisible(); });
  int top = anyTab ? TabRect(0).Bottom + 2 : 4;
  // The lower bounds keep the rectangle from turning inside out: a control 6 wide gives a right
  // edge of 4 and so a width of zero.
  return Rect(4, top, std::max(4, Width() - 4), std::max(top, Height() - 4));
}

void TPageControl::AlignControls(TRect& rect) {
  TRect display = DisplayRect();
  // Hidden pages are sized too, so they already fit when they are shown.
  for (TTabSheet* page : pages_) page->SetBoundsRect(display);
  TWinControl::AlignControls(rect);
}

// A handler replaces the default drawing completely. The default centres the caption and does not
// look at `active`: a text 30 wide in a tab 42 wide starts 6 from its left edge.
void TPageControl::DrawTab(int tabIndex, const TRect& rect, bool active) {
  if (OnDrawTab) {
    OnDrawTab(this, tabIndex, rect, active);
    return;
  }
  TTabSheet* page = PageOfTab(tabIndex);
  std::string caption = page ? page->Caption() : "";
  canvas_.FillRect(rect);
  canvas_.TextRect(rect, rect.Left + (rect.Width() - canvas_.TextWidth(caption)) / 2,
                   rect.Top + (rect.Height() - canvas_.TextHeight(caption)) / 2, caption);
}

TCanvas& TPageControl::PaintTabs() {
  // The canvas collects the drawing of one pass for the caller, so what an earlier pass left has
  // to go first.
  canvas_.ClearOperations();
  int count = 0;
  for (TTabSheet* page : pages_)
    if (page->TabVisible()) ++count;
  for (int i = 0; i < count; ++i) {
    // Set anew for each tab, because an OnDrawTab handler may have changed the font or the brush
    // for the tab before.
    canvas_.Font().Assign(Font());
    canvas_.Brush().SetColor(Color());
    DrawTab(i, TabRect(i), PageOfTab(i) == activePage_);
  }
  return canvas_;
}

bool TPageControl::WantsKey(uint16_t key, TShiftState) const {
  return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

void TPageControl::KeyDown(uint16_t& key, TShiftState shift) {
  // A false result ends the handling here, so the arrow keys then change no page.
  if (!KeyDownEvent(key, shift)) return;
  if (key == VK_LEFT || key == VK_UP)
    SelectNextPage(false);
  else if (key == VK_RIGHT || key == VK_DOWN)
    SelectNextPage(true);
}

// Ctrl+Tab goes forward and Ctrl+Shift+Tab back. The key is used up even if the page stays the
// same.
bool TPageControl::DialogKeyFor(uint16_t key, TShiftState shift) {
  if (key != VK_TAB || !(shift & ssCtrl)) return false;
  SelectNextPage(!(shift & ssShift));
  return true;
}

// --- status bars ---

ORM_PROPERTIES(TStatusPanel, TCollectionItem) {
  p.String("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
  p.Integer("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
  p.Enumeration<TAlignment>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                            &TStatusPanel::Alignment, &TStatusPanel::SetAlignment)
      .Type("TAlignment");
  p.Enumeration<TStatusPanelBevel>("Bevel", {"pbNone", "pbLowered", "pbRaised"},
                                   &TStatusPanel::Bevel, &TStatusPanel::SetBevel)
      .Type("TStatusPanelBevel");
  p.Enumeration<TStatusPanelStyle>("Style", {"psText", "psOwnerDraw"}, &TStatusPanel::Style,
                                   &TStatusPanel::SetStyle)
      .Type("TStatusPanelStyle");
}

// As in the other panel setters, only a real difference is reported. Changed goes through the
// collection to the status bar's hook, which sends the panels to the widget again.
void TStatusPanel::SetText(const std::string& text) {
  if (text_ == text) return;
  text_ = text;
  Changed();
}

void TStatusPanel::SetWidth(int width) {
  if (width_ == width) return;
  width_ = width;
  Changed();
}

void TStatusPanel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel value) {
  if (bevel_ == value) return;
  bevel_ = value;
  Changed();
}

void TStatusPanel::SetStyle(TStatusPanelStyle value) {
  if (style_ == value) return;
  style_ = value;
  Changed();
}

TStatusPanel* TStatusPanels::Add(int width, const std::string& text) {
  TStatusPanel* panel = Add();
  // The values are set after the panel is made, so each one that differs from its default is
  // reported as a change of its own.
  panel->SetWidth(width);
  panel->SetText(text);
  return panel;
}

ORM_PROPERTIES(TStatusBar, TWinControl) {
  // Has no setter: the collection is part of the status bar and is changed in place.
  p.Object("Panels", [](TStatusBar& s) { return &s.Panels(); });
  p.Boolean("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel);
  p.String("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
  p.Boolean("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip);
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 19);
  SetAlign(TAlign::alBottom);
  // The hook ignores which panel changed and has the whole row sent again, so changes to single
  // panels and to the collection are treated alike.
  panels_.SetOwnerHook(
      [this](TCollectionItem*) { Tell([this](TWidgetSet& ws) { ws.SetPanels(*this); }); });
}

void TStatusBar::SetSimplePanel(bool value) {
  if (simplePanel_ == value) return;
  simplePanel_ = value;
  // Simple text and panels share one update call, since the flag decides between two contents of
  // the same bar.
  Tell([this](TWidgetSet& ws) { ws.SetPanels(*this); });
}

void TStatusBar::SetSimpleText(const std::string& text) {
  if (simpleText_ == text) return;
  simpleText_ = text;
  Tell([this](TWidgetSet& ws) { ws.SetPanels(*this); });
}

// --- tool bars ---

ORM_PROPERTIES(TToolBar, TWinControl) {
  p.Integer("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
  p.Integer("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
  p.Boolean("Flat", &TToolBar::Flat, &TToolBar::SetFlat);
  p.Boolean("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize);
  p.Boolean("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
  p.Integer("Indent", &TToolBar::Indent, &TToolBar::SetIndent);
  p.Object("Images", &TToolBar::Images, &TToolBar::SetImages);
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 29);
  SetAlign(TAlign::alTop);
}

TToolBar::~TToolBar() = default;

int TToolBar::ButtonCount() const {
  int count = 0;
  for (TControl* c : ControlList())
    if (dynamic_cast<TToolButton*>(c)) ++count;
  return count;
}

// Counts only the tool buttons among the children, in child order and including hidden ones, so
// the indexes match ButtonCount and TToolButton::Index. Gives nullptr when out of range.
TToolButton* TToolBar::Buttons(int index) const {
  int i = 0;
  for (TControl* c : ControlList())
    if (auto* button = dynamic_cast<TToolButton*>(c)) {
      if (i == index) return button;
      ++i;
    }
  return nullptr;
}

void TToolBar::SetButtonWidth(int value) {
  // Zero and negative sizes are ignored, so the layout keeps the last usable size.
  if (value <= 0 || buttonWidth_ == value) return;
  buttonWidth_ = value;
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int value) {
  if (value <= 0 || buttonHeight_ == value) return;
  buttonHeight_ = value;
  ArrangeButtons();
}

void TToolBar::SetFlat(bool value) {
  if (flat_ == value) return;
  flat_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TToolBar::SetAutoSize(bool value) {
  if (autoSize_ == value) return;
  autoSize_ = value;
  ArrangeButtons();
}

void TToolBar::SetShowCaptions(bool value) {
  if (showCaptions_ == value) return;
  showCaptions_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TToolBar::SetIndent(int value) {
  if (indent_ == value) return;
  indent_ = value;
  ArrangeButtons();
}

void TToolBar::SetImages(TCustomImageList* images) {
  if (images_ == images) return;
  if (images_) RemoveFreeNotification(images_);
  images_ = images;
  if (images) FreeNotification(images);
}

void TToolBar::Notification(TComponent* component, Operation operation) {
  TWinControl::Notification(component, operation);
  if (operation == Operation::Remove && component == images_) images_ = nullptr;
}

// Places the visible buttons in one row from the indent on. Separators keep their own width, the
// others get buttonWidth_: with indent 0 and width 23, two buttons, a separator of 8 and a button
// start at 0, 23, 46 and 54.
void TToolBar::ArrangeButtons() {
  // Resizing inside the loop can lead back here; the flag makes such a nested call return at once.
  if (arranging_) return;
  arranging_ = true;
  int left = indent_;
  // Works on a copy, so that a change to the child list during SetBounds does not upset the loop.
  for (TControl* c : std::vector<TControl*>(ControlList())) {
    auto* button = dynamic_cast<TToolButton*>(c);
    if (!button || !button->Visible()) continue;
    int width = button->IsSeparator() ? button->Width() : buttonWidth_;
    button->SetBounds(left, 0, width, buttonHeight_);
    left += width;
  }
  // Automatic size concerns the height only, with 4 added to the button height: buttons 22 high
  // make a bar of 26.
  if (autoSize_) SetHeight(buttonHeight_ + 4);
  arranging_ = false;
}

void TToolBar::ControlInserted(TControl*) { ArrangeButtons(); }
void TToolBar::ControlRemoved(TControl*) {
  // While the bar is being destroyed its children leave one by one, and arranging those that
  // remain would be pointless on a dying control.
  if (IsAlive()) ArrangeButtons();
}

ORM_PROPERTIES(TToolButton, TGraphicControl) {
  p.String("Caption", &TToolButton::Caption, &TToolButton::SetCaption).Type("TCaption");
  p.Integer("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
  p.Enumeration<TToolButtonStyle>(
       "Style", {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"},
       &TToolButton::Style, &TToolButton::SetStyle)
      .Type("TToolButtonStyle");
  p.Boolean("Down", &TToolButton::Down, &TToolButton::SetDown);
  p.Boolean("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped);
  p.Boolean("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp);
  p.Boolean("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate);
  p.Object("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
  p.Object("MenuItem", &TToolButton::MenuItem, &TToolButton::SetMenuItem);
}

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 23, 22); }

TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

int TToolButton::Index() const {
  TToolBar* bar = ToolBar();
  if (!bar) return -1;
  for (int i = 0; i < bar->ButtonCount(); ++i)
    if (bar->Buttons(i) == this) return i;
  return -1;
}

void TToolButton::SetImageIndex(int value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetPicture(*this); });
}

void TToolButton::SetStyle(TToolButtonStyle value) {
  if (style_ == value) return;
  style_ = value;
  // While loading, a separator wider than 8 is narrowed to 8, as a new button starts out 23 wide.
  // Outside loading it keeps its width, which ArrangeButtons then uses.
  if (IsSeparator() && Width() > 8 && IsLoading()) SetWidth(8);
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
  // Becoming or ceasing to be a separator changes the width the bar gives the button, so the row
  // is laid out again.
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

// The grouped check buttons of a bar form one group, wherever they stand in the row. Releasing the
// others calls this method with false, which skips the group step, so the recursion ends there. No
// click event is fired here.
void TToolButton::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  // A grouped check button that goes down releases the others of its group.
  if (value && grouped_ && style_ == TToolButtonStyle::tbsCheck)
    if (TToolBar* bar = ToolBar())
      for (int i = 0; i < bar->ButtonCount(); ++i)
        if (TToolButton* other = bar->Buttons(i);
            other != this && other->grouped_ && other->style_ == TToolButtonStyle::tbsCheck)
          other->SetDown(false);
  Tell([this](TWidgetSet& ws) { ws.SetChecked(*this); });
}

void TToolButton::SetIndeterminate(bool value) {
  if (indeterminate_ == value) return;
  indeterminate_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
  if (dropdownMenu_ == menu) return;
  if (dropdownMenu_) RemoveFreeNotification(dropdownMenu_);
  dropdownMenu_ = menu;
  if (menu) FreeNotification(menu);
}

// The item is watched like the drop-down menu, and Notification clears the pointer when it is
// destroyed.
void TToolButton::SetMenuItem(TMenuItem* item) {
  if (menuItem_ == item) return;
  if (menuItem_) RemoveFreeNotification(menuItem_);
  menuItem_ = item;
  if (item) FreeNotification(item);
}

void TToolButton::Notification(TComponent* component, Operation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation != Operation::Remove) return;
  if (component == dropdownMenu_) dropdownMenu_ = nullptr;
  if (component == menuItem_) menuItem_ = nullptr;
}

// The state changes before Click, so a handler sees the new Down. A grouped button that is down
// stays down unless AllowAllUp is set, but the click is still reported. Separators ignore clicks.
void TToolButton::UserClick() {
  if (IsSeparator()) return;
  if (style_ == TToolButtonStyle::tbsCheck) {
    if (!down_)
      SetDown(true);
    else if (!grouped_ || allowAllUp_)
      SetDown(false);
  }
  Click();
}

bool TToolButton::CheckMenuDropdown() {
  if (!dropdownMenu_) return false;
  // Set before the menu opens, so its handlers can tell which button it belongs to.
  dropdownMenu_->SetPopupComponent(this);
  // The lower left corner of the button in screen coordinates, so the menu opens directly beneath
  // it.
  TPoint at = ClientToScreen({0, Height()});
  dropdownMenu_->Popup(at.X, at.Y);
  return true;
}

void TToolButton::IntfDropDownClick() {
  if (!Showing() || !EnabledInParents()) return;
  RunHandled(this, [&] { CheckMenuDropdown(); });
}

void TToolButton::VisibleChanged() {
  TGraphicControl::VisibleChanged();
  // Hidden buttons take no room in the row, so the others have to close up or make way.
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

// Only the new bar is arranged from here; a bar that loses a button does so in ControlRemoved.
void TToolButton::ParentChanged() {
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

// --- list views ---

ORM_PROPERTIES(TListColumn, TCollectionItem) {
  p.String("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
  p.Integer("Width", &TListColumn::Width, &TListColumn::SetWidth);
  p.Enumeration<TAlignment>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                            &TListColumn::Alignment, &TListColumn::SetAlignment)
      .Type("TAlignment");
}

// Column changes travel through the collection's hook to TListView::ItemsChanged, so they reach
// the widget the same way as changed items.
void TListColumn::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void TListColumn::SetWidth(int width) {
  if (width_ == width) return;
  width_ = width;
  Changed();
}

void TListColumn::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed();
}

ORM_PROPERTIES(TListItem, TPersistent) {
  p.String("Caption", &TListItem::Caption, &TListItem::SetCaption);
  p.Object("SubItems", [](TListItem& i) { return &i.SubItems(); });
  p.Integer("ImageIndex", &TListItem::ImageIndex, &TListItem::SetImageIndex);
  p.Boolean("Selected", &TListItem::Selected, &TListItem::SetSelected);
  p.Boolean("Checked", &TListItem::Checked, &TListItem::SetChecked);
}

TListItem::TListItem(TListItems* owner) : owner_(owner) {
  // Editing a sub-item text counts as a change of the item, and goes on through TListItems to the
  // view.
  subItems_.SetOwnerHook([this](const TStringsChange&) { Changed(); });
}

void TListItem::Changed() {
  if (owner_) owner_->Changed();
}

void TListItem::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void TListItem::SetImageIndex(int value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Changed();
}

void TListItem::SetSelected(bool value) {
  if (selected_ == value) return;
  selected_ = value;
  // The view hears of the selection directly, so OnSelectItem fires even between BeginUpdate and
  // EndUpdate. Only the refresh through Changed waits for the end of the update.
  if (owner_ && owner_->owner_) owner_->owner_->ItemSelectionChanged(this);
  Changed();
}

void TListItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  Changed();
}

int TListItem::Index() const {
  if (!owner_) return -1;
  for (int i = 0; i < owner_->Count(); ++i)
    if (owner_->Item(i) == this) return i;
  return -1;
}

ORM_PROPERTIES(TListItems, TPersistent) {}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index) {
  // An index out of range is moved to the nearest end instead of raising an error: 9 in a list of
  // 3 appends at 3.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::make_unique<TListItem>(this));
  Changed();
  // The list keeps ownership. The pointer stays good when other items are added or removed,
  // because only the owning pointers move, and it ends with Delete or Clear.
  return items_[static_cast<size_t>(index)].get();
}

// Unlike Insert this is strict and throws for a bad index. The item is destroyed, so pointers to
// it end here.
void TListItems::Delete(int index) {
  if (index < 0 || index >= Count())
    throw core::EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.erase(items_.begin() + index);
  Changed();
}

void TListItems::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TListItems::EndUpdate() {
  // Only the outermost EndUpdate reports, and it does so even if nothing changed. A call without a
  // matching BeginUpdate is ignored, so the count cannot go below zero.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TListItems::Changed() {
  if (updateCount_ == 0 && owner_) owner_->ItemsChanged();
}

ORM_PROPERTIES(TListView, TWinControl) {
  p.Object("Columns", [](TListView& l) { return &l.Columns(); });
  p.Object("Items", [](TListView& l) { return &l.Items(); });
  p.Enumeration<TViewStyle>("ViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"},
                            &TListView::ViewStyle, &TListView::SetViewStyle)
      .Type("TViewStyle");
  p.Boolean("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect);
  p.Boolean("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect);
  p.Boolean("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly);
  p.Boolean("GridLines", &TListView::GridLines, &TListView::SetGridLines);
  p.Boolean("Checkboxes", &TListView::Checkboxes, &TListView::SetCheckboxes);
  p.EventProperty("OnSelectItem", &TListView::OnSelectItem);
}

TListView::TListView(TComponent* owner) : TWinControl(owner), items_(this) {
  SetTabStop(true);
  SetBounds(0, 0, 250, 150);
  // A changed column refreshes the items too, as both are sent to the widget by the same call.
  columns_.SetOwnerHook([this](TCollectionItem*) { ItemsChanged(); });
}

void TListView::SetViewStyle(TViewStyle value) {
  if (viewStyle_ == value) return;
  viewStyle_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

// The first selected item in list order, also when several are selected; nullptr if there is none.
TListItem* TListView::Selected() const {
  for (int i = 0; i < items_.Count(); ++i)
    if (items_.Item(i)->Selected()) return items_.Item(i);
  return nullptr;
}

int TListView::ItemIndex() const {
  TListItem* item = Selected();
  return item ? item->Index() : -1;
}

// Leaves exactly the given item selected, even with MultiSelect. An index such as -1, which
// matches no item, clears the selection. Items whose state does not change fire no event.
void TListView::SetItemIndex(int index) {
  for (int i = 0; i < items_.Count(); ++i) items_.Item(i)->SetSelected(i == index);
}

// Without MultiSelect, selecting one item releases the others first. Going from item 2 to item 0
// therefore fires OnSelectItem for 2 with false, and then for 0 with true.
void TListView::ItemSelectionChanged(TListItem* item) {
  if (!multiSelect_ && item->Selected() && !selecting_) {
    // The handlers fired for the released items may select something themselves; the flag keeps
    // that from starting a second round of releasing inside this one.
    selecting_ = true;
    for (int i = 0; i < items_.Count(); ++i)
      if (items_.Item(i) != item) items_.Item(i)->SetSelected(false);
    selecting_ = false;
  }
  TraceEvent(*this, "OnSelectItem", item->Caption());
  OnSelectItem(this, item, item->Selected());
}

void TListView::ItemsChanged() {
  Tell([this](TWidgetSet& ws) { ws.SetItems(*this); });
}

// A click on a row: the focus comes first, then the selection, then Click, so the click handler
// sees the new item selected. An index outside the list is ignored.
void TListView::IntfSelectItem(int index) {
  if (!Showing() || !EnabledInParents() || index < 0 || index >= items_.Count()) return;
  core::Weak<TListView> self(this);
  RunHandled(this, [&] {
    if (CanFocus() && !Focused()) {
      FocusByMouse(*this);
      // Taking the focus can run exit and enter handlers that destroy the list view.
      if (!self) return;
    }
    SetItemIndex(index);
    if (self) Click();
  });
}

}  // namespace vcl
