/*
 * Shows the model's controls as Qt widgets and keeps the two in step. CreateHandle makes a widget,
 * Register records it with its owner and attaches the window's input filter, and ApplyAll pushes
 * the control's state; later each Set method pushes one aspect again, read afresh from the model.
 * User input travels the other way, through TWindowInput and the signals tied up in
 * ConnectSignals. Either side can vanish while a handler runs, so entries hold weak references,
 * widgets are mostly released with deleteLater, and SweepFreed clears entries left behind.
 */
#include "platform/qt/QtWidgetSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

#include "platform/qt/QtGrids.h"
#include "platform/qt/QtInput.h"
#include "platform/qt/QtPainting.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/Screenshot.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"

namespace qtws {

using namespace vcl;

void EnsureQtApplication() {
  if (QApplication::instance()) return;
  // Qt keeps referring to argc and argv as long as the application object exists, so they are
  // static rather than local.
  static int argc = 1;
  static char name[] = "orm";
  static char* argv[] = {name, nullptr};
  // Lives for the rest of the process: windows of every application context use it.
  new QApplication(argc, argv);
}

namespace {

// A control that draws by replaying the canvas operations the model records.
class TPaintedWidget : public QWidget {
 public:
  TPaintedWidget(TQtWidgetSet& widgets, QWidget* parent) : QWidget(parent), widgets_(widgets) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // The control is looked up at each paint rather than stored, so a widget that outlives its
    // control for a moment finds null and paints nothing.
    TControl* control = widgets_.ControlOf(this);
    if (!control) return;
    const std::vector<TDrawOp>* ops = nullptr;
    if (auto* grid = dynamic_cast<TCustomGrid*>(control))
      ops = &grid->PaintNow().Operations();
    else if (auto* custom = dynamic_cast<TCustomControl*>(control))
      ops = &custom->PaintNow().Operations();
    else if (auto* graphic = dynamic_cast<TGraphicControl*>(control))
      ops = &graphic->PaintNow().Operations();
    if (!ops) return;
    QPainter painter(this);
    ReplayCanvas(painter, *ops);
  }

 private:
  TQtWidgetSet& widgets_;
};

// A page control: the tab bar above the pages (the pages are child controls).
class TPagesWidget : public QWidget {
 public:
  explicit TPagesWidget(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)) {
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setDrawBase(true);
  }
  QTabBar& Tabs() { return *tabs_; }

 private:
  QTabBar* tabs_;
};

// A window: the menu bar on top, the client area below it.
class TWindowWidget : public QWidget {
 public:
  TWindowWidget() : client_(new QWidget(this)) { client_->setAutoFillBackground(true); }
  QWidget& Client() { return *client_; }
  QMenuBar* Bar() const { return bar_; }
  QMenuBar& NewBar() {
    delete bar_;
    bar_ = new QMenuBar(this);
    // A native bar would leave the window on some platforms, but ApplyWindowGeometry reserves room
    // for the bar inside it.
    bar_->setNativeMenuBar(false);
    return *bar_;
  }
  void DropBar() {
    delete bar_;
    bar_ = nullptr;
  }

 private:
  QWidget* client_;
  QPointer<QMenuBar> bar_;
};

QString Plain(const std::string& caption) { return ToQString(StripAccelerator(caption)); }

// Qt's menus show what follows a tab as the shortcut column without registering a shortcut, so the
// key itself still reaches the model through the input filter.
QString MenuText(const TMenuItem& item) {
  QString text = Plain(item.Caption());
  if (item.ShortCut() != scNone) text += "\t" + ToQString(ShortCutToText(item.ShortCut()));
  return text;
}

// A missing list or picture gives an empty icon, so callers can pass a null list.
QIcon ImageIcon(const TCustomImageList* images, int index) {
  if (!images) return {};
  const TBitmap* image = images->Image(index);
  if (!image) return {};
  return QIcon(QPixmap::fromImage(ToQImage(*image, true)));
}

// Puts a window in front and gives it the keys (the offscreen platform has no stacking).
void Raise(QWidget& window) {
  if (QGuiApplication::platformName() != "offscreen") window.raise();
  window.activateWindow();
}

// A null widget gives null, so callers may pass the result of WidgetOf untested. The widget
// classes declared in this project have no meta-object of their own, which is why they are reached
// with dynamic_cast instead.
template <class W>
W* As(QWidget* widget) {
  return qobject_cast<W*>(widget);
}

}  // namespace

TQtWidgetSet::TQtWidgetSet() { EnsureQtApplication(); }

std::unique_ptr<TWidgetSet> CreateQtWidgetSet() { return std::make_unique<TQtWidgetSet>(); }

// Only windows are deleted here, because child widgets go with them. The destroyed handlers that
// this sets off change owners_ and not natives_, so the loop over natives_ stays valid.
TQtWidgetSet::~TQtWidgetSet() {
  for (auto& [control, native] : natives_)
    if (native.widget && native.widget->isWindow()) delete native.widget;
  for (auto& [form, input] : inputs_) input.release()->deleteLater();
}

// An entry counts only while both its control and its widget exist. The key is an address, so a
// new control may sit where a freed one was; the empty weak reference then keeps it from getting
// the old widget.
const TQtWidgetSet::Native* TQtWidgetSet::Find(const TControl& control) const {
  auto it = natives_.find(&control);
  if (it == natives_.end() || !it->second.control || !it->second.widget) return nullptr;
  return &it->second;
}

QWidget* TQtWidgetSet::WidgetOf(const TControl& control) const {
  const Native* native = Find(control);
  return native ? native->widget.data() : nullptr;
}

