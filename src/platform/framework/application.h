#pragma once

// The application object of a regular library: a plain application with no
// name and the default start-up and exit, kept from load to unload. It does no
// work; it exists so that load and unload keep their order of steps.

namespace zb {

class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  virtual ~Application() = default;

  // Start-up, run once the library's module is initialised; true lets the
  // load go on.
  virtual bool InitInstance() { return true; }
  // Exit, run when the library unloads; the value is the exit code.
  virtual int ExitInstance() { return 0; }
};

// The module object that COM servers keep; the library serves no classes, so
// it holds nothing. It exists for its place in the load and unload order.
class ComModule {
 public:
  ComModule() = default;
  ComModule(const ComModule&) = delete;
  ComModule& operator=(const ComModule&) = delete;
};

}  // namespace zb
