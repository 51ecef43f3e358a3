/*
 * Finds the grid control listed for a dataset field. The free function takes a dataset of any
 * class and narrows it to the one that carries such a list; the method then scans the lines from
 * the top, so the first entry for a field wins.
 */
#include "platform/vcl/DBClientDataSet.h"

#include "platform/core/Strings.h"

namespace vcl {

ORM_PROPERTIES(TwwClientDataSet, db::TClientDataSet) {
  p.Object("ControlType", [](TwwClientDataSet& d) { return &d.ControlType(); });
}

TwwClientDataSet::TwwClientDataSet(core::TComponent* owner) : TClientDataSet(owner) {}

bool TwwClientDataSet::GetControlType(std::string_view fieldName, std::string& controlType,
                                      std::string& parameters) const {
  controlType.clear();
  parameters.clear();
  for (int i = 0; i < controlType_.Count(); ++i) {
    const std::string& line = controlType_[i];
    size_t first = line.find(';');
    if (first == std::string::npos || !core::SameText(core::Trim(line.substr(0, first)), fieldName))
      continue;
    size_t second = line.find(';', first + 1);
    // In "TB029;CheckBox;Y;N" the semicolons at 5 and 14 give a type of 14 - 5 - 1 = 8 characters,
    // and "Y;N" stays whole.
    controlType = core::Trim(line.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (second != std::string::npos) parameters = core::Trim(line.substr(second + 1));
    return true;
  }
  return false;
}

bool GetFieldControlType(const db::TDataSet* dataSet, std::string_view fieldName,
                         std::string& controlType, std::string& parameters) {
  if (auto* ww = dynamic_cast<const TwwClientDataSet*>(dataSet))
    return ww->GetControlType(fieldName, controlType, parameters);
  controlType.clear();
  parameters.clear();
  return false;
}

}  // namespace vcl
