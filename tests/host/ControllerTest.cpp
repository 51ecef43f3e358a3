// The controller as the host drives it: operations by table position, fields in place,
// notifications in order, rights narrowed, start modes stored, windows freed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "forms/RadicalCF.h"
#include "host/Controller.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"

namespace {

using core::Variant;

// A main window whose start only records what the host handed over; it frees itself when
// the user closes it, as the data-entry windows do.
class TRecordingForm : public TfrmRadical {
  ORM_CLASS_NO_PROPERTIES(TRecordingForm, TfrmRadical)
 public:
  explicit TRecordingForm(core::TComponent* owner) : TfrmRadical(owner) {}
  // The inherited start is not called. Each call appends its argument, so the size of starts
  // counts the runs. The answer decides what the controller's Start returns: true becomes 0, false
  // becomes -1.
  bool Start(const Variant& params) override {
    starts.push_back(params);
    return startResult;
  }
  void UpdateActions() override { ++updateActions; }
  // caFree is assigned after the inherited handler has run, so it replaces whatever action that
  // handler chose.
  void FormClose(core::TObject* sender, vcl::TCloseAction& action) override {
    TfrmRadical::FormClose(sender, action);
    action = vcl::TCloseAction::caFree;
  }
  std::vector<Variant> starts;
  bool startResult = true;
  int updateActions = 0;
};

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetModuleFileName("/opt/app/Ormandx06C.so");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    // The controller takes its window class from this global reference. It must be set before the
    // first Start, which throws while it is empty, and it must name TRecordingForm for the cast in
    // Window() to be valid.
    frmRadicalClass = vcl::TClassRef<TfrmRadical>::Of<TRecordingForm>();
    controller_.reset(CreateController());
    // A plain copy is needed beside the owner: unique_ptr::reset empties its own pointer before
    // deleting the object, and Record still has to recognise the sender of the codes that arrive
    // during that deletion.
    sender_ = controller_.get();
    controller_->OnNotify = {&ControllerTest::Record, this};
  }
  void TearDown() override {
    // The controller goes first, while the application and notes_ still exist, because its
    // destruction frees a remaining window and sends notifications. The global class reference is
    // emptied afterwards so that it does not carry over into another test.
    controller_.reset();
    frmRadicalClass = {};
    win::SetModuleFileName("");
  }
  // OnNotify pairs a plain function with a context pointer, so the fixture arrives as self.
  // Besides storing the code, each notification checks that the sender is the controller under
  // test.
  static void Record(void* self, int32_t code, TDLLBaseController* sender) {
    auto* test = static_cast<ControllerTest*>(self);
    EXPECT_EQ(sender, test->sender_);
    test->notes_.push_back(code);
  }
  TDLLMTCtrller& Ctrl() { return static_cast<TDLLMTCtrller&>(*controller_); }
  // Null while the controller has no window, which ASSERT_TRUE(Window()) relies on. Fetch it again
  // after a window has been freed; an earlier result would point to a destroyed object.
  TRecordingForm* Window() { return static_cast<TRecordingForm*>(Ctrl().Form); }
  static Variant StartArray() {
    return core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int32_t(0), ""});
  }

  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  std::unique_ptr<TDLLBaseController> controller_;
  TDLLBaseController* sender_ = nullptr;
  // Codes in order of arrival. Tests clear it after Start to look at one operation without the
  // creation code.
  std::vector<int32_t> notes_;
};

// The position of a virtual operation in the operation table.
template <class Method>
size_t SlotOf(Method method) {
  // In the Itanium C++ ABI on x86-64 a member function pointer is two words. For a virtual
  // function the first is 1 plus the byte offset in the table. Slot 4 is stored as 1 + 4 * 8 = 33,
  // and (33 - 1) / 8 gives 4 again.
  uintptr_t words[2];
  static_assert(sizeof(method) == sizeof(words));
  std::memcpy(words, &method, sizeof words);
  // A non-virtual function would put its address in the first word, and an aligned address does
  // not leave the remainder 1.
  EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual operation";
  return (words[0] - 1) / sizeof(void*);
}

