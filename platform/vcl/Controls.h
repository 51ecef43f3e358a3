#pragma once
// Controls: TControl (bounds, alignment, visibility, enabled state, colour, font, hint,
// caption or text, pop-up menu, mouse and drag events) and TWinControl (child controls, tab
// order, focus, keys, window messages, a lazily created native handle).
//
// Owner and parent are different relations: the owner frees what it owns; the parent frees
// the child controls placed on it. Either side is told when the other goes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WidgetSet.h"

namespace vcl {

using core::TComponent;
using core::TNotifyEvent;
using core::TObject;

class TWinControl;
class TCustomForm;
class TPopupMenu;

// Virtual key codes.
constexpr uint16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17,
                   VK_MENU = 18, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
                   VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
                   VK_INSERT = 45, VK_DELETE = 46, VK_F1 = 112, VK_F2 = 113, VK_F3 = 114,
                   VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_F7 = 118, VK_F8 = 119, VK_F9 = 120,
                   VK_F10 = 121, VK_F11 = 122, VK_F12 = 123;

// Shift state: a set of these bits.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;
// Only the keyboard modifiers of a shift state.
constexpr TShiftState KeyModifiers(TShiftState shift) { return shift & (ssShift | ssAlt | ssCtrl); }

// A typed character (a Unicode code point); 0 means the key was swallowed.
using TKeyChar = char32_t;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum class TDragMode { dmManual, dmAutomatic };
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

using TKeyEvent = core::Event<TObject*, uint16_t&, TShiftState>;
using TKeyPressEvent = core::Event<TObject*, TKeyChar&>;
using TMouseEvent = core::Event<TObject*, TMouseButton, TShiftState, int, int>;
using TDragOverEvent = core::Event<TObject*, TObject*, int, int, TDragState, bool&>;
using TDragDropEvent = core::Event<TObject*, TObject*, int, int>;

// The part of a hint before "|" (shown in the tip) and the part after it (the long text).
std::string GetShortHint(std::string_view hint);
std::string GetLongHint(std::string_view hint);

// The window that a control sits on (the control itself for a window), or null.
TCustomForm* GetParentForm(const TControl* control);

// Runs one delivery of user input (a click, a key, a message); what a handler raises goes
// to the application's exception handling instead of the caller.
void HandleInputException(TObject* sender);
template <class Action>
void RunHandled(TObject* sender, Action action) {
  try {
    action();
  } catch (...) {
    HandleInputException(sender);
  }
}

// A caption without its accelerator marks ("&Save" shows "Save"; "&&" is one "&").
std::string StripAccelerator(std::string_view caption);
// Whether the caption carries `key` as its accelerator ("&Close" carries c and C).
bool IsAccel(TKeyChar key, std::string_view caption);

// Records an event in the application's event trace (when a tracer is installed).
void TraceEvent(const TComponent& sender, std::string_view event, std::string_view detail = {});

// Fires an event and records it in the trace.
template <class Ev, class... Args>
void FireEvent(const TComponent& sender, std::string_view name, const Ev& event, Args&&... args) {
  TraceEvent(sender, name);
  event(std::forward<Args>(args)...);
}

class TControl : public TComponent {
  ORM_CLASS(TControl)
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
  void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
  void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
  void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return bounds_; }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // The area inside the control's frame, in its own coordinates.
  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }
  virtual void SetClientWidth(int value) { SetWidth(value); }
  virtual void SetClientHeight(int value) { SetHeight(value); }
  TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
  TPoint ClientToScreen(TPoint point) const;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and on every parent, up to a window that is shown.
  bool Showing() const;
  // Enabled here and on every parent.
  bool EnabledInParents() const;

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool value);

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor) { cursor_ = cursor; }

  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);

  // One text per control: captions of labels, buttons and windows, the text of edits.
  const std::string& Caption() const { return text_; }
  void SetCaption(const std::string& caption) { SetText(caption); }
  virtual std::string Text() const { return text_; }
  virtual void SetText(const std::string& text);

  TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TDragMode mode) { dragMode_ = mode; }

  // Whether this control sits on the widget set's native windows (the widget set is told).
  virtual bool HasWidget() const;
  void Invalidate();
  // Paints what is invalid of the control's window now, before returning (a progress window
  // shows each step while the work goes on without processing messages).
  void Update();
  // Invalidate, then Update.
  void Repaint();
  void BringToFront();
  void SendToBack();

  // Input from the widget set or the test driver. Each delivery catches what a handler
  // raises and hands it to the application's exception handling.
  void IntfClick();
  void IntfDblClick();
  void IntfMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void IntfMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // A drag from `source` dropped at (x, y) of this control; false when refused.
  bool IntfDragDrop(TControl& source, int x, int y);
  // The context menu request (right click): shows the nearest pop-up menu.
  void IntfContextPopup(int x, int y);

  // Events.
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;

  // Runs the click of the control as if the user clicked it (buttons set modal results).
  virtual void Click();
  // Buttons: Enter clicks a focused button instead of the window's default button.
  virtual bool IsButtonControl() const { return false; }
  // Whether this control answers a dialog key (Enter for a default button, Esc for a
  // cancel button) while `focused` has the focus.
  virtual bool IsDialogKeyTarget(uint16_t, const TWinControl*) const { return false; }
  // A dialog character (Alt+letter): the control whose caption carries the letter as its
  // accelerator acts on it (buttons click, labels focus their focus control, check boxes
  // take the focus and toggle) and returns true.
  virtual bool DialogChar(TKeyChar) { return false; }

 protected:
  // What a click of the user does: most controls click; check boxes toggle.
  virtual void UserClick() { Click(); }
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  virtual void DragDrop(TObject* source, int x, int y);
  // Fires OnResize.
  virtual void Resize();
  // After the bounds changed: a size change resizes (outside loading).
  virtual void BoundsChanged(bool sized, bool moved);
  // Hooks after a change of text, enabled state, visibility or font.
  virtual void TextChanged() {}
  virtual void EnabledChanged();
  virtual void VisibleChanged();
  virtual void FontChanged();
  virtual void ColorChanged();
  // Called when the control gets a new parent (after the change).
  virtual void ParentChanged() {}
  // Gives a windowed control the focus for a mouse click (edits then keep the caret where
  // the click put it instead of selecting all).
  static void FocusByMouse(TWinControl& control);
  void Notification(TComponent* component, Operation operation) override;
  void BeforeDestruction() override;

  TWidgetSet& WS() const;
  // Tells the widget set through `call` when the control has a native widget, unless the
  // change came from the widget set itself.
  template <class Call>
  void Tell(Call call) const {
    if (!fromWidget_ && HasWidget()) call(WS());
  }
  // Runs a change that the widget set reported: the widget set is not told about it again.
  template <class Change>
  void ApplyFromWidget(Change change) {
    bool saved = fromWidget_;
    fromWidget_ = true;
    try {
      change();
    } catch (...) {
      fromWidget_ = saved;
      throw;
    }
    fromWidget_ = saved;
  }
  // Stores a text without firing change hooks (used by subclasses that compose their text).
  void StoreText(const std::string& text) { text_ = text; }
  // Sets the visibility a control starts with, in its constructor.
  void StoreVisible(bool value) { visible_ = value; }

  // Follow the parent's font, colour and hint switch.
  void InheritFromParent();
  void ParentFontChangedFrom(const TFont& font);
  void ParentColorChangedTo(TColor color);
  void ParentShowHintChangedTo(bool value);

 private:
  friend class TWinControl;
  friend class TCustomForm;
  void DetachFromParent();

  TWinControl* parent_ = nullptr;
  TRect bounds_{0, 0, 0, 0};
  TAlign align_ = TAlign::alNone;
  bool enabled_ = true;
  bool visible_ = true;
  TColor color_ = clWindow;
  bool parentColor_ = false;
  TFont font_;
  bool parentFont_ = true;
  bool updatingFontFromParent_ = false;
  std::string hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TCursor cursor_ = crDefault;
  TPopupMenu* popupMenu_ = nullptr;
  std::string text_;
  TDragMode dragMode_ = TDragMode::dmManual;
  bool fromWidget_ = false;
};

