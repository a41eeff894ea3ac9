#pragma once

// Every kind of failure that travels inside the library, in one place. Each
// reaches the import boundary unchanged and ends in a result code there:
// AtlException in 1008, every other kind here in 1009 (the standard
// library's own exceptions in 1007). None of them derives from
// std::exception, since that would move it to 1007; their texts never leave
// the library.
//
// The first two kinds are portable: the chunker and its byte sources over
// memory throw them in the native build too, and the text conversions, which
// the native fuzz targets build over a stand-in for Windows, raise
// MemoryException as well. The rest exist where COM does.

#include <cstdint>
#include <optional>
#include <string>

namespace zb {

// A failure that the library found itself, told by a fixed narrow text: the
// product missing or too old, a company that is not empty, a file that cannot
// be read, a document that is damaged, text that cannot be converted.
struct NarrowFailure {
  // Static storage, never freed.
  const char* text;
  // Where in the document the damage was found, when the thrower knows it;
  // none for every failure that is not about the document's bytes.
  std::optional<std::int64_t> byteOffset = std::nullopt;
};

// The text of a NarrowFailure for bytes that are no text in the code page
// they are read in, thrown where they are found and recognised where the
// import is reported. "Interal" is part of the fixed contract text, which
// tools and tests match exactly: not a typo to mend.
inline constexpr char kUnableToConvertInput[] = "Interal error: Unable to convert input.";

// The product refused a submission: "Internal error: " and what the product
// said about it (RefusedSubmissionMessage).
struct WideFailure {
  std::wstring text;
};

// The host asked for the import to stop (CancelImport). It stopped before
// its next chunk or product call and wound the session down; what went in
// before stays in.
struct ImportCancelled {};

// Out of memory in the library's class-library layer. The hosts have always
// seen it among the unknown exceptions, never as a standard one.
class MemoryException {};

// Raises MemoryException. Kept out of line so that callers stay small.
[[noreturn]] void ThrowMemoryException();

}  // namespace zb

#if defined(_WIN32)

#include <oaidl.h>
#include <windows.h>

#include "platform/com_ptr.h"

namespace zb {

// The exception of the template-library layer: an HRESULT and nothing else.
// Nothing in the library raises it; the boundary still gives it its own code.
class AtlException {
 public:
  explicit AtlException(HRESULT hr) noexcept : hr_(hr) {}

  HRESULT hr() const noexcept { return hr_; }

 private:
  HRESULT hr_;
};

// A failed COM call: the HRESULT, the interface the call was made on and,
// when the object declared it, the error information that the object left
// on the thread.
class ComError {
 public:
  // Adopts |errorInfo| (may be null): the error releases that reference.
  ComError(HRESULT hr, IErrorInfo* errorInfo, REFIID iid) noexcept;

  // Copies share the error information, each with a reference of its own.
  ComError(const ComError&) noexcept = default;
  ComError(ComError&&) noexcept = default;
  ComError& operator=(const ComError&) noexcept = default;
  ComError& operator=(ComError&&) noexcept = default;
  ~ComError() = default;

  HRESULT hr() const noexcept { return hr_; }
  const IID& Interface() const noexcept { return iid_; }
  // Borrowed: valid while this error lives. Null when none was taken.
  IErrorInfo* ErrorInfo() const noexcept { return errorInfo_.get(); }

 private:
  HRESULT hr_;
  IID iid_;
  ComPtr<IErrorInfo> errorInfo_;
};

// Returns when |hr| is a success; otherwise raises the ComError for a call on
// |object| through interface |iid|. The thread's current error information
// goes into the error only when |object| says, through ISupportErrorInfo,
// that it sets it for |iid|; otherwise whatever lies on the thread belongs to
// someone else.
void ThrowIfFailed(HRESULT hr, IUnknown* object, REFIID iid);

}  // namespace zb

#endif  // _WIN32
