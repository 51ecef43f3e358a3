#pragma once
// Streaming XML for datapacket files. XmlReader hands each start and end tag to a handler
// as libxml2 reads the document (elements and attributes only: character data, comments and
// processing instructions are skipped), so a large file is never held as a tree. XmlWriter
// writes elements one by one into a buffer that it empties into a file as it fills.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db::detail {

struct XmlAttribute {
  // The same pointer for the same name everywhere in one document, so a handler may
  // remember what a name meant the last time it saw that pointer.
  const void* key;
  std::string_view name;
  std::string_view value;  // with entities and character references replaced
};

class XmlHandler {
 public:
  virtual void StartElement(std::string_view name, const std::vector<XmlAttribute>& attributes,
                            int line) = 0;
  virtual void EndElement(int line) = 0;

 protected:
  ~XmlHandler() = default;
};

// Deeper element nesting than this is refused.
inline constexpr int kMaxXmlDepth = 256;

// Reads one UTF-8 document given in pieces (any declared encoding is ignored). Anything
// that is not well formed, a document type that declares entities or names an external
// file, and more depth than kMaxXmlDepth raise core::EDatabaseError "XML: what at line N".
// An exception from the handler stops the reading and is passed on.
class XmlReader {
 public:
  explicit XmlReader(XmlHandler& handler);
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  void Feed(std::string_view bytes);
  void Finish();

  struct State;  // what the parser's callbacks share

 private:
  std::unique_ptr<State> state_;
};

// The value of an encoding="..." in the XML declaration at the start of the text, or "".
std::string XmlDeclaredEncoding(std::string_view text);

// True when every byte sequence is valid UTF-8 (overlong forms and surrogates are not).
bool IsUtf8(std::string_view text);

// Whether a datapacket file can hold the name as an element or attribute name.
bool IsXmlName(std::string_view name);

// Writes elements one by one: Open, its Attributes, its children, then Close. With a file,
// the text goes there in large pieces and Finish returns ""; without, Finish returns it.
class XmlWriter {
 public:
  explicit XmlWriter(std::FILE* file = nullptr);
  void Open(std::string_view name);
  // Returns why an XML file cannot hold the value (text that is not valid UTF-8, a control
  // character other than tab and line ends, a character XML excludes), or null once written.
  const char* Attribute(std::string_view name, std::string_view value);
  // The room for an attribute value of up to `size` bytes that the caller fills itself, to
  // be ended by EndAttribute with the bytes written (escaping is the caller's concern).
  char* BeginAttribute(std::string_view name, size_t size);
  void EndAttribute(size_t written);
  void Close();
  std::string Finish();
  bool Failed() const { return failed_; }

 private:
  void EndStartTag();
  void Reserve(size_t bytes);
  void Flush();
  std::FILE* file_;
  std::string out_;
  size_t used_ = 0;
  std::vector<std::string> open_;
  bool startTagOpen_ = false;
  bool failed_ = false;
};

}  // namespace db::detail
