#pragma once
// Windows, data modules and the application context.
//
// TCustomForm: caption, client size, position, border, window state, show/hide, modal runs
// with modal results, closing with close action and close query, key preview, the active
// control and the focus walk, window messages. TDataModule: a non-visual container.
//
// A key pressed in a window goes through these steps in order; a step that handles the key
// (or a handler that sets it to 0, or frees the window or the control) ends it:
//   1. shortcuts: the pop-up menus up the focused control's parents, the window's menus,
//      then the main window's menus when no modal run holds the input;
//   2. key preview: the window's OnKeyDown, when KeyPreview is set;
//   3. the focused control's OnKeyDown and its own handling of the key;
//   4. dialog keys: Tab, the arrows, Enter and Esc move the focus or reach the default and
//      cancel buttons, unless the focused control wants them;
//   5. dialog characters: Alt+letter or Alt+digit goes to the first shown, enabled control
//      whose caption carries it as its "&" accelerator (labels focus their focus control,
//      buttons click, check boxes take the focus and toggle, tabs select their page), else
//      opens the item of the window's menu bar that carries it; else nothing happens;
//   6. the character the key types: the window's OnKeyPress (key preview), then the
//      focused control's.
// TApplication: the one context object (widget set, dialog service, screen, message queue,
// hint settings, exception handling); tests create a fresh one.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Design.h"
#include "platform/vcl/Menus.h"

namespace vcl {

class TDialogService;
class TCustomForm;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = unsigned;  // bit i = TBorderIcon i
constexpr TBorderIcons BorderIcon(TBorderIcon icon) { return 1u << static_cast<unsigned>(icon); }
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};

using TCloseEvent = core::Event<TObject*, TCloseAction&>;
using TCloseQueryEvent = core::Event<TObject*, bool&>;

class TCustomForm : public TWinControl, public TDesignState {
  ORM_CLASS(TCustomForm)
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // Runs after the most derived constructor (Create<T> calls it): completes the design and
  // fires OnCreate.
  void AfterConstruction();

  int ClientWidth() const override { return clientWidth_; }
  int ClientHeight() const override { return clientHeight_; }
  void SetClientWidth(int value) override;
  void SetClientHeight(int value) override;
  void SetBounds(int left, int top, int width, int height) override;

  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons);
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState state);
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool value) { keyPreview_ = value; }
  bool Scaled() const { return scaled_; }
  void SetScaled(bool value) { scaled_ = value; }
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);

  // The control that has (or gets, when the window is activated) the focus; null when the
  // window itself has it.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  // The control the focus walk last reached (the window itself when no control).
  TWinControl* FocusedControl() const {
    return focused_ ? focused_ : const_cast<TCustomForm*>(this);
  }
  void FocusControl(TWinControl* control);
  // Activates the window; raises EInvalidOperation when it is hidden or disabled.
  void SetFocus() override;
  bool CanFocus() const override { return Visible() && Enabled(); }
  // The active window of the application (it receives the keys).
  bool Active() const { return active_; }
  // Moves the focus from `control` when it goes away (removing: it is freed or taken off
  // the window) or can no longer have it (hidden, disabled).
  void DefocusControl(TWinControl* control, bool removing);

  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  bool Modal() const { return modal_; }

  void Show();
  void Hide();
  // Runs the window modally through the application's dialog service; returns the modal
  // result. The focus returns to where it was.
  TModalResult ShowModal();
  // When a modal result is set: runs the close query and the close; true when the modal
  // run is over. Dialog services call it from their loop.
  bool TryEndModal();
  void Close();
  bool CloseQuery();
  // Frees the window when the posted messages are next processed.
  void Release();
  void BringToFront();

  // Keys of the window's menus; the window's own shortcuts first, then nothing else.
  virtual bool IsShortCut(uint16_t key, TShiftState shift);

  void WndProc(TMessage& message) override;

  // Input from the widget set or the test driver, to the focused control through the key
  // preview. A handler may free the window or the control: nothing is touched afterwards.
  void IntfKeyDown(uint16_t key, TShiftState shift);
  void IntfKeyPress(TKeyChar key);
  void IntfKeyUp(uint16_t key, TShiftState shift);
  // The user asked to close the window (title bar).
  void IntfClose();
  // The native window got the focus on `control` (or on the window).
  void IntfFocusChanged(TWinControl* control);
  void IntfPaint();
  // The window was moved or resized on the screen.
  void IntfSetBounds(int left, int top, int width, int height);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  virtual void Activate();
  virtual void Deactivate();
  virtual void Paint();
  void BoundsChanged(bool sized, bool moved) override;
  void VisibleChanged() override;
  void BeforeDestruction() override;
  void Notification(TComponent* component, Operation operation) override;

 private:
  friend class TApplication;
  friend class TScreen;
  bool SetFocusedControl(TWinControl* control);
  void SetWindowFocus();
  void SetActive(bool active);
  void PlaceOnScreen();
  void DeliverKeyDown(TWinControl* target, uint16_t key, TShiftState shift);
  void DeliverKeyPress(TWinControl* target, TKeyChar key);
  bool DialogKey(TWinControl* target, uint16_t key, TShiftState shift);
  bool MenuShortCut(TWinControl* target, uint16_t key, TShiftState shift);
  static TKeyChar AcceleratorOfKey(uint16_t key, TShiftState shift);
  int FrameWidth() const;
  int FrameHeight() const;

  int clientWidth_ = 0;
  int clientHeight_ = 0;
  TPosition position_ = TPosition::poDesigned;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TBorderIcons borderIcons_ = BorderIcon(TBorderIcon::biSystemMenu) |
                              BorderIcon(TBorderIcon::biMinimize) |
                              BorderIcon(TBorderIcon::biMaximize);
  TWindowState windowState_ = TWindowState::wsNormal;
  bool keyPreview_ = false;
  bool scaled_ = true;
  TMainMenu* menu_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  TWinControl* focused_ = nullptr;
  unsigned focusSerial_ = 0;
  bool active_ = false;
  bool modal_ = false;
  bool shownBefore_ = false;
  bool showAfterCreate_ = false;  // the design made the window visible
  bool created_ = false;
  TModalResult modalResult_ = mrNone;
};

