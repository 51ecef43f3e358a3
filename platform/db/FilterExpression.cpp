/*
 * Turns filter text into a tree of nodes by recursive descent, then evaluates that tree against
 * one record at a time. Parsing goes from the loosest binding to the tightest, OR, AND, NOT,
 * comparison, value, and a parenthesis starts again at OR. Field names are resolved to column
 * indexes while parsing, so the level given to Matches must have the same column layout as the one
 * given to Parse. Evaluation passes Value objects up the tree, and only a Boolean true at the root
 * lets a record through.
 */
#include "platform/db/FilterExpression.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/Packet.h"

namespace db::detail {

namespace {

// The kind tells which other member counts; the rest may hold leftovers, as when a function call
// turns a number into text and leaves the number in place.
struct Value {
  enum Kind { Null, Number, Text, Boolean } kind = Null;
  double number = 0;
  std::string text;
  bool boolean = false;
};

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
enum class Function { Upper, Lower, Trim };

// Nesting deeper than this is refused so that a hostile filter cannot exhaust the stack.
constexpr int kMaxDepth = 64;

}  // namespace

// Which members matter depends on kind: literal for Literal, column for Field, function for Call,
// op for Compare, negate for IsNull. Call, IsNull and Not use left alone and keep right null. The
// kind has no default, so nodes are built through Make, which sets it.
struct FilterExpression::Node {
  enum Kind { Literal, Field, Call, Compare, IsNull, And, Or, Not } kind;
  Value literal;
  size_t column = 0;
  Function function = Function::Upper;
  Op op = Op::Eq;
  bool negate = false;
  std::unique_ptr<Node> left, right;
};

namespace {

using Node = FilterExpression::Node;

// Keeps a view of the text and a reference to the level, so both must outlive the parser. The tree
// does not need them: it holds copied text and column indexes.
class Parser {
 public:
  Parser(std::string_view text, const Level& level) : text_(text), level_(level) {}

  std::unique_ptr<Node> ParseAll() {
    auto node = ParseOr(0);
    SkipBlanks();
    // Without this test a filter such as "A = 1 B" would be accepted and its tail silently
    // ignored.
    if (pos_ < text_.size()) Error("unexpected text");
    return node;
  }

 private:
  // Reports the current pos_ as a byte position counted from 1, so a caller that wants to point at
  // the start of a token must set pos_ back first.
  [[noreturn]] void Error(const std::string& what) const {
    throw core::EDatabaseError("Filter expression '" + std::string(text_) + "': " + what +
                               " at position " + std::to_string(pos_ + 1));
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  // The casts matter because isalnum is undefined for negative char values; bytes from 0x80 up
  // count as parts of a word.
  static bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

  // The next word without taking it.
  std::string_view PeekWord() {
    SkipBlanks();
    size_t end = pos_;
    while (end < text_.size() && IsWordChar(text_[end])) ++end;
    return text_.substr(pos_, end - pos_);
  }

  // Compares the whole next word, so a field called "order" is not mistaken for "or". On a
  // mismatch only blanks have been passed, and the word can still be read as something else.
  bool TakeKeyword(std::string_view keyword) {
    std::string_view word = PeekWord();
    if (!core::SameText(word, keyword)) return false;
    pos_ += word.size();
    return true;
  }

  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void Expect(char c) {
    if (!Take(c)) Error(std::string("'") + c + "' expected");
  }

  std::unique_ptr<Node> Make(Node::Kind kind, std::unique_ptr<Node> left = nullptr,
                             std::unique_ptr<Node> right = nullptr) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
  }

  // Each grammar step adds one, so a parenthesis costs five: OR, AND, NOT, comparison, value.
  // Twelve nested parentheses reach depth 64 at the innermost value and pass; the thirteenth calls
  // ParseOr with 65 and is refused.
  void CheckDepth(int depth) {
    if (depth > kMaxDepth) Error("expression nested too deeply");
  }

  // The loop groups to the left: "a or b or c" becomes "(a or b) or c". ParseAnd works the same
  // way one step tighter, which is why AND binds before OR.
  std::unique_ptr<Node> ParseOr(int depth) {
    CheckDepth(depth);
    auto node = ParseAnd(depth + 1);
    while (TakeKeyword("or")) node = Make(Node::Or, std::move(node), ParseAnd(depth + 1));
    return node;
  }

  std::unique_ptr<Node> ParseAnd(int depth) {
    CheckDepth(depth);
    auto node = ParseNot(depth + 1);
    while (TakeKeyword("and")) node = Make(Node::And, std::move(node), ParseNot(depth + 1));
    return node;
  }

  std::unique_ptr<Node> ParseNot(int depth) {
    CheckDepth(depth);
    // NOT takes in a whole comparison, so "not A = 1" means "not (A = 1)"; the recursion also
    // allows "not not A".
    if (TakeKeyword("not")) return Make(Node::Not, ParseNot(depth + 1));
    return ParseComparison(depth + 1);
  }

