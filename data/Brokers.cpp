/*
 * Gives a form or data module one access point to the shared services: messages, validation,
 * lookup windows, date entry, phrases, counters and starting other programs. WorkManager must be
 * set first; CreateComObjects then obtains from it the objects selected in ComList, and the other
 * methods forward calls to them, adding the current user, company or database. When the needed
 * object is absent, a method returns an empty, false or default result instead of failing. Some
 * calls catch exceptions while others let them reach the caller, so check the method before
 * relying on either.
 */
#include "data/Brokers.h"

#include <algorithm>

#include "common/CommonUtils.h"
#include "localisation/CodeConverter.h"
#include "localisation/Language.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/System.h"

using core::Arg;
using core::Variant;

namespace {

// The type is tested first, so AsDispatch is asked only of a dispatch variant. An empty variant
// and a null pointer both count as no object.
bool IsObject(const Variant& v) {
  return v.Type() == core::VarType::Dispatch && v.AsDispatch() != nullptr;
}

// The dialog type and buttons of a severity letter.
struct SeverityDialog {
  vcl::TMsgDlgType type;
  vcl::TMsgDlgButtons buttons;
};

// Letters are matched exactly and in upper case; anything else, such as "w" or an empty string,
// gives a plain dialog with only an OK button.
SeverityDialog DialogOfSeverity(const std::string& severity) {
  using vcl::TMsgDlgType;
  if (severity == "C") return {TMsgDlgType::mtWarning, vcl::mbOKCancel};
  if (severity == "D") return {TMsgDlgType::mtWarning, vcl::mbYesNoCancel};
  if (severity == "E") return {TMsgDlgType::mtError, vcl::mbOKOnly};
  if (severity == "I") return {TMsgDlgType::mtInformation, vcl::mbOKOnly};
  if (severity == "Q") return {TMsgDlgType::mtConfirmation, vcl::mbOKCancel};
  if (severity == "W") return {TMsgDlgType::mtWarning, vcl::mbOKCancel};
  return {TMsgDlgType::mtCustom, vcl::mbOKOnly};
}

}  // namespace

ORM_PROPERTIES(TBrokers, core::TComponent) {
  // Registers a text property from a member pointer. The setter captures that pointer by value
  // because it is kept after this helper has returned.
  auto text = [&p](const char* name, std::string TBrokers::*member) {
    p.String(name, member, [member](TBrokers& b, const std::string& v) { b.*member = v; });
  };
  text("UserID", &TBrokers::UserID);
  text("UserGroup", &TBrokers::UserGroup);
  text("CompanyID", &TBrokers::CompanyID);
  text("DataBase", &TBrokers::DataBase);
  text("SagrinDataBase", &TBrokers::SagrinDataBase);
  text("SagrinIP", &TBrokers::SagrinIP);
  text("SagrinSite", &TBrokers::SagrinSite);
  text("ProgramID", &TBrokers::ProgramID);
  text("TaskMgr", &TBrokers::TaskMgr);
  p.Integer("Count", &TBrokers::Count);
  p.SetOf(
       "ComList",
       {"pcTask", "pcVarManager", "pcValid", "pcF2Win", "pcDay", "pcPhrase", "pcAddr", "pcCounter"},
       &TBrokers::ComList, [](TBrokers& b, unsigned v) { b.ComList = v; })
      .Type("TPublicComponents");
  p.Boolean("TaskRecord", &TBrokers::TaskRecord, [](TBrokers& b, bool v) { b.TaskRecord = v; });
}

TBrokers::TBrokers(core::TComponent* owner) : core::TComponent(owner) {}

TBrokers::~TBrokers() = default;

vcl::TCustomForm* TBrokers::OwnerForm() const { return dynamic_cast<vcl::TCustomForm*>(Owner()); }

// The converter is found by its component name on the owner. The result is null when there is no
// owner, no component of that name, or one of another type.
TCodeConverter* TBrokers::OwnerConverter() const {
  return Owner() ? dynamic_cast<TCodeConverter*>(Owner()->FindComponent("KeltConverter")) : nullptr;
}

