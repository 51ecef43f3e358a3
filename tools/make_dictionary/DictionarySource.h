#pragma once
// The readable source of a data dictionary and the three dictionary files written from it.
//
// A source is UTF-8 (or GBK) text, one statement per line; blank lines and lines starting
// with "#" are left out, leading blanks do not matter:
//
//   [ORMANDX06]                       the program code or framework class key of what follows
//   field cdsMain.TA006               a field of a data-module dataset; its settings follow:
//     label = 备注                      display label
//     width = 30                        display width in characters ("0" hides the field)
//     hint = [F2]常用语查询              hint of the control bound to the field
//     kind = DATE                       DATE, PERCENT or nothing
//     position = 3                      field position
//     choice P = P:采购件                a choice: stored value = display text, in order
//   object btnTA006.Hint = 常用语查询   a published property of a window component
//
// Everything after the first "=" is the value, so values may hold "=" and "|"; a choice's
// stored value cannot hold "=".
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dictionary {

struct FieldEntry {
  std::string key;
  std::string dataSet;
  std::string field;
  std::string label;
  std::optional<int> width;
  std::string hint;
  std::string kind;
  std::optional<int> position;
  std::vector<std::pair<std::string, std::string>> choices;  // stored value, display text
  int line = 0;
};

struct PropertyEntry {
  std::string key;
  std::string component;
  std::string path;
  std::string value;
};

struct Source {
  std::vector<FieldEntry> fields;
  std::vector<PropertyEntry> properties;
};

// A source that cannot be read; the message names the line.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Source ParseSource(std::string_view text);

// Writes "DDFD", "DDFM" and "DDOBJ" + language + ".cds" into the (native) folder. The
// files are written under temporary names first and renamed together, so a failure leaves
// the previous files as they were.
void WriteDictionaryFiles(const Source& source, const std::string& folder,
                          const std::string& language);

}  // namespace dictionary
