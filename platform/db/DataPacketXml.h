#pragma once
// The XML datapacket file form: DATAPACKET Version="2.0" with METADATA (FIELDS of FIELD
// elements, PARAMS with the CHANGE_LOG) and ROWDATA (ROW elements whose attributes are the
// values; a null value has no attribute; RowState marks changed rows; nested rows are child
// elements of their master row). Files are UTF-8; a file that is not valid UTF-8 is read
// as GBK, the program code page of the files the suite's tools write.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/DataStore.h"

namespace db::detail {

// Raise core::EDatabaseError saying what is wrong (and on which line) for a file that is
// malformed, truncated or of an unknown shape. The file is read in pieces, straight into
// the rows.
std::shared_ptr<DataStore> ReadDataPacketXml(std::string_view bytes);
std::shared_ptr<DataStore> ReadDataPacketXmlFile(std::FILE* file);

// Raise core::EDatabaseError naming the field when a name or a value cannot be written in
// a form the reader takes back (text that is not UTF-8, a control character, a date outside
// the years 1 to 9999); a file written up to then is incomplete and the caller drops it.
std::string WriteDataPacketXml(const Level& level);
// False when the file could not be written.
bool WriteDataPacketXmlFile(const Level& level, std::FILE* file);

}  // namespace db::detail
