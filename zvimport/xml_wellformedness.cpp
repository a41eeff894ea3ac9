/*
 * Checks a request element for XML well-formedness and namespace rules, piece by piece, in the
 * scope that a document's header opened. The constructor reads the header and keeps a copy of its
 * open elements and bindings; Begin or BeginEnd returns to that scope, Feed takes the bytes in
 * pieces of any size, and Finish gives the verdict. Feed decodes characters and hands them to
 * Step, a state machine, while FastRun and its helpers read ahead over common stretches and leave
 * what they do not know to Step. The first damage found is kept, and feeding stops there until the
 * next restart.
 */
#include "xml_wellformedness.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "segmentation/xml_lexing.h"
#include "xml_character_classes.h"
#include "xml_plain_bytes.h"

namespace zvimport {

// Where the reader stands between two characters, so that a piece may end anywhere, even inside a
// tag or a reference. Several states lean on run_, a counter whose meaning changes with the state:
// brackets, dashes, question marks or matched keyword letters.
enum class XmlElementChecker::State : uint8_t {
  kContent,
  kMarkup,  // after "<"
  kStartName,
  kTagBlank,  // in a start tag, after its name or an attribute's value
  kAttributeName,
  kBeforeEquals,
  kBeforeValue,
  kValue,
  kEmptyTagEnd,  // after the "/" of a start tag
  kEndName,
  kEndBlank,
  kReference,  // after "&"
  kEntityName,
  kCharacterReference,  // after "&#"
  kDecimal,
  // After "&#x" with no digit yet; kept apart from kHex so that "&#x;" is refused.
  kHexStart,
  kHex,
  kBang,  // after "<!"
  kCommentOpen,
  kComment,
  // The letters of "[CDATA[" are being matched, with run_ as the position in the keyword.
  kCDataOpen,
  kCData,
  kDoctypeOpen,
  kDoctype,
  kTarget,
  kInstruction,
};

// What a reference stands in, and so the state to go back to after its ";".
enum class XmlElementChecker::Reference : uint8_t { kText, kValue };

namespace {

// The two reserved names: the first may be bound to xml and to no other prefix, the second to
// none.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
constexpr std::string_view kCDataKeyword = "[CDATA[";
constexpr std::string_view kDoctypeKeyword = "DOCTYPE";
// A byte of a single-byte code page, 0x80 and above, is stepped as this
// plus its value: a letter of XML, and one distinct for each byte.
constexpr uint32_t kSingleByteBase = 0x10000;
// Longer entity names are never one of the five; they are not kept whole.
constexpr size_t kLongestEntityName = 16;

// Four hex digits up to U+FFFF and six above: 0x41 gives U+0041, 0x1F600 gives U+01F600.
std::string CodePoint(uint32_t c) {
  const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
    text += digits[(c >> shift) & 0xF];
  }
  return "U+" + text;
}

// Does not check the value, which must be at most 0x10FFFF. For example U+20AC takes the third
// branch and becomes E2 82 AC.
void AppendUtf8(std::string& into, uint32_t c) {
  if (c < 0x80) {
    into += static_cast<char>(c);
  } else if (c < 0x800) {
    into += static_cast<char>(0xC0 | (c >> 6));
    into += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    into += static_cast<char>(0xE0 | (c >> 12));
    into += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    into += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    into += static_cast<char>(0xF0 | (c >> 18));
    into += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    into += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    into += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The UTF-8 character at |p|: its length, 0 when the bytes are no UTF-8
// character (overlong forms, surrogates and values above U+10FFFF included),
// -1 when |available| bytes are a sound beginning of one.
int DecodeUtf8(const unsigned char* p, ptrdiff_t available, uint32_t& c) {
  const unsigned lead = p[0];
  int length;
  // The range allowed for the second byte alone. Narrowing it for four lead bytes shuts out
  // overlong forms (0xE0, 0xF0), surrogates (0xED) and values above U+10FFFF (0xF4): ED A0 80,
  // which would be U+D800, fails because 0xA0 is above 0x9F.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The bytes at hand are judged before missing ones are asked for, so a bad second byte gives 0
  // even when the third has not come yet. |c| holds a half-built value unless the length returned
  // is positive.
  for (int i = 1; i < length; ++i) {
    if (i >= available) return -1;
    const unsigned byte = p[i];
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
    c = (c << 6) | (byte & 0x3F);
  }
  return length;
}

bool IsPredefinedEntity(std::string_view name, uint32_t& c) {
  static constexpr std::pair<std::string_view, uint32_t> kEntities[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  for (const auto& entity : kEntities) {
    if (entity.first == name) {
      c = entity.second;
      return true;
    }
  }
  return false;
}

bool IsHexDigit(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// |c| must be a hex digit. The digits sort below the letters, and setting bit 0x20 turns 'F' into
// 'f', which gives 15.
uint32_t HexValue(uint32_t c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Whether |name| is spelt x, m, l in any case.
bool IsXmlInAnyCase(std::string_view name) {
  return name.size() == 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' &&
         (name[2] | 0x20) == 'l';
}

// Of |keys| in document order, the position of the first one that repeats
// an earlier one, or none. Many keys are sorted, so that a start tag of a
// great many attributes does not take time in the square of their number.
template <typename Key>
std::optional<size_t> FirstRepeat(const std::vector<Key>& keys) {
  // Below this many keys, comparing pairs needs no allocation; both ways give the same position.
  constexpr size_t kFewKeys = 16;
  if (keys.size() < kFewKeys) {
    for (size_t i = 1; i < keys.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (keys[i] == keys[j]) return i;
      }
    }
    return std::nullopt;
  }
  // The pairs sort by key and then by position, so the second of a group of equals is that group's
  // earliest repeat, and the smallest of these over the groups is the answer. Keys b, a, b, a at
  // positions 0 to 3 would repeat at 2 and 3, which gives 2.
  std::vector<std::pair<Key, size_t>> sorted;
  sorted.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) sorted.emplace_back(keys[i], i);
  std::sort(sorted.begin(), sorted.end());
  std::optional<size_t> first;
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].first == sorted[i - 1].first && (!first || sorted[i].second < *first)) {
      first = sorted[i].second;
    }
  }
  return first;
}

std::string Quoted(std::string_view text) { return "<" + std::string(text) + ">"; }

// The copies let the words be read at addresses that are not aligned for them.
template <typename Word>
inline bool SameWord(const char* a, const unsigned char* b) {
  Word first;
  Word second;
  std::memcpy(&first, a, sizeof first);
  std::memcpy(&second, b, sizeof second);
  return first == second;
}

// Whether the |length| bytes at |a| and |b| are the same. Names are short
// but mostly longer than a word: a word at a time, the last one overlapping
// the one before, so that no byte is compared alone.
inline bool SameBytes(const char* a, const unsigned char* b, size_t length) {
  if (length >= 8) {
    // For 12 bytes the loop compares bytes 0 to 7 and the last word bytes 4 to 11; for 8 the loop
    // does not run.
    for (size_t i = 0; i + 8 < length; i += 8) {
      if (!SameWord<uint64_t>(a + i, b + i)) return false;
    }
    return SameWord<uint64_t>(a + length - 8, b + length - 8);
  }
  if (length >= 4) {
    return SameWord<uint32_t>(a, b) && SameWord<uint32_t>(a + length - 4, b + length - 4);
  }
  if (length >= 2) {
    return SameWord<uint16_t>(a, b) && SameWord<uint16_t>(a + length - 2, b + length - 2);
  }
  return length == 0 || a[0] == static_cast<char>(b[0]);
}

}  // namespace

