#include "platform/db/Xml.h"

#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace db::detail {

const std::string* XmlElement::Attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes)
    if (core::SameText(key, name)) return &value;
  return nullptr;
}

const XmlElement* XmlElement::Child(std::string_view name) const {
  for (const XmlElement& child : children)
    if (core::SameText(child.name, name)) return &child;
  return nullptr;
}

namespace {

bool IsNameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool IsNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return IsNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  XmlElement Parse() {
    SkipMisc();
    if (AtEnd()) Error("the document has no element");
    XmlElement root;
    ParseElementTree(root);
    SkipMisc();
    if (!AtEnd()) Error("text after the document element");
    return root;
  }

 private:
  [[noreturn]] void Error(const std::string& what) const {
    throw core::EDatabaseError("XML: " + what + " at line " + std::to_string(line_));
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  bool LookingAt(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  void Advance(size_t n) {
    for (size_t i = 0; i < n && pos_ < text_.size(); ++i)
      if (text_[pos_++] == '\n') ++line_;
  }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) Advance(1);
  }

  // Skips up to and including `end`; raises when the document ends first.
  void SkipPast(std::string_view end, const char* what) {
    size_t found = text_.find(end, pos_);
    if (found == std::string_view::npos) Error(std::string("unterminated ") + what);
    Advance(found + end.size() - pos_);
  }

  // Comments, processing instructions and a document type between elements.
  bool SkipMarkup() {
    if (LookingAt("<!--")) {
      SkipPast("-->", "comment");
      return true;
    }
    if (LookingAt("<?")) {
      SkipPast("?>", "processing instruction");
      return true;
    }
    if (LookingAt("<!DOCTYPE")) {
      size_t bracket = text_.find('[', pos_), close = text_.find('>', pos_);
      if (bracket != std::string_view::npos && bracket < close) SkipPast("]", "document type");
      SkipPast(">", "document type");
      return true;
    }
    if (LookingAt("<![CDATA[")) {
      SkipPast("]]>", "CDATA section");
      return true;
    }
    return false;
  }

  void SkipMisc() {
    for (;;) {
      SkipBlanks();
      if (!SkipMarkup()) return;
    }
  }

  std::string ParseName() {
    if (AtEnd() || !IsNameStart(text_[pos_])) Error("a name was expected");
    size_t start = pos_;
    while (!AtEnd() && IsNameChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  void AppendEntity(std::string& out) {
    size_t semicolon = text_.find(';', pos_);
    if (semicolon == std::string_view::npos || semicolon - pos_ > 12) Error("a malformed entity");
    std::string_view entity = text_.substr(pos_ + 1, semicolon - pos_ - 1);
    if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "amp")
      out += '&';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (!entity.empty() && entity[0] == '#') {
      bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
      std::string_view digits = entity.substr(hex ? 2 : 1);
      if (digits.empty()) Error("a malformed character reference");
      uint32_t code = 0;
      for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
          digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
          digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
          digit = c - 'A' + 10;
        else
          Error("a malformed character reference");
        code = code * (hex ? 16 : 10) + uint32_t(digit);
        if (code > 0x10FFFF) Error("a character reference out of range");
      }
      if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) Error("an invalid character reference");
      AppendUtf8(out, code);
    } else {
      Error("the unknown entity &" + std::string(entity) + ";");
    }
    Advance(semicolon + 1 - pos_);
  }

  std::string ParseAttributeValue() {
    if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\''))
      Error("a quoted value was expected");
    char quote = text_[pos_];
    Advance(1);
    std::string value;
    for (;;) {
      if (AtEnd()) Error("an unterminated attribute value");
      char c = text_[pos_];
      if (c == quote) break;
      if (c == '<') Error("'<' in an attribute value");
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
        Error("a control character in an attribute value");
      if (c == '&') {
        AppendEntity(value);
        continue;
      }
      value += c;
      Advance(1);
    }
    Advance(1);
    return value;
  }

  // Reads a start tag; returns true when it was an empty element ("/>").
  bool ParseStartTag(XmlElement& element) {
    element.line = line_;
    Advance(1);  // '<'
    element.name = ParseName();
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Error("an unterminated start tag");
      if (LookingAt("/>")) {
        Advance(2);
        return true;
      }
      if (text_[pos_] == '>') {
        Advance(1);
        return false;
      }
      std::string name = ParseName();
      SkipBlanks();
      if (AtEnd() || text_[pos_] != '=') Error("'=' expected after attribute " + name);
      Advance(1);
      SkipBlanks();
      std::string value = ParseAttributeValue();
      for (const auto& existing : element.attributes)
        if (existing.first == name) Error("the attribute " + name + " appears twice");
      element.attributes.emplace_back(std::move(name), std::move(value));
    }
  }

  // The element at the cursor and everything inside it, without recursion.
  void ParseElementTree(XmlElement& root) {
    if (AtEnd() || text_[pos_] != '<') Error("an element was expected");
    if (ParseStartTag(root)) return;
    std::vector<XmlElement*> open{&root};
    while (!open.empty()) {
      if (AtEnd()) Error("the element " + open.back()->name + " is not closed");
      if (text_[pos_] != '<') {
        if (text_[pos_] == '&') {
          std::string ignored;
          AppendEntity(ignored);
        } else {
          Advance(1);  // character data is not part of a datapacket
        }
        continue;
      }
      if (SkipMarkup()) continue;
      if (LookingAt("</")) {
        Advance(2);
        std::string name = ParseName();
        if (name != open.back()->name) Error("</" + name + "> closes <" + open.back()->name + ">");
        SkipBlanks();
        if (AtEnd() || text_[pos_] != '>') Error("'>' expected");
        Advance(1);
        open.pop_back();
        continue;
      }
      if (static_cast<int>(open.size()) >= kMaxXmlDepth) Error("elements are nested too deeply");
      XmlElement& child = open.back()->children.emplace_back();
      if (!ParseStartTag(child)) open.push_back(&child);
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

void Escape(std::string& out, std::string_view value) {
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (u < 0x20) {
          out += "&#" + std::to_string(u) + ";";
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

XmlElement ParseXml(std::string_view text) { return Parser(text).Parse(); }

std::string XmlDeclaredEncoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return "";
  size_t end = text.find("?>");
  if (end == std::string_view::npos) return "";
  std::string_view declaration = text.substr(0, end);
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return "";
  size_t quote = declaration.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return "";
  size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string_view::npos) return "";
  return std::string(declaration.substr(quote + 1, close - quote - 1));
}

XmlWriter::XmlWriter() { out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"; }

void XmlWriter::EndStartTag() {
  if (startTagOpen_) out_ += '>';
  startTagOpen_ = false;
}

void XmlWriter::Open(std::string_view name) {
  EndStartTag();
  out_ += '<';
  out_ += name;
  open_.emplace_back(name);
  startTagOpen_ = true;
}

void XmlWriter::Attribute(std::string_view name, std::string_view value) {
  if (value.find('\0') != std::string_view::npos)
    throw core::EDatabaseError("The value of " + std::string(name) +
                               " holds a NUL character, which an XML file cannot hold");
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  Escape(out_, value);
  out_ += '"';
}

void XmlWriter::Close() {
  if (startTagOpen_) {
    out_ += "/>";
    startTagOpen_ = false;
  } else {
    out_ += "</" + open_.back() + ">";
  }
  open_.pop_back();
}

std::string XmlWriter::Finish() {
  while (!open_.empty()) Close();
  out_ += '\n';
  return std::move(out_);
}

}  // namespace db::detail
