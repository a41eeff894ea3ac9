#pragma once

// The conversion of a document's code page into UTF-8 by the system, as the
// library converts the chunks it sends, so that the check judges the
// characters the product receives.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "xml_piece_verifier.h"

namespace zvimport {

class SystemCodePageConverter : public CodePageConverter {
 public:
  bool ToUtf8(std::string_view bytes, uint32_t codePage, std::string& utf8) override;
  std::unique_ptr<CodePageConverter> Clone() const override {
    return std::make_unique<SystemCodePageConverter>();
  }

 private:
  // The system's own conversion, for code pages of more than a byte a
  // character.
  bool BySystem(std::string_view bytes, uint32_t codePage, std::string& utf8);
  // Learns whether |codePage| reads each byte alone, and then how.
  void Learn(uint32_t codePage);

  std::wstring wide_;  // kept between pieces, so that it grows once
  std::optional<uint32_t> learnt_;
  // For a code page that reads each byte alone: the UTF-8 of every byte of
  // 0x80 and above, as the system converts it, and its length.
  bool byteWise_ = false;
  char high_[128][4] = {};
  uint8_t highLength_[128] = {};
};

}  // namespace zvimport