  std::unique_ptr<Node> ParseComparison(int depth) {
    CheckDepth(depth);
    auto left = ParseValue(depth + 1);
    if (TakeKeyword("is")) {
      auto node = Make(Node::IsNull, std::move(left));
      node->negate = TakeKeyword("not");
      if (!TakeKeyword("null")) Error("NULL expected");
      return node;
    }
    SkipBlanks();
    Op op;
    // Two-character operators are tried first, otherwise "<=" would be taken as "<" and the value
    // parser would then stop at "=". At the end of the text compare sees an empty piece and
    // matches nothing.
    if (text_.compare(pos_, 2, "<>") == 0 || text_.compare(pos_, 2, "!=") == 0) {
      op = Op::Ne, pos_ += 2;
    } else if (text_.compare(pos_, 2, "<=") == 0) {
      op = Op::Le, pos_ += 2;
    } else if (text_.compare(pos_, 2, ">=") == 0) {
      op = Op::Ge, pos_ += 2;
    } else if (Take('=')) {
      op = Op::Eq;
    } else if (Take('<')) {
      op = Op::Lt;
    } else if (Take('>')) {
      op = Op::Gt;
    } else {
      // A value without an operator stands for itself, such as a Boolean field or a parenthesised
      // condition.
      return left;
    }
    // Only one operator is taken here, so in "A = B = C" the second "=" is left over and ends in
    // an error.
    auto node = Make(Node::Compare, std::move(left), ParseValue(depth + 1));
    node->op = op;
    return node;
  }

  std::unique_ptr<Node> ParseValue(int depth) {
    CheckDepth(depth);
    SkipBlanks();
    if (pos_ >= text_.size()) Error("value expected");
    char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      auto node = ParseOr(depth + 1);
      Expect(')');
      return node;
    }
    if (c == '\'') return ParseText();
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') return ParseNumber();
    if (c == '[') {
      // Everything up to the first closing bracket is the name, which lets a field be called like
      // a keyword or contain blanks.
      size_t end = text_.find(']', pos_);
      if (end == std::string_view::npos) Error("']' expected");
      std::string name(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return FieldNode(name);
    }
    std::string_view word = PeekWord();
    if (word.empty()) Error("value expected");
    pos_ += word.size();
    if (core::SameText(word, "null")) return Make(Node::Literal);
    if (core::SameText(word, "true") || core::SameText(word, "false")) {
      auto node = Make(Node::Literal);
      node->literal.kind = Value::Boolean;
      node->literal.boolean = core::SameText(word, "true");
      return node;
    }
    // The argument is a value, not a condition: "upper(A = 1)" fails at the missing parenthesis,
    // while calls can be nested. The function name is checked after its argument has been read.
    if (Take('(')) {
      auto node = Make(Node::Call, ParseValue(depth + 1));
      if (core::SameText(word, "upper"))
        node->function = Function::Upper;
      else if (core::SameText(word, "lower"))
        node->function = Function::Lower;
      else if (core::SameText(word, "trim"))
        node->function = Function::Trim;
      else
        Error("unknown function " + std::string(word));
      Expect(')');
      return node;
    }
    return FieldNode(std::string(word));
  }

  std::unique_ptr<Node> FieldNode(const std::string& name) {
    int column = level_.FindColumn(name);
    if (column < 0) throw core::EDatabaseError("Field '" + name + "' not found");
    // ValueOf gives Empty for nested datasets, so there would be nothing to compare.
    if (level_.Columns()[size_t(column)].type == TFieldType::DataSet)
      Error("field '" + name + "' cannot be compared");
    auto node = Make(Node::Field);
    node->column = static_cast<size_t>(column);
    return node;
  }

  std::unique_ptr<Node> ParseText() {
    ++pos_;  // the opening quote
    std::string text;
    for (;;) {
      if (pos_ >= text_.size()) Error("unterminated text");
      char c = text_[pos_++];
      if (c == '\'') {
        // A doubled quote stands for one quote inside the text: 'it''s' yields it's.
        if (pos_ < text_.size() && text_[pos_] == '\'') {
          text += '\'';
          ++pos_;
          continue;
        }
        break;
      }
      text += c;
    }
    auto node = Make(Node::Literal);
    node->literal.kind = Value::Text;
    node->literal.text = std::move(text);
    return node;
  }

