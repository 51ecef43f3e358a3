#pragma once
// The root of the data-entry windows the host starts: it owns the brokers, takes the host's
// start array, builds the caption, connects its data module, reads the user's rights into a
// 64-bit set, applies the data dictionary and gives every data-entry window the same keys
// (F1 help, F2/F3/F4 lookups, Enter as Tab, Ctrl+Alt+V for the file properties).
//
// Start array: [0] user ID, [1] company ID, [2] database, [3] host window handle, [4] extra.
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "data/Brokers.h"
#include "data/DataDictionary.h"
#include "data/FormServices.h"
#include "data/RadicalCD.h"
#include "forms/KeltForm.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

// The user's rights: bit numbers 0..63.
using TRights = std::bitset<64>;

// Host rights bits (the commands the host lets the window offer).
enum THostRight : uint16_t {
  hrAdd = 0x01,
  hrEdit = 0x02,
  hrQuery = 0x04,
  hrDelete = 0x08,
  hrPrint = 0x10,
  hrConfirm = 0x20,
  hrUnconfirm = 0x40,
  hrVoid = 0x80,
  hrCreated = 0x100,
};

// Lookup requests that lookup buttons and menu items post to their window.
inline constexpr uint32_t WM_OPENF2 = vcl::WM_USER + 10;
inline constexpr uint32_t WM_OPENF3 = vcl::WM_USER + 11;
inline constexpr uint32_t WM_OPENF4 = vcl::WM_USER + 12;

// A lookup request becomes the window's F2, F3 or F4 operation for the control that posted it;
// false for any other message.
template <class Window>
bool DispatchLookupRequest(Window& window, vcl::TMessage& message) {
  if (message.Msg < WM_OPENF2 || message.Msg > WM_OPENF4) return false;
  auto* control = dynamic_cast<vcl::TControl*>(message.Object.Get());
  uint16_t key = static_cast<uint16_t>(vcl::VK_F2 + (message.Msg - WM_OPENF2));
  if (message.Msg == WM_OPENF2)
    window.OpenF2Window(key, control);
  else if (message.Msg == WM_OPENF3)
    window.OpenF3Window(key, control);
  else
    window.OpenF4Window(key, control);
  return true;
}

// The rights a window has at creation, and those of a user without a rights string.
TRights InitialRights();
TRights NoRights();
// The rights a rights string grants ("X,Y,N,NYYYYYYRYNNY,NNNNNNN,NNNNNNN").
TRights RightsFromString(const std::string& rights);
// The program code of a module file name: the name up to the last digit before its first ".",
// upper-cased ("ABC12C.dll" gives "ABC12"); empty without such a digit.
std::string ProgramCodeOfFile(const std::string& fileName);
// Whether the module runs inside the host: its file is a library.
bool IsLibrary(const std::string& fileName);

class TfrmRadical : public TKeltForm, public TBrokersOwner, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TfrmRadical, TKeltForm)
 public:
  explicit TfrmRadical(core::TComponent* owner);
  ~TfrmRadical() override;

  std::unique_ptr<TDDField> FieldTexts;
  int32_t DateType = 1;
  std::string DateSeparator;
  std::string VersionText;
  TRights Rights;
  uint16_t HostRights = 0x1FF;
  TdmRadical* DataModule = nullptr;
  uint8_t SqlType = 0;
  core::Variant StartExtra;
  int32_t ProductCode = 3;
  std::string StartQuery;
  uint8_t StartMode = 0;
  std::string ReportName;
  std::string LangType = "ENG";
  int64_t HostWindow = 0;
  std::string GroupList;
  TBrokers* Brokers = nullptr;
  core::Variant StartValues;
  core::Variant ResultValue;
  int32_t ResultCode = 0;
  std::string DataBaseName;
  std::string ProfilePath;
  std::string IniFileName;
  bool CloseOnPaint = false;

  // Virtual operations, in the order descendants rely on.
  virtual void OpenF2Window(uint16_t& key, vcl::TControl* control);
  virtual void OpenF3Window(uint16_t& key, vcl::TControl* control);
  virtual void OpenF4Window(uint16_t& key, vcl::TControl* control);
  virtual void DoStartAction() {}
  virtual void LoadLanguageTexts();
  virtual void PrepareForm();
  virtual void ConnectDataModule();
  virtual void InitSettings();
  // Runs another program of the suite; a negative result is explained to the user.
  virtual int32_t RunProgram(const std::string& programID, const std::string& params);
  virtual void GetProgramName(const std::string& programID, std::string& name);
  // Takes the host's start array; exceptions reach the caller and the window stays hidden.
  virtual bool Start(const core::Variant& params);
  virtual void UpdateActions() {}
  virtual vcl::TDataModuleClass DataModuleClass() const;
  // Dynamic operations.
  virtual void GetProgramCode(std::string& code);
  virtual void GetHelpTopic(const std::string& base, std::string& topic);
  void AfterMessage() override {}

  int32_t HostProductCode() const override { return ProductCode; }
  // What the window offers its data module.
  std::string FormLanguage() const override { return LangType; }
  std::string FormProfilePath() const override { return ProfilePath; }
  core::Variant TextToDisplay(const core::Variant& value) const override;
  core::Variant TextFromDisplay(const core::Variant& value) const override;
  int64_t FormWindowHandle() const override;
  std::string ProgramCode();
  // Parses the server's rights string and group list into Rights and GroupList.
  void ParseRights(const std::string& rights, const std::string& groupList);

  // Fills fields from the lookup window: the names of FieldList take the values of each
  // chosen row in step; several rows become consecutive records followed by a blank one.
  void LookupFields(db::TField* field, const std::string& fieldList, const std::string& table,
                    const std::string& queryCode, const core::Variant& key, uint8_t flag1,
                    uint8_t flag2);
  void LookupField(db::TField* field, const std::string& table, const std::string& queryCode,
                   const core::Variant& key);
  // Offers the common phrases for the field's text; a choice is written past read-only.
  void PickPhrase(db::TField* field);
  // Points every component whose DataSource has the given one's name at the given one.
  void RebindDataSources(db::TDataSource* dataSource);
  void ApplyLocalisation();
  void TranslateDataModule();
  core::Variant ConvertTo(int32_t direction, const core::Variant& value);

  // Published handlers.
  void FormCreate(core::TObject* sender) override;
  virtual void FormDestroy(core::TObject* sender);
  virtual void FormClose(core::TObject* sender, vcl::TCloseAction& action);
  virtual void FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  virtual void FormKeyPress(core::TObject* sender, vcl::TKeyChar& key);
  virtual void FormPaint(core::TObject* sender);
  virtual void FormResize(core::TObject* sender);
  virtual void FormShow(core::TObject* sender);

  void WndProc(vcl::TMessage& message) override;

 protected:
  void BoundsChanged(bool sized, bool moved) override;

 private:
  void StartStandAlone();
  void ShowHelp();
  void RepaintHostWindow();
  bool ActiveControlIsGrid() const;
};

// A value through the converter of the window that owns the component.
core::Variant OwnerToDisplay(core::TComponent* component, const core::Variant& value);
core::Variant OwnerFromDisplay(core::TComponent* component, const core::Variant& value);

// Where the stand-alone start takes its user, company and database from.
struct TStandAloneSettings {
  std::string userID, companyID, database;
};
void SetStandAloneSettings(const TStandAloneSettings& settings);