// Reads the header once, under its own rules, and takes it as the ground for the pieces that
// follow. A header must end in content with at least one element open; otherwise its damage is
// kept and later restarts bring it back, so that Feed refuses bytes and Finish reports the header.
XmlElementChecker::XmlElementChecker(std::string_view header, XmlCharset charset)
    : charset_(charset), state_(State::kContent), reference_(Reference::kText) {
  // A byte order mark before the header is no character of the document.
  if (charset_ == XmlCharset::kUtf8 && header.substr(0, 3) == "\xEF\xBB\xBF") {
    // Offsets still count the mark's three bytes, and the XML declaration may then begin at 3.
    header.remove_prefix(3);
    consumed_ = 3;
    declarationAt_ = 3;
  }
  Feed(header);
  if (!damage_) {
    if (pendingLength_ > 0) {
      FailAt(pendingAt_, "The header ends inside a UTF-8 character.");
    } else if (state_ != State::kContent) {
      FailAt(consumed_, "The header ends inside markup: it must end with a start tag's \">\".");
    } else if (open_.empty()) {
      FailAt(consumed_, "The header opens no element for the request elements to stand in.");
    }
  }
  headerDamage_ = damage_;
  inHeader_ = false;
  headerDepth_ = open_.size();
  headerNamesSize_ = namesSize_;
  // Feed has already copied borrowed names into openNames_, so the entries hold offsets and stay
  // good in a copy. The copy is needed once the document's end has been read, since that closes
  // these elements.
  headerScope_.open = open_;
  headerScope_.names = openNames_.substr(0, namesSize_);
  headerScope_.bindings = bindings_;
  headerBindings_ = bindings_.size();
  Begin();
}

// Must be called before a further element is fed, since Finish leaves the state as it is. The
// constructor has called it for the first one.
void XmlElementChecker::Begin() { Restart(false); }

// For what follows the last request element, where the header's own elements are closed.
void XmlElementChecker::BeginEnd() { Restart(true); }

// Puts the reader back to where the header ended without reading it again. The document's end is
// read by the header's rules, with inHeader_ set too, so that depth counts from zero and the
// header's elements may be closed.
void XmlElementChecker::Restart(bool end) {
  // An element never closes what the header opened, but the end does: after
  // it the header's scope is put back from the copy.
  if (readingEnd_) {
    // The end may have popped the header's names and written others over them. openNames_ does not
    // shrink, so the copy fits, and the offsets in open_ are right again.
    open_ = headerScope_.open;
    std::copy(headerScope_.names.begin(), headerScope_.names.end(), openNames_.begin());
    bindings_ = headerScope_.bindings;
  }
  damage_ = headerDamage_;
  sawNonAsciiName_ = false;
  inHeader_ = end;
  readingEnd_ = end;
  state_ = State::kContent;
  consumed_ = 0;
  pendingLength_ = 0;
  run_ = 0;
  // Drops whatever an unfinished or damaged element left open; the header's entries lie below and
  // are untouched.
  open_.resize(headerDepth_);
  namesSize_ = headerNamesSize_;
  bindings_.resize(headerBindings_);
  elementSeen_ = false;
}

// Returns false once damage is known, from this call or an earlier one; the rest of the bytes then
// goes unread.
bool XmlElementChecker::Feed(std::string_view bytes) {
  if (damage_) return false;
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* p = begin;
  const auto* end = begin + bytes.size();
  // First the end of a character that the last piece began.
  while (pendingLength_ > 0 && p < end) {
    // Grows a byte at a time until the character decodes. DecodeUtf8 asks for four bytes at most,
    // so no more gather here.
    pending_[pendingLength_++] = *p++;
    uint32_t c = 0;
    const int length = DecodeUtf8(pending_, pendingLength_, c);
    if (length == 0) {
      return FailAt(pendingAt_, "The byte here does not begin a UTF-8 character.");
    }
    if (length < 0) continue;
    pendingLength_ = 0;
    // The character is reported where its first byte lay, in an earlier piece.
    at_ = pendingAt_;
    if (!IsXmlChar(c)) {
      return Fail("The character " + CodePoint(c) + " here is one that XML does not allow.");
    }
    if (!Step(c)) return false;
  }
  const bool going = Run(begin, p, end);
  // The piece may be gone before the next one comes.
  KeepBorrowedNames();
  // Moved on after Run, which adds its position in this piece to it: during a call, consumed_ is
  // the offset of the piece's first byte.
  consumed_ += static_cast<int64_t>(bytes.size());
  return going;
}

// Alternates between FastRun, which skips as far as it can, and one Step for the character it
// stopped at. As a step follows whenever bytes are left, the loop advances even when FastRun does
// not move.
bool XmlElementChecker::Run(const unsigned char* begin, const unsigned char* p,
                            const unsigned char* end) {
  while (p < end) {
    p = FastRun(p, end);
    if (p == end) break;
    uint32_t c = *p;
    int length = 1;
    at_ = consumed_ + (p - begin);
    if (c >= 0x80) {
      if (charset_ == XmlCharset::kSingleByte) {
        // For example 0xE9 becomes 0x100E9, which IsXmlChar and IsNameStartChar both accept.
        c += kSingleByteBase;
      } else {
        length = DecodeUtf8(p, end - p, c);
        if (length < 0) {
          // The piece ends inside a character: its one to three bytes wait in pending_ for the
          // next Feed.
          pendingLength_ = static_cast<int>(end - p);
          std::copy(p, end, pending_);
          pendingAt_ = at_;
          return true;
        }
        if (length == 0) return Fail("The byte here does not begin a UTF-8 character.");
      }
    }
    if (!IsXmlChar(c)) {
      return Fail("The character " + CodePoint(c) + " here is one that XML does not allow.");
    }
    if (!Step(c)) return false;
    p += length;
  }
  return true;
}

