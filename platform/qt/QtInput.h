#pragma once
// Input: one event filter per window turns Qt's keys, clicks, closes and window moves into
// the model's input calls (the same entry points the test driver uses), so key preview,
// shortcuts, Enter-as-Tab and the grid's keys behave as they do in tests. Qt never edits,
// toggles or moves anything itself: the model decides and tells the widget set.
#include <QObject>

#include "platform/core/Component.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"

class QKeyEvent;
class QMouseEvent;

namespace qtws {

class TQtWidgetSet;

// The model's virtual key of a Qt key (0 when it has none) and the shift state of Qt's
// keyboard modifiers.
uint16_t VirtualKey(int qtKey);
vcl::TShiftState ShiftOf(Qt::KeyboardModifiers modifiers);

class TWindowInput : public QObject {
 public:
  TWindowInput(TQtWidgetSet& widgets, vcl::TCustomForm& form);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Key(QKeyEvent& event, bool down);
  bool Mouse(QObject* watched, QMouseEvent& event);
  bool TabBarPress(vcl::TControl& pages, QObject* watched, QMouseEvent& event);
  bool ListPress(vcl::TControl& list, QMouseEvent& event);
  bool GridPress(vcl::TwwDBGrid& grid, QMouseEvent& event);
  void Geometry();

  TQtWidgetSet& widgets_;
  core::Weak<vcl::TCustomForm> form_;
};

}  // namespace qtws
