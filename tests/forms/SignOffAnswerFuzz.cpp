// Reads arbitrary text as the workflow server's sign-off history answer and checks what must
// hold for any input: the reading ends, a refused answer gives no rows, no more rows come
// back than the text has "<BranchNo>" tags, and taking an element removes exactly that
// element or nothing.
//
// Input: the first byte chooses the element name taken alone (low two bits); the rest is
// the answer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/FSGInfo.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const char* const kNames[] = {"RetVal", "PassNoInfo", "BranchNo", "A"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string name = kNames[data[0] & 3];
  const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);

  const sginfo::TSignOffAnswer parsed = sginfo::ParseSignOffAnswer(answer);
  if (parsed.errNum != "0") Check(parsed.rows.empty());
  Check(parsed.rows.size() <= Occurrences(answer, "<BranchNo>"));

  std::string text = answer;
  const std::string value = sginfo::TakeElement(text, name);
  const size_t removed = answer.size() - text.size();
  Check(removed == 0 || removed == value.size() + 2 * name.size() + 5);
  if (removed == 0) Check(text == answer && value.empty());
  return 0;
}
