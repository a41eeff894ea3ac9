/*
 * Turns one request text into one response text and applies its additions to the company on the
 * way. ProcessRequest cuts the text at its root element, has MSXML parse it, flattens the tree
 * into a vector in document order and scans the same text for element positions, so that one index
 * serves both lists. A Responder then answers the message children in turn, appending to a single
 * output string. Whole-document refusals come before the Responder exists and so leave the company
 * unchanged; a failed single request is reported inside the response, and the outcome still counts
 * as a success.
 */
#include "request_processor.h"

#include <msxml2.h>

#include <vector>

#include "bstr.h"
#include "element_spans.h"
#include "platform/com_ptr.h"

namespace zsim {

namespace {

// msxml3's DOMDocument30, created by identifier so that no import library
// for the parser is needed.
// {F5078F32-C551-11D3-89B9-0000F81FE221}
constexpr CLSID kDomDocument30 = {
    0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
// {2933BF81-7B36-11D2-B20E-00C04F983E60}
constexpr IID kIXMLDOMDocument = {
    0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
// {2933BF86-7B36-11D2-B20E-00C04F983E60}
constexpr IID kIXMLDOMElement = {
    0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// One element of the parsed document, in document order; |span| locates it
// in the request text.
struct Element {
  zb::ComPtr<IXMLDOMElement> node;
  std::wstring name;
  // Positions in the same vector rather than pointers, since the vector reallocates while
  // CollectElements fills it.
  std::vector<size_t> children;
};

// The response stays empty; a missing root, a failed parse and an unexpected structure all end
// here.
RequestOutcome Refused() {
  RequestOutcome outcome;
  outcome.result = kMalformedRequestError;
  outcome.description = kMalformedRequestDescription;
  return outcome;
}

std::wstring NodeName(IXMLDOMNode* node) {
  zb::OwnedBstr name;
  BSTR raw = nullptr;
  if (SUCCEEDED(node->get_nodeName(&raw))) name.reset(raw);
  return zb::BstrText(name.get());
}

// Collects |node| and its element descendants in document order.
void CollectElements(IXMLDOMNode* node, std::vector<Element>& elements, size_t parent) {
  zb::ComPtr<IXMLDOMNodeList> children;
  if (FAILED(node->get_childNodes(children.put())) || !children) return;
  long count = 0;
  children->get_length(&count);
  for (long i = 0; i < count; ++i) {
    zb::ComPtr<IXMLDOMNode> child;
    if (FAILED(children->get_item(i, child.put())) || !child) continue;
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    // Whitespace is preserved by the parse, so text nodes stand between the elements; they and
    // comments must not take an index.
    if (type != NODE_ELEMENT) continue;
    Element element;
    child.QueryInto(kIXMLDOMElement, element.node);
    element.name = NodeName(child.get());
    // Storing the element before descending gives preorder, which SourceText relies on: for
    // <a><b/><c/></a>, a is 0, b is 1, c is 2, and a's children are {1, 2}. The parent is looked
    // up again by index after push_back, because a reference taken earlier could dangle.
    const size_t index = elements.size();
    elements.push_back(std::move(element));
    if (parent != SIZE_MAX) elements[parent].children.push_back(index);
    CollectElements(child.get(), elements, index);
  }
}

std::optional<std::wstring> Attribute(const Element& element, const wchar_t* name) {
  if (!element.node) return std::nullopt;
  zb::OwnedBstr attributeName = zb::MakeBstrNothrow(name);
  ScopedVariant value;
  // A missing attribute yields S_FALSE, which SUCCEEDED would let through, hence the comparison
  // with S_OK.
  if (element.node->getAttribute(attributeName.get(), value.get()) != S_OK ||
      value.value().vt != VT_BSTR) {
    return std::nullopt;
  }
  return zb::BstrText(value.value().bstrVal);
}

std::wstring ElementText(const Element& element) {
  zb::OwnedBstr text;
  BSTR raw = nullptr;
  if (element.node && SUCCEEDED(element.node->get_text(&raw))) text.reset(raw);
  return zb::BstrText(text.get());
}

// Replaces character by character, so nothing is escaped twice within one call: a<b becomes
// a&lt;b. Apostrophes pass unchanged, so attribute values built from the result need double
// quotes.
std::wstring Escaped(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool EndsWith(const std::wstring& text, std::wstring_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// AccountQueryRq becomes AccountQueryRs; a name without the Rq ending, such as Ping, just gains
// Rs.
std::wstring ResponseName(const std::wstring& requestName) {
  if (EndsWith(requestName, L"Rq")) return requestName.substr(0, requestName.size() - 2) + L"Rs";
  return requestName + L"Rs";
}

// Leaves the element open: the caller appends the content and the closing tag. Name and severity
// go in unescaped, so they must already be fit for markup; a missing requestID is left out rather
// than written empty.
void OpenResponseElement(std::wstring& out, const std::wstring& name,
                         const std::optional<std::wstring>& requestId, int statusCode,
                         const wchar_t* severity, const std::wstring& message) {
  out += L'<';
  out += name;
  if (requestId) {
    out += L" requestID=\"";
    out += Escaped(*requestId);
    out += L'"';
  }
  out += L" statusCode=\"";
  out += std::to_wstring(statusCode);
  out += L"\" statusSeverity=\"";
  out += severity;
  out += L"\" statusMessage=\"";
  out += Escaped(message);
  out += L"\">";
}

// Holds references and a view, so the text, both lists and the company must outlive it. The spans
// must come from the same text as |root|, since their offsets index into it.
class Responder {
 public:
  Responder(std::wstring_view root, std::vector<Element>& elements,
            const std::vector<ElementSpan>& spans, Company& company)
      : root_(root), elements_(elements), spans_(spans), company_(company) {}

  // Answers one request element; false when it failed.
  bool Answer(const Element& request, std::wstring& out) {
    const std::optional<std::wstring> requestId = Attribute(request, L"requestID");
    const std::wstring responseName = ResponseName(request.name);
    if (request.name == L"AccountQueryRq") {
      OpenResponseElement(out, responseName, requestId, kStatusOk, L"Info", L"Status OK");
      // Additions take effect at once, so accounts added earlier in the same document are listed
      // here.
      for (const std::wstring& account : company_.accounts()) {
        out += L"<AccountRet><Name>";
        out += Escaped(account);
        out += L"</Name></AccountRet>";
      }
      out += L"</" + responseName + L">\n";
      return true;
    }
    // CustomerAddRq has 13 characters, of which the first 8 give the kind Customer. The length
    // test keeps a bare AddRq, whose kind would be empty, out of this branch.
    if (EndsWith(request.name, L"AddRq") && request.name.size() > 5) {
      const std::wstring kind = request.name.substr(0, request.name.size() - 5);
      if (const Element* add = Child(request, kind + L"Add")) {
        if (kind == L"Account") {
          const Element* name = Child(*add, L"Name");
          // Checked before either change to the company, so a refused account leaves neither an
          // account nor a record. An empty Name element passes.
          if (!name)
            return Fail(out, responseName, requestId, kStatusBadAddRequest,
                        L"An account needs a Name.");
          company_.AddAccount(ElementText(*name));
        }
        company_.AddRecord(Record{kind, SourceText(*add)});
        OpenResponseElement(out, responseName, requestId, kStatusOk, L"Info", L"Status OK");
        out += L"</" + responseName + L">\n";
        return true;
      }
      return Fail(out, responseName, requestId, kStatusBadAddRequest,
                  L"The request holds no " + kind + L"Add element.");
    }
    return Fail(out, responseName, requestId, kStatusUnknownRequest,
                L"The request " + request.name + L" is not supported.");
  }

 private:
  // Writes a complete, closed element, then returns false so that Answer can pass the failure on
  // in one statement.
  bool Fail(std::wstring& out, const std::wstring& responseName,
            const std::optional<std::wstring>& requestId, int statusCode,
            const std::wstring& message) {
    OpenResponseElement(out, responseName, requestId, statusCode, L"Error", message);
    out += L"</" + responseName + L">\n";
    return false;
  }

  // Looks at direct children and returns the first match, or null. The pointer stays valid because
  // the vector no longer grows once answering starts.
  const Element* Child(const Element& parent, const std::wstring& name) const {
    for (size_t index : parent.children) {
      if (elements_[index].name == name) return &elements_[index];
    }
    return nullptr;
  }

  // The element's markup as it stood in the request; should the scan and the
  // parser ever disagree, the parser's own rendering.
  std::wstring SourceText(const Element& element) const {
    // The index comes from the address, so |element| must be the vector's own entry, not a copy.
    const size_t index = static_cast<size_t>(&element - elements_.data());
    if (index < spans_.size() && spans_[index].name == element.name && spans_[index].end != 0) {
      return std::wstring(
          root_.substr(spans_[index].begin, spans_[index].end - spans_[index].begin));
    }
    zb::OwnedBstr xml;
    BSTR raw = nullptr;
    if (element.node && SUCCEEDED(element.node->get_xml(&raw))) xml.reset(raw);
    return zb::BstrText(xml.get());
  }

  std::wstring_view root_;
  std::vector<Element>& elements_;
  const std::vector<ElementSpan>& spans_;
  Company& company_;
};

}  // namespace

RequestOutcome ProcessRequest(std::wstring_view request, Company& company) {
  if (request.size() > kLargestRequestLength) {
    return RequestOutcome{E_OUTOFMEMORY, kRequestTooLargeDescription, {}};
  }
  // The document type declaration names a public identifier without a system
  // literal, which strict parsers refuse; the product reads from the root on.
  const size_t rootAt = FindRootElement(request);
  if (rootAt == std::wstring_view::npos) return Refused();
  const std::wstring_view root = request.substr(rootAt);

  zb::ComPtr<IXMLDOMDocument> document;
  HRESULT hr = CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument,
                                document.put_void());
  if (FAILED(hr) || !document) {
    RequestOutcome outcome;
    // A success code without a document becomes E_FAIL, as callers recognise a refusal by a result
    // below zero.
    outcome.result = FAILED(hr) ? hr : E_FAIL;
    outcome.description = L"The XML parser is not available.";
    return outcome;
  }
  // These settings govern the parse and so precede loadXML: finish before returning, no
  // validation, nothing external fetched, whitespace kept.
  document->put_async(VARIANT_FALSE);
  document->put_validateOnParse(VARIANT_FALSE);
  document->put_resolveExternals(VARIANT_FALSE);
  document->put_preserveWhiteSpace(VARIANT_TRUE);
  zb::OwnedBstr text = zb::MakeBstrNothrow(root);
  if (!text) return RequestOutcome{E_OUTOFMEMORY, L"Out of memory.", {}};
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (document->loadXML(text.get(), &loaded) != S_OK || loaded != VARIANT_TRUE) return Refused();

  std::vector<Element> elements;
  // SIZE_MAX means no parent: the document node itself is not stored, which puts the root element
  // at index 0.
  CollectElements(document.get(), elements, SIZE_MAX);
  if (elements.empty() || elements[0].name != L"ZVXML") return Refused();
  const Element* messages = nullptr;
  for (size_t index : elements[0].children) {
    if (elements[index].name == L"ZVXMLMsgsRq") {
      messages = &elements[index];
      break;
    }
  }
  if (!messages) return Refused();

  const std::vector<ElementSpan> spans = ScanElementSpans(root);
  // An absent attribute compares unequal, so processing then continues past errors.
  const bool stopOnError = Attribute(*messages, L"onError") == std::wstring(L"stopOnError");
  RequestOutcome outcome;
  std::wstring& out = outcome.response;
  out = L"<?xml version=\"1.0\" ?>\n<ZVXML>\n<ZVXMLMsgsRs>\n";
  Responder responder(root, elements, spans, company);
  for (size_t index : messages->children) {
    // Answer runs first and has already written its error element when the loop stops. If the
    // second of three requests fails, stopOnError yields two response elements, otherwise three;
    // the first one's additions remain either way.
    if (!responder.Answer(elements[index], out) && stopOnError) break;
  }
  out += L"</ZVXMLMsgsRs>\n</ZVXML>\n";
  return outcome;
}

}  // namespace zsim
