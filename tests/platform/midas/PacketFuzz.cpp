// Hostile bytes from the wire decoded as a data packet and loaded into a client dataset: it
// must either load or refuse the packet with a platform exception, a value is shown or refused
// with a conversion error, and a loaded packet must give back the same rows.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/VariantStream.h"
#include "platform/db/ClientDataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  core::Variant packet;
  try {
    packet = core::DecodeVariant(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const core::Exception&) {
    return 0;
  }
  db::TClientDataSet dataSet(nullptr);
  try {
    dataSet.SetData(packet);
  } catch (const core::Exception&) {
    if (dataSet.Active()) std::abort();
    return 0;
  }
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
    for (db::TField* field : dataSet.FieldList()) {
      try {
        (void)field->DisplayText();
      } catch (const core::EConvertError&) {
        // a date-time outside the calendar has no text; showing it is refused
      }
    }
  }
  core::Variant rows = dataSet.Data();
  db::TClientDataSet again(nullptr);
  again.SetData(core::DecodeVariant(core::EncodeVariant(rows)));
  if (!(again.Data() == rows)) std::abort();
  return 0;
}