// A host that calls by position depends on these numbers. A virtual function declared ahead of
// GetVersion, a destructor included, would shift all eighteen, and one inserted further down would
// shift those after it.
TEST(ControllerLayout, OperationsHoldTheFirstEighteenSlotsInTheHostsOrder) {
  using C = TDLLBaseController;
  EXPECT_EQ(SlotOf(&C::GetVersion), 0u);
  EXPECT_EQ(SlotOf(&C::GetVisible), 1u);
  EXPECT_EQ(SlotOf(&C::SetVisible), 2u);
  EXPECT_EQ(SlotOf(&C::GetHandle), 3u);
  EXPECT_EQ(SlotOf(&C::Start), 4u);
  EXPECT_EQ(SlotOf(&C::SetParams), 5u);
  EXPECT_EQ(SlotOf(&C::SetRights), 6u);
  EXPECT_EQ(SlotOf(&C::ShowModalForm), 7u);
  EXPECT_EQ(SlotOf(&C::FreeForm), 8u);
  EXPECT_EQ(SlotOf(&C::GetUserInfo), 9u);
  EXPECT_EQ(SlotOf(&C::IsFree), 10u);
  EXPECT_EQ(SlotOf(&C::DoFormCreate), 11u);
  EXPECT_EQ(SlotOf(&C::DoFormShow), 12u);
  EXPECT_EQ(SlotOf(&C::DoFormHide), 13u);
  EXPECT_EQ(SlotOf(&C::DoFormDestroy), 14u);
  EXPECT_EQ(SlotOf(&C::DoFormClose), 15u);
  EXPECT_EQ(SlotOf(&C::Notify), 16u);
  EXPECT_EQ(SlotOf(&C::SpareHook), 17u);
  // The derived controller keeps every slot where the base put it.
  EXPECT_EQ(SlotOf(&TDLLMTCtrller::Start), 4u);
  EXPECT_EQ(SlotOf(&TDLLMTCtrller::IsFree), 10u);
}

TEST_F(ControllerTest, ANewControllerHasEveryHostFieldEmpty) {
  std::unique_ptr<TDLLBaseController> fresh(CreateController());
  // The fields are read at fixed byte distances from the start of the object instead of by name,
  // so a changed field order, size or padding shows up here even when everything still compiles.
  const char* bytes = reinterpret_cast<const char*>(fresh.get());
  // Begins at -1 so that a zero can only have come from the object's memory.
  int32_t resultCode = -1;
  std::memcpy(&resultCode, bytes + 48, sizeof resultCode);
  EXPECT_EQ(resultCode, 0);
  EXPECT_TRUE(reinterpret_cast<const Variant*>(bytes + 8)->IsEmpty());
  EXPECT_TRUE(reinterpret_cast<const Variant*>(bytes + 56)->IsEmpty());
  EXPECT_EQ(*reinterpret_cast<void* const*>(bytes + 96), nullptr);
  EXPECT_EQ(*reinterpret_cast<void* const*>(bytes + 112), nullptr);  // Form
  EXPECT_TRUE(fresh->IsFree());
}

TEST_F(ControllerTest, InternalErrorsNameTheMissingClassReference) {
  TDLLControllerClass saved = DLLControllerClass;
  DLLControllerClass = nullptr;
  try {
    CreateController();
    // ADD_FAILURE records the failure without leaving the test, so the saved class reference is
    // still put back below.
    ADD_FAILURE() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "Kelt DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
  }
  DLLControllerClass = saved;

  // The controller already exists at this point. The window class is only missed when Start has to
  // create a window, and the failed start leaves the controller free.
  frmRadicalClass = {};
  try {
    controller_->Start(StartArray());
    ADD_FAILURE() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "Kelt DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible");
  }
  EXPECT_TRUE(controller_->IsFree());
}

