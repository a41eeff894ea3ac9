#include "session/import_record.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>

#include "platform/failures.h"
#include "platform/scoped_resource.h"
#include "product/request_status.h"
#include "product/response_elements.h"
#include "segmentation/request_file_opener.h"
#include "session/submit_chunks.h"

namespace zb {

namespace {

// The texts that the steps themselves end in; the failures' own texts say
// more where there is one.
constexpr char kNotRunning[] = "Zentavo is not running. Start Zentavo and try again.";
constexpr char kTooOld[] =
    "The version of Zentavo that is running is too old.  It does not have the required SDK "
    "functionality.";
constexpr char kOutOfMemory[] = "Internal error: Out of memory.";
constexpr char kUnknown[] = "Internal error: Unknown exception";
constexpr char kCancelled[] = "Internal error: The import was cancelled.";

// A field of the packed refusals: its text with any NUL, which would end
// the field early, as the replacement character.
void AppendField(std::wstring& packed, std::wstring_view field) {
  const size_t start = packed.size();
  packed.append(field);
  for (size_t i = start; i < packed.size(); ++i) {
    if (packed[i] == L'\0') packed[i] = L'\uFFFD';
  }
  packed.push_back(L'\0');
}

int32_t StatusCodeNumber(std::wstring_view text) {
  const std::wstring digits(text);
  wchar_t* stop = nullptr;
  const long value = std::wcstol(digits.c_str(), &stop, 10);
  return digits.empty() || *stop != L'\0' ? -1 : static_cast<int32_t>(value);
}

// Whether |hr| says the product's process went away or stopped answering.
bool ProductGone(HRESULT hr) {
  switch (static_cast<unsigned long>(hr)) {
    case 0x80010108UL:  // RPC_E_DISCONNECTED
    case 0x800706BAUL:  // RPC_S_SERVER_UNAVAILABLE
    case 0x800706BEUL:  // RPC_S_CALL_FAILED
    case 0x800706BFUL:  // RPC_S_CALL_FAILED_DNE
    case 0x800401FDUL:  // CO_E_OBJNOTCONNECTED
      return true;
    default:
      return false;
  }
}

// The most of the failing chunk's text that is kept to name its element.
constexpr size_t kNamingBytes = 1 << 20;

// The name of the |n|th element (from 1) in |text|, found by the chunker's
// own landmarks: "<" and a name, ended by "</" and the name and ">"; empty
// when the text ends first or the block's end comes.
std::string_view NthElementName(std::string_view text, int32_t n) {
  size_t at = 0;
  for (int32_t i = 1; i <= n; ++i) {
    at = text.find('<', at);
    if (at == std::string_view::npos || at + 1 >= text.size() || text[at + 1] == '/') return {};
    size_t end = at + 1;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' &&
           text[end] != '\n' && text[end] != '>' && text[end] != '/') {
      ++end;
    }
    const std::string_view name = text.substr(at + 1, end - at - 1);
    if (i == n) return name;
    // Past its end tag: "</", the name, ">".
    for (size_t search = end;;) {
      const size_t slash = text.find("</", search);
      if (slash == std::string_view::npos) return {};
      const size_t after = slash + 2 + name.size();
      if (text.compare(slash + 2, name.size(), name) == 0 && after < text.size() &&
          text[after] == '>') {
        at = after + 1;
        break;
      }
      search = slash + 2;
    }
  }
  return {};
}

}  // namespace

void ImportRecord::ChunkSubmitted(int32_t elements) noexcept {
  ++data_.chunksSubmitted;
  data_.elementsSubmitted += elements;
}

void ImportRecord::ReadAnswer(std::wstring_view answer, int32_t elements, bool stopped) noexcept {
  if (answer.empty()) {
    data_.elementsAccepted += elements;
    return;
  }
  // Each request has its response element, in order.
  const int32_t base = data_.elementsSubmitted - elements;
  int32_t position = 0;
  int32_t refused = 0;
  bool done = false;
  try {
    ForEachResponseElement(answer, [&](const ResponseElement& element) {
      if (done) return;
      ++position;
      const std::optional<std::wstring> message = FindErrorStatus(element.startTag);
      if (!message) return;
      ++refused;
      Refused({base + position, element.name, element.requestId, element.statusCode, *message});
      if (stopped) {
        data_.elementsAccepted += position - 1;
        done = true;
      }
    });
  } catch (...) {
    // Out of memory while reading: what was read stays.
  }
  if (!stopped) data_.elementsAccepted += elements > refused ? elements - refused : 0;
}

