#pragma once

// Well-formedness of one request element as the product receives it: inside
// the start tags of the document's header, with the header's namespace
// declarations in scope, by the rules of XML 1.0 (fifth edition) and of
// namespaces in XML 1.0. The same verdict on every platform: no system
// reader takes part.
//
// The checker streams: it keeps the names of the open elements, the
// namespace declarations in scope and the attribute names of the start tag
// being read, never the text, so an element of any size is read in memory
// that grows with its nesting and its names alone.
//
// Entities: a request element may refer to the five predefined entities
// only. Declarations in the header's document type declaration are not
// applied, so a reference to an entity declared there is refused, as a
// reader of a lone request element would refuse it; the internal subset
// itself is skipped, quotes, comments and processing instructions in it
// honoured. The XML declaration is taken where it may stand, at the very
// start, without reading its version, encoding and standalone values: what
// the encoding means is the document check's to say.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvimport {

// How the bytes are characters. In a single-byte code page every byte of
// 0x80 and above is taken as a letter: the check does not know which ANSI
// code page the product will read with, and refuses none of them on a guess.
enum class XmlCharset { kUtf8, kSingleByte };

struct XmlDamage {
  enum class Place { kHeader, kElement, kEnd };
  Place place = Place::kElement;
  // Bytes from the start of the header, of the element or of the end.
  int64_t offset = 0;
  // What is wrong, as one sentence for a person.
  std::string sentence;
};

// Reads request elements one after another in the scope of one header.
// Usage: construct over the header; then, for each element, Begin(), Feed()
// its bytes in pieces of any size, Finish(); and for the document's end
// the same from BeginEnd().
class XmlElementChecker {
 public:
  // |header| is the document's header as an import reads it: everything up
  // to the ">" of the request block's start tag; a UTF-8 byte order mark
  // before it is skipped, and offsets count it. Its damage, if any, is
  // headerDamage(), and every element is then refused with it.
  explicit XmlElementChecker(std::string_view header, XmlCharset charset = XmlCharset::kUtf8);

  const std::optional<XmlDamage>& headerDamage() const { return headerDamage_; }

  // Starts the next element.
  void Begin();
  // Starts the document's end instead: from the "</" that ends the request
  // block to the last byte. It must close the header's elements, and hold
  // nothing after them but blanks, comments and processing instructions.
  // An import sends none of it to the product, which gets a trailer of the
  // library's own in each chunk, but a sound document has a sound end.
  void BeginEnd();
  // Reads on; false once damage has been found (Finish() then tells it).
  // The bytes need not end at a character's end.
  bool Feed(std::string_view bytes);
  // The element's damage, if any. Before the element's bytes, blanks,
  // comments and processing instructions may stand, and after its end tag
  // too; nothing else.
  std::optional<XmlDamage> Finish();

  // Whether a name read since Begin() or BeginEnd() held a character above
  // U+007F: where XML readers of the older name rules (editions 1 to 4)
  // differ from the fifth edition's.
  bool sawNonAsciiName() const { return sawNonAsciiName_; }

 private:
  enum class State : uint8_t;

 private:
  enum class Reference : uint8_t;
  struct Attribute {
    uint32_t nameBegin, nameEnd;    // in attributeNames_
    uint32_t valueBegin, valueEnd;  // in values_, for namespace declarations
    int64_t offset;
    bool declaration;
  };
  // An open element's name: in the piece being fed, where its start tag
  // stands, or kept in |openNames_|. Names are kept only when the piece ends
  // with the element open, or when a step pushes one, so that the start
  // tags of an element fed whole copy nothing.
  struct OpenName {
    const char* borrowed;  // null once kept
    uint32_t kept;         // the name's offset in |openNames_| once kept
    uint32_t length;
  };
  struct Binding {
    std::string prefix;
    std::string uri;
    size_t depth;
  };

