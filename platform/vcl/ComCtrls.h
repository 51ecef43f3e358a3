#pragma once
// Page controls and tab sheets, status bars with panels, tool bars with tool buttons and
// list views with columns and items.
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"

namespace vcl {

class TCustomImageList;
class TMenuItem;
class TPageControl;
class TPopupMenu;

class TTabSheet : public TWinControl {
  ORM_CLASS(TTabSheet)
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pageControl);
  // Position among the pages of the page control.
  int PageIndex() const;
  void SetPageIndex(int index);
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool value);
  // Position among the visible tabs; -1 when the tab is hidden.
  int TabIndex() const;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);

 protected:
  void TextChanged() override;
  void BeforeDestruction() override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
  int imageIndex_ = -1;
};

enum class TTabStyle { tsTabs, tsButtons, tsFlatButtons };
using TTabChangingEvent = core::Event<TObject*, bool&>;
using TDrawTabEvent = core::Event<TObject*, int, TRect, bool>;

class TPageControl : public TWinControl {
  ORM_CLASS(TPageControl)
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
  TTabSheet* ActivePage() const { return activePage_; }
  // Shows a page without the changing and change events (as a program does).
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }
  void SetActivePageIndex(int index);
  // The visible-tab index of the active page.
  int TabIndex() const { return activePage_ ? activePage_->TabIndex() : -1; }
  // The page shown by the visible tab at `tabIndex`.
  TTabSheet* PageOfTab(int tabIndex) const;
  // The next (or previous) page after `current` whose tab is visible, wrapping around.
  TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
  // Selects the next page as the user does: asks OnChanging, then shows it and fires OnChange.
  void SelectNextPage(bool goForward, bool checkTabVisible = true);

  int TabHeight() const { return tabHeight_; }
  void SetTabHeight(int value);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int value);
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool value);
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle value);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool value) { multiLine_ = value; }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);

  // The user clicked a tab: OnChanging may refuse the change; then OnChange.
  void IntfSelectTab(int tabIndex);
  void IntfSelectPage(TTabSheet& page);
  // The accelerator of a visible tab selects its page (as a click on the tab); other
  // characters go to the controls of the active page.
  bool DialogChar(TKeyChar key) override;

  // The rectangle of a visible tab and the area pages fill.
  TRect TabRect(int tabIndex) const;
  TRect DisplayRect() const;
  // Draws the visible tabs onto the canvas (OnDrawTab when set) and returns it.
  TCanvas& PaintTabs();
  TCanvas& Canvas() { return canvas_; }

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  TDrawTabEvent OnDrawTab;

  bool WantsKey(uint16_t key, TShiftState shift) const override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  bool DialogKeyFor(uint16_t key, TShiftState shift) override;

 protected:
  virtual bool CanChange();
  virtual void Change();
  // Draws one tab: OnDrawTab when assigned, else the caption centred.
  virtual void DrawTab(int tabIndex, const TRect& rect, bool active);
  void AlignControls(TRect& rect) override;
  void Notification(TComponent* component, Operation operation) override;
  void BeforeDestruction() override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void MovePage(TTabSheet* page, int index);
  // Shows `page` and hides the old one, moving the focus off the old page first; false
  // when an exit handler kept the focus on the old page.
  bool ChangeActivePage(TTabSheet* page);
  // A user's change of page: changing event, the change, change event.
  void UserSelect(TTabSheet* page);
  void TabsChanged();

  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
  int tabHeight_ = 0;
  int tabWidth_ = 0;
  bool ownerDraw_ = false;
  TTabStyle style_ = TTabStyle::tsTabs;
  bool multiLine_ = false;
  TCustomImageList* images_ = nullptr;
  TCanvas canvas_;
};

// Design placement of a tab sheet in a page control.
void PlaceIn(TTabSheet& page, TPageControl& pageControl);

enum class TStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum class TStatusPanelStyle { psText, psOwnerDraw };

class TStatusPanel : public TCollectionItem {
  ORM_CLASS(TStatusPanel)
 public:
  explicit TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  int Width() const { return width_; }
  void SetWidth(int width);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel value);
  TStatusPanelStyle Style() const { return style_; }
  void SetStyle(TStatusPanelStyle value);

 private:
  std::string text_;
  int width_ = 50;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TStatusPanelBevel bevel_ = TStatusPanelBevel::pbLowered;
  TStatusPanelStyle style_ = TStatusPanelStyle::psText;
};

class TStatusPanels : public TCollectionOf<TStatusPanel> {
  ORM_CLASS_NO_PROPERTIES(TStatusPanels, TCollection)
 public:
  // Adds a panel with a width and a text.
  TStatusPanel* Add(int width, const std::string& text = "");
  using TCollectionOf<TStatusPanel>::Add;
};

class TStatusBar : public TWinControl {
  ORM_CLASS(TStatusBar)
 public:
  explicit TStatusBar(TComponent* owner);

  TStatusPanels& Panels() { return panels_; }
  const TStatusPanels& Panels() const { return panels_; }
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool value);
  const std::string& SimpleText() const { return simpleText_; }
  void SetSimpleText(const std::string& text);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool value) { sizeGrip_ = value; }

 private:
  TStatusPanels panels_;
  bool simplePanel_ = false;
  std::string simpleText_;
  bool sizeGrip_ = true;
};