void ImportRecord::Refused(const RefusedRequest& request) noexcept {
  ++data_.refusalCount;
  try {
    if (data_.refusalCount == 1) {
      data_.refusedChunk = data_.chunksSubmitted;
      data_.refusedElementIndex = request.index;
      data_.refusedElementName = request.name;
      data_.refusedRequestId = request.requestId;
      data_.refusedStatusCode = StatusCodeNumber(request.statusCode);
      data_.refusedStatusMessage = request.statusMessage;
    }
    const size_t before = data_.refusals.size();
    try {
      AppendField(data_.refusals, std::to_wstring(request.index));
      AppendField(data_.refusals, request.name);
      AppendField(data_.refusals, request.requestId);
      AppendField(data_.refusals, request.statusCode);
      AppendField(data_.refusals, request.statusMessage);
    } catch (...) {
      // Whole refusals or none: the packed string stays readable.
      data_.refusals.resize(before);
      throw;
    }
  } catch (...) {
    // Out of memory for the details: the count still tells.
    --data_.refusalCount;
    ++lostRefusals_;
  }
}

void ImportRecord::ChunkRefusedWhole(HRESULT hr) noexcept {
  refusedWhole_ = true;
  failedCall_ = hr;
}

void ImportRecord::Returned(ResultCode result) noexcept {
  data_.result = result;
  if (result == kResultNotRunning) {
    data_.cause = ZENTAVO_CAUSE_VERSION_OR_PRESENCE;
    data_.narrowMessage = kNotRunning;
  } else if (result == kResultSdkTooOld) {
    data_.cause = ZENTAVO_CAUSE_VERSION_OR_PRESENCE;
    data_.narrowMessage = kTooOld;
  } else if (data_.refusalCount + lostRefusals_ > 0) {
    // Completed, but the product refused some requests and went on, as the
    // document asked: the host must hear of it all the same.
    data_.cause = ZENTAVO_CAUSE_REQUEST_REFUSED;
    try {
      data_.wideMessage = data_.refusedStatusMessage;
    } catch (...) {
    }
  }
}

void ImportRecord::Failed(const std::exception_ptr& failure) noexcept {
  failed_ = true;
  Classify(failure);
}

void ImportRecord::Ended(ResultCode result) noexcept {
  if (failed_) {
    data_.result = result;
  } else {
    Returned(result);
  }
}

void ImportRecord::Classify(const std::exception_ptr& failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    data_.cause = ZENTAVO_CAUSE_OUT_OF_MEMORY;
    data_.narrowMessage = kOutOfMemory;
  } catch (const MemoryException&) {
    data_.cause = ZENTAVO_CAUSE_OUT_OF_MEMORY;
    data_.narrowMessage = kOutOfMemory;
  } catch (const ImportCancelled&) {
    data_.cause = ZENTAVO_CAUSE_CANCELLED;
    data_.narrowMessage = kCancelled;
  } catch (const NarrowFailure& narrow) {
    data_.narrowMessage = narrow.text;
    if (narrow.byteOffset) {
      // Bytes that are not in the document's encoding are found by the
      // first pass, at their place, before anything is converted.
      data_.cause = narrow.text && std::strcmp(narrow.text, kUnableToConvertInput) == 0
                        ? ZENTAVO_CAUSE_ENCODING
                        : ZENTAVO_CAUSE_DOCUMENT_DAMAGED;
      LocateDamage(*narrow.byteOffset);
    } else if (narrow.text && std::strcmp(narrow.text, kOutOfMemory) == 0) {
      data_.cause = ZENTAVO_CAUSE_OUT_OF_MEMORY;
    } else {
      switch (step_) {
        case ImportStep::Presence:
        case ImportStep::Session:
          data_.cause = ZENTAVO_CAUSE_VERSION_OR_PRESENCE;
          break;
        case ImportStep::Opening:
        case ImportStep::Reading:
          data_.cause =
              text_ ? ZENTAVO_CAUSE_HOST_TEXT_INVALID : ZENTAVO_CAUSE_REQUEST_FILE_UNREADABLE;
          break;
        case ImportStep::Converting:
          data_.cause = ZENTAVO_CAUSE_ENCODING;
          break;
        case ImportStep::CompanyCheck:
          data_.cause = ZENTAVO_CAUSE_COMPANY_NOT_NEW;
          break;
        case ImportStep::Submitting:
          data_.cause = ZENTAVO_CAUSE_OTHER;
          break;
      }
    }
  } catch (const WideFailure& wide) {
    try {
      data_.wideMessage = wide.text;
    } catch (...) {
      data_.narrowMessage = kOutOfMemory;
    }
    if (step_ == ImportStep::Submitting && !refusedWhole_) {
      // The product answered a request with an Error status and stopped.
      data_.cause = ZENTAVO_CAUSE_REQUEST_REFUSED;
    } else if (step_ == ImportStep::Submitting && !ProductGone(failedCall_)) {
      // The product refused the chunk as a whole: no request of it is named.
      data_.cause = ZENTAVO_CAUSE_REQUEST_REFUSED;
      data_.refusedChunk = data_.chunksSubmitted;
      data_.refusedElementIndex = -1;
      try {
        data_.refusedStatusMessage = data_.wideMessage;
      } catch (...) {
      }
    } else {
      data_.cause = ZENTAVO_CAUSE_PRODUCT_FAILED;
    }
  } catch (const ComError& error) {
    data_.cause = ZENTAVO_CAUSE_PRODUCT_FAILED;
    try {
      data_.wideMessage = RefusedSubmissionMessage(error);
    } catch (...) {
      data_.narrowMessage = kOutOfMemory;
    }
  } catch (const std::exception& standard) {
    data_.cause = ZENTAVO_CAUSE_OTHER;
    try {
      // The runtime's own words, which may not outlive the exception.
      const char* what = standard.what();
      data_.wideMessage.assign(what, what + std::strlen(what));
    } catch (...) {
      data_.narrowMessage = kUnknown;
    }
  } catch (...) {
    data_.cause = ZENTAVO_CAUSE_OTHER;
    data_.narrowMessage = kUnknown;
  }
}

