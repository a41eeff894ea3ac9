#include "request_check.h"

#include <limits>
#include <sstream>

#include "platform/failures.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"

namespace zvimport {

namespace {

constexpr size_t kTrailerLength = sizeof("</ZVXMLMsgsRq></ZVXML>") - 1;

// ---------------------------------------------------------------------------
// Element walk. The chunker hands out whole chunks and keeps no record of the
// elements inside them, so the check walks the same landmarks again to name
// the elements: the text before an element up to its "<", the name up to
// white space or ">", then the first "</name>" found the way the chunker
// finds it (a broken partial match does not restart at the breaking byte).
// ---------------------------------------------------------------------------

bool IsNameEnd(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r' || byte == '>';
}

struct WalkedElement {
  enum class Kind { Element, EndOfBlock, Incomplete } kind = Kind::EndOfBlock;
  std::string name;
  int64_t start = 0;  // offset of the "<"
  int64_t next = 0;   // offset after the closing tag
};

WalkedElement WalkElement(const char* data, int64_t pos, int64_t end) {
  WalkedElement walked;
  while (pos < end && data[pos] != '<') ++pos;
  if (pos == end) return walked;
  walked.start = pos++;
  walked.kind = WalkedElement::Kind::Incomplete;
  if (pos == end) return walked;
  if (data[pos] == '/') {
    walked.kind = WalkedElement::Kind::EndOfBlock;
    return walked;
  }
  walked.name += data[pos++];
  while (pos < end && !IsNameEnd(static_cast<unsigned char>(data[pos]))) walked.name += data[pos++];
  if (pos == end) return walked;
  const std::string closingTag = "</" + walked.name + ">";
  size_t matched = 0;
  while (pos < end) {
    matched = data[pos++] == closingTag[matched] ? matched + 1 : 0;
    if (matched == closingTag.size()) {
      walked.kind = WalkedElement::Kind::Element;
      walked.next = pos;
      return walked;
    }
  }
  return walked;
}

void Tally(std::vector<ElementTally>& tallies, const std::string& name) {
  for (ElementTally& tally : tallies) {
    if (tally.name == name) {
      ++tally.count;
      return;
    }
  }
  tallies.push_back({name, 1});
}

std::string DescribeEncoding(const zb::RequestEncodingInfo& info) {
  if (info.markLength > 0) return "UTF-8 (byte order mark)";
  if (info.encoding == zb::RequestEncoding::Utf8) return "UTF-8 (declared in the XML declaration)";
  return "ANSI code page (no UTF-8 byte order mark or declaration)";
}

bool LooksLikeUtf16(const char* data, int64_t size) {
  if (size < 2) return false;
  const auto first = static_cast<unsigned char>(data[0]);
  const auto second = static_cast<unsigned char>(data[1]);
  return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF) ||
         (first == '<' && second == 0) || (first == 0 && second == '<');
}

std::string Plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Where(const TextPosition& at) {
  return "byte " + std::to_string(at.offset) + " (line " + std::to_string(at.line) + ", column " +
         std::to_string(at.column) + ")";
}

}  // namespace