int64_t TBrokers::OwnerHandle() const {
  vcl::TCustomForm* form = OwnerForm();
  return form ? static_cast<int64_t>(form->Handle()) : 0;
}

int TBrokers::ShowMsg(const std::string& severity, const std::string& code, bool abortOnCancel,
                      int /*codePage*/, const std::vector<Variant>& args) {
  std::string text;
  // Without a work manager the text stays empty, but the dialog is still shown.
  if (IsObject(WorkManager))
    text = core::VarToStr(core::CallOn(WorkManager, "GetMessage", {severity, code}));
  TCodeConverter* converter = OwnerConverter();
  int mode = converter ? converter->UIMode() : 0;
  // Conversion runs before the arguments are inserted, so only the message template is converted;
  // arguments must already be in the right encoding.
  if (mode == 1) text = core::VarToStr(Big5ToGBByTable(text));
  if (mode == 2) text = core::VarToStr(GBToBig5ByTable(text));
  if (converter && (converter->UICodePage() == "950" || converter->SystemCodePage() == "950"))
    text += "    ";
  try {
    text = core::Format(text + " ", args);
  } catch (const core::EConvertError&) {
    // A message whose directives do not fit its arguments is still shown, unformatted.
    text += " ";
  }

  vcl::TMessageDialogRequest request;
  SeverityDialog dialog = DialogOfSeverity(severity);
  request.type = dialog.type;
  request.buttons = dialog.buttons;
  if (mode != 0 || win::GetACP() != 936) text += "      ";
  request.text = text;
  if (vcl::TCustomForm* form = OwnerForm()) {
    request.caption = form->Caption();
    request.owner = form;
  }
  // Without a converter the mode is 0, so the first branch applies. A mode outside 0 to 4 leaves
  // the font of the request untouched.
  if (mode == 0 || mode == 1 || mode == 4) {
    request.fontName = "SimSun";
    request.fontCharset = 134;
  } else if (mode == 2 || mode == 3) {
    request.fontName = "SimSun";
    request.fontCharset = 136;
  }
  int result = vcl::ShowMessageDialog(request);
  // Only severity "W" can abort, and anything but OK counts as refusal, including closing the
  // dialog. For "C", "D" and "Q" the caller has to check the result. An abort also skips
  // AfterMessage.
  if (severity == "W" && result != vcl::mrOk && abortOnCancel) throw core::EAbort();
  if (auto* owner = dynamic_cast<TBrokersOwner*>(Owner())) owner->AfterMessage();
  return result;
}

void TBrokers::GetSysValue(const std::string& name, std::string& value) const {
  // An empty name leaves the caller's value unchanged, which is why SysValue returns an empty
  // string for it.
  if (!name.empty()) value = sysInfo_.Values(name);
}

std::string TBrokers::SysValue(const std::string& name) const {
  std::string value;
  GetSysValue(name, value);
  return value;
}

void TBrokers::SetSysValue(const std::string& name, const std::string& value) {
  if (!name.empty()) sysInfo_.SetValues(name, value);
}

bool TBrokers::LoadSysInfo() {
  if (!IsObject(varManager_)) return false;
  Variant company(CompanyID);
  Variant values = core::CallOn(varManager_, "GetSysInfo", {Arg::ByRef(company)});
  // The answer is checked before the list is cleared, so a missing or badly shaped answer keeps
  // the values loaded earlier.
  if (!values.IsArray() || values.DimCount() != 2 || values.HighBound(2) < values.LowBound(2))
    return false;
  sysInfo_.Clear();
  // The first dimension holds name and value, the second the entries. With second bounds 0 to 2,
  // three "name=value" lines are added.
  int low = values.LowBound(1);
  for (int i = values.LowBound(2); i <= values.HighBound(2); ++i)
    sysInfo_.Add(core::VarToStr(values.At(low, i)) + "=" + core::VarToStr(values.At(low + 1, i)));
  return true;
}

