#include "segmentation/xml_file_chunker_input.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/failures.h"
#include "platform/scoped_resource.h"
#include "segmentation/source_scripts.h"
#include "segmentation/xml_chunker.h"
#include "support/chunking_outcome.h"
#include "support/open_handles.h"

namespace zb {
namespace {

constexpr char kCannotOpen[] = "Internal error: Unable to open file for reading.";
constexpr char kTooBig[] = "Internal error: File too big.";
constexpr char kCannotMap[] = "Internal error: Unable to create file mapping.";
constexpr char kCannotRead[] = "Internal error: Unable to read input file.";

using zb_test::OpenHandles;

// Start addresses of the file views mapped into this process now.
std::set<uintptr_t> MappedViews() {
  std::set<uintptr_t> views;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  uintptr_t at = reinterpret_cast<uintptr_t>(system.lpMinimumApplicationAddress);
  const uintptr_t end = reinterpret_cast<uintptr_t>(system.lpMaximumApplicationAddress);
  MEMORY_BASIC_INFORMATION region;
  while (at < end && VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) != 0) {
    if (region.Type == MEM_MAPPED && region.BaseAddress == region.AllocationBase) {
      views.insert(reinterpret_cast<uintptr_t>(region.AllocationBase));
    }
    const uintptr_t next = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return views;
}

std::string FailureOf(const wchar_t* path) {
  try {
    XmlFileChunkerInput source(path);
  } catch (const NarrowFailure& message) {
    return message.text;
  }
  return "";
}

// What an operation opened or mapped and did not release.
struct Leftovers {
  std::set<uintptr_t> handles;
  std::set<uintptr_t> views;
  bool empty() const { return handles.empty() && views.empty(); }
};

std::ostream& operator<<(std::ostream& out, const Leftovers& left) {
  out << "handles left open:";
  for (uintptr_t handle : left.handles) out << " 0x" << std::hex << handle;
  out << "; views left mapped:";
  for (uintptr_t view : left.views) out << " 0x" << std::hex << view;
  return out << std::dec;
}

// Runs |operation| and reports what it left behind. The snapshots are taken
// tightly around it: the test framework itself opens handles (a watcher
// thread for each thread-local it uses), which must not count.
template <typename Operation>
Leftovers LeftOpenBy(Operation operation) {
  const std::set<uintptr_t> handlesBefore = OpenHandles();
  const std::set<uintptr_t> viewsBefore = MappedViews();
  operation();
  Leftovers left;
  for (uintptr_t handle : OpenHandles()) {
    if (handlesBefore.count(handle) == 0) left.handles.insert(handle);
  }
  for (uintptr_t view : MappedViews()) {
    if (viewsBefore.count(view) == 0) left.views.insert(view);
  }
  return left;
}

// True when nothing holds the file: it opens again without sharing.
bool OpensUnshared(const std::wstring& path) {
  ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid();
}

std::string ReadAll(XmlChunkerInput& source) {
  std::string bytes;
  for (int byte = source.ReadByte(); byte != -1; byte = source.ReadByte()) {
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

// Each test works in a folder of its own below the temporary folder and
// removes what it made there.
class FileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = std::wstring(temp) + L"zb_file_source_" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    // The first exception of a process makes the runtime open a couple of
    // handles of its own, once; they must not count as the sources'.
    try {
      throw NarrowFailure{"warm-up"};
    } catch (const NarrowFailure&) {
    }
  }

  void TearDown() override {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if (!DeleteFileW(it->c_str())) RemoveDirectoryW(it->c_str());
    }
    RemoveDirectoryW(folder_.c_str());
  }

  std::wstring Folder(const std::wstring& name) {
    const std::wstring path = folder_ + L"\\" + name;
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
    created_.push_back(path);
    return path;
  }

  std::wstring File(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = folder_ + L"\\" + name;
    ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.valid()) << GetLastError();
    created_.push_back(path);
    DWORD written = 0;
    EXPECT_TRUE(
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
    return path;
  }

  // Opening |path| fails with |message| and leaves nothing open.
  static void ExpectRefused(const wchar_t* path, const char* message) {
    std::string failure;
    const Leftovers left = LeftOpenBy([&] { failure = FailureOf(path); });
    EXPECT_EQ(failure, message);
    EXPECT_TRUE(left.empty()) << left;
  }