// Several widgets can lead to one control: a list's viewport, a combo box's edit field and a
// window's client area all have entries. The stored pointer may be out of date, so Find must use
// it as an address and test the weak reference before the control itself is used.
TControl* TQtWidgetSet::ControlOf(const QObject* widget) const {
  auto it = owners_.find(widget);
  if (it == owners_.end()) return nullptr;
  const Native* native = Find(*it->second);
  return native ? static_cast<TControl*>(native->control.Get()) : nullptr;
}

// The container is where child widgets are placed: the client area for a form, the widget itself
// for other controls. Null means that there is no parent or that the parent has no widget yet.
QWidget* TQtWidgetSet::ContainerOf(const TWinControl* parent) const {
  if (!parent) return nullptr;
  const Native* native = Find(*parent);
  return native ? native->container.data() : nullptr;
}

// The filter is made when the first control of a form asks for it and is shared by the others. A
// control that is not in a form gets null, and Register then installs no filter.
TWindowInput* TQtWidgetSet::InputOf(const TControl& control) {
  TCustomForm* form = GetParentForm(&control);
  if (!form) return nullptr;
  auto& input = inputs_[form];
  if (!input) input = std::make_unique<TWindowInput>(*this, *form);
  return input.get();
}

// Mouse and key events arrive at the innermost Qt widget, so the viewport of a scroll area, the
// edit field of a combo box and the tab bar are watched in addition to the widget itself. Without
// an entry of its own, such a part would lead to no control and its events would be lost to the
// model.
void TQtWidgetSet::Register(TControl& control, QWidget* widget, QWidget* container) {
  natives_[&control] = Native{core::Weak<TComponent>(&control), widget, container};
  owners_[widget] = &control;
  TWindowInput* input = InputOf(control);
  // Without a focus policy, neither a click nor Tab moves Qt's focus; it moves when the model
  // calls SetFocus.
  auto watch = [&](QWidget* w) {
    owners_[w] = &control;
    w->setFocusPolicy(Qt::NoFocus);
    if (input) w->installEventFilter(input);
  };
  watch(widget);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) watch(area->viewport());
  if (auto* combo = As<QComboBox>(widget); combo && combo->lineEdit()) watch(combo->lineEdit());
  if (auto* pages = dynamic_cast<TPagesWidget*>(widget)) watch(&pages->Tabs());
  if (container != widget) watch(container);
  // A widget that Qt destroys together with its parent leaves the map at once, since a later
  // object may get the same address.
  QObject::connect(widget, &QObject::destroyed, &signals_,
                   [this, widget] { owners_.erase(widget); });
}

QWidget* TQtWidgetSet::NewWindow(TCustomForm& form) {
  auto* window = new TWindowWidget;
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  // Children go into the client widget, so their Top counts from below the menu bar.
  Register(form, window, &window->Client());
  return window;
}

