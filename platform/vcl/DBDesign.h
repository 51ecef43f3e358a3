#pragma once
// Persistent fields in designs: a data module's design places its fields in their datasets
// the way a window's design places controls on their parents, with their published
// properties and events by name.
//
//   d.Add(cdsBody1TB021, "cdsBody1TB021", cdsBody1)
//       .Set("FieldName", "TB021")
//       .Set("DisplayLabel", "Quantity")
//       .On("OnValidate", "cdsBody1TB021Validate");
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace db {

// The field becomes one of the dataset's fields (found by TDesigner::Add through its
// argument types).
void PlaceIn(TField& field, TDataSet& dataSet);

}  // namespace db
