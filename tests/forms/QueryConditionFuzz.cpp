// Builds query conditions from arbitrary typed values and checks what must hold for any
// input: a text value stays one quoted literal (every quote inside doubled, nothing after
// the closing quote), a numeric value enters only when it is a number and then holds
// nothing but digits, "-" and ".", and cleaned key lists hold no blanks.
//
// Input: the first byte chooses the operator (low three bits) and whether the field is
// numeric (bit 3); the rest is the typed value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/KeltQBE.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const char* const kOperators[] = {"=", ">=", "<=", ">", "<", "<>", "like", "="};

// The text between the quotes of a literal with its doubled quotes made single; false when a
// single quote stands inside (the literal would end early).
bool Unquote(const std::string& inner, std::string& value) {
  value.clear();
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\'') {
      if (i + 1 >= inner.size() || inner[i + 1] != '\'') return false;
      ++i;
    }
    value += inner[i];
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string op = kOperators[data[0] & 7];
  const bool numeric = (data[0] & 8) != 0;
  const std::string value(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string condition;
  const bool built = qbe::FieldCondition("MRPTA", "TA001", op, value, numeric, condition);
  const std::string head = "(MRPTA.TA001 " + op + " ";
  if (numeric) {
    Check(built == qbe::IsNumberText(value));
    if (built) {
      Check(condition.rfind(head, 0) == 0 && condition.back() == ')');
      const std::string number = condition.substr(head.size(), condition.size() - head.size() - 1);
      Check(!number.empty());
      Check(number.find_first_not_of("-.0123456789") == std::string::npos);
    }
  } else {
    Check(built);
    Check(condition.rfind(head + "'", 0) == 0);
    Check(condition.size() >= head.size() + 3 &&
          condition.compare(condition.size() - 2, 2, "')") == 0);
    std::string unquoted;
    Check(Unquote(condition.substr(head.size() + 1, condition.size() - head.size() - 3), unquoted));
    Check(unquoted == (op == "like" ? value + "%" : value));
  }

  Check(qbe::CleanKeyList(value).find(' ') == std::string::npos);
  return 0;
}
