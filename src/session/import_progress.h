#pragma once

// Where an import reports its progress, as the host asked for it.

#include "ZentavoBridge.h"

namespace zb {

class ImportRecord;

// Progress is reported only when |label| is non-null and not empty; its text
// is not used otherwise. |callback| may be null, and is then never called.
// |record|, when given, is told what the import does for the host's report.
struct ImportProgress {
  const wchar_t* label = nullptr;
  ProgressCallback callback = nullptr;
  ImportRecord* record = nullptr;

  bool labelled() const { return label != nullptr && label[0] != L'\0'; }
};

// For a run that reports nothing: the account query. (The text import passes
// the host's label without a callback, which reports nothing either.)
inline constexpr ImportProgress kNoProgress{};

}  // namespace zb
