/*
 * Turns numbers and variants into text for percent patterns, number pictures and fixed float
 * styles. A floating-point value is first reduced to a Decimal, rounded there digit by digit and
 * only then laid out, so binary fractions play no part after the first conversion. Formatter walks
 * its pattern with one cursor and its arguments with another, and takes each directive through
 * parsing, conversion and padding. FormatFloat splits its picture into sections, scans the chosen
 * one into counts, rounds to those counts and walks the section again to place the digits.
 * Non-finite values must be turned away before a Decimal is built.
 */
#include "platform/core/Format.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace core {

namespace {

// A decimal number: value = 0.digits x 10^point, digits without leading or trailing zeros;
// no digits means zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  // Where the decimal point stands against the digits: 12.5 is "125" with point 2, 1200 is "12"
  // with point 4, and 0.005 is "5" with point -2.
  int point = 0;

  bool IsZero() const { return digits.empty(); }

  // The value must be finite: the scan for 'e' below would find none in "inf" or "nan" and run on
  // past the text.
  static Decimal FromDouble(double value, int significant = 15) {
    Decimal d;
    if (value == 0.0) return d;
    d.negative = value < 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, std::fabs(value));
    char* e = buffer;
    while (*e != 'e') {
      if (*e != '.') d.digits += *e;
      ++e;
    }
    // The printed form has one digit before its point and a Decimal has none, hence the added one:
    // 12.5 prints with exponent 1 and gets point 2.
    d.point = std::atoi(e + 1) + 1;
    d.Normalise();
    return d;
  }

  static Decimal FromCurrency(Currency value) {
    Decimal d;
    d.negative = value.scaled < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, where a signed
    // negation would overflow.
    uint64_t magnitude =
        d.negative ? 0 - static_cast<uint64_t>(value.scaled) : static_cast<uint64_t>(value.scaled);
    d.digits = std::to_string(magnitude);
    // The scaled integer counts ten-thousandths, so its last four digits are decimals: 12.5 is
    // 125000, six digits, which gives point 2.
    d.point = static_cast<int>(d.digits.size()) - 4;
    d.Normalise();
    return d;
  }

  // Restores the rule that digits have no outer zeros, moving the point for each leading zero
  // dropped. Zero also loses its sign here, which is why -0.001 with two decimals prints as "0.00"
  // without a minus.
  void Normalise() {
    size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) {
      digits.clear();
    } else {
      digits.erase(0, lead);
      point -= static_cast<int>(lead);
      digits.erase(digits.find_last_not_of('0') + 1);
    }
    if (digits.empty()) {
      point = 0;
      negative = false;
    }
  }

  // Keeps `keep` leading digits, rounding half away from zero.
  void RoundToDigits(int keep) {
    if (keep >= static_cast<int>(digits.size())) return;
    // A negative count means the value is below a tenth of the last kept unit, so it rounds to
    // zero: 0.004 with one decimal has point -2 and keep -1.
    if (keep < 0) {
      digits.clear();
      Normalise();
      return;
    }
    // A keep of 0 still looks at the first digit: 0.006 with two decimals is "6" with point -2 and
    // rounds up to "1" with point -1, which is 0.01.
    bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
        digits[static_cast<size_t>(i--)] = '0';
      if (i >= 0) {
        ++digits[static_cast<size_t>(i)];
      } else {
        // The carry ran through every kept digit: 9.99 with one decimal turns "99" into "00", and
        // the new leading 1 with the point moved on makes it 10.
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
    Normalise();
  }

  // The sum is the number of leading digits to keep: 1.005 with two decimals keeps three digits of
  // "1005", and the 5 after them rounds it to 1.01.
  void RoundToDecimals(int decimals) { RoundToDigits(point + decimals); }

  // Positions outside the stored digits read as '0'. This gives back trimmed trailing zeros and
  // also the zeros between the point and the first digit of a small number.
  char DigitAt(int index) const {  // index 0 is the first digit of 0.digits
    return index >= 0 && index < static_cast<int>(digits.size())
               ? digits[static_cast<size_t>(index)]
               : '0';
  }

  // The digits before the decimal point, at least minDigits of them (zero-filled).
  std::string IntegerDigits(int minDigits) const {
    std::string out;
    for (int i = 0; i < point; ++i) out += DigitAt(i);
    if (static_cast<int>(out.size()) < minDigits)
      out.insert(0, static_cast<size_t>(minDigits) - out.size(), '0');
    return out;
  }

  // For 0.05, stored as "5" with point -1, two digits starting at index -1 read "05".
  std::string FractionDigits(int count) const { return DigitsFrom(point, count); }

  std::string DigitsFrom(int first, int count) const {
    std::string out;
    for (int i = 0; i < count; ++i) out += DigitAt(first + i);
    return out;
  }
};

