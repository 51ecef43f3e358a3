#pragma once
// The root data module: the multi-tier connection to the application server (socket
// connection MIDAS, object broker SOB), the sign-in on it, and the values field handlers need
// for the whole connection (date type and separator, today's date).
//
// An address of exactly "127.0.0.1" creates the application server in this process by its
// class name; any other address goes through the socket to the configured port.
#include <string>

#include "data/Brokers.h"
#include "data/FormServices.h"
#include "platform/core/Variant.h"
#include "platform/db/Field.h"
#include "platform/midas/SocketConnection.h"
#include "platform/vcl/Forms.h"

inline constexpr const char* kAppServerClassName = "Quarnel.Class1";

class TdmRadical : public vcl::TDataModule {
  ORM_CLASS_NO_PROPERTIES(TdmRadical, vcl::TDataModule)
 public:
  explicit TdmRadical(core::TComponent* owner);

  core::TComponent* SOB = nullptr;
  midas::TSocketConnection* MIDAS = nullptr;

  int DateType = 1;
  std::string DateSeparator;
  bool ConnectFlag = true;
  std::string Today;
  core::Variant AppServer;
  db::TField* BarCodeKindField = nullptr;
  TBrokers* Brokers = nullptr;  // set by the window before connecting; not owned

  // Reads the server address and port from the client configuration, connects, signs in with
  // the brokers' context and reads the server data; true when the server accepted the user.
  // Exceptions of the connection reach the caller.
  virtual bool ConnectServer();
  // Opens the module's datasets after connecting; nothing here.
  virtual bool OpenDataSets();
  // Opens every client dataset of this module that is nested in a dataset field.
  virtual void OpenNestedDataSets();
  // Today's date "YYYYMMDD" from the server, else from this machine.
  void LoadToday();
  // Field labels and string texts through the owning window's converter (field formats below).
  virtual void TranslateDataSetTexts();

  // ==== Field formats, code checks and audit fields ====================================
  // Handlers that data modules bind to fields, published under these names. Get-text turns
  // the stored form into the display text, set-text stores typed text, validate checks the
  // stored value while the dataset is editing or inserting: a failed check shows its message
  // through the brokers and then raises the silent abort, so the field keeps its old value.

  // Virtual operations, in slot order.
  // Runs after a new master record was stamped; nothing here.
  virtual void InitNewRecord() {}
  // Stamps the audit fields of a record being inserted or edited (the change counter FLAG
  // turns negative until the record is saved).
  virtual void StampAuditFields(db::TDataSet* dataSet);
  // Whether the application server runs in this process; the data modules that hold data
  // answer it.
  virtual bool IsLocalServer();

  // Edit masks for the company's date type and separator.
  std::string DateFieldEditMask() const;
  std::string MDFieldEditMask() const;
  std::string YMFieldEditMask() const;
  std::string YearFieldEditMask() const;
  std::string DayFieldEditMask() const;
  std::string MonthFieldEditMask() const;
  std::string TimeFieldEditMask() const;
  std::string SecondFieldEditMask() const;
  std::string PercentFieldEditMask() const;
  std::string NumberFieldDisplayFormat() const;
  std::string NumberFieldEditFormat() const;

