#pragma once
// Menus: main menus and pop-up menus made of items with caption, shortcut, check mark,
// enabled and visible state, group index and owner-draw flag. A menu answers the shortcuts
// of its items.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

class TImageList;
class TMenu;

// A shortcut: the key code with the bits scShift, scCtrl and scAlt.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(uint16_t key, TShiftState shift);
// "Ctrl+H", "F5", "Shift+Ctrl+Del"; scNone for text that is not a shortcut.
TShortCut TextToShortCut(std::string_view text);
std::string ShortCutToText(TShortCut shortcut);

class TMenuItem : public TComponent {
  ORM_CLASS(TMenuItem)
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TShortCut ShortCut() const { return shortcut_; }
  void SetShortCut(TShortCut shortcut);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool value) { radioItem_ = value; }
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool value) { autoCheck_ = value; }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint) { hint_ = hint; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  // A separator line (caption "-").
  bool IsLine() const { return caption_ == "-"; }

  TMenuItem* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  int IndexOf(const TMenuItem* item) const;
  int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  TMenuItem* Find(std::string_view caption) const;
  // The menu this item belongs to (through its parents), or null.
  TMenu* GetParentMenu() const;
  // Enabled and visible here and on every parent item.
  bool EnabledInParents() const;
  bool VisibleInParents() const;

  // Runs the item's command (auto-check items toggle first).
  virtual void Click();
  // The user chose the item: ignored when it or a parent is disabled or hidden.
  void IntfClick();

  TNotifyEvent OnClick;

 protected:
  void BeforeDestruction() override;

 private:
  friend class TMenu;
  void Changed();
  std::string caption_;
  TShortCut shortcut_ = scNone;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  int groupIndex_ = 0;
  bool radioItem_ = false;
  bool autoCheck_ = false;
  std::string hint_;
  int imageIndex_ = -1;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item of a menu
  std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
  ORM_CLASS(TMenu)
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  // The invisible root item; the menu's items are its children.
  TMenuItem* Items() const { return items_; }
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool value);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);

  // Finds the enabled, visible item with this shortcut and clicks it; true when one did.
  bool IsShortCut(uint16_t key, TShiftState shift);
  // The top-level item whose caption carries the accelerator opens: its click runs and the
  // widget set drops it down. False when no shown, enabled item carries it.
  bool OpenAccelerator(TKeyChar key);
  TMenuItem* FindItemByShortCut(TShortCut shortcut) const;

  // Tells the widget set that an item of this menu changed.
  void ItemChanged(TMenuItem& item);

 protected:
  void Notification(TComponent* component, Operation operation) override;
  void BeforeDestruction() override;

 private:
  TMenuItem* items_;
  bool ownerDraw_ = false;
  TImageList* images_ = nullptr;
};

class TMainMenu : public TMenu {
  ORM_CLASS_NO_PROPERTIES(TMainMenu, TMenu)
 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
};

class TPopupMenu : public TMenu {
  ORM_CLASS(TPopupMenu)
 public:
  explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}

  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool value) { autoPopup_ = value; }
  // The control on which the menu was last opened.
  TComponent* PopupComponent() const { return popupComponent_.Get(); }
  void SetPopupComponent(TComponent* component) { popupComponent_ = component; }
  // Shows the menu at screen coordinates (OnPopup first).
  virtual void Popup(int x, int y);
  // Whether the menu was shown (and not closed since): tests read it.
  bool PoppedUp() const { return poppedUp_; }
  void ClosePopup() { poppedUp_ = false; }

  TNotifyEvent OnPopup;

 private:
  bool autoPopup_ = true;
  bool poppedUp_ = false;
  core::Weak<TComponent> popupComponent_;
};

// Design placement: an item inside an item, or at the top of a menu.
void PlaceIn(TMenuItem& item, TMenuItem& parent);
void PlaceIn(TMenuItem& item, TMenu& menu);

}  // namespace vcl
