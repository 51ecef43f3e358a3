/*
 * Turns XML into handler calls and elements into XML text, and checks UTF-8 and names. Feed pushes
 * bytes into libxml2, whose C callbacks find the shared State through their data pointer, call the
 * handler and note the first failure or exception there; Feed and Finish raise it once the parser
 * has returned. Feed may run many times, Finish once at the end. The writer collects its text in
 * one buffer whose used length is kept apart from its size, and a start tag stays open until the
 * next Open or Close decides how it ends.
 */
#include "platform/db/Xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <exception>
#include <mutex>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace db::detail {

// ---- Reading ----

struct XmlReader::State {
  XmlHandler& handler;
  xmlParserCtxtPtr context = nullptr;
  std::vector<XmlAttribute> attributes;
  std::string qualified;  // a prefixed name, put together again
  std::vector<std::string> qualifiedAttributes;
  int depth = 0;
  std::string failure;
  int failureLine = 0;
  std::exception_ptr handlerError;

  explicit State(XmlHandler& h) : handler(h) {}

  int Line() const { return context ? xmlSAX2GetLineNumber(context) : 0; }

  // Only the first failure is kept, because the parser can report follow-up errors that would hide
  // the cause; an exception from the handler also takes precedence.
  void Fail(const std::string& what, int line) {
    if (failure.empty() && !handlerError) {
      failure = what;
      failureLine = line;
    }
    xmlStopParser(context);
  }

  bool Stopped() const { return !failure.empty() || handlerError; }

  // Called only after libxml2 has returned, since a C++ exception must not pass through its C
  // frames. The stored state is never cleared, so a later Feed or Finish raises again.
  void Raise() {
    if (handlerError) std::rethrow_exception(handlerError);
    if (!failure.empty())
      throw core::EDatabaseError("XML: " + failure + " at line " + std::to_string(failureLine));
  }
};

