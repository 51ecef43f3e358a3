#pragma once
// The broker component every data-entry window owns: the user context (user, group, company,
// database, program), the company's system values, the server data list, and the late-bound
// service objects handed out by the work manager (message service, variable manager, lookup
// window, validator, counter, date and phrase pickers).
//
// Missing objects never raise: a call on a service that is not there gives its empty answer
// ('' text, an unassigned variant, false, -1). Only ShowMsg (the dialog), ShowPager and the
// server connection pass exceptions on.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Variant.h"
#include "platform/db/DataSet.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/WidgetSet.h"

class TCodeConverter;

namespace vcl {
class TCustomForm;
}

// What the brokers ask of the window that owns them, beyond its caption and window handle.
class TBrokersOwner {
 public:
  virtual ~TBrokersOwner() = default;
  // Runs after every message the brokers showed; empty unless a window needs it.
  virtual void AfterMessage() {}
  // The host's edition number, handed to the validator.
  virtual int32_t HostProductCode() const = 0;
};

enum class TPublicComponent {
  pcTask,
  pcVarManager,
  pcValid,
  pcF2Win,
  pcDay,
  pcPhrase,
  pcAddr,
  pcCounter
};
using TPublicComponents = unsigned;  // bit i = TPublicComponent i
constexpr TPublicComponents PublicComponent(TPublicComponent c) {
  return 1u << static_cast<unsigned>(c);
}
constexpr TPublicComponents kAllPublicComponents = 0xFF;

class TBrokers : public core::TComponent {
  ORM_CLASS(TBrokers)
 public:
  explicit TBrokers(core::TComponent* owner);
  ~TBrokers() override;

  // Published user context.
  std::string UserID, UserGroup, CompanyID, DataBase;
  std::string SagrinDataBase, SagrinIP, SagrinSite;
  std::string ProgramID;
  TPublicComponents ComList = kAllPublicComponents;
  bool TaskRecord = true;
  std::string TaskMgr;
  core::Variant WorkManager;
  int Count() const { return SysInfo().Count(); }

  // The message of severity letter and six-digit code from the work manager, formatted with
  // the arguments and shown in the dialog the letter chooses; returns its modal result. A "W"
  // message that the user does not confirm raises the silent abort when abortOnCancel is set.
  int ShowMsg(const std::string& severity, const std::string& code, bool abortOnCancel = false,
              int codePage = 936, const std::vector<core::Variant>& args = {""});

  // System values of the company (name=value). An empty name reads and writes nothing.
  void GetSysValue(const std::string& name, std::string& value) const;
  std::string SysValue(const std::string& name) const;
  void SetSysValue(const std::string& name, const std::string& value);
  // Loads the company's system values from the variable manager; false when none came back.
  bool LoadSysInfo();
  // Obtains the service objects of ComList from the work manager and loads the program row;
  // false (after three beeps) when that fails, or without a work manager.
  bool CreateComObjects();
  // The program row of the program master: title, print definition, transaction manager,
  // approval database, site and address.
  void LoadProgramInfo();

  // The lookup window: an array of the chosen rows (each an array of column values), or
  // unassigned without a lookup window. Handle 0 stands for the owning window.
  void F2GetData(const std::string& table, const std::string& kind, const core::Variant& keys,
                 const std::string& text, const core::Variant& flag3, const core::Variant& flag9,
                 const core::Variant& reserved, int64_t handle, core::Variant& result);
  std::string ShowInputDay(const core::Variant& flag, const std::string& text);
  std::string GetPhrase(const std::string& text);
  // A named server function ("SimpleSql", "PurUnitPrice" ...); unassigned without a counter.
  core::Variant GetCounter(const std::string& name, const core::Variant& params);
  // The row of a code check: true with the row's column values; false when not found, without
  // a validator, or on any failure.
  bool CheckValue(const std::string& table, const std::string& kind, const core::Variant& params,
                  core::Variant& result);
  bool QueryData(const std::string& table, const std::string& kind, const core::Variant& params,
                 core::Variant& result);
  // The next document number for the last of the key fields; "unKnow" when it cannot be had.
  void QueryMaxSeq(db::TDataSet* dataSet, const std::string& table, const std::string& keyFields,
                   const std::string& dateText, std::string& result);
  // Rows per fetch packet: server data "MAX_RECORD" (0 when missing or not a number), at most 20.
  int GetMaxRecord() const;
  // Kind 1 sends an approval job (true when the job service took it), kind 2 opens the pager.
  bool RunBrokerJob(int kind, const core::Variant& params);
  void ExecWorkItem(const core::Variant& item, const core::Variant& extra);
  // Runs another program of the suite through the work manager; -1 without one.
  int ExecWork(const std::string& program, const core::Variant& args, const core::Variant& options,
               core::Variant& out);
  int GetProductID() const;

  const std::string& ProgramTitle() const { return programRow_[0]; }
  const std::string& PrintProgram() const { return programRow_[1]; }
  std::string TxnPair() const { return programRow_[2] + ";" + programRow_[3]; }

  vcl::TStrings& SysInfo() { return sysInfo_; }
  const vcl::TStrings& SysInfo() const { return sysInfo_; }
  vcl::TStrings& ServerData() { return serverData_; }
  const vcl::TStrings& ServerData() const { return serverData_; }
  // The service objects, unassigned until CreateComObjects.
  const core::Variant& VarManager() const { return varManager_; }
  const core::Variant& F2Window() const { return f2Window_; }
  const core::Variant& Phrase() const { return phrase_; }
  const core::Variant& Validator() const { return validator_; }
  const core::Variant& InputDay() const { return inputDay_; }
  const core::Variant& Counter() const { return counter_; }

 private:
  bool SendApprovalJob(const core::Variant& params);
  bool ShowPager(const core::Variant& params);
  vcl::TCustomForm* OwnerForm() const;
  TCodeConverter* OwnerConverter() const;
  int64_t OwnerHandle() const;

  std::string programRow_[7];
  vcl::TStringList sysInfo_;
  vcl::TStringList serverData_;
  core::Variant varManager_, f2Window_, phrase_, validator_, inputDay_, counter_, address_;
};
