#pragma once
// Free functions on texts, dates, numbers, durations and variants shared by the whole module.
// Texts are UTF-8; positions count from 1; a token is the part of a text between separators.
// Widths of padded texts count program code-page (GBK) bytes. None of the functions keeps state.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

// The company's date display types (system value "SYS001"). The era year of types 4 and 5 is
// the Gregorian year minus 1911.
enum TDateType : int {
  dt_NoneCare = 0,
  dt_YYYYMMDD = 1,
  dt_MMDDYYYY = 2,
  dt_DDMMYYYY = 3,
  dt_YYMMDD = 4,
  dt_YYYMMDD = 5,
};

// --- Texts -------------------------------------------------------------------------------------

// The N-th token (from 1) of Text split at Sep; empty when there are fewer than N tokens.
std::string GetToken(std::string_view text, std::string_view sep, int n);
// 0 for an empty Text, else the number of occurrences of Sep plus one.
int CountTokens(std::string_view text, std::string_view sep);
// Token := the text before the first Sep, Text := the text after it; without a Sep the whole
// text becomes the token and Text is left empty.
void ExtractToken(std::string& text, std::string_view sep, std::string& token);
// Replaces Old by New until no occurrence is left (unless the two differ only in case), but
// at most (len(Text) + 1)² times, so that a New that forms Old again with its neighbours ends
// too; when New contains Old, each original occurrence is replaced once. With trim, the result
// is trimmed at both ends.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText,
                       bool trim);
// An ORDER BY list reduced to its field names: "name asc, code desc" gives "NAME,CODE".
std::string StripSortWords(std::string_view text);
std::string PadLeft(std::string_view text, int width = 0, char padChar = ' ');
std::string PadRight(std::string_view text, int width = 0, char padChar = ' ');
// Value in decimal with at least Width digits, zero-filled on the left.
std::string ZeroPad(int width, int64_t value);
bool IsLocalAddress(std::string_view text);

// --- Dates -------------------------------------------------------------------------------------

// The date shown in the company's type, parts joined with the first character of Separator;
// empty for the date 0 and for an unknown type.
std::string FormatDateByType(TDateType dateType, std::string_view separator, core::TDateTime date);
// A typed date read back; 0 when it is not a date. A day past the month's end runs on into the
// following month.
core::TDateTime ParseDateByType(std::string_view text, TDateType dateType,
                                std::string_view separator);
// A typed date rewritten as "YYYYMMDD", or "0"; the result is not checked for being a real date.
std::string NormalizeDateText(std::string_view text, TDateType dateType,
                              std::string_view separator);
// The date of an eight-character "YYYYMMDD" text, or 0.
core::TDateTime DateFromYMD(std::string_view text);
// True for an empty text and for a "YYYYMMDD" text that names a real date.
bool IsValidYMD(std::string_view text);

// --- Numbers and variants ----------------------------------------------------------------------

// Rounds to Decimals places with halves away from zero, also for doubles stored just below a
// half (2.675 gives 2.68).
double RoundTo(int decimals, double value);
// 0 when the two differ by less than 1e-8, 1 when A is greater, -1 otherwise.
int CompareFloat(double a, double b);
core::Variant IfThenVar(bool condition, const core::Variant& a, const core::Variant& b);
bool IsNullOrEmpty(const core::Variant& v);

// --- Durations ---------------------------------------------------------------------------------

// Whole seconds as "hhhh:mm:ss" (four hour digits at least), with "-" in front when negative.
std::string SecondsToDuration(int64_t seconds);
// A + Sign * B of two "hhhh:mm:ss" texts as the array [seconds, text]; [0, "000:00:00"] when
// either text or the sign is not valid.
core::Variant AddDuration(std::string_view a, std::string_view b, int sign);