  std::unique_ptr<Node> ParseNumber() {
    size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    // Collects digits and points loosely and leaves the verdict on something like "1.2.3" to
    // TryStrToFloat. Exponents are not read: "1e5" gives 1 and leaves "e5" behind.
    while (pos_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
      ++pos_;
    double number;
    if (!core::TryStrToFloat(text_.substr(start, pos_ - start), number)) {
      pos_ = start;
      Error("number expected");
    }
    auto node = Make(Node::Literal);
    node->literal.kind = Value::Number;
    node->literal.number = number;
    return node;
  }

  std::string_view text_;
  const Level& level_;
  size_t pos_ = 0;
};

// Folds the variant types into the four kinds that comparisons know. Dates become their numeric
// value, so they compare with numbers, and Empty counts as Null.
Value FromVariant(const core::Variant& v) {
  Value value;
  switch (v.Type()) {
    case core::VarType::Empty:
    case core::VarType::Null: break;
    case core::VarType::Boolean:
      value.kind = Value::Boolean;
      value.boolean = v.AsBoolean();
      break;
    case core::VarType::String:
      value.kind = Value::Text;
      value.text = v.StringRef();
      break;
    default:
      if (v.IsNumeric() || v.Type() == core::VarType::Date) {
        value.kind = Value::Number;
        value.number = v.AsDouble();
      } else {
        value.kind = Value::Text;
        value.text = v.AsString();
      }
  }
  return value;
}

// Numbers, text and null all count as false here, so the filter "1" matches no record.
bool Truth(const Value& v) { return v.kind == Value::Boolean && v.boolean; }

template <class T>
bool Holds(Op op, const T& a, const T& b) {
  switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Le: return a <= b;
    case Op::Ge: return a >= b;
  }
  return false;
}

// Mixed kinds are brought together in a fixed order: Boolean wins over number, and number over
// text. Null gives false even for "<>", yet NOT around such a comparison gives true.
bool CompareValues(Op op, const Value& a, const Value& b) {
  if (a.kind == Value::Null || b.kind == Value::Null) return false;
  if (a.kind == Value::Number && b.kind == Value::Number) return Holds(op, a.number, b.number);
  if (a.kind == Value::Boolean || b.kind == Value::Boolean) {
    auto asBool = [](const Value& v) {
      if (v.kind == Value::Boolean) return v.boolean;
      if (v.kind == Value::Number) return v.number != 0;
      // Any text other than "true" counts as false, so it equals a false field.
      return core::SameText(v.text, "true");
    };
    return Holds(op, asBool(a), asBool(b));
  }
  if (a.kind == Value::Number || b.kind == Value::Number) {
    const Value& text = a.kind == Value::Text ? a : b;
    double number;
    // Text that reads as a number is compared by value, so '10' is greater than 9, although as
    // text it would sort before it. Otherwise the number is turned into text; the operands keep
    // their sides either way.
    if (core::TryStrToFloat(text.text, number))
      return a.kind == Value::Number ? Holds(op, a.number, number) : Holds(op, number, b.number);
    std::string left = a.kind == Value::Number ? core::FloatToStr(a.number) : a.text;
    std::string right = b.kind == Value::Number ? core::FloatToStr(b.number) : b.text;
    return Holds(op, left, right);
  }
  return Holds(op, a.text, b.text);
}

// Literals, fields and calls return directly; the conditions set result.boolean and share the end
// of the function, which marks the result as Boolean. A condition therefore never yields Null.
Value Evaluate(const Node& node, const Level& level, RecId rec) {
  Value result;
  switch (node.kind) {
    case Node::Literal: return node.literal;
    case Node::Field: return FromVariant(ValueOf(level, rec, node.column));
    case Node::Call: {
      Value v = Evaluate(*node.left, level, rec);
      // Null passes through a function unchanged, so "upper(X) is null" still holds for a null X.
      if (v.kind == Value::Null) return v;
      if (v.kind == Value::Number) v.text = core::FloatToStr(v.number);
      if (v.kind == Value::Boolean) v.text = v.boolean ? "True" : "False";
      v.kind = Value::Text;
      switch (node.function) {
        case Function::Upper: v.text = core::UpperCase(v.text); break;
        case Function::Lower: v.text = core::LowerCase(v.text); break;
        case Function::Trim: v.text = core::Trim(v.text); break;
      }
      return v;
    }
    case Node::Compare:
      result.boolean = CompareValues(node.op, Evaluate(*node.left, level, rec),
                                     Evaluate(*node.right, level, rec));
      break;
    case Node::IsNull:
      // The inequality flips the answer when negate is set, which turns IS NULL into IS NOT NULL.
      result.boolean = (Evaluate(*node.left, level, rec).kind == Value::Null) != node.negate;
      break;
    case Node::And:
      result.boolean =
          Truth(Evaluate(*node.left, level, rec)) && Truth(Evaluate(*node.right, level, rec));
      break;
    case Node::Or:
      result.boolean =
          Truth(Evaluate(*node.left, level, rec)) || Truth(Evaluate(*node.right, level, rec));
      break;
    case Node::Not: result.boolean = !Truth(Evaluate(*node.left, level, rec)); break;
  }
  result.kind = Value::Boolean;
  return result;
}

}  // namespace

// Defined here because deleting root_ needs the full Node, which the header only declares.
FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::Parse(std::string_view text,
                                                          const Level& level) {
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<FilterExpression> expression(new FilterExpression());
  expression->root_ = Parser(text, level).ParseAll();
  return expression;
}

bool FilterExpression::Matches(const Level& level, RecId rec) const {
  return Truth(Evaluate(*root_, level, rec));
}

}  // namespace db::detail