// The order of the tests matters where one class is also another. A memo is a TCustomEdit too, as
// SetEditState relies on, and testing for edits first would give it a single-line field. A control
// that fits none of the tests gets a plain widget.
QWidget* TQtWidgetSet::NewWidget(TControl& control, QWidget* parent) {
  QWidget* widget = nullptr;
  if (dynamic_cast<TCustomMemo*>(&control)) {
    auto* memo = new QPlainTextEdit(parent);
    // The model holds the text, so the widget keeps no undo history that could bring back text the
    // model no longer has.
    memo->setUndoRedoEnabled(false);
    widget = memo;
  } else if (dynamic_cast<TDBComboDlg*>(&control)) {
    // An edit with the button that opens the window's dialog for it.
    auto* edit = new QLineEdit(parent);
    auto* button = new QToolButton(edit);
    // ConnectSignals and SetStyle find the button again by this name, so the three places must
    // agree. SetStyle also gives it its position and decides whether it shows.
    button->setObjectName("dialogButton");
    button->setText(QStringLiteral("…"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    widget = edit;
  } else if (dynamic_cast<TCustomEdit*>(&control)) {
    widget = new QLineEdit(parent);
  } else if (auto* combo = dynamic_cast<TCustomComboBox*>(&control)) {
    auto* box = new QComboBox(parent);
    box->setEditable(!combo->IsListStyle());
    widget = box;
  } else if (dynamic_cast<TCustomListBox*>(&control)) {
    widget = new QListWidget(parent);
  } else if (dynamic_cast<TButton*>(&control)) {
    widget = new QPushButton(parent);
  } else if (dynamic_cast<TCustomCheckBox*>(&control)) {
    widget = new QCheckBox(parent);
  } else if (dynamic_cast<TRadioButton*>(&control)) {
    auto* radio = new QRadioButton(parent);
    radio->setAutoExclusive(false);  // the model unchecks the others
    widget = radio;
  } else if (dynamic_cast<TCustomGroupBox*>(&control)) {
    widget = new QGroupBox(parent);
  } else if (dynamic_cast<TPageControl*>(&control)) {
    widget = new TPagesWidget(parent);
  } else if (dynamic_cast<TToolButton*>(&control)) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    widget = button;
  } else if (auto* grid = dynamic_cast<TwwDBGrid*>(&control)) {
    widget = new TGridView(*grid, parent);
  } else if (dynamic_cast<TCustomControl*>(&control) || dynamic_cast<TGraphicControl*>(&control)) {
    widget = new TPaintedWidget(*this, parent);
  } else {
    widget = new QWidget(parent);
  }
  Register(control, widget, widget);
  ConnectSignals(control, widget);
  return widget;
}

void TQtWidgetSet::ConnectSignals(TControl& control, QWidget* widget) {
  // The handlers capture a weak reference because a signal may arrive when the control is already
  // gone, and because the model call inside a handler may free it. With signals_ as context, the
  // connections end when that object does.
  core::Weak<TControl> guard(&control);
  if (auto* box = As<QComboBox>(widget)) {
    // The list of a combo box is Qt's own pop-up; the choice enters the model, which then
    // tells the widget what it shows.
    QObject::connect(box, &QComboBox::activated, &signals_, [this, guard](int index) {
      auto* combo = dynamic_cast<TCustomComboBox*>(guard.Get());
      if (!combo) return;
      combo->IntfSelect(index);
      if (guard) SetItemIndex(*combo);
    });
  }
  if (auto* button = widget->findChild<QToolButton*>("dialogButton")) {
    QObject::connect(button, &QToolButton::clicked, &signals_, [guard] {
      if (auto* edit = dynamic_cast<TDBComboDlg*>(guard.Get())) edit->IntfButtonClick();
    });
  }
  if (auto* view = dynamic_cast<TGridView*>(widget)) {
    QHeaderView* titles = view->horizontalHeader();
    QObject::connect(titles, &QHeaderView::sectionClicked, &signals_, [guard, view](int column) {
      if (auto* grid = dynamic_cast<TwwDBGrid*>(guard.Get()))
        grid->IntfTitleClick(view->Model().GridCol(column));
    });
    QObject::connect(titles, &QHeaderView::sectionResized, &signals_,
                     [this, guard, view](int column, int, int width) {
                       auto* grid = dynamic_cast<TwwDBGrid*>(guard.Get());
                       // Without the test for Showing, the widths that ShowGrid sets would come
                       // back as resizes by the user, and SetGrid below would start the next
                       // round.
                       if (!grid || view->Showing()) return;
                       grid->IntfResizeColumn(view->Model().GridCol(column), width);
                       // The view is set from the grid again, so it shows the width the model
                       // settled on rather than the one dragged.
                       if (guard) SetGrid(*grid);
                     });
    // The user moved the record bar: the dataset goes to the record it points at (steps
    // and pages from the current record, so that they go on past the last record fetched
    // and bring the next packet), and the bar then shows where the dataset stopped.
    QScrollBar* bar = view->RecordBar();
    QObject::connect(bar, &QScrollBar::actionTriggered, &signals_, [this, guard, bar](int action) {
      auto* grid = dynamic_cast<TwwDBGrid*>(guard.Get());
      db::TDataSet* data = grid ? grid->DataSet() : nullptr;
      if (!data) return;
      // This covers dragging and jumps to an end. The bar counts from 0 and records from 1: a
      // slider at 9 with record 7 current gives 9 + 1 - 7 = 3 records forward. Qt has already
      // moved the slider position when it emits this signal, though not yet the value.
      int distance = bar->sliderPosition() + 1 - data->RecNo();
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: distance = 1; break;
        case QAbstractSlider::SliderSingleStepSub: distance = -1; break;
        case QAbstractSlider::SliderPageStepAdd: distance = bar->pageStep(); break;
        case QAbstractSlider::SliderPageStepSub: distance = -bar->pageStep(); break;
        default: break;
      }
      RunHandled(grid, [&] { data->MoveBy(distance); });
      if (guard) SetGrid(*grid);
    });
  }
}

// Freed entries go first. If the new control had the address of a freed one, Register would
// overwrite the old entry and nothing would lead to the old widget any more, which would stay on
// screen.
THandle TQtWidgetSet::CreateHandle(TWinControl& control) {
  SweepFreed();
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) {
    NewWindow(*form);
  } else {
    NewWidget(control, ContainerOf(control.Parent()));
  }
  ApplyAll(control);
  // The handle is just a number for the model; widgets are found by the control's address and not
  // by it.
  return NextHandleNumber();
}

// The entries go at once while the widget lives on until the event loop deletes it. Events that
// still reach it find no control through ControlOf, and hiding it takes it off the screen in the
// meantime.
void TQtWidgetSet::ForgetWidget(const TControl* control) {
  auto it = natives_.find(control);
  if (it == natives_.end()) return;
  if (QWidget* widget = it->second.widget) {
    owners_.erase(widget);
    widget->hide();
    // A handler running inside this widget's event may have freed the control.
    widget->deleteLater();
  }
  natives_.erase(it);
}

// For a control that is not a form the cast to a form gives null, a key that InputOf does not
// store, so the window's filter stays for the controls that remain.
void TQtWidgetSet::DestroyHandle(TWinControl& control) {
  // Graphic children go with their parent's widget.
  for (TControl* child : control.ControlList())
    if (!dynamic_cast<TWinControl*>(child)) ForgetWidget(child);
  ForgetWidget(&control);
  // The filter may be delivering the very event whose handler freed the window.
  if (auto it = inputs_.find(dynamic_cast<TCustomForm*>(&control)); it != inputs_.end()) {
    it->second.release()->deleteLater();
    inputs_.erase(it);
  }
}

// Removes entries that have lost their control or their widget. A widget without a control is
// hidden and deleted later; an entry whose widget is gone is simply erased. It runs before a
// handle is created and after events are processed, when handlers may have freed controls.
void TQtWidgetSet::SweepFreed() {
  for (auto it = natives_.begin(); it != natives_.end();) {
    if (it->second.control && it->second.widget) {
      ++it;
      continue;
    }
    if (QWidget* widget = it->second.widget) {
      owners_.erase(widget);
      widget->hide();
      widget->deleteLater();
    }
    it = natives_.erase(it);
  }
  for (auto it = actions_.begin(); it != actions_.end();)
    it = it->second.item ? std::next(it) : actions_.erase(it);
}

