#include "segmentation/byte_search.h"

#include <cstring>

#include "platform/sse2_support.h"
#include "segmentation/xml_lexing.h"

#if ZB_HAS_SSE2_LOOPS
#include <emmintrin.h>
#endif

namespace zb {

namespace {

// Goes on with a partial match at |at|; stops behind the text, at the byte
// that broke the match (which is then behind |at| and not tried again), at
// a NUL, or at the end of the span.
inline TextSearch ContinueMatch(const char* at, const char* end, std::string_view text,
                                size_t& matched) {
  while (matched < text.size()) {
    if (at == end) return {TextSearch::SpanEnded, end};
    const char byte = *at;
    if (byte == '\0') return {TextSearch::Nul, at};
    ++at;
    if (byte != text[matched]) {
      matched = 0;
      return {TextSearch::SpanEnded, at};
    }
    ++matched;
  }
  return {TextSearch::Found, at};
}

#if ZB_HAS_SSE2_LOOPS
// One bit for each of the sixteen bytes at |at| that is |wanted| or NUL.
ZB_SSE2_TARGET inline unsigned HitsAt(const char* at, __m128i wanted) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits =
      _mm_or_si128(_mm_cmpeq_epi8(block, wanted), _mm_cmpeq_epi8(block, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// Sixteen bytes at a time. A stretch of sixteen bytes or more ends with one
// load that overlaps bytes already searched, instead of a byte loop.
ZB_SSE2_TARGET const char* FindByteOrNulSse2(const char* begin, const char* end, char byte) {
  if (end - begin < 16) return FindByteOrNulPlainly(begin, end, byte);
  const __m128i wanted = _mm_set1_epi8(byte);
  const char* at = begin;
  for (; end - at >= 16; at += 16) {
    const unsigned hits = HitsAt(at, wanted);
    if (hits != 0) return at + __builtin_ctz(hits);
  }
  if (at == end) return end;
  const char* last = end - 16;
  const unsigned hits = HitsAt(last, wanted) >> (at - last);
  return hits != 0 ? at + __builtin_ctz(hits) : end;
}

// The bytes of |text| at |at| that match it, from its first, one bit each,
// as far as |whole| (the bits of its first sixteen bytes) reaches; sixteen
// bytes from |at| must be readable.
ZB_SSE2_TARGET inline unsigned MatchesAt(const char* at, __m128i pattern, unsigned whole) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern))) & whole;
}

// The |size| bytes at |text| (at most sixteen) as a block, the rest of it
// zero, read without touching a byte beyond them: two overlapping reads
// where they are long enough.
ZB_SSE2_TARGET inline __m128i LoadPattern(const char* text, size_t size) {
  if (size == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  if (size >= 8) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
    const __m128i high =
        _mm_srl_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + size - 8)),
                      _mm_cvtsi32_si128(static_cast<int>((16 - size) * 8)));
    return _mm_unpacklo_epi64(low, high);
  }
  alignas(16) char padded[16] = {};
  for (size_t i = 0; i < size; ++i) padded[i] = text[i];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
}

// Every first byte of the text (or NUL) in a block of sixteen is a bit; each
// is tried in turn without searching the block again, skipping those that an
// attempt before has read past. An attempt compares up to sixteen bytes of
// the text at once: the first that differs is where a reader of one byte at
// a time would have broken off (or met a NUL, which no text holds).
ZB_SSE2_TARGET TextSearch FindTextByFirstBytesSse2(const char* begin, const char* end,
                                                   std::string_view text, size_t& matched) {
  const char* at = begin;
  if (matched > 0) {
    const TextSearch carried = ContinueMatch(at, end, text, matched);
    if (matched > 0 || carried.outcome != TextSearch::SpanEnded) return carried;
    at = carried.at;
  }
  const size_t compared = text.size() < 16 ? text.size() : 16;
  const __m128i pattern = LoadPattern(text.data(), compared);
  const unsigned whole = compared == 16 ? 0xFFFFu : (1u << compared) - 1;
  const __m128i wanted = _mm_set1_epi8(text[0]);
  // A hit in the block leaves sixteen bytes to compare from it.
  while (end - at >= 32) {
    unsigned hits = HitsAt(at, wanted);
    const char* next = at + 16;
    while (hits != 0) {
      const char* first = at + __builtin_ctz(hits);
      if (*first == '\0') return {TextSearch::Nul, first};
      const unsigned same = MatchesAt(first, pattern, whole);
      const char* broke = nullptr;
      if (same == whole) {
        matched = compared;
        if (compared == text.size()) return {TextSearch::Found, first + compared};
        const TextSearch attempt = ContinueMatch(first + compared, end, text, matched);
        if (matched > 0 || attempt.outcome != TextSearch::SpanEnded) return attempt;
        broke = attempt.at;
      } else {
        const auto agreeing = static_cast<size_t>(__builtin_ctz(~same));
        const char* differs = first + agreeing;
        // As a reader of one byte at a time, which stops at the NUL with
        // the bytes before it matched.
        if (*differs == '\0') {
          matched = agreeing;
          return {TextSearch::Nul, differs};
        }
        broke = differs + 1;
      }
      // The attempt broke at the byte before |broke|; the search goes on
      // behind it.
      if (broke >= next) {
        next = broke;
        break;
      }
      hits &= ~0u << (broke - at);
    }
    at = next;
  }
  return FindTextPlainly(at, end, text, matched);
}

