#pragma once
// Filter expressions of client datasets: comparisons (= <> < > <= >=) of field names,
// text literals in single quotes, numbers, UPPER(), LOWER() and TRIM() of them, IS [NOT]
// NULL, joined with AND, OR, NOT and parentheses, for example
//   UPPER(MN002) = 'ORMANDX06' and (MN007 <> '0' or MN007 is null)
// A comparison with a null value is false. Field names compare without regard to case and
// may be written in square brackets.
#include <memory>
#include <string_view>

#include "platform/db/DataStore.h"

namespace db::detail {

class FilterExpression {
 public:
  // Raises core::EDatabaseError naming the position of the first thing it cannot read.
  static std::unique_ptr<FilterExpression> Parse(std::string_view text, const Level& level);
  ~FilterExpression();
  bool Matches(const Level& level, RecId rec) const;

  struct Node;

 private:
  FilterExpression() = default;
  std::unique_ptr<Node> root_;
};

}  // namespace db::detail