void TQtWidgetSet::SetParent(TControl& control) {
  QWidget* container = ContainerOf(control.Parent());
  QWidget* widget = WidgetOf(control);
  if (!widget) {
    // A control without a handle of its own, such as a graphic one, gets its widget here, as soon
    // as its parent has one. A TWinControl waits for CreateHandle instead.
    if (!container || dynamic_cast<TWinControl*>(&control)) return;
    NewWidget(control, container);
    ApplyAll(control);
    return;
  }
  if (!container) {
    widget->hide();
    return;
  }
  if (widget->parentWidget() != container) {
    // Qt hides a widget that gets a new parent, so the state is applied again, visibility
    // included.
    widget->setParent(container);
    ApplyAll(control);
  }
}

// The order carries meaning. Text comes before the edit state, whose selection needs the text in
// place; items come before the item index; and the picture comes after the enabled state, because
// it disables separator tool buttons. Steps that do not fit the kind of control return early or
// merely ask for a repaint.
void TQtWidgetSet::ApplyAll(TControl& control) {
  SetBounds(control);
  SetEnabled(control);
  SetText(control);
  SetColor(control);
  SetFont(control);
  SetHint(control);
  SetEditState(control);
  SetItems(control);
  SetItemIndex(control);
  SetChecked(control);
  SetPicture(control);
  SetPages(control);
  SetPanels(control);
  SetProgress(control);
  SetGrid(control);
  // A form's visibility is left out: ShowWindow and HideWindow decide that.
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) {
    SetBorder(*form);
    SetMenu(*form);
  } else {
    SetVisible(control);
  }
}

// With a client area of 400 by 300 and a menu bar 20 high, the bar takes the top 20 pixels, the
// client area starts at 20, and the window becomes 400 by 320. TWindowInput::Geometry does the
// reverse calculation, so the two must change together.
void TQtWidgetSet::ApplyWindowGeometry(TCustomForm& form) {
  auto* window = dynamic_cast<TWindowWidget*>(WidgetOf(form));
  if (!window) return;
  int bar = window->Bar() ? SystemMetric(TSystemMetric::MenuHeight) : 0;
  if (window->Bar()) window->Bar()->setGeometry(0, 0, form.ClientWidth(), bar);
  window->Client().setGeometry(0, bar, form.ClientWidth(), form.ClientHeight());
  window->resize(form.ClientWidth(), form.ClientHeight() + bar);
  window->move(form.Left(), form.Top());
}

void TQtWidgetSet::SetBounds(TControl& control) {
  QWidget* widget = WidgetOf(control);
  if (!widget) return;
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) return ApplyWindowGeometry(*form);
  widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
  // The tab bar fills the space above the page area, whose top the model gives.
  if (auto* pages = dynamic_cast<TPageControl*>(&control))
    static_cast<TPagesWidget*>(widget)->Tabs().setGeometry(0, 0, control.Width(),
                                                           pages->DisplayRect().Top);
  // Status panels and the dialog button are placed from the control's size, so they are laid out
  // again whenever it changes.
  if (dynamic_cast<TStatusBar*>(&control)) SetPanels(control);
  if (dynamic_cast<TDBComboDlg*>(&control)) SetStyle(control);
}

void TQtWidgetSet::SetVisible(TControl& control) {
  QWidget* widget = WidgetOf(control);
  if (!widget || widget->isWindow()) return;
  widget->setVisible(control.Visible());
}

void TQtWidgetSet::SetEnabled(TControl& control) {
  if (QWidget* widget = WidgetOf(control)) widget->setEnabled(control.Enabled());
}

// Setting text moves Qt's caret, so equal text is not set again, and for edits and memos the
// selection is then restored from the model.
void TQtWidgetSet::SetText(TControl& control) {
  QWidget* widget = WidgetOf(control);
  if (!widget) return;
  QString text = ToQString(control.Text());
  if (widget->isWindow()) {
    widget->setWindowTitle(text);
  } else if (auto* edit = As<QLineEdit>(widget)) {
    if (edit->text() != text) edit->setText(text);
    SetEditState(control);
  } else if (auto* memo = As<QPlainTextEdit>(widget)) {
    // Qt gives a memo's text back with single line feeds; without this step the comparison below
    // would fail for text with line breaks and set it each time.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (memo->toPlainText() != text) memo->setPlainText(text);
    SetEditState(control);
  } else if (auto* box = As<QComboBox>(widget)) {
    if (box->isEditable()) box->setEditText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Tool buttons show their icon alone, so their caption is not passed on.
    if (!dynamic_cast<TToolButton*>(&control)) button->setText(Plain(control.Caption()));
  } else if (auto* group = As<QGroupBox>(widget)) {
    group->setTitle(Plain(control.Caption()));
  } else {
    widget->update();  // painted controls show their caption when they paint
  }
}

void TQtWidgetSet::SetColor(TControl& control) {
  QWidget* widget = WidgetOf(control);
  if (!widget) return;
  QColor color = ToQColor(control.Color());
  if (!color.isValid()) return;
  const Native* native = Find(control);
  // For a form this is the client area rather than the window, so the colour appears where the
  // controls lie.
  QWidget* surface = native->container;
  QPalette palette = surface->palette();
  // Qt paints the background of input fields with the Base role and that of other widgets with
  // Window, so a colour set for the wrong role would not show.
  bool field = As<QLineEdit>(widget) || As<QPlainTextEdit>(widget) || As<QListWidget>(widget) ||
               As<QComboBox>(widget);
  palette.setColor(field ? QPalette::Base : QPalette::Window, color);
  surface->setPalette(palette);
  // A child widget paints its Window colour only with auto-fill on. Graphic controls keep it off,
  // so the parent shows through wherever they draw nothing.
  if (!field && !qobject_cast<QAbstractButton*>(widget))
    surface->setAutoFillBackground(!dynamic_cast<TGraphicControl*>(&control));
  widget->update();
}

