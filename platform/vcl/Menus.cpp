/*
 * Builds menus as trees of items, converts shortcuts between key codes and text, and turns key
 * presses and user choices into item clicks. Each menu has a hidden root item, the only one that
 * points to its menu; other items reach the menu by climbing their parents. Property and list
 * changes go through Changed to ItemChanged, which passes the item to the widget set. An item
 * frees its children and a menu frees its root, so taking down a menu takes its whole tree along.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>

#include "platform/core/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"

namespace vcl {

namespace {

struct KeyName {
  uint16_t key;
  const char* name;
};

// Serves both directions, so a name written by KeyText is also understood by KeyFromText.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_ESCAPE, "Esc"}, {VK_RETURN, "Enter"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},  {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},      {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// An empty result means the key has no name here, and ShortCutToText then returns empty text even
// if modifiers are set.
std::string KeyText(uint16_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
  if (key >= VK_F1 && key <= VK_F1 + 11) {
    std::string name = "F";
    name += std::to_string(key - VK_F1 + 1);
    return name;
  }
  for (const KeyName& k : kKeyNames)
    if (k.key == key) return k.name;
  return "";
}

// Returns 0 for text that names no key. A single character is tried first, so "F" is the letter
// while "F5" becomes VK_F1 + 4. "F13" is out of range, matches no table name either and gives 0.
uint16_t KeyFromText(std::string_view text) {
  if (text.size() == 1) {
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return uint16_t(c);
  }
  if (text.size() >= 2 && (text[0] == 'F' || text[0] == 'f')) {
    int n = 0;
    if (core::TryStrToInt(text.substr(1), n) && n >= 1 && n <= 12)
      return static_cast<uint16_t>(VK_F1 + n - 1);
  }
  for (const KeyName& k : kKeyNames)
    if (core::SameText(k.name, text)) return k.key;
  return 0;
}

}  // namespace

TShortCut ShortCut(uint16_t key, TShiftState shift) {
  // The top three bits carry Shift, Ctrl and Alt, so a key code that uses any of them cannot be
  // stored and gives scNone. Ctrl with S (0x53) gives 0x4053.
  if (key & 0xE000) return scNone;
  TShortCut result = key;
  if (shift & ssShift) result |= scShift;
  if (shift & ssCtrl) result |= scCtrl;
  if (shift & ssAlt) result |= scAlt;
  return result;
}

TShortCut TextToShortCut(std::string_view text) {
  TShortCut modifiers = 0;
  // Strips modifier prefixes until none is left, so they may come in any order and a repeated one
  // changes nothing.
  for (;;) {
    if (core::StartsText("Shift+", text)) {
      modifiers |= scShift;
      text.remove_prefix(6);
    } else if (core::StartsText("Ctrl+", text)) {
      modifiers |= scCtrl;
      text.remove_prefix(5);
    } else if (core::StartsText("Alt+", text)) {
      modifiers |= scAlt;
      text.remove_prefix(4);
    } else {
      break;
    }
  }
  uint16_t key = KeyFromText(text);
  // Modifiers without a known key, as in "Ctrl+", give scNone and not a bare modifier value.
  return key ? TShortCut(key | modifiers) : scNone;
}

std::string ShortCutToText(TShortCut shortcut) {
  // The mask 0x1FFF removes the three modifier bits. Modifiers are written in a fixed order, so
  // "Ctrl+Shift+Del" read in and written out again becomes "Shift+Ctrl+Del".
  std::string key = KeyText(shortcut & 0x1FFF);
  if (key.empty()) return "";
  std::string result;
  if (shortcut & scShift) result += "Shift+";
  if (shortcut & scCtrl) result += "Ctrl+";
  if (shortcut & scAlt) result += "Alt+";
  return result + key;
}

// --- TMenuItem ---

ORM_PROPERTIES(TMenuItem, TComponent) {
  p.String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption).Type("TCaption");
  p.Integer("ShortCut", &TMenuItem::ShortCut, [](TMenuItem& m, int v) {
     m.SetShortCut(static_cast<TShortCut>(v));
   }).Type("TShortCut");
  p.Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
  p.Boolean("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
  p.Boolean("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
  p.Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex);
  p.Boolean("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem);
  p.Boolean("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck);
  p.String("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
  p.Integer("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
  p.EventProperty("OnClick", &TMenuItem::OnClick);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  while (!items_.empty()) items_.back()->Free();
  if (parent_) parent_->Remove(this);
}

// The loop ends because each child, while being destroyed, removes itself from this item's list
// through its parent pointer. The destructor repeats these steps and finds nothing left to do once
// they have run here.
void TMenuItem::BeforeDestruction() {
  while (!items_.empty()) items_.back()->Free();
  if (parent_) parent_->Remove(this);
  TComponent::BeforeDestruction();
}

// An item that is not attached to a menu has no one to tell, so its changes are only stored.
void TMenuItem::Changed() {
  if (TMenu* menu = GetParentMenu()) menu->ItemChanged(*this);
}

void TMenuItem::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut shortcut) {
  if (shortcut_ == shortcut) return;
  shortcut_ = shortcut;
  Changed();
}

// Radio siblings are unchecked through this same method, which reports each change to the widget
// set. The nested calls pass false and skip the sibling loop, so the recursion stops after one
// level. Only items under the same parent with the same group index are affected.
void TMenuItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // A checked radio item unchecks the other radio items of its group.
  if (value && radioItem_ && parent_)
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_)
        sibling->SetChecked(false);
  Changed();
}

void TMenuItem::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Changed();
}

void TMenuItem::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  Changed();
}

void TMenuItem::SetGroupIndex(int value) {
  if (groupIndex_ == value) return;
  groupIndex_ = value;
  Changed();
}

void TMenuItem::SetImageIndex(int index) {
  if (imageIndex_ == index) return;
  imageIndex_ = index;
  Changed();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  // The item leaves its old parent before the index is clamped, because that parent may be this
  // item and its list then gets shorter. With children A, B and C, Insert(3, A) leaves two, so the
  // index becomes 2 and A ends up last.
  if (item->parent_) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed();
}

// Only detaches the item; it is not freed. An item that is not a child here is left alone, and
// nothing is reported while this item is being destroyed.
void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
  if (IsAlive()) Changed();
}

// Searches direct children only and returns the first match. Accelerator marks are removed from
// both captions, so either may carry one.
TMenuItem* TMenuItem::Find(std::string_view caption) const {
  for (TMenuItem* item : items_)
    if (core::SameText(StripAccelerator(item->caption_), StripAccelerator(caption))) return item;
  return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return item->menu_;
}

bool TMenuItem::EnabledInParents() const {
  for (const TMenuItem* item = this; item; item = item->parent_)
    if (!item->enabled_) return false;
  return true;
}

bool TMenuItem::VisibleInParents() const {
  for (const TMenuItem* item = this; item; item = item->parent_)
    if (!item->visible_) return false;
  return true;
}

void TMenuItem::Click() {
  // The toggle comes before the event, so the OnClick handler already sees the new check state.
  if (autoCheck_) SetChecked(!checked_);
  FireEvent(*this, "OnClick", OnClick, this);
}

void TMenuItem::IntfClick() {
  if (!EnabledInParents() || !VisibleInParents() || IsLine()) return;
  // A pop-up menu is marked closed before the command runs, so a handler that reads PoppedUp gets
  // false.
  if (TMenu* menu = GetParentMenu())
    if (auto* popup = dynamic_cast<TPopupMenu*>(menu)) popup->ClosePopup();
  RunHandled(this, [&] { Click(); });
}

// --- TMenu ---

ORM_PROPERTIES(TMenu, TComponent) {
  p.Object("Items", [](TMenu& m) -> core::TPersistent* { return m.Items(); });
  p.Boolean("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw);
  p.Object("Images", &TMenu::Images, &TMenu::SetImages);
}

// The root item has no owner, so the menu itself must free it. Its menu pointer is what lets
// GetParentMenu find this menu from any item below.
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {
  items_->menu_ = this;
}

TMenu::~TMenu() {
  if (items_) items_->Free();
}

void TMenu::BeforeDestruction() {
  // Both links are cut before the root is freed, so items that detach during the teardown find no
  // menu to report to. The null items_ also keeps the destructor from freeing the root a second
  // time.
  TMenuItem* root = items_;
  items_ = nullptr;
  root->menu_ = nullptr;
  root->Free();
  TComponent::BeforeDestruction();
}

void TMenu::SetOwnerDraw(bool value) {
  if (ownerDraw_ == value) return;
  ownerDraw_ = value;
  ItemChanged(*items_);
}

// The image list is not owned. The free notification lets Notification clear the pointer when the
// list is destroyed, and the old list's registration is withdrawn first.
void TMenu::SetImages(TImageList* images) {
  if (images_ == images) return;
  if (images_) RemoveFreeNotification(images_);
  images_ = images;
  if (images) FreeNotification(images);
}

void TMenu::Notification(TComponent* component, Operation operation) {
  TComponent::Notification(component, operation);
  if (operation == Operation::Remove && component == images_) images_ = nullptr;
}

TMenuItem* TMenu::FindItemByShortCut(TShortCut shortcut) const {
  if (shortcut == scNone || !items_) return nullptr;
  std::vector<TMenuItem*> pending{items_};
  while (!pending.empty()) {
    TMenuItem* item = pending.back();
    pending.pop_back();
    // Children are pushed in reverse so that the first one is popped next. The search therefore
    // follows the menu from top to bottom, each item before its submenu, and the first match wins.
    for (int i = item->Count() - 1; i >= 0; --i) pending.push_back(item->Items(i));
    if (item != items_ && item->ShortCut() == shortcut) return item;
  }
  return nullptr;
}

bool TMenu::OpenAccelerator(TKeyChar key) {
  for (int i = 0; i < Items()->Count(); ++i) {
    TMenuItem* item = Items()->Items(i);
    if (!item->Visible() || !item->Enabled() || !IsAccel(key, item->Caption())) continue;
    // The click may run a handler that frees the item, so the weak reference is tested before the
    // item is opened. It is tested ahead of IsAlive because freeing the menu frees its items too.
    // The key counts as handled either way.
    core::Weak<TMenuItem> guard(item);
    item->IntfClick();
    if (guard && IsAlive()) Application().WidgetSet().OpenMenu(*item);
    return true;
  }
  return false;
}

bool TMenu::IsShortCut(uint16_t key, TShiftState shift) {
  TMenuItem* item = FindItemByShortCut(ShortCut(key, KeyModifiers(shift)));
  if (!item || !item->EnabledInParents() || !item->VisibleInParents()) return false;
  TraceEvent(*item, "ShortCut", ShortCutToText(item->ShortCut()));
  item->Click();
  return true;
}

void TMenu::ItemChanged(TMenuItem& item) {
  if (IsAlive()) Application().WidgetSet().SetMenuItem(item);
}

ORM_PROPERTIES(TPopupMenu, TMenu) {
  p.Boolean("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup);
  p.EventProperty("OnPopup", &TPopupMenu::OnPopup);
}

void TPopupMenu::Popup(int x, int y) {
  // OnPopup runs before the menu is shown, so a handler can still adjust the items. The flag is
  // set before the widget set call, so a ClosePopup during that call is not overwritten.
  FireEvent(*this, "OnPopup", OnPopup, this);
  poppedUp_ = true;
  Application().WidgetSet().Popup(*this, x, y);
}

void PlaceIn(TMenuItem& item, TMenuItem& parent) { parent.Add(&item); }
// Items at the top of a menu are children of its hidden root.
void PlaceIn(TMenuItem& item, TMenu& menu) { menu.Items()->Add(&item); }

}  // namespace vcl
