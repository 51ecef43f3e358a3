/*
 * Turns it's into 'it''s', and empty text into ''.
 */
#include "common/SqlLiteral.h"

std::string SqlQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}
