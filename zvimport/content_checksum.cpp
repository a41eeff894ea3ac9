#include "content_checksum.h"

#include <cstring>

namespace zvimport {

namespace {

constexpr uint32_t kPrime = 0x01000193u;

}  // namespace

void ContentChecksum::MixBlock(const char* block) {
  uint32_t words[4];
  std::memcpy(words, block, sizeof words);
  for (int lane = 0; lane < 4; ++lane) lanes_[lane] = (lanes_[lane] ^ words[lane]) * kPrime;
}

void ContentChecksum::Add(std::string_view bytes) {
  length_ += bytes.size();
  const char* at = bytes.data();
  size_t left = bytes.size();
  if (pendingBytes_ > 0) {
    const size_t taken = left < kBlockBytes - pendingBytes_ ? left : kBlockBytes - pendingBytes_;
    std::memcpy(pending_ + pendingBytes_, at, taken);
    pendingBytes_ += taken;
    at += taken;
    left -= taken;
    if (pendingBytes_ < kBlockBytes) return;
    MixBlock(pending_);
    pendingBytes_ = 0;
  }
  for (; left >= kBlockBytes; at += kBlockBytes, left -= kBlockBytes) MixBlock(at);
  std::memcpy(pending_, at, left);
  pendingBytes_ = left;
}

uint64_t ContentChecksum::Value() const {
  ContentChecksum last = *this;
  // The bytes of an unfinished block, padded with zeros; the length tells
  // such padding from bytes that are zeros.
  if (last.pendingBytes_ > 0) {
    std::memset(last.pending_ + last.pendingBytes_, 0, kBlockBytes - last.pendingBytes_);
    last.MixBlock(last.pending_);
  }
  const auto lengthLow = static_cast<uint32_t>(length_);
  const auto lengthHigh = static_cast<uint32_t>(length_ >> 32);
  const uint32_t high = (last.lanes_[0] ^ lengthHigh) * kPrime ^ last.lanes_[2];
  const uint32_t low = (last.lanes_[1] ^ lengthLow) * kPrime ^ last.lanes_[3];
  return (static_cast<uint64_t>(high) << 32) | low;
}

uint64_t ChecksumOf(std::string_view bytes) {
  ContentChecksum checksum;
  checksum.Add(bytes);
  return checksum.Value();
}

}  // namespace zvimport
