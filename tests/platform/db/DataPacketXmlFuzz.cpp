// Hostile bytes as an XML datapacket file: loading must either work or refuse the file with
// a platform exception; a file that loads must save and load again to the same rows.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/db/ClientDataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  db::TClientDataSet dataSet(nullptr);
  try {
    dataSet.LoadFromXml(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const core::Exception&) {
    if (dataSet.Active()) std::abort();  // a refused file leaves the dataset closed
    return 0;
  }
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
    for (db::TField* field : dataSet.FieldList()) (void)field->DisplayText();
  std::string saved = dataSet.SaveToXml();
  db::TClientDataSet again(nullptr);
  again.LoadFromXml(saved);  // our own file must always load, to the same rows and changes
  if (!(again.Data() == dataSet.Data()) || again.ChangeCount() != dataSet.ChangeCount() ||
      again.SaveToXml() != saved)
    std::abort();
  dataSet.CancelUpdates();
  return 0;
}
