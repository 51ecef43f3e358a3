/*
 * Turns a line-based text description of fields, their choices and component properties into three
 * client dataset files for one language. The text is first parsed into a Source, with every
 * complaint raised as a SourceError that carries the line number. Writing then fills three
 * in-memory tables from that Source, saves each under a temporary name and renames them once all
 * are saved. Parsing depends on order: a key line opens a section, a field line opens a field
 * within it, and settings and choices attach to the field opened last.
 */
#include "tools/make_dictionary/DictionarySource.h"

#include <filesystem>

#include "platform/core/Strings.h"
#include "platform/db/ClientDataSet.h"

namespace dictionary {

namespace {

// Marked noreturn so that callers can use it as the last word of a branch without a return value
// after it.
[[noreturn]] void Fail(int line, const std::string& message) {
  throw SourceError("line " + std::to_string(line) + ": " + message);
}

// "name = value" split at the first "="; both trimmed.
std::pair<std::string, std::string> SplitSetting(std::string_view text, int line) {
  // Only the first "=" separates, so a value may contain more of them: "hint = a=b" gives "hint"
  // and "a=b".
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos)
    Fail(line, "\"=\" expected in \"" + std::string(text) + "\"");
  return {core::Trim(text.substr(0, equals)), core::Trim(text.substr(equals + 1))};
}

int Number(const std::string& text, int line) {
  int32_t value;
  // Zero passes; negative numbers are refused with the same message as text that is no number.
  if (!core::TryStrToInt(text, value) || value < 0) Fail(line, "\"" + text + "\" is not a number");
  return value;
}

// "cdsMain.TA006" -> dataset and field; "btnTA006.Font.Name" -> component and path.
std::pair<std::string, std::string> SplitName(const std::string& text, int line) {
  // The split is at the first dot, so "btnTA006.Font.Name" gives "btnTA006" and "Font.Name". A dot
  // at either end is refused, which keeps both parts non-empty.
  const size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
    Fail(line, "\"" + text + "\" should be a name, \".\" and a name");
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// Holds what one line leaves for the next: the current key and the field still open for settings.
// An instance serves one text, because Parse moves the result out.
class Parser {
 public:
  Source Parse(std::string_view text) {
    int line = 0;
    size_t start = 0;
    // The "<=" lets a last line without a newline end the loop normally. After a final newline it
    // gives one more empty line, which Statement skips.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      // Blank and comment lines are counted too, so reported numbers match the source text.
      ++line;
      Statement(core::Trim(text.substr(start, end - start)), line);
      start = end + 1;
    }
    // The explicit move is needed because a returned member would be copied.
    return std::move(source_);
  }

 private:
  void Statement(const std::string& statement, int line) {
    // A "#" starts a comment only as the first character; later in a line it belongs to the value.
    if (statement.empty() || statement[0] == '#') return;
    if (statement[0] == '[') {
      // A lone "[" fails here, since its last character is not "]", so the size() - 2 below cannot
      // wrap around.
      if (statement.back() != ']') Fail(line, "\"]\" expected");
      key_ = core::Trim(std::string_view(statement).substr(1, statement.size() - 2));
      if (key_.empty()) Fail(line, "the key is empty");
      // A new key closes the open field, so a setting cannot slip onto a field of the previous
      // section.
      field_ = nullptr;
      return;
    }
    // The keywords must be followed by a blank. "width=12" has none, so the whole text becomes the
    // word, matches no keyword and is split as a setting.
    const size_t blank = statement.find_first_of(" \t");
    const std::string word = statement.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : core::Trim(statement.substr(blank));
    if (word == "field") return Field(rest, line);
    if (word == "object") return Object(rest, line);
    if (word == "choice") return Choice(rest, line);
    auto [name, value] = SplitSetting(statement, line);
    Setting(name, value, line);
  }

  void NeedKey(int line) const {
    if (key_.empty()) Fail(line, "a \"[key]\" line must come first");
  }

  void Field(const std::string& name, int line) {
    NeedKey(line);
    auto [dataSet, field] = SplitName(name, line);
    FieldEntry entry;
    entry.key = key_;
    entry.dataSet = dataSet;
    entry.field = field;
    entry.line = line;
    source_.fields.push_back(std::move(entry));
    // The push may have moved the vector's elements, so the pointer is taken anew after it. It
    // stays valid because only this method adds fields, and it replaces the pointer each time.
    field_ = &source_.fields.back();
  }

  void Object(const std::string& text, int line) {
    NeedKey(line);
    // The value is cut off before the name is split, so dots in the value do no harm.
    auto [target, value] = SplitSetting(text, line);
    auto [component, path] = SplitName(target, line);
    source_.properties.push_back({key_, component, path, value});
    // An object line also closes the field; settings after it need a new field line.
    field_ = nullptr;
  }

  void Choice(const std::string& text, int line) {
    if (!field_) Fail(line, "a choice belongs to a field");
    auto [value, display] = SplitSetting(text, line);
    // Choices keep their source order, from which their numbers are derived on writing.
    field_->choices.emplace_back(value, display);
  }

  // A repeated setting replaces the earlier value, and an unknown name is an error, so a
  // misspelling is not silently dropped.
  void Setting(const std::string& name, const std::string& value, int line) {
    if (!field_) Fail(line, "\"" + name + "\" belongs to a field");
    if (name == "label")
      field_->label = value;
    else if (name == "width")
      field_->width = Number(value, line);
    else if (name == "hint")
      field_->hint = value;
    else if (name == "kind")
      field_->kind = core::UpperCase(value);
    else if (name == "position")
      field_->position = Number(value, line);
    else
      Fail(line, "unknown setting \"" + name + "\"");
  }

  Source source_;
  std::string key_;
  FieldEntry* field_ = nullptr;
};

core::Owned<db::TClientDataSet> NewFile(
    const std::vector<std::tuple<const char*, db::TFieldType, int>>& columns) {
  auto rows = core::MakeOwned<db::TClientDataSet>(nullptr);
  // The columns must be defined before CreateDataSet, which builds the empty table from them.
  for (const auto& [name, type, size] : columns) rows->FieldDefs().Add(name, type, size);
  rows->CreateDataSet();
  return rows;
}

void SetText(db::TDataSet& rows, const char* column, const std::string& value) {
  // An empty text leaves the column unassigned, just as SetNumber does for a number that was not
  // given.
  if (!value.empty()) rows.FieldByName(column)->SetAsString(value);
}

void SetNumber(db::TDataSet& rows, const char* column, std::optional<int> value) {
  if (value) rows.FieldByName(column)->SetAsInteger(*value);
}

}  // namespace

