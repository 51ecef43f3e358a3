#pragma once
// A small XML reader and writer for datapacket files: elements and attributes only (text,
// comments, processing instructions and a document type are read and skipped). The reader
// refuses anything that is not well formed with the line where it went wrong.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db::detail {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;
  int line = 0;

  // Names compare without regard to case.
  const std::string* Attribute(std::string_view name) const;
  const XmlElement* Child(std::string_view name) const;
};

// Deeper element nesting than this is refused.
inline constexpr int kMaxXmlDepth = 256;

// The root element of a UTF-8 document; raises core::EDatabaseError. Control characters
// other than tab and line ends are taken as character references (&#1; ...) only; the NUL
// character cannot be written at all.
XmlElement ParseXml(std::string_view text);
// The value of an encoding="..." in the XML declaration, or "".
std::string XmlDeclaredEncoding(std::string_view text);

// Writes elements one by one: Open, its Attributes, its children, then Close.
class XmlWriter {
 public:
  XmlWriter();
  void Open(std::string_view name);
  // Raises core::EDatabaseError for a value holding a NUL character.
  void Attribute(std::string_view name, std::string_view value);
  void Close();
  std::string Finish();

 private:
  void EndStartTag();
  std::string out_;
  std::vector<std::string> open_;
  bool startTagOpen_ = false;
};

}  // namespace db::detail