void TQtWidgetSet::SetFont(TControl& control) {
  const Native* native = Find(control);
  if (!native) return;
  QWidget* widget = native->widget;
  widget->setFont(ToQFont(control.Font()));
  QColor color = ToQColor(control.Font().Color());
  if (color.isValid()) {
    // Labels, input fields and buttons take their text colour from different roles, so all three
    // are set. Starting from the present palette keeps the background that SetColor put there.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
  }
  if (native->container != widget) native->container->setFont(widget->font());
  widget->update();
}

void TQtWidgetSet::SetHint(TControl& control) {
  if (QWidget* widget = WidgetOf(control))
    widget->setToolTip(ToQString(GetShortHint(control.Hint())));
}

void TQtWidgetSet::SetZOrder(TControl& control) {
  // Raising each sibling in list order leaves the last on top, so the whole order is restored
  // whichever control moved.
  TWinControl* parent = control.Parent();
  if (!parent) return;
  // Later controls lie above earlier ones.
  for (TControl* sibling : parent->ControlList())
    if (QWidget* widget = WidgetOf(*sibling)) widget->raise();
}

// The update calls only queue a paint event, and several of them before the event loop runs merge
// into one. Update below paints at once instead.
void TQtWidgetSet::Invalidate(TControl& control) {
  const Native* native = Find(control);
  if (!native) return;
  native->widget->update();
  if (native->container != native->widget) native->container->update();
  // The search goes through every level below the container, so widgets nested in panels are
  // reached as well.
  for (QWidget* child : native->container->findChildren<TPaintedWidget*>()) child->update();
}

// Paints now what is invalid, before the caller goes on (a long task shows its progress).
void TQtWidgetSet::Update(TControl& control) {
  const Native* native = Find(control);
  if (!native) return;
  native->widget->repaint();
  for (QWidget* child : native->container->findChildren<TPaintedWidget*>()) child->repaint();
}

// The focus policy set in Register stops clicks and Tab, but not this direct call. An editable
// combo box takes its keys in its edit field, so that field gets the focus.
void TQtWidgetSet::SetFocus(TWinControl& control) {
  QWidget* widget = WidgetOf(control);
  if (!widget) return;
  if (auto* combo = As<QComboBox>(widget); combo && combo->lineEdit()) widget = combo->lineEdit();
  widget->setFocus(Qt::OtherFocusReason);
}