  // Dates: "YYYYMMDD" strings, or date and date-time fields.
  void DateFieldGetText(db::TField* sender, std::string& text, bool displayText);
  void DateFieldSetText(db::TField* sender, const std::string& text);
  void DateFieldValidate(db::TField* sender);
  // Month-day "MMDD".
  void MDFieldGetText(db::TField* sender, std::string& text, bool displayText);
  void MDFieldSetText(db::TField* sender, const std::string& text);
  void MDFieldValidate(db::TField* sender);
  // Year-month "YYYYMM".
  void YMFieldGetText(db::TField* sender, std::string& text, bool displayText);
  void YMFieldSetText(db::TField* sender, const std::string& text);
  void YMFieldValidate(db::TField* sender);
  // Year "YYYY"; types 4 and 5 show and take the era year.
  void YearFieldGetText(db::TField* sender, std::string& text, bool displayText);
  void YearFieldSetText(db::TField* sender, const std::string& text);
  // Day "DD" and month "MM".
  void DayFieldSetText(db::TField* sender, const std::string& text);
  void DayFieldValidate(db::TField* sender);
  void MonthFieldSetText(db::TField* sender, const std::string& text);
  void MonthFieldValidate(db::TField* sender);
  // Time "HHMM", shown as HH:MM.
  void TimeFieldGetText(db::TField* sender, std::string& text, bool displayText);
  void TimeFieldSetText(db::TField* sender, const std::string& text);
  void TimeFieldValidate(db::TField* sender);
  // Durations: whole seconds, shown and typed as hhhh:mm:ss.
  void SecondFldGetText(db::TField* sender, std::string& text, bool displayText);
  void SecondFldSetText(db::TField* sender, const std::string& text);
  // Percentages: 1 means 100 %.
  void PercentFieldGetText(db::TField* sender, std::string& text, bool displayText);
  void PercentFieldSetText(db::TField* sender, const std::string& text);
  // Texts through the owning window's converter.
  void DOGetText(db::TField* sender, std::string& text, bool displayText);
  void DOSetText(db::TField* sender, const std::string& text);

  // Code entry: the typed code is stored, or (as the system value chooses) the lookup
  // window is asked for it and its first column of the first chosen row is stored.
  void CostFieldSetText(db::TField* sender, const std::string& text, const std::string& table,
                        const std::string& kind, const core::Variant& params);
  void CustomerFieldSetText(db::TField* sender, const std::string& text);
  void ProviderFieldSetText(db::TField* sender, const std::string& text, const std::string& kind);
  void BarCodeFieldSetText(db::TField* sender, const std::string& text, const std::string& table,
                           const std::string& kind, const core::Variant& params);

  // Code checks against a server table: true when the field is empty or the code exists
  // (result = the row). Not found: severity "E" shows "000001" and raises the silent abort;
  // "W" shows "000004", Cancel raises the silent abort and OK returns false; any other
  // severity returns false silently. Params: unassigned, null or blank text mean [field
  // text]; a single value becomes a one-element array.
  bool CheckCode(db::TField* field, const std::string& table, const std::string& severity,
                 core::Variant& result, const core::Variant& params, const std::string& kind);
  // CheckCode, then (editing or inserting) column i of the row into the i-th field of the
  // comma list (empty names and missing fields skip their column); an empty code clears the
  // listed fields. A list longer than the row raises EVariantBadIndexError and fills nothing.
  bool CheckCodeAndFill(db::TField* field, const std::string& table, const std::string& severity,
                        const core::Variant& params, const std::string& fillFields,
                        const std::string& kind);
  bool CheckFieldAndFill(db::TField* field, const std::string& table, const std::string& severity,
                         const std::string& fillFields, const std::string& kind);
  bool CheckCodeQuiet(db::TField* field, const std::string& table, core::Variant& result,
                      const core::Variant& params, const std::string& kind);
  // The quiet check with result = [n, column 1, ... column n] (n = 0 when nothing was found).
  bool CheckCodeRow(db::TField* field, const std::string& table, core::Variant& result,
                    const core::Variant& params, const std::string& kind);

  // Audit fields: COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG.
  static bool IsAuditField(const std::string& name);
  // Visible and ReadOnly of the dataset's audit fields := flag.
  static void SetAuditFieldsState(db::TDataSet* dataSet, bool flag);
  // For language "CHT": the audit fields' labels, and their dates shown in the company's form.
  void SetAuditLabels(db::TDataSet* dataSet, const std::string& language);
  // Null string fields become '', null small-integer, integer and float fields 0.
  static void FillNullFields(db::TDataSet* dataSet);

  // The services of the window that owns this data module (defaults without one).
  TFormServices& Form() const;
  // ==== End of field formats ===========================================================

 private:
  void PublishFormatHandlers();
  // Shows message "E" / code through the brokers and raises the silent abort.
  [[noreturn]] void RejectField(const std::string& code);
  // The first configured server; a configuration error is shown and leaves the address empty.
  void ReadServerAddress(std::string& address, int& port);
};