// Whether |text|'s first byte stands anywhere else in it; |pattern| holds
// its first sixteen bytes (LoadPattern), |first| its first byte in each.
ZB_SSE2_TARGET inline bool FirstByteRecurs(std::string_view text, __m128i pattern, __m128i first,
                                           unsigned whole) {
  const auto firsts = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(pattern, first)));
  if ((firsts & whole) != 1) return true;
  for (size_t i = 16; i < text.size(); ++i) {
    if (text[i] == text[0]) return true;
  }
  return false;
}

// Whether the bytes at |at| are |text|, sixteen bytes or more of them
// readable there.
ZB_SSE2_TARGET inline bool HoldsTextAt(const char* at, std::string_view text, __m128i pattern,
                                       unsigned whole) {
  if (MatchesAt(at, pattern, whole) != whole) return false;
  for (size_t i = 16; i < text.size(); ++i) {
    if (at[i] != text[i]) return false;
  }
  return true;
}

// Whether a match of |text| begun at the last of its first bytes before
// |at| (and not before |from|) would still be under way at |at|: then the
// byte at |at| would break that match rather than be tried on its own. Only
// the last first byte counts when it stands nowhere else in the text, since
// no match runs through another; and only one of the last |text.size() - 1|
// bytes, since a match begun further back is whole or broken by then.
ZB_SSE2_TARGET inline bool MatchRunsInto(const char* from, const char* at, const char* end,
                                         std::string_view text, __m128i pattern, __m128i first) {
  const size_t size = text.size();
  const char* start = nullptr;
  if (size <= 17 && at - from >= 16) {
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 16));
    const unsigned near = 0xFFFFu & ~((1u << (17 - size)) - 1);
    const unsigned firsts =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(before, first))) & near;
    if (firsts != 0) start = at - 16 + (31 - __builtin_clz(firsts));
  } else {
    const char* stop = static_cast<size_t>(at - from) > size - 1 ? at - (size - 1) : from;
    for (const char* byte = at; byte-- > stop;) {
      if (*byte == text[0]) {
        start = byte;
        break;
      }
    }
  }
  if (start == nullptr) return false;
  const auto matched = static_cast<size_t>(at - start);
  if (matched <= 16 && end - start >= 16) {
    const unsigned wanted = (1u << matched) - 1;
    return MatchesAt(start, pattern, wanted) == wanted;
  }
  for (size_t i = 1; i < matched; ++i) {
    if (start[i] != text[i]) return false;
  }
  return true;
}

