/*
 * Implements the shared behaviour of visual controls: the parent and child tree, bounds and
 * alignment, inherited look, focus and tab order, window handles, and user input. Setters follow
 * one pattern: leave early when nothing changes, store the value, tell the widget set, then call a
 * change hook that subclasses extend. The parent's lists and the child's parent pointer must
 * agree, so both are changed together in InsertControl and RemoveControl, which SetParent calls.
 * Changes of font, colour and hint display run down the tree to the children that still follow
 * their parent. User actions enter through the Intf methods, which check that the control can
 * react and then run the overridable handlers. Handlers may free controls, so several paths hold
 * weak references or walk copies of the lists.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/core/Strings.h"
#include "platform/vcl/Classes.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace vcl {

// The hint may hold two parts split by the first '|': "Save|Saves the file" gives "Save" here and
// "Saves the file" from GetLongHint. Without a '|' both functions return the whole text.
std::string GetShortHint(std::string_view hint) {
  size_t cut = hint.find('|');
  return std::string(cut == std::string_view::npos ? hint : hint.substr(0, cut));
}

std::string StripAccelerator(std::string_view caption) {
  std::string result;
  for (size_t i = 0; i < caption.size(); ++i) {
    // Skipping the '&' and appending the character after it handles both cases: "&File" gives
    // "File", and "A && B" gives "A & B", since the second '&' is copied as plain text. A lone '&'
    // at the end has nothing to mark and is dropped.
    if (caption[i] == '&' && i + 1 < caption.size())
      ++i;
    else if (caption[i] == '&')
      continue;
    result += caption[i];
  }
  return result;
}

// The first '&' that is not doubled decides the result, and later ones are not looked at. In "Save
// && &Exit" the pair is passed over and 'E' is compared, without regard to case.
bool IsAccel(TKeyChar key, std::string_view caption) {
  // Stopping one short of the end guarantees a character after the '&', so a trailing '&' marks no
  // accelerator.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[++i] == '&') continue;
    // Takes a whole UTF-8 character rather than one byte, so an accented letter can serve as an
    // accelerator.
    std::string accelerator = Utf8Mid(caption.substr(i), 0, 1);
    return core::SameText(accelerator, Utf8Encode(key));
  }
  return false;
}

std::string GetLongHint(std::string_view hint) {
  size_t cut = hint.find('|');
  return std::string(cut == std::string_view::npos ? hint : hint.substr(cut + 1));
}

// Climbs to the topmost control and returns it only if it is a form. A control in a tree not yet
// placed on a form therefore gives null, and a form nested in another one gives the outer form.
TCustomForm* GetParentForm(const TControl* control) {
  if (!control) return nullptr;
  const TControl* top = control;
  while (top->Parent()) top = top->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(top));
}

// --- TControl ---

ORM_PROPERTIES(TControl, TComponent) {
  p.Integer("Left", &TControl::Left, &TControl::SetLeft);
  p.Integer("Top", &TControl::Top, &TControl::SetTop);
  p.Integer("Width", &TControl::Width, &TControl::SetWidth);
  p.Integer("Height", &TControl::Height, &TControl::SetHeight);
  p.Enumeration<TAlign>("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"},
                        &TControl::Align, &TControl::SetAlign)
      .Type("TAlign");
  p.Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled);
  p.Boolean("Visible", &TControl::Visible, &TControl::SetVisible);
  p.Integer("Color", &TControl::Color, &TControl::SetColor).Type("TColor");
  p.Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
  p.Object("Font", [](TControl& c) { return &c.Font(); });
  p.Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
  p.String("Hint", &TControl::Hint, &TControl::SetHint);
  p.Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
  p.Boolean("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
  p.Integer("Cursor", &TControl::Cursor, [](TControl& c, int v) {
     c.SetCursor(static_cast<TCursor>(v));
   }).Type("TCursor");
  p.Object("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
  p.Enumeration<TDragMode>("DragMode", {"dmManual", "dmAutomatic"}, &TControl::DragMode,
                           &TControl::SetDragMode)
      .Type("TDragMode");
  p.EventProperty("OnClick", &TControl::OnClick);
  p.EventProperty("OnDblClick", &TControl::OnDblClick);
  p.EventProperty("OnResize", &TControl::OnResize);
  p.EventProperty("OnMouseDown", &TControl::OnMouseDown);
  p.EventProperty("OnMouseUp", &TControl::OnMouseUp);
  p.EventProperty("OnDragOver", &TControl::OnDragOver);
  p.EventProperty("OnDragDrop", &TControl::OnDragDrop);
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // The hook separates two sources of a font change. A change made directly on this control's font
  // ends its link to the parent's font, while one copied by ParentFontChangedFrom keeps it because
  // the flag is set at that time.
  font_.SetOwnerHook([this] {
    if (!updatingFontFromParent_) parentFont_ = false;
    FontChanged();
  });
}

TControl::~TControl() { DetachFromParent(); }

TWidgetSet& TControl::WS() const { return Application().WidgetSet(); }

bool TControl::HasWidget() const { return parent_ && parent_->HandleAllocated(); }

// Both checks come before anything is changed, so a refused parent leaves the control where it
// was. The second one prevents a cycle, which would make the loops that climb through Parent() run
// forever.
void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (auto* self = dynamic_cast<TWinControl*>(this);
      self && parent && self->ContainsControl(parent))
    throw EInvalidOperation("A control cannot be placed inside one of its own children");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
  ParentChanged();
}

void TControl::DetachFromParent() {
  if (parent_) parent_->RemoveControl(this);
}

// Negative sizes become zero before the comparison, so a repeated call with a width of -5 on a
// control already at width 0 changes nothing and stops early.
void TControl::SetBounds(int left, int top, int width, int height) {
  TRect bounds = Bounds(left, top, std::max(width, 0), std::max(height, 0));
  if (bounds == bounds_) return;
  bool sized = bounds.Width() != bounds_.Width() || bounds.Height() != bounds_.Height();
  bool moved = bounds.Left != bounds_.Left || bounds.Top != bounds_.Top;
  bounds_ = bounds;
  Tell([this](TWidgetSet& ws) { ws.SetBounds(*this); });
  BoundsChanged(sized, moved);
  // An aligned control that is moved or resized has to be fitted again with its siblings. While
  // the parent is aligning, it makes these calls itself, and asking for another pass would be
  // pointless.
  if (parent_ && align_ != TAlign::alNone && !parent_->aligning_) parent_->Realign();
}

// OnResize is held back while the control is loading, when its properties are still being set one
// by one.
void TControl::BoundsChanged(bool sized, bool) {
  if (sized && !IsLoading()) Resize();
}

// Adds the position of each control up to the top of the tree. Point (1, 2) in a button at (10,
// 20), on a panel at (5, 5), on a form at (100, 100), becomes (116, 127).
TPoint TControl::ClientToScreen(TPoint point) const {
  for (const TControl* c = this; c; c = c->parent_) {
    point.X += c->Left();
    point.Y += c->Top();
  }
  return point;
}

void TControl::SetAlign(TAlign align) {
  if (align_ == align) return;
  align_ = align;
  // The siblings need a new layout even when the new value is alNone, because the room this
  // control held is free again.
  if (parent_) parent_->Realign();
}

void TControl::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetEnabled(*this); });
  EnabledChanged();
}

void TControl::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetVisible(*this); });
  VisibleChanged();
  // Hidden controls take no room, so showing or hiding one can move its aligned siblings.
  if (parent_) parent_->Realign();
}

// True only when this control and its ancestors are visible and the topmost one is a form. A
// visible control without a form is not showing.
bool TControl::Showing() const {
  if (!visible_) return false;
  if (parent_) return parent_->Showing();
  return dynamic_cast<const TCustomForm*>(this) != nullptr;
}

bool TControl::EnabledInParents() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

void TControl::SetColor(TColor color) {
  // Cleared before the comparison: setting a colour explicitly ends the link to the parent even
  // when the colour happens to be the same.
  parentColor_ = false;
  if (color_ == color) return;
  color_ = color;
  ColorChanged();
}

void TControl::SetParentColor(bool value) {
  if (parentColor_ == value) return;
  parentColor_ = value;
  if (value && parent_) ParentColorChangedTo(parent_->Color());
}

// Called by the parent and by InheritFromParent. ColorChanged passes the new colour on in a
// windowed control, so a child with its own colour also shields the controls below it.
void TControl::ParentColorChangedTo(TColor color) {
  if (!parentColor_ || color_ == color) return;
  color_ = color;
  ColorChanged();
}

void TControl::ColorChanged() {
  Tell([this](TWidgetSet& ws) { ws.SetColor(*this); });
}

void TControl::SetParentFont(bool value) {
  if (parentFont_ == value) return;
  parentFont_ = value;
  if (value && parent_) ParentFontChangedFrom(parent_->Font());
}

void TControl::ParentFontChangedFrom(const TFont& font) {
  if (!parentFont_) return;
  // Without this flag the owner hook of the font would take the copy for a change by the program
  // and clear parentFont_, so the control would follow its parent only once.
  updatingFontFromParent_ = true;
  font_.Assign(font);
  updatingFontFromParent_ = false;
}

void TControl::FontChanged() {
  Tell([this](TWidgetSet& ws) { ws.SetFont(*this); });
}

void TControl::SetHint(const std::string& hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  Tell([this](TWidgetSet& ws) { ws.SetHint(*this); });
}

void TControl::SetShowHint(bool value) {
  // As with the colour, an explicit value ends the link to the parent even if it equals the
  // current one.
  parentShowHint_ = false;
  if (showHint_ == value) return;
  showHint_ = value;
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (TControl* child : self->ControlList()) child->ParentShowHintChangedTo(value);
}

void TControl::SetParentShowHint(bool value) {
  if (parentShowHint_ == value) return;
  parentShowHint_ = value;
  if (value && parent_) ParentShowHintChangedTo(parent_->ShowHint());
}

// Walks down the tree by itself, since hint display has no change hook. The walk stops at a
// control that has its own setting or already holds the value.
void TControl::ParentShowHintChangedTo(bool value) {
  if (!parentShowHint_ || showHint_ == value) return;
  showHint_ = value;
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (TControl* child : self->ControlList()) child->ParentShowHintChangedTo(value);
}

// Runs when a control gets a new parent, and needs parent_ to be set already. The flags are tested
// here, and each callee tests its own flag again.
void TControl::InheritFromParent() {
  if (!parent_) return;
  if (parentFont_) ParentFontChangedFrom(parent_->Font());
  if (parentColor_) ParentColorChangedTo(parent_->Color());
  if (parentShowHint_) ParentShowHintChangedTo(parent_->ShowHint());
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (popupMenu_ == menu) return;
  // The free notifications follow the pointer: the old menu's is dropped and the new one's
  // requested, so that Notification can clear popupMenu_ when the menu goes away.
  if (popupMenu_) RemoveFreeNotification(popupMenu_);
  popupMenu_ = menu;
  if (menu) FreeNotification(menu);
}

void TControl::SetText(const std::string& text) {
  if (text_ == text) return;
  text_ = text;
  Tell([this](TWidgetSet& ws) { ws.SetText(*this); });
  TextChanged();
}

void TControl::Invalidate() {
  Tell([this](TWidgetSet& ws) { ws.Invalidate(*this); });
}

void TControl::Update() {
  Tell([this](TWidgetSet& ws) { ws.Update(*this); });
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// The end of controls_ is the front and its beginning the back. The tab order is kept in a
// separate list and does not change, but controls with the same alignment are laid out in the
// order of controls_, so a later Realign can place them differently.
void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  Tell([this](TWidgetSet& ws) { ws.SetZOrder(*this); });
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.insert(list.begin(), this);
  Tell([this](TWidgetSet& ws) { ws.SetZOrder(*this); });
}

void TControl::Click() { FireEvent(*this, "OnClick", OnClick, this); }
void TControl::DblClick() { FireEvent(*this, "OnDblClick", OnDblClick, this); }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  FireEvent(*this, "OnMouseDown", OnMouseDown, this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  FireEvent(*this, "OnMouseUp", OnMouseUp, this, button, shift, x, y);
}

// Without a handler the drop is refused. With one, accept starts as true, so a handler that only
// looks at the position accepts, and one that wants to refuse must set it to false.
void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  accept = false;
  if (!OnDragOver) return;
  accept = true;
  FireEvent(*this, "OnDragOver", OnDragOver, this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
  FireEvent(*this, "OnDragDrop", OnDragDrop, this, source, x, y);
}

void TControl::Resize() { FireEvent(*this, "OnResize", OnResize, this); }

void TControl::EnabledChanged() {}

void TControl::VisibleChanged() {}

// A click by the user: a control that takes the focus gets it first, so the control that
// had it sees its exit before the click runs.
void TControl::IntfClick() {
  if (!Showing() || !EnabledInParents()) return;
  // Moving the focus can run the exit handler of another control, which may free this one. The
  // weak reference tells whether it is still there before UserClick runs.
  core::Weak<TControl> self(this);
  RunHandled(this, [&] {
    auto* windowed = dynamic_cast<TWinControl*>(this);
    if (windowed && windowed->TakesFocusOnClick() && windowed->CanFocus() && !windowed->Focused()) {
      FocusByMouse(*windowed);
      if (!self) return;
    }
    UserClick();
  });
}

// Marks the control for the duration of SetFocus, so code run by the focus change can tell a mouse
// click from other causes. The mark is removed on the normal path and on an exception, but only
// while the control still exists.
void TControl::FocusByMouse(TWinControl& control) {
  core::Weak<TWinControl> guard(&control);
  control.focusingByMouse_ = true;
  try {
    control.SetFocus();
  } catch (...) {
    if (guard) control.focusingByMouse_ = false;
    throw;
  }
  if (guard) control.focusingByMouse_ = false;
}

void TControl::IntfDblClick() {
  if (!Showing() || !EnabledInParents()) return;
  RunHandled(this, [&] { DblClick(); });
}

void TControl::IntfMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!Showing() || !EnabledInParents()) return;
  core::Weak<TControl> self(this);
  RunHandled(this, [&] {
    auto* windowed = dynamic_cast<TWinControl*>(this);
    // Only the left button moves the focus; the other buttons still reach MouseDown.
    if (button == TMouseButton::mbLeft && windowed && windowed->TakesFocusOnClick() &&
        windowed->CanFocus() && !windowed->Focused()) {
      FocusByMouse(*windowed);
      if (!self) return;
    }
    MouseDown(button, shift, x, y);
  });
}

void TControl::IntfMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (!Showing() || !EnabledInParents()) return;
  RunHandled(this, [&] { MouseUp(button, shift, x, y); });
}

// A drop is one DragOver followed, if accepted, by DragDrop. The DragOver handler may free the
// control, which is why self is checked in between. The result is the answer DragOver gave.
bool TControl::IntfDragDrop(TControl& source, int x, int y) {
  if (!Showing() || !EnabledInParents()) return false;
  bool accepted = false;
  core::Weak<TControl> self(this);
  RunHandled(this, [&] {
    DragOver(&source, x, y, TDragState::dsDragMove, accepted);
    if (accepted && self) DragDrop(&source, x, y);
  });
  return accepted;
}

// Climbs from the clicked control to the nearest menu with AutoPopup set, passing over menus
// without it. The menu learns the clicked control as its popup component, even if it belongs to an
// ancestor, and the point is converted from the clicked control too. Unlike the other mouse
// entries, this one does not ask whether the control is enabled.
void TControl::IntfContextPopup(int x, int y) {
  if (!Showing()) return;
  for (TControl* c = this; c; c = c->parent_) {
    TPopupMenu* menu = c->popupMenu_;
    if (!menu || !menu->AutoPopup()) continue;
    RunHandled(this, [&] {
      menu->SetPopupComponent(this);
      TPoint at = ClientToScreen({x, y});
      menu->Popup(at.X, at.Y);
    });
    return;
  }
}

void TControl::Notification(TComponent* component, Operation operation) {
  TComponent::Notification(component, operation);
  // Clears the pointer when the menu is removed, so IntfContextPopup never follows it to a freed
  // menu.
  if (operation == Operation::Remove && component == popupMenu_) popupMenu_ = nullptr;
}

void TControl::BeforeDestruction() {
  // Detaching while the derived parts still exist lets RemoveControl recognise a windowed control
  // and clear its focus, handle and tab entry.
  DetachFromParent();
  TComponent::BeforeDestruction();
}

// --- TGraphicControl ---

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

// Starts from an empty list of operations, so the canvas holds just this painting. The reference
// is to the control's own canvas, and the next call replaces its contents.
TCanvas& TGraphicControl::PaintNow() {
  canvas_.ClearOperations();
  canvas_.Font().Assign(Font());
  canvas_.Brush().SetColor(Color());
  Paint();
  return canvas_;
}

// --- TWinControl ---

ORM_PROPERTIES(TWinControl, TControl) {
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
  p.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
  p.EventProperty("OnEnter", &TWinControl::OnEnter);
  p.EventProperty("OnExit", &TWinControl::OnExit);
  p.EventProperty("OnKeyDown", &TWinControl::OnKeyDown);
  p.EventProperty("OnKeyUp", &TWinControl::OnKeyUp);
  p.EventProperty("OnKeyPress", &TWinControl::OnKeyPress);
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Reached without Free: the children still go, and the window handle with them.
  FreeChildControls();
  if (handle_) {
    Application().UnregisterHandle(handle_);
    handle_ = 0;
  }
}

// The order matters: the focus is moved away while the control can still reach its form, then the
// handle goes, then the children, and last the link to the parent. A top-level form skips the
// first step, as it is its own form.
void TWinControl::BeforeDestruction() {
  if (TCustomForm* form = GetParentForm(this); form && form != this)
    form->DefocusControl(this, true);
  DestroyHandle();
  FreeChildControls();
  TControl::BeforeDestruction();
}

void TWinControl::FreeChildControls() {
  // Takes the last child anew each time instead of iterating, because freeing a child changes
  // controls_ and may take others with it. The loop ends only because a child being freed detaches
  // itself.
  while (!controls_.empty()) {
    TControl* child = controls_.back();
    child->Free();  // removes itself from controls_
  }
}

bool TWinControl::DialogChar(TKeyChar key) {
  // Weak references to a copy of the list: a child that handles the key may free or move its
  // siblings. The first child that accepts the key ends the search.
  std::vector<core::Weak<TControl>> children(controls_.begin(), controls_.end());
  for (const auto& child : children)
    if (TControl* c = child.Get(); c && c->Showing() && c->Enabled() && c->DialogChar(key))
      return true;
  return false;
}

// Counts the control itself as contained, and answers false for null.
bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::FindChildControl(std::string_view name) const {
  for (TControl* c : controls_)
    if (core::SameText(c->Name(), name)) return c;
  return nullptr;
}

// The parent pointer is set before InheritFromParent, which reads it. New windowed controls go to
// the end of the tab order; graphic controls never enter it.
void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  control->parent_ = this;
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) tabList_.push_back(windowed);
  control->InheritFromParent();
  ControlInserted(control);
  // Handles are created only if this control has one already. Otherwise the child waits until
  // CreateHandles runs for the parent or its own Handle is asked for.
  if (HandleAllocated()) {
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
      windowed->CreateHandles();
    else
      WS().SetParent(*control);
  }
  if (control->Align() != TAlign::alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (windowed) {
    // Focus and handle are given up while the child is still linked to this parent, since the form
    // is reached through the parent chain.
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(windowed, true);
    windowed->DestroyHandle();
  }
  controls_.erase(std::find(controls_.begin(), controls_.end(), control));
  if (windowed)
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), windowed), tabList_.end());
  control->parent_ = nullptr;
  // parent_ is null by now, so the widget set sees a graphic control without a parent. A windowed
  // control needs no such call because its handle has just been destroyed.
  if (!windowed && HandleAllocated()) WS().SetParent(*control);
  ControlRemoved(control);
  // A parent that is being destroyed skips the layout, as its remaining children are about to go
  // as well.
  if (control->Align() != TAlign::alNone && !IsDestroying()) Realign();
}

int TWinControl::TabOrder() const {
  TWinControl* parent = Parent();
  if (!parent) return -1;
  const auto& list = parent->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  // While loading, siblings may not exist yet and the place may be out of reach. The wish is kept
  // for FixupTabList, which applies it once the list is complete.
  if (IsLoading()) designTabOrder_ = order;
  TWinControl* parent = Parent();
  if (!parent) return;
  auto& list = parent->tabList_;
  int count = static_cast<int>(list.size());
  int current = TabOrder();
  if (current < 0) return;
  order = std::clamp(order, 0, count - 1);
  if (order == current) return;
  // The target index counts after the removal: in A, B, C, giving A the order 2 leaves B, C and
  // then puts A at the end. Orders outside the list have been clamped to its ends.
  list.erase(list.begin() + current);
  list.insert(list.begin() + order, this);
}

std::vector<TWinControl*> TWinControl::TabList() const { return tabList_; }

// Each child asks for a place: the tab order its design gave, or where it stands; a later
// claim on a place wins. The claimed places are then filled in order.
void TWinControl::FixupTabList() {
  int count = static_cast<int>(tabList_.size());
  // With A, B, C wanting 2, nothing and 0, the places become C, B, A. The second loop then moves
  // each child to its place in tabList_.
  std::vector<TWinControl*> places(tabList_.size(), nullptr);
  for (int i = 0; i < count; ++i) {
    TWinControl* child = tabList_[static_cast<size_t>(i)];
    int wanted = child->designTabOrder_ >= 0 ? child->designTabOrder_ : i;
    // A wish beyond the end claims no place. Such a child, like one whose place was claimed by a
    // later sibling, stays in tabList_ and ends up wherever the moves leave it.
    if (wanted < count) places[static_cast<size_t>(wanted)] = child;
    // The wish is used once; -1 means none, so a later call goes by the current positions.
    child->designTabOrder_ = -1;
  }
  for (int i = 0; i < count; ++i)
    if (TWinControl* child = places[static_cast<size_t>(i)]) {
      auto& list = tabList_;
      list.erase(std::find(list.begin(), list.end(), child));
      list.insert(list.begin() + i, child);
    }
}

// Appends each child before its own children, which gives the depth-first order that Tab follows
// across nested containers.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* child : tabList_) {
    list.push_back(child);
    child->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int count = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  // When current is null or not in the list, the start is chosen so that the first step lands on
  // an end: with four controls, going forward starts at 3 and steps to 0, and going back starts at
  // 0 and steps to 3.
  int start = it == list.end() ? (goForward ? count - 1 : 0) : static_cast<int>(it - list.begin());
  int i = start;
  for (int step = 0; step < count; ++step) {
    // Adding count before subtracting keeps the index from becoming negative when going back from
    // 0.
    i = goForward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* candidate = list[static_cast<size_t>(i)];
    // Back at the start after a full round: nothing else qualified, and current itself is never
    // returned.
    if (candidate == current) break;
    if ((!checkTabStop || candidate->TabStop()) && (!checkParent || candidate->Parent() == this) &&
        candidate->CanFocus())
      return candidate;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // The last argument is the reverse of checkTabStop: a search by tab stops covers all nested
  // levels, while one that ignores them stays among the direct children.
  TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
  if (next) next->SetFocus();
}

void TWinControl::SelectFirst() {
  TCustomForm* form = GetParentForm(this);
  TWinControl* first = FindNextControl(nullptr, true, true, false);
  // Falls back to any control that can take the focus when none is a tab stop.
  if (!first) first = FindNextControl(nullptr, true, false, false);
  if (form && first) form->SetActiveControl(first);
}

// Checks this control and its ancestors below the form. The form's own visibility and enabled
// state are not tested, so for a top-level form the loop does not run and the answer is true.
bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  for (const TControl* c = this; c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

// The form must be active too; a control that merely holds the focus within an inactive form does
// not count as focused.
bool TWinControl::Focused() const {
  TCustomForm* form = GetParentForm(this);
  return form && form->Active() && form->FocusedControl() == this;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  form->FocusControl(this);
}

// Creates the window on first use. The parent's handle is made first, so handles come into being
// from the top down, and registration lets the application find the control by its handle.
THandle TWinControl::Handle() {
  if (!handle_) {
    if (Parent()) Parent()->HandleNeeded();
    handle_ = WS().CreateHandle(*this);
    Application().RegisterHandle(handle_, this);
  }
  return handle_;
}

void TWinControl::CreateHandles() {
  HandleNeeded();
  // Iterates over a copy, since creating a handle may run code that changes controls_. Graphic
  // children have no handle and are only attached to the parent in the widget set.
  for (TControl* child : std::vector<TControl*>(controls_)) {
    if (auto* windowed = dynamic_cast<TWinControl*>(child))
      windowed->CreateHandles();
    else
      WS().SetParent(*child);
  }
}

// Children lose their handles before their parent does. The control objects stay, and since
// handle_ is zero again, Handle can create a new window later.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  for (TControl* child : controls_)
    if (auto* windowed = dynamic_cast<TWinControl*>(child)) windowed->DestroyHandle();
  WS().DestroyHandle(*this);
  Application().UnregisterHandle(handle_);
  handle_ = 0;
}

// Calls WndProc directly and returns when it is done. A message no override handles leaves Result
// at its initial value, because the base WndProc does nothing.
int64_t TWinControl::Perform(uint32_t msg, int64_t wparam, int64_t lparam, TComponent* object) {
  TMessage message;
  message.Msg = msg;
  message.WParam = wparam;
  message.LParam = lparam;
  message.Object = object;
  WndProc(message);
  return message.Result;
}

void TWinControl::WndProc(TMessage&) {}

void TWinControl::Realign() {
  // Returns while alignment is disabled or a pass is running; the second test keeps handlers that
  // run during the layout from starting it again.
  if (alignDisabled_ > 0 || aligning_) return;
  TRect rect = AlignRect();
  aligning_ = true;
  try {
    AlignControls(rect);
  } catch (...) {
    // The flag must be cleared before the exception goes on, or the control would never align its
    // children again.
    aligning_ = false;
    throw;
  }
  aligning_ = false;
}

void TWinControl::EnableAlign() {
  // Calls nest, and only the one that brings the count back to zero realigns. A surplus call
  // leaves the count at zero.
  if (alignDisabled_ > 0 && --alignDisabled_ == 0) Realign();
}

// Top-aligned controls stack from the top, bottom-aligned from the bottom, then left and
// right; a client-aligned control takes what is left. Hidden controls take no room.
void TWinControl::AlignControls(TRect& rect) {
  // In an area of 200 by 100, a top control 20 high gets (0, 0) with 200 by 20, a left one 50 wide
  // gets (0, 20) with 50 by 80, and a client one the remaining 150 by 80 at (50, 20).
  for (TAlign kind :
       {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    // A copy, because SetBounds can fire OnResize handlers that change controls_. Controls of one
    // kind are placed in list order, the first one outermost.
    for (TControl* c : std::vector<TControl*>(controls_)) {
      if (c->Align() != kind || !c->Visible()) continue;
      switch (kind) {
        case TAlign::alTop:
          c->SetBounds(rect.Left, rect.Top, rect.Width(), c->Height());
          // Reads the height after SetBounds, so a size adjusted by the control itself is the one
          // that counts.
          rect.Top += c->Height();
          break;
        case TAlign::alBottom:
          c->SetBounds(rect.Left, rect.Bottom - c->Height(), rect.Width(), c->Height());
          rect.Bottom -= c->Height();
          break;
        case TAlign::alLeft:
          c->SetBounds(rect.Left, rect.Top, c->Width(), rect.Height());
          rect.Left += c->Width();
          break;
        case TAlign::alRight:
          c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), rect.Height());
          rect.Right -= c->Width();
          break;
        default:
          // The edges may have used up more than there was: two top controls of 60 in a height of
          // 100 leave -20, which becomes 0. The area is not reduced here, so several client
          // controls get the same rectangle.
          c->SetBounds(rect.Left, rect.Top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
          break;
      }
    }
  }
}

void TWinControl::BoundsChanged(bool sized, bool moved) {
  // Children are aligned before the base class fires OnResize, so its handler sees them in their
  // new places.
  if (sized) Realign();
  TControl::BoundsChanged(sized, moved);
}

void TWinControl::VisibleChanged() {
  // The focus may sit on this control when it disappears, so the form is asked to move it. A
  // top-level form is left out, as it has no outer form to ask.
  if (!Visible())
    if (TCustomForm* form = GetParentForm(this); form && form != this)
      form->DefocusControl(this, false);
}

void TWinControl::EnabledChanged() {
  if (!Enabled())
    if (TCustomForm* form = GetParentForm(this); form && form != this)
      form->DefocusControl(this, false);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // Each child decides by its own parentFont_ flag; a windowed child that takes the font repeats
  // this for its children.
  for (TControl* child : controls_) child->ParentFontChangedFrom(Font());
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl* child : controls_) child->ParentColorChangedTo(Color());
}

bool TWinControl::WantsKey(uint16_t, TShiftState) const { return false; }

void TWinControl::DoEnter() { FireEvent(*this, "OnEnter", OnEnter, this); }
void TWinControl::DoExit() { FireEvent(*this, "OnExit", OnExit, this); }

// True means the key still needs handling. A handler consumes it by setting it to 0, and the
// answer is also false if the handler freed the control, so callers must not touch the control
// after false.
bool TWinControl::KeyDownEvent(uint16_t& key, TShiftState shift) {
  if (!OnKeyDown) return key != 0;
  core::Weak<TWinControl> self(this);
  TraceEvent(*this, "OnKeyDown", std::to_string(key));
  OnKeyDown(this, key, shift);
  return self && key != 0;
}

// Follows the same contract as KeyDownEvent; a handler may also replace the character, and the
// caller sees the new one through the reference.
bool TWinControl::KeyPressEvent(TKeyChar& key) {
  if (!OnKeyPress) return key != 0;
  core::Weak<TWinControl> self(this);
  TraceEvent(*this, "OnKeyPress", std::to_string(static_cast<uint32_t>(key)));
  OnKeyPress(this, key);
  return self && key != 0;
}

void TWinControl::KeyDown(uint16_t& key, TShiftState shift) { KeyDownEvent(key, shift); }

void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
  if (!OnKeyUp) return;
  TraceEvent(*this, "OnKeyUp", std::to_string(key));
  OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(TKeyChar& key) { KeyPressEvent(key); }

// --- TCustomControl ---

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

// Same steps as in TGraphicControl, repeated because this class descends from TWinControl and has
// its own canvas.
TCanvas& TCustomControl::PaintNow() {
  canvas_.ClearOperations();
  canvas_.Font().Assign(Font());
  canvas_.Brush().SetColor(Color());
  Paint();
  return canvas_;
}

}  // namespace vcl
