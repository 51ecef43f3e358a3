#pragma once
// The grid package's client dataset: a client dataset that also says, per field, which
// special control edits the field inside grids. Each line of its ControlType list is
//   FIELD;CustomEdit;ControlName        the named component of the window edits FIELD
//   FIELD;CheckBox;Checked;Unchecked    FIELD shows as a check box storing the two texts
// (for example "TB021;CustomEdit;cboTB021G" and "TB029;CheckBox;Y;N").
#include <string>
#include <string_view>

#include "platform/db/ClientDataSet.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/DBDesign.h"

namespace vcl {

inline constexpr std::string_view kCustomEditControl = "CustomEdit";
inline constexpr std::string_view kCheckBoxControl = "CheckBox";

class TwwClientDataSet : public db::TClientDataSet {
  ORM_CLASS(TwwClientDataSet)
 public:
  explicit TwwClientDataSet(core::TComponent* owner);

  TStrings& ControlType() { return controlType_; }
  const TStrings& ControlType() const { return controlType_; }

  // The entry of a field (without regard to case): the control type ("CustomEdit",
  // "CheckBox") and what follows it (the control name; "Y;N"). False when the field has no
  // entry, and then both are cleared.
  bool GetControlType(std::string_view fieldName, std::string& controlType,
                      std::string& parameters) const;

 private:
  TStringList controlType_;
};

// The control-type entry of a field of any dataset; datasets without a list have none.
bool GetFieldControlType(const db::TDataSet* dataSet, std::string_view fieldName,
                         std::string& controlType, std::string& parameters);

}  // namespace vcl