// The search for the chunker's closing tags, whose first byte "<" stands
// nowhere else in them. A place is tried only where the text's first and
// last bytes both stand, so that the other tags of an element cost nothing.
// That finds the first place that holds the text; a reader of one byte at a
// time takes it too unless a partial match just before it breaks on its
// first byte, which then is not tried again. Only then, at a NUL, and for
// other texts, the search of every first byte above decides, from where
// this one began.
ZB_SSE2_TARGET TextSearch FindTextSse2(const char* begin, const char* end, std::string_view text,
                                       size_t& matched) {
  const char* at = begin;
  if (matched > 0) {
    const TextSearch carried = ContinueMatch(at, end, text, matched);
    if (matched > 0 || carried.outcome != TextSearch::SpanEnded) return carried;
    at = carried.at;
  }
  const size_t size = text.size();
  const size_t compared = size < 16 ? size : 16;
  const __m128i pattern = LoadPattern(text.data(), compared);
  const unsigned whole = compared == 16 ? 0xFFFFu : (1u << compared) - 1;
  const __m128i first = _mm_set1_epi8(text[0]);
  if (size < 2 || FirstByteRecurs(text, pattern, first, whole)) {
    return FindTextByFirstBytesSse2(at, end, text, matched);
  }
  const char* const from = at;
  const __m128i last = _mm_set1_epi8(text[size - 1]);
  // Sixteen places at a time, while the whole text, and sixteen bytes to
  // compare it with, fit behind each.
  const size_t reach = (size > 16 ? size : 16) + 15;
  while (static_cast<size_t>(end - at) >= reach) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + size - 1));
    const __m128i places =
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last)),
                     _mm_cmpeq_epi8(starts, _mm_setzero_si128()));
    for (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(places)); hits != 0;
         hits &= hits - 1) {
      const char* place = at + __builtin_ctz(hits);
      if (*place == '\0') return FindTextByFirstBytesSse2(from, end, text, matched);
      if (!HoldsTextAt(place, text, pattern, whole)) continue;
      if (MatchRunsInto(from, place, end, text, pattern, first)) {
        return FindTextByFirstBytesSse2(from, end, text, matched);
      }
      matched = size;
      return {TextSearch::Found, place + size};
    }
    at += 16;
  }
  if (MatchRunsInto(from, at, end, text, pattern, first)) {
    return FindTextByFirstBytesSse2(from, end, text, matched);
  }
  return FindTextByFirstBytesSse2(at, end, text, matched);
}

// Sixteen bytes at a time, as FindByteOrNulSse2.
ZB_SSE2_TARGET inline unsigned NameEndsAt(const char* at) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i zero = _mm_setzero_si128();
  // Tab to carriage return: the bytes that lie at most four above a tab.
  const __m128i aboveTab = _mm_sub_epi8(block, _mm_set1_epi8('\t'));
  const __m128i controls = _mm_cmpeq_epi8(_mm_subs_epu8(aboveTab, _mm_set1_epi8(4)), zero);
  const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('>')),
                                                 _mm_cmpeq_epi8(block, _mm_set1_epi8(' '))),
                                    _mm_or_si128(controls, _mm_cmpeq_epi8(block, zero)));
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}

ZB_SSE2_TARGET const char* FindNameEndSse2(const char* begin, const char* end) {
  const char* at = begin;
  for (; end - at >= 16; at += 16) {
    const unsigned ends = NameEndsAt(at);
    if (ends != 0) return at + __builtin_ctz(ends);
  }
  return FindNameEndPlainly(at, end);
}
#endif

}  // namespace

const char* FindByteOrNulPlainly(const char* begin, const char* end, char byte) {
  for (const char* at = begin; at != end; ++at) {
    if (*at == byte || *at == '\0') return at;
  }
  return end;
}

TextSearch FindTextPlainly(const char* begin, const char* end, std::string_view text,
                           size_t& matched) {
  const char* at = begin;
  while (true) {
    if (matched == 0) {
      at = FindByteOrNulPlainly(at, end, text[0]);
      if (at == end) return {TextSearch::SpanEnded, end};
      if (*at == '\0') return {TextSearch::Nul, at};
      ++at;
      matched = 1;
    }
    const TextSearch attempt = ContinueMatch(at, end, text, matched);
    if (matched > 0 || attempt.outcome != TextSearch::SpanEnded) return attempt;
    at = attempt.at;
  }
}

const char* FindNameEndPlainly(const char* begin, const char* end) {
  for (const char* at = begin; at != end; ++at) {
    if (*at == '\0' || EndsChunkedName(*at)) return at;
  }
  return end;
}

NameEndFinder ChooseNameEndFinder() {
#if ZB_HAS_SSE2_LOOPS
  if (ProcessorRunsSse2Loops()) return FindNameEndSse2;
#endif
  return FindNameEndPlainly;
}

ByteOrNulFinder ChooseByteOrNulFinder() {
#if ZB_HAS_SSE2_LOOPS
  if (ProcessorRunsSse2Loops()) return FindByteOrNulSse2;
#endif
  return FindByteOrNulPlainly;
}

TextFinder ChooseTextFinder() {
#if ZB_HAS_SSE2_LOOPS
  if (ProcessorRunsSse2Loops()) return FindTextSse2;
#endif
  return FindTextPlainly;
}

}  // namespace zb
