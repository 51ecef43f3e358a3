#pragma once
// The null widget set: draws nothing, hands out real handle numbers and records every
// operation it is told, so tests can read what a toolkit would have shown. Windows that
// were shown or invalidated are painted when the application processes its messages.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/WidgetSet.h"

namespace vcl {

struct TWidgetCall {
  std::string op;      // "SetText", "ShowWindow" ...
  std::string target;  // the component's name (its class name when it has none)
  std::string value;   // what the widget set would show ("1"/"0", a text, "l,t,w,h" ...)
};

class TNullWidgetSet : public TWidgetSet {
 public:
  const char* Name() const override { return "null"; }

  const std::vector<TWidgetCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The value of the last `op` told about `target`, if it was told.
  std::optional<std::string> LastValue(std::string_view op, std::string_view target) const;
  int CountCalls(std::string_view op, std::string_view target = {}) const;

  THandle CreateHandle(TWinControl& control) override;
  void DestroyHandle(TWinControl& control) override;
  void SetParent(TControl& control) override;
  void SetBounds(TControl& control) override;
  void SetVisible(TControl& control) override;
  void SetEnabled(TControl& control) override;
  void SetText(TControl& control) override;
  void SetColor(TControl& control) override;
  void SetFont(TControl& control) override;
  void SetHint(TControl& control) override;
  void SetZOrder(TControl& control) override;
  void Invalidate(TControl& control) override;
  // Records the update and, when the control was invalidated, paints it now.
  void Update(TControl& control) override;
  void SetFocus(TWinControl& control) override;
  void SetEditState(TControl& control) override;
  void SetItems(TControl& control) override;
  void SetItemIndex(TControl& control) override;
  void SetStyle(TControl& control) override;
  void SetDroppedDown(TControl& control) override;
  void SetChecked(TControl& control) override;
  void SetPicture(TControl& control) override;
  void SetProgress(TControl& control) override;
  void SetPages(TControl& control) override;
  void SetActivePage(TControl& control) override;
  void SetPanels(TControl& control) override;
  void SetGrid(TControl& control) override;
  void SetCell(TControl& control, int col, int row) override;
  void ShowWindow(TCustomForm& form) override;
  void HideWindow(TCustomForm& form) override;
  void SetWindowState(TCustomForm& form) override;
  void SetBorder(TCustomForm& form) override;
  void SetMenu(TCustomForm& form) override;
  void BringToFront(TCustomForm& form) override;
  void BeginModal(TCustomForm& form) override;
  void EndModal(TCustomForm& form) override;
  void RepaintWindow(THandle handle) override;
  void SetMenuItem(TMenuItem& item) override;
  void Popup(TPopupMenu& menu, int x, int y) override;
  void OpenMenu(TMenuItem& item) override;
  void SetCursor(TCursor cursor) override;
  void SetHintSettings(TApplication& application) override;
  void ProcessEvents(TApplication& application) override;

 private:
  void Record(std::string op, const core::TComponent& target, std::string value);
  std::vector<TWidgetCall> calls_;
  std::vector<core::Weak<core::TComponent>> pendingPaints_;
};

}  // namespace vcl
