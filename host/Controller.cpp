/*
 * Lets a host program create, steer and free one window through a controller object.
 * CreateController runs the factory in DLLControllerClass, and the first Start creates the window
 * from frmRadicalClass and hooks its show, hide, destroy and close events, so the host is notified
 * after the window's own handler has run. Form links the two: it is null until Start and again
 * after the window is destroyed, and the host calls test it first. SetParams and SetRights
 * therefore work only after Start.
 */
#include "host/Controller.h"

#include <cstddef>

#include "forms/RadicalCF.h"
#include "platform/core/Exceptions.h"

// The host reads these fields in place: their positions must not move.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(void*) == 8 && sizeof(core::Variant) == 40);
// Moving or resizing a field stops the build here. The 40-byte ResultValue at 56 ends at 96, where
// OnNotify begins, and the base ends at 112, where Form follows.
static_assert(offsetof(TDLLBaseController, HostWorkManager) == 8);
static_assert(offsetof(TDLLBaseController, ResultCode) == 48);
static_assert(offsetof(TDLLBaseController, ResultValue) == 56);
static_assert(offsetof(TDLLBaseController, OnNotify) == 96);
static_assert(sizeof(TDLLBaseController) == 112);
static_assert(offsetof(TDLLMTCtrller, Form) == 112);
// Each saved handler takes 64 bytes: 120, 184, 248 and 312, ending at 376.
static_assert(offsetof(TDLLMTCtrller, SavedOnShow) == 120);
static_assert(offsetof(TDLLMTCtrller, SavedOnHide) == 184);
static_assert(offsetof(TDLLMTCtrller, SavedOnDestroy) == 248);
static_assert(offsetof(TDLLMTCtrller, SavedOnClose) == 312);
static_assert(sizeof(TDLLMTCtrller) == 376);
#pragma GCC diagnostic pop

// The default factory; a replacement has to be assigned before CreateController runs.
TDLLControllerClass DLLControllerClass = [] { return new TDLLMTCtrller(); };
vcl::TClassRef<TfrmRadical> frmRadicalClass;

TDLLBaseController* CreateController() {
  if (!DLLControllerClass)
    throw core::Exception("Kelt DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
  return DLLControllerClass();
}

// Only takes rights away, so repeated calls add up and a cleared bit never comes back. A mask of
// 0xFD lacks bit 1 and clears window bit 0x08, turning 0xFFFF into 0xFFF7. The upper eight window
// bits stay as they are.
uint16_t NarrowHostRights(uint16_t hostRights, int32_t mask) {
  // Host bit i clears the window bit of the same command; bits 1 and 3 cross.
  static const uint16_t windowBit[8] = {0x01, 0x08, 0x04, 0x02, 0x10, 0x20, 0x40, 0x80};
  for (int bit = 0; bit < 8; ++bit)
    if (!(mask & (1 << bit))) hostRights &= static_cast<uint16_t>(~windowBit[bit]);
  return hostRights;
}

// Host mode 10 becomes window mode 9, while a host mode of 9 or 6 falls to 0 like any unlisted
// number. keepValues is true just for 7, 8 and 10.
uint8_t StartModeOfHostMode(int32_t mode, bool& keepValues) {
  keepValues = mode == 7 || mode == 8 || mode == 10;
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8: return static_cast<uint8_t>(mode);
    case 10: return 9;
    default: return 0;
  }
}

// --- TDLLMTCtrller ------------------------------------------------------------------------

TDLLMTCtrller::~TDLLMTCtrller() {
  // The window's event handlers capture this controller, so the window has to go while the
  // controller is still alive.
  if (Form) FreeForm(0);
}

void TDLLMTCtrller::GetVersion(std::string& text) {
  if (Form) text = Form->VersionText;
}

int16_t TDLLMTCtrller::GetVisible() { return Form && Form->Visible() ? -1 : 0; }

void TDLLMTCtrller::SetVisible(int16_t value) {
  if (!Form) return;
  Form->SetVisible(value != 0);
  if (value != 0 && Form->WindowState() == vcl::TWindowState::wsMinimized)
    Form->SetWindowState(vcl::TWindowState::wsNormal);
  Form->BringToFront();
}

vcl::THandle TDLLMTCtrller::GetHandle() { return Form ? Form->Handle() : 0; }

