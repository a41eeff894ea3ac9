#pragma once

namespace zb {

// True while a window of the product's main window class exists.
bool IsZentavoWindowPresent();

}  // namespace zb
