/*
 * Checks how ComPtr counts references, by running a table of operations against an object that
 * counts its own references. For each row the test makes the object with a count of 1, wraps it in
 * a holder, which brings the count to 2, and hands both to the row's function. That function
 * returns the count at the moment of interest, and the test compares it, and what the holder still
 * has, with the row. Once the holder is gone the count must be 1 again, so a row's function has to
 * give back whatever references it takes.
 */
#include "platform/com_ptr.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "support/counting_error_info.h"
#include "support/row_names.h"

namespace zb {
namespace {

using testing::CountingErrorInfo;

struct OperationCase {
  const char* name;
  // Runs on a holder of a reference to |object| and answers the object's
  // reference count at the point the row is about (the test's own reference
  // included).
  ULONG (*operation)(ComPtr<IErrorInfo>& held, CountingErrorInfo& object);
  // Read in the function's return statement, before its locals are destroyed, so a local ComPtr
  // still counts: 1 for the test, 1 for |held| and 1 for a copy make 3.
  ULONG expectedReferences;
  bool stillHeld;
};

const OperationCase kOperationCases[] = {
    {"construction takes a reference of its own",
     [](ComPtr<IErrorInfo>&, CountingErrorInfo& object) { return object.references(); }, 2, true},
    {"a copy adds a reference",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       const ComPtr<IErrorInfo> copy(held);
       EXPECT_EQ(copy.get(), held.get());
       return object.references();
     },
     3, true},
    {"copy assignment to itself keeps the one reference",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       // The alias makes this a self-assignment without writing held = held, which compilers can
       // warn about.
       const ComPtr<IErrorInfo>& same = held;
       held = same;
       return object.references();
     },
     2, true},
    {"self-move keeps the reference",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       ComPtr<IErrorInfo>& same = held;
       held = std::move(same);
       return object.references();
     },
     2, true},
    {"a move takes the reference over without adding one",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       // The count stays 2 because |moved| now has the reference that |held| gave up; |held| is
       // left null.
       const ComPtr<IErrorInfo> moved(std::move(held));
       EXPECT_EQ(moved.get(), &object);
       return object.references();
     },
     2, false},
    {"reset releases",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       held.reset();
       return object.references();
     },
     1, false},
    {"put releases first and hands out an empty slot",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       IErrorInfo** slot = held.put();
       EXPECT_EQ(*slot, nullptr);
       return object.references();
     },
     1, false},
    {"release gives the reference away unreleased",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       // No holder owns the pointer any more, so it is released by hand. The count is read before
       // that, which is why the row expects 2 and not 1.
       IErrorInfo* given = held.release();
       const ULONG references = object.references();
       given->Release();
       return references;
     },
     2, false},
    {"Attach adopts a reference without adding one",
     [](ComPtr<IErrorInfo>&, CountingErrorInfo& object) {
       // Makes the reference that Attach takes over. Without it, the destructor of |adopted| would
       // give back a reference that belongs to the test.
       object.AddRef();
       const ComPtr<IErrorInfo> adopted = ComPtr<IErrorInfo>::Attach(&object);
       return object.references();
     },
     3, true},
    {"QueryInto another interface adds a reference",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       ComPtr<IUnknown> unknown;
       EXPECT_EQ(held.QueryInto(IID_IUnknown, unknown), S_OK);
       EXPECT_TRUE(unknown);
       return object.references();
     },
     3, true},
    {"QueryInto a missing interface releases what the target held and leaves it null",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       // Brings the count to 3; the failed query must empty |target| and so bring it back to 2.
       ComPtr<IUnknown> target(static_cast<IUnknown*>(&object));
       EXPECT_EQ(held.QueryInto(IID_ISupportErrorInfo, target), E_NOINTERFACE);
       EXPECT_FALSE(target);
       return object.references();
     },
     2, true},
    {"QueryInto from a null holder answers E_POINTER and leaves the target null",
     [](ComPtr<IErrorInfo>&, CountingErrorInfo& object) {
       const ComPtr<IErrorInfo> empty;
       ComPtr<IUnknown> target(static_cast<IUnknown*>(&object));
       EXPECT_EQ(empty.QueryInto(IID_IUnknown, target), E_POINTER);
       EXPECT_FALSE(target);
       return object.references();
     },
     2, true},
    {"QueryInto the holder itself keeps one reference",
     [](ComPtr<IErrorInfo>& held, CountingErrorInfo& object) {
       // Source and target are the same holder: the query adds a reference and the old one is
       // released, so the count ends at 2 again.
       EXPECT_EQ(held.QueryInto(IID_IErrorInfo, held), S_OK);
       EXPECT_EQ(held.get(), &object);
       return object.references();
     },
     2, true},
};

// Failures name the row rather than dump its bytes.
void PrintTo(const OperationCase& row, std::ostream* out) { *out << row.name; }

class ComPtrTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ComPtrTest, CountsEveryReferenceOnce) {
  const OperationCase& row = GetParam();
  CountingErrorInfo object;
  {
    ComPtr<IErrorInfo> held(&object);
    // Must run before the two checks below, which look at the state the operation leaves |held|
    // in.
    EXPECT_EQ(row.operation(held, object), row.expectedReferences);
    EXPECT_EQ(static_cast<bool>(held), row.stillHeld);
    EXPECT_EQ(held.get(), row.stillHeld ? &object : nullptr);
  }
  // Only the test's own reference is left: nothing leaked, nothing released
  // twice.
  EXPECT_EQ(object.references(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Operations, ComPtrTest, ::testing::ValuesIn(kOperationCases),
                         zb_test::RowName());

}  // namespace
}  // namespace zb