TEST_F(ControllerTest, StartCreatesTheWindowOnceAndChainsTheHandlersOnce) {
  auto manager = std::make_shared<core::DispatchObject>();
  // Set before Start, since the window's Brokers must already hold the same object when Start
  // returns.
  controller_->HostWorkManager = Variant(core::DispatchPtr(manager));
  EXPECT_TRUE(controller_->IsFree());
  EXPECT_EQ(controller_->Start(StartArray()), 0);
  ASSERT_TRUE(Window());
  EXPECT_EQ(Window()->Brokers->WorkManager.AsDispatch(), manager);
  // Starting creates the window but does not show it: there is no shown code yet and GetVisible
  // still gives 0.
  EXPECT_EQ(notes_, std::vector<int32_t>{kNotifyCreated});
  EXPECT_FALSE(controller_->IsFree());
  EXPECT_EQ(controller_->GetVisible(), 0);

  TfrmRadical* first = Window();
  // With the answer changed to false, the -1 below can only come from a second run on the same
  // window.
  Window()->startResult = false;
  EXPECT_EQ(controller_->Start(StartArray()), -1);  // the window's start runs again
  EXPECT_EQ(Window(), first);
  EXPECT_EQ(Window()->starts.size(), 2u);
  EXPECT_EQ(Window()->starts[0], StartArray());

  // A nonzero argument shows the window, -1 here and 1 in the next test, while GetVisible reports
  // a visible window as -1.
  controller_->SetVisible(-1);
  EXPECT_EQ(controller_->GetVisible(), -1);
  EXPECT_NE(controller_->GetHandle(), 0u);
  controller_->SetVisible(0);
  // Two starts lie behind this list. Had the second chained the handlers again, the shown and
  // hidden codes would appear twice.
  EXPECT_EQ(notes_, (std::vector<int32_t>{kNotifyCreated, kNotifyShown, kNotifyHidden}));
}

TEST_F(ControllerTest, SetVisibleRestoresAMinimisedWindow) {
  controller_->Start(StartArray());
  Window()->SetWindowState(vcl::TWindowState::wsMinimized);
  controller_->SetVisible(1);
  EXPECT_EQ(Window()->WindowState(), vcl::TWindowState::wsNormal);
}

TEST_F(ControllerTest, FreeFormTellsTheHostOfClosingUnlessSilent) {
  controller_->Start(StartArray());
  // The result is set on the window and read from the controller after the window is gone, so
  // FreeForm has to carry it over before destroying the window.
  Window()->ResultCode = 7;
  Window()->ResultValue = "chosen";
  notes_.clear();
  controller_->FreeForm(0);
  EXPECT_EQ(notes_, (std::vector<int32_t>{kNotifyClosing, kNotifyDestroyed}));
  EXPECT_TRUE(controller_->IsFree());
  EXPECT_EQ(controller_->ResultCode, 7);
  EXPECT_EQ(controller_->ResultValue, Variant("chosen"));

  controller_->Start(StartArray());
  notes_.clear();
  // A nonzero argument suppresses only the closing code; the destroyed code is still sent.
  controller_->FreeForm(1);
  EXPECT_EQ(notes_, std::vector<int32_t>{kNotifyDestroyed});
  EXPECT_EQ(controller_->ResultCode, 0);  // the result of the latest window
  controller_->FreeForm(0);               // without a window nothing happens
  EXPECT_EQ(notes_.size(), 1u);
}