// Reads ahead over what needs no step in the current state, and leaves run_ and the name buffers
// as the steps would have left them. Returning |p| unmoved is no failure: the character then goes
// to Step.
const unsigned char* XmlElementChecker::FastRun(const unsigned char* p, const unsigned char* end) {
  const unsigned char* const from = p;
  // Up to the next byte worth a look, past whole characters above U+007F
  // that XML allows, which need no more than that here.
  const auto plain = [&](unsigned char a, unsigned char b, unsigned char c) {
    // Also stops at a character that is cut off, malformed or forbidden, so that Run decodes it
    // and reports it or waits for its rest.
    for (;;) {
      p = FindNotablePlainByte(p, end, a, b, c);
      if (p == end || *p < 0x80 || !SkipAllowedCharacter(p, end)) return;
    }
  };
  // A name's bytes after its first, up to a ":" (the character after which
  // must begin a name again).
  const auto nameRun = [&](std::string& into, size_t nameBegin) {
    // A name's first character, and the one after a colon, obey a stricter rule than kNameByte, so
    // they are left to the steps.
    if (into.size() <= nameBegin || into.back() == ':') return;
    while (p < end && HasByteClass(*p, kNameByte)) ++p;
    into.append(reinterpret_cast<const char*>(from), static_cast<size_t>(p - from));
  };
  switch (state_) {
    case State::kContent:
      // The header and the document's end are stepped but for blanks outside the outermost
      // element, as ContentRun works by the rules of request elements.
      if (inHeader_) {
        if (OutsideElement()) {
          while (p < end && HasByteClass(*p, kBlankByte)) ++p;
        }
        break;
      }
      // After "]]" the next character may be the forbidden ">", which ContentRun would take for
      // plain text.
      if (run_ >= 2) break;
      return ContentRun(p, end);
    case State::kValue:
      // A namespace declaration's value goes through the steps instead, since its characters are
      // collected.
      if (!recordValue_) plain('<', '&', static_cast<unsigned char>(quote_));
      break;
    case State::kComment:
      // With one dash seen, moving at all means that the next byte was no dash, so the count
      // starts over. After two dashes the step has to see what follows.
      if (run_ < 2) {
        plain('-', '-', '-');
        if (p != from) run_ = 0;
      }
      break;
    case State::kCData:
      if (run_ < 2) {
        plain(']', ']', ']');
        if (p != from) run_ = 0;
      }
      break;
    case State::kInstruction:
      // After a "?" the next character decides whether the instruction ends, so it is stepped.
      if (run_ == 0) plain('?', '?', '?');
      break;
    case State::kStartName:
    case State::kEndName:
      nameRun(tagName_, 0);
      break;
    case State::kAttributeName:
      nameRun(attributeNames_, attributes_.back().nameBegin);
      break;
    default:
      break;
  }
  return p;
}

// Opens an element whose name is copied to the top of openNames_, for names built in a buffer that
// the next tag reuses. The entry holds an offset, not a pointer, because the storage may move when
// it grows.
void XmlElementChecker::PushName(const char* name, size_t length) {
  // The kept names stay below the borrowed ones.
  KeepBorrowedNames();
  // The names live in a buffer that only grows, so that opening an element
  // takes no allocation once the document's nesting has been seen.
  if (openNames_.size() < namesSize_ + length) openNames_.resize(2 * (namesSize_ + length));
  // Names are short: a loop beats a call of memmove.
  char* const into = &openNames_[namesSize_];
  for (size_t i = 0; i < length; ++i) into[i] = name[i];
  open_.push_back({nullptr, static_cast<uint32_t>(namesSize_), static_cast<uint32_t>(length)});
  namesSize_ += length;
}

// Opens an element whose name stays in the piece being fed. The pointer is good until Feed
// returns, and KeepBorrowedNames replaces it before then.
inline void XmlElementChecker::BorrowName(const char* name, size_t length) {
  open_.push_back({name, 0, static_cast<uint32_t>(length)});
}

// Copies names from the outermost inwards, so that their offsets rise with the depth. PopName
// depends on this order: it frees storage by falling back to the popped name's offset.
void XmlElementChecker::KeepBorrowedNames() {
  // Few elements are open, and few pieces end inside an element.
  for (OpenName& name : open_) {
    if (name.borrowed == nullptr) continue;
    if (openNames_.size() < namesSize_ + name.length) {
      openNames_.resize(2 * (namesSize_ + name.length));
    }
    std::copy(name.borrowed, name.borrowed + name.length, &openNames_[namesSize_]);
    name.borrowed = nullptr;
    name.kept = static_cast<uint32_t>(namesSize_);
    namesSize_ += name.length;
  }
}

// The end tag of the open element, written without blanks.
inline bool XmlElementChecker::FastEndTag(const unsigned char*& p, const unsigned char* end) {
  const auto left = static_cast<size_t>(end - p);
  if (OutsideElement()) return false;
  const OpenName& top = open_.back();
  const size_t length = top.length;
  // The whole tag takes length + 3 bytes: "</id>" has a name of 2 and its ">" at p[4]. A blank
  // before the ">" fails here and goes to the steps.
  if (left < length + 3 || p[length + 2] != '>') return false;
  // Open names are kept in the document's own bytes, so names with bytes of 0x80 and above can be
  // compared with the piece directly. A mismatch is left to EndEndTag, which words the damage.
  if (!SameBytes(NameData(top), p + 2, length)) return false;
  PopName();
  while (!bindings_.empty() && bindings_.back().depth > open_.size()) bindings_.pop_back();
  p += length + 3;
  run_ = 0;
  return true;
}

// Text, references and the simplest tags, which make up most of a
// document's content: one loop, with no step between them. Whatever it
// does not know is left to the steps, from its first byte.
const unsigned char* XmlElementChecker::ContentRun(const unsigned char* p,
                                                   const unsigned char* end) {
  if (inHeader_) return p;
  // When the piece's last byte ends names (as the ">" that ends most pieces
  // does), the loop over a name need not watch for the end.
  const bool lastStops = !HasByteClass(end[-1], kNameByte);
  for (;;) {
    // Before the request element, blanks and its start tag are read here. After it, or at anything
    // else such as a comment, the steps take over.
    if (open_.size() == headerDepth_) {
      while (p < end && HasByteClass(*p, kBlankByte)) ++p;
      if (p == end || *p != '<' || elementSeen_ || !FastTag(p, end)) return p;
      continue;
    }
    const unsigned char* const textStart = p;
    for (;;) {
      while (p < end && HasByteClass(*p, kPlainTextByte)) ++p;
      if (p == end) break;
      if (*p == '&') {
        if (!FastReference(p, end)) break;
        continue;
      }
      if (*p < 0x80 || !SkipAllowedCharacter(p, end)) break;
    }
    // Text or a reference breaks a row of "]". Standing still does not, so a bracket stepped just
    // before still counts.
    if (p != textStart) run_ = 0;
    if (p == end || *p != '<' || end - p < 2) return p;
    if (p[1] == '/') {
      if (!FastEndTag(p, end)) return p;
      continue;
    }
    // The start tag of most elements inside a request element, "<name>",
    // at once; every other one in full.
    const unsigned char* q = p + 1;
    if (HasByteClass(*q, kNameStartByte)) {
      ++q;
      if (lastStops) {
        while (HasByteClass(*q, kNameByte)) ++q;
      } else {
        while (q < end && HasByteClass(*q, kNameByte)) ++q;
      }
      if (q < end && *q == '>') {
        // Without a prefix or an attribute there is nothing to declare or look up, and as an
        // element is already open inside the header's scope, elementSeen_ is set by now.
        BorrowName(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(q - p - 1));
        p = q + 1;
        run_ = 0;
        continue;
      }
    }
    if (!FastTag(p, end)) return p;
  }
}

// Past the character above U+007F at |p| when it is whole in the piece and
// one that XML allows; else nothing moves.
bool XmlElementChecker::SkipAllowedCharacter(const unsigned char*& p, const unsigned char* end) {
  // In a single-byte code page a byte of 0x80 and above is a whole character, taken as a letter.
  if (charset_ == XmlCharset::kSingleByte) {
    ++p;
    return true;
  }
  // Two bytes, the letters of most European text, are always a character
  // that XML allows (U+0080 to U+07FF).
  if (p[0] >= 0xC2 && p[0] <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
    p += 2;
    return true;
  }
  uint32_t character = 0;
  const int length = DecodeUtf8(p, end - p, character);
  // Cut off, malformed or forbidden: Run meets the same bytes again and decides which.
  if (length <= 0 || !IsXmlChar(character)) return false;
  p += length;
  return true;
}