std::string Group(const std::string& integerDigits) {
  std::string out;
  size_t n = integerDigits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: "1234567" gets
    // one before the 2 and one before the 5.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += integerDigits[i];
  }
  return out;
}

std::string ExponentText(int exponent, bool alwaysSign, int minDigits) {
  std::string digits = std::to_string(std::abs(exponent));
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
  std::string sign = exponent < 0 ? "-" : (alwaysSign ? "+" : "");
  return std::string("E").append(sign).append(digits);
}

std::string FixedText(Decimal d, int decimals, bool grouping) {
  // Rounding comes before the layout because a carry can lengthen the integer part: 999.995 with
  // two decimals becomes 1000.00 and then needs a comma.
  d.RoundToDecimals(decimals);
  std::string integer = d.IntegerDigits(1);
  std::string out = d.negative ? "-" : "";
  out += grouping ? Group(integer) : integer;
  if (decimals > 0) out.append(".").append(d.FractionDigits(decimals));
  return out;
}

std::string GeneralText(Decimal d, int precision, int exponentDigits) {
  // FromDouble supplies 15 significant digits by default, so a precision outside 1 to 15 falls
  // back to 15.
  if (precision < 1 || precision > 15) precision = 15;
  d.RoundToDigits(precision);
  if (d.IsZero()) return "0";
  std::string out = d.negative ? "-" : "";
  // Plain notation is kept while the integer part fits the precision and at most three zeros
  // follow the point: 0.0001 stays as it is, and 0.00001 becomes 1E-5.
  if (d.point > precision || d.point < -3) {
    out += d.digits.substr(0, 1);
    if (d.digits.size() > 1) out.append(".").append(d.digits, 1);
    return out + ExponentText(d.point - 1, false, exponentDigits);
  }
  out += d.IntegerDigits(1);
  // Counts the decimals needed to show every stored digit. A negative point adds the zeros in
  // front of them: 0.0001 needs 1 - (-3) = 4.
  int fraction = static_cast<int>(d.digits.size()) - d.point;
  if (fraction > 0) out.append(".").append(d.FractionDigits(fraction));
  return out;
}

std::string ExponentFormText(Decimal d, int precision, int exponentDigits) {
  if (precision < 1 || precision > 15) precision = 15;
  d.RoundToDigits(precision);
  // The mantissa is zero-filled to the full precision, so 2.5 with precision 4 shows 2.500. Zero
  // has no stored digits and shows 0.000 with exponent 0.
  std::string mantissa = d.DigitsFrom(0, precision);
  std::string out = d.negative ? "-" : "";
  out += mantissa.substr(0, 1);
  if (precision > 1) out.append(".").append(mantissa, 1);
  return out + ExponentText(d.IsZero() ? 0 : d.point - 1, true, exponentDigits);
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value > 0 ? "INF" : "-INF";
}

std::string DecimalToStrF(const Decimal& d, FloatFormat format, int precision, int digits) {
  switch (format) {
    case FloatFormat::General: return GeneralText(d, precision, digits);
    case FloatFormat::Exponent: return ExponentFormText(d, precision, digits);
    case FloatFormat::Fixed: return FixedText(d, digits, false);
    case FloatFormat::Number: return FixedText(d, digits, true);
    case FloatFormat::Currency: {
      std::string number = FixedText(d, digits, true);
      // The minus goes ahead of the symbol, so the number is appended from its second character
      // on.
      if (number[0] == '-') return std::string("-").append(CurrencyString).append(number, 1);
      return CurrencyString + number;
    }
  }
  return "";
}

