#pragma once

// A checksum of a document's bytes, taken as they are read, in pieces of any
// size, so that what was checked can be compared with the file afterwards
// without holding it. It tells a changed file from the same one; it is no
// defence against a file made to look unchanged.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zvimport {

class ContentChecksum {
 public:
  // The bytes that follow those added so far.
  void Add(std::string_view bytes);
  // Of every byte added, whatever the pieces were.
  uint64_t Value() const;

  static constexpr size_t kBlockBytes = 64;
  static constexpr int kLanes = 16;

 private:
  // Sixteen lanes over the words of each block: every step maps a lane's
  // state one to one, so one changed word always changes its lane, and the
  // carries of the addition keep a change from being undone by another at a
  // fixed distance. Lanes that do not wait on each other keep pace with
  // the reading of the file; with fewer, the sum would hold up the check
  // that reads the file beside it.
  uint32_t lanes_[kLanes] = {0x811C9DC5u, 0x01000193u, 0x9E3779B9u, 0x85EBCA6Bu,
                             0xC2B2AE35u, 0x27D4EB2Fu, 0x165667B1u, 0xD3A2646Cu,
                             0x61C88647u, 0x7FEB352Du, 0x846CA68Bu, 0x5BD1E995u,
                             0xCC9E2D51u, 0x1B873593u, 0xE6546B64u, 0x85EBCA77u};
  char pending_[kBlockBytes] = {};
  size_t pendingBytes_ = 0;
  uint64_t length_ = 0;
};

// The checksum of |bytes| taken whole.
uint64_t ChecksumOf(std::string_view bytes);

}  // namespace zvimport