// A reference to one of the five entities, or a character reference, whole
// in the piece.
bool XmlElementChecker::FastReference(const unsigned char*& p, const unsigned char* end) {
  const auto left = static_cast<size_t>(end - p);
  // Twelve bytes leave room for nine decimal or eight hex digits before the ";", and 999999999 and
  // 0xFFFFFFFF both fit in 32 bits. A longer reference, leading zeros included, goes to the steps.
  const std::string_view rest(reinterpret_cast<const char*>(p), std::min<size_t>(left, 12));
  if (rest.size() > 2 && rest[1] == '#') {
    const bool hex = rest[2] == 'x';
    size_t at = hex ? 3 : 2;
    const size_t digitsStart = at;
    uint32_t value = 0;
    for (; at < rest.size() && rest[at] != ';'; ++at) {
      const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(rest[at]));
      if (hex ? !IsHexDigit(digit) : !(digit >= '0' && digit <= '9')) return false;
      value = value * (hex ? 16 : 10) + (hex ? HexValue(digit) : digit - '0');
    }
    // Short enough that the value cannot have overflowed.
    if (at == rest.size() || at == digitsStart || !IsXmlChar(value)) return false;
    p += at + 1;
    return true;
  }
  // Another entity name, or a reference cut off by the piece's end, matches none of these and is
  // left to StepReference.
  for (const std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
    if (rest.substr(0, entity.size()) == entity) {
      p += entity.size();
      return true;
    }
  }
  return false;
}

// The tags of most documents, read at once where the piece holds them
// whole: the end tag of the open element written without blanks, and a
// start tag whose names have no prefix and whose attribute values hold only
// ASCII and no reference. Namespace declarations are left to the steps.
bool XmlElementChecker::FastTag(const unsigned char*& p, const unsigned char* end) {
  // No member and not |p| either is changed until the whole tag has been read, so that after a
  // false return the steps can start over at the "<".
  const auto left = static_cast<size_t>(end - p);
  if (left < 3) return false;
  if (p[1] == '/') return FastEndTag(p, end);
  // When the piece's last byte ends names and blanks (as the ">" that ends
  // most pieces does), the loops over them need not watch for the end.
  const bool lastStops = !HasByteClass(end[-1], kNameByte | kBlankByte);
  const auto nameAt = [&](const unsigned char* q) {
    if (q == end || !HasByteClass(*q, kNameStartByte)) return q;
    ++q;
    if (q == end) return q;
    if (lastStops) {
      while (HasByteClass(*q, kNameByte)) ++q;
    } else {
      while (q < end && HasByteClass(*q, kNameByte)) ++q;
    }
    return q;
  };
  const auto blanks = [&](const unsigned char* q) {
    if (q == end) return q;
    if (lastStops) {
      while (HasByteClass(*q, kBlankByte)) ++q;
    } else {
      while (q < end && HasByteClass(*q, kBlankByte)) ++q;
    }
    return q;
  };
  const unsigned char* const name = p + 1;
  // A prefixed name stops at its ":" and is turned away in the loop below, where a blank, ">" or
  // "/" is due.
  const unsigned char* q = nameAt(name);
  if (q == name) return false;
  const auto nameLength = static_cast<size_t>(q - name);
  constexpr size_t kMostAttributes = 8;
  // Left unset: most tags have no attribute to put there.
  struct Span {
    const char* at;
    size_t length;
  };
  Span names[kMostAttributes];
  size_t count = 0;
  for (;;) {
    const unsigned char* const afterBlanks = blanks(q);
    if (afterBlanks == end) return false;
    if (*afterBlanks == '>' || *afterBlanks == '/') {
      q = afterBlanks;
      break;
    }
    // Without a blank the tag is damaged, and with a ninth attribute the array is full; either way
    // the steps judge it.
    if (afterBlanks == q || count == kMostAttributes) return false;
    const unsigned char* const attribute = afterBlanks;
    q = nameAt(attribute);
    if (q == attribute || q == end) return false;
    const std::string_view attributeName(reinterpret_cast<const char*>(attribute),
                                         static_cast<size_t>(q - attribute));
    // Most names are told from "xmlns" by their first letter.
    if (attributeName[0] == 'x' && attributeName.substr(0, 5) == "xmlns") return false;
    // A repeat is left to EndStartTag, which finds it again and words the damage.
    for (size_t i = 0; i < count; ++i) {
      if (std::string_view(names[i].at, names[i].length) == attributeName) return false;
    }
    names[count++] = {attributeName.data(), attributeName.size()};
    q = blanks(q);
    if (q == end || *q != '=') return false;
    q = blanks(q + 1);
    if (q == end || (*q != '"' && *q != '\'')) return false;
    const unsigned char quote = *q++;
    // kPlainValueByte leaves out both quotes, so the one that does not close the value is let
    // through by name.
    while (q < end && *q != quote &&
           (HasByteClass(*q, kPlainValueByte) || *q == '"' || *q == '\'')) {
      ++q;
    }
    if (q == end || *q != quote) return false;
    ++q;
  }
  const bool empty = *q == '/';
  if (empty && (q + 1 == end || q[1] != '>')) return false;
  // This is the request element itself: its name is kept for messages, and a second element beside
  // it will be refused.
  if (OutsideElement()) {
    elementSeen_ = true;
    elementName_.assign(reinterpret_cast<const char*>(name), nameLength);
  }
  // An empty element opens nothing, so no end tag is awaited for it.
  if (!empty) BorrowName(reinterpret_cast<const char*>(name), nameLength);
  p = q + (empty ? 2 : 1);
  run_ = 0;
  return true;
}

// A borrowed name has no storage in openNames_ to give back.
void XmlElementChecker::PopName() {
  if (open_.back().borrowed == nullptr) namesSize_ = open_.back().kept;
  open_.pop_back();
}

std::string_view XmlElementChecker::TopName() const {
  if (open_.empty()) return std::string_view();
  return std::string_view(NameData(open_.back()), open_.back().length);
}

// The header and the document's end are outside when nothing is open, a request element when the
// depth is back at the header's.
bool XmlElementChecker::OutsideElement() const {
  return inHeader_ ? open_.empty() : open_.size() == headerDepth_;
}

bool XmlElementChecker::Fail(std::string sentence) { return FailAt(at_, std::move(sentence)); }

// Returns false, so that callers can hand it on as their own result. readingEnd_ is asked first
// because the end has inHeader_ set too.
bool XmlElementChecker::FailAt(int64_t offset, std::string sentence) {
  XmlDamage damage;
  damage.place = readingEnd_ ? XmlDamage::Place::kEnd
                 : inHeader_ ? XmlDamage::Place::kHeader
                             : XmlDamage::Place::kElement;
  damage.offset = offset;
  damage.sentence = std::move(sentence);
  damage_ = std::move(damage);
  return false;
}