bool TBrokers::CreateComObjects() {
  if (!IsObject(WorkManager)) return false;
  // Fetches an object only when ComList selects it and the slot is still empty, so calling
  // CreateComObjects again fills just the gaps.
  auto obtain = [this](TPublicComponent member, Variant& slot, const char* method) {
    if ((ComList & PublicComponent(member)) && !IsObject(slot))
      slot = core::CallOn(WorkManager, method);
  };
  try {
    obtain(TPublicComponent::pcDay, inputDay_, "Com_InputDate");
    obtain(TPublicComponent::pcVarManager, varManager_, "Com_VarManager");
    bool hadValidator = IsObject(validator_);
    obtain(TPublicComponent::pcValid, validator_, "Com_Validator");
    // The edition number is passed on only when the validator was obtained in this call; one that
    // was already present is not set again.
    if (!hadValidator && IsObject(validator_)) {
      auto* owner = dynamic_cast<TBrokersOwner*>(Owner());
      try {
        validator_.AsDispatch()->Put("ProductID", Variant(owner ? owner->HostProductCode() : 3));
      } catch (const std::exception&) {
        // A validator without an edition number works as the standard edition.
      }
    }
    obtain(TPublicComponent::pcF2Win, f2Window_, "Com_F2Window");
    obtain(TPublicComponent::pcPhrase, phrase_, "Com_Phrase");
    obtain(TPublicComponent::pcCounter, counter_, "Com_Counter");
    // Has to follow the validator, because the program row is read through CheckValue.
    LoadProgramInfo();
    // True means that no call threw an exception, not that every selected slot now holds an
    // object.
    return true;
  } catch (const std::exception&) {
    // Objects obtained before the exception stay in their slots, so a later call continues from
    // there.
    for (int i = 0; i < 3; ++i) win::Beep();
    return false;
  }
}

void TBrokers::LoadProgramInfo() {
  // Only the first slot is emptied in advance. After a failed lookup the other slots and the three
  // Sagrin properties still hold their earlier values.
  programRow_[0].clear();
  Variant row;
  if (!CheckValue("ADMMB", "06", core::VarArrayOf({ProgramID, DataBase}), row)) return;
  if (!row.IsArray() || row.DimCount() != 1 || row.ElementCount() == 0) return;
  std::string* targets[7] = {&programRow_[0], &programRow_[1], &programRow_[2], &programRow_[3],
                             &SagrinDataBase, &SagrinSite,     &SagrinIP};
  // Values are assigned by position and a short row is accepted: five elements fill the four slots
  // and SagrinDataBase, leaving SagrinSite and SagrinIP unchanged.
  for (int i = 0; i < 7 && i < row.ElementCount(); ++i)
    *targets[i] = core::VarToStr(row[row.LowBound() + i]);
}

void TBrokers::F2GetData(const std::string& table, const std::string& kind, const Variant& keys,
                         const std::string& text, const Variant& flag3, const Variant& flag9,
                         const Variant& /*reserved*/, int64_t handle, Variant& result) {
  if (!IsObject(f2Window_)) {
    result = Variant();
    return;
  }
  // The request is positional: flag3 and flag9 must stay at indexes 3 and 9, counted from 0, and
  // text follows flag3 although it comes earlier in the parameter list. A handle of 0 is replaced
  // by that of the owner form.
  Variant request = core::VarArrayOf({table, kind, keys, flag3, text, CompanyID, DataBase,
                                      handle != 0 ? handle : OwnerHandle(), int32_t(1), flag9,
                                      int32_t(GetProductID())});
  result = core::CallOn(f2Window_, "F2GetData", {request});
}

std::string TBrokers::ShowInputDay(const Variant& flag, const std::string& text) {
  if (!IsObject(inputDay_)) return "";
  return core::VarToStr(
      core::CallOn(inputDay_, "ShowInputDay", {core::VarArrayOf({flag, text, DataBase})}));
}

