#include "xml_lite_pass.h"

#include <cstring>
#include <limits>

#include "system_error_text.h"

namespace zvimport {

namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// A byte stream over text that the caller keeps alive while the reader reads
// it. It lives on the caller's stack, so its references are not counted; the
// reader drops it again (SetInput(nullptr)) before it goes.
class BorrowedStream : public ISequentialStream {
 public:
  BorrowedStream(const void* data, size_t size)
      : data_(static_cast<const char*>(data)), size_(size) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream) {
      *object = static_cast<ISequentialStream*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG wanted, ULONG* read) override {
    const size_t count = size_ - position_ < wanted ? size_ - position_ : wanted;
    std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    if (read) *read = static_cast<ULONG>(count);
    return count < wanted ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }

 private:
  const char* data_;
  size_t size_;
  size_t position_ = 0;
};

struct FailureText {
  // XmlLite's codes are an enumeration of unsigned values.
  unsigned failure;
  const char* text;
};

constexpr FailureText kFailureTexts[] = {
    {MX_E_INPUTEND, "the text ends before the element does"},
    {MX_E_ENCODING, "the encoding is not recognised"},
    {MX_E_ENCODINGSWITCH, "the encoding cannot be switched"},
    {WC_E_WHITESPACE, "white space is expected here"},
    {WC_E_SEMICOLON, "a ';' is expected to end the reference"},
    {WC_E_GREATERTHAN, "a '>' is expected here"},
    {WC_E_QUOTE, "a quotation mark is expected around the attribute value"},
    {WC_E_EQUAL, "a '=' is expected after the attribute name"},
    {WC_E_LESSTHAN, "a '<' may not stand in an attribute value"},
    {WC_E_XMLCHARACTER, "a character that XML does not allow"},
    {WC_E_NAMECHARACTER, "a character that a name may not hold"},
    {WC_E_SYNTAX, "more than one element, or text, stands at the top level"},
    {WC_E_CDSECT, "a CDATA section is malformed"},
    {WC_E_COMMENT, "a comment is malformed"},
    {WC_E_DECLDOCTYPE, "a document type declaration is malformed"},
    {WC_E_NAME, "a name is expected here"},
    {WC_E_ROOTELEMENT, "an element is expected"},
    {WC_E_ELEMENTMATCH, "an end tag does not match its start tag"},
    {WC_E_UNIQUEATTRIBUTE, "an attribute is given twice"},
    {WC_E_XMLDECL, "an XML declaration stands where it may not"},
    {WC_E_UNDECLAREDENTITY, "an entity reference names no declared entity"},
    {WC_E_PI, "a processing instruction is malformed"},
    {WC_E_MOREDATA, "text follows the end of the element"},
    {WC_E_DTDPROHIBITED, "a document type declaration stands inside the element"},
    {NC_E_QNAMECHARACTER, "a '<' or other character that a tag name may not hold"},
    {NC_E_UNDECLAREDPREFIX, "a namespace prefix is not declared"},
};

// The system's reader only, by its full path: xmllite is no KnownDLL, and a
// copy of it beside zvimport.exe or in the current folder would otherwise be
// found first. (The search flag that says the same is missing from Windows 7
// without its security update.)
HMODULE LoadSystemXmlLite() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryW((std::wstring(folder, length) + L"\\xmllite.dll").c_str());
}

}  // namespace

std::string XmlReaderFailureText(HRESULT failure) {
  char code[16] = {};
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(failure));
  for (const FailureText& entry : kFailureTexts) {
    if (entry.failure == static_cast<unsigned>(failure))
      return std::string(entry.text) + " (XmlLite " + code + ")";
  }
  return std::string("XmlLite refuses it with ") + code;
}

XmlLitePass::XmlLitePass() : module_(LoadSystemXmlLite()) {
  if (!module_) {
    error_ = L"cannot load xmllite.dll: " + SystemErrorText(GetLastError());
    return;
  }
  // FARPROC is a placeholder type; go through a plain function pointer.
  const auto create = reinterpret_cast<CreateXmlReaderFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "CreateXmlReader")));
  if (!create) {
    error_ = L"xmllite.dll lacks CreateXmlReader";
    return;
  }
  zb::ComPtr<IXmlReader> reader;
  const HRESULT made = create(__uuidof(IXmlReader), reader.put_void(), nullptr);
  if (FAILED(made) || !reader) {
    error_ = L"CreateXmlReader failed";
    return;
  }
  // Each piece stands alone and needs no document type; one that holds a
  // declaration of its own is damaged.
  reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  reader_ = reader;
}

std::optional<XmlFault> XmlLitePass::Read(const char* data, size_t size, bool utf8) {
  if (!reader_) return std::nullopt;
  // Handed over as UTF-8 behind its byte order mark; an ANSI piece is decoded
  // as the library decodes chunks first. Wine's reader misreads UTF-16 input
  // of more than a few kilobytes, and UTF-8 without the mark when it begins
  // with white space.
  utf8_.assign("\xEF\xBB\xBF");
  if (utf8) {
    utf8_.append(data, size);
  } else if (size > 0) {
    const int wide = MultiByteToWideChar(CP_ACP, 0, data, static_cast<int>(size), nullptr, 0);
    wide_.resize(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_ACP, 0, data, static_cast<int>(size), &wide_[0], wide);
    const int narrow =
        WideCharToMultiByte(CP_UTF8, 0, wide_.data(), wide, nullptr, 0, nullptr, nullptr);
    utf8_.resize(3 + static_cast<size_t>(narrow));
    WideCharToMultiByte(CP_UTF8, 0, wide_.data(), wide, &utf8_[3], narrow, nullptr, nullptr);
  }
  const size_t length = utf8_.size();

  BorrowedStream stream(utf8_.data(), length);
  HRESULT result = reader_->SetInput(&stream);
  // Some readers (Wine's among them) do not fail when the text ends inside
  // an element: they finish quietly or hand out the same node forever. The
  // depth tells the first, and no text gives more nodes than it has
  // characters, which bounds the second.
  int64_t depth = 0;
  size_t nodes = 0;
  bool endedInside = false;
  XmlNodeType node = XmlNodeType_None;
  while (SUCCEEDED(result) && (result = reader_->Read(&node)) == S_OK) {
    if (++nodes > length + 1) {
      endedInside = true;
      break;
    }
    if (node == XmlNodeType_Element && !reader_->IsEmptyElement()) ++depth;
    if (node == XmlNodeType_EndElement) --depth;
  }
  if (SUCCEEDED(result) && depth > 0) endedInside = true;
  std::optional<XmlFault> fault;
  if (endedInside) {
    // At the end of the piece, wherever the reader says it is.
    fault = XmlFault{XmlReaderFailureText(static_cast<HRESULT>(MX_E_INPUTEND)),
                     std::numeric_limits<int64_t>::max(), 1};
  } else if (FAILED(result)) {
    UINT line = 1;
    UINT column = 1;
    reader_->GetLineNumber(&line);
    reader_->GetLinePosition(&column);
    fault = XmlFault{XmlReaderFailureText(result), line, column};
  }
  reader_->SetInput(nullptr);
  return fault;
}

}  // namespace zvimport