// The window class the designs derive from; publishes the window's settings and events.
class TForm : public TCustomForm {
  ORM_CLASS_NO_PROPERTIES(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* owner);
};

// A non-visual container of components (datasets, connections) with its own design.
class TDataModule : public TComponent, public TDesignState {
  ORM_CLASS(TDataModule)
 public:
  explicit TDataModule(TComponent* owner);
  ~TDataModule() override;
  // Completes the design and fires OnCreate (Create<T> calls it).
  void AfterConstruction();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 protected:
  virtual void DoCreate();
  virtual void DoDestroy();
  void BeforeDestruction() override;

 private:
  bool created_ = false;
};

// Creates a window, data module or any component and completes its design.
template <class T, class... Args>
T* Create(Args&&... args) {
  T* component = new T(std::forward<Args>(args)...);
  if constexpr (requires { component->AfterConstruction(); }) {
    try {
      component->AfterConstruction();
    } catch (...) {
      component->Free();
      throw;
    }
  }
  return component;
}
template <class T, class... Args>
core::Owned<T> CreateOwned(Args&&... args) {
  return core::Owned<T>(Create<T>(std::forward<Args>(args)...));
}

// A class reference: creates an instance of a class chosen at run time (the window class a
// controller starts, the data-module class a window creates).
template <class Base>
class TClassRef {
 public:
  TClassRef() = default;
  template <class T>
  static TClassRef Of() {
    TClassRef ref;
    ref.name_ = T::StaticClassName();
    ref.create_ = [](TComponent* owner) -> Base* { return vcl::Create<T>(owner); };
    return ref;
  }
  explicit operator bool() const { return static_cast<bool>(create_); }
  const std::string& ClassName() const { return name_; }
  Base* Create(TComponent* owner) const { return create_ ? create_(owner) : nullptr; }

 private:
  std::string name_;
  std::function<Base*(TComponent*)> create_;
};
using TFormClass = TClassRef<TCustomForm>;
using TDataModuleClass = TClassRef<TDataModule>;

// The screen: windows and data modules in creation order, the active window and control,
// the cursor and the system fonts.
class TScreen {
 public:
  TScreen();
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const { return forms_.at(static_cast<size_t>(index)); }
  int DataModuleCount() const { return static_cast<int>(dataModules_.size()); }
  TDataModule* DataModules(int index) const { return dataModules_.at(static_cast<size_t>(index)); }
  TCustomForm* ActiveForm() const { return activeForm_; }
  TWinControl* ActiveControl() const { return activeControl_; }

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

  int Width() const;
  int Height() const;
  int PixelsPerInch() const { return ScreenPixelsPerInch; }
  TFont& IconFont() { return iconFont_; }
  TFont& HintFont() { return hintFont_; }
  TFont& MenuFont() { return menuFont_; }

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

 private:
  friend class TCustomForm;
  friend class TDataModule;
  void AddForm(TCustomForm* form) { forms_.push_back(form); }
  void RemoveForm(TCustomForm* form);
  void SetActiveForm(TCustomForm* form);
  void SetActiveControl(TWinControl* control);
  // The visible window activated most recently, other than `except`.
  TCustomForm* LastActiveVisible(const TCustomForm* except) const;

  std::vector<TCustomForm*> forms_;
  std::vector<TCustomForm*> activationOrder_;
  std::vector<TDataModule*> dataModules_;
  TCustomForm* activeForm_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  TCursor cursor_ = crDefault;
  TFont iconFont_, hintFont_, menuFont_;
};

// Shows the hourglass (or another cursor) for its lifetime and restores the previous one.
class TCursorScope {
 public:
  explicit TCursorScope(TCursor cursor = crHourGlass);
  ~TCursorScope();
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;

 private:
  TCursor saved_;
};

using TIdleEvent = core::Event<TObject*, bool&>;
using TExceptionEvent = core::Event<TObject*, const std::exception&>;
// What the event trace records: the component, the event and a detail (a key code ...).
using TEventObserver = std::function<void(const TComponent&, std::string_view, std::string_view)>;

