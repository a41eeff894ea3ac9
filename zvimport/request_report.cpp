#include <algorithm>
#include <sstream>
#include <string_view>

#include "platform/failures.h"
#include "request_check.h"
#include "segmentation/xml_chunker_input.h"
#include "shown_text.h"

namespace zvimport {

namespace {

constexpr uint32_t kUtf8 = 65001;

std::string Plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Where(const TextPosition& at) {
  return "byte " + std::to_string(at.offset) + " (line " + std::to_string(at.line) + ", column " +
         std::to_string(at.column) + ")";
}

}  // namespace

namespace {

// Moves |at| over |bytes|, which follow it in the document.
void CountPlace(TextPosition& at, std::string_view bytes, bool utf8) {
  for (const char each : bytes) {
    const auto byte = static_cast<unsigned char>(each);
    if (byte == '\n') {
      ++at.line;
      at.column = 1;
    } else if (!utf8 || (byte & 0xC0) != 0x80) {
      ++at.column;
    }
  }
}

}  // namespace

TextPosition PositionOf(const char* data, int64_t offset, bool utf8) {
  TextPosition at;
  CountPlace(at, std::string_view(data, static_cast<size_t>(offset)), utf8);
  at.offset = offset;
  return at;
}

TextPosition PositionIn(zb::XmlWindowedChunkerInput& document, int64_t offset, bool utf8) {
  TextPosition at;
  document.Rewind();
  try {
    for (int64_t counted = 0; counted < offset;) {
      const std::string_view span = document.ReadSpan();
      if (span.empty()) break;
      const auto take = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(span.size()), offset - counted));
      CountPlace(at, span.substr(0, take), utf8);
      counted += static_cast<int64_t>(take);
    }
  } catch (const zb::NarrowFailure&) {
    // The place is still known by its offset.
  }
  at.offset = offset;
  return at;
}

std::string DescribeFailure(const CheckFailure& failure, uint32_t codePage) {
  std::string text = Where(failure.at);
  if (failure.elementIndex > 0) {
    text += ", in request element " + std::to_string(failure.elementIndex);
    if (!failure.elementName.empty()) text += " <" + ShownText(failure.elementName, codePage) + ">";
  }
  return text + ": " + ShownText(failure.message, kUtf8);
}

std::string FormatCheckReport(const CheckReport& report, const std::string& name) {
  std::ostringstream out;
  out << name << ": " << Plural(report.size, "byte", "bytes") << ", " << report.encoding << "\n";
  if (!report.header.empty()) {
    out << "header (" << Plural(static_cast<int64_t>(report.header.size()), "byte", "bytes")
        << ", repeated in every chunk):\n  ";
    std::string line;
    for (char c : report.header) {
      if (c == '\r') continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      out << ShownText(line, report.codePage) << "\n  ";
      line.clear();
    }
    out << ShownText(line, report.codePage);
    out << "\n";
  }
  const std::string chunks = Plural(report.chunkCount, "chunk", "chunks");
  const std::string elements = Plural(report.elementCount, "request element", "request elements");
  if (!report.failure) {
    out << "request elements: " << report.elementCount << " in " << chunks;
    if (report.chunkCount > 0) out << " (largest " << report.largestChunkBytes << " bytes)";
    out << "\n";
    for (const ElementTally& tally : report.elements) {
      out << "  " << ShownText(tally.name, report.codePage) << ": " << tally.count << "\n";
    }
    out << "ok: an import submits " << chunks << " of at most 100 request elements\n";
    if (!report.wellFormednessChecked) {
      out << "(the request elements were not read as XML)\n";
    }
    return out.str();
  }

  const CheckFailure& failure = *report.failure;
  out << "damaged: " << ShownText(failure.message, kUtf8) << "\n";
  out << "  found at " << Where(failure.at);
  if (failure.elementIndex > 0) {
    out << " in request element " << failure.elementIndex;
  } else if (report.header.empty()) {
    out << " while reading the header";
  }
  out << "\n";
  if (failure.elementStart) {
    out << "  request element " << failure.elementIndex;
    if (!failure.elementName.empty()) {
      out << " <" << ShownText(failure.elementName, report.codePage) << ">";
    }
    out << " begins at " << Where(*failure.elementStart) << "\n";
  }
  out << "  zvimport import refuses the document before anything is imported\n";
  switch (failure.effect) {
    case DamageEffect::kImportStops:
      out << "  an import with --no-check submits nothing: the library reads the whole "
             "document first and stops here\n";
      break;
    case DamageEffect::kProductRefuses:
      out << "  an import with --no-check submits " << chunks << " holding " << elements
          << " before Zentavo refuses the chunk that holds the damage\n";
      break;
    case DamageEffect::kImportCompletes:
      out << "  an import with --no-check submits " << chunks << " holding " << elements
          << " and reports success\n";
      break;
  }
  for (const ElementTally& tally : report.elements) {
    out << "    " << ShownText(tally.name, report.codePage) << ": " << tally.count << "\n";
  }
  return out.str();
}

}  // namespace zvimport
