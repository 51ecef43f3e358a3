#include "data/GridViews.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/HarrowIni.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"

namespace {

std::string FileNameOf(const std::string& name) { return GridViewFolder() + name + ".ugs"; }

// The section name of an ini header line ("[cdsMain]"), or nothing for other lines. As the
// ini reader sees it: a trimmed line starting with "[" names the section up to "]" or its end.
std::optional<std::string> SectionOfLine(std::string_view line) {
  const std::string trimmed = core::Trim(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const size_t close = trimmed.find(']');
  return core::Trim(std::string_view(trimmed).substr(
      1, close == std::string::npos ? std::string::npos : close - 1));
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Rewrites an ini file with `section` replaced by `entries` (in the place of its first
// occurrence, else at the end); every other line stays as it was. The file is replaced as a
// whole, so a failed write leaves the old one.
void ReplaceSection(const std::string& fileName, const std::string& section,
                    const std::vector<std::string>& entries) {
  std::string bytes;
  std::vector<std::string> lines;
  if (win::FileExists(fileName)) {
    // The other views of the file must survive: a file that cannot be read is not replaced.
    if (!win::ReadWholeFile(fileName, bytes))
      throw core::EInOutError("Cannot read the grid view file " + fileName, 0);
    lines = SplitLines(text::DecodeTextFile(bytes));
  }

  std::vector<std::string> result;
  auto writeSection = [&] {
    result.push_back("[" + section + "]");
    result.insert(result.end(), entries.begin(), entries.end());
  };
  bool written = false, inSection = false;
  for (std::string& line : lines) {
    if (const auto name = SectionOfLine(line)) {
      inSection = core::SameText(*name, section);
      if (inSection && !written) {
        writeSection();
        written = true;
      }
      if (inSection) continue;
    }
    if (!inSection) result.push_back(std::move(line));
  }
  if (!written) writeSection();

  std::string content;
  for (const std::string& line : result) content += line + "\r\n";
  const std::string folder = win::ExtractFilePath(fileName);
  if ((!folder.empty() && !win::ForceDirectories(folder)) ||
      !win::WriteWholeFile(fileName, content))
    throw core::EInOutError("Cannot write the grid view file " + fileName, 0);
}

// "position;width" as two numbers that are not negative.
std::optional<std::pair<int, int>> ParseView(const std::string& value) {
  const std::vector<std::string> parts = core::SplitString(value, ';');
  int position = 0, width = 0;
  if (parts.size() != 2 || !core::TryStrToInt(parts[0], position) ||
      !core::TryStrToInt(parts[1], width) || position < 0 || width < 0)
    return std::nullopt;
  return std::make_pair(position, width);
}

}  // namespace

std::string GridViewFolder() {
  const THarrowIniC configuration;
  const std::string fallback = configuration.ClientPath + "c_Data\\";
  const std::string folder = win::IniFile(configuration.IniFileName)
                                 .ReadString("Client Components", "GridViewDataPath", fallback);
  return folder.empty() ? fallback : win::IncludeTrailingBackslash(folder);
}

std::string GridViewSection(const db::TDataSet& dataSet, int index) {
  std::string section = dataSet.Name();
  if (index >= 0 && core::UpperCase(section).find("CDSBODY") != std::string::npos)
    section.append("_").append(std::to_string(index));
  return section;
}

void SaveGridView(const std::string& name, db::TDataSet* dataSet, int index) {
  if (!dataSet || dataSet->Name().empty()) return;
  std::vector<std::string> entries;
  for (const db::TField* field : dataSet->FieldList())
    entries.push_back(field->FieldName() + "=" + std::to_string(field->Index()) + ";" +
                      std::to_string(field->DisplayWidth()));
  ReplaceSection(FileNameOf(name), GridViewSection(*dataSet, index), entries);
}

void LoadGridView(const std::string& name, db::TDataSet* dataSet, int index) {
  if (!dataSet || dataSet->Name().empty()) return;
  const win::IniFile file(FileNameOf(name));
  if (!file.Exists()) return;
  for (const auto& [fieldName, value] : file.ReadSectionValues(GridViewSection(*dataSet, index))) {
    db::TField* field = dataSet->FindField(fieldName);
    const auto view = value.empty() ? std::nullopt : ParseView(value);
    if (!field || !view) continue;
    field->SetDisplayWidth(view->second);
    field->SetIndex(view->first);
  }
}