void TQtWidgetSet::SetEditState(TControl& control) {
  QWidget* widget = WidgetOf(control);
  auto* model = dynamic_cast<TCustomEdit*>(&control);
  if (!widget || !model) return;
  if (auto* edit = As<QLineEdit>(widget)) {
    edit->setReadOnly(model->ReadOnly());
    edit->setEchoMode(model->PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
    // Without a selection just the caret is placed, which also clears a selection the field still
    // shows.
    if (model->SelLength() > 0)
      edit->setSelection(model->SelStart(), model->SelLength());
    else
      edit->setCursorPosition(model->SelStart());
  } else if (auto* memo = As<QPlainTextEdit>(widget)) {
    memo->setReadOnly(model->ReadOnly());
    // The model counts a line break as CR LF, Qt as one character.
    QString text = ToQString(model->Text());
    // In "ab", CR LF, "cd" the model's position 4 stands before "c". One line break lies to its
    // left, so Qt's position is 3. The clamp keeps a position past the end within what the widget
    // holds, since Qt rejects one outside it.
    auto position = [&](int at) {
      int inQt = at - static_cast<int>(text.left(at).count(QStringLiteral("\r\n")));
      return std::clamp(inQt, 0, static_cast<int>(memo->toPlainText().size()));
    };
    QTextCursor caret = memo->textCursor();
    // The first call sets both anchor and caret; the second moves the caret alone and so selects
    // the text between them.
    caret.setPosition(position(model->SelStart()));
    caret.setPosition(position(model->SelStart() + model->SelLength()), QTextCursor::KeepAnchor);
    memo->setTextCursor(caret);
  }
}

// Refilling loses Qt's current item, and a combo box that was empty picks its first entry by
// itself, so SetItemIndex follows each time. The activated signal is not emitted for changes made
// by the program, so the model does not hear of this as a choice. For a memo the lines are its
// text.
void TQtWidgetSet::SetItems(TControl& control) {
  QWidget* widget = WidgetOf(control);
  if (!widget) return;
  QStringList items;
  auto collect = [&](const TStrings& strings) {
    for (int i = 0; i < strings.Count(); ++i) items << ToQString(strings.Strings(i));
  };
  if (auto* box = As<QComboBox>(widget)) {
    collect(static_cast<TCustomComboBox&>(control).Items());
    box->clear();
    box->addItems(items);
    SetItemIndex(control);
  } else if (auto* list = As<QListWidget>(widget)) {
    collect(static_cast<TCustomListBox&>(control).Items());
    list->clear();
    list->addItems(items);
    SetItemIndex(control);
  } else if (auto* memo = dynamic_cast<TCustomMemo*>(&control)) {
    SetText(*memo);
  }
}

void TQtWidgetSet::SetItemIndex(TControl& control) {
  QWidget* widget = WidgetOf(control);
  if (auto* box = As<QComboBox>(widget)) {
    auto& combo = static_cast<TCustomComboBox&>(control);
    // An index of -1 clears the choice.
    box->setCurrentIndex(combo.ItemIndex());
    // Choosing an item puts that item's text into the edit field, so the model's own text must be
    // set afterwards.
    if (box->isEditable()) box->setEditText(ToQString(combo.Text()));
  } else if (auto* list = As<QListWidget>(widget)) {
    auto& model = static_cast<TCustomListBox&>(control);
    list->setCurrentRow(model.ItemIndex());
    // Setting the current row changes Qt's selection as well, so the selected state of each item
    // is written after it.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(model.Selected(i));
  }
}

void TQtWidgetSet::SetStyle(TControl& control) {
  if (auto* dialogEdit = dynamic_cast<TDBComboDlg*>(&control)) {
    QWidget* widget = WidgetOf(control);
    if (auto* button = widget ? widget->findChild<QToolButton*>("dialogButton") : nullptr) {
      // The button is a square at the right edge: in a control of 120 by 21 it starts at 99 and is
      // 21 wide and high.
      int size = control.Height();
      button->setGeometry(control.Width() - size, 0, size, size);
      button->setVisible(dialogEdit->ShowButton());
    }
  }
  if (auto* box = As<QComboBox>(WidgetOf(control)))
    box->setEditable(!static_cast<TCustomComboBox&>(control).IsListStyle());
  SetPicture(control);
  Invalidate(control);
}

void TQtWidgetSet::SetChecked(TControl& control) {
  QWidget* widget = WidgetOf(control);
  if (!widget) return;
  if (auto* check = As<QCheckBox>(widget)) {
    auto state = static_cast<TCustomCheckBox&>(control).State();
    // The third state is allowed just while the model holds it; otherwise the box has two states.
    check->setTristate(state == TCheckBoxState::cbGrayed);
    check->setCheckState(state == TCheckBoxState::cbChecked  ? Qt::Checked
                         : state == TCheckBoxState::cbGrayed ? Qt::PartiallyChecked
                                                             : Qt::Unchecked);
  } else if (auto* radio = As<QRadioButton>(widget)) {
    radio->setChecked(static_cast<TRadioButton&>(control).Checked());
  } else if (auto* tool = As<QToolButton>(widget)) {
    auto& button = static_cast<TToolButton&>(control);
    // Qt ignores setChecked on a button that is not checkable, so a button that is down is made
    // checkable whatever its style.
    tool->setCheckable(button.Style() == TToolButtonStyle::tbsCheck || button.Down());
    tool->setChecked(button.Down());
  } else {
    widget->update();
  }
}

void TQtWidgetSet::SetPicture(TControl& control) {
  QWidget* widget = WidgetOf(control);
  if (!widget) return;
  if (auto* tool = As<QToolButton>(widget)) {
    auto& button = static_cast<TToolButton&>(control);
    // The pictures belong to the tool bar; a button with another kind of parent gets no icon.
    auto* bar = dynamic_cast<TToolBar*>(button.Parent());
    tool->setIcon(ImageIcon(bar ? bar->Images() : nullptr, button.ImageIndex()));
    // The icon leaves a margin inside the button: 23 by 22 gives a picture of 16 by 16.
    tool->setIconSize(QSize(control.Width() - 7, control.Height() - 6));
    tool->setEnabled(!button.IsSeparator() && control.Enabled());
    tool->setAutoRaise(true);
    tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A drop-down button shows its arrow; a press on the arrow drops the button's menu.
    tool->setPopupMode(button.Style() == TToolButtonStyle::tbsDropDown
                           ? QToolButton::MenuButtonPopup
                           : QToolButton::DelayedPopup);
  } else if (auto* push = As<QPushButton>(widget)) {
    if (auto* bit = dynamic_cast<TBitBtn*>(&control); bit && !bit->Glyph().Empty()) {
      QImage strip = ToQImage(bit->Glyph(), true);
      // The glyph may hold several pictures side by side, and the first one is used: a strip 32
      // wide with 2 glyphs gives 16. The lower limit of 1 avoids a division by zero.
      int width = strip.width() / std::max(bit->NumGlyphs(), 1);
      push->setIcon(QIcon(QPixmap::fromImage(strip.copy(0, 0, width, strip.height()))));
    }
  } else {
    widget->update();
  }
}

void TQtWidgetSet::SetProgress(TControl& control) {
  if (dynamic_cast<TGauge*>(&control)) Invalidate(control);
}

void TQtWidgetSet::SetPages(TControl& control) {
  auto* pages = dynamic_cast<TPageControl*>(&control);
  auto* widget = dynamic_cast<TPagesWidget*>(WidgetOf(control));
  if (!pages || !widget) return;
  QTabBar& tabs = widget->Tabs();
  while (tabs.count() > 0) tabs.removeTab(0);
  // Only visible tabs are shown; tab index n is the n-th visible page, as in the model.
  for (int i = 0; i < pages->PageCount(); ++i)
    if (TTabSheet* page = pages->Pages(i); page->TabVisible()) tabs.addTab(Plain(page->Caption()));
  tabs.setGeometry(0, 0, control.Width(), pages->DisplayRect().Top);
  // Refilling the bar leaves Qt with a current tab of its own choosing, so the model's page is set
  // last.
  SetActivePage(control);
}

void TQtWidgetSet::SetActivePage(TControl& control) {
  auto* pages = dynamic_cast<TPageControl*>(&control);
  auto* widget = dynamic_cast<TPagesWidget*>(WidgetOf(control));
  if (!pages || !widget) return;
  int tab = pages->TabIndex();
  // Without an active visible page the index is out of range, and the bar keeps the tab it has.
  if (tab >= 0 && tab < widget->Tabs().count()) widget->Tabs().setCurrentIndex(tab);
}

void TQtWidgetSet::SetPanels(TControl& control) {
  auto* bar = dynamic_cast<TStatusBar*>(&control);
  QWidget* widget = WidgetOf(control);
  if (!bar || !widget) return;
  // The labels are made anew on each call, so those of the previous call must go first or they
  // would pile up.
  qDeleteAll(widget->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
  auto addLabel = [&](const std::string& text, int left, int width) {
    auto* label = new QLabel(ToQString(text), widget);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setGeometry(left, 2, width, control.Height() - 2);
    label->setFocusPolicy(Qt::NoFocus);
    // A child added to a window already on screen stays hidden until it is shown.
    label->show();
  };
  if (bar->SimplePanel()) return addLabel(bar->SimpleText(), 0, control.Width());
  int left = 0;
  for (int i = 0; i < bar->Panels().Count(); ++i) {
    const TStatusPanel* panel = bar->Panels().Items(i);
    bool last = i + 1 == bar->Panels().Count();
    // The last panel takes the space that is left, whatever its own width. In a bar 300 wide,
    // panels of 100 and 50 start at 0 and 102, and the last starts at 154 and gets 146.
    int width = last ? std::max(control.Width() - left, 0) : panel->Width();
    addLabel(panel->Text(), left, width);
    left += width + 2;
  }
}

void TQtWidgetSet::SetGrid(TControl& control) {
  auto* view = dynamic_cast<TGridView*>(WidgetOf(control));
  // Controls without a grid view paint themselves, so a repaint is enough for them. The cast below
  // holds because NewWidget makes a grid view for a TwwDBGrid alone.
  if (!view) return Invalidate(control);
  view->ShowGrid(static_cast<TwwDBGrid&>(control));
}

void TQtWidgetSet::SetCell(TControl& control, int col, int row) {
  auto* view = dynamic_cast<TGridView*>(WidgetOf(control));
  if (!view) return Invalidate(control);
  // The column and row are the grid's, with title row and indicator counted; CellChanged turns
  // them into a header or cell change. The current cell is shown again afterwards, as it may have
  // moved as well.
  view->Model().CellChanged(col, row);
  view->ShowCurrentCell(static_cast<TwwDBGrid&>(control));
}

void TQtWidgetSet::ShowWindow(TCustomForm& form) {
  QWidget* window = WidgetOf(form);
  if (!window) return;
  // Qt applies a change of modality when a window is shown, so it is set before SetWindowState
  // shows it.
  window->setWindowModality(form.Modal() ? Qt::ApplicationModal : Qt::NonModal);
  ApplyWindowGeometry(form);
  window->setWindowTitle(ToQString(form.Caption()));
  // This call is what puts the window on screen; raising it and setting the focus come after, when
  // there is a window to act on.
  SetWindowState(form);
  Raise(*window);
  ScreenshotWhenPainted(*window);
  if (TWinControl* focused = form.FocusedControl(); focused != &form) SetFocus(*focused);
}

void TQtWidgetSet::HideWindow(TCustomForm& form) {
  if (QWidget* window = WidgetOf(form)) window->hide();
}

void TQtWidgetSet::SetWindowState(TCustomForm& form) {
  QWidget* window = WidgetOf(form);
  // The show calls below also make a hidden window visible, so a state set on a hidden form waits
  // until ShowWindow comes here again.
  if (!window || !form.Visible()) return;
  switch (form.WindowState()) {
    case TWindowState::wsMaximized: window->showMaximized(); break;
    case TWindowState::wsMinimized: window->showMinimized(); break;
    case TWindowState::wsNormal: window->showNormal(); break;
  }
}

void TQtWidgetSet::SetBorder(TCustomForm& form) {
  QWidget* window = WidgetOf(form);
  if (!window) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (form.BorderStyle()) {
    case TFormBorderStyle::bsNone: flags |= Qt::FramelessWindowHint; break;
    // The Dialog and Tool types already contain the Window bit, so they replace the flags instead
    // of being added to them.
    case TFormBorderStyle::bsDialog: flags = Qt::Dialog; break;
    case TFormBorderStyle::bsToolWindow:
    case TFormBorderStyle::bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
  }
  // Changing the flags hides the window, so equal flags are left alone and a visible window is
  // shown again afterwards.
  if (window->windowFlags() == flags) return;
  bool shown = window->isVisible();
  window->setWindowFlags(flags);
  if (shown) window->show();
}

void TQtWidgetSet::BringToFront(TCustomForm& form) {
  if (QWidget* window = WidgetOf(form)) Raise(*window);
}

void TQtWidgetSet::SetMenu(TCustomForm& form) {
  // The menu comes before the geometry, because whether there is a bar decides where the client
  // area starts.
  RebuildMenu(form);
  ApplyWindowGeometry(form);
}

void TQtWidgetSet::ShowMenuItem(const TMenuItem& item, QAction& action) const {
  if (item.IsLine()) {
    action.setSeparator(true);
  } else {
    action.setText(MenuText(item));
  }
  action.setEnabled(item.Enabled());
  action.setVisible(item.Visible());
  // Qt shows a check only on a checkable action, so an item that is checked is made checkable even
  // without AutoCheck or RadioItem.
  action.setCheckable(item.Checked() || item.AutoCheck() || item.RadioItem());
  action.setChecked(item.Checked());
}

void TQtWidgetSet::AddMenuItems(QWidget& menu, const TMenuItem& parent) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    QAction* action = nullptr;
    // An item with children becomes a submenu, filled by recursion and owned by the menu above it;
    // it gets no click handler, since choosing it just opens the submenu.
    if (item->Count() > 0) {
      auto* sub = new QMenu(Plain(item->Caption()), &menu);
      AddMenuItems(*sub, *item);
      action = sub->menuAction();
    } else {
      action = new QAction(&menu);
      core::Weak<TComponent> guard(item);
      QObject::connect(action, &QAction::triggered, [guard] {
        if (auto* chosen = dynamic_cast<TMenuItem*>(guard.Get())) chosen->IntfClick();
      });
    }
    ShowMenuItem(*item, *action);
    menu.addAction(action);
    // Building an item again overwrites its entry, so SetMenuItem and OpenMenu work on the action
    // made last.
    actions_[item] = Action{core::Weak<TComponent>(item), action};
  }
}

