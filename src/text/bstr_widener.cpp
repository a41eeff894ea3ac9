#include "text/bstr_widener.h"

#include <algorithm>
#include <string>

#include "platform/failures.h"
#include "text/narrow_widening.h"
#include "text/owned_bstr.h"

namespace zb {

namespace {

// Header, elements and trailer; longer lists are joined first.
constexpr size_t kMostPieces = 4;

constexpr char kOutOfMemory[] = "Internal error: Out of memory.";

// Fills |table| from the system's conversion when |codePage| has one byte a
// character and every byte converts to one unit, alone as in a run; false
// leaves the code page to the system.
bool FillTable(UINT codePage, uint16_t (&table)[256]) {
  CPINFO info;
  if (!GetCPInfo(codePage, &info) || info.MaxCharSize != 1) return false;
  char bytes[255];
  for (int byte = 1; byte <= 255; ++byte) bytes[byte - 1] = static_cast<char>(byte);
  wchar_t inRun[255];
  if (MultiByteToWideChar(codePage, 0, bytes, 255, inRun, 255) != 255) return false;
  table[0] = 0;
  for (int byte = 1; byte <= 255; ++byte) {
    wchar_t alone = L'\0';
    if (MultiByteToWideChar(codePage, 0, &bytes[byte - 1], 1, &alone, 1) != 1) return false;
    if (alone != inRun[byte - 1]) return false;
    table[byte] = static_cast<uint16_t>(alone);
  }
  return true;
}

bool MapsAsciiToItself(const uint16_t (&table)[256]) {
  for (int byte = 1; byte < 0x80; ++byte) {
    if (table[byte] != byte) return false;
  }
  return true;
}

// Makes |target| a BSTR of |units| units, its storage reused where it has
// one: a request goes in as an in-parameter and stays the caller's, so one
// string can carry every chunk of an import. Its old text is not kept.
wchar_t* ResizeUnits(OwnedBstr& target, size_t units) {
  const auto length = static_cast<UINT>(units);
  if (!target.get()) {
    target.reset(SysAllocStringLen(nullptr, length));
    if (!target.get()) throw NarrowFailure{kOutOfMemory};
    return target.get();
  }
  if (SysStringLen(target.get()) == length) return target.get();
  BSTR resized = target.release();
  const INT grown = SysReAllocStringLen(&resized, nullptr, length);
  // A failed reallocation leaves the old string as it was, still held.
  target.reset(resized);
  if (!grown) throw NarrowFailure{kOutOfMemory};
  return target.get();
}

std::string Joined(const std::string_view* texts, size_t count) {
  std::string joined;
  for (size_t i = 0; i < count; ++i) joined.append(texts[i].data(), texts[i].size());
  return joined;
}

bool EndsInsideCharacter(std::string_view text) {
  return !text.empty() && static_cast<unsigned char>(text.back()) >= 0x80;
}

// Widens |text|, UTF-8 without a NUL, into out[0, end - out), and returns
// the end of what it wrote. Throws NarrowFailure for invalid text and for
// text that needs more room.
wchar_t* WidenUtf8Piece(std::string_view text, wchar_t* out, wchar_t* const end) {
  const char* const bytes = text.data();
  const size_t size = text.size();
  size_t at = 0;
  while (at < size) {
    const Utf8Widening widened =
        WidenUtf8(bytes + at, size - at, out, static_cast<size_t>(end - out));
    at += widened.bytes;
    out += widened.units;
    if (at == size) break;
    // The rest goes to the system's conversion up to the next ASCII byte:
    // such a run is whole characters, or invalid, since no byte below 0x80
    // is part of a longer character.
    size_t runEnd = at;
    while (runEnd < size && static_cast<unsigned char>(bytes[runEnd]) >= 0x80) ++runEnd;
    // No room left would make the call below only measure.
    if (out == end || runEnd == at) throw NarrowFailure{kUnableToConvertInput};
    const int made =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes + at,
                            static_cast<int>(runEnd - at), out, static_cast<int>(end - out));
    if (made <= 0) throw NarrowFailure{kUnableToConvertInput};
    out += made;
    at = runEnd;
  }
  return out;
}

}  // namespace

BstrWidener::BstrWidener(UINT codePage) : codePage_(codePage) {
  if (codePage == CP_UTF8) {
    method_ = Method::Utf8;
  } else if (FillTable(codePage, table_)) {
    method_ = Method::Table;
    asciiUnchanged_ = MapsAsciiToItself(table_);
  }
}

BSTR BstrWidener::Widen(std::initializer_list<std::string_view> pieces) const {
  OwnedBstr result;
  WidenInto(result, pieces);
  return result.release();
}

void BstrWidener::WidenInto(OwnedBstr& target,
                            std::initializer_list<std::string_view> pieces) const {
  std::string_view texts[kMostPieces];
  size_t count = 0;
  std::string joined;
  if (pieces.size() <= kMostPieces) {
    for (const std::string_view piece : pieces) texts[count++] = piece;
  } else {
    for (const std::string_view piece : pieces) {
      joined.append(piece.data(), CTextLength(piece.data(), piece.size()));
    }
    texts[count++] = joined;
  }
  switch (method_) {
    case Method::Table:
      return WidenThroughTable(texts, count, target);
    case Method::Utf8:
      return WidenUtf8(texts, count, target);
    case Method::System:
      break;
  }
  WidenThroughSystem(texts, count, target);
}

