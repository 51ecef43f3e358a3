#pragma once
// The GB and Big5 character tables of the "Language" file in the client folder, and the two
// conversions of message texts through them. The tables are loaded once, at the first
// conversion that finds its table empty, and kept for the life of the library.
//
// File: lines starting with "[" (section headers) and blank lines are skipped; the "BIG5"
// lines come first, then the "GB" lines. Entry n of a kind is the table's index n; its value
// is the four upper-case hexadecimal digits in characters 2 to 5 after the first "=".
// Big5Table is indexed by Big5 ordinal (lead 0xA1-0xFE, 157 cells per lead: trails 0x40-0x7E,
// then 0xA1-0xFE) and holds GB codes; GBTable is indexed by GB2312 ordinal (94 x 94 cells
// from 0xA1A1) and holds Big5 codes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"

// Reads "<client folder>Language" into both tables. A missing file shows its message through
// the language message sink and leaves the tables as they were; an entry that is not a
// hexadecimal code raises core::EConvertError and leaves the tables as they were.
void LoadLanguageTables();
// Traditional characters replaced by their Simplified counterparts per Big5Table; everything
// else (ASCII, characters Big5 cannot encode, cells beyond the table) passes unchanged.
core::Variant Big5ToGBByTable(std::string_view text);
// Simplified characters replaced by their Traditional counterparts per GBTable.
core::Variant GBToBig5ByTable(std::string_view text);

const std::vector<uint16_t>& Big5Table();
const std::vector<uint16_t>& GBTable();
size_t Big5TableSize();
size_t GBTableSize();
// Empties both tables, as unloading the library does.
void ReleaseLanguageTables();

// Where the plain message of a missing file goes. The message display sets it; until then a
// message goes nowhere.
using LanguageMessageSink = std::function<void(const std::string& message)>;
void SetLanguageMessageSink(LanguageMessageSink sink);

// The pair (lead byte high) at an ordinal of each table, 0 past the last ordinal. A Big5 pair
// (lead, trail) has the ordinal lead * 157 + trail - 25341 for trails up to 0x7E and
// lead * 157 + trail - 25375 above; a GB2312 pair lead * 94 + trail - 15295.
uint16_t Big5CodeOfOrdinal(int ordinal);
uint16_t GBCodeOfOrdinal(int ordinal);
inline constexpr int kBig5Ordinals = 94 * 157;
inline constexpr int kGBOrdinals = 94 * 94;