// ---- Format ----

class Formatter {
 public:
  // Holds references to both arguments, so they must outlive the call to Run. The cursors are not
  // reset, so one object serves one Run.
  Formatter(const std::string& pattern, const std::vector<Variant>& args)
      : pattern_(pattern), args_(args) {}

  std::string Run() {
    std::string out;
    out.reserve(pattern_.size() + 16);
    while (pos_ < pattern_.size()) {
      char c = pattern_[pos_++];
      if (c != '%') {
        out += c;
        continue;
      }
      if (pos_ >= pattern_.size()) Fail();
      if (pattern_[pos_] == '%') {
        out += '%';
        ++pos_;
        continue;
      }
      out += Directive();
    }
    return out;
  }

 private:
  [[noreturn]] void Fail() const {
    throw EConvertError("Format '" + pattern_ + "' invalid or incompatible with argument");
  }

  const Variant& NextArg() {
    if (next_ >= args_.size()) Fail();
    return args_[next_++];
  }

  // A "*" accepts only Smallint and Integer arguments; an Int64 or a numeric string raises the
  // format error.
  int IntegerArg() {
    const Variant& v = NextArg();
    switch (v.Type()) {
      case VarType::Smallint:
      case VarType::Integer: return v.AsInteger();
      default: Fail();
    }
  }

  // A number written in the pattern or "*" (taken from the arguments); -1 when absent.
  int Number(bool& fromArgs) {
    // The flag is needed because an argument may itself be -1, the result that otherwise means no
    // number was written.
    fromArgs = false;
    if (pos_ < pattern_.size() && pattern_[pos_] == '*') {
      ++pos_;
      fromArgs = true;
      return IntegerArg();
    }
    if (pos_ >= pattern_.size() || pattern_[pos_] < '0' || pattern_[pos_] > '9') return -1;
    long value = 0;
    while (pos_ < pattern_.size() && pattern_[pos_] >= '0' && pattern_[pos_] <= '9') {
      value = value * 10 + (pattern_[pos_++] - '0');
      // Checked after each digit, so a long run of digits fails before the value can overflow.
      if (value > kMaxWidth) Fail();
    }
    return static_cast<int>(value);
  }

  // The first number may be an argument index or a width, and only a following colon tells which:
  // in "%1:8.3f" the 1 selects the second argument, 8 is the width and 3 the precision. Star
  // values are taken in reading order, ahead of the argument they apply to.
  std::string Directive() {
    bool fromArgs;
    int width = Number(fromArgs);
    if (pos_ < pattern_.size() && pattern_[pos_] == ':') {
      ++pos_;
      if (width < 0) Fail();
      // Later directives continue from here, so "%0:s %s" prints the first argument and then the
      // second. An index past the end is caught by NextArg.
      next_ = static_cast<size_t>(width);
      width = Number(fromArgs);
    }
    bool left = false;
    if (width < 0 && !fromArgs && pos_ < pattern_.size() && pattern_[pos_] == '-') {
      left = true;
      ++pos_;
      width = Number(fromArgs);
    }
    // A negative star width asks for left alignment, just as a written "-" does: -8 pads on the
    // right to 8 characters.
    if (fromArgs && width < 0) {
      left = true;
      width = -width;
    }
    int precision = -1;
    if (pos_ < pattern_.size() && pattern_[pos_] == '.') {
      ++pos_;
      precision = Number(fromArgs);
      // A lone "." means precision 0, while a negative star precision counts as none given and
      // leaves the default to Convert.
      if (precision < 0) precision = fromArgs ? -1 : 0;
    }
    // Number limits only written digits, so star values are checked here, before they can set the
    // size of a string. A pattern that ends without a type letter fails here too.
    if (width > kMaxWidth || precision > kMaxWidth || pos_ >= pattern_.size()) Fail();
    // Setting this bit lower-cases an ASCII letter, so "%D" works like "%d".
    char type = static_cast<char>(pattern_[pos_++] | 0x20);
    std::string text = Convert(type, precision);
    return Pad(std::move(text), width, left);
  }

