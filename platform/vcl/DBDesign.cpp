/*
 * Makes a field belong to a dataset by setting the field's own dataset reference.
 */
#include "platform/vcl/DBDesign.h"

namespace db {

void PlaceIn(TField& field, TDataSet& dataSet) { field.SetDataSet(&dataSet); }

}  // namespace db