int32_t TDLLMTCtrller::Start(core::Variant params) {
  if (!Form) {
    if (!frmRadicalClass)
      throw core::Exception("Kelt DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible");
    Form = frmRadicalClass.Create(nullptr);
    Form->Brokers->WorkManager = HostWorkManager;
    DoFormCreate();
    // The handlers are saved after creation, so those the window installed itself are kept and
    // called first. Hooking stays inside the creation branch: done twice, it would save the
    // controller's own handler, which would then call itself endlessly.
    SavedOnShow = Form->OnShow;
    Form->OnShow =
        core::TNotifyEvent::Handler([this](core::TObject* sender) { DoFormShow(sender); });
    SavedOnHide = Form->OnHide;
    Form->OnHide =
        core::TNotifyEvent::Handler([this](core::TObject* sender) { DoFormHide(sender); });
    SavedOnDestroy = Form->OnDestroy;
    Form->OnDestroy =
        core::TNotifyEvent::Handler([this](core::TObject* sender) { DoFormDestroy(sender); });
    SavedOnClose = Form->OnClose;
    Form->OnClose = vcl::TCloseEvent::Handler(
        [this](core::TObject* sender, vcl::TCloseAction& action) { DoFormClose(sender, action); });
  }
  return Form->Start(params) ? 0 : -1;
}

int32_t TDLLMTCtrller::SetParams(core::Variant params) {
  if (!Form || params.IsNull() || !params.IsArray()) return -1;
  try {
    // An exception from reading element 1 is turned into -1 and does not reach the host.
    Form->StartQuery = params[1].AsString();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int32_t TDLLMTCtrller::SetRights(int32_t mode, int32_t rights, core::Variant values) {
  if (!Form) return -1;
  Form->HostRights = NarrowHostRights(Form->HostRights, rights);
  Form->UpdateActions();
  bool keepValues = false;
  Form->StartMode = StartModeOfHostMode(mode, keepValues);
  // In other modes the earlier StartValues stay in place.
  if (keepValues) Form->StartValues = values;
  return 0;
}

void TDLLMTCtrller::ShowModalForm(core::Variant& result) {
  if (!Form) return;
  Form->ShowModal();
  // Read before FreeForm, which destroys the window that holds the value.
  result = Form->ResultValue;
  FreeForm(0);
}

void TDLLMTCtrller::FreeForm(int32_t silent) {
  if (!Form || Form->IsDestroying()) return;
  if (silent == 0) {
    // The close handlers run directly and their answer is ignored: the window is freed even if one
    // sets another action. A nonzero silent skips them.
    vcl::TCloseAction action = vcl::TCloseAction::caFree;
    DoFormClose(Form, action);
  }
  // Tested again because a close handler may already have destroyed the window, which sets Form to
  // null.
  if (Form) Form->Free();
}

int32_t TDLLMTCtrller::GetUserInfo(core::Variant& info) {
  if (!Form) return -1;
  TBrokers& brokers = *Form->Brokers;
  info = core::VarArrayOf(
      {brokers.UserID, brokers.CompanyID, brokers.ProgramID, brokers.ProgramTitle()});
  return 0;
}

void TDLLMTCtrller::DoFormShow(core::TObject* sender) {
  SavedOnShow(sender);
  Notify(kNotifyShown, sender);
}

void TDLLMTCtrller::DoFormHide(core::TObject* sender) {
  SavedOnHide(sender);
  Notify(kNotifyHidden, sender);
}

void TDLLMTCtrller::DoFormDestroy(core::TObject* sender) {
  if (Form) {
    // Copied first, so the host finds the results in the controller when the notification arrives
    // and after the window is gone.
    ResultCode = Form->ResultCode;
    ResultValue = Form->ResultValue;
    SavedOnDestroy(sender);
    Notify(kNotifyDestroyed, sender);
  }
  // Cleared last, so Form is still set during the notification, and later host calls find no
  // window.
  Form = nullptr;
}

void TDLLMTCtrller::DoFormClose(core::TObject* sender, vcl::TCloseAction& action) {
  // The window's handler may change action; the host is notified whatever it chose.
  SavedOnClose(sender, action);
  Notify(kNotifyClosing, sender);
}
