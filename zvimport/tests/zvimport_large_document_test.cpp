// zvimport's check of documents as large as the library imports, in a plain
// 32-bit process (zvimport is built without the large-address flag): a
// document of 2 GiB - 1 bytes cannot be held in such a process, so the check
// must read it through a window, as the import does.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "support/large_document.h"
#include "zvimport_run.h"

namespace {

using zb_test::GeneratedDocument;
using zb_test::Layout;
using zvimport_test::ProcessRun;
using zvimport_test::RunZvimport;
using zvimport_test::TempPath;

// The file of one row, removed when it goes.
struct LargeFile {
  std::wstring path = TempPath(L"zvimport-large-document.xml");
  ~LargeFile() { DeleteFileW(path.c_str()); }
};

TEST(ZvimportLargeDocumentTest, ChecksDocumentsUpToTheLibrarysLimit) {
  const struct {
    const char* name;
    int64_t size;
    bool whole;  // else cut short after the last element
  } kRows[] = {
      {"1.5 GiB", int64_t{3} << 29, true},
      {"2 GiB - 1 byte", (int64_t{1} << 31) - 1, true},
      {"1.5 GiB, cut short", int64_t{3} << 29, false},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    const GeneratedDocument document = Layout(row.size);
    const LargeFile file;
    if (!zb_test::WriteDocument(file.path, document, row.whole)) {
      GTEST_SKIP() << "the disk cannot hold the document";
    }
    const ProcessRun run = RunZvimport({L"check", file.path});
    const int64_t chunks = (document.elements + 99) / 100;
    if (row.whole) {
      EXPECT_EQ(run.exitCode, 0u) << run.output();
      EXPECT_TRUE(run.has("request elements: " + std::to_string(document.elements) + " in " +
                          std::to_string(chunks) + " chunks"))
          << run.output();
      continue;
    }
    // The damage is placed by reading the file again up to it: each element
    // begins a line, and the last one goes on with the blanks behind it.
    const int64_t size = row.size - zb_test::kEndBytes;
    const int64_t line = 3 + document.elements;
    const int64_t column = zb_test::kElementBytes - 2 + document.padding + 1;
    EXPECT_EQ(run.exitCode, 8u) << run.output();
    EXPECT_TRUE(run.has("found at byte " + std::to_string(size) + " (line " + std::to_string(line) +
                        ", column " + std::to_string(column) + ")"))
        << run.output();
  }
}

}  // namespace