// A control without a native window (labels, bevels, images, speed buttons); drawn on its
// parent's canvas.
class TGraphicControl : public TControl {
  ORM_CLASS_NO_PROPERTIES(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* owner);
  // Paints the control onto a fresh canvas and returns it (what the widget set draws).
  TCanvas& PaintNow();
  TCanvas& Canvas() { return canvas_; }

 protected:
  virtual void Paint() {}

 private:
  TCanvas canvas_;
};

class TWinControl : public TControl {
  ORM_CLASS(TWinControl)
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  const std::vector<TControl*>& ControlList() const { return controls_; }
  // True for this control and every control placed inside it, at any depth.
  bool ContainsControl(const TControl* control) const;
  TControl* FindChildControl(std::string_view name) const;

  // Position among the windowed siblings in the tab order.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value) { tabStop_ = value; }
  // After a design: puts the windowed children into the tab orders the design asked for.
  void FixupTabList();
  // Every windowed control inside this one, in tab order, each followed by its own.
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                               bool checkParent) const;
  // Moves the focus to the next (or previous) control after `current` in tab order.
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
  // Focuses the first control in tab order.
  void SelectFirst();

  // Showing, enabled up to the window, and on a window that is enabled.
  virtual bool CanFocus() const;
  bool Focused() const;
  // Raises EInvalidOperation when the control cannot take the focus.
  virtual void SetFocus();

  // The native window number, created on first use.
  THandle Handle();
  bool HandleAllocated() const { return handle_ != 0; }
  void HandleNeeded() { Handle(); }
  // Creates the native windows of this control and of every windowed control inside it.
  void CreateHandles();
  void DestroyHandle();
  bool HasWidget() const override { return HandleAllocated(); }

  // Window messages: Perform sends one at once; WndProc handles it (override and call the
  // inherited WndProc for messages you do not handle).
  int64_t Perform(uint32_t msg, int64_t wparam = 0, int64_t lparam = 0,
                  TComponent* object = nullptr);
  virtual void WndProc(TMessage& message);

  // Lays the aligned children out again.
  void Realign();
  void DisableAlign() { ++alignDisabled_; }
  void EnableAlign();

  // Keys the control handles itself instead of the window's navigation (arrows in an
  // edit, Enter in a memo, Tab in a grid).
  virtual bool WantsKey(uint16_t key, TShiftState shift) const;
  // A dialog key (Ctrl+Tab ...) that this container handles for the control focused inside
  // it; the window asks the focused control's parents before its own navigation.
  virtual bool DialogKeyFor(uint16_t, TShiftState) { return false; }
  // Offers the character to the shown and enabled child controls in order.
  bool DialogChar(TKeyChar key) override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  // Focus arrival and departure (the window's focus walk calls them).
  virtual void DoEnter();
  virtual void DoExit();
  // Key handling of the control: fires the key events; 0 swallows the key.
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  virtual void KeyUp(uint16_t& key, TShiftState shift);
  virtual void KeyPress(TKeyChar& key);

 protected:
  // Fire OnKeyDown / OnKeyPress; false when the handler swallowed the key or freed the
  // control, so the caller must stop.
  bool KeyDownEvent(uint16_t& key, TShiftState shift);
  bool KeyPressEvent(TKeyChar& key);
  // The area children are aligned in.
  virtual TRect AlignRect() const { return ClientRect(); }
  virtual void AlignControls(TRect& rect);
  // Hooks for containers that track their children.
  virtual void ControlInserted(TControl*) {}
  virtual void ControlRemoved(TControl*) {}
  // Whether a mouse click gives this control the focus (edits and buttons; not panels).
  virtual bool TakesFocusOnClick() const { return TabStop(); }
  // True while the focus arrives from a mouse click.
  bool FocusedByMouse() const { return focusingByMouse_; }
  void BoundsChanged(bool sized, bool moved) override;
  void BeforeDestruction() override;
  void VisibleChanged() override;
  void EnabledChanged() override;
  void FontChanged() override;
  void ColorChanged() override;

 private:
  friend class TControl;
  friend class TCustomForm;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void FreeChildControls();
  // The windowed children in tab order.
  std::vector<TWinControl*> TabList() const;

  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabList_;
  THandle handle_ = 0;
  int designTabOrder_ = -1;  // the tab order a design asked for
  bool focusingByMouse_ = false;
  bool tabStop_ = false;
  int alignDisabled_ = 0;
  bool aligning_ = false;
};

// A windowed control that paints itself (owner-drawn check boxes and lists derive from it).
class TCustomControl : public TWinControl {
  ORM_CLASS_NO_PROPERTIES(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* owner);
  TCanvas& PaintNow();
  TCanvas& Canvas() { return canvas_; }

 protected:
  virtual void Paint() {}

 private:
  TCanvas canvas_;
};

// Raised for an operation the control cannot do in its state (focusing a hidden control).
class EInvalidOperation : public core::Exception {
 public:
  using core::Exception::Exception;
  const char* ClassName() const override { return "EInvalidOperation"; }
};

}  // namespace vcl
