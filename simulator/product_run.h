#pragma once

// The separate product running: its company, its class objects registered
// with COM for every process, its window, and the message loop that serves
// both.

#include <string>

#include "product_options.h"

namespace zsim {

// Runs until the window closes or, when COM started the program, until the
// last object it handed out is released. Returns an exit status of
// product_options.h; |error| says what failed when it is not kExitDone.
int RunProduct(const ProductOptions& options, std::wstring& error);

}  // namespace zsim