  std::string Convert(char type, int precision) {
    switch (type) {
      case 'd': return IntegerText(NextArg(), precision, false);
      case 'x': return IntegerText(NextArg(), precision, true);
      case 's': return StringText(NextArg(), precision);
      case 'f': return FloatText(NextArg(), FloatFormat::Fixed, precision < 0 ? 2 : precision);
      case 'n': return FloatText(NextArg(), FloatFormat::Number, precision < 0 ? 2 : precision);
      case 'm': return FloatText(NextArg(), FloatFormat::Currency, precision < 0 ? 2 : precision);
      case 'e': return FloatText(NextArg(), FloatFormat::Exponent, precision < 0 ? 15 : precision);
      case 'g': return FloatText(NextArg(), FloatFormat::General, precision < 0 ? 15 : precision);
      default: Fail();
    }
  }

  std::string IntegerText(const Variant& v, int precision, bool hex) {
    int64_t value;
    bool wide = false;
    switch (v.Type()) {
      case VarType::Smallint:
      case VarType::Integer: value = v.AsInteger(); break;
      case VarType::Int64:
        value = v.AsInt64();
        wide = true;
        break;
      default: Fail();
    }
    std::string digits;
    bool negative = false;
    if (hex) {
      // The narrower types are cut to 32 bits so that sign extension does not show: -1 gives eight
      // F digits as an Integer and sixteen as an Int64.
      uint64_t bits =
          wide ? static_cast<uint64_t>(value) : static_cast<uint64_t>(static_cast<uint32_t>(value));
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(bits));
      digits = buffer;
    } else {
      negative = value < 0;
      uint64_t magnitude =
          negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      digits = std::to_string(magnitude);
    }
    // Zeros go in before the sign is added, so precision counts digits alone: -5 with precision 3
    // is "-005". An absent precision of -1 adds nothing.
    if (precision > static_cast<int>(digits.size()))
      digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return negative ? digits.insert(0, 1, '-') : digits;
  }

  std::string StringText(const Variant& v, int precision) {
    switch (v.Type()) {
      case VarType::Null:
      case VarType::Dispatch:
      case VarType::Array: Fail();
      default: break;
    }
    std::string text = v.AsString();
    if (precision >= 0) text = std::string(Utf8Prefix(text, static_cast<size_t>(precision)));
    return text;
  }

  std::string FloatText(const Variant& v, FloatFormat format, int precision) {
    Decimal d;
    switch (v.Type()) {
      case VarType::Double:
      case VarType::Date: {
        double value = v.AsDouble();
        if (!std::isfinite(value)) return NonFiniteText(value);
        d = Decimal::FromDouble(value);
        break;
      }
      // Currency never passes through a double, so large amounts keep all four decimals in the
      // fixed styles.
      case VarType::Currency: d = Decimal::FromCurrency(v.AsCurrency()); break;
      default: Fail();
    }
    // For these two styles the directive's precision means significant digits. For the others it
    // means decimals, which DecimalToStrF expects as its last argument.
    if (format == FloatFormat::General || format == FloatFormat::Exponent)
      return DecimalToStrF(d, format, precision, format == FloatFormat::Exponent ? 3 : 0);
    return DecimalToStrF(d, format, 0, precision);
  }

  // Measures in characters so that multi-byte text lines up. Text longer than the width is
  // returned whole, and an absent width of -1 adds nothing.
  static std::string Pad(std::string text, int width, bool left) {
    size_t length = Utf8Length(text);
    if (width <= 0 || length >= static_cast<size_t>(width)) return text;
    std::string fill(static_cast<size_t>(width) - length, ' ');
    return left ? text + fill : fill + text;
  }

  // A width or precision above this is refused rather than allocated.
  static constexpr int kMaxWidth = 1 << 20;

  const std::string& pattern_;
  const std::vector<Variant>& args_;
  size_t pos_ = 0;
  // Index of the next argument to take; star values and converted values both advance it.
  size_t next_ = 0;
};