bool XmlElementChecker::NameCharacter(uint32_t c, std::string& into, bool first) {
  if (first ? !IsNameStartChar(c) : !IsNameChar(c)) {
    // Printable ASCII is shown as itself; a blank or a character above ASCII is shown by its code
    // point.
    if (c < 0x80 && c > 0x20) {
      return Fail(std::string("The character \"") + static_cast<char>(c) + "\" cannot " +
                  (first ? "begin" : "stand in") + " a name here.");
    }
    return Fail("The character " + CodePoint(c) + " cannot " + (first ? "begin" : "stand in") +
                " a name.");
  }
  if (c >= 0x80) {
    sawNonAsciiName_ = true;
    if (charset_ == XmlCharset::kSingleByte) {
      // Back to the byte that stands in the document, so that FastEndTag can compare the kept name
      // with the piece.
      into += static_cast<char>(c - kSingleByteBase);
      return true;
    }
  }
  AppendUtf8(into, c);
  return true;
}

void XmlElementChecker::AppendValue(uint32_t c) {
  if (charset_ == XmlCharset::kSingleByte && c >= kSingleByteBase && c < kSingleByteBase + 0x100) {
    values_ += static_cast<char>(c - kSingleByteBase);
  } else {
    AppendUtf8(values_, c);
  }
}

// A character of an attribute value as written (not by a reference): only
// the values of namespace declarations are kept, normalised as an XML reader
// normalises them, so that two spellings of one namespace compare equal.
bool XmlElementChecker::ValueCharacter(uint32_t c) {
  if (!recordValue_) return true;
  // A carriage return and line feed together become one blank: the return writes it, and the line
  // feed after it is dropped.
  const bool lineFeedAfterReturn = c == '\n' && lastWasCarriageReturn_;
  lastWasCarriageReturn_ = c == '\r';
  if (lineFeedAfterReturn) return true;
  AppendValue(zb::IsXmlBlank(c) ? ' ' : c);
  return true;
}

// Called once a name is complete. NameCharacter has passed its characters, so what is left to
// check is where a colon stands and what follows it.
bool XmlElementChecker::CheckQualifiedName(std::string_view name, int64_t offset,
                                           const char* what) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  const auto refuse = [&] {
    return FailAt(offset, std::string("The ") + what + " name \"" + std::string(name) +
                              "\" is no name that namespaces allow: at most one \":\", with a "
                              "name on either side.");
  };
  if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string::npos) {
    return refuse();
  }
  // The part after the colon must begin as a name does: in "a:1b" the 1 has passed as a name
  // character and is refused here.
  const auto* rest = reinterpret_cast<const unsigned char*>(name.data() + colon + 1);
  uint32_t c = rest[0];
  if (c >= 0x80) {
    if (charset_ == XmlCharset::kSingleByte) return true;
    DecodeUtf8(rest, static_cast<ptrdiff_t>(name.size() - colon - 1), c);
  }
  return IsNameStartChar(c) ? true : refuse();
}

// Searches from the innermost declaration outwards, so that an inner one hides an outer one of the
// same prefix. Null means that the prefix is not declared.
const std::string* XmlElementChecker::UriOf(std::string_view prefix) const {
  for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
    if (binding->prefix == prefix) return &binding->uri;
  }
  return nullptr;
}

