#include "xml_piece_verifier.h"

#include <utility>

#include "request_screen.h"
#include "xml_plain_bytes.h"

namespace zvimport {

namespace {

PieceDamage DamageOf(const XmlDamage& damage) {
  return PieceDamage{damage.offset, damage.sentence, false};
}

}  // namespace

std::optional<PieceDamage> XmlPieceVerifier::Start(const PieceContext& context) {
  context_ = context;
  codePage_.reset();
  std::string_view header = context.header;
  // A code page the system cannot read leaves the bytes as they are.
  if (!context.utf8 && converter_ != nullptr &&
      converter_->ToUtf8(header, context.codePage, converted_)) {
    codePage_ = context.codePage;
    header = converted_;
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

std::unique_ptr<PieceVerifier> XmlPieceVerifier::Fork() const {
  if (!context_) return nullptr;
  std::unique_ptr<CodePageConverter> converter;
  if (converter_ != nullptr) {
    converter = converter_->Clone();
    if (!converter) return nullptr;
  }
  auto fork = std::make_unique<XmlPieceVerifier>(converter.get());
  fork->ownConverter_ = std::move(converter);
  // The header was found sound by this one.
  fork->Start(*context_);
  return fork;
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
  std::string_view text = piece;
  bool converted = false;
  if (Converts()) {
    // Every code page that the library cuts reads ASCII as ASCII, so only
    // a piece with a byte of 0x80 and above needs the system's conversion.
    const auto* const begin = reinterpret_cast<const unsigned char*>(piece.data());
    const auto* const end = begin + piece.size();
    // A NUL is a control character, so it stands for no byte of its own.
    const unsigned char* const first = FindNotablePlainByte(begin, end, 0, 0, 0);
    if (first != end) {
      // A control character that XML forbids, from the first byte that is
      // no printable ASCII on: the conversion may make something else of
      // it, but the screen's verdict holds, as it would before it.
      const std::optional<Flaw> flaw =
          Screen(piece.data(), first - begin, static_cast<int64_t>(piece.size()), false);
      if (flaw) return PieceDamage{flaw->offset, flaw->message};
      if (!converter_->ToUtf8(piece, *codePage_, converted_)) {
        return PieceDamage{0, "The text cannot be read in the document's code page."};
      }
      text = converted_;
      converted = true;
    }
  }
  checker_->Feed(text);
  const std::optional<XmlDamage> damage = checker_->Finish();
  if (!damage) return std::nullopt;
  PieceDamage found = DamageOf(*damage);
  if (converted) found.offset = OriginalOffset(piece, found.offset);
  found.inCodePage = !utf8_ && !Converts();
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
    if (converter_->ToUtf8(piece.substr(0, middle), *codePage_, start_) &&
        static_cast<int64_t>(start_.size()) <= offset) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return static_cast<int64_t>(low);
}

}  // namespace zvimport