class TApplication : public TComponent {
  ORM_CLASS(TApplication)
 public:
  // Installs itself as the current application; without a widget set it uses the null one.
  explicit TApplication(std::unique_ptr<TWidgetSet> widgetSet = nullptr);
  ~TApplication() override;
  // The current application, or null.
  static TApplication* Current();

  TWidgetSet& WidgetSet() { return *widgetSet_; }
  TScreen& Screen() { return screen_; }
  TDialogService& Dialogs() { return *dialogs_; }
  // Replaces the dialog service (tests install a scripted one); returns the previous one.
  std::unique_ptr<TDialogService> SetDialogs(std::unique_ptr<TDialogService> dialogs);

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  TBitmap& Icon() { return icon_; }

  // Hints: the pause before a tip shows, how long it stays, and the global switch.
  int HintPause() const { return hintPause_; }
  void SetHintPause(int ms);
  int HintHidePause() const { return hintHidePause_; }
  void SetHintHidePause(int ms);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  TColor HintColor() const { return hintColor_; }
  void SetHintColor(TColor color);

  TCustomForm* MainForm() const { return mainForm_; }
  void SetMainForm(TCustomForm* form) { mainForm_ = form; }
  // Creates a window owned by the application; the first becomes the main window.
  template <class T>
  T* CreateForm() {
    T* form = vcl::Create<T>(this);
    if (!mainForm_) mainForm_ = form;
    return form;
  }

  // The message loop until Terminate; the main window is shown first.
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Posted messages run when the queue is drained (message loop, modal run,
  // ProcessMessages); sent messages run at once. A message whose target was freed is
  // dropped.
  void PostMessage(TWinControl* target, uint32_t msg, int64_t wparam = 0, int64_t lparam = 0,
                   TComponent* object = nullptr);
  int64_t SendMessage(TWinControl* target, uint32_t msg, int64_t wparam = 0, int64_t lparam = 0,
                      TComponent* object = nullptr);
  // Delayed work: runs at the next drain unless `guard` was freed meanwhile.
  void QueueCall(TComponent* guard, std::function<void()> call);
  size_t PendingMessageCount() const { return queue_.size(); }
  // Delivers toolkit input, then every posted message (also those posted meanwhile).
  void ProcessMessages();
  // One step of a message loop: process what is pending, or run the idle step and wait.
  void HandleMessage();
  // The idle step: OnIdle.
  void Idle();

  // An exception that escaped a command: shown in a message box; the silent abort shows
  // nothing. Must be called while handling the exception (in a catch block).
  void HandleException(TObject* sender);
  void ShowException(const std::exception& error);
  // The system message box (MB_ flags); returns IDOK, IDCANCEL ...
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

  // Native window numbers.
  TWinControl* FindControl(THandle handle) const;
  void RegisterHandle(THandle handle, TWinControl* control);
  void UnregisterHandle(THandle handle);

  // Modal runs in progress, innermost last.
  const std::vector<TCustomForm*>& ModalForms() const { return modalForms_; }
  // Whether a window takes input: no modal run, or the window is the innermost modal one.
  bool AcceptsInput(const TCustomForm& form) const;

  void SetEventObserver(TEventObserver observer) { eventObserver_ = std::move(observer); }
  void RecordEvent(const TComponent& sender, std::string_view event, std::string_view detail);

  TIdleEvent OnIdle;
  TExceptionEvent OnException;

 private:
  friend class TCustomForm;
  struct Posted {
    core::Weak<TComponent> target;
    TMessage message;
    std::function<void()> call;  // for delayed work
    bool guarded = false;        // the call runs only while `target` lives
  };
  bool ProcessOne();

  TApplication* previous_;
  std::unique_ptr<TWidgetSet> widgetSet_;
  std::unique_ptr<TDialogService> dialogs_;
  TScreen screen_;
  std::string title_;
  TBitmap icon_;
  int hintPause_ = 500;
  int hintHidePause_ = 2500;
  bool showHint_ = true;
  TColor hintColor_ = clInfoBk;
  TCustomForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::deque<Posted> queue_;
  std::map<THandle, TWinControl*> handles_;
  std::vector<TCustomForm*> modalForms_;
  TEventObserver eventObserver_;
};

// The current application context and its screen; raise EInvalidOperation without one.
TApplication& Application();
TScreen& Screen();

// Posts or sends a numbered message to a window (by control or by native number).
void PostMessage(TWinControl* target, uint32_t msg, int64_t wparam = 0, int64_t lparam = 0,
                 TComponent* object = nullptr);
int64_t SendMessage(TWinControl* target, uint32_t msg, int64_t wparam = 0, int64_t lparam = 0,
                    TComponent* object = nullptr);
void PostMessage(THandle handle, uint32_t msg, int64_t wparam = 0, int64_t lparam = 0);
// Repaints a window now: one of ours by its number, else a foreign one through the widget set.
void RepaintWindow(THandle handle);

}  // namespace vcl