Source ParseSource(std::string_view text) { return Parser().Parse(text); }

// Existing files in the folder are replaced only after all three tables have been built and saved,
// so an error in the source leaves them as they were.
void WriteDictionaryFiles(const Source& source, const std::string& folder,
                          const std::string& language) {
  using db::TFieldType;
  auto fields = NewFile({{"MN001", TFieldType::String, 20},
                         {"MN002", TFieldType::String, 20},
                         {"MN003", TFieldType::String, 40},
                         {"MN004", TFieldType::String, 20},
                         {"MN005", TFieldType::String, 10},
                         {"MN006", TFieldType::String, 255},
                         {"MN007", TFieldType::Integer, 0},
                         {"MN008", TFieldType::Integer, 0},
                         {"MN009", TFieldType::String, 255}});
  auto choices = NewFile({{"MP001", TFieldType::String, 20},
                          {"MP002", TFieldType::String, 20},
                          {"MP003", TFieldType::String, 20},
                          {"MP004", TFieldType::Integer, 0},
                          {"MP005", TFieldType::String, 60},
                          {"MP006", TFieldType::String, 255}});
  auto objects = NewFile({{"MO001", TFieldType::Integer, 0},
                          {"MO002", TFieldType::String, 20},
                          {"MO003", TFieldType::String, 40},
                          {"MO004", TFieldType::String, 40},
                          {"MO005", TFieldType::String, 80},
                          {"MO006", TFieldType::Memo, 0}});
  for (const FieldEntry& entry : source.fields) {
    try {
      // The dataset name links a field's choices, so equal field names of two datasets
      // keep their own lists.
      fields->Append();
      SetText(*fields, "MN001", entry.dataSet);
      SetText(*fields, "MN002", entry.key);
      SetText(*fields, "MN003", entry.dataSet);
      SetText(*fields, "MN004", entry.field);
      SetText(*fields, "MN005", entry.kind);
      SetText(*fields, "MN006", entry.label);
      SetNumber(*fields, "MN007", entry.width);
      SetNumber(*fields, "MN008", entry.position);
      SetText(*fields, "MN009", entry.hint);
      fields->Post();
      // Numbering restarts for each field, so three choices get 1, 2 and 3.
      int order = 0;
      for (const auto& [value, display] : entry.choices) {
        choices->Append();
        SetText(*choices, "MP001", entry.dataSet);
        SetText(*choices, "MP002", entry.key);
        SetText(*choices, "MP003", entry.field);
        SetNumber(*choices, "MP004", ++order);
        SetText(*choices, "MP005", value);
        SetText(*choices, "MP006", display);
        choices->Post();
      }
    } catch (const core::Exception& e) {
      // A dataset error is reported with the line of the field, also when one of its choices
      // caused it, because choices keep no line of their own.
      Fail(entry.line, e.Message());
    }
  }
  // One count runs through the whole file, across keys.
  int number = 0;
  for (const PropertyEntry& entry : source.properties) {
    objects->Append();
    SetNumber(*objects, "MO001", ++number);
    SetText(*objects, "MO002", entry.key);
    SetText(*objects, "MO003", entry.component);
    SetText(*objects, "MO005", entry.path);
    // Assigned directly rather than through SetText, so an empty property value is still written.
    objects->FieldByName("MO006")->SetAsString(entry.value);
    objects->Post();
  }

  namespace fs = std::filesystem;
  const std::vector<std::pair<db::TClientDataSet*, std::string>> files = {
      {fields.get(), "DDFD"}, {choices.get(), "DDFM"}, {objects.get(), "DDOBJ"}};
  std::vector<std::pair<fs::path, fs::path>> written;
  try {
    for (const auto& [rows, prefix] : files) {
      const fs::path target = fs::path(folder) / (prefix + language + ".cds");
      fs::path temporary = target;
      temporary += ".tmp";
      rows->MergeChangeLog();  // plain rows, not pending inserts
      rows->SaveToFile(temporary.string());
      // Noted after each successful save, so the list holds exactly the files the later steps have
      // to remove or rename.
      written.emplace_back(temporary, target);
    }
  } catch (...) {
    // No rename has begun at this point, so dropping the temporary files is enough before the
    // error is passed on.
    for (const auto& [temporary, target] : written) fs::remove(temporary);
    throw;
  }
  for (const auto& [temporary, target] : written) fs::rename(temporary, target);
}

}  // namespace dictionary
