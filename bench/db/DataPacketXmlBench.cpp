// XML datapacket files of 100,000 rows of 12 fields (about 20 MB), each cost against an
// anchor measured in the same run:
//   SaveToFile against fwrite of the same bytes to a file;
//   LoadFromFile against fread of the same file into one buffer, and against the XML
//   library reading the same bytes with no work per element (what the library itself costs);
//   the peak memory while loading (the process's peak resident size over the size before)
//   against the memory the loaded rows hold, and the memory still resident after the rows
//   are released.
// Timings are the best of a few runs.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/ClientDataSet.h"
#include "platform/db/Xml.h"

namespace {

// Twelve fields: four integers, four strings (one with Chinese text and characters that
// need escaping), three floats and a date-time.
core::Owned<db::TClientDataSet> MakeFileRows(int64_t rows) {
  auto data = core::MakeOwned<db::TClientDataSet>(nullptr);
  db::TFieldDefs& d = data->FieldDefs();
  for (const char* name : {"I1", "I2", "I3", "I4"}) d.Add(name, db::TFieldType::Integer);
  for (const char* name : {"S1", "S2", "S3", "S4"}) d.Add(name, db::TFieldType::String, 40);
  for (const char* name : {"F1", "F2", "F3"}) d.Add(name, db::TFieldType::Float);
  d.Add("D1", db::TFieldType::DateTime);
  data->CreateDataSet();
  std::vector<db::TField*> f;
  for (int i = 0; i < data->FieldCount(); ++i) f.push_back(data->Fields(i));
  for (int64_t i = 0; i < rows; ++i) {
    data->Append();
    for (int k = 0; k < 4; ++k) f[size_t(k)]->SetAsInteger(int32_t(i * 13 + k));
    f[4]->SetAsString("ITEM-" + std::to_string(i));
    f[5]->SetAsString("计划批号 " + std::to_string(i % 977));
    f[6]->SetAsString("A&B <" + std::to_string(i % 31) + ">");
    f[7]->SetAsString("warehouse " + std::to_string(i % 17));
    for (int k = 0; k < 3; ++k) f[size_t(8 + k)]->SetAsFloat(double(i) * 0.25 + k);
    f[11]->SetAsDateTime(core::TDateTime(45000.0 + double(i % 3650) + double(i % 96) / 96.0));
    data->Post();
  }
  data->MergeChangeLog();
  return data;
}

double Seconds(const std::function<void()>& work, int runs = 3) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Resident and peak resident size of the process in bytes.
size_t StatusKilobytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoul(line.substr(std::strlen(key))) * 1024;
  return 0;
}
size_t Resident() { return StatusKilobytes("VmRSS:"); }
size_t PeakResident() { return StatusKilobytes("VmHWM:"); }
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string ReadFile(const std::string& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Reads a document and does nothing with its elements.
class IgnoreElements final : public db::detail::XmlHandler {
 public:
  void StartElement(std::string_view, const std::vector<db::detail::XmlAttribute>&, int) override {}
  void EndElement(int) override {}
};

void ParseOnly(const std::string& bytes) {
  IgnoreElements ignore;
  db::detail::XmlReader reader(ignore);
  reader.Feed(bytes);
  reader.Finish();
}

}  // namespace

int main() {
  const int64_t rows = 100000;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "db_xml_bench";
  std::filesystem::create_directories(folder);
  std::string file = (folder / "rows.xml").string(), copy = (folder / "copy.xml").string();
  MakeFileRows(rows)->SaveToFile(file);
  const double megabytes = double(std::filesystem::file_size(file)) / 1e6;

  // Memory first, while the heap holds little else.
  size_t before = Resident();
  ResetPeak();
  size_t held;
  {
    db::TClientDataSet loaded(nullptr);
    loaded.LoadFromFile(file);
    held = loaded.MemoryUsed();
  }
  size_t peak = PeakResident() - before;
  size_t retained = Resident() > before ? Resident() - before : 0;

  std::string bytes = ReadFile(file);
  double fread = Seconds([&] { ReadFile(file); });
  double fwrite = Seconds([&] { WriteFile(copy, bytes); });
  double parse = Seconds([&] { ParseOnly(bytes); });
  db::TClientDataSet data(nullptr);
  double load = Seconds([&] { data.LoadFromFile(file); });
  double save = Seconds([&] { data.SaveToFile(copy); });
  std::filesystem::remove_all(folder);

  std::printf("Datapacket file of %lld rows, %.1f MB (ratios within this run)\n",
              static_cast<long long>(rows), megabytes);
  std::printf("  load: %7.1f MB/s, fread  %7.1f MB/s, ratio %.1f\n", megabytes / load,
              megabytes / fread, load / fread);
  std::printf("  the XML library alone: %7.1f MB/s, load against it: ratio %.2f\n",
              megabytes / parse, load / parse);
  std::printf("  save: %7.1f MB/s, fwrite %7.1f MB/s, ratio %.1f\n", megabytes / save,
              megabytes / fwrite, save / fwrite);
  std::printf("  peak while loading: %.1f MB for %.1f MB of rows, ratio %.2f\n", double(peak) / 1e6,
              double(held) / 1e6, double(peak) / double(held));
  std::printf("  resident after the rows were released: %.1f MB\n", double(retained) / 1e6);
  return 0;
}
