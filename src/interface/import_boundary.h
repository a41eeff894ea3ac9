#pragma once

// Where every failure of an import ends: in one result code. Nothing thrown
// inside the library may reach the host, which knows only the codes. The
// library's own failure kinds are in platform/failures.h.

#include <windows.h>

#include <exception>
#include <new>
#include <string>

#include "platform/failures.h"
#include "platform/result_code.h"

namespace zb {

// Whether the boundary tells a debugger which kind of exception ended the
// import. Only the file import ever did, and hosts' support staff look for
// those lines.
enum class BoundaryDebugLine { None, ExportFile };

namespace detail {

inline void WriteBoundaryLine(BoundaryDebugLine mode, const char* line) noexcept {
  if (mode == BoundaryDebugLine::ExportFile) OutputDebugStringA(line);
}

inline void WriteStandardExceptionLine(BoundaryDebugLine mode, const std::exception& e) noexcept {
  if (mode != BoundaryDebugLine::ExportFile) return;
  try {
    // One string, one write: a debugger shows each write as a line of its own.
    const char* what = e.what();
    const std::string line = std::string("Exception1 in ExportFile: ") + (what ? what : "");
    OutputDebugStringA(line.c_str());
  } catch (...) {
    // Out of memory for the line: the code still tells the host what happened.
  }
}

}  // namespace detail

// Runs |work|, which returns a ResultCode, and turns every exception that
// leaves it into one: standard exceptions 1007, AtlException 1008, anything
// else 1009. Running out of memory is 1009 wherever it happens, so
// std::bad_alloc is taken before the other standard exceptions.
template <typename Work>
ResultCode RunAtImportBoundary(BoundaryDebugLine mode, Work&& work) noexcept {
  // "Dont", as support staff have always searched for it: keep the spelling.
  constexpr char kUnknownLine[] = "Exception in ExportFile: Dont know which one";
  try {
    return work();
  } catch (const std::bad_alloc&) {
    detail::WriteBoundaryLine(mode, kUnknownLine);
    return kResultUnknownException;
  } catch (const std::exception& e) {
    detail::WriteStandardExceptionLine(mode, e);
    return kResultStandardException;
  } catch (const AtlException&) {
    detail::WriteBoundaryLine(mode, "Exception in ExportFile: ATL");
    return kResultAtlException;
  } catch (...) {
    detail::WriteBoundaryLine(mode, kUnknownLine);
    return kResultUnknownException;
  }
}

}  // namespace zb
