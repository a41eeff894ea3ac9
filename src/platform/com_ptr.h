#pragma once

// A counted COM reference. Copying adds a reference, destruction releases it;
// Attach adopts a reference that the caller already owns, release gives one
// away.

#include <unknwn.h>

#include <utility>

namespace zb {

template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes a reference of its own to |p|.
  explicit ComPtr(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).swap(*this);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adopts a reference that the caller owns; no AddRef.
  static ComPtr Attach(T* p) noexcept {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  // Gives the reference away without releasing it; the caller releases it.
  [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }

  void reset() noexcept {
    if (T* old = std::exchange(p_, nullptr)) old->Release();
  }

  // For out-parameters: releases what is held first, then hands out the slot.
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

  // QueryInterface into another holder, which releases what it held. A null
  // holder answers E_POINTER and leaves |out| null; an object that lacks
  // |iid| leaves it null as COM requires. |out| may be this very holder.
  template <typename U>
  HRESULT QueryInto(REFIID iid, ComPtr<U>& out) const noexcept {
    U* result = nullptr;
    const HRESULT hr = p_ ? p_->QueryInterface(iid, reinterpret_cast<void**>(&result)) : E_POINTER;
    out = ComPtr<U>::Attach(result);
    return hr;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace zb