// The bar is replaced as a whole rather than compared item by item. Without a menu the bar is
// dropped, and the room it took is given back when the geometry is next applied.
void TQtWidgetSet::RebuildMenu(TCustomForm& form) {
  auto* window = dynamic_cast<TWindowWidget*>(WidgetOf(form));
  if (!window) return;
  if (!form.Menu()) return window->DropBar();
  QMenuBar& bar = window->NewBar();
  AddMenuItems(bar, *form.Menu()->Items());
  bar.show();
}

// A known item is changed in place. An item without an action leads to a rebuild only if it
// belongs to the main menu of a window; one of a pop-up menu needs none, since Popup builds its
// menu from the model each time.
void TQtWidgetSet::SetMenuItem(TMenuItem& item) {
  auto it = actions_.find(&item);
  if (it != actions_.end() && it->second.item && it->second.action)
    return ShowMenuItem(item, *it->second.action);
  // A new item: the menu bar of the window that shows the menu is built again.
  for (auto& [control, native] : natives_)
    if (auto* form = dynamic_cast<TCustomForm*>(native.control.Get());
        form && form->Menu() && item.GetParentMenu() == form->Menu())
      return RebuildMenu(*form);
}

// The position is in screen coordinates. The call blocks in a nested event loop until the menu
// closes, so a click handler runs before it returns, and the Qt menu is gone afterwards.
void TQtWidgetSet::Popup(TPopupMenu& menu, int x, int y) {
  QMenu popup;
  AddMenuItems(popup, *menu.Items());
  popup.exec(QPoint(x, y));
}

