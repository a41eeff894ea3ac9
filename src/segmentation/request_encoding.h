#pragma once

// How a request file's bytes are read: the byte order mark at its start, or
// else the encoding that its XML declaration names, decides; a file that
// names none is read in the ANSI code page. Declaration labels are matched
// the way browsers match them, and each maps onto the Windows code page that
// reads it. The chunker finds its way by ASCII bytes, so only an encoding
// that never uses those bytes inside a longer character can be cut into
// requests; the others are refused by name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

// The code pages as MultiByteToWideChar numbers them.
inline constexpr uint32_t kAnsiCodePage = 0;  // CP_ACP
inline constexpr uint32_t kUtf8CodePage = 65001;

enum class RequestEncodingForm {
  CodePage,  // bytes of |codePage|
  Utf16LittleEndian,
  Utf16BigEndian,
  Refused,  // cannot be cut into requests; |refusal| says why
};

enum class RequestEncodingReason {
  Declared,  // the XML declaration's label
  ByteOrderMark,
  AnsiDefault,   // no mark, and no label that could be used
  Utf8Fallback,  // declared UTF-8, but bytes somewhere are not UTF-8
};

struct RequestEncodingChoice {
  RequestEncodingForm form = RequestEncodingForm::CodePage;
  uint32_t codePage = kAnsiCodePage;
  RequestEncodingReason reason = RequestEncodingReason::AnsiDefault;
  // Bytes of the byte order mark at the start; they belong to no chunk.
  int32_t markLength = 0;
  // The declaration's encoding label as written; empty without one.
  std::string label;
  // The encoding's own name ("windows-1251", "UTF-16LE"); empty for the ANSI
  // code page, whose name only the system knows.
  std::string_view name;
  // The label is none that is known, or names an encoding that Windows has
  // no code page for; the file is then read in the ANSI code page.
  bool unknownLabel = false;
  // With Refused: the narrow failure text, naming the encoding.
  const char* refusal = nullptr;
  // With kUtf8Fallback: the offset in the file of the first byte that is not
  // UTF-8.
  std::optional<int64_t> firstInvalidByte;
};

// The choice that the start of the file, |size| bytes of |data|, makes. The
// fallback from a declared UTF-8 needs the whole file; see
// ScanRequestDocument.
RequestEncodingChoice ChooseRequestEncoding(const char* data, int32_t size);

// The encoding named by |label| (leading and trailing blanks and letter case
// do not count), as ChooseRequestEncoding takes a declared one.
RequestEncodingChoice ChooseDeclaredEncoding(std::string_view label);

// The code page that the chunks of a file read as |choice| says are in: the
// UTF-16 forms are handed to the chunker as UTF-8.
uint32_t ChunkCodePage(const RequestEncodingChoice& choice);

// Reads a declared code page that this computer cannot convert (not
// installed) in the ANSI code page instead, as a label that is not known.
void TreatAsUnknownLabel(RequestEncodingChoice& choice);

// Turns a declared UTF-8 into the ANSI code page, for a file whose byte at
// |offset| is not UTF-8.
void FallBackToAnsi(RequestEncodingChoice& choice, int64_t offset);

}  // namespace zb
