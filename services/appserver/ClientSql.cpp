/*
 * Strips database prefixes from SQL in a single pass from left to right. At each step quoted text
 * and comments are copied whole first, then "$$" is dropped, then a whole word is taken and
 * dropped with its two dots if it is the database's name; other characters are copied singly.
 */
#include "services/appserver/ClientSql.h"

#include "platform/core/Strings.h"

namespace appserver {

namespace {

// Bytes from 0x80 up count as word characters, so a UTF-8 name is not split in the middle.
bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Length of the quoted text or comment starting at i (0 when none starts there).
size_t SkipQuotedOrComment(std::string_view s, size_t i) {
  char c = s[i];
  if (c == '\'' || c == '"' || c == '[' || c == '`') {
    char close = c == '[' ? ']' : c;
    size_t j = i + 1;
    while (j < s.size()) {
      if (s[j] == close) {
        if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
          j += 2;  // a doubled quote stands for itself
          continue;
        }
        return j + 1 - i;
      }
      ++j;
    }
    return s.size() - i;
  }
  if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
    size_t end = s.find('\n', i);
    return (end == std::string_view::npos ? s.size() : end) - i;
  }
  if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
    size_t end = s.find("*/", i + 2);
    return (end == std::string_view::npos ? s.size() : end + 2) - i;
  }
  return 0;
}

}  // namespace

std::string ResolveTablePrefixes(std::string_view sql, std::string_view database) {
  std::string out;
  out.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    if (size_t skip = SkipQuotedOrComment(sql, i)) {
      out.append(sql.substr(i, skip));
      i += skip;
      continue;
    }
    if (sql.compare(i, 2, "$$") == 0) {
      i += 2;
      continue;
    }
    if (IsWordChar(sql[i])) {
      size_t end = i;
      while (end < sql.size() && IsWordChar(sql[end])) ++end;
      std::string_view word = sql.substr(i, end - i);
      bool startsWord = i == 0 || !IsWordChar(sql[i - 1]);
      // With database "Firm", "firm..Orders" becomes "Orders" but "MyFirm..Orders" stays, since
      // the word is compared as a whole.
      if (startsWord && !database.empty() && core::SameText(word, database) &&
          sql.compare(end, 2, "..") == 0) {
        i = end + 2;
        continue;
      }
      out.append(word);
      i = end;
      continue;
    }
    out.push_back(sql[i]);
    ++i;
  }
  return out;
}

}  // namespace appserver
