// The checksum that zvimport takes of the file it checks, to compare with the
// file after the import.

#include "checksummed_source.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "content_checksum.h"
#include "platform/failures.h"
#include "segmentation/xml_chunker_input.h"

namespace zvimport {
namespace {

std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i * 7 % 26);
  return text;
}

TEST(ContentChecksumTest, PiecesOfAnySizeSumAsTheWhole) {
  const std::string text = Text(300);
  for (const size_t piece :
       {size_t{1}, size_t{5}, size_t{16}, size_t{63}, size_t{65}, size_t{299}}) {
    SCOPED_TRACE(piece);
    ContentChecksum checksum;
    for (size_t at = 0; at < text.size(); at += piece) {
      checksum.Add(std::string_view(text).substr(at, piece));
    }
    EXPECT_EQ(checksum.Value(), ChecksumOf(text));
  }
}

TEST(ContentChecksumTest, AnyChangedByteChangesIt) {
  const std::string text = Text(150);
  for (size_t i = 0; i < text.size(); ++i) {
    for (const int flip : {0x01, 0x80}) {
      std::string changed = text;
      changed[i] = static_cast<char>(changed[i] ^ flip);
      EXPECT_NE(ChecksumOf(changed), ChecksumOf(text)) << i;
    }
  }
  // Zeros that pad the last block are not zeros of the file.
  EXPECT_NE(ChecksumOf(text + std::string(1, '\0')), ChecksumOf(text));
  EXPECT_NE(ChecksumOf(text.substr(1)), ChecksumOf(text));
  EXPECT_NE(ChecksumOf(""), ChecksumOf(std::string(16, '\0')));
}

// Stands in for a file that fails to read from |failAt| on.
class FailingSource : public zb::XmlWindowedChunkerInput {
 public:
  FailingSource(std::string_view bytes, int64_t failAt)
      : XmlWindowedChunkerInput(static_cast<int64_t>(bytes.size())),
        bytes_(bytes),
        failAt_(failAt) {}

 private:
  std::string_view FillWindow(int64_t offset) override {
    if (offset >= failAt_) throw zb::NarrowFailure{"Internal error: Unable to read input file."};
    return bytes_.substr(static_cast<size_t>(offset), 10);
  }
  std::string_view bytes_;
  int64_t failAt_;
};

TEST(ChecksummedSourceTest, SumsEveryByteOnceWhateverWasReadAgain) {
  const std::string text = Text(1000);
  zb::XmlBufferChunkerInput bytes(text.data(), static_cast<int32_t>(text.size()), 64);
  ChecksummedSource source(bytes);
  std::string read;
  for (int i = 0; i < 5; ++i) read += static_cast<char>(source.ReadByte());
  source.Rewind();
  source.Skip(300);
  const std::string_view span = source.ReadSpan();
  EXPECT_EQ(span, std::string_view(text).substr(300, span.size()));
  source.Rewind();
  EXPECT_EQ(read, text.substr(0, 5));
  // The bytes not read yet are read for the sum; then reading starts over.
  EXPECT_EQ(source.Checksum(), ChecksumOf(text));
  EXPECT_FALSE(source.failed());
  EXPECT_EQ(source.ReadByte(), text[0]);
}

TEST(ChecksummedSourceTest, AReadFailureIsTheFilesNotTheDocuments) {
  const std::string text = Text(100);
  FailingSource bytes(text, 50);
  ChecksummedSource source(bytes);
  for (int i = 0; i < 50; ++i) ASSERT_NE(source.ReadByte(), -1);
  EXPECT_THROW(source.ReadByte(), zb::NarrowFailure);
  EXPECT_TRUE(source.failed());
  EXPECT_EQ(source.Checksum(), std::nullopt);
}

}  // namespace
}  // namespace zvimport