TEST_F(ControllerTest, ShowModalFormDeliversTheResultAndFreesTheWindow) {
  controller_->Start(StartArray());
  // The answer is queued before ShowModalForm because that call does not return until the modal
  // run ends. Setting the modal result is what ends it, so the result value is stored first.
  dialogs_->AnswerWindow([](vcl::TCustomForm& form) {
    static_cast<TfrmRadical&>(form).ResultValue = core::VarArrayOf({"TA001", int32_t(3)});
    form.SetModalResult(vcl::mrOk);
  });
  notes_.clear();
  Variant result = "untouched";
  controller_->ShowModalForm(result);
  EXPECT_EQ(result, core::VarArrayOf({"TA001", int32_t(3)}));
  EXPECT_TRUE(controller_->IsFree());
  // Shown, hidden when the modal run ends and closes it, then closing and destroyed.
  ASSERT_GE(notes_.size(), 2u);
  // Only the last two codes are compared, which leaves the showing and hiding before them open.
  // The size check above keeps end() - 2 inside the vector.
  EXPECT_EQ(std::vector<int32_t>(notes_.end() - 2, notes_.end()),
            (std::vector<int32_t>{kNotifyClosing, kNotifyDestroyed}));
  // The window was freed after the first run, so this call has nothing to show and must leave its
  // argument alone.
  Variant kept = "kept";
  controller_->ShowModalForm(kept);
  EXPECT_EQ(kept, Variant("kept"));
}

TEST_F(ControllerTest, TheUserClosingTheWindowLeavesTheControllerFree) {
  controller_->Start(StartArray());
  controller_->SetVisible(-1);
  notes_.clear();
  vcl::testing::TUserDriver driver(app_);
  driver.CloseWindow(*Window());
  driver.ProcessMessages();  // the window frees itself when the messages are next handled
  EXPECT_TRUE(controller_->IsFree());
  ASSERT_GE(notes_.size(), 2u);
  // Only the first and last codes are fixed; others may arrive between them.
  EXPECT_EQ(notes_.front(), kNotifyClosing);
  EXPECT_EQ(notes_.back(), kNotifyDestroyed);
  // A new window can be started afterwards.
  EXPECT_EQ(controller_->Start(StartArray()), 0);
  EXPECT_FALSE(controller_->IsFree());
}

TEST_F(ControllerTest, DestroyingTheControllerFreesItsWindow) {
  controller_->Start(StartArray());
  notes_.clear();
  controller_.reset();
  // The closing code shows that destroying the controller frees the window in the manner of
  // FreeForm(0), not silently.
  EXPECT_EQ(notes_, (std::vector<int32_t>{kNotifyClosing, kNotifyDestroyed}));
  EXPECT_EQ(vcl::Screen().FormCount(), 0);
}

// Without a window the calls that return a status give -1, the handle and visibility are 0, and
// the output arguments keep their old contents.
TEST_F(ControllerTest, OperationsWithoutAWindowCreateNone) {
  Variant info = "untouched";
  EXPECT_EQ(controller_->GetUserInfo(info), -1);
  EXPECT_EQ(info, Variant("untouched"));
  EXPECT_EQ(controller_->SetRights(1, 0, Variant()), -1);
  EXPECT_EQ(controller_->SetParams(core::VarArrayOf({"", "TA001='1'"})), -1);
  std::string version = "old";
  controller_->GetVersion(version);
  EXPECT_EQ(version, "old");
  EXPECT_EQ(controller_->GetHandle(), 0u);
  EXPECT_EQ(controller_->GetVisible(), 0);
  controller_->SetVisible(-1);
  EXPECT_TRUE(controller_->IsFree());
  EXPECT_TRUE(notes_.empty());
}

TEST_F(ControllerTest, GetUserInfoAndVersionComeFromTheWindow) {
  controller_->Start(StartArray());
  TBrokers& brokers = *Window()->Brokers;
  brokers.UserID = "planner";
  brokers.CompanyID = "DEMO";
  brokers.ProgramID = "ORMANDX06";
  Window()->VersionText = "1.0.3";
  Variant info;
  EXPECT_EQ(controller_->GetUserInfo(info), 0);
  // The order is user, company, program. The fourth element is empty in this setting.
  EXPECT_EQ(info, core::VarArrayOf({"planner", "DEMO", "ORMANDX06", ""}));
  std::string version;
  controller_->GetVersion(version);
  EXPECT_EQ(version, "1.0.3");
}

