/*
 * Draws the product's main window from the shared ProductState and the journal entries passed to
 * Update. Update turns an entry into a line, queues it and starts a one-shot delay, and when the
 * timer message reaches Procedure, Refresh rewrites the title and both texts from the state as it
 * is then. The window reads the state and never changes it. Procedure finds its object through the
 * window's user data, and clears the object's handles on destruction, which is what Update and
 * Refresh test before they touch the window.
 */
#include "product_window.h"

#include <stdexcept>

#include "company_listing.h"

namespace zsim {

namespace {

constexpr wchar_t kProductName[] = L"Zentavo (simulated)";
// kZentavoMainWindowClass, which the library looks for.
constexpr wchar_t kFrameClass[] = L"KoruFrame";
constexpr UINT_PTR kRefreshTimer = 1;

// The text is ten characters and a null, so 16 is enough: E_FAIL gives 0x80004005.
std::wstring Hex(HRESULT code) {
  wchar_t text[16] = {};
  wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// A text argument as the window shows it: quoted, cut short when long.
std::wstring Shown(const std::optional<std::wstring>& argument) {
  if (!argument) return L"null";
  // Counts the argument's own characters, without quotes and dots: 40 are shown whole, while of 41
  // the first 40 are followed by dots.
  constexpr size_t kLongest = 40;
  if (argument->size() <= kLongest) return L"\"" + *argument + L"\"";
  return L"\"" + argument->substr(0, kLongest) + L"...\"";
}

// Fails while the class is still registered in this process, so a second ProductWindow cannot be
// made until the first is gone.
ATOM RegisterFrameClass(WNDPROC procedure) {
  WNDCLASSEXW frameClass{};
  frameClass.cbSize = sizeof frameClass;
  frameClass.lpfnWndProc = procedure;
  frameClass.hInstance = GetModuleHandleW(nullptr);
  frameClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A class brush given as a system colour has to be the colour's index plus one, so that index 0
  // is not taken for no brush.
  frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  frameClass.lpszClassName = kFrameClass;
  return RegisterClassExW(&frameClass);
}

}  // namespace

std::wstring WindowTitle(const Company& company) {
  const std::wstring name = CompanyName(company.path());
  return (name.empty() ? std::wstring(L"No company file") : name) + L" - " + kProductName;
}

std::wstring CountsText(const ProductState& state) {
  const Company& company = state.company;
  std::wstring text = L"Company file: " +
                      (company.path().empty() ? std::wstring(L"(none)") : company.path()) + L"\r\n";
  text += L"Accounts: " + std::to_wstring(company.account_count()) + L"\r\n";
  text += L"Records: " + std::to_wstring(company.records().size()) + L"\r\n";
  for (const auto& [kind, count] : RecordsByKind(company)) {
    text += L"  " + kind + L": " + std::to_wstring(count) + L"\r\n";
  }
  text += L"Submissions: " + std::to_wstring(state.submissions) + L"   Open sessions: " +
          std::to_wstring(state.openTickets.size()) + L"   Connected: " +
          (state.connected ? L"yes" : L"no");
  return text;
}

std::wstring RequestLine(const JournalEntry& entry, long long recordsAdded) {
  const std::wstring& operation = entry.operation;
  // The caller must skip the empty result, or these entries would push real requests out of the
  // short list.
  if (operation == L"CreateObject" || operation == L"DestroyObject" || operation == L"LockServer") {
    return {};
  }
  std::wstring line = operation;
  if (operation == L"SubmitRequest") {
    // A SubmitRequest entry must have at least two arguments, the second being the request; at()
    // throws otherwise. The text is given by size alone: 812 characters that add two records read
    // "SubmitRequest: 812 characters, 2 records added -> 0x00000000".
    const std::optional<std::wstring>& request = entry.arguments.at(1);
    line += L": " + std::to_wstring(request ? request->size() : 0) + L" characters, " +
            std::to_wstring(recordsAdded) + L" records added";
  } else if (!entry.arguments.empty()) {
    line += L"(";
    for (size_t i = 0; i < entry.arguments.size(); ++i) {
      if (i) line += L", ";
      line += Shown(entry.arguments[i]);
    }
    line += L")";
  }
  return line + L" -> " + Hex(entry.result);
}

ProductWindow::ProductWindow(const ProductState& state) : state_(state) {
  if (!RegisterFrameClass(&ProductWindow::Procedure)) {
    throw std::runtime_error("the KoruFrame window class cannot be registered");
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Passing this lets Procedure tie the window to the object while CreateWindowExW is still
  // running.
  window_ =
      CreateWindowExW(0, kFrameClass, WindowTitle(state.company).c_str(), WS_OVERLAPPEDWINDOW,
                      CW_USEDEFAULT, CW_USEDEFAULT, 720, 520, nullptr, nullptr, instance, this);
  if (!window_) {
    // The destructor does not run when a constructor throws, so the class has to be given back
    // here.
    UnregisterClassW(kFrameClass, instance);
    throw std::runtime_error("the KoruFrame window cannot be opened");
  }
  counts_ = CreateWindowExW(
      0, L"STATIC", CountsText(state).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCountsControlId)), instance, nullptr);
  requests_ = CreateWindowExW(
      WS_EX_CLIENTEDGE, L"EDIT", L"",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0, 0,
      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRequestsControlId)), instance,
      nullptr);
  // The baseline for Update: records of a company loaded from its file are not counted as added by
  // the first request.
  recordsSeen_ = state.company.records().size();
  shownTitle_ = WindowTitle(state.company);
  // The controls were made with no size, and a WM_SIZE that came before counts_ was set has been
  // ignored, so they are placed here.
  Layout();
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