void ImportRecord::LocateDamage(int64_t offset) noexcept {
  data_.damageByte = static_cast<int32_t>(offset);
  if (failedRead_ >= 0) data_.damageElementIndex = failedRead_;
  int32_t line = 1;
  int32_t column = 1;
  // The failing chunk's text up to the damage, to name the element.
  std::string tail;
  bool tailComplete = chunkStart_ >= 0 && chunkStart_ <= offset;
  const auto keep = [&](const char* bytes, size_t count) noexcept {
    if (!tailComplete) return;
    if (tail.size() + count > kNamingBytes) {
      tailComplete = false;
      return;
    }
    try {
      tail.append(bytes, count);
    } catch (...) {
      tailComplete = false;
    }
  };
  if (text_) {
    // The text's position counts its UTF-8 bytes.
    int64_t bytes = 0;
    for (const wchar_t* at = text_; *at && bytes < offset; ++at) {
      const unsigned unit = static_cast<unsigned>(*at);
      const bool pair = unit >= 0xD800 && unit < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000;
      if (bytes >= chunkStart_) {
        char utf8[4];
        const int made =
            WideCharToMultiByte(CP_UTF8, 0, at, pair ? 2 : 1, utf8, sizeof utf8, nullptr, nullptr);
        if (made > 0) keep(utf8, static_cast<size_t>(made));
      }
      bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : pair ? 4 : 3;
      if (pair) ++at;
      if (unit == L'\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
  } else if (path_) {
    // The import has let go of the file: read it once more, up to the damage.
    const OpenedRequestFile opened =
        OpenRequestFile(path_, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_SEQUENTIAL_SCAN);
    if (opened.outcome != RequestFileOpening::Opened) return;
    const ScopedFileHandle& file = opened.file;
    char block[16384];
    int64_t read = 0;
    while (read < offset) {
      DWORD got = 0;
      const DWORD wanted = static_cast<DWORD>(
          offset - read < static_cast<int64_t>(sizeof block) ? offset - read : sizeof block);
      if (!ReadFile(file.get(), block, wanted, &got, nullptr) || got == 0) return;
      if (read + got > chunkStart_) {
        const int64_t from = chunkStart_ > read ? chunkStart_ - read : 0;
        keep(block + from, static_cast<size_t>(got - from));
      }
      for (DWORD i = 0; i < got; ++i) {
        const unsigned char byte = static_cast<unsigned char>(block[i]);
        if (byte == '\n') {
          ++line;
          column = 1;
        } else if (codePage_ != CP_UTF8 || (byte & 0xC0) != 0x80) {
          ++column;
        }
      }
      read += got;
    }
  }
  data_.damageLine = line;
  data_.damageColumn = column;

  const int32_t inChunk =
      failedRead_ - (elementsBeforeChunk_ >= 0 ? elementsBeforeChunk_ : data_.elementsSubmitted);
  if (!tailComplete || failedRead_ <= 0 || inChunk <= 0) return;
  const std::string_view name = NthElementName(tail, inChunk);
  if (name.empty()) return;
  const UINT codePage = codePage_;
  const int length =
      MultiByteToWideChar(codePage, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (length <= 0) return;
  try {
    data_.damageElementName.resize(static_cast<size_t>(length));
    MultiByteToWideChar(codePage, 0, name.data(), static_cast<int>(name.size()),
                        &data_.damageElementName[0], length);
  } catch (...) {
    data_.damageElementName.clear();
  }
}

}  // namespace zb