// Judges a start tag as a whole, at its ">", since a namespace declaration may stand after the
// names that use it. Names repeated as written come first, then the declarations, then the
// prefixes, and last the repeats that show once prefixes are resolved.
bool XmlElementChecker::EndStartTag(bool empty) {
  const auto nameOf = [&](const Attribute& attribute) {
    return std::string_view(attributeNames_)
        .substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
  };
  // Each attribute once.
  if (attributes_.size() > 1) {
    std::vector<std::string_view> names;
    for (const Attribute& attribute : attributes_) names.push_back(nameOf(attribute));
    if (const std::optional<size_t> repeat = FirstRepeat(names)) {
      return FailAt(attributes_[*repeat].offset, "The attribute \"" + std::string(names[*repeat]) +
                                                     "\" is given twice in the start tag " +
                                                     Quoted(tagName_) + ".");
    }
  }
  // The depth this element has once it is open. Its bindings carry this number and are dropped
  // when fewer elements than that are open.
  const size_t depth = open_.size() + 1;
  // The tag's namespace declarations, which hold for the tag itself.
  for (const Attribute& attribute : attributes_) {
    if (!attribute.declaration) continue;
    const std::string_view name = nameOf(attribute);
    // "xmlns:p" gives p, and "xmlns" alone gives the empty prefix of a default namespace.
    const std::string_view prefix = name.size() > 5 ? name.substr(6) : std::string_view();
    const std::string_view uri = std::string_view(values_).substr(
        attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
    const auto refuse = [&](const std::string& why) {
      return FailAt(attribute.offset, "The namespace declaration " + std::string(name) + " " + why);
    };
    if (prefix == "xmlns") return refuse("declares the prefix xmlns, which no document may.");
    if (prefix == "xml") {
      if (uri != kXmlNamespace) {
        return refuse("binds the prefix xml to another namespace than its own.");
      }
      continue;
    }
    if (uri == kXmlNamespace || uri == kXmlnsNamespace) {
      return refuse("binds a namespace name that is reserved to the prefix xml or xmlns.");
    }
    // A default namespace is checked above but not recorded, because names without a prefix are
    // not looked up.
    if (prefix.empty()) continue;
    if (uri.empty()) {
      return refuse("undeclares a prefix (an empty namespace name), which XML 1.0 does not allow.");
    }
    bindings_.push_back({std::string(prefix), std::string(uri), depth});
  }
  const auto prefixOf = [](std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  };
  const auto bound = [&](std::string_view prefix) -> const std::string* {
    static const std::string xmlNamespace(kXmlNamespace);
    // The prefix xml is bound without a declaration, so it has no entry in bindings_.
    if (prefix == "xml") return &xmlNamespace;
    return UriOf(prefix);
  };
  const std::string_view elementPrefix = prefixOf(tagName_);
  if (!elementPrefix.empty() && !bound(elementPrefix)) {
    return FailAt(tagNameAt_, "The prefix \"" + std::string(elementPrefix) + "\" of " +
                                  Quoted(tagName_) + " is not declared here.");
  }
  // Attributes of one namespace and local name, through different prefixes,
  // are given twice too.
  using ExpandedName = std::pair<std::string_view, std::string_view>;
  // These pairs are views into bindings_ and attributeNames_, neither of which changes until the
  // pairs have been compared.
  std::vector<ExpandedName> expanded;
  std::vector<size_t> expandedAttribute;
  for (size_t i = 0; i < attributes_.size(); ++i) {
    const Attribute& attribute = attributes_[i];
    if (attribute.declaration) continue;
    const std::string_view name = nameOf(attribute);
    const std::string_view prefix = prefixOf(name);
    if (prefix.empty()) continue;
    const std::string* uri = bound(prefix);
    if (!uri) {
      return FailAt(attribute.offset, "The prefix \"" + std::string(prefix) +
                                          "\" of the attribute " + std::string(name) +
                                          " is not declared here.");
    }
    // With p and q bound to one namespace, p:a and q:a become equal pairs here. Attributes without
    // a prefix are in no namespace, and their repeats were found above.
    expanded.emplace_back(*uri, name.substr(prefix.size() + 1));
    expandedAttribute.push_back(i);
  }
  if (const std::optional<size_t> repeat = FirstRepeat(expanded)) {
    // Looks for the repeat's partner, for the message. The search ends because FirstRepeat names a
    // key that has an equal before it.
    size_t earlier = 0;
    while (expanded[earlier] != expanded[*repeat]) ++earlier;
    return FailAt(attributes_[expandedAttribute[*repeat]].offset,
                  "The attributes " + std::string(nameOf(attributes_[expandedAttribute[earlier]])) +
                      " and " + std::string(nameOf(attributes_[expandedAttribute[*repeat]])) +
                      " are one attribute of one namespace, given twice.");
  }
  state_ = State::kContent;
  run_ = 0;
  // An empty element's declarations end with it. The elements still open have smaller depths, so
  // their bindings stay.
  if (empty) {
    while (!bindings_.empty() && bindings_.back().depth >= depth) bindings_.pop_back();
    return true;
  }
  // Copied, since tagName_ is overwritten by the next tag that is stepped.
  PushName(tagName_.data(), tagName_.size());
  return true;
}

bool XmlElementChecker::EndEndTag() {
  const std::string_view open = TopName();
  if (open != tagName_) {
    return FailAt(markupAt_, "The end tag </" + tagName_ + "> does not match the start tag " +
                                 Quoted(open) + ", which is still open.");
  }
  PopName();
  while (!bindings_.empty() && bindings_.back().depth > open_.size()) bindings_.pop_back();
  // The header has to leave an element open for the request elements; the document's end may close
  // the last one.
  if (inHeader_ && !readingEnd_ && open_.empty()) {
    return FailAt(markupAt_, "The header closes its outermost element, so nothing can follow it.");
  }
  state_ = State::kContent;
  run_ = 0;
  return true;
}

bool XmlElementChecker::StepReference(uint32_t c) {
  // Goes back to where the "&" stood. Clearing run_ means that brackets before the reference no
  // longer count towards a "]]>".
  const auto back = [&] {
    state_ = reference_ == Reference::kText ? State::kContent : State::kValue;
    run_ = 0;
    return true;
  };
  switch (state_) {
    case State::kReference:
      if (c == '#') {
        state_ = State::kCharacterReference;
        return true;
      }
      if (c != ':' && IsNameStartChar(c)) {
        entityName_.clear();
        AppendUtf8(entityName_, c);
        state_ = State::kEntityName;
        return true;
      }
      return FailAt(referenceAt_,
                    "A \"&\" that begins no entity or character reference: text writes it as "
                    "&amp;.");
    case State::kEntityName: {
      if (c == ';') {
        uint32_t value = 0;
        if (!IsPredefinedEntity(entityName_, value)) {
          return FailAt(referenceAt_,
                        "The reference &" + entityName_ +
                            "; names no entity: a request element may use &lt; &gt; &amp; "
                            "&apos; and &quot; only (declarations of the document type are not "
                            "applied).");
        }
        // In a namespace declaration the character meant by the reference joins the recorded
        // value, so that spellings with and without references compare equal.
        if (recordValue_) AppendValue(value);
        return back();
      }
      if (c == ':' || !IsNameChar(c)) {
        return FailAt(referenceAt_, "The reference &" + entityName_ +
                                        " does not end with \";\": text writes a lone \"&\" as "
                                        "&amp;.");
      }
      // Dropping the rest cannot make a long name match: the five names have four letters at most.
      if (entityName_.size() < kLongestEntityName) AppendUtf8(entityName_, c);
      return true;
    }
    case State::kCharacterReference:
      characterValue_ = 0;
      digits_ = 0;
      if (c == 'x') {
        state_ = State::kHexStart;
        return true;
      }
      if (c >= '0' && c <= '9') {
        characterValue_ = c - '0';
        state_ = State::kDecimal;
        return true;
      }
      return FailAt(referenceAt_,
                    "A character reference is written &#digits; or &#xhex-digits; (a small x).");
    case State::kHexStart:
    case State::kHex:
    case State::kDecimal: {
      // The value is held at 0x110000 at most, and 0x110000 * 16 + 15 = 0x110000F still fits in 32
      // bits, so a long row of digits cannot wrap round to an allowed character.
      const bool hex = state_ != State::kDecimal;
      // With no hex digit yet, a ";" goes on to the digit test below and fails there.
      if (c == ';' && state_ != State::kHexStart) {
        // Refuses &#0; and the surrogates as well as values past U+10FFFF.
        if (!IsXmlChar(characterValue_)) {
          return FailAt(referenceAt_,
                        "The character reference refers to " +
                            (characterValue_ > 0x10FFFF ? std::string("no character at all")
                                                        : CodePoint(characterValue_)) +
                            ", which XML does not allow.");
        }
        if (recordValue_) AppendValue(characterValue_);
        return back();
      }
      if (hex ? !IsHexDigit(c) : !(c >= '0' && c <= '9')) {
        return FailAt(referenceAt_,
                      "A character reference is written &#digits; or &#xhex-digits;, and ends "
                      "with \";\".");
      }
      // Past U+10FFFF the value only needs to stay too large.
      characterValue_ = std::min<uint32_t>(
          characterValue_ * (hex ? 16 : 10) + (hex ? HexValue(c) : c - '0'), 0x110000);
      state_ = hex ? State::kHex : State::kDecimal;
      return true;
    }
    default:
      return true;
  }
}

// Takes one decoded character, whose offset is in at_. Returns true to go on, and false when
// damage has been recorded. Where a character ends one construct and also belongs to the next, the
// same call judges it in the new state.
bool XmlElementChecker::Step(uint32_t c) {
  switch (state_) {
    case State::kContent:
      // A reference or a bracket is refused here too, being neither "<" nor a blank.
      if (OutsideElement() && c != '<' && !zb::IsXmlBlank(c)) {
        if (inHeader_) {
          return Fail(readingEnd_ ? "Text after the end of the document's outermost element."
                                  : "Text outside every element of the header.");
        }
        return Fail(elementSeen_
                        ? "Text after the end of the request element " + Quoted(elementName_) + "."
                        : std::string("Text outside the request element."));
      }
      if (c == '<') {
        markupAt_ = at_;
        state_ = State::kMarkup;
      } else if (c == '&') {
        reference_ = Reference::kText;
        referenceAt_ = at_;
        state_ = State::kReference;
      } else if (c == ']') {
        // Counts brackets in a row. Two or more make a following ">" an error, so "]]]>" is caught
        // as well.
        ++run_;
      } else if (c == '>' && run_ >= 2) {
        return Fail("\"]]>\" in text, where it would end a CDATA section that never began.");
      } else {
        run_ = 0;
      }
      return true;

    case State::kMarkup:
      if (c == '/') {
        // A request element may not close what the header opened, even when the name matches.
        if (OutsideElement()) {
          return FailAt(markupAt_, inHeader_ ? std::string("An end tag that closes no element.")
                                             : "An end tag that would close " + Quoted(TopName()) +
                                                   ", which the header opened.");
        }
        tagName_.clear();
        state_ = State::kEndName;
        return true;
      }
      if (c == '!') {
        state_ = State::kBang;
        return true;
      }
      if (c == '?') {
        target_.clear();
        state_ = State::kTarget;
        return true;
      }
      // NameCharacter refuses it, with a message that points at the character instead of the "<".
      if (c >= 0x80 && !IsNameStartChar(c)) return NameCharacter(c, tagName_, true);
      if (!IsNameStartChar(c)) {
        return FailAt(markupAt_, "A \"<\" that begins no tag: text writes it as &lt;.");
      }
      if (OutsideElement()) {
        if (inHeader_ ? documentElementSeen_ : elementSeen_) {
          return FailAt(markupAt_, inHeader_ ? std::string("A second outermost element.")
                                             : "A second element after the end of the request "
                                               "element " +
                                                   Quoted(elementName_) + ".");
        }
      }
      // The tag's attributes hold offsets into these buffers, so they are emptied together, once
      // per start tag.
      tagName_.clear();
      attributeNames_.clear();
      values_.clear();
      attributes_.clear();
      tagNameAt_ = at_;
      state_ = State::kStartName;
      return NameCharacter(c, tagName_, true);

    case State::kStartName:
    case State::kTagBlank:
      // The character that ends the name is also the first one after it, so it is judged again
      // below as a blank, ">" or "/".
      if (state_ == State::kStartName && (zb::IsXmlBlank(c) || c == '>' || c == '/')) {
        if (!CheckQualifiedName(tagName_, tagNameAt_, "element")) return false;
        if (OutsideElement()) {
          if (inHeader_) {
            documentElementSeen_ = true;
          } else {
            elementSeen_ = true;
            elementName_ = tagName_;
          }
        }
        blankBefore_ = false;
        state_ = State::kTagBlank;
      }
      if (state_ == State::kStartName) return NameCharacter(c, tagName_, false);
      if (zb::IsXmlBlank(c)) {
        blankBefore_ = true;
        return true;
      }
      if (c == '>') return EndStartTag(false);
      if (c == '/') {
        state_ = State::kEmptyTagEnd;
        return true;
      }
      if (!IsNameStartChar(c)) {
        return Fail("The start tag " + Quoted(tagName_) +
                    " holds something that is no attribute: an attribute is written "
                    "name=\"value\".");
      }
      // Refuses a="1"b="2": a closing quote clears the flag and a blank sets it.
      if (!blankBefore_) {
        return Fail("Two attributes of " + Quoted(tagName_) + " without a blank between them.");
      }
      // Names lie end to end in attributeNames_: for id and lang it holds "idlang", with spans 0
      // to 2 and 2 to 6. The end of the name and the value's span are filled in as they are
      // reached.
      attributes_.push_back({static_cast<uint32_t>(attributeNames_.size()), 0, 0, 0, at_, false});
      state_ = State::kAttributeName;
      return NameCharacter(c, attributeNames_, true);

    case State::kAttributeName:
    case State::kBeforeEquals: {
      Attribute& attribute = attributes_.back();
      if (state_ == State::kAttributeName) {
        // The first character that cannot continue the name ends it, and is then judged below as a
        // blank, "=" or damage.
        if (!zb::IsXmlBlank(c) && c != '=' && IsNameChar(c)) {
          return NameCharacter(c, attributeNames_, false);
        }
        attribute.nameEnd = static_cast<uint32_t>(attributeNames_.size());
        const std::string_view name = std::string_view(attributeNames_).substr(attribute.nameBegin);
        if (!CheckQualifiedName(name, attribute.offset, "attribute")) return false;
        // The colon is compared too, so that a name such as xmlnsx is no declaration.
        attribute.declaration = name == "xmlns" || name.substr(0, 6) == "xmlns:";
        state_ = State::kBeforeEquals;
      }
      if (zb::IsXmlBlank(c)) return true;
      if (c == '=') {
        state_ = State::kBeforeValue;
        return true;
      }
      return Fail(
          "The attribute " +
          attributeNames_.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin) +
          " has no value: an attribute is written name=\"value\".");
    }

    case State::kBeforeValue:
      if (zb::IsXmlBlank(c)) return true;
      if (c != '"' && c != '\'') {
        return Fail("An attribute value must stand in quotes, \" or '.");
      }
      quote_ = static_cast<char>(c);
      // The values of other attributes are checked but not stored, which leaves their spans empty
      // and lets FastRun skip through them.
      recordValue_ = attributes_.back().declaration;
      lastWasCarriageReturn_ = false;
      attributes_.back().valueBegin = static_cast<uint32_t>(values_.size());
      state_ = State::kValue;
      return true;

    case State::kValue:
      if (c == static_cast<uint32_t>(quote_)) {
        attributes_.back().valueEnd = static_cast<uint32_t>(values_.size());
        recordValue_ = false;
        blankBefore_ = false;
        state_ = State::kTagBlank;
        return true;
      }
      if (c == '<') return Fail("A \"<\" in an attribute value: write it as &lt;.");
      if (c == '&') {
        reference_ = Reference::kValue;
        referenceAt_ = at_;
        // Without this, a line feed written right after the reference would be dropped as the
        // second half of a pair that the reference has split.
        lastWasCarriageReturn_ = false;
        state_ = State::kReference;
        return true;
      }
      return ValueCharacter(c);

    case State::kEmptyTagEnd:
      if (c != '>') return Fail("A \"/\" in a start tag must stand right before its \">\".");
      return EndStartTag(true);

    case State::kEndName:
      // While the name is empty, the character has to begin one, so a blank or ">" right after
      // "</" is refused.
      if (tagName_.empty() || (!zb::IsXmlBlank(c) && c != '>')) {
        return NameCharacter(c, tagName_, tagName_.empty());
      }
      state_ = State::kEndBlank;
      [[fallthrough]];
    case State::kEndBlank:
      if (zb::IsXmlBlank(c)) return true;
      if (c == '>') return EndEndTag();
      return Fail("The end tag </" + tagName_ + " must end with \">\" after its name.");

    case State::kReference:
    case State::kEntityName:
    case State::kCharacterReference:
    case State::kDecimal:
    case State::kHexStart:
    case State::kHex:
      return StepReference(c);

    case State::kBang:
      if (c == '-') {
        state_ = State::kCommentOpen;
        return true;
      }
      // The "[" just read is the keyword's first character, so matching goes on at position 1.
      if (c == '[' && !OutsideElement()) {
        run_ = 1;
        state_ = State::kCDataOpen;
        return true;
      }
      // A document type declaration may stand once, in the header, before the outermost element.
      // The "D" counts as the keyword's first letter.
      if (c == 'D' && inHeader_ && OutsideElement() && !doctypeSeen_ && !documentElementSeen_) {
        run_ = 1;
        state_ = State::kDoctypeOpen;
        return true;
      }
      return FailAt(markupAt_, c == '[' ? "A CDATA section outside every element."
                                        : "\"<!\" that begins no comment or CDATA section here.");

    case State::kCommentOpen:
      if (c != '-') return FailAt(markupAt_, "A comment begins with \"<!--\".");
      // The opening dashes do not count towards the end, so "<!-->" leaves the comment open.
      run_ = 0;
      state_ = State::kComment;
      return true;

    case State::kComment:
      if (run_ == 2) {
        // The offset reported is that of the first of the two dashes, which take one byte each.
        if (c != '>') {
          return FailAt(at_ - 2, "\"--\" inside a comment, where only its end \"-->\" may stand.");
        }
        state_ = State::kContent;
        run_ = 0;
        return true;
      }
      run_ = c == '-' ? run_ + 1 : 0;
      return true;

    case State::kCDataOpen:
    case State::kDoctypeOpen: {
      const std::string_view keyword =
          state_ == State::kCDataOpen ? kCDataKeyword : kDoctypeKeyword;
      // run_ is the position of the letter that is due, and on a mismatch the length of what did
      // match.
      if (c != static_cast<unsigned char>(keyword[static_cast<size_t>(run_)])) {
        return FailAt(
            markupAt_,
            "\"<!" + std::string(keyword.substr(0, static_cast<size_t>(run_))) + "\" begins no " +
                (state_ == State::kCDataOpen ? "CDATA section" : "document type declaration") +
                ".");
      }
      if (++run_ < static_cast<int>(keyword.size())) return true;
      run_ = 0;
      if (state_ == State::kCDataOpen) {
        state_ = State::kCData;
      } else {
        doctypeQuote_ = 0;
        doctypeBrackets_ = 0;
        doctypeInner_ = 0;
        state_ = State::kDoctype;
      }
      return true;
    }

    case State::kCData:
      // More than two brackets are allowed: in "]]]>" the first one is data.
      if (c == '>' && run_ >= 2) {
        state_ = State::kContent;
        run_ = 0;
        return true;
      }
      run_ = c == ']' ? run_ + 1 : 0;
      return true;

    case State::kDoctype:
      return StepDoctype(c);

    case State::kTarget:
      if (!target_.empty() && (zb::IsXmlBlank(c) || c == '?')) {
        if (target_.find(':') != std::string::npos) {
          return FailAt(markupAt_, "The processing instruction's target \"" + target_ +
                                       "\" holds a \":\", which namespaces do not allow there.");
        }
        // The equal offsets show that nothing, not even a blank, stands before the declaration;
        // declarationAt_ is 3 after a byte order mark. "XML" in capitals is refused even there.
        if (IsXmlInAnyCase(target_) &&
            !(inHeader_ && !readingEnd_ && markupAt_ == declarationAt_ && target_ == "xml")) {
          return FailAt(markupAt_,
                        "A processing instruction named \"" + target_ +
                            "\": that name, in any case, is kept for the XML declaration, which "
                            "stands only at the very start of a document.");
        }
        // Right after the target, a "?" must end the instruction.
        run_ = c == '?' ? 2 : 0;
        state_ = State::kInstruction;
        return true;
      }
      return NameCharacter(c, target_, target_.empty());

    case State::kInstruction:
      if (run_ == 2 && c != '>') {
        return Fail("A processing instruction's target is followed by a blank or by \"?>\".");
      }
      if (c == '>' && run_ != 0) {
        state_ = State::kContent;
        run_ = 0;
        return true;
      }
      run_ = c == '?' ? 1 : 0;
      return true;
  }
  return true;
}

