#pragma once
// The Qt 6 widget set: shows the component model as Qt Widgets windows and feeds the user's
// input back into it.
//
// State flows one way. The model tells what changed (the same calls the null widget set
// records) and the widget set reads the new state from the control; it keeps no state of
// its own beyond the map from controls to their native widgets, and reads nothing back from
// Qt but the user's input. Native widgets are created when a window is first shown and
// destroyed with their control. Input reaches the model through one event filter per window
// (see QtInput.h).
#include <QAction>
#include <QFontMetrics>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "platform/core/Component.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/WidgetSet.h"

namespace qtws {

class TWindowInput;

// Makes sure a Qt application object exists (created once per process).
void EnsureQtApplication();

class TQtWidgetSet : public vcl::TWidgetSet {
 public:
  TQtWidgetSet();
  ~TQtWidgetSet() override;
  const char* Name() const override { return "qt"; }

  // The native widget of a control (null when it has none yet), and the control a native
  // widget shows (null when it is not one of ours or its control is gone).
  QWidget* WidgetOf(const vcl::TControl& control) const;
  vcl::TControl* ControlOf(const QObject* widget) const;
  // The top-level widget of a window.
  QWidget* WindowOf(const vcl::TCustomForm& form) const { return WidgetOf(form); }

  vcl::THandle CreateHandle(vcl::TWinControl& control) override;
  void DestroyHandle(vcl::TWinControl& control) override;
  void SetParent(vcl::TControl& control) override;
  void SetBounds(vcl::TControl& control) override;
  void SetVisible(vcl::TControl& control) override;
  void SetEnabled(vcl::TControl& control) override;
  void SetText(vcl::TControl& control) override;
  void SetColor(vcl::TControl& control) override;
  void SetFont(vcl::TControl& control) override;
  void SetHint(vcl::TControl& control) override;
  void SetZOrder(vcl::TControl& control) override;
  void Invalidate(vcl::TControl& control) override;
  void Update(vcl::TControl& control) override;
  void SetFocus(vcl::TWinControl& control) override;
  void SetEditState(vcl::TControl& control) override;
  void SetItems(vcl::TControl& control) override;
  void SetItemIndex(vcl::TControl& control) override;
  void SetStyle(vcl::TControl& control) override;
  void SetChecked(vcl::TControl& control) override;
  void SetPicture(vcl::TControl& control) override;
  void SetProgress(vcl::TControl& control) override;
  void SetPages(vcl::TControl& control) override;
  void SetActivePage(vcl::TControl& control) override;
  void SetPanels(vcl::TControl& control) override;
  void SetGrid(vcl::TControl& control) override;
  void SetCell(vcl::TControl& control, int col, int row) override;
  void ShowWindow(vcl::TCustomForm& form) override;
  void HideWindow(vcl::TCustomForm& form) override;
  void SetWindowState(vcl::TCustomForm& form) override;
  void SetBorder(vcl::TCustomForm& form) override;
  void SetMenu(vcl::TCustomForm& form) override;
  void BringToFront(vcl::TCustomForm& form) override;
  void SetMenuItem(vcl::TMenuItem& item) override;
  void Popup(vcl::TPopupMenu& menu, int x, int y) override;
  void OpenMenu(vcl::TMenuItem& item) override;
  void SetCursor(vcl::TCursor cursor) override;
  void ProcessEvents(vcl::TApplication& application) override;
  void WaitForEvents(vcl::TApplication& application) override;
  bool ExecuteSaveDialog(vcl::TSaveDialog& dialog) override;

  int TextWidth(const vcl::TFont& font, std::string_view text) const override;
  int TextHeight(const vcl::TFont& font) const override;

 private:
  struct Native {
    core::Weak<vcl::TComponent> control;
    QPointer<QWidget> widget;
    QPointer<QWidget> container;  // where child controls go (a window's client area)
  };
  struct Action {
    core::Weak<vcl::TComponent> item;
    QPointer<QAction> action;
  };
  friend class TWindowInput;

  const Native* Find(const vcl::TControl& control) const;
  QWidget* ContainerOf(const vcl::TWinControl* parent) const;
  QWidget* NewWidget(vcl::TControl& control, QWidget* parent);
  QWidget* NewWindow(vcl::TCustomForm& form);
  void Register(vcl::TControl& control, QWidget* widget, QWidget* container);
  void ConnectSignals(vcl::TControl& control, QWidget* widget);
  // Tells a new widget everything about its control.
  void ApplyAll(vcl::TControl& control);
  void ApplyWindowGeometry(vcl::TCustomForm& form);
  void RebuildMenu(vcl::TCustomForm& form);
  // Adds the visible items under `parent` to a Qt menu (or menu bar).
  void AddMenuItems(QWidget& menu, const vcl::TMenuItem& parent);
  void ShowMenuItem(const vcl::TMenuItem& item, QAction& action) const;
  // The input filter of the window a control sits on, created with the window.
  TWindowInput* InputOf(const vcl::TControl& control);
  void ForgetWidget(const vcl::TControl* control);
  // Drops the widgets of graphic controls that were freed.
  void SweepFreed();

  // Metrics of the fonts measured so far: building a Qt font costs far more than measuring.
  const QFontMetrics& MetricsOf(const vcl::TFont& font) const;
  mutable std::map<std::tuple<std::string, int, int, unsigned>, QFontMetrics> metrics_;

  std::unordered_map<const vcl::TControl*, Native> natives_;
  std::unordered_map<const QObject*, const vcl::TControl*> owners_;
  std::unordered_map<const vcl::TMenuItem*, Action> actions_;
  std::unordered_map<const vcl::TCustomForm*, std::unique_ptr<TWindowInput>> inputs_;
  // The receiver of the widgets' signals: they are cut off when the widget set goes.
  QObject signals_;
};

}  // namespace qtws
