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
#include "segmentation/mapped_file.h"
#include "segmentation/xml_chunker.h"
#include "support/open_handles.h"

namespace zb {
namespace {

constexpr char kCannotOpen[] = "Internal error: Unable to open file for reading.";
constexpr char kTooBig[] = "Internal error: File too big.";
constexpr char kCannotMap[] = "Internal error: Unable to create file mapping.";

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

bool IsFreeAddress(const void* address) {
  MEMORY_BASIC_INFORMATION region;
  return VirtualQuery(address, &region, sizeof region) != 0 && region.State == MEM_FREE;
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

TEST_F(FileSourceTest, ReadsAWholeFileInPlaceAndReleasesIt) {
  std::string bytes = "<ZVXML><ZVXMLMsgsRq>";
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  const std::wstring path = File(L"request.xml", bytes);

  const void* view = nullptr;
  int32_t size = 0;
  int64_t percentBefore = -1;
  int64_t percentAfter = -1;
  bool heldUnshared = false;
  bool viewMapped = false;
  std::string read;
  const Leftovers left = LeftOpenBy([&] {
    XmlFileChunkerInput source(path.c_str());
    view = source.Data();
    size = source.Size();
    percentBefore = source.GetPercentRead();
    heldUnshared = !OpensUnshared(path);
    viewMapped = MappedViews().count(reinterpret_cast<uintptr_t>(view)) == 1;
    read = ReadAll(source);
    percentAfter = source.GetPercentRead();
  });

  EXPECT_EQ(read, bytes);
  EXPECT_EQ(size, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(percentBefore, 0);
  EXPECT_EQ(percentAfter, 100);
  EXPECT_TRUE(heldUnshared) << "the source holds the file without sharing";
  EXPECT_TRUE(viewMapped) << "the bytes are read where the view maps them";
  EXPECT_TRUE(left.empty()) << left;
  EXPECT_TRUE(IsFreeAddress(view));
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

TEST_F(FileSourceTest, FeedsAChunkerFromTheFile) {
  std::string document = "<?xml version=\"1.0\" ?><ZVXML><ZVXMLMsgsRq onError = \"stopOnError\">";
  for (int i = 0; i < 150; ++i) document += "\r\n<A n=\"" + std::to_string(i) + "\"></A>";
  document += "\r\n</ZVXMLMsgsRq></ZVXML>";
  const std::wstring path = File(L"many.xml", document);
  XmlFileChunkerInput source(path.c_str());
  XmlChunker chunker(source);
  chunker.ReadHeader();
  int chunks = 0;
  while (std::optional<RequestChunk> chunk = chunker.GetNextChunk()) ++chunks;
  EXPECT_EQ(chunks, 2);
  EXPECT_EQ(chunker.GetCount(), 152);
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

TEST_F(FileSourceTest, MappedFileReleasesOnCloseAndOnReopen) {
  const std::wstring first = File(L"first.xml", "first");
  const std::wstring second = File(L"second.xml", "second!");
  const std::wstring missing = folder_ + L"\\missing.xml";
  std::string firstBytes;
  std::string secondBytes;
  bool firstFreedByReopen = false;
  bool secondFreedByClose = false;
  bool emptyAfterClose = false;
  bool emptyAfterFailure = false;
  std::string failure;
  const Leftovers left = LeftOpenBy([&] {
    MappedFile file;
    file.Open(first.c_str());
    firstBytes.assign(file.view(), file.fileSize());
    const void* firstView = file.view();

    file.Open(second.c_str());
    secondBytes.assign(file.view(), file.fileSize());
    firstFreedByReopen =
        OpensUnshared(first) && (file.view() == firstView || IsFreeAddress(firstView));
    const void* secondView = file.view();
    file.Close();
    emptyAfterClose = file.view() == nullptr && file.fileSize() == 0;
    secondFreedByClose = OpensUnshared(second) && IsFreeAddress(secondView);

    // A failed open after a good one leaves nothing of either.
    file.Open(first.c_str());
    try {
      file.Open(missing.c_str());
    } catch (const NarrowFailure& message) {
      failure = message.text;
    }
    emptyAfterFailure = file.view() == nullptr && OpensUnshared(first);
  });
  EXPECT_EQ(firstBytes, "first");
  EXPECT_EQ(secondBytes, "second!");
  EXPECT_TRUE(firstFreedByReopen);
  EXPECT_TRUE(emptyAfterClose);
  EXPECT_TRUE(secondFreedByClose);
  EXPECT_EQ(failure, kCannotOpen);
  EXPECT_TRUE(emptyAfterFailure);
  EXPECT_TRUE(left.empty()) << left;
}

}  // namespace
}  // namespace zb
