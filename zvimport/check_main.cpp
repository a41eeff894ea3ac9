// zvimport-check: the offline document check on its own, for systems without
// the product or the DLL. Usage: zvimport-check [check] [--json] FILE
// It cuts, screens and reads every piece as zvimport's check does; only the
// conversion of a code page other than UTF-8 is left to the Windows program,
// so here each byte of such a document is taken as one character.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "exit_codes.h"
#include "outcome.h"
#include "report_json.h"
#include "request_check.h"

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "check") == 0) first = 2;
  bool json = false;
  if (argc > first && std::strcmp(argv[first], "--json") == 0) {
    json = true;
    ++first;
  }
  if (argc - first != 1 || std::strcmp(argv[first], "--help") == 0) {
    std::cerr << "usage: zvimport-check [check] [--json] FILE\n"
                 "Reads a ZVXML request document as an import would and reports its encoding,\n"
                 "header, request elements and chunks, or where and why an import would stop.\n"
                 "Exit status: 0 sound, 8 damaged, 2 usage error, 3 file unreadable.\n";
    return zvimport::kExitUsage;
  }
  const char* path = argv[first];
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "zvimport-check: cannot open '" << path << "': " << std::strerror(errno) << "\n";
    return zvimport::kExitUnreadable;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    std::cerr << "zvimport-check: cannot read '" << path << "'\n";
    return zvimport::kExitUnreadable;
  }
  const zvimport::CheckReport report =
      zvimport::CheckRequestDocument(bytes.data(), static_cast<int64_t>(bytes.size()));
  const zvimport::Outcome outcome =
      report.failure ? zvimport::DamagedDocumentOutcome(path) : zvimport::Outcome{};
  if (json) {
    zvimport::JsonObject object = zvimport::CheckJson(report, path);
    zvimport::AddOutcome(object, outcome);
    std::cout << object.Text() << "\n";
  } else {
    std::cout << zvimport::FormatCheckReport(report, path);
    if (report.failure) std::cout << "what to do: " << outcome.nextStep << "\n";
  }
  return outcome.exit;
}