// ---- FormatFloat ----

// One section of a number picture, scanned once.
struct Picture {
  int integerPlaces = 0;  // "0" and "#" before the point (or the whole picture without one)
  // Counts the places from the first "0" on, whatever follows it: "#,##0" gives 1 and "0##" gives
  // 3.
  int minIntegerDigits = 0;
  int maxDecimals = 0;
  // Position of the last "0" after the point: "0.0#" gives 1 and "0.0#0" gives 3.
  int minDecimals = 0;
  bool grouping = false;
  bool scientific = false;

  explicit Picture(const std::string& section) {
    bool afterPoint = false;
    for (size_t i = 0; i < section.size(); ++i) {
      char c = section[i];
      if (c == '"' || c == '\'') {
        i = SkipQuoted(section, i);
      } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
                 (section[i + 1] == '+' || section[i + 1] == '-')) {
        // The scan stops here so that the zeros of the exponent are not counted as digit places.
        scientific = true;
        break;
      } else if (c == '.' && !afterPoint) {
        afterPoint = true;
      } else if (c == ',') {
        if (!afterPoint) grouping = true;
      } else if (c == '0' || c == '#') {
        if (afterPoint) {
          ++maxDecimals;
          if (c == '0') minDecimals = maxDecimals;
        } else {
          ++integerPlaces;
          if (c == '0' && minIntegerDigits == 0)
            minIntegerDigits = 1;
          else if (minIntegerDigits > 0)
            ++minIntegerDigits;
        }
      }
    }
  }

  // Returns the index of the closing quote, or the section's size when the quote is left open. In
  // that case the rest is literal text and the caller's loop ends.
  static size_t SkipQuoted(const std::string& s, size_t open) {
    size_t close = s.find(s[open], open + 1);
    return close == std::string::npos ? s.size() : close;
  }
};

// Quoted stretches keep their quotes, because the later scans must recognise them again, and a ";"
// inside them does not split. The result has one to three sections; semicolons after the second
// stay in the third as plain text.
std::vector<std::string> PictureSections(const std::string& picture) {
  std::vector<std::string> sections(1);
  for (size_t i = 0; i < picture.size(); ++i) {
    char c = picture[i];
    if (c == '"' || c == '\'') {
      size_t close = Picture::SkipQuoted(picture, i);
      sections.back().append(picture, i, close - i + 1);
      i = close;
    } else if (c == ';' && sections.size() < 3) {
      sections.emplace_back();
    } else {
      sections.back() += c;
    }
  }
  return sections;
}

