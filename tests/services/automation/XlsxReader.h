/*
 * Loads a whole workbook in the constructor and leaves it in sheets as plain data. The shared
 * strings and the cell formats are read first, because cells refer to both by index only. The
 * workbook part then gives the sheet names, and each sheet's cells are resolved against those two
 * lists. Parts are matched with regular expressions, so the code depends on the attribute order it
 * expects. A missing required part throws from the constructor.
 */
#pragma once
// A small reader of .xlsx files for tests: unzips the parts with the system's unzip and reads
// the cells of each sheet with their text and number format. Enough for files this project
// writes; not a general reader.
#include <cstdio>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace automation::testing {

struct XlsxCell {
  std::string value;         // the text, or the number as written
  bool isText = false;       // a string cell
  std::string numberFormat;  // "General", "@", "#,##0.00_ " ...
};

struct XlsxSheet {
  std::string name;
  // Indexing with a reference the sheet lacks adds an empty cell; use count or at to test whether
  // a cell exists.
  std::map<std::string, XlsxCell> cells;  // by reference: "A1"
};

class XlsxReader {
 public:
  explicit XlsxReader(std::string path) : path_(std::move(path)) {
    std::vector<std::string> shared;
    // Optional: without this part the text is empty and the list of strings stays empty.
    std::string sst = Part("xl/sharedStrings.xml", false);
    std::regex si("<si>([\\s\\S]*?)</si>"), t("<t[^>]*>([\\s\\S]*?)</t>");
    for (auto it = std::sregex_iterator(sst.begin(), sst.end(), si); it != std::sregex_iterator();
         ++it) {
      std::string item = (*it)[1], text;
      // One entry may be split into several runs of text, which are joined: "ab" and "c" become
      // "abc". An empty entry is still added, or later indexes would shift.
      for (auto tt = std::sregex_iterator(item.begin(), item.end(), t);
           tt != std::sregex_iterator(); ++tt)
        text += Unescape((*tt)[1]);
      shared.push_back(text);
    }
    std::vector<std::string> formats = CellFormats();
    std::string workbook = Part("xl/workbook.xml", true);
    std::regex sheetTag("<sheet [^>]*name=\"([^\"]*)\"");
    int index = 0;
    for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), sheetTag);
         it != std::sregex_iterator(); ++it) {
      XlsxSheet sheet;
      sheet.name = Unescape((*it)[1]);
      // Sheet files are found by position, the first name going with sheet1.xml; the workbook's
      // relationships are not followed.
      std::string xml = Part("xl/worksheets/sheet" + std::to_string(++index) + ".xml", true);
      // A cell that closes itself has no body, so group 4 is empty and the value stays empty.
      std::regex cell("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(/>|>([\\s\\S]*?)</c>)");
      for (auto c = std::sregex_iterator(xml.begin(), xml.end(), cell); c != std::sregex_iterator();
           ++c) {
        std::string attributes = (*c)[2], body = (*c)[4];
        XlsxCell out;
        std::smatch m;
        // A cell without a style attribute uses style 0.
        int style =
            std::regex_search(attributes, m, std::regex("s=\"([0-9]+)\"")) ? std::stoi(m[1]) : 0;
        out.numberFormat = static_cast<size_t>(style) < formats.size() ? formats[style] : "General";
        bool sharedText = attributes.find("t=\"s\"") != std::string::npos;
        if (std::regex_search(body, m, std::regex("<v>([\\s\\S]*?)</v>"))) out.value = m[1];
        if (sharedText) {
          out.isText = true;
          // For a shared string the value read so far is an index: "3" means the fourth entry. An
          // index past the end throws.
          out.value = shared.at(static_cast<size_t>(std::stoi(out.value)));
        }
        sheet.cells[(*c)[1]] = out;
      }
      sheets.push_back(std::move(sheet));
    }
  }

  std::vector<XlsxSheet> sheets;

 private:
  std::string Part(const std::string& name, bool required) const {
    std::string command = "unzip -p '" + path_ + "' '" + name + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run unzip");
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    int status = pclose(pipe);
    // unzip's own messages are discarded, so a failure shows only in its exit status or in empty
    // output. An optional part then comes back empty.
    if (required && (status != 0 || text.empty()))
      throw std::runtime_error("no part " + name + " in " + path_);
    return text;
  }

  // The number format of each cell style (cellXfs), by style index.
  std::vector<std::string> CellFormats() const {
    std::string styles = Part("xl/styles.xml", true);
    // These built-in ids carry no definition in the file, so they are listed here; the file's own
    // definitions are added to them.
    std::map<int, std::string> codes = {{0, "General"}, {1, "0"}, {2, "0.00"}, {49, "@"}};
    std::regex numFmt("<numFmt numFmtId=\"([0-9]+)\" formatCode=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(styles.begin(), styles.end(), numFmt);
         it != std::sregex_iterator(); ++it)
      codes[std::stoi((*it)[1])] = Unescape((*it)[2]);
    std::smatch m;
    std::vector<std::string> formats;
    if (!std::regex_search(styles, m, std::regex("<cellXfs[^>]*>([\\s\\S]*?)</cellXfs>")))
      return formats;
    // The search is kept to this block because other style lists hold the same elements. The copy
    // must outlive the iterators that point into it.
    std::string xfs = m[1];
    std::regex xf("<xf [^>]*numFmtId=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(xfs.begin(), xfs.end(), xf); it != std::sregex_iterator();
         ++it) {
      int id = std::stoi((*it)[1]);
      // Position in the list is the style index. An id without a known code is shown by number,
      // such as #14, so a failed comparison tells which it was.
      formats.push_back(codes.count(id) ? codes[id] : "#" + std::to_string(id));
    }
    return formats;
  }

  static std::string Unescape(std::string s) {
    // The ampersand comes last: done earlier, an escaped ampersand followed by "lt;" would be
    // decoded twice.
    for (auto [from, to] :
         {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""},
          std::pair{"&apos;", "'"}, std::pair{"&amp;", "&"}})
      for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
        s.replace(at, std::string(from).size(), to);
    return s;
  }

  std::string path_;
};

}  // namespace automation::testing