  std::wstring folder_;
  std::vector<std::wstring> created_;
};

TEST_F(FileSourceTest, ReadsTheWholeFileThroughAWindowAndReleasesIt) {
  std::string bytes = "<ZVXML><ZVXMLMsgsRq>";
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  const std::wstring path = File(L"request.xml", bytes);

  int64_t size = 0;
  int64_t percentBefore = -1;
  int64_t percentAfter = -1;
  bool heldUnshared = false;
  std::set<uintptr_t> viewsWhileRead;
  std::string read;
  const std::set<uintptr_t> viewsBefore = MappedViews();
  const Leftovers left = LeftOpenBy([&] {
    XmlFileChunkerInput source(path.c_str());
    size = source.Size();
    percentBefore = source.GetPercentRead();
    heldUnshared = !OpensUnshared(path);
    read = ReadAll(source);
    viewsWhileRead = MappedViews();
    percentAfter = source.GetPercentRead();
  });

  EXPECT_EQ(read, bytes);
  EXPECT_EQ(size, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(percentBefore, 0);
  EXPECT_EQ(percentAfter, 100);
  EXPECT_TRUE(heldUnshared) << "the source holds the file without sharing";
  EXPECT_EQ(viewsWhileRead, viewsBefore) << "the file is read, not mapped";
  EXPECT_TRUE(left.empty()) << left;
  EXPECT_TRUE(OpensUnshared(path));
}

TEST_F(FileSourceTest, OpensPathsOutsideTheAnsiCodePage) {
  const std::wstring folder = Folder(L"\x0416\x0443\x0440\x043D\x0430\x043B \x4E2D\x6587 \x00E9");
  const std::string bytes = "<ZVXML><ZVXMLMsgsRq><A>\xC3\xA9</A></ZVXMLMsgsRq></ZVXML>";
  const std::wstring path = File(folder.substr(folder_.size() + 1) + L"\\\x05D0.xml", bytes);
  std::string read;
  const Leftovers left = LeftOpenBy([&] {
    XmlFileChunkerInput source(path.c_str());
    read = ReadAll(source);
  });
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(left.empty()) << left;
}

// Windows of a few bytes put a window's edge inside the header, inside tags
// and closing tags, and on the byte that ends a name; the chunks, counts and
// percents stay those of the whole document in memory.
TEST_F(FileSourceTest, ChunksAsTheBufferDoesWhereverAWindowEnds) {
  std::string sound = "<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRq onError = \"stopOnError\">";
  for (int i = 0; i < 150; ++i) sound += "\r\n<A n=\"" + std::to_string(i) + "\"><B>x</B></A>";
  const std::string documents[] = {
      sound + "\r\n</ZVXMLMsgsRq></ZVXML>",
      sound,
      sound + std::string("\r\n<A>\0</A>", 10),
      sound + "\r\n<A x",
  };
  int n = 0;
  for (const std::string& document : documents) {
    SCOPED_TRACE("document " + std::to_string(n));
    const std::wstring path = File(L"document" + std::to_wstring(n++) + L".xml", document);
    XmlBufferChunkerInput memory(document.data(), static_cast<int32_t>(document.size()));
    const zb_test::ChunkingOutcome expected = zb_test::ChunkAll<XmlChunker>(memory);
    for (const size_t window :
         {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{13}, size_t{64},
          size_t{4096}, XmlFileChunkerInput::kDefaultWindowBytes}) {
      SCOPED_TRACE("windows of " + std::to_string(window) + " bytes");
      XmlFileChunkerInput source(path.c_str(), window);
      EXPECT_EQ(zb_test::ChunkAll<XmlChunker>(source), expected);
    }
  }
}

TEST_F(FileSourceTest, FollowsTheSourceScripts) {
  int n = 0;
  for (const zb_test::Script& script : zb_test::SourceScripts()) {
    SCOPED_TRACE(script.name);
    const std::wstring path = File(L"script" + std::to_wstring(n++) + L".xml", script.bytes);
    XmlFileChunkerInput source(path.c_str(), script.windowBytes);
    zb_test::FollowScript(source, script);
  }
}

TEST_F(FileSourceTest, LooksAtTheStartWithoutTakingIt) {
  const std::wstring path = File(L"marked.xml", "\xEF\xBB\xBF<ZVXML><ZVXMLMsgsRq>");
  XmlFileChunkerInput source(path.c_str());
  EXPECT_EQ(std::string(source.PeekWindow()), "\xEF\xBB\xBF<ZVXML><ZVXMLMsgsRq>");
  EXPECT_EQ(source.GetPosition(), 0);
  source.Skip(3);
  EXPECT_EQ(std::string(source.PeekWindow()), "<ZVXML><ZVXMLMsgsRq>");
  EXPECT_EQ(source.ReadByte(), '<');
}

// A pipe whose writer has gone fails its reads the way a file on a share
// that went away does: the chunks before stay handed out, the failure is the
// library's own, and the handle is closed all the same.
TEST_F(FileSourceTest, AReadThatFailsIsTheLibrarysOwnFailure) {
  std::string document = "<ZVXML><ZVXMLMsgsRq>";
  for (int i = 0; i < 150; ++i) document += "\r\n<A>x</A>";
  std::vector<std::string> chunks;
  std::string failure;
  bool hadOffset = true;
  const Leftovers left = LeftOpenBy([&] {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 20));
    ScopedFileHandle reader(readEnd);
    {
      ScopedFileHandle writer(writeEnd);
      DWORD written = 0;
      ASSERT_TRUE(WriteFile(writer.get(), document.data(), static_cast<DWORD>(document.size()),
                            &written, nullptr));
      ASSERT_EQ(written, document.size());
    }
    // Told longer than what the pipe holds, as a file that was cut.
    XmlFileChunkerInput source(std::move(reader), static_cast<int64_t>(document.size()) + 1000, 64);
    XmlChunker chunker(source);
    try {
      chunker.ReadHeader();
      while (std::optional<RequestChunk> chunk = chunker.GetNextChunk()) chunks.push_back(*chunk);
    } catch (const NarrowFailure& thrown) {
      failure = thrown.text;
      hadOffset = thrown.byteOffset.has_value();
    }
  });
  EXPECT_EQ(chunks.size(), 1u);
  EXPECT_EQ(failure, kCannotRead);
  EXPECT_FALSE(hadOffset) << "a failed read is no damage in the document";
  EXPECT_TRUE(left.empty()) << left;
}