// Works for items that lie directly on a menu bar; the action of a nested item is not associated
// with a bar, and nothing opens.
void TQtWidgetSet::OpenMenu(TMenuItem& item) {
  auto it = actions_.find(&item);
  if (it == actions_.end() || !it->second.item || !it->second.action) return;
  for (QObject* owner : it->second.action->associatedObjects())
    if (auto* bar = qobject_cast<QMenuBar*>(owner)) return bar->setActiveAction(it->second.action);
}

// Qt stacks override cursors, so the stack is emptied first and one restore is enough the next
// time. Cursors other than the two waiting ones leave each widget with its own.
void TQtWidgetSet::SetCursor(TCursor cursor) {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (cursor == crHourGlass || cursor == crSQLWait) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtWidgetSet::ProcessEvents(TApplication&) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Handlers run by these events may have freed controls, so their widgets are cleared away before
  // the caller goes on.
  SweepFreed();
}

void TQtWidgetSet::WaitForEvents(TApplication& application) {
  // Input delivered a moment ago may have ended a modal run: its loop must look first.
  for (TCustomForm* modal : application.ModalForms())
    if (modal->ModalResult() != mrNone) return;
  // The idle wait of the model's message loop (and of every modal run, which nests it).
  QEventLoop loop;
  // Blocks while nothing is pending and returns once events have been handled, so the model's loop
  // can look at its own state between rounds.
  loop.processEvents(QEventLoop::WaitForMoreEvents);
}

bool TQtWidgetSet::ExecuteSaveDialog(TSaveDialog& dialog) {
  // "Text files|*.txt|All|*.*" as Qt's "Text files (*.txt);;All (*.*)".
  QStringList parts = ToQString(dialog.Filter()).split('|');
  QStringList filters;
  // Parts are taken in pairs of name and mask. A last name without a mask is skipped: "A|*.a|B"
  // gives one filter, and an empty filter string gives none.
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
  QString start = ToQString(dialog.InitialDir());
  // With both a folder and a file name the dialog starts in the folder with the name filled in;
  // with one of them, that one is used alone.
  if (!dialog.FileName().empty())
    start =
        start.isEmpty() ? ToQString(dialog.FileName()) : start + "/" + ToQString(dialog.FileName());
  QString chosen = QFileDialog::getSaveFileName(
      QApplication::activeWindow(), ToQString(dialog.Title()), start, filters.join(";;"));
  // An empty result means the user cancelled, and the model's file name stays as it was.
  if (chosen.isEmpty()) return false;
  dialog.SetFileName(FromQString(chosen));
  return true;
}

// Metrics are cached because measuring is frequent and building a font is costly. The key holds
// what ToQFont reads from the font, so a new property used there must join it; colour is left out
// because it does not change sizes.
const QFontMetrics& TQtWidgetSet::MetricsOf(const TFont& font) const {
  auto key = std::make_tuple(font.Name(), font.Height(), int(font.Charset()), font.Style());
  auto it = metrics_.find(key);
  if (it == metrics_.end()) it = metrics_.emplace(key, QFontMetrics(ToQFont(font))).first;
  return it->second;
}

// The length is passed because a string view need not end in a zero byte. Bytes are decoded as
// UTF-8 first, so the width is that of characters and not of bytes.
int TQtWidgetSet::TextWidth(const TFont& font, std::string_view text) const {
  return MetricsOf(font).horizontalAdvance(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// This is ascent plus descent, without the extra space Qt puts between lines.
int TQtWidgetSet::TextHeight(const TFont& font) const { return MetricsOf(font).height(); }

}  // namespace qtws
