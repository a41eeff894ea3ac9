#pragma once

// The bytes of another source, handed on unchanged while a checksum is
// taken of them, so that the check of a file also tells what it read
// without a second reading of its own. It notes too whether the source
// failed to read, which is the file's fault and not the document's.

#include <cstdint>
#include <optional>
#include <string_view>

#include "content_checksum.h"
#include "segmentation/xml_chunker_input.h"

namespace zvimport {

class ChecksummedSource : public zb::XmlWindowedChunkerInput {
 public:
  // |bytes| is borrowed and outlives this source.
  explicit ChecksummedSource(zb::XmlWindowedChunkerInput& bytes);

  // The checksum of all of the source's bytes: those not read yet are read
  // now, after which the source reads from its start again. Nothing when
  // they cannot be read.
  std::optional<uint64_t> Checksum();

  // Whether a read of the source behind failed.
  bool failed() const { return failed_; }

 private:
  std::string_view FillWindow(int64_t offset) override;

  zb::XmlWindowedChunkerInput& bytes_;
  ContentChecksum checksum_;
  int64_t summed_ = 0;  // the checksum holds the bytes before this offset
  bool failed_ = false;
};

}  // namespace zvimport
