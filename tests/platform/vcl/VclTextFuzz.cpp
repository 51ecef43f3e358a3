// Texts that reach the component model from files (dictionary property values, edit masks,
// delimited lists): none may crash it, and a list's comma text reads back as the list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);

  vcl::TEditMask mask(input);
  std::string edit = mask.EditTextOf(input);
  mask.TextOf(edit);
  mask.FirstMissing(edit);
  for (int place = 0; place < mask.Length() && place < 64; ++place)
    mask.Accept(place, static_cast<unsigned char>(input[static_cast<size_t>(place) % size]));

  vcl::TStringList list;
  list.SetCommaText(input);
  vcl::TStringList back;
  back.SetCommaText(list.CommaText());
  // One empty item writes as an empty text, which reads back as no item.
  bool loneEmpty = list.Count() == 1 && list[0].empty();
  if (!loneEmpty && !back.Equals(list)) std::abort();
  list.SetText(input);
  list.Values(input);

  vcl::TFont font;
  for (const core::PropertyInfo* p : font.Published().All()) vcl::SetPropertyText(&font, *p, input);
  return 0;
}
