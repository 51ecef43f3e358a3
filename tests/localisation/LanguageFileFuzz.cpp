// Loads arbitrary bytes as the Language file and converts texts with whatever loaded. A load
// either fails with a conversion error, leaving no tables, or fills both; a conversion of valid
// UTF-8 gives valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "localisation/Language.h"
#include "platform/core/Exceptions.h"
#include "platform/text/CodePage.h"
#include "platform/win/Registry.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::filesystem::path& ClientFolder() {
  static const std::filesystem::path folder = [] {
    const auto root = std::filesystem::current_path() / "installation";
    std::filesystem::create_directories(root / "client");
    std::string native = (root / "client").string();
    std::string escaped;
    for (char c : native) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::ofstream(root / "harrow.reg", std::ios::binary)
        << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\r\n\"ClientPath\"=\""
        << escaped << "/\"\r\n";
    win::SetRegistryFile((root / "harrow.reg").string());
    return root / "client";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(ClientFolder() / "Language", std::ios::binary | std::ios::trunc) << bytes;
  ReleaseLanguageTables();
  try {
    LoadLanguageTables();
  } catch (const core::EConvertError&) {
    Check(Big5TableSize() == 0 && GBTableSize() == 0);
    return 0;
  }
  for (const std::string& text : {std::string("一啊漢字汉字 abc，。"), bytes}) {
    const std::string gb = Big5ToGBByTable(text).AsString();
    const std::string big5 = GBToBig5ByTable(text).AsString();
    if (text::IsValidUtf8(text)) Check(text::IsValidUtf8(gb) && text::IsValidUtf8(big5));
  }
  return 0;
}
