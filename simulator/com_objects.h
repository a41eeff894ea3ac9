#pragma once

// The COM objects of the simulated product and the class objects that make
// them.

#include <objbase.h>

#include <memory>

#include "product_state.h"

namespace zsim {

enum class ProductClass { RequestService, DesktopApplication };

// A new class object for |productClass| with one reference, owned by the
// caller.
IClassFactory* NewClassFactory(ProductClass productClass, std::shared_ptr<ProductState> state);

}  // namespace zsim