// Writes the value (already rounded, without sign) into the section, placing digits at the
// digit places and copying literals where they stand.
std::string ApplyPicture(const std::string& section, const Picture& pic, const Decimal& d) {
  int exponent = 0;
  Decimal shown = d;
  if (pic.scientific && !d.IsZero()) {
    // The mantissa takes as many whole digits as the picture has integer places, at least one:
    // 1234.5 under "0.00E+00" arrives rounded to "123" with point 4, so the exponent is 3 and the
    // mantissa 1.23.
    int wholeDigits = std::max(pic.integerPlaces, 1);
    exponent = d.point - wholeDigits;
    shown.point = wholeDigits;
  }
  // Only required places are zero-filled: 5 under "000" gives "005", and 0.5 under "#.00" has no
  // integer digits and prints ".50".
  std::string integer = shown.IntegerDigits(pic.minIntegerDigits);
  if (integer == "0" && pic.minIntegerDigits == 0) integer.clear();
  std::string fraction = shown.FractionDigits(pic.maxDecimals);
  // Zeros in optional places are dropped from the end: 1.5 under "0.0##" starts with "500" and
  // keeps "5".
  while (static_cast<int>(fraction.size()) > pic.minDecimals && !fraction.empty() &&
         fraction.back() == '0')
    fraction.pop_back();

  std::string out;
  int placesLeft = pic.integerPlaces;
  size_t nextDigit = 0;  // into integer
  size_t nextDecimal = 0;
  bool afterPoint = false;
  // Grouping depends on the digits still to be written, so commas fall correctly wherever literals
  // stand in the picture.
  auto emitIntegerDigit = [&]() {
    size_t remaining = integer.size() - nextDigit;
    if (pic.grouping && nextDigit > 0 && remaining % 3 == 0) out += ',';
    out += integer[nextDigit++];
  };
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '"' || c == '\'') {
      size_t close = Picture::SkipQuoted(section, i);
      out.append(section, i + 1, close - i - 1);
      i = close;
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
               (section[i + 1] == '+' || section[i + 1] == '-')) {
      int zeros = 0;
      size_t j = i + 2;
      while (j < section.size() && section[j] == '0') ++zeros, ++j;
      std::string text = ExponentText(exponent, section[i + 1] == '+', zeros);
      // Keeps the picture's own "E" or "e" in the output.
      text[0] = c;
      out += text;
      i = j - 1;
    } else if (c == '.' && !afterPoint) {
      while (nextDigit < integer.size()) emitIntegerDigit();  // digits not placed yet
      afterPoint = true;
      // The point is left out when no decimals remain, so 5 under "0.##" prints "5".
      if (!fraction.empty()) out += '.';
    } else if (c == ',') {
      continue;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        if (nextDecimal < fraction.size()) out += fraction[nextDecimal];
        ++nextDecimal;
      } else {
        // The first place takes every digit beyond the places; later places take one each.
        while (nextDigit < integer.size() &&
               static_cast<int>(integer.size() - nextDigit) >= placesLeft)
          emitIntegerDigit();
        // Places count down even when nothing was written, which lines short numbers up on the
        // right: 5 under "##0" appears at the last place, and 1234 under "00-00" gives "12-34".
        --placesLeft;
      }
    } else {
      out += c;
    }
  }
  while (nextDigit < integer.size()) emitIntegerDigit();
  return out;
}

// A scientific picture fixes the number of significant digits, any other the number of decimals.
// Rounding before the layout lets a carry reach the exponent.
Decimal RoundedFor(const Picture& pic, Decimal d) {
  if (pic.scientific)
    d.RoundToDigits(std::max(pic.integerPlaces, 1) + pic.maxDecimals);
  else
    d.RoundToDecimals(pic.maxDecimals);
  return d;
}

}  // namespace

std::string Format(const std::string& pattern, const std::vector<Variant>& args) {
  return Formatter(pattern, args).Run();
}

std::string FloatToStrF(double value, FloatFormat format, int precision, int digits) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return DecimalToStrF(Decimal::FromDouble(value), format, precision, digits);
}

std::string FormatFloat(const std::string& picture, double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (picture.empty()) return FloatToStr(value);
  std::vector<std::string> sections = PictureSections(picture);
  Picture first(sections[0]);
  Decimal d = RoundedFor(first, Decimal::FromDouble(value));
  // The test follows rounding by the first section, so 0.001 under a two-decimal picture uses the
  // zero section.
  if (d.IsZero() && sections.size() == 3 && !sections[2].empty())
    return ApplyPicture(sections[2], Picture(sections[2]), d);
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    Picture negative(sections[1]);
    // Rounds again from the original value, since this section may have other decimals than the
    // first. The magnitude is passed without a sign, so any minus must come from the section's own
    // text.
    Decimal magnitude = RoundedFor(negative, Decimal::FromDouble(-value));
    return ApplyPicture(sections[1], negative, magnitude);
  }
  // Without a negative section the minus is put in front of the whole text, literals included. A
  // value that rounded to zero has already lost its sign.
  bool minus = d.negative;
  d.negative = false;
  std::string text = ApplyPicture(sections[0], first, d);
  return minus ? text.insert(0, 1, '-') : text;
}

}  // namespace core