namespace {

using State = XmlReader::State;

std::string_view View(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

std::string_view QualifiedName(const xmlChar* prefix, const xmlChar* local, std::string& scratch) {
  if (!prefix) return View(local);
  scratch.assign(View(prefix)).append(":").append(View(local));
  return scratch;
}

void OnStartElement(void* data, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
                    int, const xmlChar**, int attributeCount, int defaulted,
                    const xmlChar** attributes) {
  auto& s = *static_cast<State*>(data);
  if (s.Stopped()) return;
  // The root counts as 1, so 256 nested elements pass and the 257th is refused before the handler
  // hears of it.
  if (++s.depth > kMaxXmlDepth) return s.Fail("elements are nested too deeply", s.Line());
  // Values a document type supplies as defaults are not part of the file's data.
  int given = attributeCount - defaulted;
  // libxml2 puts defaulted attributes last, so the shorter count leaves out exactly those.
  s.attributes.resize(size_t(given));
  // The strings must not move once views into them are handed out, so the list grows before the
  // loop and never shrinks.
  if (s.qualifiedAttributes.size() < size_t(given)) s.qualifiedAttributes.resize(size_t(given));
  for (int i = 0; i < given; ++i) {
    // Five pointers describe one attribute: local name, prefix, namespace, start of value, end of
    // value. The value has no terminating zero, hence the length from end minus begin.
    const xmlChar** a = attributes + 5 * i;
    const char* begin = reinterpret_cast<const char*>(a[3]);
    const char* end = reinterpret_cast<const char*>(a[4]);
    // An unprefixed name comes from the parser's dictionary, which keeps one pointer per name. A
    // prefixed name is put together here, so its key is null and only the name tells such
    // attributes apart.
    s.attributes[size_t(i)] = {a[1] ? nullptr : a[0],
                               QualifiedName(a[1], a[0], s.qualifiedAttributes[size_t(i)]),
                               std::string_view(begin, size_t(end - begin))};
  }
  try {
    s.handler.StartElement(QualifiedName(prefix, localName, s.qualified), s.attributes, s.Line());
  } catch (...) {
    s.handlerError = std::current_exception();
    xmlStopParser(s.context);
  }
}

void OnEndElement(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto& s = *static_cast<State*>(data);
  if (s.Stopped()) return;
  --s.depth;
  try {
    s.handler.EndElement(s.Line());
  } catch (...) {
    s.handlerError = std::current_exception();
    xmlStopParser(s.context);
  }
}

// Errors come here instead of the standard error stream. Warnings and namespace errors (an
// undeclared prefix) leave the document readable; everything else ends the reading.
void OnError(void* data, xmlErrorPtr error) {
  auto& s = *static_cast<State*>(data);
  if (!error || error->level < XML_ERR_ERROR || error->domain == XML_FROM_NAMESPACE) return;
  std::string message = error->message ? error->message : "the document is not well formed";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  s.Fail(message, error->line);
}

// Only the predefined entities are read: a document type that declares entities (which
// could expand without bound) or points to an external file is refused.
void OnDocumentType(void* data, const xmlChar*, const xmlChar* publicId, const xmlChar* systemId) {
  auto& s = *static_cast<State*>(data);
  if (publicId || systemId) s.Fail("a document type that names an external file", s.Line());
}

void OnEntityDeclaration(void* data, const xmlChar*, int, const xmlChar*, const xmlChar*,
                         xmlChar*) {
  auto& s = *static_cast<State*>(data);
  s.Fail("a document type that declares entities", s.Line());
}

void OnUnparsedEntityDeclaration(void* data, const xmlChar* name, const xmlChar*, const xmlChar*,
                                 const xmlChar*) {
  OnEntityDeclaration(data, name, 0, nullptr, nullptr, nullptr);
}

xmlSAXHandler Callbacks() {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  // Without this mark libxml2 would ignore the namespace-aware callbacks and the structured error
  // callback.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStartElement;
  sax.endElementNs = OnEndElement;
  sax.serror = OnError;
  sax.internalSubset = OnDocumentType;
  sax.entityDecl = OnEntityDeclaration;
  sax.unparsedEntityDecl = OnUnparsedEntityDeclaration;
  return sax;
}

}  // namespace

XmlReader::XmlReader(XmlHandler& handler) : state_(std::make_unique<State>(handler)) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  static xmlSAXHandler sax = Callbacks();
  state_->context = xmlCreatePushParserCtxt(&sax, state_.get(), nullptr, 0, nullptr);
  if (!state_->context) throw core::EDatabaseError("XML: out of memory");
  // Entities are replaced in values; the text given is UTF-8 whatever it declares; huge
  // values (large texts and blobs) are allowed, the depth is bounded above.
  xmlCtxtUseOptions(state_->context,
                    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
}

XmlReader::~XmlReader() {
  if (state_->context) {
    // Freeing a context does not free a document the parser may have built, so that goes first; a
    // null document is accepted.
    xmlFreeDoc(state_->context->myDoc);
    xmlFreeParserCtxt(state_->context);
  }
}

void XmlReader::Feed(std::string_view bytes) {
  constexpr size_t kPiece = 1 << 16;  // the parser works best on pieces that stay in cache
  for (size_t at = 0; at < bytes.size() && !state_->Stopped(); at += kPiece) {
    // For 150000 bytes the pieces are 65536, 65536 and 18928; cuts inside a tag or character do no
    // harm because the parser keeps the unfinished rest.
    size_t size = std::min(kPiece, bytes.size() - at);
    int rc = xmlParseChunk(state_->context, bytes.data() + at, int(size), 0);
    // Comes before the look at rc so that a precise message or the handler's own exception wins
    // over the general one.
    state_->Raise();
    if (rc != 0) state_->Fail("the document is not well formed", state_->Line());
  }
  state_->Raise();
}

void XmlReader::Finish() {
  int rc = xmlParseChunk(state_->context, nullptr, 0, 1);
  state_->Raise();
  if (rc != 0 || !state_->context->wellFormed)
    state_->Fail("the document is not well formed", state_->Line());
  state_->Raise();
}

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

// ---- Characters ----

namespace {

// One UTF-8 character at `at`: its code point and length, or length 0 when the bytes there
// are not valid UTF-8 (overlong forms and surrogates included).
struct Decoded {
  uint32_t code;
  size_t length;
};

// Needs at < text.size(). For the bytes C3 A9 the lead gives length 2 and mask 0x1F, which leaves
// 3; then (3 << 6) | 0x29 = 0xE9.
Decoded DecodeAt(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return {0, 0};
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Indexed by length: the smallest code that needs that many bytes. C0 80 would decode to 0,
  // below 0x80, and is refused as overlong.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, length};
}

bool IsNameStart(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

}  // namespace

bool IsXmlName(std::string_view name) {
  // Prefixed names and the namespace declarations "xmlns..." mean something else to a reader.
  if (name.empty() || core::StartsText("xmlns", name)) return false;
  for (size_t at = 0; at < name.size();) {
    Decoded c = DecodeAt(name, at);
    if (c.length == 0 || !(at == 0 ? IsNameStart(c.code) : IsNameChar(c.code))) return false;
    at += c.length;
  }
  return true;
}

bool IsUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0;
  while (at < text.size()) {
    while (at + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, bytes + at, 8);
      // A set high bit marks a byte outside ASCII, so a zero result clears eight characters at
      // once; otherwise the code below advances one character and the fast test is tried again.
      if (word & 0x8080808080808080ull) break;
      at += 8;
    }
    if (at >= text.size()) break;
    if (bytes[at] < 0x80) {
      ++at;
      continue;
    }
    Decoded c = DecodeAt(text, at);
    if (c.length == 0) return false;
    at += c.length;
  }
  return true;
}

