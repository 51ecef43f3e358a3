// Any text given to the dictionary source reader is either read or refused with a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/make_dictionary/DictionarySource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    dictionary::ParseSource(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const dictionary::SourceError&) {
  }
  return 0;
}
