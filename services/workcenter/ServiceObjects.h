#pragma once
// The service objects the work manager hands out (Com_InputDate, Com_VarManager,
// Com_Validator, Com_F2Window, Com_Phrase, Com_Counter). Each reaches the server through the
// work manager's sign-in at the time of the call, so an object obtained before the sign-in
// works once it is made.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"

namespace workcenter {

struct WorkState;

// The objects by the work manager's method names, and what each answers:
//   Com_InputDate  ShowInputDay ([Flag, Text, DataBase]): the chosen date "YYYYMMDD", ''
//                  when cancelled.
//   Com_VarManager GetSysInfo (var CompanyID): [0, i] name, [1, i] value of every system value.
//   Com_Validator  CheckValue / QueryData (Table, Kind, var DataBase, var Params, var Result):
//                  Boolean; QueryMaxSeq (var Table, var KeyFields, var Keys, var DateText,
//                  var ProgramID, var DataBase, var Result): Boolean; property ProductID.
//   Com_F2Window   F2GetData ([Table, Kind, Keys, Flag3, Text, CompanyID, DataBase, Handle, 1,
//                  Flag9, ProductID]): the chosen rows, Empty when cancelled.
//   Com_Phrase     GetPhrase2 (UserID, CompanyID, Handle, var Text): 0 with Text := the phrase,
//                  -1 when cancelled.
//   Com_Counter    GETCOUNTER (var Name, var Params, [CompanyID, DataBase]): the server
//                  function's answer.
const std::vector<std::string>& ServiceObjectNames();
// Raises EOleError for a name not in the list.
core::DispatchPtr MakeServiceObject(const std::string& name, std::shared_ptr<WorkState> state);

}  // namespace workcenter