  void Restart(bool end);
  bool Run(const unsigned char* begin, const unsigned char* p, const unsigned char* end);
  const unsigned char* FastRun(const unsigned char* p, const unsigned char* end);
  const unsigned char* ContentRun(const unsigned char* p, const unsigned char* end);
  bool FastTag(const unsigned char*& p, const unsigned char* end);
  bool FastEndTag(const unsigned char*& p, const unsigned char* end);
  bool FastReference(const unsigned char*& p, const unsigned char* end);
  bool SkipAllowedCharacter(const unsigned char*& p, const unsigned char* end);
  bool Step(uint32_t c);
  bool StepReference(uint32_t c);
  bool StepDoctype(uint32_t c);
  bool Fail(std::string sentence);
  bool FailAt(int64_t offset, std::string sentence);
  bool NameCharacter(uint32_t c, std::string& into, bool first);
  bool ValueCharacter(uint32_t c);
  void AppendValue(uint32_t c);
  bool EndStartTag(bool empty);
  bool EndEndTag();
  bool CheckQualifiedName(std::string_view name, int64_t offset, const char* what);
  const std::string* UriOf(std::string_view prefix) const;
  bool OutsideElement() const;
  void PushName(const char* name, size_t length);
  void BorrowName(const char* name, size_t length);
  void KeepBorrowedNames();
  void PopName();
  const char* NameData(const OpenName& name) const {
    return name.borrowed != nullptr ? name.borrowed : openNames_.data() + name.kept;
  }
  std::string_view TopName() const;

  XmlCharset charset_;
  // Reading the header or the end, where the document's outermost element
  // is the one open.
  bool inHeader_ = true;
  bool readingEnd_ = false;
  std::optional<XmlDamage> headerDamage_;
  std::optional<XmlDamage> damage_;

  State state_;
  int64_t consumed_ = 0;       // bytes before the current one
  int64_t at_ = 0;             // offset of the character being stepped
  int64_t markupAt_ = 0;       // offset of the current tag's or construct's "<"
  int64_t declarationAt_ = 0;  // where an XML declaration may stand
  bool sawNonAsciiName_ = false;

  // A UTF-8 sequence that the last piece ended inside.
  unsigned char pending_[4] = {};
  int pendingLength_ = 0;
  int64_t pendingAt_ = 0;

  // The kept names end to end; those borrowed all stand above them.
  std::string openNames_;
  size_t namesSize_ = 0;
  std::vector<OpenName> open_;  // outermost first
  size_t headerDepth_ = 0;
  size_t headerNamesSize_ = 0;
  std::string elementName_;  // the request element's
  bool elementSeen_ = false;
  bool documentElementSeen_ = false;  // in the header
  bool doctypeSeen_ = false;

  // The start or end tag being read.
  std::string tagName_;
  int64_t tagNameAt_ = 0;
  std::string attributeNames_;
  std::string values_;
  std::vector<Attribute> attributes_;
  bool blankBefore_ = false;
  char quote_ = 0;
  bool recordValue_ = false;
  bool lastWasCarriageReturn_ = false;

  std::vector<Binding> bindings_;
  size_t headerBindings_ = 0;
  // What the header left open and declared, kept for after an end.
  struct {
    std::vector<OpenName> open;
    std::string names;
    std::vector<Binding> bindings;
  } headerScope_;

  // References, comments, CDATA sections, processing instructions.
  Reference reference_;
  int64_t referenceAt_ = 0;
  std::string entityName_;
  uint32_t characterValue_ = 0;
  int digits_ = 0;
  int run_ = 0;  // "-", "]" or "?" just read, or the bytes of a keyword matched
  std::string target_;
  // The document type declaration: its quote, bracket depth and whether a
  // comment or processing instruction of its internal subset is open.
  char doctypeQuote_ = 0;
  int doctypeBrackets_ = 0;
  int doctypeInner_ = 0;
};

// One element, whole: its damage, or the header's, or nothing.
std::optional<XmlDamage> CheckRequestElement(std::string_view header, std::string_view element,
                                             XmlCharset charset = XmlCharset::kUtf8);

}  // namespace zvimport