TEST_F(FileSourceTest, RefusesWhatItCannotOpen) {
  const std::wstring missing = folder_ + L"\\missing.xml";
  const std::wstring missingFolder = folder_ + L"\\nowhere\\request.xml";
  struct Row {
    const char* name;
    const wchar_t* path;
  };
  const Row rows[] = {
      {"missing file", missing.c_str()},
      {"missing folder", missingFolder.c_str()},
      {"null path", nullptr},
      {"empty path", L""},
      {"a folder", folder_.c_str()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectRefused(row.path, kCannotOpen);
  }
}

TEST_F(FileSourceTest, RefusesAnEmptyFileAndClosesIt) {
  const std::wstring empty = File(L"empty.xml", "");
  ExpectRefused(empty.c_str(), kCannotMap);
  EXPECT_TRUE(OpensUnshared(empty));
}

TEST_F(FileSourceTest, RefusesAFileThatAnotherHandleHolds) {
  const std::wstring path = File(L"held.xml", "<ZVXML><ZVXMLMsgsRq>");
  struct Row {
    const char* name;
    DWORD access;
    DWORD share;
  };
  const Row rows[] = {
      {"read, no sharing", GENERIC_READ, 0},
      {"read, sharing everything", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {"write, sharing read", GENERIC_WRITE, FILE_SHARE_READ},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      ScopedFileHandle holder(CreateFileW(path.c_str(), row.access, row.share, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(holder.valid()) << GetLastError();
      ExpectRefused(path.c_str(), kCannotOpen);
    }
    EXPECT_TRUE(OpensUnshared(path));
  }
}

TEST_F(FileSourceTest, RefusesFilesOfTwoGibibytesOrMore) {
  const int64_t sizes[] = {int64_t{1} << 31, (int64_t{1} << 32) - 1, (int64_t{1} << 32) + 5};
  const std::wstring path = folder_ + L"\\huge.xml";
  for (const int64_t size : sizes) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    {
      // A sparse file: only its length is set, no data is written.
      ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(file.valid());
      LARGE_INTEGER end;
      end.QuadPart = size;
      if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
        file.reset();
        DeleteFileW(path.c_str());
        GTEST_SKIP() << "the file system cannot hold a file of this size";
      }
    }
    ExpectRefused(path.c_str(), kTooBig);
    EXPECT_TRUE(OpensUnshared(path));
    EXPECT_TRUE(DeleteFileW(path.c_str()));
  }
}

}  // namespace
}  // namespace zb
