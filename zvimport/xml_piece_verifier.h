#pragma once

// The check's verification of a document's pieces by the rules of XML, with
// the streaming element checker, the same on every platform. A document in
// a code page other than UTF-8 is judged as the characters it holds when a
// converter for that code page is given; without one, every byte of 0x80 and
// above is taken as one character, as the checker's single-byte reading
// does.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "request_check.h"
#include "xml_wellformedness.h"

namespace zvimport {

// Turns text in a code page into UTF-8.
class CodePageConverter {
 public:
  virtual ~CodePageConverter() = default;
  // Puts the UTF-8 of |bytes|, read in |codePage| (0: the ANSI code page),
  // into |utf8|, whose storage is reused; false when the system cannot read
  // that code page.
  virtual bool ToUtf8(std::string_view bytes, uint32_t codePage, std::string& utf8) = 0;
  // A converter of the same kind for another thread; nothing when there is
  // none.
  virtual std::unique_ptr<CodePageConverter> Clone() const { return nullptr; }
};

class XmlPieceVerifier : public PieceVerifier {
 public:
  explicit XmlPieceVerifier(CodePageConverter* converter = nullptr) : converter_(converter) {}

  std::optional<PieceDamage> Start(const PieceContext& context) override;
  std::optional<PieceDamage> Verify(std::string_view element) override;
  std::optional<PieceDamage> VerifyEnd(std::string_view end) override;
  bool ReadsXml() const override { return true; }
  bool RefusesScreenedBytes() const override { return true; }
  std::unique_ptr<PieceVerifier> Fork() const override;

 private:
  // Feeds |piece| (converted when it must be) and finishes it.
  std::optional<PieceDamage> Read(std::string_view piece);
  // Whether pieces go through the converter.
  bool Converts() const { return converter_ != nullptr && codePage_.has_value(); }
  // The offset in |piece| of the character whose UTF-8 begins at |offset| of
  // its conversion.
  int64_t OriginalOffset(std::string_view piece, int64_t offset);

  CodePageConverter* converter_;
  std::unique_ptr<CodePageConverter> ownConverter_;  // a fork's, behind |converter_|
  std::optional<PieceContext> context_;              // as started
  std::optional<uint32_t> codePage_;                 // set when pieces are converted from it
  bool utf8_ = true;
  std::optional<XmlElementChecker> checker_;
  std::string converted_;
  std::string start_;  // a start of a damaged piece, converted
};

}  // namespace zvimport
