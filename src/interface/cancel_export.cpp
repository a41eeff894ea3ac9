// The export through which a host stops the imports that run now, from any
// thread.

#include "interface/exports.h"
#include "session/import_cancellation.h"

extern "C" int __cdecl ZbCancelImport(void) { return zb::CancelRunningImports(); }
