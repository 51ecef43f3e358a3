#pragma once
// The controller the host drives the module's main window through. GetController (the
// library's one export) hands out a new one; the host calls its operations by their position
// in the operation table and reads some fields in place, so both are fixed:
//
// Operation table (virtual table entries 0..17, the destructor's two entries after them):
//   0 GetVersion  1 GetVisible  2 SetVisible  3 GetHandle  4 Start  5 SetParams  6 SetRights
//   7 ShowModalForm  8 FreeForm  9 GetUserInfo  10 IsFree  11 DoFormCreate  12 DoFormShow
//   13 DoFormHide  14 DoFormDestroy  15 DoFormClose  16 Notify  17 SpareHook
//
// Fields, in bytes on this platform (x86-64 and AArch64, LP64):
//     0   8  operation table
//     8  40  HostWorkManager (variant)      -- the host stores it before Start
//    48   4  ResultCode                     -- read by the host
//    52   4  (padding)
//    56  40  ResultValue (variant)          -- read by the host
//    96  16  OnNotify: code address, object -- "assigned" when the code address is set
//   112      end of TDLLBaseController
//   112   8  Form                           -- TDLLMTCtrller from here on
//   120  64  SavedOnShow, 184 SavedOnHide, 248 SavedOnDestroy, 312 SavedOnClose (events)
//   376      end of TDLLMTCtrller
// A new controller has every field zero, nil or unassigned. Texts are UTF-8, as everywhere in
// this process.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Variant.h"
#include "platform/vcl/Forms.h"

class TfrmRadical;
class TDLLBaseController;

// The host's notification handler: a plain code address and the object it belongs to, called
// as code(object, Code, Sender).
struct TNotifyMethod {
  void (*code)(void* object, int32_t notifyCode, TDLLBaseController* sender) = nullptr;
  void* object = nullptr;
};

// Notification codes.
enum : int32_t {
  kNotifyCreated = 256,
  kNotifyShown = 272,
  kNotifyHidden = 288,
  kNotifyDestroyed = 304,
  kNotifyClosing = 320,
};

class TDLLBaseController {
 public:
  TDLLBaseController() = default;
  TDLLBaseController(const TDLLBaseController&) = delete;
  TDLLBaseController& operator=(const TDLLBaseController&) = delete;

  virtual void GetVersion(std::string& text) = 0;
  virtual int16_t GetVisible() = 0;
  virtual void SetVisible(int16_t value) = 0;
  virtual vcl::THandle GetHandle() = 0;
  virtual int32_t Start(core::Variant params) = 0;
  virtual int32_t SetParams(core::Variant params) = 0;
  virtual int32_t SetRights(int32_t mode, int32_t rights, core::Variant values) = 0;
  virtual void ShowModalForm(core::Variant& result) = 0;
  virtual void FreeForm(int32_t silent) = 0;
  virtual int32_t GetUserInfo(core::Variant& info) = 0;
  virtual bool IsFree() = 0;
  // The base class is defined in this header alone, so that a host knows its type without
  // linking the module.
  virtual void DoFormCreate() { Notify(kNotifyCreated, nullptr); }
  virtual void DoFormShow(core::TObject*) {}
  virtual void DoFormHide(core::TObject*) {}
  virtual void DoFormDestroy(core::TObject*) {}
  virtual void DoFormClose(core::TObject*, vcl::TCloseAction&) {}
  virtual void Notify(int32_t code, core::TObject*) {
    if (OnNotify.code) OnNotify.code(OnNotify.object, code, this);
  }
  virtual void SpareHook() {}
  virtual ~TDLLBaseController() = default;

  core::Variant HostWorkManager;
  int32_t ResultCode = 0;
  core::Variant ResultValue;
  TNotifyMethod OnNotify;
};

class TDLLMTCtrller : public TDLLBaseController {
 public:
  TDLLMTCtrller() = default;
  ~TDLLMTCtrller() override;

  void GetVersion(std::string& text) override;
  int16_t GetVisible() override;
  void SetVisible(int16_t value) override;
  vcl::THandle GetHandle() override;
  int32_t Start(core::Variant params) override;
  int32_t SetParams(core::Variant params) override;
  int32_t SetRights(int32_t mode, int32_t rights, core::Variant values) override;
  void ShowModalForm(core::Variant& result) override;
  void FreeForm(int32_t silent) override;
  int32_t GetUserInfo(core::Variant& info) override;
  bool IsFree() override { return Form == nullptr; }
  void DoFormShow(core::TObject* sender) override;
  void DoFormHide(core::TObject* sender) override;
  void DoFormDestroy(core::TObject* sender) override;
  void DoFormClose(core::TObject* sender, vcl::TCloseAction& action) override;

  TfrmRadical* Form = nullptr;
  core::TNotifyEvent SavedOnShow;
  core::TNotifyEvent SavedOnHide;
  core::TNotifyEvent SavedOnDestroy;
  vcl::TCloseEvent SavedOnClose;
};

// The class GetController instantiates and the main window class a controller creates; the
// controller unit registers the first, the module library the second when it is loaded.
using TDLLControllerClass = std::function<TDLLBaseController*()>;
extern TDLLControllerClass DLLControllerClass;
extern vcl::TClassRef<TfrmRadical> frmRadicalClass;

// The window host-rights word after the host's eight-bit mask, and the start mode a host
// mode code stores (values are kept for modes 7, 8 and 10).
uint16_t NarrowHostRights(uint16_t hostRights, int32_t mask);
uint8_t StartModeOfHostMode(int32_t mode, bool& keepValues);

// A new controller of DLLControllerClass; raises the internal error without one.
TDLLBaseController* CreateController();

// The library's one export, found by the host by name: a new controller.
using TGetControllerFunction = TDLLBaseController* (*)();
inline constexpr const char* kGetControllerName = "GetController";