class TToolButton;

class TToolBar : public TWinControl {
  ORM_CLASS(TToolBar)
 public:
  explicit TToolBar(TComponent* owner);
  ~TToolBar() override;

  int ButtonCount() const;
  TToolButton* Buttons(int index) const;
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int value);
  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(int value);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool value);
  int Indent() const { return indent_; }
  void SetIndent(int value);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);

  // Places the buttons left to right in their order; hidden buttons take no room.
  void ArrangeButtons();

 protected:
  void ControlInserted(TControl* control) override;
  void ControlRemoved(TControl* control) override;
  void Notification(TComponent* component, Operation operation) override;

 private:
  int buttonWidth_ = 23;
  int buttonHeight_ = 22;
  bool flat_ = false;
  bool autoSize_ = false;
  bool showCaptions_ = false;
  int indent_ = 0;
  TCustomImageList* images_ = nullptr;
  bool arranging_ = false;
};

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public TGraphicControl {
  ORM_CLASS(TToolButton)
 public:
  explicit TToolButton(TComponent* owner);

  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle value);
  bool Down() const { return down_; }
  void SetDown(bool value);
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool value) { grouped_ = value; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value) { allowAllUp_ = value; }
  bool Indeterminate() const { return indeterminate_; }
  void SetIndeterminate(bool value);
  TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
  void SetDropdownMenu(TPopupMenu* menu);
  TMenuItem* MenuItem() const { return menuItem_; }
  void SetMenuItem(TMenuItem* item);
  bool IsSeparator() const {
    return style_ == TToolButtonStyle::tbsSeparator || style_ == TToolButtonStyle::tbsDivider;
  }
  // Index among the tool bar's buttons.
  int Index() const;

  // Drops the drop-down menu below the button; true when there is one.
  bool CheckMenuDropdown();
  // The user clicked the drop-down arrow.
  void IntfDropDownClick();

 protected:
  void UserClick() override;
  void VisibleChanged() override;
  void ParentChanged() override;
  void Notification(TComponent* component, Operation operation) override;

 private:
  TToolBar* ToolBar() const;
  int imageIndex_ = -1;
  TToolButtonStyle style_ = TToolButtonStyle::tbsButton;
  bool down_ = false;
  bool grouped_ = false;
  bool allowAllUp_ = false;
  bool indeterminate_ = false;
  TPopupMenu* dropdownMenu_ = nullptr;
  TMenuItem* menuItem_ = nullptr;
};

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TListColumn : public TCollectionItem {
  ORM_CLASS(TListColumn)
 public:
  explicit TListColumn(TCollection* collection) : TCollectionItem(collection) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  int Width() const { return width_; }
  void SetWidth(int width);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

 private:
  std::string caption_;
  int width_ = 50;
  TAlignment alignment_ = TAlignment::taLeftJustify;
};

class TListColumns : public TCollectionOf<TListColumn> {
  ORM_CLASS_NO_PROPERTIES(TListColumns, TCollection)
};

class TListItems;

class TListItem : public TPersistent {
  ORM_CLASS(TListItem)
 public:
  explicit TListItem(TListItems* owner);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TStrings& SubItems() { return subItems_; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  bool Selected() const { return selected_; }
  void SetSelected(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  void* Data() const { return data_; }
  void SetData(void* data) { data_ = data; }
  int Index() const;

 private:
  void Changed();
  TListItems* owner_;
  std::string caption_;
  TStringList subItems_;
  int imageIndex_ = -1;
  bool selected_ = false;
  bool checked_ = false;
  void* data_ = nullptr;
};

class TListView;

class TListItems : public TPersistent {
  ORM_CLASS(TListItems)
 public:
  explicit TListItems(TListView* owner) : owner_(owner) {}
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
  TListItem* Add();
  TListItem* Insert(int index);
  void Delete(int index);
  void Clear();
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

 private:
  friend class TListItem;
  void Changed();
  TListView* owner_;
  std::vector<std::unique_ptr<TListItem>> items_;
  int updateCount_ = 0;
};

using TLVSelectItemEvent = core::Event<TObject*, TListItem*, bool>;

class TListView : public TWinControl {
  ORM_CLASS(TListView)
 public:
  explicit TListView(TComponent* owner);

  TListColumns& Columns() { return columns_; }
  TListItems& Items() { return items_; }
  const TListItems& Items() const { return items_; }
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle value);
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool value) { rowSelect_ = value; }
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool value) { multiSelect_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool value) { gridLines_ = value; }
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool value) { checkboxes_ = value; }
  // The first selected item, or null.
  TListItem* Selected() const;
  int ItemIndex() const;
  void SetItemIndex(int index);

  // The user clicked an item: selects it (alone), fires OnSelectItem and OnClick.
  void IntfSelectItem(int index);

  TLVSelectItemEvent OnSelectItem;

 private:
  friend class TListItem;
  friend class TListItems;
  void ItemSelectionChanged(TListItem* item);
  void ItemsChanged();
  TListColumns columns_;
  TListItems items_;
  TViewStyle viewStyle_ = TViewStyle::vsIcon;
  bool rowSelect_ = false;
  bool multiSelect_ = false;
  bool readOnly_ = false;
  bool gridLines_ = false;
  bool checkboxes_ = false;
  bool selecting_ = false;
};

}  // namespace vcl
