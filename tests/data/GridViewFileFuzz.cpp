// Loads arbitrary bytes as a grid-view file, saves the view over them and loads it again. No
// input crashes; every field stays in the dataset; the saved section gives back exactly the
// order and widths that were saved, whatever else the file holds.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/GridViews.h"
#include "platform/db/ClientDataSet.h"
#include "platform/win/Registry.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The view file of a client installation in the fuzzer's working folder.
const std::filesystem::path& ViewFile() {
  static const std::filesystem::path file = [] {
    const auto root = std::filesystem::current_path() / "installation";
    std::filesystem::create_directories(root / "client" / "c_Data");
    std::ofstream(root / "harrow.reg", std::ios::binary)
        << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\r\n\"ClientPath\"=\""
        << (root / "client").string() << "/\"\r\n";
    win::SetRegistryFile((root / "harrow.reg").string());
    return root / "client" / "c_Data" / "FUZZC.ugs";
  }();
  return file;
}

core::Owned<db::TClientDataSet> Lines() {
  auto lines = core::MakeOwned<db::TClientDataSet>(nullptr);
  lines->SetName("cdsBody1");
  for (const char* name : {"TB001", "TB002", "TB003", "TB004", "TB005"})
    lines->FieldDefs().Add(name, db::TFieldType::String, 8);
  lines->CreateDataSet();
  return lines;
}

struct View {
  std::vector<std::string> order;
  std::vector<int> widths;
  bool operator==(const View&) const = default;
};

View ViewOf(const db::TDataSet& lines) {
  View view;
  for (const db::TField* field : lines.FieldList()) {
    view.order.push_back(field->FieldName());
    view.widths.push_back(field->DisplayWidth());
  }
  return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(ViewFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto lines = Lines();
  LoadGridView("FUZZC", lines.get(), 1);
  Check(lines->FieldCount() == 5);
  const View loaded = ViewOf(*lines);

  SaveGridView("FUZZC", lines.get(), 1);
  const auto fresh = Lines();
  LoadGridView("FUZZC", fresh.get(), 1);
  Check(ViewOf(*fresh) == loaded);
  return 0;
}
