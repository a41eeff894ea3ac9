// zvimport's check of single request elements against expat, a conformant
// XML reader with namespace processing: each input is one request element,
// put inside one of a few headers and closed by the chunk's trailer as the
// product receives it. The two verdicts must agree; so must the check's
// verdict and damage fed whole and fed in pieces. The same bytes are also
// read as the document's end, after the header alone, by both.
//
// The check skips the screen for the bytes XML forbids where the element
// check accepts an element, so whatever it accepts the screen must accept
// too. Each piece is fed from a buffer of its own, gone before the next
// piece comes, so that the check keeps nothing that points into it.
//
// The first input byte chooses the header (its two low bits) and the length
// of the pieces (the rest); the element follows.

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "request_screen.h"
#include "xml_wellformedness.h"

namespace {

const char* const kHeaders[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZVXML>\n<ZVXMLMsgsRq onError = "
    "\"stopOnError\">",
    "<?xml version=\"1.0\"?>\n<ZVXML xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<ZVXMLMsgsRq xmlns=\"urn:zv\" xmlns:zv=\"urn:zv\" onError=\"stopOnError\">",
    "<?xml version=\"1.0\"?>\n<!DOCTYPE ZVXML [\n<!ELEMENT ZVXML ANY>\n<!-- ]> -->\n]>\n"
    "<ZVXML><ZVXMLMsgsRq>",
    "<ZVXML xmlns:p=\"urn:a\" xmlns:q=\"urn:&#97;\"><ZVXMLMsgsRq xmlns:p=\"urn:b\">",
};
constexpr int kHeaderDepth = 2;
constexpr std::string_view kTrailer = "</ZVXMLMsgsRq></ZVXML>";

// What expat makes of the element, and whether the element is one element,
// with only blanks, comments and processing instructions around it, that
// closes nothing of the header's.
struct ExpatReading {
  XML_Parser parser;
  const char* document;
  long elementBegin;
  long elementEnd;
  int depth = 0;
  int elements = 0;
  bool single = true;
};

void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char**) {
  auto* reading = static_cast<ExpatReading*>(data);
  if (reading->depth++ == kHeaderDepth) ++reading->elements;
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto* reading = static_cast<ExpatReading*>(data);
  if (--reading->depth < kHeaderDepth &&
      XML_GetCurrentByteIndex(reading->parser) < reading->elementEnd) {
    reading->single = false;
  }
}

// Text beside the element: the raw bytes, so that a reference to a blank
// counts as text, as the check counts it.
void XMLCALL OnText(void* data, const XML_Char*, int) {
  auto* reading = static_cast<ExpatReading*>(data);
  if (reading->depth != kHeaderDepth) return;
  const long at = XML_GetCurrentByteIndex(reading->parser);
  if (at < reading->elementBegin || at >= reading->elementEnd) return;
  const long count = XML_GetCurrentByteCount(reading->parser);
  for (long i = at; i < at + count; ++i) {
    const char c = reading->document[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') reading->single = false;
  }
}

void XMLCALL OnCData(void* data) {
  auto* reading = static_cast<ExpatReading*>(data);
  if (reading->depth == kHeaderDepth) reading->single = false;
}

bool ExpatAcceptsDocument(const std::string& document) {
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
  const bool wellFormed =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return wellFormed;
}

bool ExpatAccepts(const std::string& header, std::string_view element) {
  const std::string document = header + std::string(element) + std::string(kTrailer);
  ExpatReading reading;
  // Expat refuses a namespace name that holds its separator, so the
  // separator is a character that no XML text can hold.
  reading.parser = XML_ParserCreateNS("UTF-8", '\x01');
  reading.document = document.data();
  reading.elementBegin = static_cast<long>(header.size());
  reading.elementEnd = static_cast<long>(header.size() + element.size());
  XML_SetUserData(reading.parser, &reading);
  XML_SetElementHandler(reading.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(reading.parser, OnText);
  XML_SetStartCdataSectionHandler(reading.parser, OnCData);
  const bool wellFormed = XML_Parse(reading.parser, document.data(),
                                    static_cast<int>(document.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(reading.parser);
  return wellFormed && reading.single && reading.elements == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 16) return 0;
  const std::string header = kHeaders[data[0] & 3];
  const size_t pieceLength = (data[0] >> 2) + 1u;
  const std::string_view element(reinterpret_cast<const char*>(data + 1), size - 1);

  zvimport::XmlElementChecker checker(header);
  ZB_FUZZ_REQUIRE(!checker.headerDamage());
  checker.Feed(element);
  const std::optional<zvimport::XmlDamage> damage = checker.Finish();
  const bool sawNonAsciiName = checker.sawNonAsciiName();

  checker.Begin();
  for (size_t at = 0; at < element.size(); at += pieceLength) {
    const std::string_view piece = element.substr(at, pieceLength);
    const std::unique_ptr<char[]> window(new char[piece.size()]);
    std::copy(piece.begin(), piece.end(), window.get());
    if (!checker.Feed(std::string_view(window.get(), piece.size()))) break;
  }
  const std::optional<zvimport::XmlDamage> streamed = checker.Finish();
  ZB_FUZZ_REQUIRE(streamed.has_value() == damage.has_value());
  if (damage) {
    ZB_FUZZ_REQUIRE(streamed->offset == damage->offset);
    ZB_FUZZ_REQUIRE(streamed->sentence == damage->sentence);
    ZB_FUZZ_REQUIRE(damage->offset >= 0 && damage->offset <= static_cast<int64_t>(element.size()));
  }

  if (!damage) {
    ZB_FUZZ_REQUIRE(
        !zvimport::Screen(element.data(), 0, static_cast<int64_t>(element.size()), true));
  }

  // Expat knows the names of XML's editions 1 to 4, which the fifth edition
  // widened: a name that only the fifth edition allows is refused there.
  const bool expatAccepts = ExpatAccepts(header, element);
  if (damage || expatAccepts || !sawNonAsciiName) ZB_FUZZ_REQUIRE(expatAccepts == !damage);

  // The same bytes as the document's end, which expat reads after the
  // header alone.
  checker.BeginEnd();
  checker.Feed(element);
  const std::optional<zvimport::XmlDamage> endDamage = checker.Finish();
  if (!endDamage) {
    ZB_FUZZ_REQUIRE(
        !zvimport::Screen(element.data(), 0, static_cast<int64_t>(element.size()), true));
  }
  const bool expatAcceptsEnd = ExpatAcceptsDocument(header + std::string(element));
  if (endDamage || expatAcceptsEnd || !checker.sawNonAsciiName()) {
    ZB_FUZZ_REQUIRE(expatAcceptsEnd == !endDamage);
  }
  return 0;
}
