#pragma once

// The well-formedness pass of zvimport's document check, by Windows' own XML
// reader (xmllite.dll, bound at run time). One reader is kept and given each
// piece in turn.

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <xmllite.h>

#include <optional>
#include <string>

#include "platform/com_ptr.h"
#include "platform/scoped_resource.h"
#include "request_check.h"

namespace zvimport {

class XmlLitePass : public XmlReaderPass {
 public:
  XmlLitePass();
  XmlLitePass(const XmlLitePass&) = delete;
  XmlLitePass& operator=(const XmlLitePass&) = delete;

  // False when the reader could not be made; error() says why.
  bool ok() const { return static_cast<bool>(reader_); }
  const std::wstring& error() const { return error_; }

  std::optional<XmlFault> Read(const char* data, size_t size, bool utf8) override;

 private:
  // Declared first, so that the reader is released before the DLL goes.
  zb::ScopedLibrary module_;
  zb::ComPtr<IXmlReader> reader_;
  std::wstring error_;
  // Buffers for an ANSI piece on its way to UTF-8, kept for the next piece.
  std::wstring wide_;
  std::string utf8_;
};

// What an XML reader's failure code means, in words.
std::string XmlReaderFailureText(HRESULT failure);

}  // namespace zvimport
