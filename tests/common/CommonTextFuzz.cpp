// Runs the text, date and duration helpers on arbitrary typed text and checks what must hold
// for any input: tokens join back to the text, durations agree with their seconds, every
// replacement ends, scrambled passwords decode to what was scrambled (except the empty
// password's marker, which decodes to the empty password).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/CommonUtils.h"
#include "common/HarrowIni.h"
#include "platform/core/Strings.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckTokens(const std::string& text, const std::string& sep) {
  const int count = CountTokens(text, sep);
  std::string joined;
  for (int n = 1; n <= count; ++n) joined += (n > 1 ? sep : "") + GetToken(text, sep, n);
  Check(joined == text);
  Check(GetToken(text, sep, count + 1).empty());
}

// Old and New come from the second line: up to three bytes, a tab, then up to four bytes.
void CheckReplacement(const std::string& text, const std::string& rule) {
  const size_t tab = rule.find('\t');
  const std::string oldText = rule.substr(0, std::min<size_t>(tab, 3));
  const std::string newText = tab == std::string::npos ? "" : rule.substr(tab + 1, 4);
  const std::string result = ReplaceAll(text, oldText, newText, false);
  if (oldText.empty() || core::SameText(oldText, newText)) {
    Check(result == text);
  } else if (newText.find(oldText) != std::string::npos) {
    Check(result == core::StringReplaceAll(text, oldText, newText));
  } else if (result.find(oldText) != std::string::npos) {
    // Only a New no shorter than Old can leave Old behind, after the last allowed replacement.
    Check(newText.size() >= oldText.size());
    const size_t limit = (text.size() + 1) * (text.size() + 1);
    Check(result.size() == text.size() + limit * (newText.size() - oldText.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string first = input.substr(0, cut);
  const std::string second = cut == std::string::npos ? "" : input.substr(cut + 1);

  CheckTokens(first, ",");
  CheckTokens(first, "::");
  for (const char* sep : {"/", ".", ""}) {
    for (int type = 0; type <= 6; ++type) {
      ParseDateByType(first, static_cast<TDateType>(type), sep);
      const std::string ymd = NormalizeDateText(first, static_cast<TDateType>(type), sep);
      Check(ymd == "0" || ymd.size() >= 8);
    }
  }
  Check((DateFromYMD(first).value != 0) <= IsValidYMD(first));

  for (int sign : {1, -1}) {
    const core::Variant sum = AddDuration(first, second, sign);
    if (sum[0].AsInt64() != 0) Check(sum[1].AsString() == SecondsToDuration(sum[0].AsInt64()));
  }
  Check(ReplaceAll(first, "ab", "", false).find("ab") == std::string::npos);
  CheckReplacement(first.substr(0, 48), second);
  StripSortWords(first);
  RoundTo(static_cast<int>(size % 12), static_cast<double>(size) / 7.0);

  const bool marker = first == "Kelt_Say_NoPassWord_ThePassWordIsEmpty";
  Check(DecodeSQLSa(EncodeSQLSa(first)) == (marker ? "" : first));
  return 0;
}
