#pragma once

// Where the product's automation object is found: its class identifier, read
// from the registry on every call through the version-independent
// programmatic identifier.

#include <windows.h>

namespace zb {

// Follows HKEY_CLASSES_ROOT\Zentavo.Application\CurVer to the current
// version's identifier and reads that identifier's "CLSID" value into
// |classId|. E_FAIL for anything missing, unreadable, of another type than
// REG_SZ or too long before the identifier is parsed; the parser's own code
// when the text is no class identifier. Every key opened is closed again.
HRESULT ResolveAutomationClassId(CLSID* classId);

}  // namespace zb