// ---- Writing ----

namespace {

constexpr size_t kFlushSize = 1 << 20;

// What each ASCII byte becomes in an attribute value: null for itself, kRefused for a
// control character no XML file can hold.
const char* const kRefused = "";

struct EscapeTable {
  const char* text[128] = {};
  EscapeTable() {
    // Must come first: tab, line feed and carriage return get their own text over this below.
    for (int c = 0; c < 0x20; ++c) text[c] = kRefused;
    text[uint8_t('&')] = "&amp;";
    text[uint8_t('<')] = "&lt;";
    text[uint8_t('>')] = "&gt;";
    text[uint8_t('"')] = "&quot;";
    // A reader turns these into blanks when they stand in a value as they are.
    text[uint8_t('\t')] = "&#9;";
    text[uint8_t('\n')] = "&#10;";
    text[uint8_t('\r')] = "&#13;";
  }
};

}  // namespace

XmlWriter::XmlWriter(std::FILE* file) : file_(file) {
  static constexpr std::string_view kDeclaration =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  Reserve(kDeclaration.size());
  std::memcpy(out_.data() + used_, kDeclaration.data(), kDeclaration.size());
  used_ += kDeclaration.size();
}

void XmlWriter::Flush() {
  if (file_ && used_ > 0) {
    if (std::fwrite(out_.data(), 1, used_, file_) != used_) failed_ = true;
    // Emptied even after a failed write, so writing goes on and Failed() alone tells of the loss.
    used_ = 0;
  }
}

// out_.size() is the room and used_ the text in it. A call may move or empty the buffer, so
// pointers into it must be taken afterwards.
void XmlWriter::Reserve(size_t bytes) {
  if (used_ + bytes <= out_.size()) return;
  if (file_) Flush();
  // Tested again because flushing may have made enough room. In memory the buffer gets at least
  // 4096 bytes and then at least doubles; with a file it gets at least kFlushSize and grows only
  // for a single larger request.
  if (used_ + bytes > out_.size())
    out_.resize(std::max(used_ + bytes, std::max(out_.size() * 2, file_ ? kFlushSize : 4096)));
}

