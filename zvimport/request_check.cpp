#include "request_check.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "element_check_pool.h"
#include "element_count.h"
#include "platform/failures.h"
#include "request_screen.h"
#include "segmentation/request_document_scan.h"
#include "segmentation/request_encoding.h"
#include "segmentation/xml_chunker.h"
#include "segmentation/xml_chunker_input.h"
#include "segmentation/xml_lexing.h"
#include "segmentation/xml_utf16_chunker_input.h"
#include "shown_text.h"
#include "xml_piece_verifier.h"

namespace zvimport {

namespace {

std::string DescribeEncoding(const zb::RequestEncodingChoice& choice) {
  const std::string name = choice.name.empty() ? "ANSI code page" : std::string(choice.name);
  switch (choice.reason) {
    case zb::RequestEncodingReason::ByteOrderMark:
      return name + " (byte order mark)";
    case zb::RequestEncodingReason::Declared:
      return name + " (declared in the XML declaration)";
    case zb::RequestEncodingReason::Utf8Fallback:
      return name + " (declared UTF-8, but byte " + std::to_string(*choice.firstInvalidByte) +
             " is not UTF-8)";
    case zb::RequestEncodingReason::AnsiDefault:
      break;
  }
  if (choice.unknownLabel) return name + " (unknown encoding \"" + choice.label + "\" declared)";
  return name + " (no byte order mark or usable declaration)";
}

// As much of a document's start as the library's file reader holds in its
// first window, where an import looks for the byte order mark and the
// declaration.
constexpr int64_t kEncodingLookahead = int64_t{1} << 20;

// The bytes [begin, end) of |document|, read again.
std::string ReadRange(zb::XmlWindowedChunkerInput& document, int64_t begin, int64_t end) {
  std::string bytes;
  document.Rewind();
  document.Skip(begin);
  while (static_cast<int64_t>(bytes.size()) < end - begin) {
    const std::string_view span = document.ReadSpan();
    if (span.empty()) break;
    bytes.append(span.data(), static_cast<size_t>(std::min<int64_t>(
                                  static_cast<int64_t>(span.size()),
                                  end - begin - static_cast<int64_t>(bytes.size()))));
  }
  return bytes;
}

// Larger than the chunks of ordinary requests by far.
constexpr size_t kChunkVerifiedAlone = size_t{4} << 20;

// A stretch of the document in memory: |bytes| stand at |offset| in it.
struct Stretch {
  std::string_view bytes;
  int64_t offset = 0;

  std::string_view Part(int64_t begin, int64_t end) const {
    return bytes.substr(static_cast<size_t>(begin - offset), static_cast<size_t>(end - begin));
  }
};

// Whether a file that begins with a UTF-8 byte order mark reads the same in
// the encoding that its declaration names as |label|: a label for UTF-8
// itself, or any other encoding of which the file uses the ASCII bytes alone
// (every encoding the library cuts into requests reads those alike).
// |document| from |begin| on is the text after the mark.
bool ReadAlikeWithUtf8(const std::string& label, zb::XmlWindowedChunkerInput& document,
                       int64_t begin) {
  const zb::RequestEncodingChoice declared = zb::ChooseDeclaredEncoding(label);
  if (declared.form == zb::RequestEncodingForm::CodePage && !declared.unknownLabel &&
      declared.codePage == zb::kUtf8CodePage) {
    return true;
  }
  if (declared.form != zb::RequestEncodingForm::CodePage || declared.unknownLabel) return false;
  document.Rewind();
  document.Skip(begin);
  for (std::string_view span = document.ReadSpan(); !span.empty(); span = document.ReadSpan()) {
    for (const char byte : span) {
      if (static_cast<unsigned char>(byte) >= 0x80) return false;
    }
  }
  return true;
}

bool LooksLikeUtf16(std::string_view start) {
  if (start.size() < 2) return false;
  const auto first = static_cast<unsigned char>(start[0]);
  const auto second = static_cast<unsigned char>(start[1]);
  return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF) ||
         (first == '<' && second == 0) || (first == 0 && second == '<');
}

// One pass, the chunker's, with the pieces checked as their chunks are made.
// The first damage found ends it: the header's own bytes, then each request
// element in order (a chunker failure after elements that are damaged
// themselves names the first of those), then the header and the document's
// end read together as one document. The elements are checked in the chunk
// that the chunker made of them, whose body is the document's bytes from
// the end of the chunk before to behind its last element; the document is
// read again only where a failure needs it.
class DocumentCheck {
 public:
  // |encoding| is what the document's start chose, |mark| the byte order
  // mark it begins with. |utf16Encoding|, when given, names the UTF-16 file
  // whose UTF-8 is what |document| hands out; it is read as UTF-8 then, as
  // an import reads such a file.
  DocumentCheck(zb::XmlWindowedChunkerInput& document, PieceVerifier& verifier, CheckReport& report,
                const zb::RequestEncodingChoice& encoding, std::string_view mark,
                const std::string* utf16Encoding = nullptr)
      : document_(document),
        verifier_(verifier),
        report_(report),
        encoding_(encoding),
        mark_(mark),
        utf16Encoding_(utf16Encoding) {}

