#pragma once
// The XML datapacket file form: DATAPACKET Version="2.0" with METADATA (FIELDS of FIELD
// elements, PARAMS with the CHANGE_LOG) and ROWDATA (ROW elements whose attributes are the
// values; a null value has no attribute; RowState marks changed rows; nested rows are child
// elements of their master row). Files are UTF-8; a file that is not valid UTF-8 is read
// as GBK, the program code page of the files the suite's tools write.
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/DataStore.h"

namespace db::detail {

// Raises core::EDatabaseError saying what is wrong (and on which line) for a file that is
// malformed, truncated or of an unknown shape.
std::shared_ptr<DataStore> ReadDataPacketXml(std::string_view bytes);
std::string WriteDataPacketXml(const Level& level);

}  // namespace db::detail