std::string TBrokers::GetPhrase(const std::string& text) {
  if (!IsObject(phrase_)) return "";
  // Starts as the caller's text and is overwritten through the reference. A negative answer yields
  // an empty string, which the caller cannot tell from an empty phrase.
  Variant chosen(text);
  Variant answer =
      core::CallOn(phrase_, "GetPhrase2", {UserID, CompanyID, OwnerHandle(), Arg::ByRef(chosen)});
  if (answer.AsInteger() < 0) return "";
  return core::VarToStr(chosen);
}

Variant TBrokers::GetCounter(const std::string& name, const Variant& params) {
  if (!IsObject(counter_)) return Variant();
  // Local copies are passed by reference, so the called object cannot alter the caller's
  // arguments.
  Variant nameArg(name), paramsArg(params);
  return core::CallOn(
      counter_, "GETCOUNTER",
      {Arg::ByRef(nameArg), Arg::ByRef(paramsArg), core::VarArrayOf({CompanyID, DataBase})});
}

namespace {

// One validator call of the shape (Table, Kind, var DataBase, var Params, var Result).
bool AskValidator(const Variant& validator, const char* method, const std::string& table,
                  const std::string& kind, const std::string& database, const Variant& params,
                  Variant& result) {
  if (!IsObject(validator)) return false;
  try {
    Variant databaseArg(database), paramsArg(params), answer;
    bool found = core::CallOn(validator, method,
                              {table, kind, Arg::ByRef(databaseArg), Arg::ByRef(paramsArg),
                               Arg::ByRef(answer)})
                     .AsBoolean();
    // The result is written only on success; otherwise the caller's variant keeps its old content.
    // An exception is reported as not found, so callers cannot tell the two apart.
    if (found) result = answer;
    return found;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool TBrokers::CheckValue(const std::string& table, const std::string& kind, const Variant& params,
                          Variant& result) {
  return AskValidator(validator_, "CheckValue", table, kind, DataBase, params, result);
}

bool TBrokers::QueryData(const std::string& table, const std::string& kind, const Variant& params,
                         Variant& result) {
  return AskValidator(validator_, "QueryData", table, kind, DataBase, params, result);
}

void TBrokers::QueryMaxSeq(db::TDataSet* dataSet, const std::string& table,
                           const std::string& keyFields, const std::string& dateText,
                           std::string& result) {
  // The default answer. It remains when there is no validator, when no number is found and when
  // the call fails, so callers must compare with this exact spelling.
  result = "unKnow";
  if (!IsObject(validator_)) return;
  try {
    int count = CountTokens(keyFields, ",");
    std::vector<Variant> keys;
    std::string rest = keyFields, name;
    // All key fields except the last are read from the current record; the last is the one to be
    // numbered and is sent as an empty string. For "TA001,TA002" the keys are the value of TA001
    // and "".
    for (int i = 0; i + 1 < count; ++i) {
      ExtractToken(rest, ",", name);
      keys.push_back(dataSet->FieldByName(core::Trim(name))->AsString());
    }
    if (count > 0) keys.push_back(std::string());
    Variant tableArg(table), fieldsArg(keyFields), keysArg(core::VarArrayOf(keys)),
        dateArg(dateText), programArg(ProgramID), databaseArg(DataBase), number;
    bool found = core::CallOn(validator_, "QueryMaxSeq",
                              {Arg::ByRef(tableArg), Arg::ByRef(fieldsArg), Arg::ByRef(keysArg),
                               Arg::ByRef(dateArg), Arg::ByRef(programArg), Arg::ByRef(databaseArg),
                               Arg::ByRef(number)})
                     .AsBoolean();
    if (found) result = core::VarToStr(number);
  } catch (const std::exception&) {
    result = "unKnow";
  }
}

int TBrokers::GetMaxRecord() const {
  int32_t count = 0;
  if (!core::TryStrToInt(serverData_.Values("MAX_RECORD"), count)) count = 0;
  // Only the upper end is limited: 50 becomes 20 and 7 stays 7, while missing or unreadable text
  // gives 0.
  return std::min(count, 20);
}

// Kind 1 sends an approval job and kind 2 opens the pager; any other kind does nothing and returns
// false.
bool TBrokers::RunBrokerJob(int kind, const Variant& params) {
  if (kind == 1) return SendApprovalJob(params);
  if (kind == 2) return ShowPager(params);
  return false;
}

bool TBrokers::SendApprovalJob(const Variant& params) {
  try {
    int low = params.LowBound();
    auto at = [&](int i) { return params[low + i]; };
    // Needs at least twelve parameters. The first one moves behind the second and third, then 3 to
    // 11 follow in order, which makes fifteen values in all.
    std::vector<Variant> inner = {
        UserID, CompanyID, ProgramID, core::VarToStr(at(1)), core::VarToStr(at(2)), at(0)};
    for (int i = 3; i <= 11; ++i) inner.push_back(at(i));
    Variant outer = core::VarArrayOf({CompanyID, ProgramID, at(6), UserID, core::VarArrayOf(inner),
                                      "N", "", Variant::Null(), Variant::Null(), "", "936"});
    Variant answer = GetCounter("INSERTSGJOB", core::VarArrayOf({outer}));
    // Also covers a missing counter object, for which GetCounter returns an empty variant.
    if (!answer.IsNumeric()) return false;
    switch (answer.AsInteger()) {
      case 0: ShowMsg("I", "200007"); return true;
      case 1: ShowMsg("E", "200128"); return false;
      case 2: ShowMsg("E", "200129"); return false;
      // Other answers fail without a message, unlike 1 and 2, which tell the user the reason.
      default: return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

bool TBrokers::ShowPager(const Variant& params) {
  Variant pager(core::CreateOleObject("KeltPagerC.Class1"));
  // A pager that is not available counts as done. An exception from creating or calling it is not
  // caught here, unlike in SendApprovalJob.
  if (!IsObject(pager)) return true;
  Variant user(UserID);
  // Accepts either an array, of which the first element is used, or a single value.
  Variant first = params.IsArray() ? params[params.LowBound()] : params;
  core::CallOn(pager, "ShowSendPallas",
               {Arg::ByRef(user), core::VarArrayOf({CompanyID, ProgramID}), first, Variant()});
  return true;
}

void TBrokers::ExecWorkItem(const Variant& item, const Variant& extra) {
  if (!IsObject(WorkManager)) return;
  // Calls the same manager method as ExecWork but with fixed options, no arguments and kind 0; the
  // return code and the output value are dropped.
  Variant itemArg(item), options(core::VarArrayOf({int32_t(6), int32_t(0), extra})), out;
  core::CallOn(WorkManager, "ExecWork",
               {Arg::ByRef(itemArg), Variant(), Arg::ByRef(options), int32_t(0), Arg::ByRef(out)});
}

int TBrokers::ExecWork(const std::string& program, const Variant& args, const Variant& options,
                       Variant& out) {
  // Cleared first, so the caller never sees an old value when the manager is absent and -1 is
  // returned.
  out = Variant();
  if (!IsObject(WorkManager)) return -1;
  Variant who = core::VarArrayOf({UserID, CompanyID, program, OwnerHandle()});
  Variant argsArg(args);
  // Empty or null options are replaced by the default set; options that are given pass through
  // without checking.
  Variant optionsArg =
      options.IsEmptyOrNull() ? core::VarArrayOf({int32_t(0), int32_t(4), Variant()}) : options;
  Variant kind(int32_t(2));
  return core::CallOn(WorkManager, "ExecWork",
                      {Arg::ByRef(who), Arg::ByRef(argsArg), Arg::ByRef(optionsArg),
                       Arg::ByRef(kind), Arg::ByRef(out)})
      .AsInteger();
}

int TBrokers::GetProductID() const {
  try {
    if (IsObject(WorkManager)) return WorkManager.AsDispatch()->Get("ProductID").AsInteger();
  } catch (const std::exception&) {
  }
  // Reached without a manager or when reading the property fails. It is the same number
  // CreateComObjects gives the validator when the owner supplies none.
  return 3;
}
