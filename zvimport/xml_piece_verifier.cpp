#include "xml_piece_verifier.h"

namespace zvimport {

namespace {

PieceDamage DamageOf(const XmlDamage& damage) {
  return PieceDamage{damage.offset, damage.sentence, false};
}

}  // namespace

std::optional<PieceDamage> XmlPieceVerifier::Start(const PieceContext& context) {
  codePage_.reset();
  std::string_view header = context.header;
  if (!context.utf8 && converter_ != nullptr) {
    std::optional<std::string> utf8 = converter_->ToUtf8(header, context.codePage);
    // A code page the system cannot read leaves the bytes as they are.
    if (utf8) {
      codePage_ = context.codePage;
      converted_ = std::move(*utf8);
      header = converted_;
    }
  }
  utf8_ = context.utf8;
  const XmlCharset charset =
      context.utf8 || Converts() ? XmlCharset::kUtf8 : XmlCharset::kSingleByte;
  checker_.emplace(header, charset);
  const std::optional<XmlDamage>& damage = checker_->headerDamage();
  if (!damage) return std::nullopt;
  PieceDamage found = DamageOf(*damage);
  if (Converts()) found.offset = OriginalOffset(context.header, found.offset);
  found.inCodePage = !context.utf8 && !Converts();
  return found;
}

std::optional<PieceDamage> XmlPieceVerifier::Verify(std::string_view element) {
  checker_->Begin();
  return Read(element);
}

std::optional<PieceDamage> XmlPieceVerifier::VerifyEnd(std::string_view end) {
  checker_->BeginEnd();
  return Read(end);
}

std::optional<PieceDamage> XmlPieceVerifier::Read(std::string_view piece) {
  if (!Converts()) {
    checker_->Feed(piece);
    const std::optional<XmlDamage> damage = checker_->Finish();
    if (!damage) return std::nullopt;
    PieceDamage found = DamageOf(*damage);
    found.inCodePage = !utf8_;
    return found;
  }
  std::optional<std::string> utf8 = converter_->ToUtf8(piece, *codePage_);
  if (!utf8) return PieceDamage{0, "The text cannot be read in the document's code page."};
  converted_ = std::move(*utf8);
  checker_->Feed(converted_);
  const std::optional<XmlDamage> damage = checker_->Finish();
  if (!damage) return std::nullopt;
  PieceDamage found = DamageOf(*damage);
  found.offset = OriginalOffset(piece, found.offset);
  return found;
}

int64_t XmlPieceVerifier::OriginalOffset(std::string_view piece, int64_t offset) {
  // The longest start of the piece whose conversion ends at or before the
  // damage. Only damaged pieces come here, so converting each candidate
  // again costs nothing that matters.
  size_t low = 0;
  size_t high = piece.size();
  while (low < high) {
    const size_t middle = low + (high - low + 1) / 2;
    const std::optional<std::string> start =
        converter_->ToUtf8(piece.substr(0, middle), *codePage_);
    if (start && static_cast<int64_t>(start->size()) <= offset) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return static_cast<int64_t>(low);
}

}  // namespace zvimport
