/*
 * Drives windows from creation through activation, focus, key input, modal runs and closing, and
 * pumps the queue of posted messages and calls. The widget set reports user actions through the
 * Intf methods, which run the matching form code under RunHandled; calls back to the platform go
 * out through WS() or Tell. The application holds the state that forms share: the screen's form
 * lists, the active form and control, and the stack of modal forms. It must exist before a form or
 * data module is constructed, and a form can be shown only after AfterConstruction. Since an event
 * handler may destroy its own form, methods with work left after a handler hold weak references
 * and test them.
 */
#include "platform/vcl/Forms.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/NullWidgetSet.h"

namespace vcl {

namespace {

// Applications nest: the constructor saves the previous pointer and the destructor puts it back,
// so they must be destroyed in the reverse order of their construction.
TApplication* gCurrent = nullptr;

// The character a key makes (US layout); 0 for keys that type nothing.
TKeyChar KeyToChar(uint16_t key, TShiftState shift) {
  // With Ctrl or Alt held the key is a command, so DeliverKeyDown makes no key press from it.
  if (shift & (ssCtrl | ssAlt)) return 0;
  bool shifted = shift & ssShift;
  // Key codes of letters are the capitals. Without Shift, 'C' (67) becomes 67 - 65 + 97 = 99,
  // which is 'c'.
  if (key >= 'A' && key <= 'Z') return shifted ? key : TKeyChar(key - 'A' + 'a');
  // The digit indexes the string of shifted characters, so Shift+2 picks index 2, '@'.
  if (key >= '0' && key <= '9') return shifted ? TKeyChar(")!@#$%^&*("[key - '0']) : TKeyChar(key);
  switch (key) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return 13;
    case VK_BACK: return 8;
    case VK_ESCAPE: return 27;
    case VK_TAB: return 9;
    default: return 0;
  }
}

}  // namespace

// Throws when no application exists. Code that may run after the application is gone, such as the
// destructors here, asks TApplication::Current() and tests for null instead.
TApplication& Application() {
  if (!gCurrent) throw EInvalidOperation("No application context exists");
  return *gCurrent;
}

TScreen& Screen() { return Application().Screen(); }

void HandleInputException(TObject* sender) { Application().HandleException(sender); }

// Does nothing without an application, so tracing does not raise the error that Application()
// would.
void TraceEvent(const TComponent& sender, std::string_view event, std::string_view detail) {
  if (gCurrent) gCurrent->RecordEvent(sender, event, detail);
}

// --- TCustomForm ---

