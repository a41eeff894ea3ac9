#pragma once

// The file version of a DLL, read from its version resource with kernel32's
// resource functions alone. The version library is no KnownDLL: linked in,
// a copy of it dropped beside zvimport.exe would run before main.

#include <cstddef>
#include <optional>
#include <string>

namespace zvimport {

// The file version in the version record of |path|, as "1.0.0.0"; empty when
// it has none. The file is mapped as data: none of its code runs.
std::wstring FileVersionOf(const std::wstring& path);

// The file version in a version resource's |size| bytes, as "1.0.0.0";
// nullopt when they do not hold a sound fixed file information block. The
// bytes come from whatever file was named, so nothing in them is trusted.
std::optional<std::wstring> FixedFileVersionText(const void* resource, std::size_t size);

}  // namespace zvimport
