#pragma once
// The service objects the work manager hands out (Com_InputDate, Com_VarManager,
// Com_Validator, Com_F2Window, Com_Phrase, Com_Counter). Each reaches the server through the
// work manager's sign-in at the time of the call, so an object obtained before the sign-in
// works once it is made.
#include <memory>

#include "platform/core/Dispatch.h"

namespace workcenter {

struct WorkState;

// ShowInputDay ([Flag, Text, DataBase]): the chosen date "YYYYMMDD", '' when cancelled.
core::DispatchPtr MakeDatePicker(std::shared_ptr<WorkState> state);
// GetSysInfo (var CompanyID): [0, i] name, [1, i] value of every system value.
core::DispatchPtr MakeVarManager(std::shared_ptr<WorkState> state);
// CheckValue / QueryData (Table, Kind, var DataBase, var Params, var Result): Boolean;
// QueryMaxSeq (var Table, var KeyFields, var Keys, var DateText, var ProgramID, var DataBase,
// var Result): Boolean; property ProductID.
core::DispatchPtr MakeValidator(std::shared_ptr<WorkState> state);
// F2GetData ([Table, Kind, Keys, Flag3, Text, CompanyID, DataBase, Handle, 1, Flag9,
// ProductID]): the chosen rows, Empty when cancelled.
core::DispatchPtr MakeLookupWindow(std::shared_ptr<WorkState> state);
// GetPhrase2 (UserID, CompanyID, Handle, var Text): 0 with Text := the phrase, -1 cancelled.
core::DispatchPtr MakePhrasePicker(std::shared_ptr<WorkState> state);
// GETCOUNTER (var Name, var Params, [CompanyID, DataBase]): the server function's answer.
core::DispatchPtr MakeCounter(std::shared_ptr<WorkState> state);

}  // namespace workcenter
