/*
 * Fills a caller's map with the fixed text for each result code and looks texts up in it; a lookup
 * made before the fill finds nothing and gives an empty string.
 */
#include "interface/result_messages.h"

namespace zb {

void FillResultMessageTable(ResultMessageTable& table) {
  // The texts are the host's contract, spacing and all: 1005 has no full stop
  // and 1006 two blanks after "old.".
  static const struct {
    ResultCode code;
    const char* message;
  } kMessages[] = {
      {kResultSuccess, "Success"},
      {kResultNotRunning, "Zentavo must be running before attempting to create a new file."},
      {kResultNoFileChosen, "Internal error: Unable to save Company File."},
      {kResultNotRegistered, "Internal error: Unable to read ZVW registry entries."},
      {kResultNoConnection, "Internal error: Unable to connect with Zentavo."},
      {kResultFileNotCreated, "Internal error: Unable to create new company file"},
      {kResultSdkTooOld,
       "The version of Zentavo that is running is too old.  It does not have the required SDK "
       "functionality."},
      {kResultStandardException, "Internal error: Standard exception caught during Load"},
      {kResultAtlException, "Internal error: ATL COM exception caught during Load"},
      {kResultUnknownException, "Internal error: Unknown exception"},
  };
  // Assignment through operator[] replaces an existing text, so filling the same table again
  // leaves the same ten entries.
  for (const auto& entry : kMessages) table[entry.code] = entry.message;
}

std::string FindResultMessage(const ResultMessageTable& table, ResultCode code) {
  const auto found = table.find(code);
  // Both arms yield a std::string by value, so the result stays valid after the table is gone;
  // code 1, for example, gives an empty one.
  return found == table.end() ? std::string() : found->second;
}

}  // namespace zb