  // Walks the document. |learnFallback|: first read the whole of a file
  // that declares UTF-8, as an import does, to learn whether it is read in
  // the ANSI code page instead. Without it the walk takes the declaration
  // at its word: where it screens every byte as UTF-8 and finds no damage,
  // that first reading would have found nothing either. Returns whether
  // the walk must be made again with it.
  bool Run(bool learnFallback);

 private:
  // Records the damage at |offset|, in the element |element| when it has one.
  void Fail(int64_t offset, std::string message, DamageEffect effect,
            const zb::ElementSpan* element = nullptr, int32_t elementIndex = 0);
  // Records |finding| as the document's damage.
  void Fail(const ElementFinding& finding) {
    Fail(finding.offset, finding.message, finding.effect, &finding.element, finding.index);
  }
  // Screens and verifies one request element with the text before it, which
  // begins at |textStart|; |stretch| holds both. On any thread, with a
  // verifier of its own.
  std::optional<ElementFinding> FindInElement(PieceVerifier& verifier, const Stretch& stretch,
                                              int64_t textStart, const zb::ElementSpan& element,
                                              int32_t index) const;
  // The same for each of |elements| in turn, the first of them numbered
  // |firstIndex|, whose text from |textStart| on |stretch| holds: the first
  // damage.
  std::optional<ElementFinding> FindInElements(PieceVerifier& verifier, const Stretch& stretch,
                                               int64_t textStart,
                                               const std::vector<zb::ElementSpan>& elements,
                                               int32_t firstIndex) const;
  // The same for the elements of |chunk|, which it finds in the chunk's
  // text first; a sound chunk is counted into |count|.
  std::optional<ElementFinding> FindInChunk(PieceVerifier& verifier, ChunkOfElements& chunk,
                                            ElementCount& count) const;
  // Where the elements of the chunker's read that began at |textStart| and
  // failed lie, and the element that the failure left unfinished: the read
  // made again, keeping them this time.
  zb::ChunkSpans SpansOfFailedRead(int64_t textStart);
  // Verifiers for the workers that verify chunks beside the chunker; none
  // when the pieces must all come to the one given, in order.
  std::vector<std::unique_ptr<PieceVerifier>> Forks() const;
  // Verifies |header|, the document's bytes up to the end of the request
  // block's start tag, read in |codePage|; false when it is damaged.
  bool CheckHeader(std::string_view header, uint32_t codePage);
  // Screens and verifies the end of the document, from |endStart| on.
  void CheckEnd(int64_t endStart);

  // The verification's sentence as UTF-8.
  std::string MessageOf(const PieceDamage& damage) const {
    return damage.inCodePage ? DocumentTextAsUtf8(damage.message, report_.codePage)
                             : damage.message;
  }

  bool Again() const { return mayFallBack_ && report_.failure.has_value(); }

