// Runs the text, date and duration helpers on arbitrary typed text and checks what must hold
// for any input: tokens join back to the text, durations agree with their seconds, scrambled
// passwords decode to what was scrambled.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/CommonUtils.h"
#include "common/HarrowIni.h"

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
  StripSortWords(first);
  RoundTo(static_cast<int>(size % 12), static_cast<double>(size) / 7.0);

  Check(DecodeSQLSa(EncodeSQLSa(first)) == first);
  return 0;
}