TextPosition PositionOf(const char* data, int64_t offset, bool utf8) {
  TextPosition at;
  at.offset = offset;
  for (int64_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte == '\n') {
      ++at.line;
      at.column = 1;
    } else if (!utf8 || (byte & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

CheckReport CheckRequestDocument(const char* data, int64_t size) {
  CheckReport report;
  report.size = size;
  if (size > std::numeric_limits<int32_t>::max()) {
    report.encoding = "not examined";
    CheckFailure failure;
    failure.message = "The document is 2 GiB or larger; an import cannot read it.";
    report.failure = failure;
    return report;
  }
  const auto size32 = static_cast<int32_t>(size);
  const zb::RequestEncodingInfo encoding = zb::DetectRequestEncoding(data, size32);
  const bool utf8 = encoding.encoding == zb::RequestEncoding::Utf8;
  report.encoding = DescribeEncoding(encoding);
  report.byteOrderMarkLength = encoding.markLength;

  zb::XmlBufferChunkerInput input(data, size32);
  input.Skip(encoding.markLength);
  zb::XmlChunker chunker(input);
  bool headerRead = false;
  int64_t afterLastChunk = 0;
  try {
    chunker.ReadHeader();
    headerRead = true;
    report.header = chunker.header();
    afterLastChunk = input.Position();
    while (std::optional<zb::RequestChunk> chunk = chunker.GetNextChunk()) {
      ++report.chunkCount;
      if (static_cast<int64_t>(chunk->size()) > report.largestChunkBytes) {
        report.largestChunkBytes = static_cast<int64_t>(chunk->size());
      }
      const int64_t end = static_cast<int64_t>(chunk->size() - kTrailerLength);
      int64_t pos = static_cast<int64_t>(report.header.size());
      for (;;) {
        const WalkedElement element = WalkElement(chunk->data(), pos, end);
        if (element.kind != WalkedElement::Kind::Element) break;
        Tally(report.elements, element.name);
        ++report.elementCount;
        pos = element.next;
      }
      afterLastChunk = input.Position();
    }
  } catch (const zb::NarrowFailure& thrown) {
    CheckFailure failure;
    failure.message = thrown.text;
    failure.stoppedAt = PositionOf(data, input.Position(), utf8);
    if (headerRead) {
      // The count grows before every element read, so after a failure it is
      // the number of the element that could not be read.
      failure.elementIndex = chunker.GetCount();
      int64_t pos = afterLastChunk;
      for (;;) {
        const WalkedElement element = WalkElement(data, pos, size);
        if (element.kind == WalkedElement::Kind::Element) {
          pos = element.next;
          continue;
        }
        if (element.kind == WalkedElement::Kind::Incomplete) {
          failure.elementName = element.name;
          failure.elementStart = PositionOf(data, element.start, utf8);
        }
        break;
      }
    }
    report.failure = failure;
  }
  if (report.failure && !headerRead && LooksLikeUtf16(data, size)) {
    report.failure->message +=
        "\nThe document looks like UTF-16 text; an import reads bytes, so save it as UTF-8.";
  }
  return report;
}

std::string FormatCheckReport(const CheckReport& report, const std::string& name) {
  std::ostringstream out;
  out << name << ": " << Plural(report.size, "byte", "bytes") << ", " << report.encoding << "\n";
  if (!report.header.empty()) {
    out << "header (" << Plural(static_cast<int64_t>(report.header.size()), "byte", "bytes")
        << ", repeated in every chunk):\n  ";
    for (char c : report.header) {
      if (c == '\r') continue;
      out << c;
      if (c == '\n') out << "  ";
    }
    out << "\n";
  }
  const std::string chunks = Plural(report.chunkCount, "chunk", "chunks");
  if (!report.failure) {
    out << "request elements: " << report.elementCount << " in " << chunks;
    if (report.chunkCount > 0) out << " (largest " << report.largestChunkBytes << " bytes)";
    out << "\n";
    for (const ElementTally& tally : report.elements) {
      out << "  " << tally.name << ": " << tally.count << "\n";
    }
    out << "ok: an import submits " << chunks << " of at most 100 request elements\n";
    return out.str();
  }

  const CheckFailure& failure = *report.failure;
  out << "damaged: " << failure.message << "\n";
  out << "  stopped at " << Where(failure.stoppedAt);
  if (failure.elementIndex > 0) {
    out << " while reading request element " << failure.elementIndex;
  } else if (!report.header.empty() || report.size > 0) {
    out << " while reading the header";
  }
  out << "\n";
  if (failure.elementStart) {
    out << "  request element " << failure.elementIndex;
    if (!failure.elementName.empty()) out << " <" << failure.elementName << ">";
    out << " begins at " << Where(*failure.elementStart) << "\n";
  }
  if (failure.elementIndex > 0) {
    out << "  an import submits " << chunks << " holding "
        << Plural(report.elementCount, "request element", "request elements")
        << " before it stops; nothing after them is imported\n";
    for (const ElementTally& tally : report.elements) {
      out << "    " << tally.name << ": " << tally.count << "\n";
    }
  }
  return out.str();
}

}  // namespace zvimport