void XmlWriter::EndStartTag() {
  if (!startTagOpen_) return;
  Reserve(1);
  out_[used_++] = '>';
  startTagOpen_ = false;
}

void XmlWriter::Open(std::string_view name) {
  EndStartTag();
  Reserve(name.size() + 1);
  out_[used_++] = '<';
  std::memcpy(out_.data() + used_, name.data(), name.size());
  used_ += name.size();
  open_.emplace_back(name);
  startTagOpen_ = true;
}

// The 4 is for the blank, the equals sign and both quotes, so EndAttribute needs no room of its
// own. The pointer holds until the next writer call, and the element's start tag must still be
// open.
char* XmlWriter::BeginAttribute(std::string_view name, size_t size) {
  Reserve(name.size() + size + 4);
  char* at = out_.data() + used_;
  *at++ = ' ';
  std::memcpy(at, name.data(), name.size());
  at += name.size();
  *at++ = '=';
  *at++ = '"';
  used_ = size_t(at - out_.data());
  return at;
}

void XmlWriter::EndAttribute(size_t written) {
  used_ += written;
  out_[used_++] = '"';
}

// Escapes while copying, straight into the buffer. After a refusal the attribute stays begun
// without its closing quote, so the caller has to abandon the text.
const char* XmlWriter::Attribute(std::string_view name, std::string_view value) {
  static const EscapeTable escapes;
  // Pieces keep the room asked for bounded however long the value is.
  constexpr size_t kPiece = 1 << 16, kWorst = 6;  // "&quot;"
  char* at = BeginAttribute(name, std::min(value.size(), kPiece) * kWorst);
  char* start = at;
  size_t pieceEnd = kPiece;
  for (size_t i = 0; i < value.size();) {
    if (i >= pieceEnd) {
      // Counts the piece just written before Reserve, which could otherwise flush the buffer
      // without it.
      used_ += size_t(at - start);
      // The 3 allows for a character that crosses the end of the piece, the 1 for the closing
      // quote. A value of 70000 ASCII bytes gets room for 393216 first, then (4464 + 3) * 6 + 1 =
      // 26803.
      Reserve((std::min(value.size() - i, kPiece) + 3) * kWorst + 1);
      at = start = out_.data() + used_;
      pieceEnd = i + kPiece;
    }
    auto b = static_cast<unsigned char>(value[i]);
    if (b < 0x80) {
      const char* escape = escapes.text[b];
      if (!escape) {
        *at++ = char(b);
      } else if (escape == kRefused) {
        return "a control character";
      } else {
        while (*escape) *at++ = *escape++;
      }
      ++i;
      continue;
    }
    Decoded c = DecodeAt(value, i);
    if (c.length == 0) return "text that is not valid UTF-8";
    if (c.code == 0xFFFE || c.code == 0xFFFF) return "a character that is not text";
    std::memcpy(at, value.data() + i, c.length);
    at += c.length;
    i += c.length;
  }
  EndAttribute(size_t(at - start));
  return nullptr;
}

// Needs an open element. After Open a, Open b and two calls of Close, b ends with a slash inside
// its own tag, but a gets a full end tag, since opening b had ended a's start tag.
void XmlWriter::Close() {
  if (startTagOpen_) {
    Reserve(2);
    out_[used_++] = '/';
    out_[used_++] = '>';
    startTagOpen_ = false;
  } else {
    const std::string& name = open_.back();
    Reserve(name.size() + 3);
    out_[used_++] = '<';
    out_[used_++] = '/';
    std::memcpy(out_.data() + used_, name.data(), name.size());
    used_ += name.size();
    out_[used_++] = '>';
  }
  open_.pop_back();
}

std::string XmlWriter::Finish() {
  while (!open_.empty()) Close();
  Reserve(1);
  out_[used_++] = '\n';
  if (!file_) {
    // Cuts off the unused room; the move leaves the writer without its buffer, so nothing may be
    // written after Finish.
    out_.resize(used_);
    return std::move(out_);
  }
  Flush();
  return "";
}

}  // namespace db::detail
