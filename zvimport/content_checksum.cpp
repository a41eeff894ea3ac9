/*
 * Bytes are gathered into 64-byte blocks, and each block is mixed into sixteen 32-bit lanes, with
 * SSE2 where the processor has it and in plain code otherwise. Bytes that do not fill a block wait
 * in pending_ for the next Add, which is why the sizes of the pieces do not affect the result.
 * Value finishes a copy of the lanes and folds it, with the length, into 64 bits.
 */
#include "content_checksum.h"

#include <cstring>

#include "platform/sse2_support.h"

#if ZB_HAS_SSE2_LOOPS
#include <emmintrin.h>
#endif

namespace zvimport {

namespace {

// Addition carries changes only upwards; the rotation brings the high bits back to the low end. It
// has to stay between 1 and 31, since the shifts use both it and 32 minus it.
constexpr int kRotation = 11;

using Lanes = uint32_t[ContentChecksum::kLanes];

void MixBlocksPlain(Lanes& lanes, const char* at, size_t blocks) {
  for (; blocks > 0; --blocks, at += ContentChecksum::kBlockBytes) {
    uint32_t words[ContentChecksum::kLanes];
    // Copied rather than cast, since the caller's bytes may start at any address.
    std::memcpy(words, at, sizeof words);
    for (int lane = 0; lane < ContentChecksum::kLanes; ++lane) {
      const uint32_t sum = lanes[lane] + words[lane];
      // A sum of 0x00200001 becomes 0x00000801: bit 21 wraps round to bit 0, and bit 0 moves to
      // bit 11.
      lanes[lane] = (sum << kRotation) | (sum >> (32 - kRotation));
    }
  }
}

#if ZB_HAS_SSE2_LOOPS
ZB_SSE2_TARGET inline __m128i MixWords(__m128i state, const char* words) {
  const __m128i sum =
      _mm_add_epi32(state, _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)));
  // SSE2 has no rotate instruction, so two shifts are joined. The result must equal the plain
  // loop's bit for bit, or a checksum would depend on the processor.
  return _mm_or_si128(_mm_slli_epi32(sum, kRotation), _mm_srli_epi32(sum, 32 - kRotation));
}

// The same steps, four lanes to a register.
ZB_SSE2_TARGET void MixBlocksSse2(Lanes& lanes, const char* at, size_t blocks) {
  static_assert(ContentChecksum::kLanes == 16, "four registers of four lanes");
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
  __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4));
  __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 8));
  __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 12));
  for (; blocks > 0; --blocks, at += ContentChecksum::kBlockBytes) {
    first = MixWords(first, at);
    second = MixWords(second, at + 16);
    third = MixWords(third, at + 32);
    fourth = MixWords(fourth, at + 48);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4), second);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 8), third);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 12), fourth);
}
#endif

void MixBlocks(Lanes& lanes, const char* at, size_t blocks) {
#if ZB_HAS_SSE2_LOOPS
  static const bool sse2 = zb::ProcessorRunsSse2Loops();
  if (sse2) {
    MixBlocksSse2(lanes, at, blocks);
    return;
  }
#endif
  MixBlocksPlain(lanes, at, blocks);
}

}  // namespace

void ContentChecksum::Add(std::string_view bytes) {
  length_ += bytes.size();
  const char* at = bytes.data();
  size_t left = bytes.size();
  // An unfinished block is topped up first. With 60 bytes pending and 10 new ones, 4 complete the
  // block and the other 6 become the new pending bytes.
  if (pendingBytes_ > 0) {
    const size_t taken = left < kBlockBytes - pendingBytes_ ? left : kBlockBytes - pendingBytes_;
    std::memcpy(pending_ + pendingBytes_, at, taken);
    pendingBytes_ += taken;
    at += taken;
    left -= taken;
    // Here all the input is used up. Going on would set pendingBytes_ to 0 and lose what was
    // gathered.
    if (pendingBytes_ < kBlockBytes) return;
    MixBlocks(lanes_, pending_, 1);
    pendingBytes_ = 0;
  }
  MixBlocks(lanes_, at, left / kBlockBytes);
  at += left / kBlockBytes * kBlockBytes;
  left %= kBlockBytes;
  std::memcpy(pending_, at, left);
  pendingBytes_ = left;
}

uint64_t ContentChecksum::Value() const {
  // Working on a copy leaves the state as it was, so more bytes may be added after a value is
  // taken.
  uint32_t lanes[kLanes];
  std::memcpy(lanes, lanes_, sizeof lanes);
  // The bytes of an unfinished block, padded with zeros; the length tells
  // such padding from bytes that are zeros.
  if (pendingBytes_ > 0) {
    char last[kBlockBytes] = {};
    std::memcpy(last, pending_, pendingBytes_);
    MixBlocks(lanes, last, 1);
  }
  // The lanes and the length folded into one value, a byte at a time.
  uint64_t value = 14695981039346656037ULL;
  const auto fold = [&value](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ULL;
  };
  fold(lanes, sizeof lanes);
  fold(&length_, sizeof length_);
  return value;
}

uint64_t ChecksumOf(std::string_view bytes) {
  ContentChecksum checksum;
  checksum.Add(bytes);
  return checksum.Value();
}

}  // namespace zvimport