// The document type declaration is skipped, not applied: its quoted
// literals, its internal subset in brackets, and the comments and processing
// instructions there, whose quotes and brackets count for nothing.
bool XmlElementChecker::StepDoctype(uint32_t c) {
  // 1 stands for a comment, 2 for a processing instruction and 0 for neither.
  if (doctypeInner_ != 0) {
    const bool comment = doctypeInner_ == 1;
    if (c == '>' && (comment ? run_ >= 2 : run_ == 1)) {
      doctypeInner_ = 0;
      run_ = 0;
    } else {
      run_ = c == (comment ? '-' : '?') ? run_ + 1 : 0;
    }
    return true;
  }
  // Brackets and ">" inside a literal count for nothing until the quote that opened it comes
  // again.
  if (doctypeQuote_ != 0) {
    if (c == static_cast<uint32_t>(doctypeQuote_)) doctypeQuote_ = 0;
    return true;
  }
  if (doctypeBrackets_ > 0) {
    // "<!--" or "<?" begins an inner comment or processing instruction.
    if (c == '<') {
      // run_ counts how much of "<!--" has matched: 1 after "<", 2 after "!", 3 after the first
      // dash. In "<!ELEMENT" the E sets it back to 0.
      run_ = 1;
      return true;
    }
    if (run_ == 1 && c == '?') {
      doctypeInner_ = 2;
      run_ = 0;
      return true;
    }
    if ((run_ == 1 && c == '!') || (run_ == 2 && c == '-')) {
      ++run_;
      return true;
    }
    if (run_ == 3 && c == '-') {
      doctypeInner_ = 1;
      run_ = 0;
      return true;
    }
    run_ = 0;
  }
  if (c == '"' || c == '\'') {
    doctypeQuote_ = static_cast<char>(c);
  } else if (c == '[') {
    ++doctypeBrackets_;
  } else if (c == ']') {
    if (doctypeBrackets_ == 0)
      return Fail("A \"]\" in the document type declaration closes nothing.");
    --doctypeBrackets_;
  } else if (c == '>' && doctypeBrackets_ == 0) {
    // Reached with no bracket open; a ">" inside the brackets ends an inner declaration and
    // changes nothing here.
    doctypeSeen_ = true;
    state_ = State::kContent;
  }
  return true;
}

