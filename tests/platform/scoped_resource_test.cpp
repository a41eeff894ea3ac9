/*
 * Checks that ScopedResource closes what it holds exactly once and leaves the thread's last error
 * as the caller had it. The ownership rows use RecordingTraits, whose handles are plain integers
 * and whose Close appends to the shared vector |closed|, so the tests can compare which handles
 * were closed and in what order. CheckKind then puts the real traits for files, kernel objects,
 * mapped views and registry keys through one common sequence, asking Windows whether the handle is
 * still open. Since |closed| is shared, each test that reads it has to empty it first.
 */
#include "platform/scoped_resource.h"
#include "support/row_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zb {
namespace {

// A kind of handle that records every close and, as a failing close would,
// overwrites the thread's last error.
std::vector<int> closed;
// Must differ from kCallersError below: it is what GetLastError would return if a holder let the
// error of a close through.
constexpr DWORD kErrorOfClose = ERROR_INVALID_HANDLE;

struct RecordingTraits {
  using Handle = int;
  // 0 means empty, so the tests use 7, 8 and 9 as handles.
  static Handle Invalid() noexcept { return 0; }
  static void Close(Handle handle) noexcept {
    // Records whatever it is given, so closing an empty holder would show up as a 0 in the list.
    closed.push_back(handle);
    SetLastError(kErrorOfClose);
  }
};
using Holder = ScopedResource<RecordingTraits>;

struct OperationCase {
  const char* name;
  // Runs on a holder of handle 7 and a holder of handle 8.
  void (*operation)(Holder& seven, Holder& eight);
  // The closes made by the time the operation returns, in order, including those of its own locals
  // but not those of |seven| and |eight| being destroyed.
  std::vector<int> closedByOperation;
  int sevenHoldsAfter;
  int eightHoldsAfter;
};

const OperationCase kOperationCases[] = {
    {"nothing: destruction closes each once", [](Holder&, Holder&) {}, {}, 7, 8},
    {"reset closes what is held", [](Holder& seven, Holder&) { seven.reset(); }, {7}, 0, 8},
    {"reset to another handle closes the old one",
     [](Holder& seven, Holder&) { seven.reset(9); },
     {7},
     9,
     8},
    {"reset to the handle already held keeps it open",
     [](Holder& seven, Holder&) { seven.reset(7); },
     {},
     7,
     8},
    {"reset of an empty holder closes nothing",
     [](Holder& seven, Holder&) {
       seven.reset();
       // Acts on a holder that is already empty. The list must stay {7}; a second entry would mean
       // that an empty holder closes something.
       seven.reset();
     },
     {7},
     0,
     8},
    {"release gives the handle away unclosed",
     [](Holder& seven, Holder&) { EXPECT_EQ(seven.release(), 7); },
     {},
     0,
     8},
    {"put closes first and hands out an empty slot",
     [](Holder& seven, Holder&) {
       int* slot = seven.put();
       EXPECT_EQ(*slot, 0);
       // Checked before the slot is written, which shows that put itself closes the old handle.
       // The 9 stored next is then owned by the holder, as if a system call had filled the slot,
       // and is closed when the holder goes.
       EXPECT_EQ(closed, std::vector<int>{7});
       *slot = 9;
     },
     {7},
     9,
     8},
    {"move assignment closes the target's handle",
     [](Holder& seven, Holder& eight) { seven = std::move(eight); },
     {7},
     8,
     0},
    {"self-move keeps the handle",
     [](Holder& seven, Holder&) {
       Holder& same = seven;
       seven = std::move(same);
     },
     {},
     7,
     8},
    {"move construction takes the handle over",
     [](Holder& seven, Holder&) {
       // Lives until the operation returns, so 7 is still open at the checks below but already
       // closed when the test compares the list.
       Holder taken(std::move(seven));
       EXPECT_EQ(taken.get(), 7);
       EXPECT_TRUE(closed.empty());
     },
     // |taken| goes at the end of the operation.
     {7},
     0,
     8},
};

// Failures name the row rather than dump its bytes.
void PrintTo(const OperationCase& row, std::ostream* out) { *out << row.name; }

class ScopedResourceTest : public ::testing::TestWithParam<OperationCase> {
 protected:
  void SetUp() override { closed.clear(); }
};

TEST_P(ScopedResourceTest, ClosesEachHandleExactlyOnce) {
  const OperationCase& row = GetParam();
  // Grows by what the two holders still have when they are destroyed. For "reset to another
  // handle" it starts as {7}, then gains 8 and 9, giving {7, 8, 9}.
  std::vector<int> expectedAtEnd = row.closedByOperation;
  {
    Holder seven(7);
    Holder eight(8);
    row.operation(seven, eight);
    // Compared inside the block, before the destructors of the two holders add their own closes.
    EXPECT_EQ(closed, row.closedByOperation);
    EXPECT_EQ(seven.get(), row.sevenHoldsAfter);
    EXPECT_EQ(eight.get(), row.eightHoldsAfter);
    EXPECT_EQ(static_cast<bool>(seven), row.sevenHoldsAfter != 0);
    // Destroyed in reverse order of declaration.
    if (row.eightHoldsAfter) expectedAtEnd.push_back(row.eightHoldsAfter);
    if (row.sevenHoldsAfter) expectedAtEnd.push_back(row.sevenHoldsAfter);
  }
  EXPECT_EQ(closed, expectedAtEnd);
}

INSTANTIATE_TEST_SUITE_P(Operations, ScopedResourceTest, ::testing::ValuesIn(kOperationCases),
                         zb_test::RowName());

TEST(ScopedResourceLastError, ClosingKeepsTheCallersLastError) {
  constexpr DWORD kCallersError = 0x20000042;
  const struct {
    const char* name;
    // Takes an optional so that destruction can be one of the ways: holder.reset() destroys the
    // Holder itself, while holder->reset() calls the Holder's own reset.
    void (*close)(std::optional<Holder>& holder);
  } ways[] = {
      {"reset", [](std::optional<Holder>& holder) { holder->reset(); }},
      {"reset to another", [](std::optional<Holder>& holder) { holder->reset(9); }},
      {"put", [](std::optional<Holder>& holder) { static_cast<void>(holder->put()); }},
      {"move assignment", [](std::optional<Holder>& holder) { *holder = Holder(9); }},
      {"destruction", [](std::optional<Holder>& holder) { holder.reset(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    std::optional<Holder> holder(std::in_place, 7);
    // Drops what the previous round closed late: after "reset to another", for example, 9 is
    // closed when the optional leaves the loop body.
    closed.clear();
    // Set directly before the close, so that nothing else can change the value in between.
    SetLastError(kCallersError);
    way.close(holder);
    EXPECT_EQ(closed, std::vector<int>{7});
    EXPECT_EQ(GetLastError(), kCallersError);
  }
}

// The kinds the library holds, each opened for real: a holder of each starts
// from the value its kind calls invalid, keeps a handle that it is reset to
// again, and really closes it.
template <typename Traits>
void CheckKind(typename Traits::Handle (*open)(), bool (*isOpen)(typename Traits::Handle)) {
  using Kind = ScopedResource<Traits>;
  EXPECT_FALSE(Kind().valid());
  EXPECT_EQ(Kind().get(), Traits::Invalid());

  Kind holder(open());
  ASSERT_TRUE(holder.valid());
  // A plain copy of the handle, kept to ask about it after the holder has let go.
  const typename Traits::Handle handle = holder.get();
  // The holder has to notice that it already has this handle. Closing the old one first would
  // leave it holding a closed handle.
  holder.reset(handle);
  EXPECT_TRUE(isOpen(handle)) << "reset to the handle already held closed it";
  EXPECT_EQ(holder.get(), handle);

  constexpr DWORD kCallersError = 0x20000042;
  SetLastError(kCallersError);
  holder.reset();
  EXPECT_EQ(GetLastError(), kCallersError);
  // Has to come before anything else is opened, because Windows may give the same handle value out
  // again.
  EXPECT_FALSE(isOpen(handle));
}

std::wstring TempFilePath() {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends the folder with a backslash, so the name can follow directly.
  return std::wstring(folder) + L"scoped-resource-test.tmp";
}

bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  // The call fails for a handle that is not open; the flags themselves are not used.
  return GetHandleInformation(handle, &flags) != FALSE;
}

// Each kind has its own handle type, so a row keeps a plain function that wraps the whole
// CheckKind call, and one table can cover them all.
struct RealKindCase {
  const char* name;
  void (*check)();
};

const RealKindCase kRealKinds[] = {
    {"file",
     [] {
       CheckKind<FileHandleTraits>(
           [] {
             // Delete-on-close removes the file when the holder closes it, so the test leaves
             // nothing in the folder.
             return CreateFileW(TempFilePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
           },
           IsOpenHandle);
     }},
    {"kernel object",
     [] {
       CheckKind<KernelHandleTraits>([] { return CreateEventW(nullptr, TRUE, FALSE, nullptr); },
                                     IsOpenHandle);
     }},
    {"mapped view",
     [] {
       CheckKind<MappedViewTraits>(
           [] {
             const ScopedKernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr,
                                                                 PAGE_READWRITE, 0, 4096, nullptr));
             // The view keeps the mapping alive after its handle is closed.
             return static_cast<const void*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
           },
           [](const void* view) {
             MEMORY_BASIC_INFORMATION info{};
             // VirtualQuery also succeeds for free addresses, so the state must be checked too: an
             // unmapped view no longer reports MEM_COMMIT.
             return VirtualQuery(view, &info, sizeof info) == sizeof info &&
                    info.State == MEM_COMMIT;
           });
     }},
    {"registry key",
     [] {
       CheckKind<RegistryKeyTraits>(
           [] {
             HKEY key = nullptr;
             RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key);
             return key;
           },
           [](HKEY key) {
             DWORD subkeys = 0;
             // Any query would do; success shows that the key is still open, and the subkey count
             // is ignored.
             return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
           });
     }},
};

// Failures name the row rather than dump its bytes.
void PrintTo(const RealKindCase& row, std::ostream* out) { *out << row.name; }

class ScopedResourceKindTest : public ::testing::TestWithParam<RealKindCase> {};

TEST_P(ScopedResourceKindTest, ResetToTheSameHandleKeepsItAndResetClosesIt) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Kinds, ScopedResourceKindTest, ::testing::ValuesIn(kRealKinds),
                         zb_test::RowName());

}  // namespace
}  // namespace zb
