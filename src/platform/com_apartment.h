#pragma once

// COM initialised apartment-threaded on the calling thread for the holder's
// lifetime, as a host initialises it before it calls the library. For hosts
// and tests: the library itself never initialises COM.

#ifdef ZB_BUILDING_LIBRARY
#error "the library never initialises COM: com_apartment.h is for hosts and tests"
#endif

#include <objbase.h>

namespace zb {

class ComApartment {
 public:
  ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT hr() const noexcept { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace zb
