/*
 * Exposes the session and the modal pickers as automation objects. Each class registers its
 * members as lambdas in its constructor; a call unpacks the loosely typed arguments, runs a server
 * call or a window, and writes results back into the parameters. All of them share the work
 * manager's WorkState, which they consult when called and not when created. The list of names and
 * the factory at the end must agree.
 */
#include "services/workcenter/ServiceObjects.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "services/workcenter/Arguments.h"
#include "services/workcenter/DatePicker.h"
#include "services/workcenter/LookupWindow.h"
#include "services/workcenter/PhrasePicker.h"
#include "services/workcenter/WorkManager.h"

namespace workcenter {

namespace {

// Reads a flag that callers pass in varying types. Missing values and arrays count as false. Text
// is trimmed and upper-cased first, so " y " becomes "Y" and is true, while "2" or "N" is false;
// other types go through AsBoolean.
bool Flag(const core::Variant& v) {
  if (v.IsEmptyOrNull() || v.IsArray()) return false;
  if (v.IsString()) {
    std::string t = core::UpperCase(core::Trim(v.StringRef()));
    return t == "Y" || t == "TRUE" || t == "1" || t == "-1";
  }
  return v.AsBoolean();
}

// A service object: its members, and the work manager's state it calls through.
class ServiceObject : public core::DispatchObject {
 public:
  explicit ServiceObject(std::shared_ptr<WorkState> state) : state_(std::move(state)) {}

 protected:
  // Looked up at each call, so it raises before the sign-in and follows a later change of session.
  ServerSession& Session() const { return state_->Session(); }
  std::shared_ptr<WorkState> state_;
};

class DatePicker : public ServiceObject {
 public:
  explicit DatePicker(std::shared_ptr<WorkState> state) : ServiceObject(std::move(state)) {
    AddMethod("ShowInputDay", [](core::Params& p) {
      // The caller's array holds the flag first and the text second, the reverse of what
      // RunDatePicker takes.
      const core::Variant& args = p[0];
      return core::Variant(RunDatePicker(ElementText(args, 1), Flag(ElementOf(args, 0))));
    });
  }
};

class VarManager : public ServiceObject {
 public:
  explicit VarManager(std::shared_ptr<WorkState> state) : ServiceObject(std::move(state)) {
    AddMethod("GetSysInfo", [this](core::Params& p) {
      std::string company = ArgText(p.Optional(0));
      // A blank company means the one signed in.
      return Session().SystemValues(company.empty() ? Session().Context().company : company);
    });
  }
};

class Validator : public ServiceObject {
 public:
  explicit Validator(std::shared_ptr<WorkState> state)
      : ServiceObject(std::move(state)), productId_(state_->settings.productId) {
    AddMethod("CheckValue", [this](core::Params& p) {
      core::Variant row;
      // The database at index 2 is not read, because the session sends its own.
      bool found = Session().CheckValue(ArgText(p[0]), ArgText(p[1]), p[3], row);
      // Assigned even when nothing was found, so the caller's old value does not survive the call.
      p[4] = row;
      return core::Variant(found);
    });
    AddMethod("QueryData", [this](core::Params& p) {
      core::Variant rows;
      bool found = Session().QueryData(ArgText(p[0]), ArgText(p[1]), p[3], rows);
      p[4] = rows;
      return core::Variant(found);
    });
    AddMethod("QueryMaxSeq", [this](core::Params& p) {
      core::Variant number;
      bool found = Session().QueryMaxSeq(ArgText(p[0]), ArgText(p[1]), p[2], ArgText(p[3]),
                                         ArgText(p[4]), number);
      // Without a number the caller gets the literal text "unKnow" along with false, so it should
      // test the return value before using the result.
      p[6] = found ? number : core::Variant("unKnow");
      return core::Variant(found);
    });
    AddProperty(
        "ProductID", [this](core::Params&) { return core::Variant(productId_); },
        [this](const core::Variant& v) { productId_ = v.AsInteger(); });
  }

 private:
  int32_t productId_;
};

class LookupWindow : public ServiceObject {
 public:
  explicit LookupWindow(std::shared_ptr<WorkState> state) : ServiceObject(std::move(state)) {
    AddMethod("F2GetData", [this](core::Params& p) {
      const core::Variant& args = p[0];
      // Index 4 is the highest one read below, so five elements are the minimum; longer arrays are
      // accepted.
      if (!args.IsArray() || args.ElementCount() < 5)
        throw core::EOleException("F2GetData takes [table, query code, keys, flag, text, ...]");
      LookupRequest request;
      request.table = ElementText(args, 0);
      request.kind = ElementText(args, 1);
      request.keys = ElementOf(args, 2);
      request.multiSelect = Flag(ElementOf(args, 3));
      request.text = ElementText(args, 4);
      return RunLookupWindow(Session(), request);
    });
  }
};

class PhrasePicker : public ServiceObject {
 public:
  explicit PhrasePicker(std::shared_ptr<WorkState> state) : ServiceObject(std::move(state)) {
    AddMethod("GetPhrase2", [this](core::Params& p) {
      std::string user = ArgText(p[0]);
      std::vector<std::string> phrases;
      core::Variant list = Session().Phrases(user.empty() ? Session().Context().user : user);
      // An answer that is not an array gives an empty list, and the picker still opens.
      if (list.IsArray())
        for (const core::Variant& phrase : list.Elements()) phrases.push_back(ArgText(phrase));
      std::string chosen;
      // The fourth parameter goes both ways: its text starts the filter and is replaced only after
      // OK. On cancel it keeps what the caller passed.
      if (!RunPhrasePicker(std::move(phrases), ArgText(p[3]), chosen))
        return core::Variant(static_cast<int32_t>(-1));
      p[3] = chosen;
      return core::Variant(static_cast<int32_t>(0));
    });
  }
};

class Counter : public ServiceObject {
 public:
  explicit Counter(std::shared_ptr<WorkState> state) : ServiceObject(std::move(state)) {
    AddMethod("GETCOUNTER",
              [this](core::Params& p) { return Session().Counter(ArgText(p[0]), p[1]); });
  }
};

}  // namespace

// The work manager registers one method for each name here, so a new service object needs an entry
// in this list and a branch in MakeServiceObject; with the entry alone, calling the method raises.
const std::vector<std::string>& ServiceObjectNames() {
  static const std::vector<std::string> names = {"Com_InputDate", "Com_VarManager", "Com_Validator",
                                                 "Com_F2Window",  "Com_Phrase",     "Com_Counter"};
  return names;
}

// Makes a new object at each call, so private state such as a validator's product number is not
// shared, while the WorkState is. Names are compared with exact case.
core::DispatchPtr MakeServiceObject(const std::string& name, std::shared_ptr<WorkState> state) {
  if (name == "Com_InputDate") return std::make_shared<DatePicker>(std::move(state));
  if (name == "Com_VarManager") return std::make_shared<VarManager>(std::move(state));
  if (name == "Com_Validator") return std::make_shared<Validator>(std::move(state));
  if (name == "Com_F2Window") return std::make_shared<LookupWindow>(std::move(state));
  if (name == "Com_Phrase") return std::make_shared<PhrasePicker>(std::move(state));
  if (name == "Com_Counter") return std::make_shared<Counter>(std::move(state));
  core::RaiseUnknownMember(name);
}

}  // namespace workcenter
