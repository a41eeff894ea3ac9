#pragma once

// The separate product's main window, the product's presence: class
// "KoruFrame", titled with the open company's name. It shows the company's
// record counts (a static control) and the last requests it received (a
// read-only edit control, newest last), so that a look at it, or a read of
// its controls' texts from another process, says what happened.

#include <windows.h>

#include <deque>
#include <string>

#include "product_state.h"

namespace zsim {

// The control ids of the two texts.
inline constexpr int kCountsControlId = 101;
inline constexpr int kRequestsControlId = 102;
// How many of the last requests the window keeps.
inline constexpr size_t kRequestsShown = 16;

// "<company name> - Zentavo (simulated)"; for a company without a file,
// "No company file - Zentavo (simulated)".
std::wstring WindowTitle(const Company& company);
// The text of the counts control.
std::wstring CountsText(const ProductState& state);
// One line of the last requests for |entry|; empty for entries that are no
// request (objects made and destroyed, server locks). |recordsAdded| is what
// the call added to the company.
std::wstring RequestLine(const JournalEntry& entry, long long recordsAdded);

class ProductWindow {
 public:
  // Opens and shows the window for |state|, which outlives it. Throws
  // std::runtime_error when it cannot.
  explicit ProductWindow(const ProductState& state);
  ~ProductWindow();
  ProductWindow(const ProductWindow&) = delete;
  ProductWindow& operator=(const ProductWindow&) = delete;

  // Null once the window is destroyed (closed by the user or by Close).
  HWND handle() const { return window_; }

  // Adds |entry| to the last requests; title and texts follow within
  // kRefreshMs, since redrawing them after every call would cost more than
  // the call itself.
  void Update(const JournalEntry& entry);

  static constexpr UINT kRefreshMs = 100;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Layout();
  void Refresh();

  const ProductState& state_;
  HWND window_ = nullptr;
  HWND counts_ = nullptr;
  HWND requests_ = nullptr;
  std::deque<std::wstring> lastRequests_;
  size_t recordsSeen_ = 0;
  bool refreshPending_ = false;
  std::wstring shownTitle_;
};

}  // namespace zsim
