/*
 * Forwards another source's windows while a running checksum takes in each byte once, in file
 * order, even when a window is read again.
 */
#include "checksummed_source.h"

#include "platform/failures.h"

namespace zvimport {

ChecksummedSource::ChecksummedSource(zb::XmlWindowedChunkerInput& bytes)
    : XmlWindowedChunkerInput(bytes.Size()), bytes_(bytes) {}

std::string_view ChecksummedSource::FillWindow(int64_t offset) {
  std::string_view window;
  try {
    // A second look starts elsewhere than the last window ended.
    if (offset != bytes_.GetPosition()) {
      bytes_.Rewind();
      bytes_.Skip(offset);
    }
    window = bytes_.ReadSpan();
  } catch (const zb::NarrowFailure&) {
    failed_ = true;
    throw;
  }
  const int64_t end = offset + static_cast<int64_t>(window.size());
  // Only a window that covers summed_ adds bytes: with summed_ at 100, a window of 60 to 160 adds
  // from index 40. One beyond a gap adds nothing, which keeps the order.
  if (offset <= summed_ && summed_ < end) {
    checksum_.Add(window.substr(static_cast<size_t>(summed_ - offset)));
    summed_ = end;
  }
  return window;
}

std::optional<uint64_t> ChecksummedSource::Checksum() {
  try {
    while (summed_ < Size() && !FillWindow(summed_).empty()) {
    }
  } catch (const zb::NarrowFailure&) {
    Rewind();
    return std::nullopt;
  }
  Rewind();
  if (summed_ < Size()) return std::nullopt;
  return checksum_.Value();
}

}  // namespace zvimport
