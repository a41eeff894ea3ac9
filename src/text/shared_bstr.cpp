/*
 * Shares one BSTR among several holders through a heap record that pairs the string with an atomic
 * count. Copies add to the count, moves carry the record over without touching its count, and
 * assignment and destruction give a count back through DropReference. The holder that brings the
 * count to zero frees the string through g_freeBstr, then deletes the record.
 */
#include "text/shared_bstr.h"

#include <atomic>
#include <new>
#include <utility>

#include "platform/failures.h"

namespace zb {

struct SharedBstr::Record {
  BSTR text;
  std::atomic<long> count;
};

namespace {

BstrFreeFunction g_freeBstr = &SysFreeString;

}  // namespace

BstrFreeFunction SetSharedBstrFreeForTesting(BstrFreeFunction freeBstr) noexcept {
  return std::exchange(g_freeBstr, freeBstr ? freeBstr : &SysFreeString);
}

SharedBstr::SharedBstr(BSTR adopted) {
  record_ = new (std::nothrow) Record{adopted, {1}};
  if (!record_) {
    // A constructor that throws gets no destructor call, so the adopted string must be freed here.
    g_freeBstr(adopted);
    throw ComError(E_OUTOFMEMORY, nullptr, GUID_NULL);
  }
}

SharedBstr SharedBstr::TakeOver(OwnedBstr& owner) {
  SharedBstr shared;
  shared.record_ = new (std::nothrow) Record{owner.get(), {1}};
  if (!shared.record_) throw ComError(E_OUTOFMEMORY, nullptr, GUID_NULL);
  // The record holds the string now.
  static_cast<void>(owner.release());
  return shared;
}

SharedBstr::SharedBstr(const SharedBstr& other) noexcept : record_(other.record_) {
  if (record_) record_->count.fetch_add(1);
}

SharedBstr::SharedBstr(SharedBstr&& other) noexcept
    : record_(std::exchange(other.record_, nullptr)) {}

SharedBstr& SharedBstr::operator=(const SharedBstr& other) noexcept {
  // Without this test, a sole holder assigned to itself would drop its count from 1 to 0 and free
  // the string it is about to keep.
  if (record_ != other.record_) {
    DropReference();
    record_ = other.record_;
    if (record_) record_->count.fetch_add(1);
  }
  return *this;
}

SharedBstr& SharedBstr::operator=(SharedBstr&& other) noexcept {
  if (this != &other) {
    DropReference();
    record_ = std::exchange(other.record_, nullptr);
  }
  return *this;
}

SharedBstr::~SharedBstr() { DropReference(); }

BSTR SharedBstr::get() const noexcept { return record_ ? record_->text : nullptr; }

UINT SharedBstr::length() const noexcept { return SysStringLen(get()); }

long SharedBstr::use_count() const noexcept { return record_ ? record_->count.load() : 0; }

void SharedBstr::DropReference() noexcept {
  Record* record = std::exchange(record_, nullptr);
  // fetch_sub returns the count before the subtraction: of two holders, the first sees 2 and frees
  // nothing, the second sees 1.
  if (record && record->count.fetch_sub(1) == 1) {
    g_freeBstr(record->text);
    delete record;
  }
}

}  // namespace zb