TEST_F(ControllerTest, SetParamsTakesTheStartQueryFromElementOne) {
  controller_->Start(StartArray());
  EXPECT_EQ(controller_->SetParams(Variant::Null()), -1);
  EXPECT_EQ(controller_->SetParams("TA001='1'"), -1);
  EXPECT_EQ(controller_->SetParams(core::VarArrayOf({"only"})), -1);
  // Long enough, but element one is itself an array and not a text, so it is refused like the
  // three before it.
  EXPECT_EQ(controller_->SetParams(core::VarArrayOf({"", core::VarArrayOf({1})})), -1);
  EXPECT_EQ(Window()->StartQuery, "");
  EXPECT_EQ(controller_->SetParams(core::VarArrayOf({"", "TA001='1'"})), 0);
  EXPECT_EQ(Window()->StartQuery, "TA001='1'");
}

TEST(HostRights, EachHostBitClearsItsCommandWithBitsOneAndThreeCrossed) {
  struct Case {
    int32_t mask;
    uint16_t expected;
  } cases[] = {
      {255, 0x1FF}, {0, 0x100},  {1, 0x101},  {2, 0x108},   {4, 0x104},     {8, 0x102},
      {16, 0x110},  {32, 0x120}, {64, 0x140}, {128, 0x180}, {0x100, 0x100}, {-1, 0x1FF},
  };
  // Mask 2 sets host bit 1 and keeps right bit 3, giving 0x108; mask 8 sets host bit 3 and keeps
  // right bit 1, giving 0x102. The other low bits keep their own position. Right bit 8 has no host
  // bit and survives mask 0. Host bits from 8 upwards are ignored, so 0x100 acts like 0 and -1
  // like 255.
  for (const Case& c : cases) EXPECT_EQ(NarrowHostRights(0x1FF, c.mask), c.expected) << c.mask;
  EXPECT_EQ(NarrowHostRights(0x0F0, 255), 0x0F0);  // rights are only ever narrowed
}

TEST(HostModes, ModeCodesStoreStartModesAndKeepValuesForSevenEightAndTen) {
  struct Case {
    int32_t mode;
    uint8_t stored;
    bool keeps;
  } cases[] = {{0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 3, false},
               {4, 4, false}, {5, 5, false}, {6, 0, false}, {7, 7, true},
               {8, 8, true},  {9, 0, false}, {10, 9, true}, {11, 0, false}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so the function has to write the flag for
    // every mode, also when the answer is false.
    bool keeps = !c.keeps;
    EXPECT_EQ(StartModeOfHostMode(c.mode, keeps), c.stored) << c.mode;
    EXPECT_EQ(keeps, c.keeps) << c.mode;
  }
}

TEST_F(ControllerTest, SetRightsNarrowsUpdatesAndStoresTheStartMode) {
  controller_->Start(StartArray());
  // 0xF5 is 1111 0101 in binary. Missing host bit 1 clears right 0x08 and missing host bit 3
  // clears right 0x02, which leaves 0x1F5. Mode 10 is stored as 9 and takes the values along.
  EXPECT_EQ(controller_->SetRights(10, 0xF5, core::VarArrayOf({"A"})), 0);
  EXPECT_EQ(Window()->HostRights, 0x100 | 0xF0 | 0x01 | 0x04);  // edit (host bit 3) and delete
  EXPECT_EQ(Window()->updateActions, 1);
  EXPECT_EQ(Window()->StartMode, 9);
  EXPECT_EQ(Window()->StartValues, core::VarArrayOf({"A"}));
  // Mode 9 is stored as 0 and does not take values, so the text is ignored and the earlier array
  // stays.
  EXPECT_EQ(controller_->SetRights(9, 255, "dropped"), 0);
  EXPECT_EQ(Window()->StartMode, 0);
  EXPECT_EQ(Window()->StartValues, core::VarArrayOf({"A"}));
  EXPECT_EQ(Window()->HostRights, 0x100 | 0xF0 | 0x01 | 0x04);  // nothing comes back
}

}  // namespace