ORM_PROPERTIES(TCustomForm, TWinControl) {
  p.String("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption).Type("TCaption");
  p.Integer("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth);
  p.Integer("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight);
  p.Enumeration<TPosition>(
       "Position",
       {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
        "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
       &TCustomForm::Position, &TCustomForm::SetPosition)
      .Type("TPosition");
  p.Enumeration<TFormBorderStyle>(
       "BorderStyle",
       {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
       &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle)
      .Type("TFormBorderStyle");
  p.SetOf("BorderIcons", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"},
          &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
      .Type("TBorderIcons");
  p.Enumeration<TWindowState>("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"},
                              &TCustomForm::WindowState, &TCustomForm::SetWindowState)
      .Type("TWindowState");
  p.Boolean("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
  p.Boolean("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled);
  p.Object("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
  p.Object("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
  p.EventProperty("OnCreate", &TCustomForm::OnCreate);
  p.EventProperty("OnDestroy", &TCustomForm::OnDestroy);
  p.EventProperty("OnShow", &TCustomForm::OnShow);
  p.EventProperty("OnHide", &TCustomForm::OnHide);
  p.EventProperty("OnActivate", &TCustomForm::OnActivate);
  p.EventProperty("OnDeactivate", &TCustomForm::OnDeactivate);
  p.EventProperty("OnPaint", &TCustomForm::OnPaint);
  p.EventProperty("OnClose", &TCustomForm::OnClose);
  p.EventProperty("OnCloseQuery", &TCustomForm::OnCloseQuery);
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  // The fields are set directly, so no setter reacts while the object is still being built.
  visible_ = false;
  parentFont_ = false;
  parentShowHint_ = false;
  color_ = clBtnFace;
  Application().Screen().AddForm(this);
}

// Repeats the clean-up of BeforeDestruction with a test for the application. It also covers a form
// whose derived constructor throws: only the destructors of the finished bases run then, and the
// screen must not keep the pointer.
TCustomForm::~TCustomForm() {
  if (TApplication* app = TApplication::Current()) {
    app->Screen().RemoveForm(this);
    auto& modal = app->modalForms_;
    modal.erase(std::remove(modal.begin(), modal.end(), this), modal.end());
    if (app->MainForm() == this) app->SetMainForm(nullptr);
  }
}

// The second phase of creation, which runs once. created_ is set before OnCreate fires, so a
// handler that calls Show takes the full path in VisibleChanged instead of being refused.
void TCustomForm::AfterConstruction() {
  if (created_) return;
  created_ = true;
  CompleteDesign(*this);
  DoCreate();
  // A design that had the window visible takes effect here, after OnCreate has had the chance to
  // prepare the form.
  if (showAfterCreate_ && IsAlive()) Show();
}

int TCustomForm::FrameWidth() const {
  if (borderStyle_ == TFormBorderStyle::bsNone) return 0;
  return 2 * WS().SystemMetric(TSystemMetric::FrameWidth);
}

// Both borders, the caption and, if there is one, the menu bar. With a border of 4, a caption of
// 20 and a menu of 19 this gives 8 + 20 + 19 = 47. The result changes with borderStyle_ and menu_,
// so their setters must resize the window.
int TCustomForm::FrameHeight() const {
  if (borderStyle_ == TFormBorderStyle::bsNone) return 0;
  int height = 2 * WS().SystemMetric(TSystemMetric::FrameWidth) +
               WS().SystemMetric(TSystemMetric::CaptionHeight);
  if (menu_) height += WS().SystemMetric(TSystemMetric::MenuHeight);
  return height;
}

// The client size is what the frame leaves of the outer size, never below 0: a width of 308 with a
// frame of 8 gives 300. It is stored before the base call, so code which that call triggers sees
// the new values.
void TCustomForm::SetBounds(int left, int top, int width, int height) {
  clientWidth_ = std::max(0, width - FrameWidth());
  clientHeight_ = std::max(0, height - FrameHeight());
  TWinControl::SetBounds(left, top, width, height);
}

// Works from the inside out: 300 with a frame of 8 asks for an outer width of 308. A negative
// value counts as 0.
void TCustomForm::SetClientWidth(int value) {
  SetBounds(Left(), Top(), std::max(value, 0) + FrameWidth(), Height());
  clientWidth_ = std::max(value, 0);
}

void TCustomForm::SetClientHeight(int value) {
  SetBounds(Left(), Top(), Width(), std::max(value, 0) + FrameHeight());
  clientHeight_ = std::max(value, 0);
}

// Keeps the client area and lets the outer size change. The client size is saved first, because
// SetBounds derives it anew from the frame of the new style. A client width of 300 with a frame of
// 8 goes from 308 outside to 300 under bsNone.
void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (borderStyle_ == style) return;
  int cw = clientWidth_, ch = clientHeight_;
  borderStyle_ = style;
  SetBounds(Left(), Top(), cw + FrameWidth(), ch + FrameHeight());
  Tell([this](TWidgetSet& ws) { ws.SetBorder(*this); });
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  if (borderIcons_ == icons) return;
  borderIcons_ = icons;
  Tell([this](TWidgetSet& ws) { ws.SetBorder(*this); });
}

void TCustomForm::SetWindowState(TWindowState state) {
  if (windowState_ == state) return;
  windowState_ = state;
  Tell([this](TWidgetSet& ws) { ws.SetWindowState(*this); });
}

void TCustomForm::SetMenu(TMainMenu* menu) {
  if (menu_ == menu) return;
  // Saved for the same reason as in SetBorderStyle: FrameHeight changes as soon as menu_ does, and
  // the client area should not shrink by the menu's height.
  int cw = clientWidth_, ch = clientHeight_;
  if (menu_) RemoveFreeNotification(menu_);
  menu_ = menu;
  // Asks to be told when the menu is destroyed, so that Notification can clear menu_ before it
  // dangles.
  if (menu) FreeNotification(menu);
  SetBounds(Left(), Top(), cw + FrameWidth(), ch + FrameHeight());
  Tell([this](TWidgetSet& ws) { ws.SetMenu(*this); });
}

void TCustomForm::Notification(TComponent* component, Operation operation) {
  TWinControl::Notification(component, operation);
  if (operation != Operation::Remove) return;
  // The pointers are cleared directly rather than through the setters, so no focus events are
  // fired for a control that is going away.
  if (component == menu_) menu_ = nullptr;
  if (component == activeControl_) activeControl_ = nullptr;
  if (component == focused_) focused_ = nullptr;
}

// --- focus ---

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (activeControl_ == control) return;
  // The control must lie inside this form and not be the form itself; null is allowed and means
  // that no control is chosen. While the form is loading, CanFocus is not asked, since the
  // control's own properties may not be complete yet.
  bool allowed = control == nullptr || (control != this && GetParentForm(control) == this &&
                                        (IsLoading() || control->CanFocus()));
  if (!allowed) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  activeControl_ = control;
  // In an inactive form the choice is only remembered; SetActive gives it the focus later.
  if (!IsLoading() && active_) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
  // Read before SetActiveControl, which moves the focus itself when the form is active. Otherwise
  // SetFocus activates the form, and the activation focuses the chosen control.
  bool wasActive = active_;
  SetActiveControl(control);
  if (!wasActive) SetFocus();
}

void TCustomForm::SetFocus() {
  if (active_) return;
  if (!Visible() || !Enabled())
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // While another form is modal the request is dropped without an error.
  if (!Application().AcceptsInput(*this)) return;
  Application().Screen().SetActiveForm(this);
}

// TScreen::SetActiveForm calls this for the form that loses activation and then for the one that
// gains it. active_ changes before the events fire, so handlers see the new state and a repeated
// call does nothing.
void TCustomForm::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  core::Weak<TCustomForm> self(this);
  if (!active) {
    Deactivate();
    return;
  }
  // With no control chosen yet, one is looked up; if none is found, SetWindowFocus falls back to
  // the form itself.
  if (!activeControl_) activeControl_ = FindNextControl(nullptr, true, true, false);
  Activate();
  // The OnActivate handler may have destroyed the form or activated another one, and then the
  // focus must not be pulled back here.
  if (self && active_) SetWindowFocus();
}

void TCustomForm::SetWindowFocus() {
  TWinControl* target = activeControl_ ? activeControl_ : this;
  SetFocusedControl(target);
}

// The focus walk: exits from the control that had the focus up to the nearest parent that
// also holds the new control, then enters down to the new control. A handler that moves
// the focus meanwhile ends the walk (the newer move did its own walk).
bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (!control || (control != this && !ContainsControl(control))) return false;
  // A null activeControl_ stands for the form itself having the focus.
  activeControl_ = control == this ? nullptr : control;
  Application().Screen().SetActiveControl(activeControl_);
  // The first walk starts at the form, so it has enters but no exits.
  if (!focused_) focused_ = this;
  if (focused_ == control) return true;
  // Each new move takes the next number. If a handler starts another move, the number no longer
  // matches and this walk stops with false.
  unsigned serial = ++focusSerial_;
  core::Weak<TCustomForm> self(this);
  if (control->HandleAllocated()) WS().SetFocus(*control);
  auto stillOurs = [&] { return self && focusSerial_ == serial; };
  // Moving from Edit1 in Panel1 to Edit2 in Panel2 exits Edit1, then Panel1, and stops at the
  // form, which holds both. The loop below then enters Panel2 and Edit2.
  while (focused_ && !focused_->ContainsControl(control)) {
    TWinControl* leaving = focused_;
    // focused_ moves on before the handler runs, so a move started inside OnExit walks from the
    // right place and does not exit the same control twice.
    focused_ = leaving->Parent() ? leaving->Parent() : this;
    leaving->DoExit();
    if (!stillOurs()) return false;
  }
  while (focused_ != control) {
    // Climbs from the new control to the direct child of focused_. The climb ends because the
    // first loop left focused_ at a parent of the control.
    TWinControl* entering = control;
    while (entering->Parent() != focused_) entering = entering->Parent();
    focused_ = entering;
    entering->DoEnter();
    if (!stillOurs()) return false;
  }
  return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  if (!control) return;
  // A form on its way out only forgets its pointers; no events fire and the screen is not told.
  if (!IsAlive() || IsDestroying()) {
    if (control->ContainsControl(activeControl_)) activeControl_ = nullptr;
    if (control->ContainsControl(focused_)) focused_ = nullptr;
    return;
  }
  // A control being removed hands its place in the walk to its parent, so no later walk starts
  // from a control that is gone.
  if (removing && focused_ && control->ContainsControl(focused_))
    focused_ = control->Parent() ? control->Parent() : this;
  if (activeControl_ && control->ContainsControl(activeControl_)) {
    if (removing) Application().Screen().SetActiveControl(nullptr);
    // In an active form this also moves the focus to the form itself.
    SetActiveControl(nullptr);
  }
}

void TCustomForm::IntfFocusChanged(TWinControl* control) {
  if (!Application().AcceptsInput(*this)) return;
  RunHandled(this, [&] {
    // Activation comes first because it focuses the remembered activeControl_; the control the
    // platform reported must have the last word.
    if (!active_) Application().Screen().SetActiveForm(this);
    SetFocusedControl(control ? control : this);
  });
}

// --- showing and closing ---

void TCustomForm::PlaceOnScreen() {
  TScreen& screen = Application().Screen();
  // All four centered positions use the middle of the screen; the others keep the bounds as they
  // are. A width of 800 on a screen of 1920 gives a left edge of (1920 - 800) / 2 = 560, and a
  // window wider than the screen gets a negative one.
  switch (position_) {
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter:
      SetBounds((screen.Width() - Width()) / 2, (screen.Height() - Height()) / 2, Width(),
                Height());
      break;
    default: break;
  }
}

// Raising the window is a separate step, so a call on a window that is already visible still
// brings it forward.
void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::VisibleChanged() {
  if (!created_) {
    if (!IsLoading()) {
      // Put back before throwing, so a refused request leaves the form hidden.
      visible_ = false;
      throw EInvalidOperation("Window " + Name() + " must be made with vcl::Create to be shown");
    }
    // A design that shows the window: it appears once it is created.
    if (visible_) {
      // Reset so that the Show in AfterConstruction is a real change from hidden to visible.
      visible_ = false;
      showAfterCreate_ = true;
    }
    return;
  }
  core::Weak<TCustomForm> self(this);
  TScreen& screen = Application().Screen();
  if (visible_) {
    // Only the first showing places the window; later ones keep wherever it has been moved to.
    if (!shownBefore_) PlaceOnScreen();
    shownBefore_ = true;
    CreateHandles();
    // OnShow fires after the handles exist but before the window is shown on the platform. If the
    // handler hides or destroys the form, the remaining steps are dropped.
    DoShow();
    if (!self || !visible_) return;
    WS().ShowWindow(*this);
    if (Application().AcceptsInput(*this)) screen.SetActiveForm(this);
    if (self) Invalidate();
  } else {
    DoHide();
    if (!self) return;
    if (HandleAllocated()) WS().HideWindow(*this);
    // Activation passes to the most recently active form that is visible and accepts input, or to
    // none.
    if (screen.ActiveForm() == this) screen.SetActiveForm(screen.LastActiveVisible(this));
  }
}

// Puts the form on the modal stack, shows it and lets the dialog service run it until a result is
// there. The finish step undoes this both on a normal return and on an exception.
TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || modal_)
    throw EInvalidOperation("Cannot make a visible window modal");
  core::Weak<TCustomForm> self(this);
  TApplication& app = Application();
  // Held weakly because the form that was active may be destroyed during the run.
  core::Weak<TCustomForm> previous(app.Screen().ActiveForm());
  modal_ = true;
  modalResult_ = mrNone;
  // Must come before Show: VisibleChanged activates the form only if AcceptsInput finds it on top
  // of the stack.
  app.modalForms_.push_back(this);
  auto finish = [&] {
    auto& modal = app.modalForms_;
    // Leaves the stack before Hide, otherwise the forms beneath would not count as accepting input
    // and none could be activated. The entry is removed even if the form is gone, as only the
    // pointer value is compared.
    modal.erase(std::remove(modal.begin(), modal.end(), this), modal.end());
    if (!self) return;
    modal_ = false;
    WS().EndModal(*this);
    Hide();
    // Hide has already picked a form by activation order; this gives preference to the one that
    // was active before the run.
    if (TCustomForm* back = previous.Get(); back && back->Visible() && back != this)
      app.Screen().SetActiveForm(back);
  };
  // Stands as the result if an OnShow handler destroys the form before the run starts.
  TModalResult result = mrCancel;
  try {
    WS().BeginModal(*this);
    Show();
    if (self) result = app.Dialogs().RunModal(*this);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

// Tells whether a modal run can end. A result of mrNone means it goes on; any other result must
// first pass OnCloseQuery and OnClose.
bool TCustomForm::TryEndModal() {
  if (modalResult_ == mrNone) return false;
  core::Weak<TCustomForm> self(this);
  try {
    // Starting from caNone makes a refusal by OnCloseQuery act like caNone from OnClose: the
    // result is reset and the window stays open.
    TCloseAction action = TCloseAction::caNone;
    if (CloseQuery()) {
      if (!self) return true;
      action = TCloseAction::caHide;
      DoClose(action);
    }
    if (!self) return true;
    if (action == TCloseAction::caNone)
      modalResult_ = mrNone;
    else if (action == TCloseAction::caFree)
      Release();
  } catch (...) {
    // A failing handler also keeps the window open, so the result must not linger and end the run
    // on the next try.
    if (self) modalResult_ = mrNone;
    Application().HandleException(this);
  }
  // A form destroyed by its handlers ends the run too.
  return !self || modalResult_ != mrNone;
}

void TCustomForm::Close() {
  if (modal_) {
    // A modal form is only marked here; the queries and the closing happen in TryEndModal.
    modalResult_ = mrCancel;
    return;
  }
  core::Weak<TCustomForm> self(this);
  if (!CloseQuery() || !self) return;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (!self || action == TCloseAction::caNone) return;
  // For the main form, any action other than caNone ends the application, even caMinimize.
  if (Application().MainForm() == this)
    Application().Terminate();
  else if (action == TCloseAction::caHide)
    Hide();
  else if (action == TCloseAction::caMinimize)
    SetWindowState(TWindowState::wsMinimized);
  else
    Release();
}

bool TCustomForm::CloseQuery() {
  // Without a handler the form may close.
  bool canClose = true;
  FireEvent(*this, "OnCloseQuery", OnCloseQuery, this, canClose);
  return canClose;
}

// The form is freed from the queue and not at once, because the caller is often one of its own
// handlers. The guard drops the call if the form is destroyed before its turn.
void TCustomForm::Release() {
  Application().QueueCall(this, [this] { Free(); });
}

void TCustomForm::BringToFront() {
  if (HandleAllocated()) WS().BringToFront(*this);
}

bool TCustomForm::IsShortCut(uint16_t key, TShiftState shift) {
  return menu_ && menu_->IsShortCut(key, shift);
}

void TCustomForm::WndProc(TMessage& message) {
  switch (message.Msg) {
    // A WParam of 0 moves forward, any other value moves back.
    case WM_NEXTDLGCTL: SelectNext(activeControl_, message.WParam == 0, true); break;
    case WM_CLOSE: Close(); break;
    default: TWinControl::WndProc(message); break;
  }
}

void TCustomForm::BoundsChanged(bool sized, bool moved) {
  TWinControl::BoundsChanged(sized, moved);
  // The position is packed as 16 bits each, top above left: Left 10 and Top 20 give 20 * 65536 +
  // 10 = 1310730. The masks keep a negative left from spilling into the bits of the top.
  if (moved && created_ && !IsLoading())
    Perform(WM_MOVE, 0, (int64_t(Top() & 0xFFFF) << 16) | (Left() & 0xFFFF));
}

// --- events ---

void TCustomForm::DoCreate() {
  RunHandled(this, [&] { FireEvent(*this, "OnCreate", OnCreate, this); });
}

void TCustomForm::DoDestroy() {
  RunHandled(this, [&] { FireEvent(*this, "OnDestroy", OnDestroy, this); });
}

// These events fire without RunHandled, so callers such as ShowModal and TryEndModal have their
// own catch.
void TCustomForm::DoShow() { FireEvent(*this, "OnShow", OnShow, this); }
void TCustomForm::DoHide() { FireEvent(*this, "OnHide", OnHide, this); }
void TCustomForm::DoClose(TCloseAction& action) {
  FireEvent(*this, "OnClose", OnClose, this, action);
}
void TCustomForm::Activate() { FireEvent(*this, "OnActivate", OnActivate, this); }
void TCustomForm::Deactivate() { FireEvent(*this, "OnDeactivate", OnDeactivate, this); }
void TCustomForm::Paint() { FireEvent(*this, "OnPaint", OnPaint, this); }

// OnDestroy runs first, while the form is still listed and intact. The form then leaves the modal
// stack, so that the search for the next active form can accept the others.
void TCustomForm::BeforeDestruction() {
  DoDestroy();
  TApplication& app = Application();
  auto& modal = app.modalForms_;
  modal.erase(std::remove(modal.begin(), modal.end(), this), modal.end());
  if (visible_) {
    // Cleared directly, so the window disappears without firing OnHide.
    visible_ = false;
    if (HandleAllocated()) WS().HideWindow(*this);
  }
  TScreen& screen = app.Screen();
  // Must be read before RemoveForm, which clears the active form. For the same reason
  // SetActiveForm finds no old form below and sends this one no OnDeactivate.
  bool wasActive = screen.ActiveForm() == this;
  screen.RemoveForm(this);
  if (wasActive) screen.SetActiveForm(screen.LastActiveVisible(this));
  if (app.MainForm() == this) app.SetMainForm(nullptr);
  TWinControl::BeforeDestruction();
}

// --- input ---

void TCustomForm::IntfKeyDown(uint16_t key, TShiftState shift) {
  // Keys are dropped while another form is modal.
  if (!Application().AcceptsInput(*this)) return;
  RunHandled(this, [&] { DeliverKeyDown(FocusedControl(), key, shift); });
}

void TCustomForm::IntfKeyPress(TKeyChar key) {
  if (!Application().AcceptsInput(*this)) return;
  RunHandled(this, [&] { DeliverKeyPress(FocusedControl(), key); });
}

void TCustomForm::IntfKeyUp(uint16_t key, TShiftState shift) {
  if (!Application().AcceptsInput(*this)) return;
  RunHandled(this, [&] {
    core::Weak<TCustomForm> self(this);
    TWinControl* target = FocusedControl();
    core::Weak<TWinControl> guard(target);
    // With KeyPreview the form sees the key first and may set it to 0 to swallow it.
    if (keyPreview_ && target != this) {
      KeyUp(key, shift);
      if (!self || key == 0) return;
    }
    // The preview may have destroyed the focused control.
    if (guard) target->KeyUp(key, shift);
  });
}

// The order of a key is the one the header of this unit gives; each step may end it.
void TCustomForm::DeliverKeyDown(TWinControl* target, uint16_t key, TShiftState shift) {
  core::Weak<TCustomForm> self(this);
  core::Weak<TWinControl> guard(target);
  // A shortcut may run any handler, so both the form and the target are tested even when it
  // reports the key as unused.
  if (MenuShortCut(target, key, shift) || !self || !guard) return;
  if (keyPreview_ && target != this) {
    KeyDown(key, shift);
    if (!self || !guard || key == 0) return;
  }
  target->KeyDown(key, shift);
  // The handler may have changed the key: 0 ends the delivery, and another value goes on to the
  // steps below.
  if (!self || !guard || key == 0) return;
  if (DialogKey(target, key, shift)) return;
  if (!self || !guard) return;
  // Alt+letter stops here whether or not something answers to it, so it makes no key press. The
  // controls are asked first, then the menu bar.
  if (TKeyChar accelerator = AcceleratorOfKey(key, shift)) {
    if (!DialogChar(accelerator) && self && Menu()) Menu()->OpenAccelerator(accelerator);
    return;
  }
  // A Tab used by DialogKey does not get this far, but a control that wants Tab receives it here
  // as character 9.
  if (TKeyChar ch = KeyToChar(key, shift)) DeliverKeyPress(target, ch);
}

// The shortcuts of the pop-up menus up the control's parents, of the window's menu, then
// of the main window's when no modal run holds the input.
bool TCustomForm::MenuShortCut(TWinControl* target, uint16_t key, TShiftState shift) {
  for (TControl* c = target; c; c = c->Parent())
    if (TPopupMenu* menu = c->PopupMenu(); menu && menu->IsShortCut(key, shift)) return true;
  if (IsShortCut(key, shift)) return true;
  TApplication& app = Application();
  if (!app.ModalForms().empty()) return false;
  TCustomForm* main = app.MainForm();
  // The main form is skipped when it is this form, whose menu was already asked above.
  return main && main != this && main->IsShortCut(key, shift);
}

// The character Alt+letter or Alt+digit stands for as an accelerator (0 for other keys).
TKeyChar TCustomForm::AcceleratorOfKey(uint16_t key, TShiftState shift) {
  // Shift may accompany Alt, but any further modifier rules the key out: Alt+Shift+F gives 'F' and
  // Ctrl+Alt+F gives 0.
  if (KeyModifiers(shift) & ~(ssAlt | ssShift) || !(shift & ssAlt)) return 0;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
  return 0;
}

void TCustomForm::DeliverKeyPress(TWinControl* target, TKeyChar key) {
  core::Weak<TCustomForm> self(this);
  core::Weak<TWinControl> guard(target);
  // As with KeyDown, the form may replace the character or set it to 0 before the control gets it.
  if (keyPreview_ && target != this) {
    KeyPress(key);
    if (!self || !guard || key == 0) return;
  }
  target->KeyPress(key);
}

// Returns true when the key is used up as navigation or as a button press, so that no character
// follows.
bool TCustomForm::DialogKey(TWinControl* target, uint16_t key, TShiftState shift) {
  // A control that wants the key for itself is asked before any navigation.
  if (target->WantsKey(key, shift)) return false;
  core::Weak<TWinControl> guard(target);
  // The control and then its parents may claim the key; the form is left out, as its own rules
  // follow.
  for (TWinControl* c = target; c && c != this; c = c->Parent()) {
    if (c->DialogKeyFor(key, shift)) return true;
    // Reported as used, because there is no target left to deliver to.
    if (!guard) return true;
  }
  // Null stands for no current control, as the form itself holds the focus.
  TWinControl* current = target == this ? nullptr : target;
  switch (key) {
    case VK_TAB:
      // Ctrl+Tab and Alt+Tab are left to others.
      if (shift & (ssCtrl | ssAlt)) return false;
      SelectNext(current, !(shift & ssShift), true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (KeyModifiers(shift) || !current || !current->Parent()) return false;
      // Arrows move among the controls beside the focused one.
      current->Parent()->SelectNext(current, key == VK_RIGHT || key == VK_DOWN, false);
      return true;
    case VK_RETURN:
    case VK_ESCAPE: {
      if (KeyModifiers(shift)) return false;
      std::vector<TWinControl*> list;
      GetTabOrderList(list);
      // The first control in tab order that answers to the key and can be used is clicked,
      // wherever the focus is. With two such controls the later one is not reached.
      for (TWinControl* c : list)
        if (c->IsDialogKeyTarget(key, current) && c->CanFocus() && c->EnabledInParents()) {
          TraceEvent(*c, "DialogKey", key == VK_RETURN ? "Enter" : "Esc");
          c->Click();
          return true;
        }
      return false;
    }
    default: return false;
  }
}

void TCustomForm::IntfClose() {
  RunHandled(this, [&] { Close(); });
}

void TCustomForm::IntfPaint() {
  if (!Showing()) return;
  RunHandled(this, [&] { Paint(); });
}

void TCustomForm::IntfSetBounds(int left, int top, int width, int height) {
  RunHandled(this, [&] { ApplyFromWidget([&] { SetBounds(left, top, width, height); }); });
}

TForm::TForm(TComponent* owner) : TCustomForm(owner) {}

// --- TDataModule ---

ORM_PROPERTIES(TDataModule, TComponent) {
  p.EventProperty("OnCreate", &TDataModule::OnCreate);
  p.EventProperty("OnDestroy", &TDataModule::OnDestroy);
}

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {
  Application().Screen().dataModules_.push_back(this);
}

// Uses Current() because the module may outlive the application.
TDataModule::~TDataModule() {
  if (TApplication* app = TApplication::Current()) {
    auto& list = app->Screen().dataModules_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

// The same one-time second phase as for forms, without the showing.
void TDataModule::AfterConstruction() {
  if (created_) return;
  created_ = true;
  CompleteDesign(*this);
  DoCreate();
}

void TDataModule::DoCreate() {
  RunHandled(this, [&] { FireEvent(*this, "OnCreate", OnCreate, this); });
}

void TDataModule::DoDestroy() {
  RunHandled(this, [&] { FireEvent(*this, "OnDestroy", OnDestroy, this); });
}

// The module is still listed while OnDestroy runs, so the handler can find it through the screen.
void TDataModule::BeforeDestruction() {
  DoDestroy();
  auto& list = Application().Screen().dataModules_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  TComponent::BeforeDestruction();
}

// --- TScreen ---

TScreen::TScreen() {
  for (TFont* font : {&iconFont_, &hintFont_, &menuFont_}) {
    font->SetName("MS Sans Serif");
    // A negative height sets the size of the characters rather than of the whole line cell, as in
    // Windows fonts.
    font->SetHeight(-11);
  }
}

int TScreen::Width() const {
  return Application().WidgetSet().SystemMetric(TSystemMetric::ScreenWidth);
}

int TScreen::Height() const {
  return Application().WidgetSet().SystemMetric(TSystemMetric::ScreenHeight);
}

void TScreen::SetCursor(TCursor cursor) {
  if (cursor_ == cursor) return;
  cursor_ = cursor;
  Application().WidgetSet().SetCursor(cursor);
}

// Clears the pointers without firing events, and can be called twice for the same form. Choosing a
// new active form is left to the caller.
void TScreen::RemoveForm(TCustomForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  activationOrder_.erase(std::remove(activationOrder_.begin(), activationOrder_.end(), form),
                         activationOrder_.end());
  if (activeForm_ == form) {
    activeForm_ = nullptr;
    activeControl_ = nullptr;
  }
}

// Searches from the latest activation back. The excluded form is one that is being hidden or
// destroyed; null means no form qualifies.
TCustomForm* TScreen::LastActiveVisible(const TCustomForm* except) const {
  for (auto it = activationOrder_.rbegin(); it != activationOrder_.rend(); ++it)
    if (*it != except && (*it)->Visible() && Application().AcceptsInput(**it)) return *it;
  return nullptr;
}

void TScreen::SetActiveForm(TCustomForm* form) {
  if (activeForm_ == form) return;
  core::Weak<TCustomForm> next(form);
  TCustomForm* old = activeForm_;
  // Set before the events fire, so handlers see the new form as active and a nested call can be
  // noticed below.
  activeForm_ = form;
  activeControl_ = nullptr;
  if (form) {
    // Moving the form to the end keeps it listed once, latest last: activating A in A, B, C gives
    // B, C, A.
    activationOrder_.erase(std::remove(activationOrder_.begin(), activationOrder_.end(), form),
                           activationOrder_.end());
    activationOrder_.push_back(form);
  }
  if (old) old->SetActive(false);
  // The OnDeactivate handler may have destroyed the new form or activated another, and then it
  // must not be activated here.
  if (next && activeForm_ == form) form->SetActive(true);
  OnActiveFormChange(nullptr);
}

void TScreen::SetActiveControl(TWinControl* control) {
  if (activeControl_ == control) return;
  activeControl_ = control;
  OnActiveControlChange(nullptr);
}

// The old cursor is saved before the new one is set, so nested scopes restore them in turn.
TCursorScope::TCursorScope(TCursor cursor) : saved_(Screen().Cursor()) {
  Screen().SetCursor(cursor);
}
TCursorScope::~TCursorScope() {
  if (TApplication* app = TApplication::Current()) app->Screen().SetCursor(saved_);
}

// --- TApplication ---

ORM_PROPERTIES(TApplication, TComponent) {
  p.String("Title", &TApplication::Title, &TApplication::SetTitle);
  p.Integer("HintPause", &TApplication::HintPause, &TApplication::SetHintPause);
  p.Integer("HintHidePause", &TApplication::HintHidePause, &TApplication::SetHintHidePause);
  p.Boolean("ShowHint", &TApplication::ShowHint, &TApplication::SetShowHint);
  p.Integer("HintColor", &TApplication::HintColor, &TApplication::SetHintColor).Type("TColor");
}

TApplication::TApplication(std::unique_ptr<TWidgetSet> widgetSet)
    : TComponent(nullptr), previous_(gCurrent), widgetSet_(std::move(widgetSet)) {
  // There is a widget set even when none is given, so later code uses it without testing.
  if (!widgetSet_) widgetSet_ = std::make_unique<TNullWidgetSet>();
  dialogs_ = std::make_unique<TStandardDialogService>();
  gCurrent = this;
  SetTextMetrics(widgetSet_.get());
}

TApplication::~TApplication() {
  // Components go first, while gCurrent still points here, because forms and data modules call
  // Application() in BeforeDestruction. Calls they queued are discarded afterwards.
  DestroyComponents();
  queue_.clear();
  gCurrent = previous_;
  SetTextMetrics(previous_ ? &previous_->WidgetSet() : nullptr);
}

TApplication* TApplication::Current() { return gCurrent; }

// The caller gets the service that was in use and can hand it back later. Passing null installs
// the standard one.
std::unique_ptr<TDialogService> TApplication::SetDialogs(std::unique_ptr<TDialogService> dialogs) {
  std::swap(dialogs, dialogs_);
  if (!dialogs_) dialogs_ = std::make_unique<TStandardDialogService>();
  return dialogs;
}

void TApplication::SetHintPause(int ms) { hintPause_ = ms; }
void TApplication::SetHintHidePause(int ms) { hintHidePause_ = ms; }

void TApplication::SetShowHint(bool value) {
  if (showHint_ == value) return;
  showHint_ = value;
  widgetSet_->SetHintSettings(*this);
}

void TApplication::SetHintColor(TColor color) {
  if (hintColor_ == color) return;
  hintColor_ = color;
  widgetSet_->SetHintSettings(*this);
}

void TApplication::Run() {
  if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
  while (!terminated_) HandleMessage();
}

void TApplication::PostMessage(TWinControl* target, uint32_t msg, int64_t wparam, int64_t lparam,
                               TComponent* object) {
  if (!target) return;
  Posted posted;
  posted.target = target;
  posted.message.Msg = msg;
  posted.message.WParam = wparam;
  posted.message.LParam = lparam;
  posted.message.Object = object;
  // The target is held weakly; if it is destroyed before its turn, ProcessOne drops the message.
  queue_.push_back(std::move(posted));
}

// Runs at once, ahead of anything queued, and returns the answer; a null target gives 0.
int64_t TApplication::SendMessage(TWinControl* target, uint32_t msg, int64_t wparam, int64_t lparam,
                                  TComponent* object) {
  return target ? target->Perform(msg, wparam, lparam, object) : 0;
}

void TApplication::QueueCall(TComponent* guard, std::function<void()> call) {
  Posted posted;
  posted.target = guard;
  // A null target alone could mean either no guard or a guard that was destroyed. The flag tells
  // them apart, so only the second case cancels the call.
  posted.guarded = guard != nullptr;
  posted.call = std::move(call);
  queue_.push_back(std::move(posted));
}

bool TApplication::ProcessOne() {
  if (queue_.empty()) return false;
  // Taken off the queue before it runs, because its code may post more or pump the queue itself.
  Posted posted = std::move(queue_.front());
  queue_.pop_front();
  TComponent* target = posted.target.Get();
  try {
    if (posted.call) {
      if (target || !posted.guarded) posted.call();
    } else if (auto* control = dynamic_cast<TWinControl*>(target)) {
      control->WndProc(posted.message);
    }
  } catch (...) {
    // A failing handler is reported and the loop goes on; the item still counts as processed.
    HandleException(target);
  }
  return true;
}

// Empties the queue, including what is posted along the way, but neither idles nor waits.
void TApplication::ProcessMessages() {
  widgetSet_->ProcessEvents(*this);
  while (ProcessOne()) {
  }
}

void TApplication::HandleMessage() {
  widgetSet_->ProcessEvents(*this);
  // One item per pass, so platform events get a turn between queued ones and idling starts only
  // when the queue is empty.
  if (ProcessOne()) return;
  Idle();
  // OnIdle may have queued something or ended the application, and waiting would then hold that
  // up.
  if (queue_.empty() && !terminated_) widgetSet_->WaitForEvents(*this);
}

void TApplication::Idle() {
  bool done = true;
  try {
    OnIdle(this, done);
  } catch (...) {
    HandleException(this);
  }
}

// Must be called from inside a catch block; with no exception in flight it does nothing.
void TApplication::HandleException(TObject* sender) {
  std::exception_ptr error = std::current_exception();
  if (!error) return;
  try {
    // Thrown again so that the handlers below can sort it by type. EAbort has to come before the
    // general case to stay silent.
    std::rethrow_exception(error);
  } catch (const core::EAbort&) {
    // the silent abort: the operation stops without a word
  } catch (const std::exception& e) {
    if (OnException)
      OnException(sender, e);
    else
      ShowException(e);
  } catch (...) {
    ShowException(std::runtime_error("Unknown exception"));
  }
}

void TApplication::ShowException(const std::exception& error) {
  MessageBox(error.what(), title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  TMessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.flags = flags;
  return dialogs_->ShowMessageBox(request);
}

TWinControl* TApplication::FindControl(THandle handle) const {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second;
}

void TApplication::RegisterHandle(THandle handle, TWinControl* control) {
  handles_[handle] = control;
}
void TApplication::UnregisterHandle(THandle handle) { handles_.erase(handle); }

// Only the top of the modal stack gets input: if A opens B and B opens C, C alone accepts it. With
// no modal form, every form does.
bool TApplication::AcceptsInput(const TCustomForm& form) const {
  return modalForms_.empty() || modalForms_.back() == &form;
}

void TApplication::RecordEvent(const TComponent& sender, std::string_view event,
                               std::string_view detail) {
  if (eventObserver_) eventObserver_(sender, event, detail);
}

void PostMessage(TWinControl* target, uint32_t msg, int64_t wparam, int64_t lparam,
                 TComponent* object) {
  Application().PostMessage(target, msg, wparam, lparam, object);
}

int64_t SendMessage(TWinControl* target, uint32_t msg, int64_t wparam, int64_t lparam,
                    TComponent* object) {
  return Application().SendMessage(target, msg, wparam, lparam, object);
}

// A handle that belongs to no control is ignored.
void PostMessage(THandle handle, uint32_t msg, int64_t wparam, int64_t lparam) {
  if (TWinControl* target = Application().FindControl(handle))
    Application().PostMessage(target, msg, wparam, lparam);
}

void RepaintWindow(THandle handle) {
  TWinControl* control = Application().FindControl(handle);
  if (!control) {
    // A handle without a control of ours goes to the widget set. Otherwise a form paints at once,
    // while other controls are only marked for repainting.
    Application().WidgetSet().RepaintWindow(handle);
    return;
  }
  if (auto* form = dynamic_cast<TCustomForm*>(control))
    form->IntfPaint();
  else
    control->Invalidate();
}

}  // namespace vcl
