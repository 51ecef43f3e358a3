#pragma once
// The widget-set interface: what the headless model tells a toolkit. Every operation has a
// default that does nothing, so a widget set may implement only part of it. An operation
// names the object that changed; the widget set reads the new state from it. Changes that
// come from the toolkit enter the model through the Intf... operations of the controls and
// are not told back.
#include <cstdint>

#include "platform/vcl/Graphics.h"

namespace vcl {

using THandle = uint32_t;

class TApplication;
class TControl;
class TWinControl;
class TCustomForm;
class TMenu;
class TMenuItem;
class TPopupMenu;
class TSaveDialog;

enum class TSystemMetric {
  ScreenWidth,
  ScreenHeight,
  HorizontalScrollBarHeight,
  VerticalScrollBarWidth,
  CaptionHeight,
  FrameWidth,
  MenuHeight,
};

class TWidgetSet : public TTextMetrics {
 public:
  ~TWidgetSet() override = default;
  virtual const char* Name() const { return "none"; }

  // Native windows. The default hands out increasing numbers.
  virtual THandle CreateHandle(TWinControl& control);
  virtual void DestroyHandle(TWinControl&) {}

  // Any control (windowed controls with a handle, graphic controls whose parent has one).
  virtual void SetParent(TControl&) {}
  virtual void SetBounds(TControl&) {}
  virtual void SetVisible(TControl&) {}
  virtual void SetEnabled(TControl&) {}
  virtual void SetText(TControl&) {}  // caption or text
  virtual void SetColor(TControl&) {}
  virtual void SetFont(TControl&) {}
  virtual void SetHint(TControl&) {}
  virtual void SetZOrder(TControl&) {}
  virtual void Invalidate(TControl&) {}
  virtual void Update(TControl&) {}  // paint the invalid parts of the control's window now
  virtual void SetFocus(TWinControl&) {}
  // Read-only state, maximum length, password character, selection of edits.
  virtual void SetEditState(TControl&) {}
  // Lists: combo boxes, list boxes, radio groups, memo lines, list views.
  virtual void SetItems(TControl&) {}
  virtual void SetItemIndex(TControl&) {}
  virtual void SetStyle(TControl&) {}        // combo, list, bevel, tool-button and panel styles
  virtual void SetDroppedDown(TControl&) {}  // a combo box's list opened or closed
  // Check boxes, radio buttons, speed and tool buttons (down), menu items (check mark).
  virtual void SetChecked(TControl&) {}
  virtual void SetPicture(TControl&) {}  // images, glyphs, image indexes
  virtual void SetProgress(TControl&) {}
  // Page controls: pages, tab visibility and the active page.
  virtual void SetPages(TControl&) {}
  virtual void SetActivePage(TControl&) {}
  virtual void SetPanels(TControl&) {}  // status-bar panels
  virtual void SetGrid(TControl&) {}    // grid sizes, fixed parts, current cell
  virtual void SetCell(TControl&, int /*col*/, int /*row*/) {}

  // Windows.
  virtual void ShowWindow(TCustomForm&) {}
  virtual void HideWindow(TCustomForm&) {}
  virtual void SetWindowState(TCustomForm&) {}
  virtual void SetBorder(TCustomForm&) {}  // border style and icons
  virtual void SetMenu(TCustomForm&) {}
  virtual void BringToFront(TCustomForm&) {}
  virtual void BeginModal(TCustomForm&) {}
  virtual void EndModal(TCustomForm&) {}
  // A window that is not one of ours (the host's): repaint it now.
  virtual void RepaintWindow(THandle) {}

  // Menus.
  virtual void SetMenuItem(TMenuItem&) {}
  virtual void Popup(TPopupMenu&, int /*x*/, int /*y*/) {}
  virtual void OpenMenu(TMenuItem&) {}  // a menu-bar item dropped down by its accelerator

  // The application.
  virtual void SetCursor(TCursor) {}
  virtual void SetHintSettings(TApplication&) {}
  // Delivers pending toolkit input and paints; returns without waiting.
  virtual void ProcessEvents(TApplication&) {}
  // Waits until toolkit input arrives (the idle wait of the message loop).
  virtual void WaitForEvents(TApplication&) {}
  virtual bool ExecuteSaveDialog(TSaveDialog&) { return false; }

  virtual int SystemMetric(TSystemMetric metric) const;

 protected:
  THandle NextHandleNumber() { return nextHandle_ += 4; }

 private:
  THandle nextHandle_ = 0x10000;
};

}  // namespace vcl
