#pragma once

// The conversion of a document's code page into UTF-8 by the system, as the
// library converts the chunks it sends, so that the check judges the
// characters the product receives.

#include "xml_piece_verifier.h"

namespace zvimport {

class SystemCodePageConverter : public CodePageConverter {
 public:
  bool ToUtf8(std::string_view bytes, uint32_t codePage, std::string& utf8) override;

 private:
  std::wstring wide_;  // kept between pieces, so that it grows once
};

}  // namespace zvimport