  zb::XmlWindowedChunkerInput& document_;
  PieceVerifier& verifier_;
  CheckReport& report_;
  const zb::RequestEncodingChoice encoding_;
  const std::string_view mark_;
  const std::string* utf16Encoding_;
  bool utf8_ = false;
  bool mayFallBack_ = false;
};

void DocumentCheck::Fail(int64_t offset, std::string message, DamageEffect effect,
                         const zb::ElementSpan* element, int32_t elementIndex) {
  CheckFailure failure;
  failure.message = std::move(message);
  failure.at = PositionIn(document_, offset, utf8_);
  failure.effect = effect;
  failure.elementIndex = elementIndex;
  if (element) {
    failure.elementName = element->name;
    failure.elementStart = PositionIn(document_, element->start, utf8_);
  }
  report_.failure = failure;
}

std::optional<ElementFinding> DocumentCheck::FindInElement(PieceVerifier& verifier,
                                                           const Stretch& stretch,
                                                           int64_t textStart,
                                                           const zb::ElementSpan& element,
                                                           int32_t index) const {
  const auto screened = [&](int64_t begin, int64_t end) -> std::optional<ElementFinding> {
    const std::string_view bytes = stretch.Part(begin, end);
    const std::optional<Flaw> flaw =
        Screen(bytes.data(), 0, static_cast<int64_t>(bytes.size()), utf8_);
    if (!flaw) return std::nullopt;
    return ElementFinding{begin + flaw->offset, flaw->message, flaw->effect, element, index};
  };
  const bool screenAfter = verifier.RefusesScreenedBytes();
  if (auto flaw = screened(textStart, screenAfter ? element.start : element.end)) return flaw;
  const std::optional<PieceDamage> damage =
      verifier.Verify(stretch.Part(element.start, element.end));
  if (!damage) return std::nullopt;
  if (screenAfter) {
    if (auto flaw = screened(element.start, element.end)) return flaw;
  }
  return ElementFinding{element.start + damage->offset,
                        "The request element is not well-formed XML. " + MessageOf(*damage),
                        DamageEffect::kProductRefuses, element, index};
}

std::optional<ElementFinding> DocumentCheck::FindInElements(
    PieceVerifier& verifier, const Stretch& stretch, int64_t textStart,
    const std::vector<zb::ElementSpan>& elements, int32_t firstIndex) const {
  int32_t index = firstIndex;
  for (const zb::ElementSpan& element : elements) {
    if (auto finding = FindInElement(verifier, stretch, textStart, element, index++)) {
      return finding;
    }
    textStart = element.end;
  }
  return std::nullopt;
}

std::optional<ElementFinding> DocumentCheck::FindInChunk(PieceVerifier& verifier,
                                                         ChunkOfElements& chunk,
                                                         ElementCount& count) const {
  // The chunker's thread only cuts; the elements are found again here, in
  // the chunk's text after its header, where a chunker finds them as the
  // first one did in the document.
  const std::string_view text = std::string_view(chunk.chunk).substr(chunk.bodyInChunk);
  zb::XmlBufferChunkerInput input(text.data(), static_cast<int32_t>(text.size()));
  zb::XmlChunker chunker(input);
  int64_t elementsEnd = 0;
  chunker.ScanNextChunk(elementsEnd, nullptr, &chunk.spans);
  for (zb::ElementSpan& element : chunk.spans.elements) {
    element.start += chunk.textStart;
    element.end += chunk.textStart;
  }
  const Stretch body{text, chunk.textStart};
  std::optional<ElementFinding> finding =
      FindInElements(verifier, body, chunk.textStart, chunk.spans.elements, chunk.firstIndex);
  if (!finding) count.AddChunk(chunk.spans.elements, chunk.chunk.size());
  return finding;
}

zb::ChunkSpans DocumentCheck::SpansOfFailedRead(int64_t textStart) {
  zb::ChunkSpans spans;
  document_.Rewind();
  document_.Skip(textStart);
  zb::XmlChunker again(document_);
  int64_t elementsEnd = 0;
  try {
    again.ScanNextChunk(elementsEnd, nullptr, &spans);
  } catch (const zb::NarrowFailure&) {
  }
  return spans;
}

std::vector<std::unique_ptr<PieceVerifier>> DocumentCheck::Forks() const {
  std::vector<std::unique_ptr<PieceVerifier>> forks;
  for (size_t i = 0; i < ElementCheckPool::WorkersForThisComputer(); ++i) {
    std::unique_ptr<PieceVerifier> fork = verifier_.Fork();
    if (!fork) return {};
    forks.push_back(std::move(fork));
  }
  return forks;
}

bool DocumentCheck::CheckHeader(std::string_view header, uint32_t codePage) {
  const std::optional<PieceDamage> damage = verifier_.Start({header, utf8_, codePage});
  if (!damage) return true;
  // Every chunk repeats the header, so the product refuses the first.
  Fail(damage->offset, "The header is not well-formed XML. " + MessageOf(*damage),
       DamageEffect::kProductRefuses);
  return false;
}

void DocumentCheck::CheckEnd(int64_t endStart) {
  const std::string end = ReadRange(document_, endStart, document_.Size());
  const auto screened = [&] {
    const std::optional<Flaw> flaw = Screen(end.data(), 0, static_cast<int64_t>(end.size()), utf8_);
    if (flaw) Fail(endStart + flaw->offset, flaw->message, DamageEffect::kImportCompletes);
    return !flaw;
  };
  const bool screenAfter = verifier_.RefusesScreenedBytes();
  if (!screenAfter && !screened()) return;
  const std::optional<PieceDamage> damage = verifier_.VerifyEnd(end);
  if (!damage || (screenAfter && !screened())) return;
  Fail(endStart + damage->offset,
       "The end of the document is not well-formed XML. " + MessageOf(*damage) +
           " An import reads nothing after the request block's end tag.",
       DamageEffect::kImportCompletes);
}

bool DocumentCheck::Run(bool learnFallback) {
  zb::RequestEncodingChoice encoding = encoding_;
  const bool readAsUtf8 = !utf16Encoding_ && encoding.form == zb::RequestEncodingForm::CodePage &&
                          encoding.codePage == zb::kUtf8CodePage;
  if (readAsUtf8 && encoding.markLength == 0 && !learnFallback) {
    mayFallBack_ = true;
  } else if (readAsUtf8) {
    // An import reads a file that only declares UTF-8 but is not in the ANSI
    // code page; its first pass learns that, and so does this one. Damage is
    // the walk's to name, below.
    document_.Rewind();
    document_.Skip(encoding.markLength);
    try {
      zb::ScanRequestDocument(document_, &encoding);
    } catch (const zb::NarrowFailure&) {
    }
  }
  utf8_ =
      encoding.form == zb::RequestEncodingForm::CodePage && encoding.codePage == zb::kUtf8CodePage;
  report_.encoding = utf16Encoding_ ? *utf16Encoding_ : DescribeEncoding(encoding);
  report_.utf8 = utf8_;
  report_.codePage = utf8_ ? zb::kUtf8CodePage : zb::ChunkCodePage(encoding);
  report_.byteOrderMarkLength = encoding.markLength;
  report_.wellFormednessChecked = verifier_.ReadsXml();

  document_.Rewind();
  document_.Skip(encoding.markLength);
  zb::XmlChunker chunker(document_);
  try {
    chunker.ReadHeader();
  } catch (const zb::NarrowFailure& thrown) {
    Fail(thrown.byteOffset.value_or(document_.GetPosition()),
         DocumentTextAsUtf8(thrown.text, report_.codePage), DamageEffect::kImportStops);
    return Again();
  }
  report_.header = chunker.header();
  const int64_t headerEnd = document_.GetPosition();
  // The header as the verification sees it: from the start of the data.
  const std::string header = std::string(mark_) + chunker.header();
  if (const std::optional<Flaw> flaw =
          Screen(header.data(), encoding.markLength, headerEnd, utf8_)) {
    Fail(flaw->offset, flaw->message, flaw->effect);
    return Again();
  }
  if (encoding.markLength > 0 && !utf16Encoding_) {
    const std::optional<Declaration> declaration =
        FindDeclaration(header.data(), encoding.markLength, headerEnd);
    if (declaration && !declaration->encoding.empty()) {
      const bool alike = ReadAlikeWithUtf8(declaration->encoding, document_, encoding.markLength);
      // The chunker reads on from behind the header.
      document_.Rewind();
      document_.Skip(headerEnd);
      if (!alike) {
        Fail(declaration->encodingOffset,
             "The document begins with a UTF-8 byte order mark, but its XML declaration says "
             "encoding=\"" +
                 declaration->encoding + "\"; an import reads it as UTF-8.",
             DamageEffect::kProductRefuses);
        return Again();
      }
    }
  }
  if (!CheckHeader(header, zb::ChunkCodePage(encoding))) return Again();

  // Where the text before the next element begins, and the number of that
  // element.
  int64_t textStart = headerEnd;
  int32_t firstIndex = 1;
  const size_t bodyInChunk = chunker.header().size();
  // With workers, the chunks are verified beside the chunker; each counts
  // as submitted once it and every chunk before it are found sound.
  std::optional<ElementCheckPool> pool;
  if (std::vector<std::unique_ptr<PieceVerifier>> forks = Forks(); !forks.empty()) {
    pool.emplace(
        std::move(forks),
        [this](PieceVerifier& verifier, ChunkOfElements& cut, ElementCount& count) {
          return FindInChunk(verifier, cut, count);
        },
        &verifier_);
  }
  // What the workers found comes before anything found after their chunks.
  const auto poolFound = [&] {
    if (!pool) return false;
    const ElementCheckPool::Verdict verdict = pool->Finish();
    verdict.counted.AddTo(report_);
    if (verdict.first) Fail(*verdict.first);
    return verdict.first.has_value();
  };
  // Every byte that a read of the chunker takes goes to the chunk it cuts.
  struct ChunkText : zb::ScannedBytes {
    std::string* chunk = nullptr;
    void Read(std::string_view bytes, int64_t) override { chunk->append(bytes); }
  } chunkText;
  // A chunk verified on this thread, whose storage the next read takes
  // before any other: a large one is never held beside another.
  std::optional<ChunkOfElements> reused;
  size_t lastChunkBytes = 0;
  try {
    while (true) {
      // The storage of a verified chunk takes the next read.
      ChunkOfElements cut = reused ? std::move(*reused) : pool ? pool->Spare() : ChunkOfElements();
      reused.reset();
      cut.chunk.reserve(lastChunkBytes + lastChunkBytes / 8);
      cut.chunk.assign(chunker.header());
      chunkText.chunk = &cut.chunk;
      int64_t elementsEnd = 0;
      if (!chunker.ScanNextChunk(elementsEnd, &chunkText)) break;
      // The chunk as a read of it would make it: the text before the
      // block's end is not part of it.
      cut.chunk.resize(bodyInChunk + static_cast<size_t>(elementsEnd - textStart));
      cut.chunk.append(zb::kChunkTrailer);
      cut.bodyInChunk = bodyInChunk;
      cut.textStart = textStart;
      cut.firstIndex = firstIndex;
      textStart = elementsEnd;
      // The count grows once for every element read.
      firstIndex = chunker.GetCount() + 1;
      lastChunkBytes = cut.chunk.size();
      // A large chunk is verified here, once the workers are done with the
      // chunks before it: handed to them, it would be held beside the next
      // one cut, and a few of them can fill a 32-bit process.
      if (!pool || lastChunkBytes > kChunkVerifiedAlone) {
        if (poolFound()) return Again();
        ElementCount count;
        if (const std::optional<ElementFinding> finding = FindInChunk(verifier_, cut, count)) {
          Fail(*finding);
          return Again();
        }
        count.AddTo(report_);
        reused = std::move(cut);
        continue;
      }
      if (!pool->Add(std::move(cut))) break;
    }
  } catch (const zb::NarrowFailure& thrown) {
    if (poolFound()) return Again();
    const int64_t failedAt = thrown.byteOffset.value_or(document_.GetPosition());
    // The count grows before every element read, so after a failure it is
    // the number of the element that could not be read.
    const int32_t failedIndex = chunker.GetCount();
    // The elements that the failed read had read before it come first.
    const zb::ChunkSpans spans = SpansOfFailedRead(textStart);
    if (!spans.elements.empty()) {
      const std::string text = ReadRange(document_, textStart, spans.elements.back().end);
      if (const std::optional<ElementFinding> finding = FindInElements(
              verifier_, Stretch{text, textStart}, textStart, spans.elements, firstIndex)) {
        Fail(*finding);
        return Again();
      }
    }
    Fail(failedAt, DocumentTextAsUtf8(thrown.text, report_.codePage), DamageEffect::kImportStops,
         spans.unfinished ? &*spans.unfinished : nullptr, failedIndex);
    return Again();
  }
  if (poolFound()) return Again();
  // A read that finds nothing left has met the block's end tag; every other
  // way for the block to stop is a failure.
  if (const std::optional<int64_t> blockEnd = chunker.blockEnd()) CheckEnd(*blockEnd);
  return Again();
}

// A document larger than the chunker can address, refused unread.
CheckReport TooLargeReport(int64_t size) {
  CheckReport report;
  report.size = size;
  report.encoding = "not examined";
  CheckFailure failure;
  failure.message = "The document is 2 GiB or larger; an import cannot read it.";
  report.failure = failure;
  return report;
}

}  // namespace

