/*
 * Translates Qt events of one window into the model's Intf calls and, by returning true, keeps Qt
 * from acting on them as well. The event filter sorts by type: keys go to the form, mouse events
 * to the control that owns the watched widget, with separate routes for tab bars, lists and grids.
 * Model calls can run handlers that free the form or the control, which is why weak references are
 * kept across them. After a selection the widget is set from the model again, so a refused choice
 * does not stay on screen.
 */
#include "platform/qt/QtInput.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QToolButton>

#include "platform/qt/QtGrids.h"
#include "platform/qt/QtPainting.h"
#include "platform/qt/QtWidgetSet.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace qtws {

using namespace vcl;

// Letters, digits and function keys are contiguous in both numberings, so an offset is enough:
// Qt::Key_C is two past Key_A and gives 'C'. A result of 0 tells Key to use the characters of the
// event instead.
uint16_t VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>('A' + key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>('0' + key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
    return static_cast<uint16_t>(VK_F1 + key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as a key of its own, Backtab; it maps to the same virtual key, and Key
    // adds the shift bit.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  return shift;
}

namespace {

// Qt's set of held buttons describes the state after the event: a press already includes the new
// button, and a release no longer includes the one let go.
TShiftState MouseShift(const QMouseEvent& event) {
  TShiftState shift = ShiftOf(event.modifiers());
  if (event.buttons() & Qt::LeftButton) shift |= ssLeft;
  if (event.buttons() & Qt::RightButton) shift |= ssRight;
  if (event.buttons() & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// A button other than right or middle is reported as left.
TMouseButton ButtonOf(const QMouseEvent& event) {
  if (event.button() == Qt::RightButton) return TMouseButton::mbRight;
  if (event.button() == Qt::MiddleButton) return TMouseButton::mbMiddle;
  return TMouseButton::mbLeft;
}

// Whether a point of a tool button lies on its drop-down arrow.
bool OnDropDownArrow(QToolButton& button, QPoint at) {
  // Other pop-up modes have no separate arrow area; SetPicture chooses this mode for the drop-down
  // style. The style is then asked where the arrow lies, with an option built by hand because the
  // button's own way of filling it is protected.
  if (button.popupMode() != QToolButton::MenuButtonPopup) return false;
  QStyleOptionToolButton option;
  option.initFrom(&button);
  option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
  option.features = QStyleOptionToolButton::MenuButtonPopup;
  return button.style()
      ->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, &button)
      .contains(at);
}

}  // namespace

TWindowInput::TWindowInput(TQtWidgetSet& widgets, TCustomForm& form)
    : widgets_(widgets), form_(&form) {}

// Returning true stops the event before the widget sees it, and false lets Qt carry on. The filter
// can outlive its form, because DestroyHandle hands it to deleteLater, so the form is looked up
// for each event.
bool TWindowInput::eventFilter(QObject* watched, QEvent* event) {
  TCustomForm* form = form_.Get();
  if (!form) return false;
  switch (event->type()) {
    case QEvent::KeyPress: return Key(static_cast<QKeyEvent&>(*event), true);
    case QEvent::KeyRelease: return Key(static_cast<QKeyEvent&>(*event), false);
    // The text is walked by code points, so a character that takes two UTF-16 units arrives as
    // one. The form is fetched anew for each character because the handler of the previous one may
    // have freed it.
    case QEvent::InputMethod: {
      // Characters composed by an input method (Chinese text) arrive as typed characters.
      for (char32_t ch : static_cast<QInputMethodEvent&>(*event).commitString().toUcs4())
        if (TCustomForm* still = form_.Get()) still->IntfKeyPress(ch);
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return Mouse(watched, static_cast<QMouseEvent&>(*event));
    // The event is consumed even when no control owns the widget, so Qt's own edit menu does not
    // appear.
    case QEvent::ContextMenu:
      if (TControl* control = widgets_.ControlOf(watched)) {
        QPoint at = static_cast<QContextMenuEvent&>(*event).globalPos();
        control->IntfContextPopup(at.x(), at.y());
      }
      return true;
    case QEvent::Close:
      if (watched != widgets_.WindowOf(*form)) return false;
      // The model decides: its close query may keep the window open.
      event->ignore();
      form->IntfClose();
      return true;
    case QEvent::Move:
    case QEvent::Resize:
      // Spontaneous events come from the window system. Those caused by the program's own move and
      // resize in ApplyWindowGeometry are left out, or the model's bounds would be fed back to it.
      if (watched == widgets_.WindowOf(*form) && event->spontaneous()) Geometry();
      return false;
    default: return false;
  }
}

// Relies on eventFilter having found the form alive.
bool TWindowInput::Key(QKeyEvent& event, bool down) {
  TCustomForm* form = form_.Get();
  TShiftState shift = ShiftOf(event.modifiers());
  // With Caps Lock on, the A key alone has the text "A", so ssShift is set; with Shift held as
  // well the text is "a" and ssShift is cleared. Keys taken by this branch send their code and
  // shift state, and no characters.
  if (uint16_t key = VirtualKey(event.key())) {
    if (event.key() == Qt::Key_Backtab) shift |= ssShift;
    // A letter types the case the keyboard gave it (Caps Lock included).
    if (QString text = event.text(); key >= 'A' && key <= 'Z' && text.size() == 1)
      shift = text[0].isUpper() ? shift | ssShift : shift & ~ssShift;
    if (down)
      form->IntfKeyDown(key, shift);
    else
      form->IntfKeyUp(key, shift);
    return true;
  }
  // Keys without a virtual key of their own (punctuation, letters of other scripts) type
  // their characters.
  if (down && !(shift & (ssCtrl | ssAlt)))
    for (char32_t ch : event.text().toUcs4())
      if (TCustomForm* still = form_.Get(); still && ch >= 0x20) still->IntfKeyPress(ch);
  // Chords with Ctrl or Alt and characters below 0x20 type nothing, yet the event is consumed so
  // that the widget does not act on the key.
  return true;
}

// The special routes come before the general ones, since a tab bar, list or grid turns a press
// into a selection rather than a mouse-down. The result says whether Qt must stay out of the
// event.
bool TWindowInput::Mouse(QObject* watched, QMouseEvent& event) {
  core::Weak<TComponent> guard(widgets_.ControlOf(watched));
  auto* control = dynamic_cast<TControl*>(guard.Get());
  if (!control) return false;
  // A menu bar and a combo box's pop-up are Qt's own; the choice comes back as a signal.
  if (qobject_cast<QMenuBar*>(watched)) return false;
  bool press = event.type() == QEvent::MouseButtonPress;
  // Releases and double clicks on the tab bar are swallowed, which leaves changing tabs to
  // TabBarPress.
  if (qobject_cast<QTabBar*>(watched)) return press ? TabBarPress(*control, watched, event) : true;
  QPoint at = event.position().toPoint();
  if (auto* list = dynamic_cast<TCustomListBox*>(control); list && press)
    return ListPress(*list, event);
  if (auto* grid = dynamic_cast<TwwDBGrid*>(control); grid && press) return GridPress(*grid, event);
  // A press on the arrow opens the drop-down instead of counting as a click. Its release is
  // consumed here too, or the general code below would turn it into a click of the button.
  if (auto* tool = qobject_cast<QToolButton*>(watched); tool && OnDropDownArrow(*tool, at)) {
    auto* button = dynamic_cast<TToolButton*>(control);
    if (button && press && event.button() == Qt::LeftButton) button->IntfDropDownClick();
    return true;
  }
  // Qt sends this event in place of the second press, so the control gets a double click and no
  // second mouse-down; the release that follows is handled as usual.
  if (event.type() == QEvent::MouseButtonDblClick) {
    control->IntfDblClick();
    return true;
  }
  if (press) {
    control->IntfMouseDown(ButtonOf(event), MouseShift(event), at.x(), at.y());
    // A combo box lets the press through, because Qt must see it to open the list.
    return !dynamic_cast<TCustomComboBox*>(control);
  }
  control->IntfMouseUp(ButtonOf(event), MouseShift(event), at.x(), at.y());
  // A list clicked when its item was chosen; a combo box clicks when its choice is made.
  bool clicksItself =
      dynamic_cast<TCustomComboBox*>(control) || dynamic_cast<TCustomListBox*>(control);
  // A button released outside the widget is no click: pressing at (5, 5) and letting go at (-3, 5)
  // gives a mouse-down and a mouse-up and nothing more.
  auto* widget = static_cast<QWidget*>(watched);
  if (guard && event.button() == Qt::LeftButton && widget->rect().contains(at) && !clicksItself)
    control->IntfClick();
  return !dynamic_cast<TCustomComboBox*>(control);
}

// A press beside the tabs gives the index -1 and selects nothing. The index counts visible tabs,
// as SetPages builds them.
bool TWindowInput::TabBarPress(TControl& control, QObject* watched, QMouseEvent& event) {
  auto* pages = dynamic_cast<TPageControl*>(&control);
  int tab = static_cast<QTabBar*>(watched)->tabAt(event.position().toPoint());
  core::Weak<TComponent> guard(&control);
  if (pages && tab >= 0) pages->IntfSelectTab(tab);
  // The changing handler may have refused: the tab bar shows what the model holds.
  if (guard) widgets_.SetActivePage(control);
  return true;
}

// Called for list boxes alone, which makes the cast valid. A press below the last item finds no
// item, so the row is -1 and the model's selection is left alone.
bool TWindowInput::ListPress(TControl& control, QMouseEvent& event) {
  auto& list = static_cast<TCustomListBox&>(control);
  auto* widget = qobject_cast<QListWidget*>(widgets_.WidgetOf(control));
  if (!widget) return true;
  int row = widget->row(widget->itemAt(event.position().toPoint()));
  core::Weak<TComponent> guard(&control);
  if (row >= 0) list.IntfSelectItem(row, ShiftOf(event.modifiers()));
  if (guard) widgets_.SetItemIndex(control);
  return true;
}

// Handles presses on the cells; the titles are not watched by the filter and report through the
// header's sectionClicked signal. The cell is converted to grid coordinates before the model hears
// of it.
bool TWindowInput::GridPress(TwwDBGrid& grid, QMouseEvent& event) {
  auto* view = dynamic_cast<TGridView*>(widgets_.WidgetOf(grid));
  if (!view) return true;
  QModelIndex cell = view->indexAt(event.position().toPoint());
  core::Weak<TComponent> guard(&grid);
  if (cell.isValid())
    grid.IntfSelectCell(view->Model().GridCol(cell.column()), view->Model().GridRow(cell.row()));
  // A refused move leaves the current cell where the grid holds it.
  if (guard) view->ShowCurrentCell(grid);
  return true;
}

// The Qt window is the client area plus the menu bar, while the model's bounds include a frame.
// With a form 408 wide, a client width of 400 and a window dragged to 500, the new width is 500 +
// 8 = 508; the height also loses the menu bar. The frame is measured first, before IntfSetBounds
// changes the sizes it comes from.
void TWindowInput::Geometry() {
  TCustomForm* form = form_.Get();
  QWidget* window = widgets_.WindowOf(*form);
  int bar = form->Menu() ? widgets_.SystemMetric(TSystemMetric::MenuHeight) : 0;
  int frameWidth = form->Width() - form->ClientWidth();
  int frameHeight = form->Height() - form->ClientHeight();
  core::Weak<TComponent> guard(form);
  form->IntfSetBounds(window->x(), window->y(), window->width() + frameWidth,
                      window->height() - bar + frameHeight);
  // The client area follows the window; the model has laid its controls out again.
  if (guard) widgets_.ApplyWindowGeometry(*form);
}

}  // namespace qtws