// DestroyWindow runs the WM_DESTROY case before it returns, while the object is still whole. The
// class goes last, since it cannot be unregistered while a window of it exists.
ProductWindow::~ProductWindow() {
  if (window_) DestroyWindow(window_);
  UnregisterClassW(kFrameClass, GetModuleHandleW(nullptr));
}

void ProductWindow::Update(const JournalEntry& entry) {
  if (!window_) return;
  const size_t records = state_.company.records().size();
  // The difference since the previous entry, so Update must see the entries in order: 5 records
  // before and 7 now give 2. It is taken signed, since unsigned sizes would wrap if the number
  // fell.
  const std::wstring line =
      RequestLine(entry, static_cast<long long>(records) - static_cast<long long>(recordsSeen_));
  recordsSeen_ = records;
  if (!line.empty()) {
    lastRequests_.push_back(line);
    if (lastRequests_.size() > kRequestsShown) lastRequests_.pop_front();
  }
  // One timer serves a whole burst of entries. Setting it again for each entry would restart the
  // delay, and steady calls could put the redraw off without end. If SetTimer fails the flag stays
  // false and the next entry tries again.
  if (!refreshPending_ && SetTimer(window_, kRefreshTimer, kRefreshMs, nullptr)) {
    refreshPending_ = true;
  }
}

void ProductWindow::Refresh() {
  refreshPending_ = false;
  if (!window_) return;
  const std::wstring title = WindowTitle(state_.company);
  if (title != shownTitle_) {
    SetWindowTextW(window_, title.c_str());
    shownTitle_ = title;
  }
  SetWindowTextW(counts_, CountsText(state_).c_str());
  std::wstring text;
  for (const std::wstring& shown : lastRequests_) text += shown + L"\r\n";
  SetWindowTextW(requests_, text.c_str());
}

void ProductWindow::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // For a client area of 700 by 480, the counts get 684 by 228 at the top and the requests 684 by
  // 232 from y = 240, which leaves margins of 8 and a gap of 4.
  const int countsHeight = height / 2;
  MoveWindow(counts_, 8, 8, width - 16, countsHeight - 12, TRUE);
  MoveWindow(requests_, 8, countsHeight, width - 16, height - countsHeight - 8, TRUE);
}

LRESULT CALLBACK ProductWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  // Null for messages sent before WM_NCCREATE, hence the tests of self below.
  auto* self = reinterpret_cast<ProductWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
      if (self && wParam == kRefreshTimer) {
        // A window timer repeats until killed; Update sets a new one when there is something to
        // show.
        KillTimer(window, kRefreshTimer);
        self->Refresh();
      }
      return 0;
    case WM_SIZE:
      if (self && self->counts_) self->Layout();
      return 0;
    case WM_DESTROY:
      if (self) {
        // The child controls are destroyed with their parent, so all three handles end here and
        // later calls of Update do nothing.
        self->window_ = nullptr;
        self->counts_ = nullptr;
        self->requests_ = nullptr;
      }
      // Ends the GetMessageW loop of the thread, and with it RunProduct.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace zsim