CheckReport CheckRequestDocument(zb::XmlWindowedChunkerInput& document, PieceVerifier& verifier) {
  if (document.Size() > std::numeric_limits<int32_t>::max()) return TooLargeReport(document.Size());
  CheckReport report;
  report.size = document.Size();
  const std::string start = ReadRange(document, 0, std::min(document.Size(), kEncodingLookahead));
  const zb::RequestEncodingChoice choice =
      zb::ChooseRequestEncoding(start.data(), static_cast<int32_t>(start.size()));
  if (choice.form == zb::RequestEncodingForm::Utf16LittleEndian ||
      choice.form == zb::RequestEncodingForm::Utf16BigEndian) {
    // An import reads such a file as the UTF-8 of its text; so does the check.
    document.Rewind();
    document.Skip(choice.markLength);
    std::optional<zb::XmlUtf16ChunkerInput> text;
    try {
      text.emplace(document, choice.form == zb::RequestEncodingForm::Utf16BigEndian);
    } catch (const zb::NarrowFailure& thrown) {
      report.encoding = std::string(choice.name) + " (byte order mark)";
      CheckFailure failure;
      failure.message = thrown.text;
      failure.at = PositionIn(document, thrown.byteOffset.value_or(0), false);
      report.failure = failure;
      return report;
    }
    const std::string encoding =
        std::string(choice.name) + " (byte order mark); byte offsets below count in its UTF-8 form";
    zb::RequestEncodingChoice asUtf8;
    asUtf8.codePage = zb::kUtf8CodePage;
    DocumentCheck(*text, verifier, report, asUtf8, std::string_view(), &encoding).Run(true);
    return report;
  }
  const std::string_view mark =
      std::string_view(start).substr(0, static_cast<size_t>(choice.markLength));
  const CheckReport before = report;
  if (DocumentCheck(document, verifier, report, choice, mark).Run(false)) {
    report = before;
    DocumentCheck(document, verifier, report, choice, mark).Run(true);
  }
  if (report.failure && report.header.empty() && LooksLikeUtf16(start)) {
    report.failure->message +=
        "\nThe document looks like UTF-16 text without a byte order mark; an import reads it "
        "as bytes, so save it with a byte order mark or as UTF-8.";
  }
  return report;
}

CheckReport CheckRequestDocument(zb::XmlWindowedChunkerInput& document) {
  XmlPieceVerifier verifier;
  return CheckRequestDocument(document, verifier);
}

CheckReport CheckRequestDocument(const char* data, int64_t size, PieceVerifier& verifier) {
  if (size > std::numeric_limits<int32_t>::max()) return TooLargeReport(size);
  zb::XmlBufferChunkerInput document(data, static_cast<int32_t>(size));
  return CheckRequestDocument(document, verifier);
}

CheckReport CheckRequestDocument(const char* data, int64_t size) {
  XmlPieceVerifier verifier;
  return CheckRequestDocument(data, size, verifier);
}

}  // namespace zvimport