void BstrWidener::WidenThroughTable(const std::string_view* pieces, size_t count,
                                    OwnedBstr& target) const {
  // Sized for the pieces whole, without a search for NULs first: a NUL cuts
  // its piece short, and is rare enough to be worth a second pass instead.
  size_t units = 0;
  for (size_t i = 0; i < count; ++i) units += pieces[i].size();
  wchar_t* out = ResizeUnits(target, units);
  bool cutShort = false;
  for (size_t i = 0; i < count; ++i) {
    const size_t widened = WidenThroughTable(pieces[i], out);
    out += widened;
    cutShort = cutShort || widened != pieces[i].size();
  }
  if (!cutShort) return;

  std::string_view texts[kMostPieces];
  for (size_t i = 0; i < count; ++i) {
    texts[i] = pieces[i].substr(0, CTextLength(pieces[i].data(), pieces[i].size()));
  }
  WidenThroughTable(texts, count, target);
}

size_t BstrWidener::WidenThroughTable(std::string_view piece, wchar_t* out) const {
  if (asciiUnchanged_) return WidenThroughAsciiTable(piece.data(), piece.size(), table_, out);
  size_t i = 0;
  for (; i < piece.size() && piece[i] != '\0'; ++i) {
    out[i] = table_[static_cast<unsigned char>(piece[i])];
  }
  return i;
}

void BstrWidener::WidenUtf8(const std::string_view* pieces, size_t count, OwnedBstr& target) const {
  std::string_view texts[kMostPieces];
  size_t units = 0;
  size_t lastNonEmpty = 0;
  for (size_t i = 0; i < count; ++i) {
    const Utf8Measure measure = MeasureUtf8(pieces[i].data(), pieces[i].size());
    texts[i] = pieces[i].substr(0, measure.bytes);
    units += measure.units;
    if (!texts[i].empty()) lastNonEmpty = i;
  }
  // Runs are converted piece by piece, so a character split between two
  // pieces has to be put together first.
  for (size_t i = 0; i < lastNonEmpty; ++i) {
    if (EndsInsideCharacter(texts[i])) {
      const std::string joined = Joined(texts, count);
      const std::string_view whole = joined;
      return WidenUtf8(&whole, 1, target);
    }
  }

  wchar_t* out = ResizeUnits(target, units);
  wchar_t* const end = out + units;
  for (size_t i = 0; i < count; ++i) out = WidenUtf8Piece(texts[i], out, end);
  // The measure is right for valid text, and invalid text failed above.
  if (out != end) throw NarrowFailure{kUnableToConvertInput};
}

void BstrWidener::WidenAroundInto(OwnedBstr& target, std::string_view header,
                                  std::wstring_view body, std::string_view trailer) const {
  if (method_ != Method::Utf8) {
    // Not the host's text, whose chunks are UTF-8: each narrow piece is
    // widened on its own first.
    OwnedBstr head;
    OwnedBstr tail;
    WidenInto(head, {header});
    WidenInto(tail, {trailer});
    const std::wstring_view headUnits(head.get(), SysStringLen(head.get()));
    const std::wstring_view tailUnits(tail.get(), SysStringLen(tail.get()));
    wchar_t* out = ResizeUnits(target, headUnits.size() + body.size() + tailUnits.size());
    out = std::copy(headUnits.begin(), headUnits.end(), out);
    out = std::copy(body.begin(), body.end(), out);
    std::copy(tailUnits.begin(), tailUnits.end(), out);
    return;
  }
  const Utf8Measure headMeasure = MeasureUtf8(header.data(), header.size());
  const Utf8Measure tailMeasure = MeasureUtf8(trailer.data(), trailer.size());
  wchar_t* out = ResizeUnits(target, headMeasure.units + body.size() + tailMeasure.units);
  // Each piece must fill its own units exactly: the measure is right for
  // valid text only.
  wchar_t* const headEnd = out + headMeasure.units;
  if (WidenUtf8Piece(header.substr(0, headMeasure.bytes), out, headEnd) != headEnd) {
    throw NarrowFailure{kUnableToConvertInput};
  }
  out = std::copy(body.begin(), body.end(), headEnd);
  wchar_t* const tailEnd = out + tailMeasure.units;
  if (WidenUtf8Piece(trailer.substr(0, tailMeasure.bytes), out, tailEnd) != tailEnd) {
    throw NarrowFailure{kUnableToConvertInput};
  }
}

void BstrWidener::WidenThroughSystem(const std::string_view* pieces, size_t count,
                                     OwnedBstr& target) const {
  std::string joined;
  std::string_view whole;
  if (count == 1 && CTextLength(pieces[0].data(), pieces[0].size()) == pieces[0].size()) {
    whole = pieces[0];
  } else {
    for (size_t i = 0; i < count; ++i) {
      joined.append(pieces[i].data(), CTextLength(pieces[i].data(), pieces[i].size()));
    }
    whole = joined;
  }
  if (whole.empty()) {
    ResizeUnits(target, 0);
    return;
  }
  const int length = static_cast<int>(whole.size());
  const int measured = MultiByteToWideChar(codePage_, 0, whole.data(), length, nullptr, 0);
  if (measured <= 0) {
    // As NarrowToBstrInCodePage: text the system cannot even measure gives
    // no string.
    target.reset();
    return;
  }
  wchar_t* out = ResizeUnits(target, static_cast<size_t>(measured));
  if (MultiByteToWideChar(codePage_, 0, whole.data(), length, out, measured) != measured) {
    throw NarrowFailure{kUnableToConvertInput};
  }
}

}  // namespace zb