// Gives the verdict on what was fed since the last restart. What is unfinished is looked for from
// the inside outwards: a cut character, then open markup, then an element that is still open or
// never came. A failure found here is recorded like the others, so that a later Feed refuses bytes
// until the next restart.
std::optional<XmlDamage> XmlElementChecker::Finish() {
  if (damage_) return damage_;
  if (pendingLength_ == 0 && state_ == State::kContent && !readingEnd_ && elementSeen_ &&
      OutsideElement()) {
    // The common case, a sound element, builds no sentence.
    return std::nullopt;
  }
  const int64_t end = consumed_;
  const std::string what = readingEnd_ ? "The document" : "The request element";
  if (pendingLength_ > 0) {
    FailAt(pendingAt_, what + " ends inside a UTF-8 character.");
  } else if (state_ != State::kContent) {
    const char* where = "a tag";
    switch (state_) {
      case State::kComment:
      case State::kCommentOpen:
        where = "a comment";
        break;
      case State::kCData:
        where = "a CDATA section";
        break;
      case State::kTarget:
      case State::kInstruction:
        where = "a processing instruction";
        break;
      case State::kReference:
      case State::kEntityName:
      case State::kCharacterReference:
      case State::kDecimal:
      case State::kHexStart:
      case State::kHex:
        where = reference_ == Reference::kText ? "a reference" : "an attribute value";
        break;
      case State::kValue:
        where = "an attribute value";
        break;
      default:
        break;
    }
    FailAt(end, what + " ends inside " + where + ".");
  } else if (readingEnd_) {
    // After the document's end no element may be open, those of the header included.
    if (!open_.empty()) {
      FailAt(end, what + " ends inside " + Quoted(TopName()) + ", which is never closed.");
    }
  } else if (!elementSeen_) {
    FailAt(end, "There is no element here.");
  } else if (!OutsideElement()) {
    FailAt(end,
           "The request element ends inside " + Quoted(TopName()) + ", which is never closed.");
  }
  return damage_;
}

// The whole check for a single element. The constructor has already called Begin, so the element
// can be fed at once.
std::optional<XmlDamage> CheckRequestElement(std::string_view header, std::string_view element,
                                             XmlCharset charset) {
  XmlElementChecker checker(header, charset);
  if (checker.headerDamage()) return checker.headerDamage();
  checker.Feed(element);
  return checker.Finish();
}

}  // namespace zvimport
